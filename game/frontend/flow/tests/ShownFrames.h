#pragma once
// What a program's window on a bare X server shows, frame by frame: the DAMAGE extension reports each
// drawing on the screen as it reaches the server, and the window is read back at once with the server
// held still, together with the size the server gives the window. A frame that stays on the screen for
// only a moment (the first one after the window appears) is read as surely as the last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/loop/Screenshot.h"
#include "game/frontend/flow/tests/TopLevelWindows.h"

namespace kes::testing {

// A window's pixels as the server held them, and the window's place and size at that moment.
struct WindowPicture {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, top row first
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool AllBlack() const {
        for (uint32_t p : rgb)
            if (p != 0) return false;
        return true;
    }
};

// A window's picture kept in the build folder's xvfb_screens/ as `name`.bmp, to look at.
inline void KeepPicture(const WindowPicture& shown, const std::string& name) {
    std::vector<uint8_t> rgba(shown.rgb.size() * 4);
    for (size_t i = 0; i < shown.rgb.size(); ++i) {
        rgba[i * 4] = static_cast<uint8_t>(shown.rgb[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(shown.rgb[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(shown.rgb[i]);
        rgba[i * 4 + 3] = 255;
    }
    const std::filesystem::path keep = std::filesystem::path(GRAVELON_BINARY_DIR) / "xvfb_screens";
    std::filesystem::create_directories(keep);
    const std::vector<uint8_t> bmp =
        EncodeScreenshotBmp(static_cast<uint32_t>(shown.width), static_cast<uint32_t>(shown.height), rgba);
    std::ofstream(keep / (name + ".bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

class ShownFrames {
public:
    ShownFrames() = default;
    ShownFrames(const ShownFrames&) = delete;
    ShownFrames& operator=(const ShownFrames&) = delete;
    ~ShownFrames() {
        if (display_ && damage_) destroy_(display_, damage_);
        if (display_) XCloseDisplay(display_);
        if (library_) dlclose(library_);
    }

    // Watches the screen of the X server `name` from now on. False with the reason when the server or
    // its DAMAGE extension (the client library of which comes with the GL libraries) cannot be used.
    bool Start(const std::string& name, std::string* why) {
        library_ = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return Fail("no libXdamage.so.1", why);
        query_ = reinterpret_cast<QueryExtension>(dlsym(library_, "XDamageQueryExtension"));
        create_ = reinterpret_cast<Create>(dlsym(library_, "XDamageCreate"));
        subtract_ = reinterpret_cast<Subtract>(dlsym(library_, "XDamageSubtract"));
        destroy_ = reinterpret_cast<Destroy>(dlsym(library_, "XDamageDestroy"));
        if (!query_ || !create_ || !subtract_ || !destroy_) return Fail("libXdamage lacks its functions", why);
        display_ = XOpenDisplay(name.c_str());
        if (!display_) return Fail("cannot open " + name, why);
        int error = 0;
        if (!query_(display_, &damageEvent_, &error)) return Fail("the server has no DAMAGE extension", why);
        // Drawing into any window of the screen damages the root, whose damage then reports it.
        constexpr int kReportNonEmpty = 3;
        damage_ = create_(display_, DefaultRootWindow(display_), kReportNonEmpty);
        XSync(display_, False);
        return damage_ != 0;
    }

    // Waits at most `seconds` for something drawn on the screen since the last frame read; true when
    // there is.
    bool WaitForDrawing(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == damageEvent_) drawn_ = true;
            }
            if (drawn_) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }

    // The mapped top-level window titled `title` (there is no window manager: the programs' windows
    // are the root's children), read as the screen shows it now; the drawing that came before the read
    // is taken as seen. False when there is no such window.
    bool Read(const std::string& title, WindowPicture* out) {
        XGrabServer(display_);
        const Window window = Find(title);
        XWindowAttributes a;
        bool read = window && XGetWindowAttributes(display_, window, &a) && a.map_state == IsViewable;
        if (read) {
            // Through the root: what the screen shows there, whatever the window's own contents.
            XImage* image = XGetImage(display_, DefaultRootWindow(display_), a.x, a.y, static_cast<unsigned>(a.width),
                                      static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
            read = image != nullptr;
            if (read) {
                out->left = a.x, out->top = a.y, out->width = a.width, out->height = a.height;
                out->rgb.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x) {
                        const unsigned long p = XGetPixel(image, x, y);
                        out->rgb[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
                            static_cast<uint32_t>(Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                                                  Channel(p, image->blue_mask));
                    }
                XDestroyImage(image);
            }
        }
        subtract_(display_, damage_, 0, 0);
        drawn_ = false;
        XUngrabServer(display_);
        XSync(display_, False);
        return read;
    }

private:
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using Create = XID (*)(Display*, Drawable, int);
    using Subtract = void (*)(Display*, XID, XID, XID);
    using Destroy = void (*)(Display*, XID);

    // The topmost window of that title.
    Window Find(const std::string& title) {
        const std::vector<Window> windows = TopLevelWindows(display_);
        for (auto window = windows.rbegin(); window != windows.rend(); ++window)
            if (WindowTitle(display_, *window) == title) return *window;
        return 0;
    }
    static uint32_t Channel(unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<uint32_t>((pixel >> shift) & mask & 0xFF);
    }
    static bool Fail(const std::string& reason, std::string* why) {
        *why = reason;
        return false;
    }

    void* library_ = nullptr;
    QueryExtension query_ = nullptr;
    Create create_ = nullptr;
    Subtract subtract_ = nullptr;
    Destroy destroy_ = nullptr;
    Display* display_ = nullptr;
    int damageEvent_ = 0;
    XID damage_ = 0;
    bool drawn_ = false;
};

}  // namespace kes::testing
