// The game flow run by the real program, headless, with scripted input: a race from the command
// line, a race chosen in the menus, and a championship; checked by exit code, event log, the saved
// profile and settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <thread>

#include "game/frontend/flow/tests/ChildProcess.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/pack/PackFile.h"
#include "tools/contentgen/demos/ShippedDemos.h"

namespace kes::testing {
namespace {

constexpr int kLeft = 203;


// Screen colours: the test world's grass, its missing sky, and the HUD's.
bool Grass(const Rgb& c) { return c[1] > c[0] + 20 && c[1] > c[2] + 40 && c[1] > 100; }
bool Black(const Rgb& c) { return c[0] + c[1] + c[2] < 30; }
bool White(const Rgb& c) { return c[0] > 235 && c[1] > 235 && c[2] > 235; }
bool Dark(const Rgb& c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }
bool LapRed(const Rgb& c) { return c[0] > 200 && c[1] > 40 && c[1] < 120 && c[2] < 90; }
bool Red(const Rgb& c) { return c[0] > 200 && c[1] < 80 && c[2] < 80; }

int Count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

// The samples of a 16-bit wave file after its 44-byte header that are louder than 250.
size_t LoudSamples(const fs::path& wave) {
    std::ifstream in(wave, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    size_t loud = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (sample > 250 || sample < -250) ++loud;
    }
    return loud;
}

// The game as the player's script starts it, in the drivers that script leaves: sound reaches the
// sound driver. OpenAL Soft's file driver stands in for the sound card and writes what it plays, at
// the wall clock's pace whatever the pace of the frames: the game waits on the profile page until the
// test has found the click in the file (the driver's writer gets to it when the machine lets it; a
// run that ended after a fixed number of frames closed the device where the writer then was), then
// goes back to the main page and quits.
TEST_F(FlowProgram, ThePlayersScriptLeavesTheRealSoundDriver) {
    const fs::path sound = folder_ / "sound.wav", heard = folder_ / "heard.txt";
    std::ofstream(folder_ / "alsoft.conf") << "[general]\ndrivers=wave\nsample-type=int16\nchannels=stereo\n"
                                               "[wave]\nfile=" << sound.string() << "\n";
    drivers_ = "-u SDL_VIDEODRIVER -u SDL_AUDIODRIVER -u ALSOFT_DRIVERS -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_CONF='" +
               (folder_ / "alsoft.conf").string() + "'";
    launcher_ = "bash -c 'source \"$0\"; player_drivers; exec \"$@\"' '" + GRAVELON_SOURCE_DIR + "/scripts/common.sh' ";
    // OPTIONS clicked: the menu's click sound, and the profile page first. Its OK leads to the options,
    // whose OK goes back to the main page; then Quit.
    const std::string events = (folder_ / "events.txt").string();
    const auto waitFor = [&](int tick, const std::string& file, int count, const std::string& line) {
        return At(FrameOf(tick), "wait " + std::to_string(count) + " " + file + " " + line);
    };
    const std::string script = Click(20, 450, 348) + waitFor(60, heard.string(), 1, "heard") + Click(80, 556, 432) +
                               waitFor(120, events, 1, "page 1") + Click(140, 423, 432) +
                               waitFor(180, events, 2, "page 0") + Click(200, 318, 443);
    // The run ends by its Quit: the frames of a wait count too, and no number of them is enough.
    ChildProcess run;
    ASSERT_TRUE(run.StartShell(Command(script, "", 100000000)));
    // The click is a voice, mixed a quarter of full scale at the most (12 dB of headroom): a hundred
    // samples above 250 are the click heard.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LoudSamples(sound) <= 100 && run.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(heard) << "heard\n";
    const int code = run.Wait(600);
    ReadOutput();
    EXPECT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    EXPECT_GT(LoudSamples(sound), 100u) << output_;
}

// A: a timed world named on the command line, no computer riders, a one-minute limit. The
// opponents' page comes first; then a minute of throttle and steering, Esc once the time is up, the
// main page without any results page, and Quit.
TEST_F(FlowProgram, CommandLineRaceOnATimedWorldReturnsToTheMenus) {
    AddWorld("Timed.wld", 301, 2, "Chrono", "Un@Deux@Trois@Quatre@2");
    ConfigRecord config;
    config.raceOption1 = 0;
    config.raceOption4 = 1;
    config.gameMode = 1;
    StoreSettings(config);
    std::string script = "# the opponents' page\n" + Press(20, kReturn);
    script += Key(200, kThrottle, true);
    for (int f = 400; f < 7000; f += 600) script += Key(f, kLeft, true) + Key(f + 60, kLeft, false);
    script += Key(7400, kThrottle, false);
    script += "# the time is up: leave the race\n" + Press(11000, kEsc) + Press(11100, kEsc);
    script += "# Quit on the main page\n" + Click(11400, 318, 443);
    // Only the event log is read: the frames are worked out but not drawn.
    const int code = Run(script, "'" + (folder_ / "Tracks" / "Timed.wld").string() + "'", FrameOf(12500), "GRAVELON_DRAW_GRABS_ONLY=1");
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    ASSERT_FALSE(pages.empty()) << EventText();
    EXPECT_EQ(pages.front(), 17) << EventText();
    EXPECT_EQ(Count(pages, 18), 0) << "no results after a command-line race: " << EventText();
    EXPECT_EQ(Count(pages, 16), 0) << EventText();
    EXPECT_GE(Count(pages, 0), 1) << EventText();
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_GE(Count(phases, 8), 1) << "the race was run: " << EventText();
    EXPECT_GE(Count(phases, 10), 1) << "the time limit ended it for everyone: " << EventText();
    EXPECT_GE(Count(phases, 11), 1) << "Esc left it: " << EventText();
    Profile profile;
    ASSERT_TRUE(SavedProfile(&profile)) << output_;
    EXPECT_FLOAT_EQ(profile.GetStat(6), 1.0f) << "one race started on a timed world";
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(stored.raceOption4, 1u);
}

// Until the race is over, Esc opens the in-race menu and the second Esc closes it again; once it is
// over (phase 10) the first Esc leaves, and Return accepts the results page.
std::string LeaveWhenOver(int from, int to, int every) {
    std::string s;
    for (int f = from; f < to; f += every) s += Press(f, kEsc) + Press(f + 100, kEsc) + Press(f + 200, kReturn);
    return s;
}

// B: from the main page a new profile is made and a lap race run against three computer riders to
// its end; the results page follows and the profile keeps the race in its statistics. Two screen
// grabs while racing show the landscape, the player's bike and rider and the HUD (kept in the build
// folder's flow_screens/ to look at).
TEST_F(FlowProgram, MenuRaceWithANewProfileShowsResultsAndKeepsStatistics) {
    AddWorld("Lap.wld", 101, 0, "Boucle");
    ConfigRecord config;
    config.raceOption1 = 3;
    config.raceOption2 = 3;
    config.gameMode = 1;
    StoreSettings(config);
    std::string script = "# family 1, then NEW profile\n" + Click(20, 195, 229) + Click(60, 546, 134);
    script += "# the name box: the default name erased, then C, I, Return\n" + Click(100, 483, 162);
    for (int t = 106; t < 130; t += 2) script += Char(t, 8);
    script += Char(130, 67) + Char(132, 73) + Char(135, 13);
    script += "# rider page OK, profile page OK, world page Return, RACE\n" + Click(160, 556, 432) +
              Click(200, 556, 432) + Press(240, kReturn) + Click(280, 558, 438);
    script += "# screen grabs from the intro on, between the in-race menu's visits\n";
    const std::vector<int> grabTicks = {2000, 2500, 2900, 3350, 3850, 4350, 4850, 5350, 5850};
    for (int t : grabTicks) script += Press(t, kGrab);
    script += LeaveWhenOver(3000, 22500, 1500);
    script += "# Quit on the main page\n" + Click(23000, 318, 443);
    const int code = Run(script, "", FrameOf(24000));
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "flow_screens";
    fs::create_directories(keep);
    // How long the intro lasts varies: the grabs showing the running lap time were taken while racing.
    int racing = 0;
    for (size_t i = 0; i < grabTicks.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PIC%04zu.BMP", i);
        SCOPED_TRACE(name);
        ScreenGrab grab;
        ASSERT_TRUE(grab.Load(userData_ / "Grabs" / name)) << output_;
        fs::copy_file(userData_ / "Grabs" / name, keep / (std::string("menu_race_") + name),
                      fs::copy_options::overwrite_existing);
        if (grab.Count(56, 24, 176, 48, LapRed) <= 300) continue;
        ++racing;
        ASSERT_EQ(grab.width, 640u);
        ASSERT_EQ(grab.height, 480u);
        // The landscape: the ground fills the lower part (between the map and the direction arrow);
        // the world has no sky, so the top is black.
        EXPECT_GT(grab.Count(140, 300, 640, 420, Grass), 500 * 120 * 9 / 10) << "ground";
        EXPECT_GT(grab.Count(0, 0, 640, 60, Black), 640 * 60 * 8 / 10) << "no sky";
        // The chase view: the player's bike and rider stand in the middle, below the horizon.
        EXPECT_GT(grab.Count(290, 140, 350, 270, [](const Rgb& c) { return !Grass(c) && !Black(c); }), 1000)
            << "bike and rider";
        // The HUD besides the running lap time: the place digit, the mini-map's dark panel with the
        // player's red marker.
        EXPECT_GT(grab.Count(540, 24, 588, 72, White), 250) << "place digit";
        EXPECT_GT(grab.Count(13, 354, 125, 466, Dark), 10000) << "map panel";
        EXPECT_GT(grab.Count(13, 354, 125, 466, Red), 12) << "the player's marker";
    }
    EXPECT_GE(racing, 2) << "grabs while racing";
    const std::vector<int> pages = EventsOf("page");
    for (int page : {5, 6, 7, 11, 16}) EXPECT_GE(Count(pages, page), 1) << page << ": " << EventText();
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_GE(Count(phases, 10), 1) << "the race ran to its end: " << EventText();
    ASSERT_TRUE(fs::exists(userData_ / "Profiles" / "CI.prf")) << output_;
    EXPECT_EQ(fs::file_size(userData_ / "Profiles" / "CI.prf"), 2u + 1045u);
    Profile profile;
    std::string name;
    ASSERT_TRUE(SavedProfile(&profile, &name));
    EXPECT_EQ(name, "CI.prf");
    EXPECT_FLOAT_EQ(profile.GetStat(0), 1.0f) << "one lap race started";
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(std::string(stored.text.data()), "CI") << "the last profile";
}

// A new profile begun and cancelled leaves the profile page as it was: with Alice the last player
// confirmed and Bob's row clicked (his figures showing), NOUVEAU then NON on the rider page and OK on
// the profile page, the race that follows is Bob's, and neither the other players' files (one of
// them carrying the new profile's default name) nor the settings' last profile pick anyone else. The same run taps Esc (down and up with no frame
// between) once the race is over and on the display page after the results page: each tap acts.
TEST_F(FlowProgram, ACancelledNewProfileLeavesThePlayerAndEscTapsShorterThanAFrameAct) {
    AddWorld("Lap.wld", 101, 0, "Boucle");
    fs::create_directories(userData_);
    ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
    for (const char* name : {"Alice", "Bob", "PILOTE"}) {
        Profile p;
        p.SetName(name);
        ASSERT_EQ(p.Save(name), 0) << name;
    }
    const auto bytesOf = [&](const std::string& name) {
        std::ifstream in(userData_ / "Profiles" / (name + ".prf"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint8_t> alice = bytesOf("Alice"), pilote = bytesOf("PILOTE");
    ConfigRecord config;
    config.raceOption1 = 3;
    config.raceOption2 = 3;
    config.gameMode = 1;
    std::snprintf(config.text.data(), config.text.size(), "Alice");
    StoreSettings(config);
    const std::string events = (folder_ / "events.txt").string();
    const auto waitFor = [&](int tick, int count, const std::string& line) {
        return At(FrameOf(tick), "wait " + std::to_string(count) + " " + events + " " + line);
    };
    const auto quickTap = [](int tick, int key) {
        return Key(tick, key, true) + Key(tick, key, false);
    };
    std::string script = "# family 1: the profile page (Alice highlighted); Bob's row, NOUVEAU, then NON on the rider page\n" +
                         Click(20, 195, 229) + Click(40, 80, 212) + Click(60, 546, 134) + Click(100, 423, 432);
    script += "# profile page OK, world page Return, RACE\n" + Click(140, 556, 432) + Press(180, kReturn) +
              Click(220, 558, 438);
    script += "# the race over: one quick Esc leaves it; Return on the results page\n" + waitFor(300, 1, "phase 10") +
              quickTap(320, kEsc) + waitFor(340, 1, "page 16") + Press(360, kReturn);
    script += "# OPTIONS, the display page, one quick Esc back to the options, their OK, Quit\n" +
              waitFor(400, 2, "page 0") + Click(420, 450, 348) + Click(460, 308, 252) + waitFor(500, 1, "page 2") +
              quickTap(520, kEsc) + waitFor(540, 2, "page 1") + Click(560, 423, 432) + Click(600, 318, 443);
    const int code = Run(script, "", FrameOf(30000), "GRAVELON_DRAW_GRABS_ONLY=1");
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_EQ(Count(phases, 11), 1) << "the quick Esc left the race: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    const auto display = std::find(pages.begin(), pages.end(), 2);
    ASSERT_NE(display, pages.end()) << EventText();
    ASSERT_NE(display + 1, pages.end()) << "the quick Esc left the display page: " << EventText();
    EXPECT_EQ(*(display + 1), 1) << EventText();

    Profile bob;
    ASSERT_EQ(bob.Load("Bob"), 0);
    EXPECT_FLOAT_EQ(bob.GetStat(0), 1.0f) << "Bob raced";
    EXPECT_TRUE(bytesOf("Alice") == alice) << "Alice untouched";
    EXPECT_TRUE(bytesOf("PILOTE") == pilote) << "PILOTE untouched";
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(userData_ / "Profiles"))
        files += entry.path().extension() == ".prf" ? 1 : 0;
    EXPECT_EQ(files, 3u) << "the cancelled profile left no file";
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(std::string(stored.text.data()), "Bob") << "the last profile";
}

// A profile the game saved stays with the player when the program's folder is deleted and the game
// copied to it afresh (as a clean rebuild does): the game, started again from the new folder, lists
// it on the profile page, and choosing it there makes it the last profile in the settings.
TEST_F(FlowProgram, ASavedProfileOutlivesTheProgramsFolder) {
    // The data home lies outside the game folder here, as a player's home does.
    const fs::path home = folder_.string() + "_home";
    fs::remove_all(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::string script = "# family 1, then NEW profile\n" + Click(20, 195, 229) + Click(60, 546, 134);
    script += "# the name box: the default name erased, then K, E, E, P, Return\n" + Click(100, 483, 162);
    for (int t = 106; t < 130; t += 2) script += Char(t, 8);
    script += Char(130, 'K') + Char(132, 'e') + Char(134, 'e') + Char(136, 'p') + Char(138, 13);
    script += "# rider page OK\n" + Click(160, 556, 432);
    ASSERT_EQ(Run(script, "", FrameOf(400)), 0) << output_ << "\nevents: " << EventText();
    const fs::path saved = home / "gravelon" / "Profiles" / "Keep.prf";
    ASSERT_TRUE(fs::exists(saved)) << output_;
    EXPECT_FALSE(fs::exists(folder_ / "Profiles")) << "nothing of the player's is kept beside the program";

    // The game folder deleted and made again with a fresh copy of the program (and fresh settings).
    fs::remove_all(folder_);
    SetUp();
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    ASSERT_FALSE(fs::exists(folder_ / "registry.store"));
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(Run("# family 1, then the profile page's OK\n" + Click(20, 195, 229) + Click(60, 556, 432), "",
                  FrameOf(200)),
              0)
        << output_ << "\nevents: " << EventText();
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored)) << output_;
    EXPECT_EQ(std::string(stored.text.data()), "Keep") << "the kept profile was listed and chosen";
    fs::remove_all(home);
}

// The replay keys while racing (the profile's default keys): N turns the replay off and on again;
// while it is off nothing is recorded or saved. Then 2 picks demo slot 2, V records, B stops and S
// saves the recording as the world's demo of that slot in the replay folder.
TEST_F(FlowProgram, ReplayKeysRecordTheRaceAndSaveItAsADemo) {
    constexpr int kToggle = 49, kSave = 31, kRecord = 47, kStop = 48, kSlot2 = 3;
    AddWorld("Lap.wld", 101, 0, "Boucle");
    ConfigRecord config;
    config.raceOption1 = 0;
    config.gameMode = 1;
    StoreSettings(config);
    std::string script = "# the opponents' page\n" + Press(20, kReturn);
    script += Key(200, kThrottle, true);
    script += "# racing from about tick 1500: N turns the replay off, and record and save do nothing\n" +
              Press(1750, kToggle) + Press(1800, kRecord) + Press(1850, kStop) + Press(1900, kSave);
    script += "# replay on again, slot 2, record, ride, stop, save\n" + Press(2000, kToggle) +
              Press(2050, kSlot2) + Press(2100, kRecord);
    for (int f = 2200; f < 2800; f += 200) script += Key(f, kLeft, true) + Key(f + 40, kLeft, false);
    script += Press(2800, kStop) + Press(2900, kSave);
    script += "# retire\n" + Press(3200, kEsc) + Click(3300, 208, 194) + Press(3500, kReturn) + Press(3600, kReturn);
    script += "# Quit on the main page\n" + Click(4000, 318, 443);
    const int code = Run(script, "'" + (folder_ / "Tracks" / "Lap.wld").string() + "'", FrameOf(5000));
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    EXPECT_GE(Count(EventsOf("phase"), 8), 1) << EventText();
    EXPECT_FALSE(fs::exists(userData_ / "Replay" / "Boucle1.dem")) << "saved while the replay was off";
    const fs::path demo = userData_ / "Replay" / "Boucle2.dem";
    ASSERT_TRUE(fs::exists(demo)) << output_;
    std::ifstream in(demo, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // The header {0, world identifier, 1, 0, 0, 125}, then the records, starting with a key frame.
    ASSERT_GE(bytes.size(), 24u + 279u);
    const uint32_t header[6] = {0, 101, 1, 0, 0, 125};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(plat::LoadU32(bytes.data() + 4 * i), header[i]) << "header word " << i;
    EXPECT_EQ(bytes[24], 1) << "the first record is a key frame";
    // About seven seconds of riding at 100 steps a second: a key frame every 25 steps.
    size_t keyFrames = 0;
    for (size_t at = 24; at < bytes.size(); at += bytes[at] == 1 ? 279 : 12) keyFrames += bytes[at] == 1 ? 1 : 0;
    EXPECT_GE(keyFrames, 20u);
}

// D: a championship of five worlds, each race left by retiring: race results and standings after
// each race, the final standings after the last, then the main page.
TEST_F(FlowProgram, ChampionshipOfFiveRetiredRacesShowsStandingsBetweenRaces) {
    for (uint32_t i = 0; i < 5; ++i) AddWorld("Champ" + std::to_string(i) + ".wld", 111 + i, i % 2, "Manche");
    ConfigRecord config;
    config.raceOption1 = 3;
    config.gameMode = 1;
    StoreSettings(config);
    std::string script = "# championship, profile page OK, ADD ALL, OK, RACE\n" + Click(20, 195, 348) +
                         Click(60, 556, 432) + Click(100, 448, 378) + Click(140, 567, 432) + Click(180, 558, 438);
    // Each cycle: Esc opens the in-race menu, RETIRE, Return on the results and on the standings
    // (cycles that come before a race is running, or after the last, change nothing).
    for (int f = 1500; f < 28000; f += 700)
        script += Press(f, kEsc) + Click(f + 100, 208, 194) + Press(f + 300, kReturn) + Press(f + 400, kReturn);
    script += "# Quit on the main page\n" + Click(28500, 318, 443);
    const int code = Run(script, "", FrameOf(30000), "GRAVELON_DRAW_GRABS_ONLY=1");  // the event log only
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    EXPECT_EQ(Count(pages, 12), 1) << EventText();
    EXPECT_EQ(Count(pages, 16), 5) << "the results of every race: " << EventText();
    EXPECT_EQ(Count(pages, 19), 4) << "standings between races: " << EventText();
    EXPECT_EQ(Count(pages, 20), 1) << "final standings: " << EventText();
    EXPECT_EQ(Count(EventsOf("phase"), 11), 5) << EventText();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), 0) << EventText();
    Profile profile;
    ASSERT_TRUE(SavedProfile(&profile)) << output_;
    EXPECT_FLOAT_EQ(profile.GetStat(12), 1.0f) << "one championship started";
    EXPECT_FLOAT_EQ(profile.GetStat(0) + profile.GetStat(3), 5.0f) << "five races started";
    EXPECT_FLOAT_EQ(profile.GetStat(2) + profile.GetStat(5), 0.0f) << "retired races score nothing";
}

// A drag on the menu: a press at (x, y), a move by (dx, 0) with the button held, the release.
std::string Drag(int tick, int x, int y, int dx) {
    const int f = FrameOf(tick);
    return At(f, "move -1000 -1000") + At(f + 1, "move " + std::to_string(x) + " " + std::to_string(y)) +
           At(f + 2, "mouse 0 down") + At(f + 3, "move " + std::to_string(dx) + " 0") + At(f + 4, "mouse 0 up");
}

// The first run of a new player through the menus: a profile made on the rider page, a key rebound on
// the controls page, the screen mode and mip mapping changed on the display page, both volumes moved
// on the sound page, a tutorial movie played, a championship of five worlds set up with a custom
// bike, and Quit. Checked by the pages visited, the saved profile and the stored settings.
// The start-up measurement counts the triangles drawn in its ten seconds: the menu's picture and
// line, and the display bike with its rider standing on the menu world. Without the menu world there
// is no bike. With the fixed frame time every run draws the same 250 frames; the detail settings
// follow from the count (the draw distance grows with it) for new settings; settings the player
// saved before are kept.
TEST_F(FlowProgram, TheStartUpMeasurementDrawsTheBikeOnTheMenuWorld) {
    // The triangles counted and the frames they were drawn in, from the event log.
    const auto measured = [&](uint64_t* triangles, uint64_t* frames) {
        const std::regex line(R"(measured (\d+) triangles in (\d+) frames)");
        for (const std::string& e : Events()) {
            std::smatch m;
            if (std::regex_match(e, m, line)) {
                *triangles = std::stoull(m[1]);
                *frames = std::stoull(m[2]);
                return *frames == 250;
            }
        }
        return false;
    };
    const std::string quit = Click(100, 318, 443);
    uint64_t alone = 0, withBike = 0, frames = 0;
    ASSERT_EQ(Run(quit, "", FrameOf(2000)), 0) << output_;
    ASSERT_TRUE(measured(&alone, &frames)) << EventText();
    EXPECT_LT(alone / frames, 500u) << "no menu world, no bike";
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(stored.drawDistance, 0u) << "the least detail for a machine that draws so little";
    // Headless EGL has no renderer query to answer: the memory is not reported, and the textures are
    // drawn at half size.
    const std::vector<std::string> headless = Events();
    EXPECT_NE(std::find(headless.begin(), headless.end(), "video memory 0"), headless.end()) << EventText();
    EXPECT_EQ(stored.textureDetail, 0u);

    UseDefaultTrackPack();
    fs::remove(folder_ / "registry.store");
    ASSERT_EQ(Run(quit, "", FrameOf(2000)), 0) << output_;
    ASSERT_TRUE(measured(&withBike, &frames)) << EventText();
    EXPECT_GT((withBike - alone) / frames, 1000u) << "the bike and its rider";
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_GT(stored.drawDistance, 0u) << "more detail for a machine that draws the bike as well";
    EXPECT_EQ(stored.deviceChanged, 0u);

    // The player's own detail settings, other than the measured ones and saved (the effects off: a
    // particle budget word beyond 2), hold over the next start's measurement.
    ConfigRecord chosen = stored;
    chosen.drawDistance = 33;
    chosen.raceStartOption = 3;
    chosen.landscapeDetail = stored.landscapeDetail == 0 ? 2 : 0;
    chosen.textureDetail = stored.textureDetail == 0 ? 1 : 0;
    chosen.trilinear = stored.trilinear == 0 ? 1 : 0;
    StoreSettings(chosen);
    ASSERT_EQ(Run(quit, "", FrameOf(2000)), 0) << output_;
    ASSERT_TRUE(measured(&withBike, &frames)) << EventText();
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(stored.drawDistance, 33u);
    EXPECT_EQ(stored.raceStartOption, 3u);
    EXPECT_EQ(stored.landscapeDetail, chosen.landscapeDetail);
    EXPECT_EQ(stored.textureDetail, chosen.textureDetail);
    EXPECT_EQ(stored.trilinear, chosen.trilinear);
}

TEST_F(FlowProgram, FirstRunWalkThroughProfileOptionsTutorialAndChampionship) {
    constexpr int kUp = 200, kDown = 208, kRight = 205, kNewKey = 37;  // K
    for (uint32_t i = 0; i < 5; ++i) AddWorld("Champ" + std::to_string(i) + ".wld", 211 + i, i % 2, "Manche");
    AddMoviePack();
    UseDefaultTrackPack();
    StoreSettings(ConfigRecord{});
    std::string s = "# Esc skips each of the three intro movies\n" + At(2, "key 1 down") + At(3, "key 1 up") +
                    At(4, "key 1 down") + At(5, "key 1 up") + At(6, "key 1 down") + At(7, "key 1 up");
    s += "# options, through the profile page: NEW\n" + Click(40, 450, 348) + Click(60, 546, 134);
    s += "# the rider page: the default name erased, \"Ana\" typed, Return\n" + Click(100, 483, 162);
    int t = 120;
    for (int i = 0; i < 12; ++i, t += 4) s += Char(t, 8);
    for (int c : {int{'A'}, int{'n'}, int{'a'}, 13}) s += Char(t, c), t += 4;
    s += "# another rider skin and bike skin, then a grab of the page\n" + Press(200, kDown) + Press(220, kUp) +
         Press(240, kDown) + Press(260, kRight);
    s += Press(300, kGrab);
    s += "# rider page OK, profile page OK: the options menu\n" + Click(340, 556, 432) + Click(380, 556, 432);
    // The controls list: rows 12 px apart from y 141 in the frame at (34, 118); the first binding's
    // name starts at character 17, 7 px each from x 53.
    s += "# controls: the third line clicked twice, K pressed, BACK\n" + Click(420, 308, 194) +
         Click(460, 175, 171) + Click(500, 175, 171) + Press(540, kNewKey) + Click(580, 556, 432);
    // The screen mode slider's knob sits at the first mode of the list (the 640 x 480 start-up mode).
    s += "# display: the screen mode slider dragged on, mip mapping switched, OK\n" + Click(620, 308, 252) +
         Drag(660, 91, 209, 40) + Click(700, 367, 362) + Click(740, 556, 432);
    // Volume knobs: at x + 18 + 1.5 x volume, y + 44; a pixel of drag is 2/3 of a percent.
    s += "# sound: effects 100 -> 60, music 60 -> 80, OK; options BACK\n" + Click(780, 308, 313) +
         Drag(820, 226, 162, -60) + Drag(860, 166, 282, 30) + Click(900, 563, 442) + Click(940, 423, 432);
    s += "# tutorials: the first movie, then back\n" + Click(980, 450, 308) + Click(1020, 188, 138) +
         Press(1200, kEsc) + Click(1300, 576, 452);
    // The custom bike's first two sliders (at (125, 162) and (125, 217), knobs at the new profile's
    // 10) are raised to 40 and 30, within the 100 points a new profile has.
    s += "# championship: ADD ALL, OK, the custom bike, BACK to the set-up, Esc to the main page\n" +
         Click(1340, 195, 348) + Click(1380, 448, 378) + Click(1420, 567, 432) + Click(1460, 62, 349) +
         Drag(1500, 158, 206, 45) + Drag(1540, 158, 261, 30) + Click(1580, 440, 438) + Press(1620, kEsc);
    s += "# Quit on the main page\n" + Click(1660, 318, 443);
    const int code = Run(s, "", FrameOf(2500));
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();

    // The rider page's grab, kept in the build folder's flow_screens/ to look at.
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "flow_screens";
    fs::create_directories(keep);
    ScreenGrab rider;
    ASSERT_TRUE(rider.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", keep / "rider_page.bmp", fs::copy_options::overwrite_existing);
    // The turning rider on the bike stands in the preview frame (255 x 246 at (53, 134)), whose panel is
    // dark grey, sized to stay inside it at every turn; the rest of the frame's width beside the page's
    // right-hand items shows no racer.
    const auto lit = [](const Rgb& c) { return std::max({c[0], c[1], c[2]}) > 110; };
    EXPECT_GT(rider.Count(60, 140, 300, 375, lit), 1500) << "the rider and bike in the preview";
    EXPECT_LT(rider.Count(60, 140, 300, 375, lit), 240 * 235 / 2) << "and the frame's panel around them";
    // The start-up movies, in their order, before the front end's first page.
    std::vector<std::string> startUp;
    for (const std::string& e : Events()) {
        if (e.rfind("page ", 0) == 0) break;
        if (e.rfind("movie ", 0) == 0) startUp.push_back(e);
    }
    EXPECT_EQ(startUp, (std::vector<std::string>{"movie Pellwyn.bik", "movie Halvex.bik", "movie Intro.bik"}))
        << EventText();
    int movies = 0;
    for (const std::string& e : Events()) movies += e == "movie Tutorial\\basiccntrl.bik" ? 1 : 0;
    EXPECT_EQ(movies, 1) << "the first tutorial movie played: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    const std::vector<int> expected = {0, 5, 6, 5, 1, 4, 1, 2, 1, 3, 1, 0, 14, 0, 12, 11, 12, 0};
    EXPECT_EQ(pages, expected) << EventText();
    Profile profile;
    std::string name;
    ASSERT_TRUE(SavedProfile(&profile, &name)) << output_;
    EXPECT_EQ(name, "Ana.prf");
    EXPECT_EQ(profile.GetKey(2), static_cast<uint32_t>(kNewKey)) << "the rebound key";
    EXPECT_NE(profile.GetKey(1), static_cast<uint32_t>(kNewKey)) << "only the chosen line changed";
    EXPECT_FLOAT_EQ(profile.GetStat(kStatBikeClass), 4.0f) << "the custom bike chosen";
    EXPECT_FLOAT_EQ(profile.GetStat(kStatCustomBike), 40.0f);
    EXPECT_FLOAT_EQ(profile.GetStat(kStatCustomBike + 1), 30.0f);
    EXPECT_FLOAT_EQ(profile.GetStat(kStatCustomBike + 2), 10.0f);
    const Profile fresh;
    EXPECT_TRUE(profile.GetRiderSkin() != fresh.GetRiderSkin() || profile.GetBikeSkin() != fresh.GetBikeSkin())
        << "other skins chosen";
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    const ConfigRecord start;
    EXPECT_EQ(stored.effectsVolume, 60u);
    EXPECT_EQ(stored.musicVolume, 80u);
    EXPECT_NE(stored.mipMapping, start.mipMapping);
    EXPECT_TRUE(stored.screenWidth != start.screenWidth || stored.screenHeight != start.screenHeight ||
                stored.bitsPerPixel != start.bitsPerPixel)
        << "another screen mode: " << stored.screenWidth << " x " << stored.screenHeight << " x " << stored.bitsPerPixel;
    EXPECT_EQ(std::string(stored.text.data()), "Ana") << "the last profile";
}

// A rider steered up Red Valley's valley wall at full throttle falls off on the slope; three seconds
// later the bike is put back onto the track, standing on the ground there, and rides on with the
// throttle still held: no new fall for at least three seconds, and well away from where it was put.
TEST_F(FlowProgram, ABikePutBackAfterAFallFromTheValleyWallRidesOn) {
    constexpr int kEnter = 28, kThrottle = 54, kSteerLeft = 203;
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    UseDefaultTrackPack();
    // Frames of 40 ms: past the opponents' page, throttle once the race is near "go", left up the wall.
    const std::string script = At(6, "key " + std::to_string(kEnter) + " down") + At(7, "key 28 up") +
                               At(185, "key " + std::to_string(kThrottle) + " down") +
                               At(230, "key " + std::to_string(kSteerLeft) + " down") +
                               At(300, "key " + std::to_string(kSteerLeft) + " up");
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", 560), 0)
        << output_ << "\nevents: " << EventText();
    // "racer 0 kind 1 falls|rides <race ms> <x> <y> <z>" and "racer 0 kind 1 ends <x> <y> <z>".
    const std::regex line(R"(racer 0 kind 1 (falls|rides|ends) (?:(\d+) )?(-?\d+) (-?\d+) (-?\d+))");
    struct Mark {
        std::string what;
        int ms;
        float x, y;
    };
    std::vector<Mark> marks;
    for (const std::string& e : Events()) {
        std::smatch m;
        if (std::regex_match(e, m, line))
            marks.push_back({m[1], m[2].matched ? std::stoi(m[2]) : -1, std::stof(m[3]), std::stof(m[4])});
    }
    const auto fell = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.what == "falls"; });
    ASSERT_NE(fell, marks.end()) << "the rider fell on the wall: " << EventText();
    const auto back = std::find_if(fell, marks.end(), [](const Mark& m) { return m.what == "rides"; });
    ASSERT_NE(back, marks.end()) << "and was put back: " << EventText();
    EXPECT_NEAR(back->ms - fell->ms, 3000, 100) << EventText();
    const auto again = std::find_if(back, marks.end(), [](const Mark& m) { return m.what == "falls"; });
    if (again != marks.end()) {
        EXPECT_GE(again->ms - back->ms, 3000) << "fell again at once: " << EventText();
    }
    const auto end = std::find_if(back, marks.end(), [](const Mark& m) { return m.what == "ends"; });
    ASSERT_NE(end, marks.end()) << EventText();
    EXPECT_GT(std::hypot(end->x - back->x, end->y - back->y), 150.0f) << "rode on from where it was put: " << EventText();
}

// The camera zoomed out behind the rider looks over the far edge of a small world whose sky ends at
// the horizon (no lift): the sky goes on down to the ground, with no black band left between them.
TEST_F(FlowProgram, AHighCameraSeesNoGapBetweenTheSkyAndTheGround) {
    std::vector<uint8_t> world = ListedRaceWorld(401, 0, "Ciel", "A world with a sky");
    SkyData sky;
    sky.textures.push_back({"sky.bmp", DibPicture::Solid(8, 8, 70, 120, 210)});
    sky.overheadTexture = 0;
    sky.horizonAdjust = 0.0f;
    WorldWriter w;
    w.Sky(sky);
    AppendChunks(&world, w);
    WriteWorld("Sky.wld", world);
    // Frames of 40 ms: past the opponents' page; keypad 0 twice, from the camera zone's view to the
    // orbit view; keypad minus (zoom out) held to the farthest, keypad 8 (up) for about a third of a
    // right angle: the eye some 55 above the rider, looking down at it over the world; then the grab.
    const std::string script = At(6, "key 28 down") + At(7, "key 28 up") + At(120, "key 82 down") +
                               At(121, "key 82 up") + At(124, "key 82 down") + At(125, "key 82 up") +
                               At(130, "key 74 down") + At(130, "key 72 down") + At(137, "key 72 up") +
                               At(200, "key 74 up") + At(210, "key " + std::to_string(kGrab) + " down") +
                               At(211, "key " + std::to_string(kGrab) + " up");
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "Sky.wld").string() + "'", 215), 0)
        << output_ << "\nevents: " << EventText();
    ScreenGrab g;
    ASSERT_TRUE(g.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", fs::path(GRAVELON_BINARY_DIR) / "tests" / "flow_high_camera.bmp",
                  fs::copy_options::overwrite_existing);
    constexpr auto skyBlue = [](const Rgb& c) { return c[2] > 150 && c[2] > c[0] + 60; };
    // Between the HUD's corners: sky at the top, ground at the bottom, nothing black above the
    // middle (the riders below it have black tyres).
    EXPECT_GT(g.Count(180, 0, 520, 30, skyBlue), 340 * 30 * 9 / 10) << "the sky at the top";
    EXPECT_GT(g.Count(180, 420, 520, 480, [&](const Rgb& c) { return !Black(c) && !skyBlue(c); }), 340 * 60 * 9 / 10)
        << "the ground at the bottom";
    EXPECT_EQ(g.Count(180, 0, 520, 240, Black), 0) << "a black band";
}

