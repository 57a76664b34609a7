#pragma once
// Why a path cannot be read as a file, in words a command-line user can act on: it is missing, it is
// a folder, it is some other kind of file (a device, a pipe), or the system refuses to open it (with
// the system's own reason). The tools say this instead of a bare "cannot read" or "damaged".
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Empty when path names a regular file that can be opened for reading; otherwise the reason, as a
// clause to follow the name: "does not exist", "is a folder, not a file" (what the caller wanted in
// place of "a file": "a pack", "a world file"), "is not a regular file", "cannot be read: Permission
// denied".
std::string WhyNotAReadableFile(const std::string& path, const std::string& wanted = "a file");

// Whether a and b name one and the same file: the same device and inode when both exist (so a hard
// link, a symbolic link or a "./" before the name is seen through), else the same canonical path. A
// tool asks this before it writes its output, so that a slip on the command line never writes over
// one of its inputs.
bool IsSameFile(const std::string& a, const std::string& b);

// Whether a tool may put a file of a kind ("a demo", "a mesh file") at path, as a clause to follow
// "refusing to write PATH:"; empty when it may: nothing stands there, an empty file (it holds nobody's
// data), or a file isKind takes for the kind. A symbolic link is judged by the file it names, which the
// write replaces. Otherwise "it is a folder, not a file", "it is not a regular file", "it is a link to
// X, which does not exist", "it cannot be read: ..., so it cannot be told for KIND" or "it is not KIND":
// a tool never replaces a file of another kind.
std::string WhyNotReplaceableBy(const std::string& path, const std::string& kind,
                                const std::function<bool(const std::string&)>& isKind);

// A file a program reads or writes beside an output, with what it is as a refusal names it ("the
// world raced", "the world opened").
struct RoleFile {
    std::string path;
    std::string role;
};

// Why a program must not write its output, a file of a kind, at out, as a clause to follow "refusing
// to write OUT:"; empty when it may. The output is never one of others, in whatever spelling ("it is
// the world raced, w.wld (name another file)"), and replaces only what WhyNotReplaceableBy allows; a
// file of another kind is refused saying what writer (the switch, "--shot") replaces ("it is not a
// picture, and --shot replaces only a picture"). Programs ask this before they run, so that a slip on
// the command line costs nothing.
std::string WhyNotOutput(const std::string& out, const std::string& kind,
                         const std::function<bool(const std::string&)>& isKind, const std::vector<RoleFile>& others,
                         const std::string& writer);

// The first count bytes of the file at path (fewer when it is shorter, none when it cannot be read):
// enough to tell a file's kind by its header.
std::string FileHead(const std::string& path, size_t count);

}  // namespace plat
