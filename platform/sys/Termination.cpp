#include "platform/sys/Termination.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/EventLog.h"

// SDL's, when the program has SDL: a weak reference, so that a program without it (a command-line tool)
// neither loads SDL nor misses it. Declared here rather than taken from SDL's header, which this library
// does not use otherwise; its result (SDL_bool) is not looked at.
extern "C" int SDL_SetHint(const char* name, const char* value) __attribute__((weak));

namespace plat {

namespace {

std::atomic<int> g_signal{0};
// When the first signal came, in nanoseconds of the monotonic clock (steady_clock's); set before
// g_signal, so that whoever sees the request also sees its time.
std::atomic<int64_t> g_signalAtNs{0};
sem_t g_wake;

// Only what is safe in a signal handler: atomics, clock_gettime, sem_post and _exit.
void OnSignal(int sig) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t unset = 0;
    g_signalAtNs.compare_exchange_strong(unset, static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) {
        sem_post(&g_wake);
        return;
    }
    // A closed terminal is told more than once (by its shell, which passes the hang-up on to its jobs,
    // and by the system as the shell ends): a hang-up is never a second request.
    if (sig == SIGHUP) return;
    _exit(128 + g_signal.load());  // asked twice: the first request is taking too long
}

// The thread waiting for a child (0: none) and the children it had before it began to wait.
std::mutex g_waitMutex;
pid_t g_waitingThread = 0;
std::vector<pid_t> g_earlierChildren;

std::vector<pid_t> ChildrenOf(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; in >> child;) children.push_back(child);
    return children;
}

// True when it ended one.
bool EndNewChildren() {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    if (!g_waitingThread) return false;
    bool ended = false;
    for (pid_t child : ChildrenOf(g_waitingThread))
        if (std::find(g_earlierChildren.begin(), g_earlierChildren.end(), child) == g_earlierChildren.end()) {
            kill(child, SIGKILL);  // a copy of this program: our own handlers would only note the signal
            // Killed once is enough: a child not yet reaped stays listed until the wait takes it.
            g_earlierChildren.push_back(child);
            ended = true;
        }
    return ended;
}

// The program's way to end in order while it writes nothing (null: none), held while it is called so
// that the program never leaves such a stretch in the middle of it.
std::mutex g_atOnceMutex;
void (*g_endAtOnce)() = nullptr;

// Held by HoldEnd; the watchdog takes it before it ends the program.
std::mutex g_holdMutex;

void EndAtOnceIfQuiet() {
    std::lock_guard<std::mutex> lock(g_atOnceMutex);
    if (g_endAtOnce) g_endAtOnce();
}

// The signals that end the program. Only the watchdog's thread takes them, one at a time (each blocks
// the others while its handler runs): a hang-up and a SIGTERM sent together then count in the order the
// system hands them over, the lower number first, as they would to a program of one thread, and a second
// one is never handled beside the first on another thread.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// A child process runs another program, or is a copy of this one without the watchdog: it takes the
// signals to end again as any program does.
void TakeEndingSignals() {
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

void Watchdog(std::string program, std::chrono::milliseconds grace) {
    while (sem_wait(&g_wake) != 0 && errno == EINTR) {
    }
    EndAtOnceIfQuiet();
    // A child the program waits for (a message box) may also start a moment after the signal came.
    // The grace counts from the signal, not from this thread's waking, which a loaded machine delays;
    // but a program waiting for a box could not look before the box was taken away, so it has the
    // grace again from then (on a loaded machine this thread may wake, and take it away, only after
    // the first grace is over).
    auto deadline = std::chrono::steady_clock::now() - TimeSinceTerminationRequest() + grace;
    do {
        if (EndNewChildren()) deadline = std::max(deadline, std::chrono::steady_clock::now() + grace);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left > std::chrono::steady_clock::duration::zero())
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), left));
    } while (std::chrono::steady_clock::now() < deadline);
    // Still here: the program is busy and did not come back to end in order. A step it holds the end
    // for is let finish; its owner may end the program then.
    std::lock_guard<std::mutex> held(g_holdMutex);
    LogEvent("watchdog ended the program " + std::to_string(TimeSinceTerminationRequest().count()) +
             " ms after the signal");
    std::fprintf(stderr, "%s: still busy %lld ms after the signal to end; ended without saving\n", program.c_str(),
                 static_cast<long long>(grace.count()));
    std::fflush(stderr);
    _exit(TerminationExitCode());
}

}  // namespace

