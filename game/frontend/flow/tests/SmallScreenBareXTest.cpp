// The game's first windows on a bare X server (Xvfb, no window manager) of 640 x 480, the smallest screen
// the game runs on. The set-up dialog of a first start lies wholly on the screen with its headings,
// lists and button whole; its mode list, clicked open where the screen shows it, is closed again by
// Escape with the dialog still up; and its "Let's Rock !" button, clicked where the screen shows it,
// goes on into the game, whose window lies on the screen too. A box whose text holds a long path (the
// settings that cannot be stored) lies wholly on the screen as well, and Return answers it.
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/app/startup/Startup.h"
#include "game/frontend/flow/tests/BareXServer.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/flow/tests/ShownFrames.h"

namespace kes::testing {
namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 480;

// A rectangle of a window, right and bottom excluded.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

uint8_t Red(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 16); }
uint8_t Green(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 8); }
uint8_t Blue(uint32_t rgb) { return static_cast<uint8_t>(rgb); }
// The dialog's lists, check boxes and button are blue over its dark grey.
bool Bluish(uint32_t rgb) { return Blue(rgb) > 60 && Blue(rgb) > Red(rgb) + 30; }
// Its headings and labels are white.
bool Lettering(uint32_t rgb) { return std::min({Red(rgb), Green(rgb), Blue(rgb)}) > 200; }

// The longest run of blue pixels of a row: its first column and length.
std::pair<int, int> LongestBlueRun(const WindowPicture& shown, int y) {
    std::pair<int, int> best{0, 0};
    for (int x = 0, start = -1; x <= shown.width; ++x) {
        const bool blue = x < shown.width && Bluish(shown.At(x, y));
        if (blue && start < 0) start = x;
        if (!blue && start >= 0) {
            if (x - start > best.second) best = {start, x - start};
            start = -1;
        }
    }
    return best;
}

// A blue box whose top row runs from `left` for `length` columns at row `top`: down to the last row
// where both its edge columns are still blue (the text inside it breaks its rows, not its edges).
Area BlueBox(const WindowPicture& shown, int left, int length, int top) {
    Area box{left, top, left + length, top + 1};
    while (box.bottom < shown.height && Bluish(shown.At(box.left + 1, box.bottom)) &&
           Bluish(shown.At(box.right - 2, box.bottom)))
        ++box.bottom;
    return box;
}

// What the dialog shows, found in its window's picture: its three lists (device, mode, sound: the
// blue boxes wider than half the window), its button (a blue box about 160 pixels wide, below them)
// and the separators under its two headings (rows of one colour, not the background's, across the
// window inside its frame).
struct DialogParts {
    std::vector<Area> lists;
    Area button;
    std::vector<int> separators;
};

std::string FindDialogParts(const WindowPicture& shown, DialogParts* parts) {
    *parts = {};
    const int w = shown.width, h = shown.height;
    if (w < 100 || h < 100) return "a window of " + std::to_string(w) + " x " + std::to_string(h) + "; ";
    const uint32_t background = shown.At(w / 2, h - 4);
    for (int y = 1; y < h - 1; ++y) {
        const auto [start, length] = LongestBlueRun(shown, y);
        const bool inBox = (!parts->lists.empty() && y < parts->lists.back().bottom) || y < parts->button.bottom;
        if (!inBox && length > w / 2) parts->lists.push_back(BlueBox(shown, start, length, y));
        if (!inBox && length >= 150 && length <= 170) parts->button = BlueBox(shown, start, length, y);
        const uint32_t line = shown.At(w / 2, y);
        bool across = line != background && !Bluish(line);
        for (int x = 4; x < w - 4 && across; ++x) across = shown.At(x, y) == line;
        if (across) parts->separators.push_back(y);
    }
    std::string faults;
    if (parts->lists.size() != 3) faults += std::to_string(parts->lists.size()) + " lists, not 3; ";
    if (parts->button.bottom == 0) faults += "no button; ";
    if (parts->separators.size() != 2) faults += std::to_string(parts->separators.size()) + " separators, not 2; ";
    return faults;
}

// What is cut or missing in the dialog's picture: each heading shows lettering above its separator at
// the left; nothing is drawn in the window's padding at the right or the bottom (content cut off by the
// window's edge is drawn into it), separators aside; the button lies below the lists, whole inside the
// padding.
std::string CutOrMissing(const WindowPicture& shown, const DialogParts& parts) {
    std::string faults;
    const int w = shown.width, h = shown.height;
    const uint32_t background = shown.At(w / 2, h - 4);
    for (int separator : parts.separators) {
        int letters = 0;
        for (int y = std::max(0, separator - 18); y < separator; ++y)
            for (int x = 8; x < 60; ++x) letters += Lettering(shown.At(x, y));
        if (letters < 20) faults += "no heading above the separator at row " + std::to_string(separator) + "; ";
    }
    const auto isSeparator = [&](int y) {
        for (int s : parts.separators)
            if (s == y) return true;
        return false;
    };
    int drawnRight = 0, drawnBelow = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = w - 7; x < w - 2; ++x) drawnRight += !isSeparator(y) && shown.At(x, y) != background;
    for (int y = h - 7; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) drawnBelow += shown.At(x, y) != background;
    if (drawnRight) faults += std::to_string(drawnRight) + " pixels drawn in the right padding: cut off; ";
    if (drawnBelow) faults += std::to_string(drawnBelow) + " pixels drawn in the bottom padding: cut off; ";
    if (parts.button.left < 8 || parts.button.bottom > h - 8) faults += "the button is not whole; ";
    if (!parts.lists.empty() && parts.button.top < parts.lists.back().bottom) faults += "the button is not below the lists; ";
    return faults;
}

