// Every tool, the game and the editor answer --help (and -h) with their usage on standard output and
// exit code 0, without doing anything else; a command line they cannot use still gets the usage on
// standard error and a failure. A refusal names its cause.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // A program that took --help for something else (the game or the editor starting up) is stopped.
    const std::string command = "timeout 60 '" + std::string(GRAVELON_BINARY_DIR) + "/bin/" + tool + "' " + args +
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
        const char* wrong;  // a command line the tool refuses; null: any word is taken (a world to race)
    };
    const Tool tools[] = {
        {"racelab", ""},        {"bikelab", ""},          {"packtool", "nonsense"},
        {"contentgen", ""},     {"tarn-server", "--no-such-switch"}, {"tarn-testkeys", ""},
        {"QV", "--no-such-switch"}, {"Kestrun", nullptr},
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

        if (!t.wrong) continue;
        const ToolRun wrong = RunTool(t.name, t.wrong, false);
        EXPECT_NE(wrong.exitCode, 0);
        EXPECT_EQ(wrong.out, "") << "a refused command line prints its usage on standard error";
        EXPECT_NE(RunTool(t.name, t.wrong, true).out.find("usage: "), std::string::npos);
    }
}

// A command line or a file a tool cannot use is refused with its cause: which switch, which file and
// why (a folder, missing), or the system's own reason.
TEST(ToolErrors, EveryRefusalNamesItsCause) {
    // A port of this machine that is taken: the server's listen fails with the system's reason.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string folder = std::string(GRAVELON_BINARY_DIR) + "/bin";
    struct Case {
        const char* tool;
        std::string args;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"tarn-server", "--bogus", 2, "tarn-server: unknown switch \"--bogus\""},
        {"tarn-server", "stray", 2, "unexpected argument \"stray\""},
        {"tarn-server", "--dir-port", 2, "--dir-port needs a value after it"},
        {"tarn-server", "--dir-port 70000", 2, "--dir-port needs a port from 0 to 65535, not \"70000\""},
        // Numbers are read whole: an empty or blank-led port is no port 0 (which lets the system choose).
        {"tarn-server", "--dir-port '' --until-stdin-closes", 2, "tarn-server: --dir-port needs a port from 0 to 65535, not \"\"\nusage: tarn-server"},
        {"tarn-server", "--dir-port ' 0' --until-stdin-closes", 2, "--dir-port needs a port from 0 to 65535, not \" 0\""},
        {"tarn-server", "--dir-port 0x10 --until-stdin-closes", 2, "--dir-port needs a port from 0 to 65535, not \"0x10\""},
        {"tarn-server", "--auth-port '' --until-stdin-closes", 2, "--auth-port needs a port from 0 to 65535, not \"\""},
        {"tarn-server", "--max-connections ' 5' --until-stdin-closes", 2, "--max-connections needs a whole number from 1 to 100000, not \" 5\""},
        {"tarn-server", "--max-connections 0", 2, "--max-connections needs a whole number from 1 to 100000, not \"0\""},
        {"tarn-server", "--bind nowhere", 2, "--bind needs an IPv4 address"},
        {"tarn-server", "--account a:b", 2, "--account and --accounts need --keys FOLDER"},
        // A password longer than a login carries: the account could never log in.
        {"tarn-server", "--account a:" + std::string(256, 'p'), 2,
         "--account needs USER:PASSWORD or USER:PASSWORD:NICKNAME, each part at most 255 characters"},
        {"tarn-server", "--keys '" + folder + "'", 1, "no key set in " + folder + ": " + folder + "/verifier.der does not exist"},
        {"tarn-server", "--accounts '" + folder + "'", 1, "the accounts file " + folder + " is a folder, not a file"},
        {"tarn-server", "--bind 127.0.0.1 --dir-port " + port + " --until-stdin-closes", 1,
         "the directory cannot listen on 127.0.0.1 port " + port + ": bind: Address already in use"},
        {"packtool", "extract '" + folder + "' x", 1, "packtool: " + folder + " is a folder, not a pack"},
        {"quelm", "'" + folder + "' x.jm5", 1, "quelm: cannot read \"" + folder + "\": it is a folder, not a model file"},
        {"racelab", "'" + folder + "'", 1, "racelab: cannot race " + folder + ": it is a folder, not a world file"},
        {"bikelab", "'" + folder + "'", 1, "bikelab: " + folder + " is a folder, not a script"},
        {"tarn-testkeys", "'" + folder + "/packtool'", 1, "tarn-testkeys: cannot make the folder " + folder + "/packtool: "},
        {"bikelab", "--riders 2 '" + folder + "'", 1, "bikelab: cannot load the world " + folder + ": it is a folder, not a world file"},
        // A command line a tool cannot use: the cause on one line, then the usage; exit code 2. The
        // world or script named need not exist: the command line is read first.
        {"packtool", "bogus", 2, "packtool: unknown command \"bogus\"\nusage: packtool"},
        {"packtool", "create --bogus", 2, "packtool: unknown switch \"--bogus\"\nusage: packtool"},
        {"packtool", "create pk.dat --root", 2, "packtool: --root needs a value after it\nusage: packtool"},
        {"packtool", "extract pk.dat", 2, "packtool: DIR is missing (packtool extract PACK DIR)"},
        {"contentgen", "--bogus", 2, "contentgen: unknown switch \"--bogus\"\nusage: contentgen"},
        {"contentgen", "", 2, "contentgen: no folder to write into given"},
        {"racelab", "", 2, "racelab: no world to race given\nusage: racelab"},
        {"racelab", "--bogus", 2, "racelab: unknown switch \"--bogus\""},
        {"racelab", "stadium.wld --bogus", 2, "racelab: unknown switch \"--bogus\"\nusage: racelab"},
        {"racelab", "stadium.wld --computers abc", 2, "racelab: --computers needs a whole number from 0 to 64, not \"abc\""},
        {"racelab", "stadium.wld --computers 65", 2, "--computers needs a whole number from 0 to 64, not \"65\""},
        {"racelab", "stadium.wld --computers 64 --local", 2, "racelab: at most 64 racers"},
        {"racelab", "stadium.wld --laps -1", 2, "racelab: --laps needs a whole number from 1 to 1000, not \"-1\""},
        {"racelab", "stadium.wld --laps 2x", 2, "--laps needs a whole number from 1 to 1000, not \"2x\""},
        {"racelab", "stadium.wld --seed 4294967296", 2, "--seed needs a whole number from 0 to 4294967295"},
        {"racelab", "stadium.wld --max-seconds soon", 2, "--max-seconds needs a number of simulated seconds"},
        {"racelab", "stadium.wld --max-seconds", 2, "racelab: --max-seconds needs a value after it"},
        {"racelab", "stadium.wld --frames 0,10", 2, "--frames needs frame times from 1 to 202 ms"},
        {"racelab", "stadium.wld --frames ' 10'", 2, "--frames needs frame times from 1 to 202 ms, separated by commas, not \" 10\""},
        {"racelab", "stadium.wld --frames '10, 20'", 2, "--frames needs frame times from 1 to 202 ms, separated by commas, not \"10, 20\""},
        {"racelab", "stadium.wld --render paper", 2, "--render needs null or real, not \"paper\""},
        {"racelab", "stadium.wld --record-demo d.dem", 2, "--record-demo needs --local"},
        {"racelab", "stadium.wld --local --play-demo d.dem", 2, "--play-demo and --local cannot go together"},
        {"racelab", "--generate", 2, "racelab: --generate needs a value after it"},
        {"bikelab", "--bogus", 2, "bikelab: unknown switch \"--bogus\"\nusage: bikelab"},
        {"bikelab", "", 2, "bikelab: no script given"},
        {"bikelab", "a.txt b.txt", 2, "bikelab: one file at a time: \"b.txt\" is a second one"},
        {"bikelab", "a.txt --every 0", 2, "bikelab: --every needs a whole number from 1 to 1000000, not \"0\""},
        {"bikelab", "a.txt --every", 2, "bikelab: --every needs a value after it"},
        {"bikelab", "--riders 9 w.wld", 2, "--riders needs a whole number from 1 to 8, not \"9\""},
        {"bikelab", "--riders 2 w.wld --seconds 0", 2, "--seconds needs a number of seconds from 0.001 to 3600, not \"0\""},
        {"bikelab", "--riders 2", 2, "bikelab: --riders needs the world to ride after it"},
        {"quelm", "--bogus a.obj b.jm5", 2, "quelm: unknown option \"--bogus\""},
        {"quelm", "--scale x a.obj b.jm5", 2, "quelm: --scale needs a scale from 0.0001 to 1000000, not \"x\""},
        {"QV", "--bogus", 2, "QV: unknown option \"--bogus\"\nusage: QV"},
        {"QV", "--plugins", 2, "QV: --plugins needs a value after it"},
        {"QV", "a.wld b.wld", 2, "QV: one world at a time: \"b.wld\" is a second one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const ToolRun r = RunTool(c.tool, c.args, true);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
    ::close(taken);
}

}  // namespace
