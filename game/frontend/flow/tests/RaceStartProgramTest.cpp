// The first seconds of a race in the real program, headless: every racer stands still and silent
// behind the gate until "go", whether the frames come from the real clock or a fixed one; and a
// world named on the command line by a path relative to the folder the game was started in races.
#include <algorithm>
#include <map>
#include <regex>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {


// A click at (x, y) of the 640 x 480 menu at a frame of the script; the pointer is first pushed into
// the top left corner.
std::string ClickAt(int frame, int x, int y) {
    return At(frame, "move -1000 -1000") + At(frame + 1, "move " + std::to_string(x) + " " + std::to_string(y)) +
           At(frame + 2, "mouse 0 down") + At(frame + 3, "mouse 0 up");
}
int Count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

std::string PressAt(int frame, int code) {
    return At(frame, "key " + std::to_string(code) + " down") + At(frame + 1, "key " + std::to_string(code) + " up");
}

// What a racer's lines of the event log say about its start: its place at "go", how far it was moved
// while it waited, and whether it fell before "go"; and the crash voices heard before "go".
struct StartReport {
    int racers = 0;
    int computers = 0;
    float mostMoved = 0.0f;
    std::string moved;          // the "goes" lines of racers moved 1 unit or more
    std::string fellBeforeGo;   // the "falls" lines before "go"
    int crashVoicesBeforeGo = 0;
    bool wentOff = false;       // "phase 7" was reached
};

StartReport ReadStart(const std::vector<std::string>& events) {
    StartReport r;
    const std::regex goes(R"(racer (\d) kind (\d) goes (-?\d+) (-?\d+) (-?\d+) (\d+\.\d+))");
    for (const std::string& e : events) {
        if (e == "phase 7") r.wentOff = true;
        std::smatch m;
        if (std::regex_match(e, m, goes)) {
            ++r.racers;
            if (m[2] == "2") ++r.computers;
            const float moved = std::stof(m[6]);
            r.mostMoved = std::max(r.mostMoved, moved);
            if (moved >= 1.0f) r.moved += e + "; ";
        }
        if (r.wentOff) continue;
        if (e.find(" falls ") != std::string::npos) r.fellBeforeGo += e + "; ";
        if (e.rfind("voice ", 0) == 0 && e.find("crash node") != std::string::npos) ++r.crashVoicesBeforeGo;
    }
    return r;
}

class RaceStartProgram : public FlowProgram {
protected:
    // A script line that holds the run at `frame` until the event log has `count` lines `line`.
    std::string WaitFor(int frame, int count, const std::string& line) const {
        return At(frame, "wait " + std::to_string(count) + " " + (folder_ / "events.txt").string() + " " + line);
    }
};

// From the main page, as a player: a new profile, the first world of the list (Red Valley) against
// three computer riders, the race started, the intro and the countdown watched to their end; a few
// seconds into the race the rider retires and the game is left from the main page. Once with the game's real clock, once
// with a fixed frame time. Every step waits for the page it acts on, so that the real clock's frames
// find the pages as the fixed ones do. Nobody falls before "go", nobody is moved along the ground by
// as much as a unit.
TEST_F(RaceStartProgram, FromTheMenusNoRacerFallsOrIsMovedBeforeTheGoWhateverTheClock) {
    UseDefaultTrackPack();
    ConfigRecord config;
    config.raceOption1 = 3;
    config.gameMode = 1;
    StoreSettings(config);
    std::string script = "# family 1, then NEW profile\n" + WaitFor(1, 1, "page 0") + ClickAt(30, 195, 229) +
                         WaitFor(40, 1, "page 5") + ClickAt(70, 546, 134);
    script += "# the name box: the default name erased, then C, I, Return\n" + WaitFor(80, 1, "page 6") +
              ClickAt(110, 483, 162);
    for (int f = 120; f < 144; f += 2) script += At(f, "char 8");
    script += At(146, "char 67") + At(148, "char 73") + At(150, "char 13");
    script += "# rider page OK, profile page OK, world page Return, RACE\n" + ClickAt(170, 556, 432) +
              WaitFor(180, 2, "page 5") + ClickAt(210, 556, 432) + WaitFor(220, 1, "page 7") + PressAt(250, kReturn) +
              WaitFor(260, 1, "page 11") + ClickAt(290, 558, 438);
    script += "# racing: the in-race menu, RETIRE, back on the main page Quit\n" + WaitFor(300, 1, "phase 8") +
              PressAt(400, kEsc) + WaitFor(410, 1, "page 8") + ClickAt(440, 208, 194) + WaitFor(450, 2, "page 0") +
              ClickAt(480, 318, 443);
    // The run at the real clock draws every frame, as a player's does; the one at a fixed frame time
    // checks only the event log and draws nothing.
    for (const char* clock : {"GRAVELON_FRAME_MS=", "GRAVELON_DRAW_GRABS_ONLY=1"}) {
        SCOPED_TRACE(std::string(clock) == "GRAVELON_FRAME_MS=" ? "the real clock" : "a fixed frame time");
        // Each run makes its new profile "CI" afresh: the first run's would refuse the name.
        fs::remove_all(userData_ / "Profiles");
        ASSERT_EQ(Run(script, "", 20000, clock), 0) << output_ << "\nevents: " << EventText();
        const StartReport start = ReadStart(Events());
        ASSERT_TRUE(start.wentOff) << EventText();
        EXPECT_EQ(start.racers, 4) << EventText();
        EXPECT_EQ(start.computers, 3) << EventText();
        EXPECT_EQ(start.fellBeforeGo, "") << EventText();
        EXPECT_EQ(start.moved, "") << EventText();
        EXPECT_EQ(Count(EventsOf("phase"), 11), 1) << "the race was left: " << EventText();
    }
}

