// The race HUD of the real game, headless: a lap race on a default world run to its end from the
// command line, its results grabbed and read glyph by glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/config/ConfigRecord.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/hud/HudCellLayout.h"
#include "game/frontend/hud/tests/HudGlyphReader.h"
#include "tools/contentgen/demos/ShippedDemos.h"

namespace kes::testing {
namespace {


class RaceHudProgram : public FlowProgram {};

// Red Valley, two laps against one computer rider, who finishes: the player stood at the gate, in his
// first lap until the race was over, so the results list no lap of his (the time he had stood there is
// no lap time), while the field's best lap, the computer rider's, keeps its place below the race's two.
TEST_F(RaceHudProgram, ALapRacesResultsListOnlyTheLapsThePlayerFinished) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    HudGlyphReader glyphs;
    ASSERT_TRUE(glyphs.Load(&error)) << error;
    StoreSettings(RaceSettings(1, 2, 1));
    // Frames of 200 ms: the computer rider is through his two laps well before the last frame.
    constexpr int kFrames = 1300;
    const std::string script = At(6, "key 28 down") + At(7, "key 28 up") + At(kFrames - 4, "key 88 down") +
                               At(kFrames - 3, "key 88 up");
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", kFrames, "GRAVELON_FRAME_MS=200"), 0)
        << output_;
    const std::vector<int> phases = EventsOf("phase");
    ASSERT_FALSE(phases.empty());
    ASSERT_EQ(phases.back(), 10) << "the race is over: " << EventText();
    const fs::path kept = fs::path(GRAVELON_BINARY_DIR) / "tests" / "race_hud_results.bmp";
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", kept, fs::copy_options::overwrite_existing);
    ScreenGrab g;
    ASSERT_TRUE(g.Load(kept));
    // The results' lap lines: shifted 192 pixels right, from 120 down on a 28.8-pixel pitch (the
    // number's cell at 8 from the shift, the time's first digit at 56): nothing drawn there.
    for (uint32_t lap = 1; lap <= 2; ++lap) {
        SCOPED_TRACE(lap);
        const int top = static_cast<int>(480 * (0.25f + 0.06f * static_cast<float>(lap - 1)) + 0.5f);
        EXPECT_EQ(glyphs.ReadDigit(g, 192 + 8, top, 1, LitWhite), -1) << "a lap number of a lap never finished";
        EXPECT_EQ(glyphs.ReadTime(g, 192 + 56, top, LitWhite), -1) << "its time";
    }
    // The field's best lap, in its yellow, below the places of the race's two laps.
    const int bestTop = static_cast<int>(480 * (0.25f + 0.06f * 2 + 0.02f) + 0.5f);
    const auto yellow = [](const Rgb& c) { return c[0] > 200 && c[1] > 170 && c[2] < 90; };
    EXPECT_GT(glyphs.ReadTime(g, 192 + 56, bestTop, yellow), 20000) << "the computer rider's best lap";
}

// In a race that is not a practice race, Space (replay play) cannot act: the HUD's message line says
// so, where it was empty before the key; N turning the replay keys off says so too.
TEST_F(RaceHudProgram, AReplayKeyThatCannotActInThisRaceSaysSo) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    StoreSettings(RaceSettings(0, 2, 1));
    constexpr int kSpace = 57, kN = 49, kGrab = 88;
    // Frames of 100 ms: racing well before frame 200. Grabs before Space, 300 ms after it, and 300 ms
    // after N (the message blinks off the last 300 ms of each second of its two).
    const auto press = [](int frame, int key) { return Hold(frame, key) + Let(frame + 1, key); };
    const std::string script = press(6, 28) + press(200, kGrab) + press(220, kSpace) + press(223, kGrab) +
                               press(260, kN) + press(263, kGrab);
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", 300, "GRAVELON_FRAME_MS=100"), 0)
        << output_;
    const std::vector<int> phases = EventsOf("phase");
    ASSERT_NE(std::find(phases.begin(), phases.end(), 8), phases.end()) << "racing: " << EventText();
    ScreenGrab before, refused, off;
    ASSERT_TRUE(before.Load(userData_ / "Grabs" / "PIC0000.BMP"));
    ASSERT_TRUE(refused.Load(userData_ / "Grabs" / "PIC0001.BMP"));
    ASSERT_TRUE(off.Load(userData_ / "Grabs" / "PIC0002.BMP"));
    fs::copy_file(userData_ / "Grabs" / "PIC0001.BMP", fs::path(GRAVELON_BINARY_DIR) / "tests" / "race_hud_practice_only.bmp",
                  fs::copy_options::overwrite_existing);
    // The message band, heights 40 to 64, across the middle where a centred line lies.
    const int empty = before.Count(150, 40, 490, 64, LitWhite);
    EXPECT_GT(refused.Count(150, 40, 490, 64, LitWhite), empty + 300) << "the message after Space";
    EXPECT_GT(off.Count(150, 40, 490, 64, LitWhite), empty + 300) << "the message after N";
}

