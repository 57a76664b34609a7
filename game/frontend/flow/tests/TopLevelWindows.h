#pragma once
// The programs' windows on a bare X server (no window manager: they are the root's children) and their
// titles, for the tests that find a program's window by its title.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace kes::testing {

// The root's children, the lowest in the stacking order first.
inline std::vector<Window> TopLevelWindows(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return {};
    std::vector<Window> windows(children, children + count);
    if (children) XFree(children);
    return windows;
}

// A window's title as its bytes, whatever their encoding (SDL's box names itself in UTF-8); empty when it
// has none.
inline std::string WindowTitle(Display* display, Window window) {
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value) return {};
    std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return title;
}

}  // namespace kes::testing
