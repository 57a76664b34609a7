// Ending on SIGTERM: a program that looks at the request ends in order with 128 + the signal; one busy
// elsewhere is ended by the watchdog after the grace time, saying so; a second signal ends it at once.
#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sys/EventLog.h"
#include "platform/sys/Termination.h"

namespace plat {
namespace {

// Each case runs in a child process of its own (a death test), which sends itself the signal: SIGTERM,
// SIGINT (Ctrl+C) or SIGHUP (its terminal closed), whichever way the test itself was started.
TEST(TerminationDeathTest, AProgramThatLooksEndsInOrder) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EXIT(
            {
                signal(sig, SIG_DFL);
                InstallTermination("looking", std::chrono::seconds(60));
                if (TerminationRequested() || TerminationExitCode() != 0) std::_Exit(1);
                kill(getpid(), sig);
                while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::exit(TerminationExitCode());
            },
            ::testing::ExitedWithCode(128 + sig), "");
    }
}

// A program started not to be ended by its terminal closing (nohup: SIGHUP ignored) keeps ignoring it;
// SIGTERM still ends it in order.
TEST(TerminationDeathTest, AProgramStartedIgnoringTheHangUpKeepsIgnoringIt) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            InstallTermination("nohup", std::chrono::seconds(60));
            struct sigaction hangUp {};
            if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN) std::_Exit(1);
            kill(getpid(), SIGHUP);
            if (TerminationRequested()) std::_Exit(2);
            kill(getpid(), SIGTERM);
            while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(TerminationExitCode());
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// The thread of this process other than the calling one: the watchdog, in a death test's child (which
// has no other threads).
pid_t WatchdogThread() {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != self) return tid;
    }
    return 0;
}

// True while the thread sleeps (the watchdog counting its grace), as the kernel reports its system call.
bool Sleeping(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    return (in >> call) && (call == SYS_clock_nanosleep || call == SYS_nanosleep);
}

// The signals this process holds back (blocked), as the system lists them for the process `pid`.
uint64_t BlockedSignals(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return ~uint64_t{0};
}

// True while a signal sent to the process waits to be taken.
bool SignalsPending() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) != 0;
    return false;
}

// Sends the process a signal and waits until the watchdog has taken it: nothing is pending and the
// watchdog sleeps again (counting its grace), its handler over.
void SendAndWaitTillTaken(int sig) {
    kill(getpid(), sig);
    const pid_t watchdog = WatchdogThread();
    while (SignalsPending() || !Sleeping(watchdog)) std::this_thread::yield();
}

// A closed terminal is told more than once (its shell passes the hang-up on, the system sends it as the
// shell ends): a second hang-up, after the first or after another signal, does not end the program at
// once; it still ends in order, with the first signal's code.
TEST(TerminationDeathTest, ARepeatedHangUpIsNotASecondRequest) {
    for (const int first : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(first));
        EXPECT_EXIT(
            {
                signal(SIGHUP, SIG_DFL);
                InstallTermination("hung up", std::chrono::seconds(60));
                SendAndWaitTillTaken(first);
                SendAndWaitTillTaken(SIGHUP);
                SendAndWaitTillTaken(SIGHUP);
                std::fprintf(stderr, "looked\n");
                EndAfterSignal();
            },
            ::testing::ExitedWithCode(128 + first), "^looked\n$");
    }
}

