#include "platform/sys/Termination.h"

#include <SDL_hints.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace plat {

namespace {

std::atomic<int> g_signal{0};
sem_t g_wake;

// Only what is safe in a signal handler: an atomic, sem_post and _exit.
void OnSignal(int sig) {
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) {
        sem_post(&g_wake);
        return;
    }
    _exit(128 + g_signal.load());  // asked twice: the first request is taking too long
}

void Watchdog(std::string program, std::chrono::milliseconds grace) {
    while (sem_wait(&g_wake) != 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(grace);
    // Still here: the program is busy and did not come back to end in order.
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
    // SDL would turn both signals into a quit event, which waits behind an open dialog.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::thread(Watchdog, std::string(program ? program : "program"), grace).detach();
}

bool TerminationRequested() { return g_signal.load() != 0; }

int TerminationExitCode() {
    const int sig = g_signal.load();
    return sig ? 128 + sig : 0;
}

}  // namespace plat