// How many pixels of a rectangle differ between two pictures of the same window.
int Differing(const WindowPicture& a, const WindowPicture& b, const Area& area) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, a.height); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, a.width); ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

// The pixels of an open list that show something of what lies beneath it: in `area`, where the
// dialog drew something before the list opened (`closed` differs from its background there), the list
// shows a colour a little off its own background (the most common colour of the area in `open`), as a
// see-through list tints its background with the labels and boxes behind it. Only the rows the list
// covers count; *beneath counts their pixels where something lay beneath.
int ShowingThrough(const WindowPicture& closed, const WindowPicture& open, const Area& area, int* beneath) {
    std::map<uint32_t, int> colours;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) ++colours[open.At(x, y)];
    uint32_t listBackground = 0;
    int most = 0;
    for (const auto& [colour, count] : colours)
        if (count > most) listBackground = colour, most = count;
    const uint32_t dialogBackground = closed.At(closed.width / 2, closed.height - 4);
    const auto off = [](uint32_t a, uint32_t b) {
        return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
    };
    int through = 0;
    *beneath = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            // Rows the list does not reach (its padding at the left edge is its background) show the
            // dialog itself.
            if (open.At(area.left + 2, y) != listBackground || closed.At(x, y) == dialogBackground) continue;
            ++*beneath;
            const int d = off(open.At(x, y), listBackground);
            through += d > 0 && d <= 40;
        }
    return through;
}

// Where a window stands, and what is off the screen of it.
std::string OffTheScreen(int left, int top, int width, int height) {
    std::string faults;
    if (left < 0 || top < 0) faults += "its top left at (" + std::to_string(left) + ", " + std::to_string(top) + "); ";
    if (left + width > kScreenWidth || top + height > kScreenHeight)
        faults += "its bottom right at (" + std::to_string(left + width) + ", " + std::to_string(top + height) + "); ";
    return faults;
}

class SetupDialogOnASmallScreen : public FlowProgram {
protected:
    // The dialog's window read as each drawing reaches the screen until `shows` holds for what it
    // shows, at most `seconds`; false when it never does or the game ended.
    template <class Shows>
    bool WaitForPicture(ShownFrames& frames, BackgroundRun& run, double seconds, Shows shows, WindowPicture* shown) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Running() && std::chrono::steady_clock::now() < deadline)
            if (frames.WaitForDrawing(0.5) && frames.Read(kGameTitle, shown) && !shown->AllBlack() && shows(*shown))
                return true;
        return false;
    }

    // The pointer pressed, held a moment and let go at a point of the dialog's window.
    static void ClickAt(BareXServer& x, const WindowPicture& shown, int windowX, int windowY) {
        x.MovePointerTo(shown.left + windowX, shown.top + windowY);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        x.LeftButton(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x.LeftButton(false);
    }
};

