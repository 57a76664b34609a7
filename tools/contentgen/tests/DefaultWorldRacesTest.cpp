// The default lap worlds raced in the real game from the command line, headless, at a fixed frame
// time, one seed a case so that the seeds run side by side: eight racers line up on the start gate
// apart from each other and stand still until "go", and nobody falls in the first ten seconds of the
// race; a computer rider alone on the course rides three laps without a fall. What happened is read
// from the event log: each racer's place at "go" and how far its bike was moved while it waited,
// every fall with its race time, and the phase of a racer through the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/config/ConfigRecord.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "tools/contentgen/worlds/CourseLine.h"
#include "tools/contentgen/worlds/WorldRecipes.h"

namespace kes::testing {
namespace {

constexpr int kThrottle = 54, kBrake = 157, kLeft = 203, kSpace = 57, kGrab = 88;
constexpr int kSeeds = 20;          // the lone rider's seeds; the eight racers race the first half
constexpr int kEightRiderSeeds = 10;

// A racer's line of the event log: "racer K kind D <what> [<ms>] X Y Z [<moved>]".
struct Mark {
    int racer = -1, kind = 0;
    std::string what;
    int ms = -1;
    float x = 0, y = 0, z = 0, moved = 0;
};

// The racers' lines in order; `before` gets the number of them logged before "go".
std::vector<Mark> RacerMarks(const std::vector<std::string>& events, size_t* beforeGo) {
    std::vector<Mark> marks;
    *beforeGo = 0;
    bool going = false;
    for (const std::string& e : events) {
        if (e.rfind("phase ", 0) == 0 && std::stoi(e.substr(6)) >= 7) going = true;
        if (e.rfind("racer ", 0) != 0) continue;
        std::istringstream in(e.substr(6));
        Mark m;
        std::string kindWord;
        in >> m.racer >> kindWord >> m.kind >> m.what;
        if (m.what == "falls" || m.what == "rides" || m.what == "lands") in >> m.ms;
        if (m.what == "scores") continue;
        in >> m.x >> m.y >> m.z;
        if (m.what == "goes") in >> m.moved;
        if (!in) continue;
        marks.push_back(m);
        if (!going) ++*beforeGo;
    }
    return marks;
}

// The bikes' crash sounds ("ColSounds\crash node*"): those asked for before "go" ("voice" lines),
// and those heard after it ("heard" lines: a crash sound asked for while it would be too quiet, too
// far off or not among the loudest is dropped unheard and asked for again at the next step).
struct CrashVoices {
    int askedBeforeGo = 0, heardAfterGo = 0;
};
CrashVoices CountCrashVoices(const std::vector<std::string>& events) {
    CrashVoices n;
    bool going = false;
    for (const std::string& e : events) {
        if (e.rfind("phase ", 0) == 0 && std::stoi(e.substr(6)) >= 7) going = true;
        if (e.find("ColSounds\\crash node") == std::string::npos) continue;
        if (!going && e.rfind("voice ", 0) == 0) ++n.askedBeforeGo;
        if (going && e.rfind("heard ", 0) == 0) ++n.heardAfterGo;
    }
    return n;
}

struct RaceCase {
    size_t world;  // in DefaultWorlds()
    int seed;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << tools::worlds::DefaultWorlds()[c.world].fileName << " seed " << c.seed; }

std::vector<RaceCase> LapWorldCases(int seeds) {
    std::vector<RaceCase> cases;
    for (size_t w = 0; w < tools::worlds::DefaultWorlds().size(); ++w) {
        const tools::worlds::WorldRecipe& r = tools::worlds::DefaultWorlds()[w];
        if (!r.loop || r.kind == tools::worlds::kKindFreeStyle) continue;
        for (int seed = 1; seed <= seeds; ++seed) cases.push_back({w, seed});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<RaceCase>& info) {
    const std::string file = tools::worlds::DefaultWorlds()[info.param.world].fileName;
    return file.substr(0, file.find('.')) + "_seed" + std::to_string(info.param.seed);
}

class DefaultWorldRace : public FlowProgram, public ::testing::WithParamInterface<RaceCase> {
protected:
    void SetUp() override {
        FlowProgram::SetUp();
        if (HasFatalFailure()) return;
        recipe_ = &tools::worlds::DefaultWorlds()[GetParam().world];
        std::string error;
        ASSERT_TRUE(AddDefaultWorld(recipe_->fileName, &error, recipe_->fileName)) << error;
        UseDefaultTrackPack();
    }
    void TearDown() override {
        FlowProgram::TearDown();
        // The case's folder lies in one named after the test; the last case to leave removes it.
        std::error_code ec;
        fs::remove(folder_.parent_path(), ec);
    }
    // Races the world against `computers` riders over `laps` laps with the script (frames of
    // `frameMs`), quitting after `frames`. What these races check is read from the event log and the
    // grabs, so the game draws only the frames it grabs, unless `drawEveryFrame`.
    void Race(uint32_t computers, uint32_t laps, const std::string& racing, int frames, int frameMs,
              const std::string& variables = "", bool drawEveryFrame = false) {
        ConfigRecord config;
        config.raceOption1 = computers;
        config.raceOption2 = laps;
        config.gameMode = 1;
        config.musicVolume = 0;
        StoreSettings(config);
        // A lap world's race starts from the command line without a page before it: its intro's
        // camera runs until a key is pressed.
        ASSERT_EQ(Run(racing, "'" + (folder_ / "Tracks" / recipe_->fileName).string() + "'", static_cast<uint32_t>(frames),
                      "GRAVELON_FRAME_MS=" + std::to_string(frameMs) + " GRAVELON_SEED=" + std::to_string(GetParam().seed) +
                          (drawEveryFrame ? " " : " GRAVELON_DRAW_GRABS_ONLY=1 ") + variables),
                  0)
            << output_ << "\nevents: " << EventText();
    }
    const tools::worlds::WorldRecipe* recipe_ = nullptr;
};

class EightRiderRace : public DefaultWorldRace {};
class LoneRiderRace : public DefaultWorldRace {};

// How far along the course a place lies from another, the short way round the loop.
float CourseDistance(const tools::worlds::CourseLine& course, float ax, float ay, float bx, float by) {
    auto along = [&](float x, float y) {
        const tools::worlds::CourseSample* best = &course.Samples().front();
        for (const tools::worlds::CourseSample& c : course.Samples())
            if (std::hypot(c.x - x, c.y - y) < std::hypot(best->x - x, best->y - y)) best = &c;
        return best->s;
    };
    const float d = std::fabs(along(ax, ay) - along(bx, by));
    return std::min(d, course.Length() - d);
}

// How far a place lies from the course's centre line.
float FromCourse(const tools::worlds::CourseLine& course, float x, float y) {
    float nearest = 1e9f;
    for (const tools::worlds::CourseSample& c : course.Samples()) nearest = std::min(nearest, std::hypot(c.x - x, c.y - y));
    return nearest;
}

// The player and seven computer riders. The intro's camera is cut short by a key after eight seconds;
// the wait and the countdown follow (seven seconds of race time), then ten seconds and more of racing.
// At "go" each racer stands at least 4 units from every other and no bike was moved more than 1 unit
// while they waited; no rider falls before "go", nor in the ten seconds after it. The player stays where
// it stands. The grab during the wait shows the grid (kept in the build folder's tests/).
TEST_P(EightRiderRace, EightRacersStartApartStandStillAndStayOnTheirBikes) {
    constexpr int kFrame = 40, kIntroCut = 200, kGrabFrame = 240, kFrames = 720;
    // The sound is mixed into a file as the frames go, so that a voice lasts as long in race time
    // as it sounds, however fast the machine runs the frames.
    // The first seed of each world draws every frame, as a player sees the race; the others draw only
    // the grab.
    Race(7, 1, Tap(kIntroCut, kSpace) + Tap(kGrabFrame, kGrab), kFrames, kFrame,
         "GRAVELON_MIX_FILE='" + (folder_ / "mix.wav").string() + "'", GetParam().seed == 1);
    if (HasFatalFailure()) return;
    // No crash sound while they stand; after "go", where they meet in the pack, fewer than ten
    // heard a racer over the rest of the run (fourteen seconds, so the first ten after "go" too).
    const CrashVoices crashes = CountCrashVoices(Events());
    EXPECT_EQ(crashes.askedBeforeGo, 0) << EventText();
    EXPECT_LT(crashes.heardAfterGo, 10 * 8) << EventText();
    size_t beforeGo = 0;
    const std::vector<Mark> marks = RacerMarks(Events(), &beforeGo);
    std::vector<Mark> atGo, atEnd;
    for (const Mark& m : marks) {
        if (m.what == "goes") atGo.push_back(m);
        if (m.what == "ends") atEnd.push_back(m);
    }
    ASSERT_EQ(atGo.size(), 8u) << EventText();
    for (const Mark& a : atGo) {
        float nearest = 1e9f;
        for (const Mark& b : atGo)
            if (b.racer != a.racer) nearest = std::min(nearest, std::hypot(a.x - b.x, a.y - b.y));
        EXPECT_GE(nearest, 4.0f) << "racer " << a.racer << " at the go: " << EventText();
        EXPECT_LE(a.moved, 1.0f) << "racer " << a.racer << " moved before the go: " << EventText();
    }
    // Nobody falls before "go", nor in the ten seconds after it, while the pack is at its closest.
    // (Riders who touch later may fall: that is racing.)
    const tools::worlds::CourseLine course(tools::worlds::LoopControls(*recipe_->loop));
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        if (m.what != "falls") continue;
        EXPECT_FALSE(i < beforeGo) << "racer " << m.racer << " fell before the go: " << EventText();
        EXPECT_GT(m.ms, 10000) << "racer " << m.racer << " fell " << m.ms << " ms after the go: " << EventText();
    }
    // The race ran on: every computer rider that stayed on its bike got well round the course (ten
    // seconds from a standing start is 800 units and more, a little less for one held up in the
    // pack); one that fell lost its time on the ground.
    ASSERT_EQ(atEnd.size(), 8u) << EventText();
    for (const Mark& end : atEnd) {
        if (end.kind != 2) continue;
        if (std::any_of(marks.begin(), marks.end(), [&](const Mark& m) { return m.racer == end.racer && m.what == "falls"; }))
            continue;
        const auto go = std::find_if(atGo.begin(), atGo.end(), [&](const Mark& m) { return m.racer == end.racer; });
        ASSERT_NE(go, atGo.end());
        EXPECT_GT(CourseDistance(course, go->x, go->y, end.x, end.y), 750.0f) << "racer " << end.racer << ": " << EventText();
    }
    if (GetParam().seed == 1) {
        const fs::path kept = fs::path(GRAVELON_BINARY_DIR) / "tests" / ("start_grid_" + CaseName({GetParam(), 0}) + ".bmp");
        std::error_code ec;
        fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", kept, fs::copy_options::overwrite_existing, ec);
        ScreenGrab grab;
        ASSERT_TRUE(grab.Load(kept)) << output_;
        // Behind the player's racer, the racers beside it stand across the view: their tyres and
        // riders dark against the track in most eighths of the band where they stand.
        int filled = 0;
        for (int x = 0; x < 640; x += 80)
            filled += grab.Count(x, 150, x + 80, 270, [](const Rgb& c) { return c[0] + c[1] + c[2] < 120; }) > 300 ? 1 : 0;
        EXPECT_GE(filled, 5) << kept;

        // The same race drawing only the grabbed frame runs the same to the last logged position and
        // sound, and grabs the same picture: the other seeds and the long races prove the race with it.
        const std::vector<std::string> drawn = Events();
        fs::remove_all(userData_ / "Grabs");
        Race(7, 1, Tap(kIntroCut, kSpace) + Tap(kGrabFrame, kGrab), kFrames, kFrame,
             "GRAVELON_MIX_FILE='" + (folder_ / "mix.wav").string() + "'");
        if (HasFatalFailure()) return;
        EXPECT_EQ(Events(), drawn);
        ScreenGrab grabbedOnly;
        ASSERT_TRUE(grabbedOnly.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
        EXPECT_TRUE(grabbedOnly.bytes == grab.bytes) << kept;
    }
}

// One computer rider and the player, three laps. The intro is cut short; three seconds after "go",
// with the computer rider well away, the player rides off the course to its inside, rolls on and
// then holds the brake (the land beside some courses slopes back down to them), so that the
// computer rider laps alone. It rides its three laps (a racer through the finish) without a fall.
// The run lasts three laps at 90 units a second and ten seconds: a rider laps the open worlds at 110
// and more, the stadiums at 95-105 over three laps.
TEST_P(LoneRiderRace, ALoneComputerRiderRidesThreeLapsWithoutAFall) {
    constexpr int kFrame = 100, kIntroCut = 60, kGo = kIntroCut + 72;
    const tools::worlds::CourseLine course(tools::worlds::LoopControls(*recipe_->loop));
    const int frames = kGo + static_cast<int>(3 * course.Length() / 90.0f * 1000 / kFrame) + 10000 / kFrame;
    const std::string racing = Tap(kIntroCut, kSpace) + Hold(kGo + 30, kThrottle) + Hold(kGo + 34, kLeft) + Let(kGo + 39, kThrottle) +
                               Let(kGo + 39, kLeft) + Hold(kGo + 68, kBrake);
    Race(1, 3, racing, frames, kFrame);
    if (HasFatalFailure()) return;
    size_t beforeGo = 0;
    const std::vector<Mark> marks = RacerMarks(Events(), &beforeGo);
    for (const Mark& m : marks) EXPECT_FALSE(m.kind == 2 && m.what == "falls") << "at " << m.ms << " ms: " << EventText();
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_NE(std::find(phases.begin(), phases.end(), 9), phases.end()) << "through the finish: " << EventText();
    // The player stood off the course, clear of the computer rider's line.
    for (const Mark& m : marks)
        if (m.kind == 1 && m.what == "ends") {
            EXPECT_GT(FromCourse(course, m.x, m.y), 60.0f) << EventText();
        }
}

INSTANTIATE_TEST_SUITE_P(Every, EightRiderRace, ::testing::ValuesIn(LapWorldCases(kEightRiderSeeds)), CaseName);
INSTANTIATE_TEST_SUITE_P(Every, LoneRiderRace, ::testing::ValuesIn(LapWorldCases(kSeeds)), CaseName);

}  // namespace
}  // namespace kes::testing
