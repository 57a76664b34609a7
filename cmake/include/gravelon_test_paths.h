#pragma once
// The source and build folders of the build a test program belongs to. Tests name them through the
// macros GRAVELON_SOURCE_DIR and GRAVELON_BINARY_DIR, which call these functions: the folders are
// written once, into a small generated source of each build folder, and not into the compile command
// of every test source, so that a checkout in another folder compiles the tests with the same commands
// and the compiler cache serves them.
#include <string>

const std::string& GravelonTestSourceDir();
const std::string& GravelonTestBinaryDir();
