// Starting the video on an X server that refuses the first connections, as one may right after another
// connection closed: the start tries again and gets the display, and the greeting written to a closed
// connection ends that attempt, not the program by SIGPIPE. The display here is a relay in front of a
// bare X server (Xvfb): it closes the first connections at once and passes the later ones on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/VideoStart.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

bool XvfbOnPath() {
    return std::system("command -v Xvfb > /dev/null 2>&1") == 0;
}

// Xvfb on a display it picks itself; its number once it takes connections, -1 when it did not come up.
class Xvfb {
public:
    int Start() {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // Its notes on the display numbers it passes over are not the test's.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
            // It ends with the process that started it, however that ends (a death test's child crashes).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        for (char c = 0; pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
        close(fds[0]);
        return number.empty() ? -1 : std::atoi(number.c_str());
    }
    ~Xvfb() { Stop(); }
    // Ends the server; returns once it has ended.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

int ListenAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Listens as display `number` (its socket in the file system: the abstract one is left free, and the
// X library goes on to the file when that is refused); breaks the first `refused` connections at once
// and passes each later one on to the server at `server`, until it is destroyed. A broken connection
// takes nothing more from the client, whose writes then raise SIGPIPE; it is closed only a while later,
// so that the client meets the broken pipe as it greets rather than an end it reads before writing (the
// X library looks for something to read before each write).
class RefusingRelay {
public:
    RefusingRelay(int number, const std::string& server, int refused)
        : path_("/tmp/.X11-unix/X" + std::to_string(number)), server_(server), refused_(refused) {
        listener_ = ListenAt(path_);
        if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~RefusingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (std::thread& t : pipes_) t.join();
        for (const Broken& b : broken_) close(b.fd);
        if (listener_ >= 0) close(listener_);
        fs::remove(path_);
    }
    bool Listening() const { return listener_ >= 0; }
    int Connections() const { return connections_; }

private:
    void Serve() {
        while (!stop_) {
            CloseBrokenAfterAWhile();
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (connections_++ < refused_) {
                shutdown(client, SHUT_RD);  // the client's side can no longer send
                broken_.push_back({client, std::chrono::steady_clock::now()});
                continue;
            }
            const int server = ConnectTo(server_);
            if (server < 0) {
                close(client);
                continue;
            }
            pipes_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }
    // A client that wrote before its connection broke (the greeting came first) waits for an answer:
    // the end of the connection, half a second on, fails its start all the same.
    void CloseBrokenAfterAWhile() {
        const auto old = std::chrono::steady_clock::now() - std::chrono::milliseconds(500);
        for (auto b = broken_.begin(); b != broken_.end();) {
            if (b->at > old) {
                ++b;
                continue;
            }
            close(b->fd);
            b = broken_.erase(b);
        }
    }
    void Pump(int a, int b) {
        char buffer[65536];
        for (bool open = true; open && !stop_;) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = read(p[i].fd, buffer, sizeof buffer);
                open = got > 0 && write(p[1 - i].fd, buffer, static_cast<size_t>(got)) == got;
            }
        }
        close(a);
        close(b);
    }

    std::string path_, server_;
    int refused_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::vector<std::thread> pipes_;
    struct Broken {
        int fd;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Broken> broken_;  // the relay's thread alone, until it has ended
};

// Writes an authority file of `entries` entries for another machine's display. The X library reads such
// a file through between connecting and writing its greeting (tens of milliseconds for a hundred
// thousand entries), so that a relay breaking each connection at once has broken it by then.
void WriteLongAuthority(const fs::path& file, int entries) {
    const auto counted = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
    };
    const std::string entry = std::string(2, '\0') + counted(std::string{10, 0, 0, 1}) + counted("77777") +
                              counted("MIT-MAGIC-COOKIE-1") + counted(std::string(16, '\0'));
    std::string all;
    for (int i = 0; i < entries; ++i) all += entry;
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(all.data(), 1, all.size(), out);
    std::fclose(out);
}

// A display number no server uses: neither its lock file nor its socket in the file system or the
// abstract namespace is there.
int UnusedDisplay() {
    std::string sockets;
    if (FILE* f = std::fopen("/proc/net/unix", "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) sockets.append(buffer, got);
        std::fclose(f);
    }
    for (int n = 900 + getpid() % 90;; ++n) {
        const std::string number = std::to_string(n), socket = "/tmp/.X11-unix/X" + number;
        if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists(socket)) continue;
        if (sockets.find(socket + "\n") != std::string::npos) continue;
        return n;
    }
}

// Sets a variable of the environment for the life of the object, then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The death test's child: starts the video and says how it went.
[[noreturn]] void StartAndSay() {
    std::string error;
    if (!StartVideo(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(1);
    }
    std::fprintf(stderr, "started on %s\n", SDL_GetCurrentVideoDriver());
    std::_Exit(0);
}

TEST(VideoStartDeathTest, ADisplayThatRefusesAtFirstIsTriedAgain) {
    // The child is a fresh run of this program, which would run this test from its start: it only
    // starts the video, on the display the parent made.
    if (std::getenv("VIDEO_START_TEST_CHILD")) StartAndSay();
    if (!XvfbOnPath()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no X server";
    Xvfb x;
    const int server = x.Start();
    ASSERT_GE(server, 0) << "Xvfb did not come up";
    const int display = UnusedDisplay();
    RefusingRelay relay(display, "/tmp/.X11-unix/X" + std::to_string(server), 2);
    ASSERT_TRUE(relay.Listening());
    // The child starts afresh (its settings read from this environment, not those this process read
    // already): a run with a display to show.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name = ":" + std::to_string(display);
    const ScopedVariable shown("GRAVELON_HEADLESS", nullptr), x11("SDL_VIDEODRIVER", "x11"), on("DISPLAY", name.c_str());
    // The greeting is written only once the relay has broken the connection: SIGPIPE, unless ignored.
    const fs::path authority = fs::path(::testing::TempDir()) / ("long_authority_" + std::to_string(getpid()));
    WriteLongAuthority(authority, 100000);
    const ScopedVariable slowGreeting("XAUTHORITY", authority.c_str());
    const ScopedVariable child("VIDEO_START_TEST_CHILD", "1");
    EXPECT_EXIT(StartAndSay(), ::testing::ExitedWithCode(0), "started on x11");
    EXPECT_GE(relay.Connections(), 3);
    fs::remove(authority);
}

// How a death test's child ends once it was shown on a display.
enum class End { Fault, Abort, BrokenPipe, Exit };

[[noreturn]] void EndBy(End end) {
    switch (end) {
    case End::Fault: {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    case End::Abort: std::abort();
    case End::BrokenPipe: {
        int fds[2];
        if (pipe(fds) == 0) {
            close(fds[0]);
            const ssize_t written = write(fds[1], "x", 1);
            (void)written;
        }
        break;
    }
    case End::Exit: std::exit(3);
    }
    std::_Exit(99);
}

// The death test's child: shown on an X server of its own, which it ends first when `lose` is set,
// then ends by `end`.
[[noreturn]] void ShowThenEnd(End end, bool lose) {
    Xvfb x;
    const int server = x.Start();
    if (server < 0) std::_Exit(97);
    setenv("DISPLAY", (":" + std::to_string(server)).c_str(), 1);
    EndOnLostDisplay("VideoStartTest");
    std::string error;
    if (!StartVideo(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(98);
    }
    if (lose) x.Stop();
    EndBy(end);
}

// Whatever meets the dead connection once the X server is gone (Mesa's GLX reading a missing answer as
// a null pointer, a write to the dead socket, a library's assertion or its exit() from an error handler)
// ends the program as the lost display: its line and exit code 1. With the display still there, each
// of those ends stays what it was.
TEST(VideoStartDeathTest, ACrashOrAnExitAfterTheDisplayIsLostEndsAsTheLostDisplay) {
    if (const char* row = std::getenv("LOST_DISPLAY_TEST_CHILD"))
        ShowThenEnd(static_cast<End>(row[0] - '0'), row[1] == 'L');
    if (!XvfbOnPath()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no X server";
    struct Row {
        const char* name;
        End end;
        int signal;  // the signal that ends the program while the display is there (0: exit code 3)
    };
    const Row rows[] = {{"null pointer", End::Fault, SIGSEGV},
                        {"abort", End::Abort, SIGABRT},
                        {"broken pipe", End::BrokenPipe, SIGPIPE},
                        {"exit", End::Exit, 0}};
    // The child starts afresh, its settings read from this environment: a run with a display to show.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable shown("GRAVELON_HEADLESS", nullptr), x11("SDL_VIDEODRIVER", "x11");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string end(1, static_cast<char>('0' + static_cast<int>(row.end)));
        {
            const ScopedVariable child("LOST_DISPLAY_TEST_CHILD", (end + "L").c_str());
            EXPECT_EXIT(ShowThenEnd(row.end, true), ::testing::ExitedWithCode(kLostDisplayExitCode),
                        "VideoStartTest: lost the display :[0-9]+");
        }
        const ScopedVariable child("LOST_DISPLAY_TEST_CHILD", (end + "K").c_str());
        if (row.signal) EXPECT_EXIT(ShowThenEnd(row.end, false), ::testing::KilledBySignal(row.signal), "");
        else EXPECT_EXIT(ShowThenEnd(row.end, false), ::testing::ExitedWithCode(3), "");
    }
}

}  // namespace
}  // namespace plat
