/*
 * Keeps windows on a display's usable area. PlaceWindow does the arithmetic; UsableScreenArea asks
 * SDL for the area and refuses drivers that show nothing. PlaceNewWindow and ResizeAndPlace use
 * PlaceWindow's result where an area is known, and SDL's own centring otherwise.
 */
#include "platform/gfx/WindowPlacement.h"

#include <SDL.h>

#include <algorithm>

#include "platform/sys/Env.h"

namespace plat {

ScreenRect PlaceWindow(int width, int height, const ScreenRect& usable) {
    ScreenRect r;
    // Example: 800 x 600 asked on a 1280 x 1000 area at (0, 40) is placed at (240, 240); 1920 x
    // 1200 there is shrunk to 1280 x 1000 at (0, 40). The floor of 1 keeps a zero or negative
    // request a valid size.
    r.width = std::max(1, std::min(width, usable.width));
    r.height = std::max(1, std::min(height, usable.height));
    r.x = usable.x + std::max(0, (usable.width - r.width) / 2);
    r.y = usable.y + std::max(0, (usable.height - r.height) / 2);
    return r;
}

bool UsableScreenArea(int display, ScreenRect* area) {
    // A driver without a screen (offscreen, dummy) has nothing to keep a window on.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || InvisibleVideoDriverName(driver)) return false;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    *area = {bounds.x, bounds.y, bounds.w, bounds.h};
    return true;
}

ScreenRect PlaceNewWindow(int width, int height) {
    ScreenRect usable;
    if (UsableScreenArea(0, &usable)) return PlaceWindow(width, height, usable);
    return {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), width, height};
}

void ResizeAndPlace(SDL_Window* window, int width, int height) {
    // SDL gives a negative index when the query fails; display 0 is used then.
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    ScreenRect usable;
    if (!UsableScreenArea(display, &usable)) {
        SDL_SetWindowSize(window, width, height);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        return;
    }
    const ScreenRect placed = PlaceWindow(width, height, usable);
    SDL_SetWindowSize(window, placed.width, placed.height);
    SDL_SetWindowPosition(window, placed.x, placed.y);
}

}  // namespace plat
