#pragma once
// Giving a file a name nothing else holds: a copy kept aside ("redvalley.wld.edited-1",
// "settings.reg.damaged-2") never takes the place of an earlier one, and a file placed under a free
// name never replaces one that came there meanwhile.
#include <string>

namespace plat {

// The first of path + mark + "1", "2", ... under which nothing stands (not even a dangling link).
std::string FreeNumberedName(const std::string& path, const std::string& mark);

// The number a kept copy's name carries after mark ("Tracks.dat.edited-3": 3), with the name it was
// kept from in *from (when given); 0 for a name that is no numbered copy's.
unsigned NumberedCopyOf(const std::string& name, const std::string& mark, std::string* from = nullptr);

// Gives `from` the name `to` only while nothing stands at `to`; both in one file system. False with
// errno (EEXIST when `to` is taken). Where the file system has no such rename, a hard link refuses a
// taken name just the same; where it has neither, an empty file of our own takes `to` first (made new,
// so it never replaces anything) and the plain rename replaces only that one. Ended in between, such
// a run leaves that empty file at `to` and `from` as it was.
bool RenameToFreeName(const std::string& from, const std::string& to);

// Moves path aside to the first free numbered name (FreeNumberedName), trying the next number should
// another file take that name first. The name is returned; empty with errno when the move failed.
std::string MoveAsideNumbered(const std::string& path, const std::string& mark);

// Tests only: with plain set, RenameToFreeName acts as on a file system that has neither a no-replace
// rename nor hard links; hook (when given) is called with the name just before the step that gives it,
// so that a test can have a file come there meanwhile.
void RenameToFreeNameForTests(bool plain, void (*hook)(const std::string& to));

}  // namespace plat