// A demo loaded into slot 2 (the first shipped demo, kept under that slot's name): it plays, and the
// HUD's row of six slot lights lights the second, not the first.
TEST_F(FlowProgram, TheHudLightsTheSlotADemoWasLoadedInto) {
    constexpr int kLoad = 38, kSlot2 = 3;
    const fs::path content = fs::path(GRAVELON_BINARY_DIR) / "content";
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("Demo.wld", &error)) << error;
    fs::create_directories(folder_ / "Replay");
    fs::copy_file(tools::ShippedDemoPath(content.string(), 1), tools::ShippedDemoPath(folder_.string(), 2));
    ConfigRecord config;
    config.raceOption1 = 0;
    config.gameMode = 0;
    StoreSettings(config);
    const std::string script = Press(20, kReturn) + Press(1700, kSlot2) + Press(1750, kLoad) + Press(2000, kGrab);
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "Demo.wld").string() + "'", FrameOf(2100)), 0)
        << output_ << "\nevents: " << EventText();
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "demo 2.dem loaded"), events.end()) << EventText();
    ScreenGrab g;
    ASSERT_TRUE(g.Load(userData_ / "Grabs" / "PIC0000.BMP")) << output_;
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", fs::path(GRAVELON_BINARY_DIR) / "tests" / "flow_demo_slot.bmp",
                  fs::copy_options::overwrite_existing);
    // The orange pixels of each light of the row (x 236 + 28 s to 256 + 28 s, y 456 to 476): the lit one
    // is orange round its number; the course arrow may show a little through another.
    std::vector<int> orange;
    std::string row;
    for (int slot = 0; slot < 6; ++slot) {
        orange.push_back(g.Count(236 + 28 * slot, 456, 256 + 28 * slot, 476,
                                 [](const Rgb& c) { return c[0] > 180 && c[0] > c[2] + 80; }));
        row += std::to_string(orange.back()) + " ";
    }
    EXPECT_GT(orange[1], 100) << row;
    for (int slot : {0, 2, 3, 4, 5}) EXPECT_LT(2 * orange[slot], orange[1]) << row;
}

