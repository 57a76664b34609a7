// QV on a bare X server (Xvfb, no window manager), used with the pointer as a track maker uses it: a
// plug-in's panel button clicked through XTest opens its file chooser, drawn by QV itself; the file
// clicked in the chooser's list and its OK button load the sky, which the viewports then show. The
// question before flattening the landscape reaches the screen, as the system's box where the X server
// has its core fonts and in QV's own window where it has none, and its Cancel clicked keeps the hills;
// where it can be shown nowhere it is refused. And QV ends within half a second of SIGTERM whatever it
// is doing: idle, inside its welcome box, a modal dialog, a file chooser or a message box, without
// writing the world it opened. Save As writes the name typed into its chooser, and asks before it
// replaces another world: No clicked keeps it. A box QV draws hides the viewports beneath it and, closed
// over the plug-ins' empty panel place, leaves nothing there. The screens are kept in the build folder's
// xvfb_screens/.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "editor/app/AppDisplay.h"
#include "editor/app/EditorApp.h"
#include "editor/app/Layout.h"
#include "game/frontend/flow/tests/BareXServer.h"
#include "platform/bytes/ByteIO.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/registry/RegistryStore.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using kes::testing::BackgroundRun;
using kes::testing::BareXServer;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// QV's 800 x 600 window, centred on the screen by the video layer (there is no window manager).
constexpr int kWindowLeft = (kScreenWidth - 800) / 2, kWindowTop = (kScreenHeight - 600) / 2;
// The plug-in panel below the menu bar and the toolbar (28 pixels), right of the viewports.
const PixelRect kPanel = ComputeLayout(800, static_cast<int>(plat::gui::kMenuBarHeight) + 28, 578, -1).panel;
// A modal dialog's window stands at (120, 100) in QV's window, its controls inside ImGui's window
// padding of 8.
constexpr int kDialogLeft = 120 + 8, kDialogTop = 100 + 8;
// The colours QV's GUI fills a list box and a button with.
constexpr uint8_t kListFill[3] = {43, 43, 43}, kButtonFill[3] = {55, 63, 97};

// QV ends within this many seconds of SIGTERM, whatever is open.
constexpr double kPromptEnd = 0.5;

// The dusk colour of the sky picture (red, green, blue).
constexpr uint8_t kDusk[3] = {0xF3, 0xB0, 0x6B};

// The colours of a button's face: SDL's box on X11, and a button of QV's own dialogs.
constexpr uint8_t kSdlButtonFace[3] = {105, 102, 99};

// The middle of the rightmost button (the Cancel of an OK / Cancel box) in the screen's rectangle
// [left, right) x [top, bottom), found by its face colour: the rows where the face is widest, and on
// them the last stretch of that colour (the letters of a label break a stretch by a few pixels only).
bool FindRightmostButton(const std::vector<uint8_t>& rgba, const uint8_t face[3], int left, int top, int right, int bottom,
                         int* x, int* y) {
    if (rgba.empty()) return false;
    const auto isFace = [&](int px, int py) {
        const uint8_t* p = &rgba[(static_cast<size_t>(py) * kScreenWidth + static_cast<size_t>(px)) * 4];
        return p[0] == face[0] && p[1] == face[1] && p[2] == face[2];
    };
    std::vector<int> widths;
    int widest = 0;
    for (int py = top; py < bottom; ++py) {
        int n = 0;
        for (int px = left; px < right; ++px) n += isFace(px, py);
        widths.push_back(n);
        widest = std::max(widest, n);
    }
    if (widest < 40) return false;
    std::vector<int> rows;
    for (int py = top; py < bottom; ++py)
        if (widths[static_cast<size_t>(py - top)] * 10 >= widest * 9) rows.push_back(py);
    const int row = rows[rows.size() / 2];
    int lastStart = -1, lastEnd = -1, gap = 0;
    for (int px = left; px < right; ++px) {
        if (isFace(px, row)) {
            if (lastEnd < 0 || gap > 4) lastStart = px;
            lastEnd = px;
            gap = 0;
        } else {
            ++gap;
        }
    }
    if (lastEnd - lastStart < 30) return false;
    *x = (lastStart + lastEnd) / 2;
    *y = row;
    return true;
}

