#pragma once
// Where a new window goes: centred on the usable part of the screen (the desktop less its panels), and
// shrunk to that part where it is larger. Centring alone puts a window larger than the screen at a
// negative place: its title bar, menu and toolbar, and the left of its buttons, off the screen, where
// without a window manager nobody can move them back.
struct SDL_Window;

namespace plat {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The place and size of a window asked for at width x height on the usable area `usable`: centred
// where it fits, shrunk to the area where it does not.
ScreenRect PlaceWindow(int width, int height, const ScreenRect& usable);

// The usable area of a display as the video system reports it (the whole display where it knows no
// panels); false when it reports none, or its driver shows nothing (offscreen).
bool UsableScreenArea(int display, ScreenRect* area);

// The place and size for creating a window of width x height on the first display: as PlaceWindow puts
// it there, or SDL's centred place and the size asked for when the display's area is not known.
ScreenRect PlaceNewWindow(int width, int height);

// Brings a window to width x height (shrunk to its display's usable area where it is larger) and
// centres it there.
void ResizeAndPlace(SDL_Window* window, int width, int height);

}  // namespace plat
