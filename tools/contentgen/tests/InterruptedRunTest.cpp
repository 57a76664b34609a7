// contentgen, the real program, interrupted. Killed outright just after it moved the user's changed
// track pack aside, it has already said where the pack went, and the next run says it again; the
// scratch folder the killed run left in the temporary folder is cleared by the next run, and a run
// ended by SIGTERM clears its own. The user's files under the names the demos were once made through
// stay as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/tests/Leftovers.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/packtool/PackWriter.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using plat::test::EndedProcess;
using plat::test::NamesIn;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The contentgen program on a folder, with its own temporary folder, its output read as it comes.
class ContentGenRun {
public:
    ContentGenRun(const fs::path& folder, const fs::path& temporary, bool force) {
        const std::string program = std::string(GRAVELON_BINARY_DIR) + "/bin/contentgen";
        const std::string tmpdir = "TMPDIR=" + temporary.string();
        std::vector<std::string> args = {"contentgen", folder.string()};
        if (force) args.push_back("--force");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipe[1], STDOUT_FILENO);
            ::dup2(pipe[1], STDERR_FILENO);
            ::close(pipe[0]);
            ::close(pipe[1]);
            ::putenv(const_cast<char*>(tmpdir.c_str()));
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipe[1]);
        out_ = ::fdopen(pipe[0], "r");
    }
    ~ContentGenRun() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_) std::fclose(out_);
    }
    ContentGenRun(const ContentGenRun&) = delete;
    ContentGenRun& operator=(const ContentGenRun&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads what the program says up to the first line holding text; false when it ended first.
    bool ReadUpTo(const std::string& text) {
        char line[8192];
        while (out_ && std::fgets(line, sizeof line, out_)) {
            said_ += line;
            if (std::string(line).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Reads the rest of what it says and waits for its end: the wait status.
    int Finish() {
        char chunk[8192];
        for (size_t got; out_ && (got = std::fread(chunk, 1, sizeof chunk, out_)) > 0;) said_.append(chunk, got);
        return Wait();
    }
    bool Ended() {
        int status = 0;
        if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true, status_ = status;
        return ended_;
    }
    const std::string& Said() const { return said_; }

private:
    int Wait() {
        if (!ended_ && ::waitpid(pid_, &status_, 0) == pid_) ended_ = true;
        return status_;
    }
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
    std::string said_;
    bool ended_ = false;
    int status_ = -1;
};

// Waits until the condition holds or the program has ended; whether it holds.
template <class Condition>
bool WaitFor(ContentGenRun& run, Condition holds) {
    while (!holds()) {
        if (run.Ended()) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(InterruptedRun, TheUsersPackIsNamedBeforeItMovesAndAfterAKillAndNoScratchFolderStays) {
    const fs::path dir = fs::temp_directory_path() / ("gravelon-interrupted-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path game = dir / "game", temporary = dir / "tmp";
    test::CopyDefaultContent(game);
    fs::create_directories(temporary);
    // The user's own track pack, made again with packtool.
    const fs::path tracks = game / "Tracks.dat", kept = game / "Tracks.dat.edited-1";
    std::string error;
    ASSERT_TRUE(WritePack(tracks.string(), {{"redvalley.wld", {'m', 'i', 'n', 'e'}, false}}, &error)) << error;
    const std::string pack = ReadText(tracks);
    const ino_t packInode = InodeOf(tracks);
    // The user's files under the names the demos were once made through, one a link to a file elsewhere.
    const fs::path rider = game / "Replay" / "demo_rider.txt", recorded = game / "Replay" / "demo_recorded.tmp";
    std::ofstream(rider) << "my rider's notes";
    std::ofstream(dir / "notes.txt") << "my notes";
    fs::create_symlink(dir / "notes.txt", recorded);
    const ino_t riderInode = InodeOf(rider), recordedInode = InodeOf(recorded);
    // Scratch folders in the temporary folder: one an ended run left (cleared), and others that are not
    // provably an ended run's (kept): a running process's, another name, a link.
    const std::string ended = "contentgen-" + std::to_string(EndedProcess());
    fs::create_directories(temporary / ended / "kestrun");
    std::ofstream(temporary / ended / "kestrun" / "Movies.dat") << "half a pack";
    const std::set<std::string> notOurs = {"contentgen-" + std::to_string(::getpid()), "contentgen-abc", "contentgen-1x"};
    for (const std::string& name : notOurs) fs::create_directories(temporary / name);
    const std::string link = "contentgen-" + std::to_string(EndedProcess());
    fs::create_symlink(dir / "notes.txt", temporary / link);

    // Made again from scratch, the user's pack is moved aside: said before it moves, then killed outright
    // once it has moved.
    const std::string moving =
        "contentgen: " + tracks.string() + " differs from what contentgen wrote there last: moving it to " + kept.string();
    {
        ContentGenRun run(game, temporary, true);
        ASSERT_TRUE(run.ReadUpTo(moving)) << run.Said();
        ASSERT_TRUE(WaitFor(run, [&] { return fs::exists(kept); })) << run.Said();
        ::kill(run.Pid(), SIGKILL);
    }
    EXPECT_EQ(ReadText(kept), pack);
    EXPECT_EQ(InodeOf(kept), packInode);

    // The next run names the kept copy, clears what the killed run and the ended one left, and makes the
    // demo that is missing without touching the user's files under the old names.
    fs::remove(ShippedDemoPath(game.string(), 3));
    {
        ContentGenRun run(game, temporary, false);
        const int status = run.Finish();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Said();
        EXPECT_NE(run.Said().find("contentgen: your changed " + tracks.string() + " is kept as " + kept.string()),
                  std::string::npos)
            << run.Said();
        EXPECT_NE(run.Said().find("wrote " + ShippedDemoPath(game.string(), 3)), std::string::npos) << run.Said();
    }
    std::set<std::string> left = notOurs;
    left.insert(link);
    EXPECT_EQ(NamesIn(temporary), left);
    EXPECT_EQ(ReadText(rider), "my rider's notes");
    EXPECT_EQ(InodeOf(rider), riderInode);
    EXPECT_EQ(InodeOf(recorded), recordedInode);
    EXPECT_EQ(fs::read_symlink(recorded), dir / "notes.txt");
    EXPECT_EQ(ReadText(dir / "notes.txt"), "my notes");

    // A run ended by SIGTERM removes its scratch folder itself, and ends by the signal.
    {
        ContentGenRun run(game, temporary, true);
        const fs::path scratch = temporary / ("contentgen-" + std::to_string(run.Pid()));
        // Its first folder inside is made once the signals are looked after.
        const auto working = [&] {
            std::error_code ec;
            return fs::is_directory(scratch, ec) && !fs::is_empty(scratch, ec);
        };
        ASSERT_TRUE(WaitFor(run, working)) << run.Said();
        ::kill(run.Pid(), SIGTERM);
        const int status = run.Finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << run.Said();
        EXPECT_FALSE(fs::exists(scratch));
    }
    EXPECT_EQ(NamesIn(temporary), left);
    EXPECT_EQ(ReadText(kept), pack);
    EXPECT_EQ(InodeOf(kept), packInode);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tools