// The lap worlds of the default track pack.
const char* const kLapWorlds[] = {"redvalley.wld", "pineridge.wld", "arenanorth.wld", "harbourhall.wld"};

class LapWorldStart : public RaceStartProgram, public ::testing::WithParamInterface<const char*> {};

// Eight racers on a default lap world named on the command line, the intro and the countdown
// watched to their end: no crash voice while they stand behind the gate, none of them falls or is
// moved along the ground by a unit before "go". The game runs at the 800 x 600 mode its settings
// hold: a grab after "go" shows the world's scene out to every corner of that screen.
TEST_P(LapWorldStart, EightRacersStandStillAndSilentUntilTheGo) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld(GetParam(), &error, GetParam())) << error;
    UseDefaultTrackPack();
    ConfigRecord config;
    config.raceOption1 = 7;
    config.gameMode = 1;
    config.screenWidth = 800;
    config.screenHeight = 600;
    config.bitsPerPixel = 32;
    StoreSettings(config);
    // A second and a half after "go" (at 40 ms a frame) the screen is grabbed and the rider retires
    // from the in-race menu, and the game is left from the main page.
    const std::string script = WaitFor(1, 1, "phase 7") + PressAt(36, kGrab) + PressAt(40, kEsc) +
                               WaitFor(50, 1, "page 8") + ClickAt(80, 208, 194) + WaitFor(90, 1, "page 0") +
                               ClickAt(120, 318, 443);
    // Only the event log and the grab are read: the other frames are worked out but not drawn.
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / GetParam()).string() + "'", 20000, "GRAVELON_DRAW_GRABS_ONLY=1"), 0)
        << output_ << "\nevents: " << EventText();
    ScreenGrab grab;
    ASSERT_TRUE(grab.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    const fs::path kept =
        fs::path(GRAVELON_BINARY_DIR) / "tests" / ("race_800x600_" + fs::path(GetParam()).stem().string() + ".bmp");
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", kept, fs::copy_options::overwrite_existing);
    EXPECT_EQ(grab.width, 800u);
    EXPECT_EQ(grab.height, 600u);
    EXPECT_EQ(UncoveredScene(grab), "") << "see " << kept;
    const StartReport start = ReadStart(Events());
    ASSERT_TRUE(start.wentOff) << EventText();
    EXPECT_EQ(start.racers, 8) << EventText();
    EXPECT_EQ(start.crashVoicesBeforeGo, 0) << EventText();
    EXPECT_EQ(start.fellBeforeGo, "") << EventText();
    EXPECT_EQ(start.moved, "") << "most moved " << start.mostMoved << ": " << EventText();
}

std::string LapWorldName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Every, LapWorldStart, ::testing::ValuesIn(kLapWorlds), LapWorldName);

// The laps of the event log: for each racer's slot, the time of each lap it was credited with, in
// order (a line reads "lap <slot> <laps> <ms>").
std::map<int, std::vector<int>> LapsBySlot(const std::vector<std::string>& events, std::string* wrongOrder) {
    std::map<int, std::vector<int>> laps;
    const std::regex lap(R"(lap (\d) (\d+) (\d+))");
    for (const std::string& e : events) {
        std::smatch m;
        if (!std::regex_match(e, m, lap)) continue;
        std::vector<int>& mine = laps[std::stoi(m[1])];
        mine.push_back(std::stoi(m[3]));
        if (std::stoi(m[2]) != static_cast<int>(mine.size())) *wrongOrder += e + "; ";
    }
    return laps;
}

