// Every tool answers --help (and -h) with its usage on standard output and exit code 0, without doing
// anything else; a command line it cannot use still gets the usage on standard error and a failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// The tool in the build's bin folder with the arguments; standard error is thrown away or kept.
ToolRun RunTool(const std::string& tool, const std::string& args, bool keepErrors) {
    ToolRun r;
    const std::string command = "'" + std::string(GRAVELON_BINARY_DIR) + "/bin/" + tool + "' " + args +
                                (keepErrors ? " 2>&1" : " 2>/dev/null") + " < /dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ToolHelp, EveryToolAnswersHelpWithItsUsage) {
    struct Tool {
        const char* name;
        const char* wrong;  // a command line the tool refuses
    };
    const Tool tools[] = {
        {"racelab", ""},        {"bikelab", ""},          {"packtool", "nonsense"},
        {"contentgen", ""},     {"tarn-server", "--no-such-switch"}, {"tarn-testkeys", ""},
    };
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        for (const char* help : {"--help", "-h"}) {
            const ToolRun r = RunTool(t.name, help, false);
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + t.name, 0), 0u) << "the usage on standard output:\n" << r.out;
            // The switch is not taken for a file to read ("cannot load --help").
            EXPECT_EQ(r.out.find(std::string("cannot load ") + help), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find(std::string("cannot open ") + help), std::string::npos) << r.out;
        }
        // After other arguments too: the usage, and nothing done with them.
        const ToolRun late = RunTool(t.name, "some-file.wld --help", false);
        EXPECT_EQ(late.exitCode, 0) << late.out;
        EXPECT_EQ(late.out.rfind(std::string("usage: ") + t.name, 0), 0u) << late.out;

        const ToolRun wrong = RunTool(t.name, t.wrong, false);
        EXPECT_NE(wrong.exitCode, 0);
        EXPECT_EQ(wrong.out, "") << "a refused command line prints its usage on standard error";
        EXPECT_NE(RunTool(t.name, t.wrong, true).out.find("usage: "), std::string::npos);
    }
}

}  // namespace
