// The timed trick worlds in the real game, raced alone from the command line: a rider holding the
// throttle from the start rides up the launch ramp straight ahead, does a trick in the air and
// scores its points where it comes down beyond the ramp; a rider who turns off toward the bowl's
// wall and rides at it is stopped there and never gets past its top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/config/ConfigRecord.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/hud/tests/HudGlyphReader.h"
#include "tools/contentgen/worlds/TrickFeatures.h"
#include "tools/contentgen/worlds/WorldRecipes.h"

namespace kes::testing {
namespace {

constexpr int kRight = 205, kUp = 200, kTrickA = 39;
// The frame at which the rider is over the ramp ahead of the start.
constexpr int kTrickFrame = 250;

// The racer's lines of the event log: "racer 0 kind 1 <what> [<points>] [<ms>] <x> <y> <z> [<air ms>]".
struct Mark {
    std::string what;
    float points = 0;
    int ms = -1, airMs = 0;
    float x = 0, y = 0, z = 0;
};

std::vector<Mark> PlayerMarks(const std::vector<std::string>& events) {
    const std::string prefix = "racer 0 kind 1 ";
    std::vector<Mark> marks;
    for (const std::string& e : events) {
        if (e.rfind(prefix, 0) != 0) continue;
        std::istringstream in(e.substr(prefix.size()));
        Mark k;
        in >> k.what;
        if (k.what == "scores") in >> k.points;
        if (k.what == "scores" || k.what == "lands" || k.what == "falls" || k.what == "rides") in >> k.ms;
        in >> k.x >> k.y >> k.z;
        if (k.what == "lands") in >> k.airMs;
        if (in) marks.push_back(k);
    }
    return marks;
}

class TrickWorldProgram : public FlowProgram, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FlowProgram::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(AddDefaultWorld(GetParam(), &error, GetParam())) << error;
        UseDefaultTrackPack();
        // Alone, for a minute.
        ConfigRecord config;
        config.raceOption1 = 0;
        config.raceOption4 = 1;
        config.gameMode = 1;
        StoreSettings(config);
        for (const tools::worlds::WorldRecipe& r : tools::worlds::DefaultWorlds())
            if (r.fileName == GetParam()) recipe = &r;
        ASSERT_NE(recipe, nullptr);
    }
    // Runs the race with the script's racing part (frames of 40 ms, or of `frameMs`, from the
    // opponents' page on) and quits after `frames`; the player's marks. Only the grabbed frames are
    // drawn.
    std::vector<Mark> Race(const std::string& racing, int frames, uint32_t frameMs = kFrameMs) {
        const std::string script = At(6, "key 28 down") + At(7, "key 28 up") + racing;
        EXPECT_EQ(Run(script, "'" + (folder_ / "Tracks" / GetParam()).string() + "'", static_cast<uint32_t>(frames),
                      "GRAVELON_FRAME_MS=" + std::to_string(frameMs) + " GRAVELON_DRAW_GRABS_ONLY=1"),
                  0)
            << output_ << "\nevents: " << EventText();
        return PlayerMarks(Events());
    }
    // A screen grab of the run (the first unless named), kept in the build folder's tests/ as
    // trick_<what>_<world>.bmp.
    bool KeptGrab(const std::string& what, ScreenGrab* grab, const std::string& file = "PIC0000.BMP") {
        const fs::path kept = fs::path(GRAVELON_BINARY_DIR) / "tests" / ("trick_" + what + "_" + GetParam() + ".bmp");
        std::error_code ec;
        fs::copy_file(userData_ / "Grabs" / file, kept, fs::copy_options::overwrite_existing, ec);
        return !ec && grab->Load(kept);
    }
    const tools::worlds::WorldRecipe* recipe = nullptr;
};

TEST_P(TrickWorldProgram, ARiderOffTheRampAheadOfTheStartScoresATrick) {
    // The throttle held from before "go"; over the ramp, trick key A then up twice: the fist punch.
    std::string racing = Hold(20, kThrottle) + Hold(kTrickFrame - 12, kGrab) + Let(kTrickFrame - 11, kGrab);
    for (int f = kTrickFrame; f < kTrickFrame + 3 * 8; f += 8)
        racing += Hold(f, kTrickA) + Let(f + 1, kTrickA) + Hold(f + 2, kUp) + Let(f + 3, kUp) + Hold(f + 4, kUp) + Let(f + 5, kUp);
    const std::vector<Mark> marks = Race(racing, 420);
    ScreenGrab grab;
    ASSERT_TRUE(KeptGrab("ramp", &grab)) << output_;
    ASSERT_FALSE(marks.empty()) << EventText();
    ASSERT_EQ(marks.front().what, "starts") << EventText();
    const Mark start = marks.front();
    const tools::worlds::TrickFeatureShape ramp = tools::worlds::ShapeOf(tools::worlds::TrickFeature::LaunchRamp);
    const float lip = tools::worlds::kStartRampDistance + ramp.length / 2;
    auto fromStart = [&](const Mark& m) { return std::hypot(m.x - start.x, m.y - start.y); };
    for (const Mark& m : marks) EXPECT_NE(m.what, "falls") << "stayed on the bike: " << EventText();
    // The flight off the ramp: the first landing, beyond the lip.
    const auto landed = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.what == "lands"; });
    ASSERT_NE(landed, marks.end()) << "flew: " << EventText();
    EXPECT_GT(fromStart(*landed), lip) << EventText();
    EXPECT_LT(fromStart(*landed), lip + 250.0f) << EventText();
    // The trick's points come once the bike has settled after that landing.
    const auto scored = std::find_if(landed, marks.end(), [](const Mark& m) { return m.what == "scores"; });
    ASSERT_NE(scored, marks.end()) << "scored: " << EventText();
    EXPECT_GT(scored->points, 0.0f);
    EXPECT_LE(scored->ms - landed->ms, 1500) << EventText();
    EXPECT_TRUE(std::none_of(marks.begin(), landed, [](const Mark& m) { return m.what == "scores"; }))
        << "nothing scored before the flight: " << EventText();
}