TEST(TerminationDeathTest, ABusyProgramIsEndedByTheWatchdog) {
    EXPECT_EXIT(
        {
            InstallTermination("busy", std::chrono::milliseconds(200));
            kill(getpid(), SIGTERM);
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
            kill(getpid(), SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "ended at once");
    EXPECT_EXIT(
        {
            InstallTermination("started", std::chrono::seconds(60));
            { EndAtOnceOnSignal startingUp(&EndAtOnce); }
            kill(getpid(), SIGINT);
            // Counting its grace, the watchdog has looked for a way to end at once and found none.
            const pid_t watchdog = WatchdogThread();
            while (!Sleeping(watchdog)) std::this_thread::yield();
            std::fprintf(stderr, "looked\n");
            std::exit(TerminationExitCode());
        },
        ::testing::ExitedWithCode(128 + SIGINT), "^looked\n$");
}

// A signal that came before the program began a stretch that writes nothing (the watchdog has long
// looked, found none and counts its grace) is answered when the stretch begins: the program ends at
// once, not after the grace.
TEST(TerminationDeathTest, ASignalBeforeAStretchThatWritesNothingEndsItAtOnce) {
    EXPECT_EXIT(
        {
            InstallTermination("early", std::chrono::seconds(3));
            kill(getpid(), SIGTERM);
            const pid_t watchdog = WatchdogThread();
            while (!Sleeping(watchdog)) std::this_thread::yield();
            EndAtOnceOnSignal startingUp(&EndAtOnce);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "ended at once");
}

// A watchdog that gets to run late (on a loaded machine) ends the program as soon as the grace since
// the signal is over, not a grace after it ran. Here its thread is held in the handler of another
// signal while the signal to end comes and the grace passes; the event log says when it ended it.
int g_release[2] = {-1, -1};
std::atomic<bool> g_held{false};
void HoldThread(int) {
    g_held = true;
    char byte = 0;
    while (read(g_release[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

TEST(TerminationDeathTest, TheGraceCountsFromTheSignalNotFromTheWatchdogsWaking) {
    const std::string log =
        (std::filesystem::path(::testing::TempDir()) / ("late_watchdog_" + std::to_string(getpid()) + ".txt")).string();
    std::remove(log.c_str());
    EXPECT_EXIT(
        {
            SetEventLogFile(log);
            if (pipe(g_release) != 0) std::_Exit(1);
            InstallTermination("late", std::chrono::milliseconds(1000));
            struct sigaction hold {};
            hold.sa_handler = HoldThread;
            sigemptyset(&hold.sa_mask);
            sigaction(SIGUSR1, &hold, nullptr);
            syscall(SYS_tgkill, getpid(), WatchdogThread(), SIGUSR1);
            while (!g_held) std::this_thread::yield();
            kill(getpid(), SIGTERM);  // taken by the watchdog, inside the handler it is held in
            while (TimeSinceTerminationRequest() < std::chrono::milliseconds(1500))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const char go = 1;
            if (write(g_release[1], &go, 1) != 1) std::_Exit(1);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "late: still busy 1000 ms after the signal to end");
    std::ifstream in(log);
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string prefix = "watchdog ended the program ";
    const size_t at = events.find(prefix);
    ASSERT_NE(at, std::string::npos) << events;
    const long waited = std::atol(events.c_str() + at + prefix.size());
    // Released half a second after its grace was over, it ends the program at once; counting the grace
    // from its waking it would wait a second more.
    EXPECT_GE(waited, 1500) << events;
    EXPECT_LT(waited, 2300) << events;
    std::remove(log.c_str());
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
                kill(getpid(), SIGTERM);
                if (waitpid(box, &status, 0) != box || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) std::_Exit(1);
            }
            // Once the watchdog sleeps again, its round that ended the box is over: an end it sent the
            // earlier child too is on its way, and that child's end is the first sent to it. Ended by
            // the signal sent here, it lived.
            const pid_t watchdog = WatchdogThread();
            while (!Sleeping(watchdog)) std::this_thread::yield();
            kill(earlier, SIGUSR1);
            const bool earlierLived =
                waitpid(earlier, &status, 0) == earlier && WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1;
            std::exit(earlierLived ? TerminationExitCode() : 2);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// Set by the program just before it starts its child: the child then first waits, in a fork handler
// established before the program's own, until the program is gone.
pid_t g_waitUntilGone = 0;
void WaitUntilTheProgramIsGone() {
    const pid_t program = g_waitUntilGone;
    if (!program) return;
    g_waitUntilGone = 0;
    while (getppid() == program) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A child the program waits for (SDL's box) ends with the program however it ends: killed outright,
// the program runs nothing more, yet its child is ended too; and a child whose program was gone
// before it could ask for that ends at once. The child comes back to the test's process (it adopts
// the orphans below it), which waits at most half a minute for its end.
TEST(TerminationDeathTest, TheChildAProgramWaitsForEndsWithTheProgramKilledOutright) {
    // A process of its own, started afresh: its fork handlers are only the ones made here, in order.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool goneFirst : {false, true}) {
        SCOPED_TRACE(goneFirst ? "the program gone before its child asked" : "the program killed while it waits");
        EXPECT_EXIT(
            {
                if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::_Exit(10);
                pthread_atfork(nullptr, nullptr, WaitUntilTheProgramIsGone);
                int fds[2];
                if (pipe(fds) != 0) std::_Exit(11);
                // The child's id comes through the pipe: from the child itself once it runs (its
                // request made), or from the program that is to be gone before the child asks.
                const pid_t program = fork();
                if (program == 0) {
                    ChildrenEndOnSignal watch;
                    if (goneFirst) g_waitUntilGone = getpid();
                    const pid_t box = fork();
                    if (box == 0) {
                        const pid_t self = getpid();
                        if (write(fds[1], &self, sizeof self) != sizeof self) _exit(12);
                        pause();
                        _exit(0);
                    }
                    if (goneFirst) _exit(write(fds[1], &box, sizeof box) == sizeof box ? 0 : 12);
                    pause();
                    _exit(0);
                }
                pid_t box = 0;
                if (program < 0 || read(fds[0], &box, sizeof box) != sizeof box) std::_Exit(13);
                if (!goneFirst) kill(program, SIGKILL);
                int status = 0;
                waitpid(program, &status, 0);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                pid_t got = 0;
                while ((got = waitpid(box, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (got != box) {
                    kill(box, SIGKILL);
                    waitpid(box, &status, 0);
                    std::fprintf(stderr, "the child outlived its program\n");
                    std::_Exit(1);
                }
                std::_Exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A box the program waits for when most of the grace is gone (on a loaded machine it may only then be
// taken away) leaves the program the whole grace again from there to end in order; the watchdog does
// not end it as busy while it could not look.
TEST(TerminationDeathTest, ABoxTakenAwayLateLeavesTheProgramTheGraceAgain) {
    EXPECT_EXIT(
        {
            constexpr auto kGrace = std::chrono::seconds(3);
            InstallTermination("late box", kGrace);
            kill(getpid(), SIGTERM);
            while (TimeSinceTerminationRequest() < kGrace * 2 / 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                ChildrenEndOnSignal watch;
                const pid_t box = fork();
                if (box == 0) {
                    pause();
                    _exit(0);
                }
                int status = 0;
                if (waitpid(box, &status, 0) != box || !WIFSIGNALED(status)) std::_Exit(1);
            }
            // Past the first grace before it looks again.
            while (TimeSinceTerminationRequest() < kGrace * 7 / 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EndAfterSignal("ended in order");
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^ended in order\n$");
}

// A step the program holds the end for (a saved file put in its place) is not cut by the watchdog, even
// once its grace is over: the program then ends itself, saying what the step left; let go without
// that, the watchdog ends it at once.
TEST(TerminationDeathTest, AHeldStepIsNotCutByTheWatchdog) {
    const auto waitPastTheGrace = [] {
        while (TimeSinceTerminationRequest() < std::chrono::milliseconds(500)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    EXPECT_EXIT(
        {
            InstallTermination("holding", std::chrono::milliseconds(100));
            HoldEnd hold;
            kill(getpid(), SIGTERM);
            waitPastTheGrace();
            EndAfterSignal("the step was finished");
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^the step was finished\n$");
    EXPECT_EXIT(
        {
            InstallTermination("holding", std::chrono::milliseconds(100));
            {
                HoldEnd hold;
                kill(getpid(), SIGTERM);
                waitPastTheGrace();
                std::fprintf(stderr, "let go\n");
            }
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never looks
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^let go\nholding: still busy 100 ms after the signal to end; ended without saving\n$");
}

// After a signal, once nothing is left to write, the system takes back the rest at once: the exit
// handlers (atexit, the destructors of statics), which may wait on what another thread holds or take
// long to take everything down, do not run. One here would end the program with another code.
TEST(TerminationDeathTest, TheEndAfterASignalRunsNoExitHandlers) {
    EXPECT_EXIT(
        {
            InstallTermination("quick", std::chrono::seconds(60));
            std::atexit([] { std::_Exit(3); });
            kill(getpid(), SIGTERM);
            while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EndAfterSignal("ended quickly");
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "ended quickly");
}

// Signals that come together (sent back to back while the watchdog's thread is busy) count in the
// system's order, the lowest number first, whichever was sent first: a hang-up with a SIGTERM is a
// hang-up followed by a second signal, which ends the program at once with the hang-up's code. Here
// the watchdog is held in the handler of another signal while both are sent.
TEST(TerminationDeathTest, SignalsThatComeTogetherCountLowestFirst) {
    EXPECT_EXIT(
        {
            if (pipe(g_release) != 0) std::_Exit(1);
            InstallTermination("together", std::chrono::seconds(60));
            struct sigaction hold {};
            hold.sa_handler = HoldThread;
            sigemptyset(&hold.sa_mask);
            for (const int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&hold.sa_mask, sig);
            sigaction(SIGUSR1, &hold, nullptr);
            syscall(SYS_tgkill, getpid(), WatchdogThread(), SIGUSR1);
            while (!g_held) std::this_thread::yield();
            kill(getpid(), SIGTERM);
            kill(getpid(), SIGHUP);
            const char go = 1;
            if (write(g_release[1], &go, 1) != 1) std::_Exit(1);
            while (!TerminationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EndAfterSignal("ended in order");
        },
        ::testing::ExitedWithCode(128 + SIGHUP), "^$");
}

// A child begun by fork (SDL's box, a helper program started from it) takes the signals to end again,
// as any program does; the program itself leaves them to its watchdog.
TEST(TerminationDeathTest, AChildBegunByForkHoldsNoSignalToEndBack) {
    EXPECT_EXIT(
        {
            InstallTermination("parent", std::chrono::seconds(60));
            const uint64_t ending = (uint64_t{1} << (SIGHUP - 1)) | (uint64_t{1} << (SIGINT - 1)) | (uint64_t{1} << (SIGTERM - 1));
            if ((BlockedSignals(getpid()) & ending) != ending) std::_Exit(3);
            const pid_t child = fork();
            if (child == 0) _exit(BlockedSignals(getpid()) == 0 ? 0 : 1);
            int status = 0;
            if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) std::_Exit(2);
            std::_Exit(WEXITSTATUS(status));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminationDeathTest, ASecondSignalEndsAtOnce) {
    EXPECT_EXIT(
        {
            InstallTermination("twice", std::chrono::seconds(60));
            kill(getpid(), SIGINT);
            kill(getpid(), SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

// This library does not link SDL, but a program that has it (as this test does) still has SDL told to
// leave the signals; and a SIGTERM after SDL's events started is still a request here, not SDL's quit
// event (which the program would only see when it next looks at its events).
TEST(TerminationDeathTest, SdlInTheProgramIsToldToLeaveTheSignals) {
    EXPECT_EXIT(
        {
            InstallTermination("with SDL", std::chrono::seconds(60));
            const char* hint = SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
            if (!hint || std::strcmp(hint, "1") != 0) {
                std::fprintf(stderr, "SDL not told to leave the signals\n");
                std::_Exit(2);
            }
            if (SDL_Init(SDL_INIT_EVENTS) != 0) std::_Exit(3);
            kill(getpid(), SIGTERM);  // to the process: only the watchdog takes it
            for (;;) {
                if (TerminationRequested()) std::exit(TerminationExitCode());
                SDL_Event event;
                while (SDL_PollEvent(&event))
                    if (event.type == SDL_QUIT) {
                        std::fprintf(stderr, "SIGTERM became SDL's quit event\n");
                        std::_Exit(4);
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace plat
