// Ending on SIGTERM: a program that looks at the request ends in order with 128 + the signal; one busy
// elsewhere is ended by the watchdog after the grace time, saying so; a second signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sys/Termination.h"

namespace plat {
namespace {

// Each case runs in a child process of its own (a death test), which sends itself the signal.
TEST(TerminationDeathTest, AProgramThatLooksEndsInOrder) {
    EXPECT_EXIT(
        {
            InstallTermination("looking", std::chrono::seconds(60));
            if (TerminationRequested() || TerminationExitCode() != 0) std::_Exit(1);
            raise(SIGTERM);
            while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(TerminationExitCode());
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(TerminationDeathTest, ABusyProgramIsEndedByTheWatchdog) {
    EXPECT_EXIT(
        {
            InstallTermination("busy", std::chrono::milliseconds(200));
            raise(SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "busy: still busy 200 ms after the signal to end; ended without saving");
}

// Starting up, a program that writes nothing is ended at once by the way it gave, whatever step it is
// busy with (the watchdog's grace here is a minute); once that stretch is over, it is left to look.
void EndAtOnce() {
    std::fprintf(stderr, "ended at once\n");
    std::_Exit(TerminationExitCode());
}

TEST(TerminationDeathTest, AStretchThatWritesNothingEndsAtOnce) {
    EXPECT_EXIT(
        {
            InstallTermination("starting", std::chrono::seconds(60));
            EndAtOnceOnSignal startingUp(&EndAtOnce);
            raise(SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "ended at once");
    EXPECT_EXIT(
        {
            InstallTermination("started", std::chrono::seconds(60));
            { EndAtOnceOnSignal startingUp(&EndAtOnce); }
            raise(SIGINT);
            while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the watchdog would have ended it by now
            std::fprintf(stderr, "looked\n");
            std::exit(TerminationExitCode());
        },
        ::testing::ExitedWithCode(128 + SIGINT), "^looked\n$");
}

// A program waiting for a child (SDL's message box) gets back: the signal ends the children started
// while it waits, and only those.
TEST(TerminationDeathTest, TheChildAProgramWaitsForEndsWithTheSignal) {
    EXPECT_EXIT(
        {
            InstallTermination("waiting", std::chrono::seconds(60));
            const pid_t earlier = fork();
            if (earlier == 0) {
                pause();
                _exit(0);
            }
            int status = 0;
            {
                ChildrenEndOnSignal watch;
                const pid_t box = fork();
                if (box == 0) {
                    pause();
                    _exit(0);
                }
                raise(SIGTERM);
                if (waitpid(box, &status, 0) != box || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const bool earlierLives = waitpid(earlier, &status, WNOHANG) == 0;
            if (earlierLives) {  // a child already reaped has no id of ours left to signal
                kill(earlier, SIGKILL);
                waitpid(earlier, &status, 0);
            }
            std::exit(earlierLives ? TerminationExitCode() : 2);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(TerminationDeathTest, ASecondSignalEndsAtOnce) {
    EXPECT_EXIT(
        {
            InstallTermination("twice", std::chrono::seconds(60));
            raise(SIGINT);
            raise(SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
}  // namespace plat
