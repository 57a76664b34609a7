// The screen mode the settings hold, put in force once the display is up at 640 x 480 x 16.
#include <cstdio>
#include <string>

#include "game/app/loop/FrameLoop.h"
#include "game/core/config/Config.h"
#include "game/core/display/DeviceList.h"
#include "game/core/display/Display.h"
#include "platform/sys/EventLog.h"

namespace kes {
namespace {

// Whether the display device offers the mode (the display page offers only these).
bool ModeOffered(uint32_t width, uint32_t height, uint32_t bits) {
    DeviceEntry* device = nullptr;
    if (GetSelectedDevice(nullptr, &device) != 0 || !device) return false;
    for (const ModeEntry* m = device->modes; m; m = m->next)
        if (m->width == width && m->height == height && m->bitsPerPixel == bits) return true;
    return false;
}

std::string ModeName(uint32_t width, uint32_t height, uint32_t bits) {
    return std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(bits);
}

}  // namespace

bool PutSavedDisplayModeInForce() {
    const uint32_t width = g_Config.screenWidth, height = g_Config.screenHeight, bits = g_Config.bitsPerPixel;
    bool inForce = width == 640 && height == 480 && bits == 16;
    if (!inForce && ModeOffered(width, height, bits) && SetDisplayMode(width, height, bits) == 0) {
        ApplyDisplaySize(width, height);
        inForce = true;
    }
    if (!inForce) {
        // The screen keeps the mode it started in, and the settings say so, as the display page
        // shows them and the next start reads them.
        SetDisplayMode(640, 480, 16);
        std::fprintf(stderr, "The saved screen mode %s cannot be used here: the game runs at 640 x 480 x 16\n",
                     ModeName(width, height, bits).c_str());
        g_Config.screenWidth = 640;
        g_Config.screenHeight = 480;
        g_Config.bitsPerPixel = 16;
    }
    plat::LogEvent("display " + ModeName(g_Config.screenWidth, g_Config.screenHeight, g_Config.bitsPerPixel));
    return inForce;
}

}  // namespace kes
