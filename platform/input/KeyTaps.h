#pragma once
// The GUI reads each key's state once a frame: a key pressed and released between two frames (a quick
// tap, as xdotool or a fast finger gives one) would never be seen down, and a dialog's Escape or Return
// typed that way would be lost. A release that comes in the same frame's events as its key's press is
// therefore held back and given to the GUI at the start of the next frame's events: the frame in between
// sees the key down once, as it would have seen a key held longer.
#include <SDL.h>

#include <vector>

namespace plat {

class KeyTaps {
public:
    // Starts a frame's events: the releases held back from the frame before, to be given to the GUI
    // before any new event.
    std::vector<SDL_Event> StartFrame();
    // True when `e` is to be given to the GUI now; false when it is a release held for the next frame.
    bool Admit(const SDL_Event& e);

private:
    std::vector<SDL_Scancode> pressed_;  // keys pressed in this frame's events
    std::vector<SDL_Event> held_;        // their releases, kept for the next frame
};

}  // namespace plat
