/*
 * Holds back a key release whose press came earlier in the same frame: Admit records presses and
 * diverts such releases, and StartFrame hands them back and forgets that frame's presses.
 */
#include "platform/input/KeyTaps.h"

#include <algorithm>
#include <utility>

namespace plat {

std::vector<SDL_Event> KeyTaps::StartFrame() {
    pressed_.clear();
    return std::exchange(held_, {});
}

bool KeyTaps::Admit(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return true;
    const SDL_Scancode key = e.key.keysym.scancode;
    const bool pressedNow = std::find(pressed_.begin(), pressed_.end(), key) != pressed_.end();
    if (e.type == SDL_KEYDOWN) {
        if (!pressedNow) pressed_.push_back(key);
        return true;
    }
    // A release whose press came in an earlier frame, or was never seen, passes straight through.
    if (!pressedNow) return true;
    held_.push_back(e);
    return false;
}

}  // namespace plat
