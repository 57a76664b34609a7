// The installed tarn-testkeys program writing a key set into a folder that already holds one: the keys
// are a set, written all or none, and no key is ever written through a link standing at its name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/packtool/tests/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string kTool = std::string(GRAVELON_BINARY_DIR) + "/bin/tarn-testkeys";
const char* const kKeys[] = {"verifier",    "authserver1", "authserver2", "user1", "user2", "dirserver"};

class TarnTestKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gravelon_testkeys_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs the program in dir_; its standard error and exit code, as "TEXT" then the code on a line.
    std::string Run(const std::string& args) {
        const std::string command = "cd '" + dir_.string() + "' && '" + kTool + "' " + args + " > /dev/null 2> err.txt; echo $? >> err.txt";
        if (std::system(command.c_str()) != 0) return "the shell failed";
        return ReadText(dir_ / "err.txt");
    }
    fs::path dir_;
};

// A link standing at a key's name (to a file outside the folder) is replaced by the key; the file it
// pointed to stays as it was.
TEST_F(TarnTestKeys, AKeyIsNeverWrittenThroughALink) {
    fs::create_directories(dir_ / "keys");
    WriteText(dir_ / "outside.txt", "the user's file outside the key folder");
    fs::create_symlink(dir_ / "outside.txt", dir_ / "keys" / "user1.der");
    fs::create_symlink("../outside.txt", dir_ / "keys" / "verifier.pub.der");
    EXPECT_EQ(Run("keys"), "0\n");
    EXPECT_EQ(ReadText(dir_ / "outside.txt"), "the user's file outside the key folder");
    for (const char* key : kKeys)
        for (const char* kind : {".der", ".pub.der"}) {
            const fs::path file = dir_ / "keys" / (std::string(key) + kind);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
            EXPECT_GT(fs::file_size(file), 60u) << file;
        }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "keys"), fs::directory_iterator{}), 12);
}

// A signal to end (here one that came before the keys were written, held back until the program looks
// for it) leaves every key of the folder as it was, and the run ends with 128 + the signal, saying so.
TEST_F(TarnTestKeys, ASignalToEndWritesNoKey) {
    fs::create_directories(dir_ / "keys");
    for (const char* key : kKeys) WriteText(dir_ / "keys" / (std::string(key) + ".der"), std::string("old ") + key);
    const std::string err = (dir_ / "err.txt").string(), folder = (dir_ / "keys").string();
    const pid_t child = ::fork();
    if (child == 0) {
        // A blocked signal stays pending, and blocked, across exec.
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, SIGINT);
        ::signal(SIGINT, SIG_DFL);
        ::sigprocmask(SIG_BLOCK, &one, nullptr);
        ::raise(SIGINT);
        if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) ::_exit(126);
        ::execl(kTool.c_str(), kTool.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(err);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_EQ(ReadText(err), "tarn-testkeys: ended by SIGINT (no key was written)\n");
    for (const char* key : kKeys) EXPECT_EQ(ReadText(dir_ / "keys" / (std::string(key) + ".der")), std::string("old ") + key);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "keys"), fs::directory_iterator{}), 6);
}

// A signal to end at any step: up to the last rename the run ends by it, saying so, with every key of
// the folder the very same file as before and a folder it made removed again; from the last rename on
// the set is whole, and the run ends as a whole one does.
TEST_F(TarnTestKeys, ASignalAtAnyStepWritesNoKeyOrTheWholeSet) {
    const fs::path keys = dir_ / "keys";
    const auto oldSet = [&] {
        fs::remove_all(keys);
        fs::create_directories(keys);
        for (const char* key : kKeys)
            for (const char* kind : {".der", ".pub.der"}) WriteText(keys / (std::string(key) + kind), std::string("old ") + key + kind);
    };
    struct Step {
        const char* what;
        std::string holdAt;
        bool whole;
    };
    const Step steps[] = {
        {"as the first rename is made", "HOLD_AT_CALL=rename 1", false},
        {"between two renames", "HOLD_AFTER_CALL=rename 5", false},
        {"as the last rename is made", "HOLD_AT_CALL=rename 12", true},
        {"after the last rename", "HOLD_AFTER_CALL=rename 12", true},
    };
    for (const Step& step : steps)
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(step.what) + ", signal " + std::to_string(signal));
            oldSet();
            const auto before = tools::testing::Fingerprint(keys);
            tools::testing::ToolLimits limits;
            limits.holdAt = step.holdAt;
            limits.signalThere = signal;
            const auto run = tools::testing::RunTool("tarn-testkeys", {"keys"}, dir_, limits);
            ASSERT_TRUE(run.held) << run.err;
            if (step.whole) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_NE(run.out.find("dirserver: 512-bit modulus\n"), std::string::npos) << run.out;
                for (const char* key : kKeys)
                    for (const char* kind : {".der", ".pub.der"})
                        EXPECT_GT(fs::file_size(keys / (std::string(key) + kind)), 60u) << key << kind;
                EXPECT_EQ(std::distance(fs::directory_iterator(keys), fs::directory_iterator{}), 12);
                continue;
            }
            EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
            EXPECT_EQ(run.err, std::string("tarn-testkeys: ended by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                   " (no key was written)\n");
            EXPECT_EQ(tools::testing::Fingerprint(keys), before);
        }
    // The folders a run made for the keys go again with it (here it ends by the signal just before its
    // first rename).
    tools::testing::ToolLimits limits;
    limits.holdAt = "HOLD_AT_CALL=rename 1";
    limits.signalThere = SIGTERM;
    const auto run = tools::testing::RunTool("tarn-testkeys", {"new/keys"}, dir_, limits);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// A real full disk: a small file system of its own, mounted in a namespace of the test's (skipped where
// none can be made), holding part of an older key set. The run ends with "No space left on device" and
// no key written: every file there is byte for byte the very same file as before.
TEST_F(TarnTestKeys, AFullDiskWritesNoKey) {
    if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    WriteText(dir_ / "run.sh", R"(
set -e
mkdir disk
mount -t tmpfs -o size=64k tmpfs disk
mkdir disk/keys
printf 'old verifier key' > disk/keys/verifier.der
printf 'old verifier public key' > disk/keys/verifier.pub.der
cat /dev/zero > disk/filler 2> /dev/null || true
state() { (cd disk && find . -printf '%p %y %i %s\n' | sort && find . -type f -exec sha256sum {} + | sort); }
state > before.txt
set +e
')" + kTool + R"(' disk/keys 2> err.txt
echo $? >> err.txt
state > after.txt
)");
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && unshare -rm sh run.sh").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "err.txt"),
              "tarn-testkeys: cannot write disk/keys/verifier.der: No space left on device (no key was written)\n1\n");
    EXPECT_FALSE(ReadText(dir_ / "before.txt").empty());
    EXPECT_EQ(ReadText(dir_ / "after.txt"), ReadText(dir_ / "before.txt"));
}

}  // namespace
