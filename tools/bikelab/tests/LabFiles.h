#pragma once
// The files the bikelab tests hand to the program and read back. ctest runs the tests side by side, so
// each test process keeps its files in a folder of its own below the build's tests folder; the folder
// is removed when every test of the process passed, and kept after a failure to be looked at.
#include <string>

namespace tools::labtest {

// A path named `name` in this process's folder (made on first use).
std::string Own(const std::string& name);

// A file's whole text; empty when it cannot be read.
std::string Slurp(const std::string& path);

}  // namespace tools::labtest
