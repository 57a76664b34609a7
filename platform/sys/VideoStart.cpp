#include "platform/sys/VideoStart.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/Env.h"
#include "platform/sys/LostDisplay.h"

namespace plat {
namespace {

std::mutex g_mutex;
std::string g_program;           // set by EndOnLostDisplay
bool g_endOnLoss = false;
bool g_reached = false;          // a display was shown on once: one that no longer answers was lost
bool g_unreachable = false;      // the display did not answer: later starts fail at once
std::string g_unreachableError;

// The waits between tries of a display that does not answer: about a second in all.
constexpr int kRetryWaitsMs[] = {20, 40, 80, 160, 300, 400};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The drivers to try, in SDL's order: those the player named, or all SDL has, without the invisible ones.
// A display named in DISPLAY or WAYLAND_DISPLAY is the one meant: only its driver is tried (not Wayland's,
// whose complaints about a session that is not there would follow a missing X server, nor the console's).
std::string VisibleDrivers() {
    std::vector<std::string> names;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) {
        names = VideoDriverList(chosen);
    } else {
        const bool named = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            const bool x = Lower(name) == "x11", wayland = Lower(name) == "wayland";
            if (named ? (x && Set("DISPLAY")) || (wayland && Set("WAYLAND_DISPLAY")) : !x && !wayland)
                names.push_back(name);
        }
    }
    std::string drivers;
    for (const std::string& name : names) {
        if (name.empty() || InvisibleVideoDriverName(name)) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return drivers;
}

const char* ProgramName() {
    return !g_program.empty() ? g_program.c_str() : program_invocation_short_name;
}

// Xlib calls this when the connection to the X server breaks. Its own handler would exit(), whose exit
// handlers close the window through the dead connection and wait there for good; this one only says so
// and ends.
int OnDisplayLost(void*) { EndForLostDisplay(); }

// Xlib, the library SDL loads for its X driver, keeps an error handler set before it opens its first
// display: set before SDL starts, the handler is in force from the display's opening on. What Xlib does
// not see (Mesa's GLX meeting the dead connection through XCB, a write to it) ends the same way.
void HandleLostX(const std::string& drivers) {
    if (!g_endOnLoss || Lower(drivers).find("x11") == std::string::npos) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);  // kept loaded, as SDL keeps it
    if (!xlib) return;
    using IOErrorHandler = int (*)(void*);
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set) set(OnDisplayLost);
    EndCrashesWithLostDisplay();
}

// Starts SDL's video on one of `drivers`, trying a few times over about a second; false with the
// reason when the display did not answer.
bool TryDrivers(const std::string& drivers, std::string* reason) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // A server that closes a connection as the client writes its greeting (one starting up or full)
    // ends that attempt with an error, not the program with SIGPIPE: ignored while the display is
    // tried, then as before.
    struct IgnoredBrokenPipe {
        struct sigaction before {};
        IgnoredBrokenPipe() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, &before);
        }
        ~IgnoredBrokenPipe() { sigaction(SIGPIPE, &before, nullptr); }
    } ignoredBrokenPipe;
    bool started = false;
    for (size_t attempt = 0;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            started = true;
            break;
        }
        *reason = std::string("it does not answer (") + SDL_GetError() + ")";
        if (attempt == std::size(kRetryWaitsMs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitsMs[attempt]));
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

std::string DisplayName() {
    if (Set("DISPLAY")) return std::getenv("DISPLAY");
    if (Set("WAYLAND_DISPLAY")) return std::getenv("WAYLAND_DISPLAY");
    return "(none: neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

void EndOnLostDisplay(const char* program) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_program = program ? program : "";
    PrepareLostDisplayEnd(ProgramName(), DisplayName().c_str());
    g_endOnLoss = true;
}

bool StartVideo(std::string* error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A failure met on a broken connection (a window or a GL context that could not be made, then a
    // box to say so) is the display's loss.
    if (g_endOnLoss && DisplayConnectionBroken()) EndForLostDisplay();
    // Already running: one more user, on the driver it has.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, SDL_GetError());
        return true;
    }
    // A run nobody watches may use whatever SDL finds, the invisible drivers too.
    if (Env().headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, SDL_GetError());
        return true;
    }
    if (g_unreachable) return Fail(error, g_unreachableError);
    const std::string drivers = VisibleDrivers();
    std::string reason = "there is no video driver that shows a window";
    if (!drivers.empty()) {
        HandleLostX(drivers);
        if (TryDrivers(drivers, &reason)) {
            g_reached = true;
            return true;
        }
        // The display the program was shown on went away.
        if (g_reached && g_endOnLoss) EndForLostDisplay();
    }
    g_unreachable = true;
    g_unreachableError = "cannot open the display " + DisplayName() + ": " + reason;
    std::fprintf(stderr, "%s: %s\n", ProgramName(), g_unreachableError.c_str());
    std::fflush(stderr);
    return Fail(error, g_unreachableError);
}

}  // namespace plat
