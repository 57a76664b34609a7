#include "platform/sys/LostDisplay.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/sys/DisplayAddress.h"
#include "platform/sys/VideoStart.h"

namespace plat {
namespace {

// All made before they are needed: a signal handler may only read them.
char g_line[256];
size_t g_lineLength = 0;
char g_socketPath[sizeof(sockaddr_un::sun_path)];  // a local display's socket, else empty
int g_tcpPort = 0;                                  // a display over TCP: its port, else 0

std::atomic<void (*)()> g_keep{nullptr};
std::atomic<bool> g_ending{false};
// The longest the keeping may take before the program ends without it.
constexpr unsigned kKeepingSeconds = 5;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGPIPE};
struct sigaction g_before[std::size(kCrashSignals)];

// Notes where the X server named `display` is reached, for the signal handlers to read.
void NoteDisplayAddress(const std::string& display) {
    const DisplayAddress address = DisplayAddressOf(display);
    std::snprintf(g_socketPath, sizeof g_socketPath, "%s", address.socketPath.c_str());
    g_tcpPort = address.tcpPort;
}

// True when `fd` is a socket connected to the display's server (its peer's address says so).
bool ToTheDisplay(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_UNIX) {
        constexpr size_t kPathAt = offsetof(sockaddr_un, sun_path);
        if (!g_socketPath[0] || length <= kPathAt) return false;
        const char* path = reinterpret_cast<const sockaddr_un*>(&peer)->sun_path;
        size_t size = length - kPathAt;
        if (path[0] == '\0') ++path, --size;  // the abstract namespace
        const size_t wanted = std::strlen(g_socketPath);
        return size >= wanted && std::memcmp(path, g_socketPath, wanted) == 0 && (size == wanted || !path[wanted]);
    }
    if (peer.ss_family == AF_INET)
        return g_tcpPort && ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) == g_tcpPort;
    if (peer.ss_family == AF_INET6)
        return g_tcpPort && ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port) == g_tcpPort;
    return false;
}

// True when the other end of the connection has closed it.
bool HungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

// True when `test` holds for one of the program's open descriptors, listed from /proc/self/fd (or,
// without /proc, the first few thousand numbers); only calls a signal handler may make.
template <class Test>
bool AnyOpenDescriptor(Test test) {
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        for (int fd = 0; fd < 4096; ++fd)
            if (test(fd)) return true;
        return false;
    }
    alignas(dirent64) char buffer[4096];
    bool found = false;
    for (long got; !found && (got = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
        for (long at = 0; at < got && !found;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit) fd = fd * 10 + (*digit - '0');
            if (digit != entry->d_name && !*digit && fd != folder) found = test(fd);
        }
    }
    close(folder);
    return found;
}

// A crash signal: the lost display's end when the connection to it is broken, else the signal is
// handled as it was before this handler came.
void OnCrash(int sig, siginfo_t* info, void*) {
    if (DisplayConnectionBroken()) EndForLostDisplay();
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
        if (kCrashSignals[i] == sig) sigaction(sig, &g_before[i], nullptr);
    // A fault comes again as the instruction runs again; a signal sent or raised is raised again, and
    // arrives once this handler returns.
    const bool fault = (sig == SIGSEGV || sig == SIGBUS) && info && info->si_code > 0;
    if (!fault) raise(sig);
}

void EndAtExitIfLost() {
    if (DisplayConnectionBroken()) EndForLostDisplay();
}

}  // namespace

void PrepareLostDisplayEnd(const char* program, const char* display) {
    const int length = std::snprintf(g_line, sizeof g_line, "%s: lost the display %s\n", program, display);
    g_lineLength = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof g_line - 1);
    const char* x = std::getenv("DISPLAY");
    NoteDisplayAddress(x ? x : "");
}

namespace {

[[noreturn]] void WriteLineAndEnd(int = 0) {
    const ssize_t written = write(STDERR_FILENO, g_line, g_lineLength);
    (void)written;
    _exit(kLostDisplayExitCode);
}

}  // namespace

void KeepOnLostDisplay(void (*keep)()) { g_keep = keep; }

void EndForLostDisplay() {
    if (g_ending.exchange(true))
        for (;;) pause();
    if (void (*keep)() = g_keep.load()) {
        struct sigaction late {};
        late.sa_handler = WriteLineAndEnd;
        sigemptyset(&late.sa_mask);
        sigaction(SIGALRM, &late, nullptr);
        alarm(kKeepingSeconds);
        keep();
    }
    WriteLineAndEnd();
}

bool DisplayConnectionBroken() {
    if (!g_socketPath[0] && !g_tcpPort) return false;
    return AnyOpenDescriptor([](int fd) { return ToTheDisplay(fd) && HungUp(fd); });
}

void EndCrashesWithLostDisplay() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &action, &g_before[i]);
    // Registered after the program's static objects were made, so it runs before they are taken down
    // (a thread object still running would end the program in std::terminate).
    std::atexit(EndAtExitIfLost);
}

}  // namespace plat