TEST_F(SetupDialogOnASmallScreen, LiesOnTheScreenEscapeClosesItsOpenListAndItsButtonGoesOn) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
    ShownFrames frames;
    ASSERT_TRUE(frames.Start(x.Name(), &why)) << why;
    StoreSettings(ConfigRecord{});
    BackgroundRun run(CommandOnDisplay(x.Name(), folder_ / "registry.store"));
    const auto going = [&] { return run.Running(); };

    // The window as the X server has it: wholly on the screen.
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.WaitForWindow(kGameTitle, going, 60, &left, &top, &width, &height)) << (ReadOutput(), output_);
    EXPECT_EQ(OffTheScreen(left, top, width, height), "") << width << " x " << height << " at (" << left << ", " << top << ")";

    // Its picture, once it shows the dialog's parts: headings, lists and button whole, nothing cut off
    // at its edges.
    WindowPicture shown;
    DialogParts parts;
    const bool drawn = WaitForPicture(frames, run, 60, [&](const WindowPicture& p) { return FindDialogParts(p, &parts).empty(); },
                                      &shown);
    KeepPicture(shown, "setup_dialog_640x480");
    ASSERT_TRUE(drawn) << FindDialogParts(shown, &parts) << "see build/xvfb_screens/setup_dialog_640x480.bmp\n"
                       << (ReadOutput(), output_);
    EXPECT_EQ(CutOrMissing(shown, parts), "") << "see build/xvfb_screens/setup_dialog_640x480.bmp";

    // The pointer on the mode list, which lights up under it; the list clicked open (again, should a
    // loaded machine have missed the click): its choices cover what lies below it.
    const Area mode = parts.lists[1];
    const Area below{mode.left, mode.bottom + 4, mode.right, parts.lists[2].top};
    const uint32_t unlit = shown.At(mode.left + 2, mode.top + 2);
    x.MovePointerTo(shown.left + mode.CentreX(), shown.top + mode.CentreY());
    WindowPicture closed;
    ASSERT_TRUE(WaitForPicture(frames, run, 60, [&](const WindowPicture& p) { return p.At(mode.left + 2, mode.top + 2) != unlit; },
                               &closed))
        << "the list never lit up under the pointer\n" << (ReadOutput(), output_);
    const auto listOpen = [&](const WindowPicture& p) { return Differing(closed, p, below) > (below.right - below.left) * 10; };
    WindowPicture open;
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened && run.Running(); ++attempt) {
        ClickAt(x, closed, mode.CentreX(), mode.CentreY());
        opened = WaitForPicture(frames, run, 10, listOpen, &open);
    }
    KeepPicture(open, "setup_dialog_mode_list_open");
    ASSERT_TRUE(opened) << "the list never opened: see build/xvfb_screens/setup_dialog_mode_list_open.bmp\n"
                        << (ReadOutput(), output_);
    // The open list hides the labels and check boxes beneath it: none of them tints its background.
    int beneath = 0;
    const int through = ShowingThrough(closed, open, below, &beneath);
    ASSERT_GT(beneath, 200) << "nothing of the dialog lay beneath the list";
    EXPECT_LT(through * 50, beneath) << through << " of the " << beneath
                                     << " pixels over the dialog's labels and boxes show them through the open list: "
                                        "see build/xvfb_screens/setup_dialog_mode_list_open.bmp";

    // Escape closes the list: below it the dialog shows again what it showed before, and the game goes on.
    x.TapKey(XK_Escape);
    WindowPicture after;
    const bool listClosed =
        WaitForPicture(frames, run, 60, [&](const WindowPicture& p) { return Differing(closed, p, below) == 0; }, &after);
    ReadOutput();
    ASSERT_TRUE(run.Running()) << "Escape ended the game (" << run.Wait(10) << "): " << output_;
    KeepPicture(after, "setup_dialog_mode_list_closed");
    ASSERT_TRUE(listClosed) << "see build/xvfb_screens/setup_dialog_mode_list_closed.bmp";

    // "Let's Rock !" clicked where the screen shows it: the game goes on to its own window, which lies
    // on the screen too.
    bool rocked = false;
    for (int attempt = 0; attempt < 4 && !rocked && run.Running(); ++attempt) {
        ClickAt(x, after, parts.button.CentreX(), parts.button.CentreY());
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
             !rocked && run.Running() && std::chrono::steady_clock::now() < deadline;) {
            rocked = EventText().find("display ") != std::string::npos;
            if (!rocked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(rocked) << "the button did not go on: " << EventText() << "\n" << (ReadOutput(), output_);
    ASSERT_TRUE(x.WaitForWindow(kGameTitle, going, 60, &left, &top, &width, &height))
        << "no game window: " << (ReadOutput(), output_);
    EXPECT_EQ(OffTheScreen(left, top, width, height), "") << width << " x " << height << " at (" << left << ", " << top << ")";
    run.Signal(SIGTERM);
    run.Wait(60);
}

// Settings that cannot be stored (their file would go below a file, in a folder of a long name): the
// box saying so, its text holding that path, has its long line broken and lies wholly on the screen;
// Return answers it and the game ends with a failure.
TEST_F(SetupDialogOnASmallScreen, ABoxWithALongPathLiesOnTheScreen) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &why)) << why;
    const fs::path store = folder_ / "Kestrun.dat" / "a_folder_whose_name_is_long_enough_to_make_a_long_line" / "registry.store";
    BackgroundRun run(CommandOnDisplay(x.Name(), store));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.WaitForWindow(kGameTitle, [&] { return run.Running(); }, 60, &left, &top, &width, &height))
        << "no box: " << (ReadOutput(), output_);
    EXPECT_EQ(OffTheScreen(left, top, width, height), "") << width << " x " << height << " at (" << left << ", " << top << ")";
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (x.Grab(&w, &h, &rgba)) {
        WindowPicture screen{0, 0, static_cast<int>(w), static_cast<int>(h), {}};
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            screen.rgb.push_back(static_cast<uint32_t>(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]));
        KeepPicture(screen, "settings_box_640x480");
    }
    // Keys go to the window under the pointer.
    x.MovePointerTo(left + width / 2, top + height / 4);
    int code = -1;
    for (int attempt = 0; attempt < 4 && code == -1; ++attempt) {
        x.TapKey(XK_Return);
        code = run.Wait(15);
    }
    ReadOutput();
    EXPECT_EQ(code, 1) << output_;
    EXPECT_NE(EventText().find("box Dovell' Gravelon: The game's settings cannot be stored: "), std::string::npos)
        << "the box was not shown: " << EventText();
}

}  // namespace
}  // namespace kes::testing
