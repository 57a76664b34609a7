// The tests' handle on a program they started: it is signalled only while it is still the test's own
// unreaped child, and ending it always leaves it reaped, also when it ignores SIGTERM or was reaped
// by someone else.
#include "game/frontend/flow/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kes::testing {
namespace {

// Waits (at most a minute) until the child runs `program`: the shell has done all it does before it
// replaces itself with it.
bool WaitUntilRunning(ChildProcess& child, const std::string& program) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && child.Running()) {
        std::string name;
        std::ifstream(std::string("/proc/") + std::to_string(child.Pid()) + "/comm") >> name;
        if (name == program) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ChildProcess, AChildThatEndedIsNotSignalled) {
    ChildProcess child;
    ASSERT_TRUE(child.StartShell("exit 3"));
    EXPECT_EQ(child.Wait(60), 3);
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Signal(SIGTERM)) << "its id may belong to another process by now";
    EXPECT_FALSE(child.Signal(SIGKILL));
}

// Reaped behind the handle's back: it counts as ended at once, with no status of its own, and is not
// signalled or waited for any longer.
TEST(ChildProcess, AChildReapedElsewhereCountsAsEnded) {
    ChildProcess child;
    ASSERT_TRUE(child.StartShell("exit 0"));
    int status = 0;
    ASSERT_EQ(waitpid(child.Pid(), &status, 0), child.Pid());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(child.Ended(60));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "waited for a child it no longer has";
    EXPECT_EQ(child.WaitStatus(), -1);
    EXPECT_FALSE(child.Signal(SIGTERM));
}

TEST(ChildProcess, EndingARunningChildSignalsAndReapsIt) {
    struct Row {
        const char* what;
        const char* command;
        int signal;  // the signal that ended it
    };
    for (const Row& row : {Row{"ends on SIGTERM", "exec sleep 600", SIGTERM},
                           Row{"ignores SIGTERM", "trap '' TERM; exec sleep 600", SIGKILL}}) {
        SCOPED_TRACE(row.what);
        ChildProcess child;
        ASSERT_TRUE(child.StartShell(row.command));
        ASSERT_TRUE(WaitUntilRunning(child, "sleep"));
        child.End(0.5);
        EXPECT_FALSE(child.Running());
        const int status = child.WaitStatus();
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.signal);
        EXPECT_FALSE(child.Signal(SIGTERM));
    }
}

}  // namespace
}  // namespace kes::testing