// The demos that come with the game: on the world the first one was recorded on, in practice, slot
// key 1 and the load key L load "1.dem" from the replay folder, and the rider plays it through to its
// end; then slot 6 (a demo of another world, or of this one when there are fewer worlds) is tried.
TEST_F(FlowProgram, ShippedDemoLoadsAndPlaysThroughInTheGame) {
    constexpr int kLoad = 38, kStop = 48, kSlot1 = 2, kSlot6 = 7;
    const fs::path content = fs::path(GRAVELON_BINARY_DIR) / "content";
    std::vector<tools::DemoWorld> worlds;
    std::string error;
    ASSERT_TRUE(tools::ShippedDemoWorlds((content / "Tracks.dat").string(), &worlds, &error)) << error;
    // The world as a loose file named on the command line.
    ASSERT_TRUE(AddDefaultWorld("Demo.wld", &error)) << error;
    fs::create_directories(folder_ / "Replay");
    for (uint32_t slot : {1u, 6u})
        fs::copy_file(tools::ShippedDemoPath(content.string(), slot), tools::ShippedDemoPath(folder_.string(), slot));
    ConfigRecord config;
    config.raceOption1 = 0;
    config.gameMode = 0;
    StoreSettings(config);
    // Both the opponents' page of a timed world and the race's start are passed with Return.
    std::string script = Press(20, kReturn) + Press(1700, kSlot1) + Press(1750, kLoad);
    script += "# the demo lasts half a minute (and then plays again): stop, slot 6, load\n" + Press(5950, kStop) +
              Press(6000, kSlot6) + Press(6050, kLoad);
    script += "# retire\n" + Press(6500, kEsc) + Click(6600, 208, 194) + Press(6800, kReturn) + Press(6900, kReturn);
    script += "# Quit on the main page\n" + Click(7300, 318, 443);
    const int code = Run(script, "'" + (folder_ / "Tracks" / "Demo.wld").string() + "'", FrameOf(8000), "GRAVELON_DRAW_GRABS_ONLY=1");
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<std::string> events = Events();
    const auto at = [&](const std::string& prefix) {
        return std::find_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    const auto loaded = at("demo 1.dem loaded");
    ASSERT_NE(loaded, events.end()) << EventText();
    const auto through = std::find_if(loaded, events.end(), [](const std::string& e) {
        return e.rfind("replay played through ", 0) == 0;
    });
    ASSERT_NE(through, events.end()) << "the demo played to its end: " << EventText();
    EXPECT_NE(*through, "replay played through 0 key frames");
    // The sixth demo is loaded when it was recorded on the same world, and refused (saying so) when not.
    if (worlds[5].name == worlds[0].name)
        EXPECT_NE(at("demo 6.dem loaded"), events.end()) << EventText();
    else
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const std::string& e) { return e.find("6.dem refused") != std::string::npos; }))
            << EventText();
}

}  // namespace
}  // namespace kes::testing
