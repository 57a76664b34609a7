#pragma once
// What racelab may write: a file it writes (the generated world, the recorded demo, the last frame's
// picture) replaces only a file of that same kind, never one of the files the race reads, however it
// is named (another spelling, "./", a link). A slip on the command line ("--record-demo w.wld" for
// "w.dem") is then refused before anything is raced or written.
#include <string>
#include <vector>

#include "platform/fs/FileProblem.h"
#include "tools/racelab/RaceRun.h"

namespace tools {

enum class RaceOutputKind { kWorld, kDemo, kPicture };

// A file racelab reads or writes, with what it is, as a refusal names it ("the world raced").
using RaceFile = plat::RoleFile;

// The files a race reads: the world, the input script, the demo played, the sound pack and the data
// pack of the bike and rider models.
std::vector<RaceFile> RaceInputs(const RaceRunOptions& options);

// Why racelab must not write a file of the kind at out, as a clause to follow "refusing to write OUT:";
// empty when it may: nothing stands there, or an empty file, or a file of the kind that is none of
// others (the inputs, the other outputs).
std::string RaceOutputProblem(const std::string& out, RaceOutputKind kind, const std::vector<RaceFile>& others);

}  // namespace tools