// In a practice race on the world the first shipped demo was recorded on: N turns the replay keys off, L
// (load) goes down and is held while N turns them on again; the load key pressed while they were off
// loads nothing then. Stop (B) and L with the keys on load the demo: the event log names one load, not
// two.
TEST_F(RaceHudProgram, ALoadKeyPressedWhileTheReplayKeysAreOffLoadsNothingOnceTheyAreOn) {
    constexpr int kN = 49, kLoad = 38, kStop = 48;
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("Demo.wld", &error)) << error;
    fs::create_directories(folder_ / "Replay");
    const fs::path content = fs::path(GRAVELON_BINARY_DIR) / "content";
    fs::copy_file(tools::ShippedDemoPath(content.string(), 1), tools::ShippedDemoPath(folder_.string(), 1));
    StoreSettings(RaceSettings(0, ConfigRecord().raceOption2, 0));
    // Frames of 40 ms; the load key's one-second pause is over long before the second L.
    const std::string script = Tap(6, kReturn) + ScriptWaitFor(10, "phase 8") +
                               Tap(20, kN) + Hold(25, kLoad) + Tap(30, kN) + Let(35, kLoad) + Tap(80, kStop) +
                               Tap(90, kLoad);
    // The start-up measurement takes its ten seconds of frames first; nothing is grabbed, so nothing
    // needs drawing.
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "Demo.wld").string() + "'", 800, "GRAVELON_DRAW_GRABS_ONLY=1"), 0)
        << output_;
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "demo 1.dem loaded"), 1) << EventText();
}

// Red Valley, one lap against one computer rider: once the race is over the place stands in the middle
// at the message line's height, so N's message "TOUCHES DE RELECTURE COUPEES" shows above it, in the
// room from 8 to 32 down, and nothing of it reaches the place (84 x 48 from (288, 40)). The place and
// the message are all that is white at the top of the screen (the sky is paler than the glyphs' white).
TEST_F(RaceHudProgram, OnceTheRaceIsOverTheMessageLineStandsAboveThePlace) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    StoreSettings(RaceSettings(1, 1, 1));
    constexpr int kN = 49;
    // Frames of 200 ms: a grab once the race is over, N, and a grab 400 ms later, while the message shows.
    const std::string script = Tap(6, kReturn) + ScriptWaitFor(10, "phase 10") +
                               Tap(20, kGrab) + Tap(30, kN) + Tap(32, kGrab);
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", 2000,
                  "GRAVELON_FRAME_MS=200 GRAVELON_DRAW_GRABS_ONLY=1"),
              0)
        << output_;
    ScreenGrab before, shown;
    ASSERT_TRUE(before.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    ASSERT_TRUE(shown.Load(userData_ / "Grabs" / "PIC0001.BMP")) << output_;
    fs::copy_file(userData_ / "Grabs" / "PIC0001.BMP", fs::path(GRAVELON_BINARY_DIR) / "tests" / "race_hud_over_message.bmp",
                  fs::copy_options::overwrite_existing);
    const auto placeWhite = [](const ScreenGrab& g) { return g.Count(288, 40, 372, 88, LitWhite); };
    ASSERT_GT(placeWhite(before), 200) << "the place in the middle";
    ASSERT_EQ(before.Count(0, 0, 640, 120, LitWhite), placeWhite(before)) << "nothing else white at the top";
    EXPECT_GT(shown.Count(0, 0, 640, 32, LitWhite), 600) << "the message above the place";
    EXPECT_EQ(shown.Count(0, 32, 640, 120, LitWhite), placeWhite(shown)) << "nothing of the message below its room";
    EXPECT_LE(placeWhite(shown), placeWhite(before) + 4) << "the message runs into the place";
}

}  // namespace
}  // namespace kes::testing
