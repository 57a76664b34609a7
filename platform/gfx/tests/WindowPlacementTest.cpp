// Where a new window goes on the usable part of a screen: centred where it fits, shrunk to the area
// where it does not, never with its top or left edge outside the area.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/gfx/WindowPlacement.h"

namespace plat {
namespace {

TEST(WindowPlacement, AWindowIsCentredWhereItFitsAndShrunkToTheAreaWhereItDoesNot) {
    struct Case {
        const char* what;
        int width, height;
        ScreenRect usable, placed;
    } cases[] = {
        {"smaller than the screen: centred", 720, 320, {0, 0, 1024, 768}, {152, 224, 720, 320}},
        {"as large as the screen", 640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {"larger both ways: the whole screen", 800, 600, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {"wider only: as wide as the screen, centred in height", 720, 320, {0, 0, 640, 480}, {0, 80, 640, 320}},
        {"taller only: as high as the screen, centred in width", 400, 600, {0, 0, 640, 480}, {120, 0, 400, 480}},
        {"below a panel at the top", 800, 600, {0, 24, 640, 456}, {0, 24, 640, 456}},
        {"on a second screen to the right", 800, 600, {1920, 0, 640, 480}, {1920, 0, 640, 480}},
        {"an odd difference: the extra pixel right and below", 639, 479, {0, 0, 640, 480}, {0, 0, 639, 479}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRect placed = PlaceWindow(c.width, c.height, c.usable);
        EXPECT_EQ(placed.x, c.placed.x);
        EXPECT_EQ(placed.y, c.placed.y);
        EXPECT_EQ(placed.width, c.placed.width);
        EXPECT_EQ(placed.height, c.placed.height);
    }
}

// A driver that shows nothing (offscreen) has no screen to keep a window on: a window is made, and
// brought, at the size asked for however large, not fitted to the size that driver gives its display.
TEST(WindowPlacement, AnOffscreenWindowKeepsTheSizeAskedFor) {
    ASSERT_EQ(SDL_VideoInit("offscreen"), 0) << SDL_GetError();
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &display), 0) << SDL_GetError();
    const int width = display.w + 400, height = display.h + 300;
    ScreenRect area;
    EXPECT_FALSE(UsableScreenArea(0, &area));
    const ScreenRect placed = PlaceNewWindow(width, height);
    EXPECT_EQ(placed.width, width);
    EXPECT_EQ(placed.height, height);
    SDL_Window* window = SDL_CreateWindow("placed", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ResizeAndPlace(window, width, height);
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(window, &shownWidth, &shownHeight);
    EXPECT_EQ(shownWidth, width);
    EXPECT_EQ(shownHeight, height);
    SDL_DestroyWindow(window);
    SDL_VideoQuit();
}

}  // namespace
}  // namespace plat
