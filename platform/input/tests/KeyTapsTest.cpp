// A key tapped between two frames reaches a GUI that reads key states once a frame as one frame held
// down: its release waits for the next frame, while every other event passes at once.
#include <gtest/gtest.h>

#include "platform/input/KeyTaps.h"

namespace {

SDL_Event KeyEvent(Uint32 type, SDL_Scancode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = key;
    return e;
}

TEST(KeyTaps, AReleaseInThePressesFrameWaitsForTheNextFrame) {
    plat::KeyTaps taps;
    EXPECT_TRUE(taps.StartFrame().empty());
    EXPECT_TRUE(taps.Admit(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
    EXPECT_TRUE(taps.Admit(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN))) << "a key pressed in an earlier frame";
    EXPECT_FALSE(taps.Admit(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE))) << "let go in the frame that pressed it";
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_TRUE(taps.Admit(mouse));

    const std::vector<SDL_Event> held = taps.StartFrame();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].type, static_cast<Uint32>(SDL_KEYUP));
    EXPECT_EQ(held[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
    // The next frame begins anew: the key's release is no longer held, nor anything twice.
    EXPECT_TRUE(taps.Admit(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
    EXPECT_TRUE(taps.StartFrame().empty());
}

}  // namespace
