// The real program full screen and in a window on a bare X server (Xvfb, no window manager), as on a
// machine that starts the game without a desktop: the screen read back shows the whole menu, full
// screen scaled to the screen with its shape kept, in a window at the size of the saved mode; the
// pointer moved through XTest to a place or by an amount takes the game's cursor where it is, and
// taps (press and release between two frames) and held clicks work the menu's buttons; a key tap
// shorter than a frame acts after a race whose leaving press was let go during the finish movie; and
// the start-up measurement, asking Mesa's GLX renderer query, finds video memory and picks the
// texture detail from it; the file chooser of /NOMENU shows its buttons whole.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cmath>
#include <regex>
#include <thread>

#include "game/app/loop/Screenshot.h"
#include "game/app/loop/tests/ScreenGrab.h"
#include "game/app/startup/Startup.h"
#include "game/frontend/flow/Measurement.h"
#include "game/frontend/flow/tests/BareXServer.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/flow/tests/ShownFrames.h"

namespace kes::testing {
namespace {

// The screen of the bare server: 5:4, so that the 4:3 menu keeps bars above and below full screen.
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// Where the menu's 640 x 480 stands on the screen: full screen twice as large between bars 32 rows
// high; in a window at its own size, the window centred; in a window at the 800 x 600 mode, that
// window centred.
struct Placement {
    const char* name;
    bool windowed;
    int left, top;
    float scale;
    float scaleY = 0;  // when the frame is not 4:3: its rows' scale (0: the same as its columns')
    // The screen's column (row) where the menu's column x (row y) is shown.
    int X(int x) const { return left + static_cast<int>(std::lround(static_cast<float>(x) * scale)); }
    int Y(int y) const {
        return top + static_cast<int>(std::lround(static_cast<float>(y) * (scaleY > 0 ? scaleY : scale)));
    }
};
constexpr Placement kFullScreen{"full_screen", false, 0, 32, 2.0f};
constexpr Placement kWindow{"window", true, 320, 272, 1.0f};
constexpr Placement kWindow800x600{"window_800x600", true, 240, 212, 1.25f};

class BareXProgram : public FlowProgram {
protected:
    // Waits until the event log's page events number more than `seen`, at most `seconds`.
    bool WaitForPages(size_t seen, double seconds, BackgroundRun& run) {
        return WaitForEvents("page", seen, seconds, run);
    }
    // Waits until the event log's events of a kind number more than `seen`, at most `seconds`.
    bool WaitForEvents(const std::string& kind, size_t seen, double seconds, BackgroundRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (EventsOf(kind).size() > seen) return true;
            if (!run.Running()) return EventsOf(kind).size() > seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The event log's lines that begin with `start`, counted.
    size_t LinesStartingWith(const std::string& start) const {
        size_t n = 0;
        for (const std::string& e : Events()) n += e.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
    // Waits until the event log's lines that begin with `start` number more than `seen`, at most `seconds`.
    bool WaitForLines(const std::string& start, size_t seen, double seconds, BackgroundRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (LinesStartingWith(start) <= seen) {
            if (!run.Running() || std::chrono::steady_clock::now() > deadline) return LinesStartingWith(start) > seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // How the pointer reaches a button and clicks it.
    enum class Press {
        Tap,       // moved to its place, then a tap (press and release between two frames)
        Held,      // moved to its place, pressed, held a while, released
        ByAmount,  // moved to a place elsewhere, then by an amount onto the button, and a tap
    };

    // Clicks the menu at (x, y) until a new page follows: again, after a while, when a busy machine
    // showed the page only after the click.
    bool ClickForNextPage(BareXServer& x, const Placement& p, int menuX, int menuY, Press how, BackgroundRun& run) {
        const size_t seen = EventsOf("page").size();
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(x, p, menuX, menuY, how);
            if (WaitForPages(seen, 10, run)) return true;
        }
        return false;
    }
    // The pointer is moved on the screen where the menu's (x, y) is shown, and clicks.
    static void Click(BareXServer& x, const Placement& p, int menuX, int menuY, Press how) {
        const int screenX = p.X(menuX), screenY = p.Y(menuY);
        if (how == Press::ByAmount) {
            x.MovePointerTo(p.X(300), p.Y(300));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            x.MovePointerBy(screenX - p.X(300), screenY - p.Y(300));
        } else {
            x.MovePointerTo(screenX, screenY);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (how != Press::Held) return x.Tap();
        x.LeftButton(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        x.LeftButton(false);
    }

    // The screen read back and kept in the build folder's xvfb_screens/ to look at.
    bool GrabScreen(BareXServer& x, const std::string& name, ScreenGrab* out) {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (!x.Grab(&w, &h, &rgba)) return false;
        const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "xvfb_screens";
        fs::create_directories(keep);
        const std::vector<uint8_t> bmp = EncodeScreenshotBmp(w, h, rgba);
        std::ofstream(keep / (name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        return out->Load(keep / (name + ".bmp"));
    }

    // The page and phase events, in order (the log's other lines are many in a race).
    std::string PagesAndPhases() const {
        std::string all;
        for (const std::string& e : Events())
            if (e.rfind("page ", 0) == 0 || e.rfind("phase ", 0) == 0 || e.rfind("display ", 0) == 0) all += e + ", ";
        return all;
    }

    // How a run stands, for a failure's message: still running, its exit code, or the signal that ended it.
    static std::string RunState(BackgroundRun& run) {
        if (run.Running()) return "still running";
        const int status = run.WaitStatus();
        if (status == -1) return "ended, reaped elsewhere";
        if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }

    // The X server ended under a run stopped at its moment (SIGSTOP), which then goes on: it ends for
    // the loss, saying so.
    void ExpectEndForTheLostDisplay(BareXServer& x, BackgroundRun& run) {
        const std::string display = x.Name();
        x.Stop();  // returns once the server has ended
        run.Signal(SIGCONT);
        const int code = run.Wait(60);
        ReadOutput();
        EXPECT_EQ(code, 1) << RunState(run) << ": " << output_;
        EXPECT_NE(output_.find("Kestrun: lost the display " + display + "\n"), std::string::npos) << output_;
    }

    // Quit tapped on the main page until the game ends: its exit code (-1 when it did not end).
    int QuitFromMainPage(BareXServer& x, const Placement& p, BackgroundRun& run) {
        int code = -1;
        for (int attempt = 0; attempt < 4 && code == -1; ++attempt) {
            Click(x, p, 318, 444, Press::Tap);
            code = run.Wait(30);
        }
        ReadOutput();
        return code;
    }

    // The faults of the main page on the screen (see MainPageFaults), read until there are none: the
    // page may still be coming up. Kept as main_<placement>.bmp.
    std::string MainPageShown(BareXServer& x, const Placement& p);
};

bool Black(const Rgb& c) { return std::max({c[0], c[1], c[2]}) < 8; }
// The menu buttons' orange.
bool Orange(const Rgb& c) { return c[0] > 200 && c[1] > 90 && c[1] < 190 && c[2] < 110; }
// The cursor's white.
bool White(const Rgb& c) { return std::min({c[0], c[1], c[2]}) > 235; }
// The sky's blue, at the top of the menu's picture.
bool Sky(const Rgb& c) { return c[2] > 150 && c[2] > c[0] + 30; }

// Counts over a rectangle of the menu's own 640 x 480 coordinates, on the screen.
template <class Test>
int MenuCount(const ScreenGrab& s, const Placement& p, int left, int top, int right, int bottom, Test test) {
    return s.Count(p.X(left), p.Y(top), p.X(right), p.Y(bottom), test);
}

// What the main page shows where, checked on the whole screen: around the menu black (the bars of
// the full screen, the empty screen around the window), the sky in both top corners, the buttons
// orange on both sides and the Quit button at the bottom.
std::string MainPageFaults(const ScreenGrab& s, const Placement& p) {
    std::string faults;
    const auto expect = [&](bool ok, const char* what) {
        if (!ok) faults += std::string(what) + "; ";
    };
    expect(s.width == kScreenWidth && s.height == kScreenHeight, "the screen's size");
    if (!faults.empty()) return faults;
    const int menuWidth = p.X(640) - p.left, menuHeight = p.Y(480) - p.top;
    const float area = 2 * p.scale * p.scale;
    expect(s.Count(0, 0, kScreenWidth, kScreenHeight, Black) ==
               kScreenWidth * kScreenHeight - menuWidth * menuHeight + MenuCount(s, p, 0, 0, 640, 480, Black),
           "black around the menu");
    expect(MenuCount(s, p, 0, 0, 640, 480, Black) < menuWidth * menuHeight / 100, "the menu's picture lit");
    expect(MenuCount(s, p, 4, 60, 40, 100, Sky) > 36 * 40 * area * 9 / 20, "the sky at the top left");
    expect(MenuCount(s, p, 600, 60, 636, 100, Sky) > 36 * 40 * area * 9 / 20, "the sky at the top right");
    expect(MenuCount(s, p, 115, 215, 275, 245, Orange) > 160 * 30 * area / 4, "the left column's first button");
    expect(MenuCount(s, p, 370, 335, 530, 365, Orange) > 160 * 30 * area / 4, "the OPTIONS button at the right");
    expect(MenuCount(s, p, 275, 428, 362, 460, Orange) > 87 * 32 * area / 4, "the Quit button at the bottom");
    return faults;
}

std::string BareXProgram::MainPageShown(BareXServer& x, const Placement& p) {
    ScreenGrab screen;
    std::string faults = "no grab";
    for (int attempt = 0; attempt < 60 && !faults.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!GrabScreen(x, std::string("main_") + p.name, &screen)) return "the screen cannot be read";
        faults = MainPageFaults(screen, p);
    }
    return faults;
}

// Full screen and in a window: the game's first run, its measurement included, the cursor put in a
// corner, then three pages clicked through and Quit.
TEST_F(BareXProgram, ShowsTheWholeMenuAnswersThePointerAndMeasuresVideoMemory) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    UseDefaultTrackPack();
    for (const Placement& p : {kFullScreen, kWindow}) {
        SCOPED_TRACE(p.name);
        BareXServer x;
        std::string why;
        ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
        // A first run: no settings kept from the one before.
        fs::remove(folder_ / "registry.store");
        windowed_ = p.windowed;
        // Real input only (no script), a window on the X server that is not hidden, and a fixed frame
        // time so that the measurement's ten seconds stay short.
        BackgroundRun run(Command("", "", 100000000,
                                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() + " GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
        ASSERT_TRUE(WaitForPages(0, 600, run)) << "no page shown: " << EventText();
        ASSERT_EQ(EventsOf("page").back(), 0) << EventText();

        EXPECT_EQ(MainPageShown(x, p), "") << "see build/xvfb_screens/main_" << p.name << ".bmp";

        // The game's cursor follows the pointer moved to a place: its white arrow stands over the sky
        // of the top left corner, its tip where the pointer is.
        x.MovePointerTo(p.X(10), p.Y(55));
        ScreenGrab pointed;
        bool cursorShown = false;
        const std::string cursor = std::string("cursor_") + p.name;
        for (int attempt = 0; attempt < 60 && !cursorShown; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_TRUE(GrabScreen(x, cursor, &pointed));
            cursorShown = MenuCount(pointed, p, 12, 65, 15, 77, White) > 3 * 12 * p.scale * p.scale / 2 &&
                          MenuCount(pointed, p, 40, 62, 48, 80, White) == 0;
        }
        EXPECT_TRUE(cursorShown) << "see build/xvfb_screens/" << cursor << ".bmp";

        // OPTIONS tapped, OK on the profile page reached by moving the pointer by an amount and
        // tapped, BACK on the options page pressed and held, and Quit tapped: each click turns the
        // page the menu says.
        ASSERT_TRUE(ClickForNextPage(x, p, 450, 349, Press::Tap, run)) << "OPTIONS: " << EventText();
        EXPECT_EQ(EventsOf("page").back(), 5) << EventText();
        // The profile page replaces the main page on the screen: its OK button at the bottom right,
        // its dark panel where the main page had its Quit button.
        ScreenGrab profile;
        bool profileShown = false;
        for (int attempt = 0; attempt < 60 && !profileShown; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_TRUE(GrabScreen(x, std::string("profile_") + p.name, &profile));
            const float area = p.scale * p.scale;
            profileShown = MenuCount(profile, p, 515, 420, 595, 445, Orange) > 80 * 25 * area / 2 &&
                           MenuCount(profile, p, 275, 428, 362, 460, Orange) < 87 * 32 * area / 20;
        }
        EXPECT_TRUE(profileShown) << "see build/xvfb_screens/profile_" << p.name << ".bmp";
        ASSERT_TRUE(ClickForNextPage(x, p, 556, 432, Press::ByAmount, run)) << "profile OK: " << EventText();
        EXPECT_EQ(EventsOf("page").back(), 1) << EventText();
        ASSERT_TRUE(ClickForNextPage(x, p, 423, 432, Press::Held, run)) << "options BACK: " << EventText();
        EXPECT_EQ(EventsOf("page").back(), 0) << EventText();
        ASSERT_EQ(QuitFromMainPage(x, p, run), 0) << "Quit ends the game: " << output_ << "\nevents: " << EventText();

        // The measurement asked GLX, whose Mesa renderer reports llvmpipe's memory; the settings saved
        // hold the texture detail that memory gives.
        uint64_t memory = 0;
        const std::regex line(R"(video memory (\d+))");
        for (const std::string& e : Events()) {
            std::smatch m;
            if (std::regex_match(e, m, line)) memory = std::stoull(m[1]);
        }
        EXPECT_GT(memory, 0u) << EventText();
        ConfigRecord stored;
        ASSERT_TRUE(SettingsStored(&stored));
        const DetailSettings detail = DetailFromMeasurement(0, memory);
        EXPECT_EQ(stored.textureDetail, detail.textureDetail);
        EXPECT_EQ(stored.landscapeDetail, detail.landscapeDetail);
        EXPECT_EQ(stored.trilinear, detail.trilinear);
        EXPECT_EQ(stored.textureDetail, 1u) << "full-size textures for " << memory << " bytes";
    }
}

// In a window, with the 800 x 600 mode the settings hold: the window takes that size, centred on the
// screen, and the whole main page fills it.
TEST_F(BareXProgram, AWindowTakesTheSizeOfTheSavedMode) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    UseDefaultTrackPack();
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
    ConfigRecord config;
    config.screenWidth = 800;
    config.screenHeight = 600;
    config.bitsPerPixel = 32;
    StoreSettings(config);
    windowed_ = true;
    BackgroundRun run(Command("", "", 100000000,
                              "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() + " GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
    ASSERT_TRUE(WaitForPages(0, 600, run)) << "no page shown: " << EventText();
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "window 800 x 600"), events.end()) << EventText();
    EXPECT_EQ(MainPageShown(x, kWindow800x600), "") << "see build/xvfb_screens/main_" << kWindow800x600.name << ".bmp";
    ASSERT_EQ(QuitFromMainPage(x, kWindow800x600, run), 0)
        << "Quit ends the game: " << output_ << "\nevents: " << EventText();
}

// A display with no X server behind it: the game does not run unseen on an invisible driver waiting for a
// focus that never comes, it says which display it cannot open and ends with a failure.
TEST_F(BareXProgram, ADisplayWithoutAServerEndsTheGameNamingIt) {
    const std::string display = UnusedDisplayName();
    drivers_ = "SDL_VIDEODRIVER= SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null";
    BackgroundRun run(Command("", "", 100000000,
                              "DISPLAY=" + display + " WAYLAND_DISPLAY= GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
    const int code = run.Wait(30);
    ReadOutput();
    EXPECT_NE(code, -1) << "still running after 30 s: " << output_;
    EXPECT_NE(code, 0) << output_;
    EXPECT_NE(output_.find("Kestrun: cannot open the display " + display + ": "), std::string::npos) << output_;
}

// The X server going away under the game's window ends the game at once, saying so, rather than leaving
// it spinning on the dead connection.
TEST_F(BareXProgram, LosingTheDisplayEndsTheGame) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
    const std::string display = x.Name();
    BackgroundRun run(Command("", "", 100000000,
                              "SDL_VIDEODRIVER=x11 DISPLAY=" + display + " GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
    ASSERT_TRUE(WaitForPages(0, 600, run)) << "no page shown: " << EventText();
    x.Stop();  // returns once the server has ended
    const int code = run.Wait(5);
    ReadOutput();
    EXPECT_EQ(code, 1) << "still running 5 s after the X server ended, or ended otherwise: " << output_;
    EXPECT_NE(output_.find("Kestrun: lost the display " + display + "\n"), std::string::npos) << output_;
}

// The X server lost at any moment of the game's start-up ends the game as it does at the menu: its line
// and exit code 1, never a crash. The game is held from the moment on until the server has ended, so
// that it meets the dead connection right there: Xlib waiting for its first answer as SDL first starts
// the video, Mesa's GLX about to ask the server for an extension as the device probe sets GL up, about
// to start the video again for the set-up dialog, with the dialog up, about to make the game's window,
// and playing the first movie. Moments that nothing outside the game shows are held by the game itself,
// at a call (HoldAtCall.cpp); the others are seen on the X server or in the event log, and the game is
// stopped there.
TEST_F(BareXProgram, LosingTheDisplayAtAnyMomentOfStartUpEndsTheGame) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    AddMoviePack();
    enum class Wait { Held, SetupDialogShown, MoviePlays };
    struct Row {
        const char* name;
        bool setupDialog;  // the set-up dialog comes first; without it the movies follow the probe
        Wait wait;
        const char* hold;  // the call the game holds at (Wait::Held)
    };
    const Row rows[] = {
        {"the video's first start", true, Wait::Held, "xcb_wait_for_reply64 1 libX11"},
        {"GL set up for the probe", true, Wait::Held, "xcb_query_extension 1 libGLX_mesa"},
        {"the video started again for the set-up dialog", true, Wait::Held, "SDL_InitSubSystem 3"},
        {"the set-up dialog shown", true, Wait::SetupDialogShown, ""},
        {"the game's window next", false, Wait::Held, "SDL_CreateWindow 3"},  // after two probes' windows
        {"a movie playing", false, Wait::MoviePlays, ""},
    };
    underTimeout_ = false;  // the game itself is held
    const std::string preload = GRAVELON_BINARY_DIR + std::string("/test-programs/libhold_at_call.so");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BareXServer x;
        std::string why;
        // Its number stays free once it has ended: the game trying the display again finds nobody.
        ASSERT_TRUE(x.StartApart(kScreenWidth, kScreenHeight, &why)) << why;
        x.WatchWindows();
        setupDialog_ = row.setupDialog;
        const std::string hold =
            row.wait == Wait::Held ? " LD_PRELOAD='" + preload + "' HOLD_AT_CALL='" + row.hold + "'" : "";
        BackgroundRun run(Command("", "", 100000000,
                                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() +
                                      " GRAVELON_HEADLESS=0 GRAVELON_INPUT= GRAVELON_FRAME_MS=" + hold));
        const auto going = [&] { return run.Running(); };
        const auto dialogShown = [&](const XEvent& e) {
            int left = 0, top = 0, width = 0, height = 0;
            return e.type == MapNotify && x.FindWindow(kGameTitle, &left, &top, &width, &height);
        };
        bool reached = false;
        switch (row.wait) {
        case Wait::Held: reached = run.Stopped(600); break;
        case Wait::SetupDialogShown: reached = x.WaitForWindowEvent(dialogShown, going, 600); break;
        case Wait::MoviePlays: reached = WaitForLines("movie ", 0, 600, run); break;
        }
        ReadOutput();
        ASSERT_TRUE(reached) << RunState(run) << ": " << output_ << "\nevents: " << EventText();
        // Stopped where it was seen to be, as a held game stopped itself.
        if (row.wait != Wait::Held) {
            ASSERT_TRUE(run.Signal(SIGSTOP)) << RunState(run) << ": " << output_;
        }
        ExpectEndForTheLostDisplay(x, run);
    }
}

// The X server lost after the machine's measurement, at the menu or in a race: the game ends for the
// loss as ever, but keeps the measurement and the settings (their store needs no display), so the next
// start does not measure again. Lost during the measurement, nothing of it is kept. The game is
// stopped at the moment (seen in its event log) until the server has ended.
TEST_F(BareXProgram, LosingTheDisplayAfterTheMeasurementKeepsItAndTheSettings) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("race.wld", &error, "redvalley.wld")) << error;
    UseDefaultTrackPack();
    struct Row {
        const char* name;
        const char* moment;  // the event log's line at which the display goes
        bool race;           // a race named on the command line, its intro ended by Space
        bool kept;           // the measurement and the settings are kept
    };
    const Row rows[] = {
        {"measuring", "measuring", false, false},
        {"at the menu", "page 0", false, true},
        {"in a race", "phase 8", true, true},
    };
    underTimeout_ = false;  // the game itself is stopped
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StoreSettings(RaceSettings(3, 3, 1));
        BareXServer x;
        std::string why;
        ASSERT_TRUE(x.StartApart(kScreenWidth, kScreenHeight, &why)) << why;
        const std::string events = (folder_ / "events.txt").string();
        const std::string script =
            row.race ? At(1, "wait 1 " + events + " phase 1") + Tap(5, 57) : std::string();
        const std::string world = row.race ? "'" + (folder_ / "Tracks" / "race.wld").string() + "'" : "";
        BackgroundRun run(Command(script, world, 100000000,
                                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() +
                                      " GRAVELON_HEADLESS=0" + (row.race ? "" : " GRAVELON_INPUT=")));
        const auto momentCame = [&] {
            const std::vector<std::string> lines = Events();
            return std::find(lines.begin(), lines.end(), row.moment) != lines.end();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (!momentCame() && run.Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(run.Signal(SIGSTOP)) << RunState(run) << ": " << output_ << "\nevents: " << EventText();
        ASSERT_TRUE(momentCame()) << EventText();
        ConfigRecord before;
        ASSERT_TRUE(SettingsStored(&before));
        ExpectEndForTheLostDisplay(x, run);
        ConfigRecord after;
        ASSERT_TRUE(SettingsStored(&after));
        ConfigRecord expected = before;
        if (row.kept) {
            // The settings as they stood, with the detail the measurement's figures give.
            uint64_t triangles = 0, videoMemory = 0;
            for (const std::string& e : Events()) {
                std::sscanf(e.c_str(), "measured %" SCNu64 " triangles", &triangles);
                std::sscanf(e.c_str(), "video memory %" SCNu64, &videoMemory);
            }
            ASSERT_GT(triangles, 0u) << EventText();
            ApplyDetailSettings(DetailFromMeasurement(triangles, videoMemory), &expected);
            expected.deviceChanged = 0;
        }
        EXPECT_EQ(after.deviceChanged, row.kept ? 0u : 1u) << "the measurement kept or made again";
        EXPECT_TRUE(SerializeConfigRecord(after) == SerializeConfigRecord(expected)) << "the settings kept";
    }
}

// A timed race chosen in the menus, real-time frames, the movies there: once it is over (phase 10) Esc
// leaves it, pressed and let go only while the finish movie plays, as a player still holding it when
// the movie starts; Return on the results page; then on the display page Esc taps that are over
// between two frames (press and release sent back to back) each go back to the options page.
TEST_F(BareXProgram, EscTapsActOnTheDisplayPageAfterAnEscLetGoDuringTheFinishMovie) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    AddMoviePack();
    AddWorld("Timed.wld", 301, 2, "Chrono", "Un@Deux@Trois@Quatre@2");
    ConfigRecord config;
    config.raceOption1 = 0;
    config.raceOption4 = 1;
    config.gameMode = 1;
    StoreSettings(config);
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
    windowed_ = true;
    const Placement& p = kWindow;
    BackgroundRun run(Command("", "", 100000000,
                              "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() +
                                  " GRAVELON_HEADLESS=0 GRAVELON_INPUT= GRAVELON_FRAME_MS="));
    const auto waitFor = [&](const std::string& start, size_t seen, double seconds) {
        return WaitForLines(start, seen, seconds, run);
    };
    ASSERT_TRUE(WaitForPages(0, 600, run)) << "no page shown: " << EventText();
    // The timed worlds, the profile page's OK, the world page's Return, RACE, the opponents' Return.
    ASSERT_TRUE(ClickForNextPage(x, p, 195, 309, Press::Tap, run)) << EventText();
    ASSERT_TRUE(ClickForNextPage(x, p, 556, 432, Press::Tap, run)) << EventText();
    size_t seen = EventsOf("page").size();
    x.TapKey(XK_Return);
    ASSERT_TRUE(WaitForPages(seen, 30, run)) << EventText();
    ASSERT_TRUE(ClickForNextPage(x, p, 558, 438, Press::Tap, run)) << EventText();
    ASSERT_EQ(EventsOf("page").back(), 17) << EventText();
    x.TapKey(XK_Return);
    ASSERT_TRUE(waitFor("phase 10", 0, 600)) << EventText();

    x.Key(XK_Escape, true);
    const bool left = waitFor("phase 11", 0, 60);
    const bool movie = waitFor("movie GameOver", 0, 60);
    x.Key(XK_Escape, false);
    ASSERT_TRUE(left) << "Esc leaves the race once it is over: " << EventText();
    ASSERT_TRUE(movie) << EventText();
    ASSERT_TRUE(waitFor("page 18", 0, 120)) << "the results page: " << EventText();
    seen = EventsOf("page").size();
    x.TapKey(XK_Return);
    ASSERT_TRUE(WaitForPages(seen, 30, run)) << EventText();
    ASSERT_EQ(EventsOf("page").back(), 0) << EventText();
    ASSERT_TRUE(ClickForNextPage(x, p, 450, 349, Press::Tap, run)) << "OPTIONS: " << EventText();
    ASSERT_EQ(EventsOf("page").back(), 1) << EventText();

    for (int tap = 0; tap < 18; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap));
        ASSERT_TRUE(ClickForNextPage(x, p, 308, 253, Press::Tap, run)) << "the display page: " << EventText();
        ASSERT_EQ(EventsOf("page").back(), 2) << EventText();
        seen = LinesStartingWith("page 1");
        x.QuickKey(XK_Escape);
        ASSERT_TRUE(waitFor("page 1", seen, 30)) << "the tap was lost: " << EventText();
    }
    ASSERT_TRUE(ClickForNextPage(x, p, 423, 432, Press::Held, run)) << "options BACK: " << EventText();
    ASSERT_EQ(QuitFromMainPage(x, p, run), 0) << "Quit ends the game: " << output_ << "\nevents: " << EventText();
}

// A rectangle of the screen, right and bottom excluded.
struct Box {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// How the screen shows a grab the game wrote, in the box where the frame should stand, from the
// frame's row `fromRow` down (of the grab's rows): a fault for every screen pixel whose colour lies
// outside the colours of the grab around the place it shows (the grab scaled to the box, filtering's
// neighbours included, widened a little), counted, beyond a share `allowed` of the pixels checked
// (the grab holds the frame's 16-bit colours, the screen the scaled and filtered frame); and black
// all round the box.
std::string ShownUnlikeTheGrab(const ScreenGrab& screen, const Box& frame, const ScreenGrab& grab, int fromRow = 0,
                               double allowed = 0.005) {
    constexpr int kTolerance = 24;
    const float sx = static_cast<float>(grab.width) / static_cast<float>(frame.Width());
    const float sy = static_cast<float>(grab.height) / static_cast<float>(frame.Height());
    const int gw = static_cast<int>(grab.width), gh = static_cast<int>(grab.height);
    int unlike = 0, checked = 0;
    std::string first;
    for (int y = frame.top; y < frame.bottom; ++y) {
        const float gy = (static_cast<float>(y - frame.top) + 0.5f) * sy - 0.5f;
        if (gy < static_cast<float>(fromRow)) continue;
        for (int x = frame.left; x < frame.right; ++x) {
            const float gx = (static_cast<float>(x - frame.left) + 0.5f) * sx - 0.5f;
            const int bx = static_cast<int>(std::floor(gx)), by = static_cast<int>(std::floor(gy));
            Rgb low{255, 255, 255}, high{0, 0, 0};
            for (int yy = std::max(0, by); yy <= std::min(gh - 1, by + 1); ++yy)
                for (int xx = std::max(0, bx); xx <= std::min(gw - 1, bx + 1); ++xx)
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], grab.At(xx, yy)[c]);
                        high[c] = std::max(high[c], grab.At(xx, yy)[c]);
                    }
            const Rgb p = screen.At(x, y);
            ++checked;
            for (int c = 0; c < 3; ++c)
                if (p[c] < low[c] - kTolerance || p[c] > high[c] + kTolerance) {
                    if (unlike++ == 0) first = " the first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    break;
                }
        }
    }
    std::string faults;
    if (unlike > allowed * checked) faults += std::to_string(unlike) + " of " + std::to_string(checked) + " pixels unlike the grab," + first + "; ";
    const int all = static_cast<int>(screen.width) * static_cast<int>(screen.height);
    const int blackAround = screen.Count(0, 0, static_cast<int>(screen.width), static_cast<int>(screen.height), Black) -
                            screen.Count(frame.left, frame.top, frame.right, frame.bottom, Black);
    if (blackAround != all - frame.Width() * frame.Height()) faults += "not black around the frame; ";
    return faults;
}

// The largest box of the mode's proportions on a screen, centred: where the frame stands full screen.
Box FullScreenFrame(int screenWidth, int screenHeight, int modeWidth, int modeHeight) {
    int w = screenWidth, h = screenWidth * modeHeight / modeWidth;
    if (h > screenHeight) h = screenHeight, w = screenHeight * modeWidth / modeHeight;
    const int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
    return {left, top, left + w, top + h};
}

// One set-up: the X screen's size, the mode raced, in a window or full screen.
struct RaceView {
    const char* name;
    bool windowed;
    int screenWidth, screenHeight, modeWidth, modeHeight;
};
void PrintTo(const RaceView& v, std::ostream* os) { *os << v.name; }
class BareXRace : public BareXProgram, public ::testing::WithParamInterface<RaceView> {};

// A race as the player sees it, at the 640 x 480 mode and at the largest, 1280 x 1024 (5:4), the only
// one not 4:3: in a window of the mode's size the whole frame fills the window with no band; full
// screen on a 4:3 screen larger than the mode it stands whole and unstretched (its width over its
// height 1.25), with bands beside it only. The screen shows the picture F12 grabs, and the frozen race
// under the in-race menu stays that picture.
TEST_P(BareXRace, FillsItsWindowAndKeepsItsProportionsFullScreen) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    UseDefaultTrackPack();
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("redvalley.wld", &error, "redvalley.wld")) << error;
    const RaceView& v = GetParam();
    {
        BareXServer x;
        ASSERT_TRUE(x.Start(v.screenWidth, v.screenHeight, &error)) << error;
        ConfigRecord config;
        config.screenWidth = static_cast<uint32_t>(v.modeWidth);
        config.screenHeight = static_cast<uint32_t>(v.modeHeight);
        config.bitsPerPixel = 16;
        StoreSettings(config);
        fs::remove_all(userData_ / "Grabs");
        windowed_ = v.windowed;
        BackgroundRun run(Command("", "'" + (folder_ / "Tracks" / "redvalley.wld").string() + "'", 100000000,
                                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() + " GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
        const std::string mode = std::to_string(v.modeWidth) + " x " + std::to_string(v.modeHeight);
        ASSERT_TRUE(WaitForEvents("display", 0, 600, run)) << "no display: " << output_;
        const std::vector<std::string> events = Events();
        ASSERT_NE(std::find(events.begin(), events.end(), "display " + mode + " x 16"), events.end()) << PagesAndPhases();

        // Where the frame should stand: the whole window, or full screen the box of its proportions.
        Box frame = FullScreenFrame(v.screenWidth, v.screenHeight, v.modeWidth, v.modeHeight);
        if (v.windowed) {
            // Read until the window has the mode's size: the mode's window may still be resizing.
            int left = 0, top = 0, width = 0, height = 0;
            bool found = false;
            for (int attempt = 0; attempt < 600 && !(found && width == v.modeWidth && height == v.modeHeight); ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                found = x.FindWindow(kGameTitle, &left, &top, &width, &height);
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(width, v.modeWidth);
            EXPECT_EQ(height, v.modeHeight);
            frame = {left, top, left + width, top + height};
        } else {
            EXPECT_EQ(frame.Width() * 4, frame.Height() * 5) << "unstretched: 1.25 times as wide as high";
            EXPECT_EQ(frame.top, 0) << "bands beside the frame only";
        }
        // Keys go to the window under the pointer. The world named on the command line is raced at once.
        x.MovePointerTo((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        const auto raced = [&] {
            const std::vector<int> phases = EventsOf("phase");
            return std::find(phases.begin(), phases.end(), 8) != phases.end();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (std::chrono::steady_clock::now() < deadline && run.Running() && !raced())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(raced()) << "the race runs: " << PagesAndPhases() << "\n" << RunState(run) << ": " << (ReadOutput(), output_);

        // Paused, so that the picture holds still, then grabbed once it does: the camera still eases
        // towards its place for some frames while the race is held, and a busy machine shows those
        // frames late.
        x.TapKey(XK_c);
        {
            uint32_t w = 0, h = 0;
            std::vector<uint8_t> before, now;
            bool still = false;
            for (int attempt = 0; attempt < 300 && !still; ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!x.Grab(&w, &h, &now)) break;
                still = attempt > 0 && now == before;
                before.swap(now);
            }
        }
        x.TapKey(XK_F12);
        // The grab file read once it is whole, and kept beside the screens read back.
        const auto loadGrab = [&](const std::string& file, const std::string& keepAs, ScreenGrab* out) {
            for (int attempt = 0; attempt < 600 && !out->Load(userData_ / "Grabs" / file); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (out->width == 0) return false;
            fs::create_directories(fs::path(GRAVELON_BINARY_DIR) / "xvfb_screens");
            fs::copy_file(userData_ / "Grabs" / file, fs::path(GRAVELON_BINARY_DIR) / "xvfb_screens" / (keepAs + "_grab.bmp"),
                          fs::copy_options::overwrite_existing);
            return true;
        };
        ScreenGrab grab;
        ASSERT_TRUE(loadGrab("PIC0000.BMP", v.name, &grab)) << "no grab: " << output_;
        ASSERT_EQ(grab.width, static_cast<uint32_t>(v.modeWidth));
        ASSERT_EQ(grab.height, static_cast<uint32_t>(v.modeHeight));
        EXPECT_EQ(UncoveredScene(grab), "") << "the race's scene covers the grab";

        // The screen read (kept as `name`) until it shows a grab where the frame should stand, at most
        // half a minute: the grab is written before the frame is shown. What still differs.
        const auto shownLike = [&](const std::string& name, const ScreenGrab& g, int fromRow = 0, double allowed = 0.005) {
            ScreenGrab screen;
            std::string faults = "no screen";
            for (int attempt = 0; attempt < 60 && !faults.empty(); ++attempt) {
                if (!GrabScreen(x, name, &screen)) return std::string("the screen cannot be read");
                faults = ShownUnlikeTheGrab(screen, frame, g, fromRow, allowed);
                if (!faults.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            return faults;
        };
        // The screen shows that picture where the frame should stand.
        EXPECT_EQ(shownLike(v.name, grab), "") << "see build/xvfb_screens/" << v.name << ".bmp";

        // The in-race menu over the frozen race (the menu opens only while the race runs: resumed
        // and left at once, a frame or so later): below its buttons the same picture, the timers and
        // the riders' dots on the map aside; and the screen is the grab F12 takes under the menu.
        const size_t pages = EventsOf("page").size();
        x.TapKey(XK_c);
        x.TapKey(XK_Escape);
        ASSERT_TRUE(WaitForPages(pages, 60, run)) << "no in-race menu: " << PagesAndPhases();
        ASSERT_EQ(EventsOf("page").back(), 8) << PagesAndPhases();
        const std::string menuName = std::string(v.name) + "_in_race_menu";
        EXPECT_EQ(shownLike(menuName, grab, v.modeHeight * 300 / 480, 0.03), "")
            << "see build/xvfb_screens/" << menuName << ".bmp";
        x.TapKey(XK_F12);
        ScreenGrab menuGrab;
        ASSERT_TRUE(loadGrab("PIC0001.BMP", menuName, &menuGrab)) << "no grab under the menu: " << output_;
        EXPECT_EQ(shownLike(menuName, menuGrab), "") << "see build/xvfb_screens/" << menuName << ".bmp";

        // Retired from the race: its results, the main page and Quit.
        const float sx = static_cast<float>(frame.Width()) / 640.0f, sy = static_cast<float>(frame.Height()) / 480.0f;
        const Placement p{v.name, v.windowed, frame.left, frame.top, sx, sy};
        ASSERT_TRUE(ClickForNextPage(x, p, 208, 194, Press::Tap, run)) << "retire: " << PagesAndPhases();
        for (int attempt = 0; attempt < 20 && EventsOf("page").back() != 0; ++attempt) {
            const size_t seen = EventsOf("page").size();
            x.TapKey(XK_Return);
            WaitForPages(seen, 10, run);
        }
        ASSERT_EQ(EventsOf("page").back(), 0) << PagesAndPhases();
        ASSERT_EQ(QuitFromMainPage(x, p, run), 0) << "Quit ends the game: " << output_ << "\n" << PagesAndPhases();
    }
}

INSTANTIATE_TEST_SUITE_P(Views, BareXRace,
                         ::testing::Values(RaceView{"race_window_640x480", true, 1280, 1024, 640, 480},
                                           RaceView{"race_window_1280x1024", true, 1280, 1024, 1280, 1024},
                                           RaceView{"race_full_screen_1280x1024_on_1600x1200", false, 1600, 1200,
                                                    1280, 1024}),
                         [](const ::testing::TestParamInfo<RaceView>& view) { return std::string(view.param.name); });

// What a frame of the world chooser shows against the size the X server gives its window: empty when
// it is drawn for that size with its buttons whole. The chooser's panel has a one-pixel frame along
// its edges: drawn for another size than the window has, the frame lies elsewhere or is cut off (and
// rows the drawing does not reach stay black). The lowest thing drawn is the row of OK and Cancel, two
// buttons in the window's right half, a few rows above the bottom edge; `cancel` is a point inside
// Cancel, the rightmost, a little inside its right edge (window coordinates).
std::string ChooserFrameFaults(const WindowPicture& shown, int* cancelX, int* cancelY) {
    const int w = shown.width, h = shown.height;
    if (w < 40 || h < 40) return "a window of " + std::to_string(w) + " x " + std::to_string(h) + "; ";
    std::string faults;
    const uint32_t frame = shown.At(0, 0);
    bool framed = frame != 0 && shown.At(1, 1) != frame && shown.At(w - 2, h - 2) != frame;
    for (int x = 0; x < w && framed; ++x) framed = shown.At(x, 0) == frame && shown.At(x, h - 1) == frame;
    for (int y = 0; y < h && framed; ++y) framed = shown.At(0, y) == frame && shown.At(w - 1, y) == frame;
    if (!framed) faults += "the panel's frame is not along the window's edges: drawn for another size; ";
    // A row is empty when it is one colour inside the window's edges (its frame's corners left out).
    constexpr int kEdge = 8;
    const auto rowUniform = [&](int y) {
        for (int x = kEdge; x < w - kEdge; ++x)
            if (shown.At(x, y) != shown.At(kEdge, y)) return false;
        return true;
    };
    int lowestDrawn = -1;
    for (int y = h - 1; y >= h - 80 && lowestDrawn < 0; --y)
        if (!rowUniform(y)) lowestDrawn = y;
    if (lowestDrawn < 0) return faults + "no buttons at the bottom; ";
    if (lowestDrawn > h - 5) faults += "the buttons reach the window's bottom edge: cut off; ";
    const int buttonRow = lowestDrawn - 4;
    const uint32_t background = shown.At(kEdge, buttonRow);
    int cancelRight = 0, buttons = 0;
    for (int x = w / 2; x < w - kEdge; ++x) {
        const bool drawn = shown.At(x, buttonRow) != background;
        if (drawn && shown.At(x - 1, buttonRow) == background) ++buttons;
        if (drawn) cancelRight = x;
    }
    if (buttons != 2) faults += std::to_string(buttons) + " buttons at the bottom, not OK and Cancel; ";
    *cancelX = cancelRight - 12;
    *cancelY = buttonRow;
    return faults;
}

// /NOMENU: the file chooser asking for the world opens in a window of its own before the game's. From
// its first frame on it is drawn for the size its window has, its OK and Cancel buttons whole at its
// bottom, also when the game's folder, which it shows on its first line, is long enough to wrap there
// (its window is then taller than its template), and on the smallest screen the game runs on, 640 x 480,
// where its window lies wholly on the screen. Its Cancel, clicked where the screen shows it, then ends
// the program without opening the game.
TEST_F(BareXProgram, TheWorldChooserShowsItsButtonsWhole) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    const fs::path fixtureFolder = folder_;
    const fs::path wrapping = fixtureFolder / "a_game_folder_whose_name_is_long_enough" / "that_the_chooser_wraps_its_path";
    struct ChooserRun {
        const char* name;
        fs::path gameFolder;
        int screenWidth, screenHeight;
    };
    for (const ChooserRun& chooser : {ChooserRun{"world_chooser", fixtureFolder, kScreenWidth, kScreenHeight},
                                      ChooserRun{"world_chooser_wrapping", wrapping, kScreenWidth, kScreenHeight},
                                      ChooserRun{"world_chooser_wrapping_640x480", wrapping, 640, 480}}) {
        const std::string name = chooser.name;
        const fs::path& gameFolder = chooser.gameFolder;
        SCOPED_TRACE(name);
        if (gameFolder != fixtureFolder) {
            fs::create_directories(gameFolder / "Tracks");
            for (const char* file : {"Kestrun", "Kestrun.dat", "Tracks.dat"})
                fs::copy_file(fixtureFolder / file, gameFolder / file, fs::copy_options::overwrite_existing);
        }
        folder_ = gameFolder;
        BareXServer x;
        std::string why;
        ASSERT_TRUE(x.Start(chooser.screenWidth, chooser.screenHeight, &why)) << why;
        ShownFrames frames;
        ASSERT_TRUE(frames.Start(x.Name(), &why)) << why;
        StoreSettings(ConfigRecord{});
        BackgroundRun run(Command("", "/NOMENU", 100000000,
                                  "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Name() + " GRAVELON_HEADLESS=0 GRAVELON_INPUT="));
        // Each frame that reaches the screen, read as it arrives, from the first that draws anything.
        WindowPicture shown;
        std::string faults;
        int checked = 0, cancelX = 0, cancelY = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (checked < 20 && std::chrono::steady_clock::now() < deadline && run.Running()) {
            if (!frames.WaitForDrawing(1) || !frames.Read(kGameTitle, &shown) || shown.AllBlack()) continue;
            const std::string frameFaults = ChooserFrameFaults(shown, &cancelX, &cancelY);
            if (!frameFaults.empty() && faults.empty()) {
                faults = "frame " + std::to_string(checked) + ": " + frameFaults;
                KeepPicture(shown, name + "_faulty_frame");
            }
            ++checked;
        }
        ASSERT_EQ(checked, 20) << "no chooser drawn: " << (ReadOutput(), output_);
        EXPECT_EQ(faults, "") << "see build/xvfb_screens/" << name << "_faulty_frame.bmp";
        EXPECT_TRUE(shown.left >= 0 && shown.top >= 0 && shown.left + shown.width <= chooser.screenWidth &&
                    shown.top + shown.height <= chooser.screenHeight)
            << "off the screen: " << shown.width << " x " << shown.height << " at (" << shown.left << ", " << shown.top << ")";

        // Cancel clicked (pressed, held 0.1 s, let go) where the screen shows it, read again before each
        // click once two frames in a row show the same.
        int code = -1;
        for (int attempt = 0; attempt < 4 && code == -1; ++attempt) {
            WindowPicture settled;
            bool same = false;
            for (int read = 0; read < 100 && !same && run.Running(); ++read) {
                settled = shown;
                same = frames.WaitForDrawing(5) && frames.Read(kGameTitle, &shown) && shown.rgb == settled.rgb &&
                       shown.left == settled.left && shown.top == settled.top;
            }
            if (!run.Running()) break;
            ASSERT_TRUE(same) << "the chooser never settled";
            KeepPicture(shown, name);
            ASSERT_EQ(ChooserFrameFaults(shown, &cancelX, &cancelY), "") << "see build/xvfb_screens/" << name << ".bmp";
            x.MovePointerTo(shown.left + cancelX, shown.top + cancelY);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            x.LeftButton(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            x.LeftButton(false);
            code = run.Wait(30);
        }
        ReadOutput();
        EXPECT_EQ(code, 0) << "Cancel ends the game: " << output_;
        EXPECT_EQ(EventsOf("page").size(), 0u) << "the game's menus never open";
    }
    folder_ = fixtureFolder;
}

}  // namespace

}  // namespace kes::testing
