#pragma once
// Why a path cannot be read as a file, in words a command-line user can act on: it is missing, it is
// a folder, it is some other kind of file (a device, a pipe), or the system refuses to open it (with
// the system's own reason). The tools say this instead of a bare "cannot read" or "damaged".
#include <string>

namespace plat {

// Empty when path names a regular file that can be opened for reading; otherwise the reason, as a
// clause to follow the name: "does not exist", "is a folder, not a file" (what the caller wanted in
// place of "a file": "a pack", "a world file"), "is not a regular file", "cannot be read: Permission
// denied".
std::string WhyNotAReadableFile(const std::string& path, const std::string& wanted = "a file");

}  // namespace plat