// A race chosen in the menus as a player set it up: the display page's screen mode switched first
// (to the largest mode offered), then family 1's first world (Red Valley), the laps slider dragged
// from 4 to 3 and seven computer riders. The race runs to its end: every lap a racer is credited
// with is a whole lap of the valley (none under 30 s, where a lap takes about 50), and the winner
// rode its three.
TEST_F(RaceStartProgram, AMenuRaceAfterAModeSwitchCreditsOnlyWholeLaps) {
    UseDefaultTrackPack();
    ConfigRecord config;
    config.raceOption1 = 7;
    config.raceOption2 = 4;
    config.gameMode = 1;
    StoreSettings(config);
    const auto drag = [](int frame, int x, int y, int dx) {
        return At(frame, "move -1000 -1000") + At(frame + 1, "move " + std::to_string(x) + " " + std::to_string(y)) +
               At(frame + 2, "mouse 0 down") + At(frame + 3, "move " + std::to_string(dx) + " 0") +
               At(frame + 4, "mouse 0 up");
    };
    std::string script = "# OPTIONS through the profile page (its OK), the display page\n" + WaitFor(1, 1, "page 0") +
                         ClickAt(10, 450, 349) + WaitFor(20, 1, "page 5") + ClickAt(30, 556, 432) +
                         WaitFor(40, 1, "page 1") + ClickAt(50, 308, 253);
    script += "# the screen mode slider dragged to its last mode, OK; the options' BACK\n" +
              WaitFor(60, 1, "page 2") + drag(70, 91, 209, 300) + ClickAt(80, 556, 433) + WaitFor(90, 2, "page 1") +
              ClickAt(100, 423, 432);
    // The laps slider (at (387, 95)): its knob at 4 laps stands 150 / 5.5 pixels a lap from x 405.
    script += "# family 1, the laps slider dragged from 4 to 3, OK, RACE\n" + WaitFor(110, 2, "page 0") +
              ClickAt(120, 195, 229) + WaitFor(130, 1, "page 7") + drag(140, 432, 139, -27) + ClickAt(150, 567, 432) +
              WaitFor(160, 1, "page 11") + ClickAt(170, 558, 438);
    script += "# the race over: Esc leaves it, Return on the results page, Quit\n" + WaitFor(180, 1, "phase 10") +
              PressAt(190, kEsc) + WaitFor(200, 1, "page 16") + PressAt(210, kReturn) + WaitFor(220, 3, "page 0") +
              ClickAt(230, 318, 443);
    ASSERT_EQ(Run(script, "", 20000, "GRAVELON_DRAW_GRABS_ONLY=1"), 0) << output_ << "\nevents: " << EventText();
    const std::vector<std::string> events = Events();
    ASSERT_TRUE(std::find(events.begin(), events.end(), "window 1024 x 768") != events.end()) << EventText();
    ConfigRecord saved;
    ASSERT_TRUE(SettingsStored(&saved));
    EXPECT_EQ(saved.raceOption2, 3u) << "the slider's laps";
    std::string wrongOrder, lapLines;
    for (const std::string& e : events)
        if (e.rfind("lap ", 0) == 0 || e.rfind("phase ", 0) == 0) lapLines += e + ", ";
    const std::map<int, std::vector<int>> laps = LapsBySlot(events, &wrongOrder);
    EXPECT_EQ(wrongOrder, "");
    size_t most = 0;
    for (const auto& [slot, times] : laps) {
        most = std::max(most, times.size());
        EXPECT_LE(times.size(), 3u) << "racer " << slot << ": " << lapLines;
        for (size_t lap = 0; lap < times.size(); ++lap)
            EXPECT_GE(times[lap], 30000) << "racer " << slot << " lap " << lap + 1 << ": " << lapLines;
    }
    EXPECT_GE(laps.size(), 7u) << "the computer riders' laps: " << lapLines;
    EXPECT_EQ(most, 3u) << "the winner's three laps: " << lapLines;
}

// The game started from another folder than its own, a world named by a path relative to that folder
// (in a lower-case "tracks" folder there, the game folder's own being "Tracks"): it races. A relative
// name of no file there says so and opens the menus.
TEST_F(RaceStartProgram, AWorldNamedRelativeToTheStartFolderRaces) {
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere / "tracks");
    const std::vector<uint8_t> world = ListedRaceWorld(401, 0, "Ovale", "A world away from the game");
    std::ofstream(elsewhere / "tracks" / "oval.wld", std::ios::binary)
        .write(reinterpret_cast<const char*>(world.data()), static_cast<std::streamsize>(world.size()));
    const auto runFrom = [&](const fs::path& start, const std::string& name, const std::string& script) {
        const std::string command = "cd '" + start.string() + "' && " + Command(script, name, 300);
        const int status = std::system(command.c_str());
        ReadOutput();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Return passes the intro; the race runs past "go" until the frames are over.
    ASSERT_EQ(runFrom(elsewhere, "tracks/oval.wld", PressAt(5, kReturn)), 0) << output_;
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_NE(std::find(phases.begin(), phases.end(), 8), phases.end()) << output_ << "\nevents: " << EventText();
    EXPECT_EQ(output_.find("is not a world that can be raced"), std::string::npos) << output_;

    ASSERT_EQ(runFrom(elsewhere, "tracks/none.wld", ""), 0) << output_;
    EXPECT_NE(output_.find("tracks/none.wld is not a world that can be raced: it was not found; the menus open instead"),
              std::string::npos)
        << output_;
    EXPECT_TRUE(EventsOf("phase").empty()) << EventText();
}

}  // namespace
}  // namespace kes::testing
