// packtool: builds, lists, extracts and checks data packs.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/packtool/AllOrNothing.h"
#include "tools/packtool/PackToolCommands.h"

int main(int argc, char** argv) {
    // An extract says how every run ended and what it left: the signals to end are held from its first
    // step, and it looks for one between its steps.
    if (argc > 1 && std::string_view(argv[1]) == "extract") tools::HoldEndingSignalsToTheEnd();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tools::RunPackTool(args, std::cout, std::cerr);
}