void InstallTermination(const char* program, std::chrono::milliseconds grace) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    sem_init(&g_wake, 0, 0);
    // SDL would turn SIGTERM and SIGINT into a quit event, which waits behind an open dialog
    // (SDL_HINT_NO_SIGNAL_HANDLERS).
    if (SDL_SetHint) SDL_SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = EndingSignals();
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The terminal closed ends the program as SIGTERM does; one started not to be ended by that (nohup)
    // keeps ignoring it.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
    // The watchdog's thread, started first, takes them; blocked here next, before any other thread
    // starts, they stay blocked in every thread made later (SDL's, the sound's).
    std::thread(Watchdog, std::string(program ? program : "program"), grace).detach();
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    pthread_atfork(nullptr, nullptr, TakeEndingSignals);
}

bool TerminationRequested() { return g_signal.load() != 0; }

EndAtOnceOnSignal::EndAtOnceOnSignal(void (*end)()) {
    {
        std::lock_guard<std::mutex> lock(g_atOnceMutex);
        previous_ = g_endAtOnce;
        g_endAtOnce = end;
    }
    // A signal that came before is answered now, as one coming later would be.
    if (TerminationRequested()) EndAtOnceIfQuiet();
}

EndAtOnceOnSignal::~EndAtOnceOnSignal() {
    std::lock_guard<std::mutex> lock(g_atOnceMutex);
    g_endAtOnce = previous_;
}

HoldEnd::HoldEnd() { g_holdMutex.lock(); }
HoldEnd::~HoldEnd() { g_holdMutex.unlock(); }

namespace {

// The program's process while this thread waits for the children it starts (0: not waiting).
thread_local pid_t t_childrenEndWith = 0;

// Runs in the child of every fork. A child made by a thread that waits for it (SDL's box) asks the
// system to kill it when that thread ends: a program killed outright (kill -9, a crash) runs nothing
// more, and the box would stay on the display, its process left to init. The system tells only of an
// end that comes after the request: a child whose program is gone already ends at once.
void EndWithTheWaitingThread() {
    const pid_t parent = t_childrenEndWith;
    if (!parent) return;
    t_childrenEndWith = 0;  // the child's own children are not waited for
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) raise(SIGKILL);
}

}  // namespace

ChildrenEndOnSignal::ChildrenEndOnSignal() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, EndWithTheWaitingThread); });
    t_childrenEndWith = getpid();
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    std::lock_guard<std::mutex> lock(g_waitMutex);
    g_earlierChildren = ChildrenOf(self);
    g_waitingThread = self;
}

ChildrenEndOnSignal::~ChildrenEndOnSignal() {
    t_childrenEndWith = 0;
    std::lock_guard<std::mutex> lock(g_waitMutex);
    g_waitingThread = 0;
    g_earlierChildren.clear();
}

std::chrono::milliseconds TimeSinceTerminationRequest() {
    if (!g_signal.load()) return std::chrono::milliseconds(0);
    const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(g_signalAtNs.load())};
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
}

void EndAfterSignal(const char* line) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    LogEvent("ended in order " + std::to_string(TimeSinceTerminationRequest().count()) + " ms after the signal");
    if (line) std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    std::_Exit(TerminationExitCode());
}

int TerminationExitCode() {
    const int sig = g_signal.load();
    return sig ? 128 + sig : 0;
}

}  // namespace plat
