#pragma once
// A bare X server for tests of the game's real window: Xvfb on a display number it picks itself, no
// window manager. The test reads its whole screen and drives its pointer through XTest, the way a
// player's mouse reaches the game.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/frontend/flow/tests/ChildProcess.h"
#include "game/frontend/flow/tests/TopLevelWindows.h"

namespace kes::testing {

// True when a program of that name is on the PATH.
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string file = folders.substr(start, end - start) + "/" + program;
        if (end > start && access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A program started in the background through the shell; ended when the test leaves early.
class BackgroundRun : public ChildProcess {
public:
    explicit BackgroundRun(const std::string& command) { StartShell(command); }
};

// The name of a display no X server serves: neither its lock file nor its socket (in the file system or
// the abstract namespace) is there. Numbers far above those Xvfb picks for itself, so that no server of
// a test running beside this one takes it meanwhile.
inline std::string UnusedDisplayName() {
    std::string sockets;
    if (FILE* f = std::fopen("/proc/net/unix", "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) sockets.append(buffer, got);
        std::fclose(f);
    }
    for (int n = 700 + getpid() % 200;; ++n) {
        const std::string number = std::to_string(n), socket = "/tmp/.X11-unix/X" + number;
        if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
        if (sockets.find(socket + "\n") != std::string::npos) continue;
        return ":" + number;
    }
}

class BareXServer {
public:
    BareXServer() = default;
    BareXServer(const BareXServer&) = delete;
    BareXServer& operator=(const BareXServer&) = delete;
    ~BareXServer() { Stop(); }

    // Starts Xvfb with one screen of the size given, black, listening on no TCP port; Xvfb names the
    // free display it took (-displayfd), or takes the one given. A font path given replaces the
    // server's own ("built-ins": a machine without the X core fonts). False with the reason when it does
    // not come up in time.
    bool Start(int width, int height, std::string* why, const std::string& fontPath = "",
               const std::string& display = "") {
        int fds[2];
        if (pipe(fds) != 0) return Fail("no pipe", why);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<const char*> arguments = {"Xvfb"};
        if (!display.empty()) arguments.push_back(display.c_str());
        for (const char* a : {"-displayfd", fd.c_str(), "-nolisten", "tcp", "-br"}) arguments.push_back(a);
        if (!fontPath.empty()) arguments.insert(arguments.end(), {"-fp", fontPath.c_str()});
        arguments.insert(arguments.end(), {"-screen", "0", screen.c_str(), nullptr});
        const bool started = server_.StartWith([&] {
            close(fds[0]);
            execvp("Xvfb", const_cast<char* const*>(arguments.data()));
        });
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return Fail("cannot start Xvfb", why);
        }
        // The display number arrives as a line once the server takes connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 500) <= 0) continue;
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            number.append(buffer, static_cast<size_t>(got));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return Fail("Xvfb named no display", why);
        name_ = ":" + number.substr(0, number.find('\n'));
        // A window the test looks at may be destroyed between two requests (a box closing while the
        // screen's windows are listed): its error must fail that one request, not end the test process
        // as Xlib's default handler would, leaving the programs it started running.
        XSetErrorHandler(IgnoreError);
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) return Fail("cannot open " + name_, why);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) return Fail("no XTest", why);
        return true;
    }

    // As Start, on a display number far above those Xvfb picks for itself (UnusedDisplayName): once this
    // server has ended, no other test's server takes the number, and a program still trying the display
    // finds nobody there rather than another test's screen.
    bool StartApart(int width, int height, std::string* why) {
        for (int attempt = 0; attempt < 8; ++attempt)
            if (Start(width, height, why, "", UnusedDisplayName())) return true;
        return false;
    }