TEST_P(TrickWorldProgram, ARiderRidingAtTheBowlsWallStopsAtIt) {
    // The throttle held from before "go"; once under way, right (outward: the course turns left)
    // until heading for the wall, then straight on at it for the rest of the run.
    const std::string racing = Hold(20, kThrottle) + Hold(200, kRight) + Let(215, kRight) + Hold(330, kGrab) + Let(331, kGrab);
    const std::vector<Mark> marks = Race(racing, 900);
    // Grabbed on the way up the wall: it fills the view over the rider, no sky between the HUD's
    // corners at the top.
    ScreenGrab grab;
    ASSERT_TRUE(KeptGrab("wall", &grab)) << output_;
    EXPECT_LT(grab.Count(180, 0, 520, 60, [](const Rgb& c) { return c[2] > c[0] + 30; }), 340 * 60 / 20);
    ASSERT_GE(marks.size(), 2u) << EventText();
    // How far out a place lies, as a fraction of the bowl's ellipse through the course's reach.
    const float rx = tools::worlds::LoopReach(*recipe->loop, true), ry = tools::worlds::LoopReach(*recipe->loop, false);
    const float reach = std::max(rx, ry);
    auto out = [&](const Mark& m) {
        return std::hypot((m.x - tools::worlds::kHalfPipeCentre.x) / rx, (m.y - tools::worlds::kHalfPipeCentre.y) / ry) * reach;
    };
    const float wallFoot = reach + tools::worlds::kBowlFloorMargin;
    const float wallTop = wallFoot + tools::worlds::kBowlWallRun;
    float farthest = 0;
    for (const Mark& m : marks) {
        farthest = std::max(farthest, out(m));
        EXPECT_LT(out(m), wallTop - 20.0f) << m.what << " past the wall's top: " << EventText();
    }
    EXPECT_GT(farthest, wallFoot) << "reached the wall: " << EventText();
}

// The race clock on the HUD through the minute of the race: the grabs taken while racing read
// times that lie as far apart as the frames between them, and once the time is up the results show
// the whole minute raced.
TEST_P(TrickWorldProgram, TheRaceClockRunsAndTheResultsShowTheTimeRaced) {
    HudGlyphReader glyphs;
    std::string error;
    ASSERT_TRUE(glyphs.Load(&error)) << error;
    // Frames of 100 ms: the start ("go") comes 15 to 20 s in, the minute is up about a minute later
    // and the results stay until the menu key.
    constexpr uint32_t kMs = 100;
    constexpr int kRacingGrabs[] = {300, 420, 560}, kResultsGrab = 880;
    std::string racing = Hold(20, kThrottle);
    for (int f : kRacingGrabs) racing += Hold(f, kGrab) + Let(f + 1, kGrab);
    racing += Hold(kResultsGrab, kGrab) + Let(kResultsGrab + 1, kGrab);
    Race(racing, kResultsGrab + 4, kMs);
    const std::vector<int> phases = EventsOf("phase");
    ASSERT_FALSE(phases.empty());
    ASSERT_EQ(phases.back(), 10) << "the race is over: " << EventText();

    // The clock on the first lap line's place (its tens of minutes at 56, 24), in the current lap's
    // colour.
    int last = -1;
    for (size_t i = 0; i < std::size(kRacingGrabs); ++i) {
        SCOPED_TRACE(kRacingGrabs[i]);
        ScreenGrab g;
        ASSERT_TRUE(KeptGrab("clock" + std::to_string(i), &g, "PIC000" + std::to_string(i) + ".BMP")) << output_;
        const int ms = glyphs.ReadTime(g, 56, 24, LitLapRed);
        ASSERT_GT(ms, 0) << "the clock read";
        EXPECT_LT(ms, 60000);
        if (last >= 0) {
            EXPECT_EQ(ms - last, (kRacingGrabs[i] - kRacingGrabs[i - 1]) * static_cast<int>(kMs));
        }
        last = ms;
    }
    // The results: the time raced on the results' line (its tens of minutes at 248, 120), white.
    ScreenGrab results;
    ASSERT_TRUE(KeptGrab("results", &results, "PIC0003.BMP")) << output_;
    EXPECT_EQ(glyphs.ReadTime(results, 248, 120, LitWhite), 60000) << "01:00.00";
}

std::string WorldName(const ::testing::TestParamInfo<const char*>& world) {
    const std::string file = world.param;
    return file.substr(0, file.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Both, TrickWorldProgram, ::testing::Values("quarrybowl.wld", "chalkpit.wld"), WorldName);

}  // namespace
}  // namespace kes::testing
