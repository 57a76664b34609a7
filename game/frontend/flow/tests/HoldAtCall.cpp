// Preloaded (LD_PRELOAD) by a test into a program it starts, to hold the program at a chosen moment
// that nothing outside it shows: the program stops itself (SIGSTOP) as it is about to make the Nth call
// of a function named in HOLD_AT_CALL, "FUNCTION N [CALLER]", counting only the calls made from a
// library whose file name holds CALLER when one is given ("xcb_query_extension 1 libGLX_mesa": Mesa's
// GLX about to ask the X server for an extension; "xcb_wait_for_reply64 1 libX11": Xlib about to wait for
// its first answer), and for SDL_InitSubSystem only the video's starts.
// The test then changes what it likes (ends the X server, sends a signal) and lets the program go on
// (SIGCONT), which makes the call in the world the test left. HOLD_AFTER_CALL, of the same form, holds
// the program just after the Nth call has returned instead ("rename 2": two files of a set have taken
// their places, the third not yet).
// Besides SDL's and XCB's calls, the program's own calls of rename, access, fsync and sigprocmask can be
// held at (the C library's calls among its own functions are not seen).
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kInitVideo = 0x00000020;  // SDL_INIT_VIDEO

// Counts a call of `function` made from `caller` (a return address) against the choice in `variable`;
// true when it is the chosen one.
bool HoldHere(const char* variable, std::atomic<int>& calls, const char* function, const void* caller) {
    const char* hold = std::getenv(variable);
    char name[64] = {}, from[64] = {};
    int nth = 0;
    if (!hold || std::sscanf(hold, "%63s %d %63s", name, &nth, from) < 2 || std::strcmp(name, function) != 0)
        return false;
    if (from[0]) {
        Dl_info library{};
        if (!dladdr(caller, &library) || !library.dli_fname || !std::strstr(library.dli_fname, from)) return false;
    }
    return ++calls == nth;
}

void HoldIfChosen(const char* function, const void* caller) {
    static std::atomic<int> calls{0};
    if (HoldHere("HOLD_AT_CALL", calls, function, caller)) raise(SIGSTOP);
}

// After the call: what the call left in errno is kept for its caller.
void HoldAfterIfChosen(const char* function, const void* caller) {
    static std::atomic<int> calls{0};
    const int error = errno;
    if (HoldHere("HOLD_AFTER_CALL", calls, function, caller)) raise(SIGSTOP);
    errno = error;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

struct SDL_Window;
struct xcb_connection_t;
struct xcb_query_extension_cookie_t {
    unsigned int sequence;
};

extern "C" int SDL_InitSubSystem(uint32_t flags) {
    if (flags & kInitVideo) HoldIfChosen("SDL_InitSubSystem", __builtin_return_address(0));
    static const auto next = Next<int (*)(uint32_t)>("SDL_InitSubSystem");
    return next(flags);
}

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
    HoldIfChosen("SDL_CreateWindow", __builtin_return_address(0));
    static const auto next = Next<SDL_Window* (*)(const char*, int, int, int, int, uint32_t)>("SDL_CreateWindow");
    return next(title, x, y, w, h, flags);
}

extern "C" xcb_query_extension_cookie_t xcb_query_extension(xcb_connection_t* c, uint16_t length, const char* name) {
    HoldIfChosen("xcb_query_extension", __builtin_return_address(0));
    static const auto next =
        Next<xcb_query_extension_cookie_t (*)(xcb_connection_t*, uint16_t, const char*)>("xcb_query_extension");
    return next(c, length, name);
}

extern "C" void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, void** error) {
    HoldIfChosen("xcb_wait_for_reply64", __builtin_return_address(0));
    static const auto next = Next<void* (*)(xcb_connection_t*, uint64_t, void**)>("xcb_wait_for_reply64");
    return next(c, request, error);
}

// Holds at and after one call of `name`, calling the next definition of it in between.
#define HOLD_AROUND(name, next, ...)                                     \
    const void* caller = __builtin_return_address(0);                   \
    HoldIfChosen(name, caller);                                          \
    static const auto call = Next<decltype(&next)>(name);                \
    const auto result = call(__VA_ARGS__);                               \
    HoldAfterIfChosen(name, caller);                                     \
    return result

extern "C" int rename(const char* from, const char* to) noexcept {
    HOLD_AROUND("rename", rename, from, to);
}

extern "C" int access(const char* path, int mode) noexcept {
    HOLD_AROUND("access", access, path, mode);
}

extern "C" int fsync(int handle) {
    HOLD_AROUND("fsync", fsync, handle);
}

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* old) noexcept {
    HOLD_AROUND("sigprocmask", sigprocmask, how, set, old);
}