    void Stop() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        server_.End();
    }

    const std::string& Name() const { return name_; }

    // The whole screen as red, green, blue, alpha bytes, top row first.
    bool Grab(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, root, &a)) return false;
        XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!image) return false;
        *width = static_cast<uint32_t>(a.width);
        *height = static_cast<uint32_t>(a.height);
        rgba->resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                uint8_t* out = &(*rgba)[(static_cast<size_t>(y) * static_cast<size_t>(a.width) + x) * 4];
                out[0] = static_cast<uint8_t>((p & image->red_mask) >> Shift(image->red_mask));
                out[1] = static_cast<uint8_t>((p & image->green_mask) >> Shift(image->green_mask));
                out[2] = static_cast<uint8_t>((p & image->blue_mask) >> Shift(image->blue_mask));
                out[3] = 255;
            }
        XDestroyImage(image);
        return true;
    }

    // Where a mapped window of the screen titled `title` stands (there is no window manager: the
    // programs' windows are the root's children); false when there is none.
    bool FindWindow(const std::string& title, int* x, int* y, int* width, int* height) {
        XWindowAttributes a;
        if (!WindowNamed(title, &a)) return false;
        *x = a.x;
        *y = a.y;
        *width = a.width;
        *height = a.height;
        return true;
    }
    // Waits at most `seconds` for a mapped window titled `title`, as long as `going` says the program
    // that is to show it still runs: where it stands, or false when none came.
    template <class Going>
    bool WaitForWindow(const std::string& title, Going going, double seconds, int* x, int* y, int* width, int* height) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (going() && std::chrono::steady_clock::now() < deadline) {
            if (FindWindow(title, x, y, width, height)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Gives the mapped window titled `title` another size, as a window manager may: the program learns
    // of it from the server's notice, once it reads its events. False when there is no such window.
    bool ResizeWindow(const std::string& title, int width, int height) {
        XWindowAttributes a;
        const Window window = WindowNamed(title, &a);
        if (!window) return false;
        XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
        return true;
    }

    // Makes the server tell the test of every window made, shown or destroyed on its screen from now on.
    void WatchWindows() {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    // Waits at most `seconds` for an event of the windows watched that `wanted` takes, as long as
    // `going` says the program looked at still runs; false when none came.
    template <class Wanted, class Going>
    bool WaitForWindowEvent(Wanted wanted, Going going, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (wanted(event)) return true;
            }
            if (!going() || std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }

    // The pointer moved as a mouse moves it: by an amount, from wherever it is.
    void MovePointerBy(int dx, int dy) {
        XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
        XSync(display_, False);
    }
    void MovePointerTo(int x, int y) {
        XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
        XSync(display_, False);
    }
    void LeftButton(bool down) { Button(1, down); }
    // A key pressed and let go (an X key symbol, XK_Escape); it goes to the window under the pointer.
    void TapKey(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }
    // A key pressed or let go (an X key symbol), for a press held as long as the test likes.
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    // A key tapped as xdotool taps it: press and release sent at once, so that both reach the program
    // between two of its frames.
    void QuickKey(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }
    void RightButton(bool down) { Button(3, down); }
    void Button(unsigned int button, bool down) {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    // A tap, as a touchpad or xdotool gives one (press and release a few milliseconds apart): both
    // sent at once, so that they reach the program between two of its frames.
    void Tap() {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

private:
    // The mapped window of the screen titled `title` (there is no window manager: the programs' windows
    // are the root's children) with its attributes; 0 when there is none.
    Window WindowNamed(const std::string& title, XWindowAttributes* attributes) {
        for (Window window : TopLevelWindows(display_))
            if (XGetWindowAttributes(display_, window, attributes) && attributes->map_state == IsViewable &&
                WindowTitle(display_, window) == title)
                return window;
        return 0;
    }

    static int IgnoreError(Display*, XErrorEvent*) { return 0; }
    static int Shift(unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    }
    bool Fail(const std::string& reason, std::string* why) {
        *why = reason;
        Stop();
        return false;
    }

    ChildProcess server_;
    Display* display_ = nullptr;
    std::string name_;
};

}  // namespace kes::testing
