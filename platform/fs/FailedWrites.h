#pragma once
// The files a program was asked to write and could not, gathered as it runs: at its end it says which
// failed and ends with a code that tells a script so (a save on a full disk, which the user saw as a
// box long before). One record for the process: this library is shared by a program and the plug-ins
// it loads, which write files of their own.
#include <string>
#include <vector>

namespace plat {

// Notes that the write of `path` failed; `what` says so at the end ("the save of tracks/a.wld").
void NoteWriteFailed(const std::string& path, const std::string& what);
// Notes that `path` was written: a failure noted for it before is taken back (the user tried again
// and it worked).
void NoteWriteDone(const std::string& path);
// What the failed writes not taken back say, in the order they first failed, one for each path.
std::vector<std::string> FailedWrites();

}  // namespace plat
