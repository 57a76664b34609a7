#pragma once
// The file a name stands for when the name is a symbolic link. A writer that was given a link (a
// user's "current.wld -> worlds/red.wld") writes the file the link names, so the link stays a link and
// the file it names holds the new bytes; a link that names nothing is refused, never replaced by a file
// of its own.
#include <string>

namespace plat {

// The file name stands for: name itself when it is no symbolic link (whether or not anything stands
// there), otherwise the end of its chain of links, each relative link taken from its own link's
// folder. Empty, with *cause as a clause to follow the name, when the chain ends at nothing ("is a link
// to real/a.wld, which does not exist"), runs round in a loop or is longer than 40 links, or cannot be
// read.
std::string LinkedFile(const std::string& name, std::string* cause);

}  // namespace plat
