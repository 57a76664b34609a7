// The scratch folder of a run ended by a signal: what can be removed goes, and the run ends by the
// signal even when something in the folder cannot be removed (a folder the run may not write into, a
// temporary folder gone read-only), rather than stay in the handler for ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/contentgen/ScratchFolder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// The user a child process becomes, as root, so that a folder it may not write into holds it back.
constexpr uid_t kNobody = 65534;

TEST(ScratchFolder, ARunEndedByASignalEndsEvenWhenPartOfItsScratchCannotBeRemoved) {
    const fs::path temporary = fs::temp_directory_path() / ("gravelon-scratch-" + std::to_string(::getpid()));
    fs::remove_all(temporary);
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        const ScratchFolder scratch;
        if (!scratch.Error().empty()) ::_exit(4);
        // A file that goes, and one in a folder the run may no longer write into, that stays.
        std::ofstream(scratch.Path() / "movie.avi") << "half a movie";
        fs::create_directories(scratch.Path() / "locked");
        std::ofstream(scratch.Path() / "locked" / "mesh.jm5") << "a mesh";
        fs::permissions(scratch.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        if (::write(ready[1], "r", 1) != 1) ::_exit(5);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool set = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!set) {
        int status = 0;
        ::waitpid(child, &status, 0);
        fs::remove_all(temporary);
        // Root that may not become another user cannot make a folder that holds it back.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot run as another user here";
        FAIL() << "the child could not set up its scratch folder: " << status;
    }
    ::kill(child, SIGTERM);
    // The run ends at once; the limit only keeps a run that hangs from holding the test for ever.
    int status = 0;
    bool ended = false;
    for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !ended && std::chrono::steady_clock::now() < limit;) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the run did not end on SIGTERM";
    EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // What could be removed went; what could not is still there.
    const fs::path run = temporary / ("contentgen-" + std::to_string(child));
    size_t movies = 0, meshes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(run)) {
        movies += entry.path().filename() == "movie.avi";
        meshes += entry.path().filename() == "mesh.jm5";
    }
    EXPECT_EQ(movies, 0u);
    EXPECT_EQ(meshes, 1u);
    for (const auto& entry : fs::recursive_directory_iterator(run))
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
    fs::remove_all(temporary);
}

}  // namespace
}  // namespace tools
