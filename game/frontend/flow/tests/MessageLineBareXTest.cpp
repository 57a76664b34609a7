// The HUD's message line in the real game at every screen mode the display page offers, from 640 x 480
// to 1280 x 1024: the game runs in a window on a bare X server whose 1280 x 1024 screen gives them all
// (the headless driver's screen stops at 1024 x 768). The replay keys' messages of a race that is not a
// practice race, grabbed while they show, lie between the lap clock on the left and the place on the
// right, touching neither. The grabs are kept in the build folder's hud_message_screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/config/ConfigRecord.h"
#include "game/frontend/flow/tests/BareXServer.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/hud/tests/HudGlyphReader.h"

namespace kes::testing {
namespace {

constexpr int kSpace = 57, kN = 49;

// A rectangle of the 640 x 480 layout grid.
struct GridBox {
    float left, top, right, bottom;
};
// The current lap's line (its label from 8, its time to 0.275 of the width, 0.05 to 0.1 of the height)
// and the place with its suffix and racer count, as a race shows them; what lies between them, down to
// the rider, is the message line's.
constexpr GridBox kLapClock{8, 24, 176, 48};
constexpr GridBox kPlace{540, 24, 624, 72};
constexpr float kTopRows = 120;

struct Mode {
    uint32_t width, height;
};

// A grab's pixels for a box of the grid: those whose centres lie inside it.
struct PixelBox {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    template <class Test>
    int Count(const ScreenGrab& g, Test test) const {
        return g.Count(left, top, right, bottom, test);
    }
};
PixelBox Scaled(const GridBox& b, const Mode& m) {
    const float sx = static_cast<float>(m.width) / 640.0f, sy = static_cast<float>(m.height) / 480.0f;
    const auto at = [](float v) { return static_cast<int>(std::ceil(v - 0.5f)); };
    return {at(b.left * sx), at(b.top * sy), at(b.right * sx), at(b.bottom * sy)};
}

class MessageLineBareX : public FlowProgram, public ::testing::WithParamInterface<Mode> {};

// Red Valley with no computer rider, the player at the gate: a grab before any key, then one while
// each message shows (300 ms after its key, inside the first 700 ms of each second the line blinks
// up): Space ("EN ENTRAINEMENT SEULEMENT"), N ("TOUCHES DE RELECTURE COUPEES"), N again ("TOUCHES DE
// RELECTURE ACTIVES"). Nothing at the top of the screen but the place and the message is white (the
// lap clock is red): the message's white strokes lie between the lap clock and the place, none in
// the lap clock's box, and the place's box holds no more white than before.
TEST_P(MessageLineBareX, TheMessageLineLiesBetweenTheLapClockAndThePlace) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    const Mode mode = GetParam();
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    ConfigRecord config = RaceSettings(0, 2, 1);
    config.screenWidth = mode.width;
    config.screenHeight = mode.height;
    config.bitsPerPixel = 32;
    StoreSettings(config);
    BareXServer x;
    ASSERT_TRUE(x.Start(1280, 1024, &error)) << error;
    // Frames of 100 ms; the keys follow the start of the race, however long the world takes to load.
    std::string script = Tap(6, kReturn) + ScriptWaitFor(10, "phase 8");
    script += Tap(30, kGrab);
    const int keys[] = {kSpace, kN, kN};
    for (int i = 0; i < 3; ++i) script += Tap(40 + 30 * i, keys[i]) + Tap(43 + 30 * i, kGrab);
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", 400,
                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() + " GRAVELON_FRAME_MS=100 GRAVELON_DRAW_GRABS_ONLY=1"),
              0)
        << output_;
    const std::string shown = "display " + std::to_string(mode.width) + " x " + std::to_string(mode.height) + " x 32";
    const std::vector<std::string> events = Events();
    ASSERT_NE(std::find(events.begin(), events.end(), shown), events.end()) << output_ << EventText();

    const std::string name = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "hud_message_screens";
    fs::create_directories(keep);
    ScreenGrab before;
    ASSERT_TRUE(before.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    ASSERT_EQ(before.width, mode.width);
    ASSERT_EQ(before.height, mode.height);
    const float area = static_cast<float>(mode.width * mode.height) / (640.0f * 480.0f);
    const PixelBox clock = Scaled(kLapClock, mode), place = Scaled(kPlace, mode);
    const PixelBox top = Scaled({0, 0, 640, kTopRows}, mode), between{clock.right, 0, place.left, top.bottom};
    ASSERT_GT(static_cast<float>(clock.Count(before, LitLapRed)), 200.0f * area) << "the lap clock";
    ASSERT_GT(static_cast<float>(place.Count(before, LitWhite)), 200.0f * area) << "the place";
    ASSERT_EQ(top.Count(before, LitWhite), place.Count(before, LitWhite)) << "white at the top but the place's";
    const char* messages[] = {"practice_only", "keys_off", "keys_on"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(messages[i]);
        char file[32];
        std::snprintf(file, sizeof file, "PIC%04d.BMP", i + 1);
        ScreenGrab g;
        ASSERT_TRUE(g.Load(userData_ / "Grabs" / file)) << output_;
        fs::copy_file(userData_ / "Grabs" / file, keep / (name + "_" + messages[i] + ".bmp"),
                      fs::copy_options::overwrite_existing);
        // The white pixels at the top that are neither the message's nor the place's: where they are.
        int strays = 0;
        std::string where;
        for (int y = 0; y < top.bottom; ++y)
            for (int px = 0; px < top.right; ++px)
                if (!between.Holds(px, y) && !place.Holds(px, y) && LitWhite(g.At(px, y)) && ++strays <= 8)
                    where += " (" + std::to_string(px) + ", " + std::to_string(y) + ")";
        EXPECT_GT(static_cast<float>(between.Count(g, LitWhite)), 600.0f * area) << "the message shows";
        EXPECT_EQ(strays, 0) << "the message reaches past the lap clock's right edge or the place's:" << where;
        EXPECT_EQ(clock.Count(g, LitWhite), 0) << "the message runs over the lap clock";
        EXPECT_LE(place.Count(g, LitWhite), place.Count(before, LitWhite) + static_cast<int>(4.0f * area))
            << "the message runs into the place";
    }
}

// The modes of the display page, from the smallest to the largest, 5:4 among them.
INSTANTIATE_TEST_SUITE_P(Modes, MessageLineBareX,
                         ::testing::Values(Mode{640, 480}, Mode{800, 600}, Mode{1024, 768}, Mode{1152, 864},
                                           Mode{1280, 960}, Mode{1280, 1024}),
                         [](const ::testing::TestParamInfo<Mode>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

}  // namespace
}  // namespace kes::testing