class QvBareX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kes::testing::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
        // A short name: the file chooser shows the folder's path on one line only while it is short
        // enough, and the clicks below are made where its controls stand then.
        static int made = 0;
        dir = fs::temp_directory_path() / ("qvx_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
        fs::remove_all(dir);
        fs::create_directories(dir / "plugins");
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / "sky.qv", dir / "plugins" / "sky.qv");
        // The welcome dialog was seen before: QV starts idle.
        ASSERT_TRUE(WelcomeSeen(true));
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 64 * 64; ++i) rgba.insert(rgba.end(), {kDusk[0], kDusk[1], kDusk[2], 255});
        ASSERT_TRUE(WriteBmp24((dir / "dusk.bmp").string(), rgba, 64, 64));
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Records in the test's registry whether the welcome box of a first start was seen (QV then starts
    // idle) or not (QV starts inside it).
    bool WelcomeSeen(bool seen) {
        plat::RegistryStore store((dir / "registry").string());
        uint8_t once[4];
        plat::StoreU32(once, seen ? 1 : 0);
        return store.SetValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kEditorKey), "DialogOnce", plat::REG_DWORD, once) ==
               plat::RegStatus::Ok;
    }

    // QV on the X server (the test's own when none is given) in the test's folder, with the script given
    // (none when empty), more variables of the environment and the plug-ins of a folder.
    std::unique_ptr<BackgroundRun> StartQv(const std::string& script, const std::string& world = "",
                                           const std::string& env = "", const std::string& plugins = "plugins",
                                           BareXServer* server = nullptr) {
        std::string input;
        if (!script.empty()) {
            std::ofstream(dir / "script.txt") << script;
            input = " GRAVELON_INPUT=script.txt";
        }
        fs::remove(dir / "events.log");
        return std::make_unique<BackgroundRun>(
            "cd '" + dir.string() + "' && exec env DISPLAY=" + (server ? server : &x)->Name() +
            " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GRAVELON_HEADLESS=0 GRAVELON_REGISTRY=registry"
            " GRAVELON_EVENT_LOG=events.log" + input + " " + env + " '" + QV_PROGRAM + "' --plugins " + plugins + " " +
            world + " > qv.log 2>&1");
    }

    // How many lines of QV's event log are `line`.
    size_t Events(const std::string& line) {
        std::ifstream in(dir / "events.log");
        size_t n = 0;
        for (std::string l; std::getline(in, l);) n += l == line;
        return n;
    }
    // Waits (at most a minute) until the event log holds `line` `count` times.
    bool WaitForEvent(const std::string& line, size_t count, BackgroundRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Events(line) >= count) return true;
            if (!run.Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits (at most a minute) for a line of the event log starting with `prefix`.
    bool WaitForLineStarting(const std::string& prefix, BackgroundRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(dir / "events.log");
            for (std::string l; std::getline(in, l);)
                if (l.rfind(prefix, 0) == 0) return true;
            if (!run.Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits for "display ..." once the window is up.
    bool WaitForStart(BackgroundRun& run) { return WaitForLineStarting("display ", run); }

    // A click at a point of QV's window as a mouse makes it; the pauses let QV's frames see each step.
    void Click(int windowX, int windowY, BareXServer* server = nullptr) {
        BareXServer& on = server ? *server : x;
        on.MovePointerTo(kWindowLeft + windowX, kWindowTop + windowY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on.LeftButton(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on.LeftButton(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // A right click at a point of QV's window, pressed as the pointer arrives there (a quick hand, or
    // a window that never saw the pointer move: QV may not have drawn a frame with the pointer there).
    void RightClick(int windowX, int windowY) {
        x.MovePointerTo(kWindowLeft + windowX, kWindowTop + windowY);
        x.RightButton(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x.RightButton(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    // A left drag from a point of QV's window, ten steps of (stepX, stepY) as a hand moves a mouse.
    void Drag(int windowX, int windowY, int stepX, int stepY) {
        x.MovePointerTo(kWindowLeft + windowX, kWindowTop + windowY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.LeftButton(true);
        for (int step = 0; step < 10; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            x.MovePointerBy(stepX, stepY);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.LeftButton(false);
    }

    // The screen (RGBA, kScreenWidth wide), kept as a picture to look at; empty when it cannot be read.
    std::vector<uint8_t> Screen(const std::string& name, BareXServer* server = nullptr) {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (!(server ? server : &x)->Grab(&w, &h, &rgba) || w != kScreenWidth || h != kScreenHeight) return {};
        const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "xvfb_screens";
        fs::create_directories(keep);
        WriteBmp24((keep / ("qv_" + name + ".bmp")).string(), rgba, static_cast<int>(w), static_cast<int>(h));
        return rgba;
    }

    // The screen grabbed (and kept as `name`) until `shows` holds for it, at most half a minute: QV
    // draws what a step brought at its next frame, which a loaded machine delays. The last screen.
    template <class Test>
    std::vector<uint8_t> ScreenOnce(const std::string& name, Test shows, BareXServer* server = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<uint8_t> rgba;
        for (;;) {
            rgba = Screen(name, server);
            if ((!rgba.empty() && shows(rgba)) || std::chrono::steady_clock::now() > deadline) return rgba;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // What `find` reads from the screen (kept as `name`), once two grabs in a row give the same answer,
    // at most half a minute: QV may still be drawing what a step brought, or laying out a window it
    // has just resized, and a click is aimed only at a place that stays put. Nothing when it never
    // settles.
    template <class Find>
    auto Settled(const std::string& name, Find find, BareXServer* server = nullptr) -> decltype(find(std::vector<uint8_t>{})) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        decltype(find(std::vector<uint8_t>{})) last;
        for (;;) {
            const std::vector<uint8_t> rgba = Screen(name, server);
            auto now = rgba.empty() ? decltype(last){} : find(rgba);
            if (now && last && *now == *last) return now;
            if (std::chrono::steady_clock::now() > deadline) return {};
            last = std::move(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // The screen once it holds still (two grabs in a row alike), or the last grab when it never does:
    // a picture to compare later ones with.
    std::vector<uint8_t> StillScreen(const std::string& name) {
        const auto still = Settled(name, [](const std::vector<uint8_t>& rgba) { return std::optional(rgba); });
        return still ? *still : Screen(name);
    }

    // Where the file chooser QV drew shows the first line of its file list and the middle of its OK
    // button (the left one of the two at its foot), in QV's window. They are found in the picture, as
    // the chooser's lines above the list (the folder's path) wrap when the path is long.
    bool FindChooserParts(const std::vector<uint8_t>& rgba, int* firstLineX, int* firstLineY, int* okX, int* okY) {
        if (rgba.empty()) return false;
        const auto is = [&](int wx, int wy, const uint8_t colour[3]) {
            const uint8_t* p = &rgba[(static_cast<size_t>(kWindowTop + wy) * kScreenWidth + static_cast<size_t>(kWindowLeft + wx)) * 4];
            return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
        };
        int listTop = -1;
        for (int y = kDialogTop; y < 590 && listTop < 0; ++y)
            if (is(kDialogLeft + 200, y, kListFill)) listTop = y;
        if (listTop < 0) return false;
        *firstLineX = kDialogLeft + 40;
        *firstLineY = listTop + 8;
        for (int y = 590; y > listTop; --y)
            for (int px = kDialogLeft + 200; px < 560; ++px)
                if (is(px, y, kButtonFill)) {
                    int top = y;
                    while (top > listTop && is(px + 4, top - 1, kButtonFill)) --top;
                    *okX = px + 12;
                    *okY = (top + y) / 2;
                    return true;
                }
        return false;
    }

    // The middle of the chooser's "File name:" field, in QV's window, given its OK button's middle: above
    // OK lie the "Files of type:" box and then the field, both filled as the list is (the lines above the
    // list wrap with the folder's path, what lies below it does not).
    bool FindNameField(const std::vector<uint8_t>& rgba, int okY, int* x, int* y) {
        if (rgba.empty()) return false;
        const int column = kDialogLeft + 200;
        const auto filled = [&](int wy) {
            const uint8_t* p = &rgba[(static_cast<size_t>(kWindowTop + wy) * kScreenWidth + static_cast<size_t>(kWindowLeft + column)) * 4];
            return p[0] == kListFill[0] && p[1] == kListFill[1] && p[2] == kListFill[2];
        };
        int wy = okY;
        for (int stretch = 0; stretch < 2; ++stretch) {
            while (wy > kDialogTop && !filled(wy)) --wy;
            const int bottom = wy;
            while (wy > kDialogTop && filled(wy)) --wy;
            if (wy <= kDialogTop) return false;
            *x = column;
            *y = (bottom + wy) / 2;
        }
        return true;
    }

    // Text typed key by key as a keyboard types it into the window under the pointer (letters, digits
    // and '.'; capitals with Shift held).
    void Type(const std::string& text, BareXServer& server) {
        for (char c : text) {
            const bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
            const std::string name = c == '.' ? "period" : std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (capital) server.Key(XK_Shift_L, true);
            server.TapKey(XStringToKeysym(name.c_str()));
            if (capital) server.Key(XK_Shift_L, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Waits (at most a minute) until QV's own box is drawn in its window; the middle of its rightmost
    // button (Cancel, or No), in screen pixels.
    bool WaitForOwnBox(const std::string& name, BareXServer& server, BackgroundRun& run, int* cancelX, int* cancelY) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto cancel = Settled(name, [&](const std::vector<uint8_t>& rgba) {
                std::pair<int, int> at;
                return FindOwnBoxButton(rgba, &at.first, &at.second) ? std::optional(at) : std::nullopt;
            }, &server);
            if (cancel) {
                std::tie(*cancelX, *cancelY) = *cancel;
                return true;
            }
            if (!run.Running()) return false;
        }
        return false;
    }
    // Whether a box QV drew in its window shows, and where its rightmost button is.
    static bool FindOwnBoxButton(const std::vector<uint8_t>& rgba, int* x, int* y) {
        return FindRightmostButton(rgba, kButtonFill, kWindowLeft, kWindowTop + 100, kWindowLeft + kPanel.left,
                                   kWindowTop + 580, x, y);
    }

    // The number of pixels of QV's viewports in the dusk colour.
    int DuskPixels(const std::string& name) {
        const std::vector<uint8_t> rgba = Screen(name);
        if (rgba.empty()) return -1;
        const uint32_t w = kScreenWidth;
        int dusk = 0;
        for (int y = kWindowTop + 50; y < kWindowTop + 570; ++y)
            for (int px = kWindowLeft; px < kWindowLeft + kPanel.left; ++px) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + static_cast<size_t>(px)) * 4];
                dusk += std::abs(p[0] - kDusk[0]) < 12 && std::abs(p[1] - kDusk[1]) < 12 && std::abs(p[2] - kDusk[2]) < 12;
            }
        return dusk;
    }

    // Sends SIGTERM and waits (generously) for QV to end; its exit code, and in *seconds how long it took.
    int Terminate(BackgroundRun& run, double* seconds) {
        const auto sent = std::chrono::steady_clock::now();
        if (!run.Signal(SIGTERM)) return -1;  // already ended: its id is no longer QV's to signal
        const int code = run.Wait(30);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        return code;
    }
    // QV ended in order (not through its watchdog) within kPromptEnd of the signal, as it timed itself
    // in its event log: the test's own clock also counts the time a loaded machine keeps it waiting.
    void ExpectEndedInOrderPromptly() {
        const std::string log = Log(), events = EventLog();
        EXPECT_NE(log.find("the world was not saved"), std::string::npos) << log;
        EXPECT_EQ(log.find("still busy"), std::string::npos) << "ended by the watchdog\n" << log;
        const std::string said = "ended in order ";
        const size_t at = events.find(said);
        ASSERT_NE(at, std::string::npos) << events;
        const long ms = std::atol(events.c_str() + at + said.size());
        std::printf("QV ended in order %ld ms after the signal\n", ms);
        EXPECT_LT(ms, kPromptEnd * 1000) << events;
    }
    std::string EventLog() {
        std::ifstream in(dir / "events.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Log() {
        std::ifstream in(dir / "qv.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    BareXServer x;
    fs::path dir;
};

// "Load Sky" in the sky plug-in's panel: at (12, 24), 84 x 22 pixels.
constexpr int kLoadSkyX = 12 + 42, kLoadSkyY = 24 + 11;
// "Reset" beside it: at (104, 24), 84 x 22.
constexpr int kResetSkyX = 104 + 42;

TEST_F(QvBareX, APanelButtonClickedWithThePointerOpensItsChooserAndTheSkyItLoadsIsDrawn) {
    // A world saved before, which QV opens; the sky plug-in's panel is opened by its toolbar command. A
    // file of the user's under the name earlier versions gave their temporary file stays as it is.
    std::ofstream(dir / "w.wld.saving") << "the user's";
    {
        std::ofstream(dir / "save.txt") << "1 files w.wld\n2 command 40094\n";
        const std::string save = "cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                 "ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_QUIT_AFTER_FRAMES=4 GRAVELON_INPUT=save.txt '" +
                                 QV_PROGRAM + "' --plugins plugins > save.log 2>&1";
        ASSERT_EQ(std::system(save.c_str()), 0);
    }
    std::ifstream savedFile(dir / "w.wld", std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(savedFile)), std::istreambuf_iterator<char>());
    ASSERT_GT(saved.size(), 8u);

    std::unique_ptr<BackgroundRun> qv = StartQv("2 command 8000\n", "w.wld");
    ASSERT_TRUE(WaitForLineStarting("panel ", *qv)) << Log();
    EXPECT_LT(DuskPixels("before_sky"), 100);

    // The button pressed and released on the panel; the chooser QV draws lists dusk.bmp first (the only
    // picture of the folder); it is clicked, then OK.
    Click(kPanel.left + 4 + kLoadSkyX, kPanel.top + 4 + kLoadSkyY);
    ASSERT_TRUE(WaitForEvent("dialog Load Texture", 1, *qv)) << "no chooser, or QV ended:\n" << Log();
    const auto parts = Settled("chooser_parts", [&](const std::vector<uint8_t>& rgba) {
        std::array<int, 4> at{};
        return FindChooserParts(rgba, &at[0], &at[1], &at[2], &at[3]) ? std::optional(at) : std::nullopt;
    });
    ASSERT_TRUE(parts) << "no file list or OK button that stays put in the chooser's picture";
    const auto [lineX, lineY, okX, okY] = *parts;
    EXPECT_LT(DuskPixels("sky_chooser"), 100);
    Click(lineX, lineY);  // the list's first line
    Click(okX, okY);      // OK
    int dusk = 0;
    for (int tries = 0; tries < 100 && dusk < 20000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dusk = DuskPixels("sky_loaded");
    }
    EXPECT_GE(dusk, 20000) << "the perspective viewports show the sky\n" << Log();

    // Clicked again, the chooser opens again; SIGTERM ends QV inside it, leaving the world file as it was.
    Click(kPanel.left + 4 + kLoadSkyX, kPanel.top + 4 + kLoadSkyY);
    ASSERT_TRUE(WaitForEvent("dialog Load Texture", 2, *qv)) << Log();
    double seconds = 0;
    EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
    std::printf("QV ended %.3f s after SIGTERM inside the file chooser\n", seconds);
    ExpectEndedInOrderPromptly();
    std::ifstream after(dir / "w.wld", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), saved);
    std::ifstream users(dir / "w.wld.saving");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(users)), std::istreambuf_iterator<char>()), "the user's");
}

// How many pixels of the window's rectangle [left, right) x [top, bottom) differ between two screens.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int left, int top, int right, int bottom) {
    if (a.size() != b.size() || a.empty()) return -1;
    int n = 0;
    for (int y = kWindowTop + top; y < kWindowTop + bottom; ++y)
        for (int px = kWindowLeft + left; px < kWindowLeft + right; ++px) {
            const size_t at = (static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(px)) * 4;
            n += a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
        }
    return n;
}

TEST_F(QvBareX, TheFirstClickIntoAViewportAfterThePanelReachesIt) {
    // The sky's panel open and the Rotate tool chosen (F3); the panel's Reset button (which opens
    // nothing) clicked with the pointer, which then goes straight into a viewport and clicks there.
    std::unique_ptr<BackgroundRun> qv = StartQv("2 command 8000\n3 key F3 down\n4 key F3 up\n");
    ASSERT_TRUE(WaitForLineStarting("panel ", *qv)) << Log();
    Click(kPanel.left + 4 + kResetSkyX, kPanel.top + 4 + kLoadSkyY);
    const std::vector<uint8_t> before = StillScreen("before_viewport_menu");
    ASSERT_FALSE(before.empty());

    // The first right click into the top left viewport opens its menu, below and right of the pointer.
    constexpr int kAtX = 100, kAtY = 120;
    RightClick(kAtX, kAtY);
    const auto menuArea = [&](const std::vector<uint8_t>& rgba) {
        return Differing(before, rgba, kAtX + 4, kAtY + 4, kAtX + 100, kAtY + 200);
    };
    const std::vector<uint8_t> menu = ScreenOnce("viewport_menu", [&](const auto& rgba) { return menuArea(rgba) > 10000; });
    EXPECT_GT(menuArea(menu), 10000) << "no menu\n" << Log();
    x.MovePointerTo(kWindowLeft + 400, kWindowTop + 10);  // off the menu, then closed by a click outside it
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.LeftButton(true);
    x.LeftButton(false);
    const std::vector<uint8_t> closed = ScreenOnce("viewport_menu_closed", [&](const auto& rgba) { return menuArea(rgba) < 2000; });
    ASSERT_LT(menuArea(closed), 2000) << "the menu stays\n" << Log();

    // Back to the panel, then the first left drag in the viewport with the Rotate tool turns its camera.
    Click(kPanel.left + 4 + kResetSkyX, kPanel.top + 4 + kLoadSkyY);
    const std::vector<uint8_t> still = StillScreen("before_drag");
    Drag(kAtX, kAtY, 0, 8);
    const PixelRect& v = ComputeLayout(800, static_cast<int>(plat::gui::kMenuBarHeight) + 28, 578, -1).viewports[0];
    const auto viewMoved = [&](const std::vector<uint8_t>& rgba) {
        return Differing(still, rgba, v.left + 2, v.top + 2, v.right - 2, v.bottom - 2);
    };
    const std::vector<uint8_t> moved = ScreenOnce("after_drag", [&](const auto& rgba) { return viewMoved(rgba) > 1000; });
    EXPECT_GT(viewMoved(moved), 1000) << "the view did not move\n" << Log();
    double seconds = 0;
    EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
}

// Idle, inside the welcome box of a first start (also with a world named to open after it, whose
// reading takes the busy plug-in three seconds: it is not begun), and inside a modal dialog (Settings'
// "Change Editor Settings", opened by its command).
TEST_F(QvBareX, SigtermEndsQvPromptlyIdleInTheWelcomeBoxAndInsideAModalDialog) {
    fs::create_directories(dir / "busy");
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "busy_test.qv", dir / "busy" / "busy_test.qv");
    {
        std::ofstream(dir / "save.txt") << "1 files slow.wld\n1 command 40094\n";
        const std::string save = "cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                 "ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_QUIT_AFTER_FRAMES=4 GRAVELON_INPUT=save.txt '" +
                                 QV_PROGRAM + "' --plugins busy > save.log 2>&1";
        ASSERT_EQ(std::system(save.c_str()), 0);
        ASSERT_TRUE(fs::exists(dir / "slow.wld"));
    }
    struct State {
        const char* name;
        const char* script;
        const char* waitFor;
        bool firstStart;
        const char* world = "";
        const char* plugins = "plugins";
    };
    for (const State& state : {State{"idle", "", "ready", false},
                               State{"welcome box", "", "dialog Welcome to QV", true},
                               State{"welcome box, a world to open next", "", "dialog Welcome to QV", true, "slow.wld", "busy"},
                               State{"modal dialog", "2 command 40044\n", "dialog Change Editor Settings", false}}) {
        SCOPED_TRACE(state.name);
        ASSERT_TRUE(WelcomeSeen(!state.firstStart));
        std::unique_ptr<BackgroundRun> qv = StartQv(state.script, state.world, "", state.plugins);
        ASSERT_TRUE(WaitForEvent(state.waitFor, 1, *qv)) << Log();
        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
        std::printf("QV ended %.3f s after SIGTERM, %s\n", seconds, state.name);
        ExpectEndedInOrderPromptly();
    }
}

// A run asked to end after a number of frames does not wait for an answer to the welcome box of a first
// start: the box's frames count, and it is closed as cancelled (it shows again next time).
TEST_F(QvBareX, TheWelcomeBoxDoesNotOutlastTheFramesARunAskedFor) {
    ASSERT_TRUE(WelcomeSeen(false));
    std::unique_ptr<BackgroundRun> qv = StartQv("", "", "GRAVELON_QUIT_AFTER_FRAMES=10");
    EXPECT_EQ(qv->Wait(60), 0) << Log();
    EXPECT_EQ(Events("dialog Welcome to QV"), 1u) << EventLog();
    plat::RegValue value;
    ASSERT_EQ(plat::RegistryStore((dir / "registry").string()).QueryValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kEditorKey), "DialogOnce", value), plat::RegStatus::Ok);
    ASSERT_GE(value.data.size(), 4u);
    EXPECT_EQ(plat::LoadU32(value.data.data()), 0u);
}

// Whether every pixel of the screen's rectangle [left, right) x [top, bottom) has one colour; if not,
// `why` names the first one that differs from the rectangle's first.
bool OneColour(const std::vector<uint8_t>& rgba, int left, int top, int right, int bottom, std::string* why) {
    if (rgba.empty()) return *why = "no screen", false;
    const auto at = [&](int px, int py) { return &rgba[(static_cast<size_t>(py) * kScreenWidth + static_cast<size_t>(px)) * 4]; };
    const uint8_t* first = at(left, top);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            const uint8_t* p = at(px, py);
            if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) {
                char text[160];
                std::snprintf(text, sizeof text, "(%d, %d) is %d %d %d, (%d, %d) is %d %d %d", px, py, p[0], p[1], p[2], left, top,
                              first[0], first[1], first[2]);
                *why = text;
                return false;
            }
        }
    return true;
}

// The line of a modal dialog's buttons, found by their labels (the lowest bright pixels between its
// place's top and the line between the upper and the lower viewports): the bottom row of the labels
// and the leftmost and rightmost of their pixels, in screen pixels. Their faces are not looked for, as
// a face's colour is mixed with what lies beneath where the dialog's window lets it through.
struct ButtonLine {
    int bottom = 0, left = 0, right = 0;
    bool operator==(const ButtonLine&) const = default;
};
std::optional<ButtonLine> FindButtonLine(const std::vector<uint8_t>& rgba) {
    const auto bright = [&](int px, int py) {
        const uint8_t* p = &rgba[(static_cast<size_t>(py) * kScreenWidth + static_cast<size_t>(px)) * 4];
        return std::min({p[0], p[1], p[2]}) >= 160;
    };
    ButtonLine line{-1, kScreenWidth, -1};
    for (int py = kWindowTop + 100; py < kWindowTop + 305; ++py)
        for (int px = kWindowLeft; px < kWindowLeft + 800; ++px)
            if (bright(px, py)) line.bottom = py;
    if (line.bottom < 0) return std::nullopt;
    for (int py = line.bottom - 14; py <= line.bottom; ++py)
        for (int px = kWindowLeft; px < kWindowLeft + 800; ++px)
            if (bright(px, py)) line.left = std::min(line.left, px), line.right = std::max(line.right, px);
    return line;
}

// The welcome box of a first start, drawn by QV over its viewports, hides them: below its buttons,
// where nothing of its own is drawn, it has one colour, with no line of the viewports beneath showing
// through. Dragged by its title over the empty place of the plug-ins' panel and closed there, it leaves
// nothing behind: that place is one plain colour again.
TEST_F(QvBareX, ABoxHidesTheViewportsAndLeavesNothingWhereItWasClosed) {
    ASSERT_TRUE(WelcomeSeen(false));
    x.MovePointerTo(0, 0);  // away from the box's buttons (a button under the pointer is drawn lit)
    std::unique_ptr<BackgroundRun> qv = StartQv("");
    ASSERT_TRUE(WaitForEvent("dialog Welcome to QV", 1, *qv)) << Log();
    const auto shown = Settled("welcome_box", FindButtonLine);
    ASSERT_TRUE(shown) << "no buttons that stay put in the box's picture\n" << Log();
    // A strip between the foot of the buttons and the box's bottom edge, across the line between the
    // upper viewports.
    std::string why;
    EXPECT_TRUE(OneColour(Screen("welcome_box"), shown->left - 30, shown->bottom + 12, shown->right, shown->bottom + 22, &why))
        << "the viewports show through the box: " << why;

    // The box dragged by its title to the right, over the panel's empty place, then closed by Escape.
    Drag(300, 106, 25, 0);
    const auto moved = Settled("welcome_box_moved", FindButtonLine);
    ASSERT_TRUE(moved) << Log();
    ASSERT_GT(moved->right, kWindowLeft + kPanel.left) << "the box was not dragged over the panel's place";
    x.TapKey(XK_Escape);
    // Idle once the box is closed.
    ASSERT_TRUE(WaitForEvent("ready", 1, *qv)) << "the box stays\n" << Log();
    const std::vector<uint8_t> closed = StillScreen("welcome_box_closed");
    // Inside the frames of the toolbar and the status bar, which overlap its edges.
    EXPECT_TRUE(OneColour(closed, kWindowLeft + kPanel.left + 4, kWindowTop + kPanel.top + 4, kWindowLeft + kPanel.right - 4,
                          kWindowTop + kPanel.bottom - 4, &why))
        << "the box's picture is left on the panel's place: " << why;
    double seconds = 0;
    EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
}

// On a 640 x 480 screen, smaller than QV's 800 x 600 window: the window is made as large as the screen
// and lies wholly on it, its menu bar, toolbar and status bar with it, and QV is laid out for it. Its
// Settings menu, clicked where the screen shows it, opens its first dialog; the sky panel's button,
// clicked where the layout for that window puts it, opens its chooser.
TEST_F(QvBareX, OnAScreenSmallerThanItsWindowQvLiesWhollyOnItAndAnswersThePointer) {
    constexpr int kSmallWidth = 640, kSmallHeight = 480;
    BareXServer small;
    std::string why;
    ASSERT_TRUE(small.Start(kSmallWidth, kSmallHeight, &why)) << why;
    std::unique_ptr<BackgroundRun> qv = StartQv("2 command 8000\n", "", "", "plugins", &small);
    ASSERT_TRUE(WaitForLineStarting("panel ", *qv)) << Log();
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(small.FindWindow("QV", &left, &top, &width, &height)) << Log();
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + width, kSmallWidth);
    EXPECT_LE(top + height, kSmallHeight);
    EXPECT_EQ(width, kSmallWidth) << "as wide as the screen allows";
    EXPECT_EQ(height, kSmallHeight) << "as high as the screen allows";
    {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(small.Grab(&w, &h, &rgba));
        const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "xvfb_screens";
        fs::create_directories(keep);
        WriteBmp24((keep / "qv_640x480.bmp").string(), rgba, static_cast<int>(w), static_cast<int>(h));
    }
    // A click as a mouse makes it, at a point of the screen.
    const auto click = [&](int screenX, int screenY) {
        small.MovePointerTo(screenX, screenY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        small.LeftButton(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        small.LeftButton(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // "Settings", the menu bar's second title, then its first item, "Change Editor Settings".
    for (int attempt = 0; attempt < 4 && Events("dialog Change Editor Settings") == 0; ++attempt) {
        click(left + 63, top + static_cast<int>(plat::gui::kMenuBarHeight) / 2);
        click(left + 90, top + static_cast<int>(plat::gui::kMenuBarHeight) + 14);
    }
    ASSERT_TRUE(WaitForEvent("dialog Change Editor Settings", 1, *qv)) << "the menu did not answer\n" << Log();
    small.TapKey(XK_Escape);  // closes the dialog
    const PixelRect panel =
        ComputeLayout(width, static_cast<int>(plat::gui::kMenuBarHeight) + 28, height - 22, -1).panel;
    for (int attempt = 0; attempt < 4 && Events("dialog Load Texture") == 0; ++attempt)
        click(left + panel.left + 4 + kLoadSkyX, top + panel.top + 4 + kLoadSkyY);
    ASSERT_TRUE(WaitForEvent("dialog Load Texture", 1, *qv)) << "the panel's button did not answer\n" << Log();
    double seconds = 0;
    EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
}

// ---- the question before flattening the landscape

// The whole world's heights imported before the question: hills, no knot at height 0 (flattened, every
// knot is 0), the same seen from both ends of a row or column (the import wraps the borders round).
constexpr int kWholeKnots = 721;
int HillHeight(int c, int r) {
    const int dc = std::min(c, kWholeKnots - 1 - c), dr = std::min(r, kWholeKnots - 1 - r);
    return 20 + (3 * dc + 5 * dr) % 200;
}

// The landscape panel's buttons.
constexpr int kImportAscii = 1001, kExport = 1008, kFlatten = 1018;

// QV's "New world" command, which discards the world in memory.
constexpr int kNewWorld = 40001;

// The landscape plug-in's panel (its command, the only plug-in), the hills imported (the question
// before discarding the old landscape answered by the script), then `discard` (a step that asks before
// discarding them): its question is left to whoever can answer it. Then the landscape is exported to
// after.txt, and `then` follows (if given).
std::string DiscardingScript(const std::string& discard, const std::string& then) {
    return "2 command 8000\n4 files whole.txt\n4 box ok\n4 press " + std::to_string(kImportAscii) + "\n8 " + discard +
           "\n12 files after.txt\n12 press " + std::to_string(kExport) + "\n" + (then.empty() ? "" : "16 " + then + "\n");
}
std::string FlattenScript(const std::string& then) { return DiscardingScript("press " + std::to_string(kFlatten), then); }

class QvBareXFlatten : public QvBareX {
protected:
    void SetUp() override {
        QvBareX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "land");
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / "landscape.qv", dir / "land" / "landscape.qv");
        std::string text = "Hills\n\nKnots " + std::to_string(kWholeKnots) + " " + std::to_string(kWholeKnots) + "\n";
        for (int r = 0; r < kWholeKnots; ++r)
            for (int c = 0; c < kWholeKnots; ++c) text += std::to_string(HillHeight(c, r)) + "\n";
        std::ofstream(dir / "whole.txt") << text;
        // No zenity, whatever the machine has: the system's box has only the X server's core fonts.
        fs::create_directories(dir / "nothing");
    }

    // QV with the landscape plug-in alone, no zenity, and the script given.
    std::unique_ptr<BackgroundRun> StartLandscape(const std::string& script, const std::string& env, BareXServer* server) {
        fs::remove(dir / "after.txt");
        return StartQv(script, "", "PATH=" + (dir / "nothing").string() + " " + env, "land", server);
    }

    // The heights after.txt lists, one knot a line after its "Knots" line.
    std::vector<int> ExportedHeights() {
        std::ifstream in(dir / "after.txt");
        std::vector<int> heights;
        bool knots = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Knots", 0) == 0) knots = true;
            else if (knots && !line.empty()) heights.push_back(std::atoi(line.c_str()));
        }
        return heights;
    }

    // The hills are what after.txt holds, knot for knot.
    void ExpectHillsKept() {
        const std::vector<int> heights = ExportedHeights();
        ASSERT_EQ(heights.size(), size_t{kWholeKnots} * kWholeKnots) << "no landscape exported\n" << Log();
        for (int r = 0; r < kWholeKnots; ++r)
            for (int c = 0; c < kWholeKnots; ++c)
                ASSERT_EQ(heights[static_cast<size_t>(r) * kWholeKnots + c], HillHeight(c, r)) << c << "," << r;
    }

    // Waits (at most a minute) until after.txt holds a whole landscape.
    bool WaitForExport(BackgroundRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ExportedHeights().size() == size_t{kWholeKnots} * kWholeKnots) return true;
            if (!run.Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Waits (at most a minute) until the system's box titled `title` is on the screen, or no longer is.
    bool WaitForWindow(BareXServer& server, const std::string& title, bool shown, BackgroundRun& run, int* left = nullptr,
                       int* top = nullptr, int* width = nullptr, int* height = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int l = 0, t = 0, w = 0, h = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (server.FindWindow(title, &l, &t, &w, &h) == shown) {
                if (left) *left = l, *top = t, *width = w, *height = h;
                return true;
            }
            if (!run.Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

constexpr const char* kFlattenQuestion = "Are you sure you want to flatten the landscape ?";

// On the screen: the system's box where the X server has its core fonts, else QV's own window. Its
// Cancel keeps the hills; the system's box, asked again, is open when SIGTERM comes.
TEST_F(QvBareXFlatten, TheQuestionIsShownAndItsCancelKeepsTheLandscape) {
    for (const bool systemBox : {true, false}) {
        SCOPED_TRACE(systemBox ? "the system's box" : "QV's own window");
        BareXServer noFonts;
        BareXServer* server = &x;
        if (!systemBox) {
            std::string why;
            ASSERT_TRUE(noFonts.Start(kScreenWidth, kScreenHeight, &why, "built-ins")) << why;
            server = &noFonts;
        } else if (!fs::exists("/usr/share/fonts/X11/misc/fonts.dir")) {
            std::printf("the X core fonts (xfonts-base) are not installed: the system's box is not tried\n");
            continue;
        }
        // The system's box stops QV's frames while it is open, so the script asks again once the
        // landscape is exported; QV's own box runs frames of its own, after which the script's steps
        // come at once: there it asks nothing more.
        std::unique_ptr<BackgroundRun> qv =
            StartLandscape(FlattenScript(systemBox ? "press " + std::to_string(kFlatten) : ""), "", server);
        ASSERT_TRUE(WaitForStart(*qv)) << Log();
        int cancelX = 0, cancelY = 0;
        if (systemBox) {
            int left = 0, top = 0, width = 0, height = 0;
            ASSERT_TRUE(WaitForWindow(*server, "Warning", true, *qv, &left, &top, &width, &height)) << Log();
            // Drawn a moment after it is mapped.
            const auto cancel = Settled("flatten_system_box", [&](const std::vector<uint8_t>& screen) {
                std::pair<int, int> at;
                return FindRightmostButton(screen, kSdlButtonFace, left, top, left + width, top + height, &at.first, &at.second)
                           ? std::optional(at)
                           : std::nullopt;
            }, server);
            ASSERT_TRUE(cancel) << "no buttons that stay put in the box's picture";
            std::tie(cancelX, cancelY) = *cancel;
        } else {
            ASSERT_TRUE(WaitForEvent("dialog Warning", 1, *qv)) << Log();
            ASSERT_TRUE(WaitForOwnBox("flatten_own_window", *server, *qv, &cancelX, &cancelY))
                << "no buttons in the box QV drew\n" << Log();
        }
        server->MovePointerTo(cancelX, cancelY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (systemBox) {
            server->LeftButton(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server->LeftButton(false);
        } else {
            // QV's GUI follows the script's pointer once the script has pressed a panel button: its box
            // is answered from the keyboard, Escape standing for Cancel.
            server->TapKey(XK_Escape);
        }

        // The landscape exported once the box is answered; the system's box asked again by then.
        if (systemBox) {
            ASSERT_TRUE(WaitForWindow(*server, "Warning", false, *qv)) << Log();
            ASSERT_TRUE(WaitForWindow(*server, "Warning", true, *qv)) << Log();
        } else {
            ASSERT_TRUE(WaitForExport(*qv)) << Log();
        }
        ExpectHillsKept();
        EXPECT_EQ(Events(std::string("box Warning: ") + kFlattenQuestion), 1u) << "the box answered\n" << EventLog();

        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
        std::printf("QV ended %.3f s after SIGTERM%s\n", seconds, systemBox ? " with the system's box open" : "");
        ExpectEndedInOrderPromptly();
        int l, t, w, h;
        EXPECT_FALSE(server->FindWindow("Warning", &l, &t, &w, &h)) << "the box outlived QV";
    }
}

// QV's own box (no core fonts) answered by a key tapped as xdotool taps it, press and release within
// one of QV's frames: Escape keeps the hills, Return flattens them.
TEST_F(QvBareXFlatten, QvsOwnBoxTakesAQuickKey) {
    struct Row {
        const char* what;
        KeySym key;
        bool flattened;
    };
    for (const Row& row : {Row{"Escape", XK_Escape, false}, Row{"Return", XK_Return, true}}) {
        SCOPED_TRACE(row.what);
        BareXServer noFonts;
        std::string why;
        ASSERT_TRUE(noFonts.Start(kScreenWidth, kScreenHeight, &why, "built-ins")) << why;
        std::unique_ptr<BackgroundRun> qv = StartLandscape(FlattenScript(""), "", &noFonts);
        ASSERT_TRUE(WaitForEvent("dialog Warning", 1, *qv)) << Log();
        // The box drawn has its keyboard focus; the X server gives the keys to the window under the
        // pointer (there is no window manager).
        int cancelX = 0, cancelY = 0;
        ASSERT_TRUE(WaitForOwnBox("flatten_quick_" + std::string(row.what), noFonts, *qv, &cancelX, &cancelY)) << Log();
        noFonts.MovePointerTo(kWindowLeft + 400, kWindowTop + 300);
        noFonts.QuickKey(row.key);
        ASSERT_TRUE(WaitForExport(*qv)) << "the box kept waiting: the key was lost\n" << Log();
        if (row.flattened) {
            const std::vector<int> heights = ExportedHeights();
            EXPECT_EQ(std::count(heights.begin(), heights.end(), 0), static_cast<long>(heights.size())) << "flattened";
        } else {
            ExpectHillsKept();
        }
        EXPECT_EQ(Events(std::string("box Warning: ") + kFlattenQuestion), 1u) << EventLog();
        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
    }
}

// No core fonts, no zenity and QV's window kept from showing boxes: the question before flattening the
// landscape, or before "New world" wipes the world, is printed and refused, and the hills are kept.
TEST_F(QvBareXFlatten, AQuestionThatCannotBeShownIsRefused) {
    struct Row {
        std::string discard;
        std::string printed;
    };
    for (const Row& row : {Row{"press " + std::to_string(kFlatten), std::string("Warning: ") + kFlattenQuestion},
                           Row{"command " + std::to_string(kNewWorld),
                               "Untitled.wld: This operation will delete everything in memory and initialize the World."}}) {
        SCOPED_TRACE(row.discard);
        BareXServer noFonts;
        std::string why;
        ASSERT_TRUE(noFonts.Start(kScreenWidth, kScreenHeight, &why, "built-ins")) << why;
        std::unique_ptr<BackgroundRun> qv =
            StartLandscape(DiscardingScript(row.discard, "command 40044"), "GRAVELON_BOX_WINDOW=0", &noFonts);
        ASSERT_TRUE(WaitForEvent("dialog Change Editor Settings", 1, *qv)) << Log();
        ExpectHillsKept();
        EXPECT_EQ(Events("dialog Warning"), 0u);
        EXPECT_NE(Log().find(row.printed + "\n"), std::string::npos) << Log();
        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
        std::ifstream events(dir / "events.log");
        for (std::string line; std::getline(events, line);) EXPECT_NE(line.rfind("box ", 0), 0u) << line;
    }
}

// ---- the system's box when QV is killed

// The processes the process `pid` started that still run (its threads' children).
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child = 0; in >> child;) children.push_back(child);
    }
    return children;
}

// Waits at most `seconds` for the process held by `pidfd` to end (a pidfd is readable once it has).
bool ProcessEnded(int pidfd, double seconds) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

// QV killed outright (kill -9, as a crash ends it) while File > Open's question shows in the system's
// box: SDL shows the box from a process of its own, started by QV, and that process ends with QV, its
// box gone from the screen, rather than staying on with nobody to answer.
TEST_F(QvBareX, TheSystemsBoxEndsWithAQvKilledOutright) {
    if (!fs::exists("/usr/share/fonts/X11/misc/fonts.dir"))
        GTEST_SKIP() << "the X core fonts (xfonts-base) are not installed: the system's box cannot show";
    // No zenity, whatever the machine has: the box is SDL's own.
    fs::create_directories(dir / "nothing");
    std::unique_ptr<BackgroundRun> qv = StartQv("2 command 40015\n", "", "PATH=" + (dir / "nothing").string());
    // The question's box, titled with the world's name.
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.WaitForWindow("Untitled.wld", [&] { return qv->Running(); }, 60, &left, &top, &width, &height)) << Log();
    const std::vector<pid_t> children = ChildrenOf(qv->Pid());
    ASSERT_EQ(children.size(), 1u) << "the box's process";
    const int box = static_cast<int>(syscall(SYS_pidfd_open, children.front(), 0));
    ASSERT_GE(box, 0) << std::strerror(errno);
    Screen("box_before_kill");
    ASSERT_TRUE(qv->Signal(SIGKILL));
    ASSERT_TRUE(qv->Ended(60));
    const bool ended = ProcessEnded(box, 30);
    if (!ended) syscall(SYS_pidfd_send_signal, box, SIGKILL, nullptr, 0);  // not left behind by the test
    ::close(box);
    EXPECT_TRUE(ended) << "the box's process outlived QV by 30 s";
    EXPECT_FALSE(x.FindWindow("Untitled.wld", &left, &top, &width, &height)) << "the box outlived QV";
}

// ---- Save As in the chooser

// The bytes of a file and which file it is (its inode).
std::pair<std::string, ino_t> IdentityOf(const fs::path& path) {
    struct stat st {};
    const ino_t inode = ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    std::ifstream in(path, std::ios::binary);
    return {std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), inode};
}

// Save As in the chooser QV draws, used with the keyboard and the pointer: "MyTrack.wld" typed beside the
// user's "mytrack.wld" and OK clicked writes MyTrack.wld and asks nothing; "mytrack.wld" typed asks
// first, in QV's own box (this X server has no core fonts), and its No clicked keeps the user's file as
// it was, the same file.
TEST_F(QvBareX, SaveAsInTheChooserWritesTheNameTypedAndNoToTheQuestionKeepsTheFile) {
    BareXServer noFonts;
    std::string why;
    ASSERT_TRUE(noFonts.Start(kScreenWidth, kScreenHeight, &why, "built-ins")) << why;
    // A world saved before, which QV opens (its viewports then show the world: the chooser's fields
    // stand out against them as the finders expect).
    std::ofstream(dir / "save.txt") << "1 files w.wld\n2 command 40094\n";
    const std::string save = "cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                             "ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_QUIT_AFTER_FRAMES=4 GRAVELON_INPUT=save.txt '" +
                             QV_PROGRAM + "' --plugins plugins > save.log 2>&1";
    ASSERT_EQ(std::system(save.c_str()), 0);
    const fs::path users = dir / "mytrack.wld";
    std::ofstream(users) << "the user's own world";
    const auto before = IdentityOf(users);
    const std::string title = "Save the current world";

    // QV started with w.wld and Save As asked for by its script; `name` typed into the chooser's file
    // name field and its OK clicked.
    const auto saveAs = [&](const std::string& name, const std::string& shot) {
        // The pointer away from where the chooser's buttons come (a button under it is drawn lit).
        noFonts.MovePointerTo(0, 0);
        std::unique_ptr<BackgroundRun> qv = StartQv("2 command 40094\n", "w.wld", "", "plugins", &noFonts);
        EXPECT_TRUE(WaitForEvent("dialog " + title, 1, *qv)) << "no chooser\n" << Log();
        const auto parts = Settled(shot, [&](const std::vector<uint8_t>& rgba) {
            std::array<int, 6> at{};
            return FindChooserParts(rgba, &at[0], &at[1], &at[2], &at[3]) && FindNameField(rgba, at[3], &at[4], &at[5])
                       ? std::optional(at)
                       : std::nullopt;
        }, &noFonts);
        EXPECT_TRUE(parts) << "no name field or OK button that stays put in the chooser's picture";
        if (!parts) return qv;
        const auto [lineX, lineY, okX, okY, fieldX, fieldY] = *parts;
        (void)lineX, (void)lineY;
        Click(fieldX, fieldY, &noFonts);
        Type(name, noFonts);
        Click(okX, okY, &noFonts);
        return qv;
    };

    {
        std::unique_ptr<BackgroundRun> qv = saveAs("MyTrack.wld", "saveas_typed");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (IdentityOf(dir / "MyTrack.wld").first.rfind("QVED", 0) != 0 && qv->Running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(IdentityOf(dir / "MyTrack.wld").first.rfind("QVED", 0), 0u) << "MyTrack.wld not written\n" << Log();
        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
        EXPECT_EQ(Events("dialog " + title), 1u) << "nothing to ask\n" << EventLog();
        EXPECT_EQ(IdentityOf(users), before);
    }
    {
        std::unique_ptr<BackgroundRun> qv = saveAs("mytrack.wld", "saveas_existing");
        ASSERT_TRUE(WaitForEvent("dialog " + title, 2, *qv)) << "no question\n" << Log();
        // The rightmost button of QV's own Yes / No box is No.
        int noX = 0, noY = 0;
        ASSERT_TRUE(WaitForOwnBox("saveas_question", noFonts, *qv, &noX, &noY)) << "no buttons in the box QV drew\n" << Log();
        Click(noX - kWindowLeft, noY - kWindowTop, &noFonts);
        // The box is gone once answered.
        const auto boxShown = [&](const std::vector<uint8_t>& rgba) {
            int bx = 0, by = 0;
            return FindOwnBoxButton(rgba, &bx, &by);
        };
        EXPECT_FALSE(boxShown(ScreenOnce("saveas_answered", [&](const auto& rgba) { return !boxShown(rgba); }, &noFonts)))
            << "the box stays\n" << Log();
        EXPECT_TRUE(WaitForLineStarting("box " + title + ": " + users.string() + " already exists. Do you want to replace it?", *qv))
            << EventLog();
        double seconds = 0;
        EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
        EXPECT_EQ(IdentityOf(users), before);
    }
}

// A display with no X server behind it: QV does not run unseen on an invisible driver, it says which
// display it cannot open and ends with a failure.
TEST_F(QvBareX, ADisplayWithoutAServerEndsQvNamingIt) {
    const std::string display = kes::testing::UnusedDisplayName();
    std::unique_ptr<BackgroundRun> qv = StartQv("", "", "SDL_VIDEODRIVER= WAYLAND_DISPLAY= DISPLAY=" + display);
    const int code = qv->Wait(30);
    EXPECT_NE(code, -1) << "still running after 30 s: " << Log();
    EXPECT_NE(code, 0) << Log();
    EXPECT_NE(Log().find("QV: cannot open the display " + display + ": "), std::string::npos) << Log();
}

// The X server going away under QV's window ends QV at once, saying so, rather than leaving it spinning
// on the dead connection.
TEST_F(QvBareX, LosingTheDisplayEndsQv) {
    std::unique_ptr<BackgroundRun> qv = StartQv("");
    ASSERT_TRUE(WaitForStart(*qv)) << Log();
    const std::string display = x.Name();
    x.Stop();  // returns once the server has ended
    EXPECT_EQ(qv->Wait(5), 1) << "still running 5 s after the X server ended, or ended otherwise: " << Log();
    EXPECT_NE(Log().find("QV: lost the display " + display + "\n"), std::string::npos) << Log();
}

// The X server lost at moments of QV's start-up that nothing outside it shows, where QV is held
// (HoldAtCall.cpp) until the server has ended: as SDL first starts the video, and as Mesa's GLX sets GL
// up. QV ends as when the display is lost while it is idle, never by a crash.
TEST_F(QvBareX, LosingTheDisplayDuringStartUpEndsQv) {
    for (const char* hold : {"xcb_wait_for_reply64 1 libX11", "xcb_query_extension 1 libGLX_mesa"}) {
        SCOPED_TRACE(hold);
        // Its number stays free once it has ended: QV trying the display again finds nobody.
        BareXServer server;
        std::string why;
        ASSERT_TRUE(server.StartApart(kScreenWidth, kScreenHeight, &why)) << why;
        std::unique_ptr<BackgroundRun> qv = StartQv(
            "", "", "LD_PRELOAD='" + std::string(HOLD_AT_CALL_LIBRARY) + "' HOLD_AT_CALL='" + hold + "'", "plugins",
            &server);
        ASSERT_TRUE(qv->Stopped(60)) << Log();
        const std::string display = server.Name();
        server.Stop();  // returns once the server has ended
        qv->Signal(SIGCONT);
        const int code = qv->Wait(60);
        EXPECT_EQ(code, 1) << "wait status " << qv->WaitStatus() << ": " << Log();
        EXPECT_NE(Log().find("QV: lost the display " + display + "\n"), std::string::npos) << Log();
    }
}


// The rectangle [left, right) x [top, bottom) of QV's window in a screen, as red, green, blue bytes.
std::vector<uint8_t> WindowPart(const std::vector<uint8_t>& rgba, int left, int top, int right, int bottom) {
    std::vector<uint8_t> part;
    if (rgba.empty()) return part;
    for (int y = kWindowTop + top; y < kWindowTop + bottom; ++y)
        for (int px = kWindowLeft + left; px < kWindowLeft + right; ++px) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(px)) * 4];
            part.insert(part.end(), p, p + 3);
        }
    return part;
}

// The object panel's Objects drop-down opens over its Instances list. Choosing a type in it with the
// pointer chooses that type and does nothing else: the instance chosen before stays chosen in the list
// beneath, no other row of it is lit where the pointer let go, and the fields below go on showing it;
// a second press there (a double click) does no more. Once the pointer moves, the list takes clicks.
TEST_F(QvBareX, ADropDownsChoiceIsAllItsClickDoes) {
    for (const char* name : {"camera", "info", "landscape", "morvik", "object", "password", "physics", "shadow", "tessil", "texture"})
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / (std::string(name) + ".qv"), dir / "plugins" / (std::string(name) + ".qv"));
    fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "content" / "EditorWorlds" / "redvalley.wld", dir / "redvalley.wld");
    x.MovePointerTo(0, 0);
    // The object plug-in's panel (the fifth plug-in by name).
    std::unique_ptr<BackgroundRun> qv = StartQv("2 command 8004\n", "redvalley.wld");
    ASSERT_TRUE(WaitForEvent("panel Object", 1, *qv)) << Log();
    // The panel's controls stand where its template puts them, inside the window's padding: the
    // drop-down at (10, 20), the list's rows of 16 pixels from (10, 94), the seven fields and their
    // spinners from (100, 308) to (196, 434).
    const int left = kPanel.left + 4, top = kPanel.top + 4;
    const auto list = [&](const std::vector<uint8_t>& rgba) { return WindowPart(rgba, left + 10, top + 94, left + 190, top + 158); };
    const auto fields = [&](const std::vector<uint8_t>& rgba) { return WindowPart(rgba, left + 100, top + 308, left + 196, top + 434); };
    const auto box = [&](const std::vector<uint8_t>& rgba) { return WindowPart(rgba, left + 10, top + 20, left + 190, top + 38); };

    // The fourth instance ("tree (2)") clicked: the fields show it. The pointer is then taken off the
    // window, so that no row is lit under it.
    const std::vector<uint8_t> empty = StillScreen("dropdown_nothing_chosen");
    Click(left + 40, top + 94 + 8 + 16 * 3);
    x.MovePointerTo(0, 0);
    ScreenOnce("dropdown_instance_chosen", [&](const auto& rgba) { return fields(rgba) != fields(empty); });
    const std::vector<uint8_t> before = StillScreen("dropdown_instance_chosen");
    ASSERT_NE(fields(before), fields(empty)) << "the instance clicked is not shown\n" << Log();

    // The drop-down opened: its list covers the Instances list. Its sixth line ("banner") lies over the
    // Instances list's second row ("dummy (2)"); it is clicked there.
    Click(left + 100, top + 30);
    const std::vector<uint8_t> open = ScreenOnce("dropdown_open", [&](const auto& rgba) { return list(rgba) != list(before); });
    ASSERT_NE(list(open), list(before)) << "the list did not drop down\n" << Log();
    Click(left + 40, top + 44 + 16 * 5);
    const std::vector<uint8_t> after = ScreenOnce("dropdown_chosen", [&](const auto& rgba) { return box(rgba) != box(before); });
    ASSERT_NE(box(after), box(before)) << "no other type was chosen\n" << Log();
    const std::vector<uint8_t> settled = StillScreen("dropdown_chosen");
    EXPECT_EQ(list(settled), list(before)) << "the Instances list beneath took the click";
    EXPECT_EQ(fields(settled), fields(before)) << "the fields show another instance";

    // Pressed once more where it let go, as the second press of a double click on the choice: nothing
    // beneath takes that either.
    x.LeftButton(true);
    x.LeftButton(false);
    const std::vector<uint8_t> twice = StillScreen("dropdown_chosen_twice");
    EXPECT_EQ(list(twice), list(before)) << "the Instances list beneath took the second press";
    EXPECT_EQ(fields(twice), fields(before)) << "the fields show another instance after the second press";

    // Moved onto that row and clicked, the list takes the click: the fields show that instance.
    Click(left + 60, top + 94 + 8 + 16 * 1);
    const std::vector<uint8_t> other = ScreenOnce("dropdown_other_instance", [&](const auto& rgba) { return fields(rgba) != fields(before); });
    EXPECT_NE(fields(other), fields(before)) << "the list beneath no longer takes a click\n" << Log();
    double seconds = 0;
    EXPECT_EQ(Terminate(*qv, &seconds), 128 + SIGTERM) << Log();
}

}  // namespace
}  // namespace qv
