// Preloaded (LD_PRELOAD) by a test into a program it starts, to hold the program at a chosen moment
// that nothing outside it shows: the program stops itself (SIGSTOP) as it is about to make the Nth call
// of a function named in HOLD_AT_CALL, "FUNCTION N [CALLER]", counting only the calls made from a
// library whose file name holds CALLER when one is given ("xcb_query_extension 1 libGLX_mesa": Mesa's
// GLX about to ask the X server for an extension; "xcb_wait_for_reply64 1 libX11": Xlib about to wait for
// its first answer), and for SDL_InitSubSystem only the video's starts.
// The test then changes what it likes (ends the X server) and lets the program go on (SIGCONT), which
// makes the call in the world the test left.
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kInitVideo = 0x00000020;  // SDL_INIT_VIDEO

// Counts a call of `function` made from `caller` (a return address); true when it is the one to hold at.
bool HoldHere(const char* function, const void* caller) {
    static std::atomic<int> calls{0};
    const char* hold = std::getenv("HOLD_AT_CALL");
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
    if (HoldHere(function, caller)) raise(SIGSTOP);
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
