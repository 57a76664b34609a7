#pragma once
// The tools answer --help (or -h), wherever it stands among their arguments, with their usage on
// standard output and exit code 0; a wrong command line still gets the usage on standard error.
#include <string>
#include <vector>

namespace tools {

inline bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

inline bool AsksForHelp(int argc, char** argv) { return AsksForHelp(std::vector<std::string>(argv + 1, argv + argc)); }

}  // namespace tools
