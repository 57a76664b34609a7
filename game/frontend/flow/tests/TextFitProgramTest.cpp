// The real program walked through every page a player reaches with one copy of the game: the main,
// option, profile, rider, world, bike set-up, tutorial, network list, host, race set-up and game-room
// pages, and a championship of every default world, left race after race, with its opponents,
// results and standings pages, and the display page opened from the first race's in-race menu
// (nothing of the race drawn over it). The profile and the hosted game carry names as long as their
// name boxes take; the worlds' own names make the longest titles. At 640 x 480 and at 800 x 600
// (chosen on the display page) every grab is checked by region: outside the pictures of the page's
// items (and the areas where the results and game list pages write their lines), the screen shows the
// page's background picture and nothing else, so no text and no part of the rider's preview has
// left its box; the first race of the championship shows its 3D scene out to every corner of the
// screen. At the largest mode the race's scene covers the screen too, and the HUD's lap digits show
// nothing of the glyph sheet's cells above them. The grabs are kept in the build folder's
// text_fit_screens/.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/image/BitmapCache.h"
#include "game/core/image/ImageRecord.h"
#include "game/frontend/flow/GameFlow.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/frontend/flow/tests/FreePorts.h"
#include "game/frontend/menu/ButtonImages.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/core/text/TextTable.h"

namespace kes::testing {
namespace {

// The page of a grab taken in a race: no page, the race's picture.
constexpr int kRaceShot = -1;
// French, as every start of the game sets it.
constexpr uint32_t kFrench = 2;

// Rectangles in 640 x 480 menu pixels.
struct Area {
    float left, top, right, bottom;
    bool Holds(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The pictures an item may draw, from its corner: lit pictures and knobs over their whole travel
// included, so that whatever state the page left the item in lies inside.
std::vector<Area> PicturesOf(const MenuItem& item) {
    struct Piece {
        uint32_t image;
        float dx, dy;
    };
    std::vector<Piece> pieces;
    Area knob{0, 0, 0, 0};  // the knob's travel: its corner's range
    bool hasKnob = false;
    switch (item.type) {
    case kItemTitle: pieces = {{0, 0, 0}}; break;
    case kItemHeading: pieces = {{1, 0, 0}}; break;
    case kItemField: pieces = {{2, 0, 0}}; break;
    case kItemValueText: pieces = {{3, 0, 0}}; break;
    case kItemBottomButton: pieces = {{4, 0, 0}, {5, 2, 2}}; break;
    case kItemMenuButton: pieces = {{6, 0, 0}, {7, 2, 2}}; break;
    case kItemSlider: pieces = {{2, 0, 0}}, knob = {8, 36, 158, 36}, hasKnob = true; break;
    case kItemLeftArrow: pieces = {{13, 0, 0}}; break;
    case kItemRightArrow: pieces = {{11, 0, 0}}; break;
    case kItemUpArrow: pieces = {{15, 0, 0}}; break;
    case kItemDownArrow: pieces = {{9, 0, 0}}; break;
    case kItemTextBox: pieces = {{17, 0, 0}}; break;
    case kItemSixLineBox: pieces = {{18, 0, 0}}; break;
    case kItemCaptionSlider: pieces = {{19, 0, 0}}, knob = {8, 68, 158, 68}, hasKnob = true; break;
    case kItemScrollBar: pieces = {{21, 0, 0}}, knob = {-5, -8, -5, 87}, hasKnob = true; break;
    case kItemListBox: pieces = {{22, 0, 0}}; break;
    case kItemPanel: pieces = {{23, 0, 0}}; break;
    case kItemLargeList: pieces = {{24, 0, 0}, {25, 0, 176}}, knob = {175, 112, 175, 292}, hasKnob = true; break;
    case kItemPicture: pieces = {{26, 0, 0}}; break;
    case kItemBigPicture: pieces = {{33, 0, 0}}; break;
    case kItemWideList:
        pieces = {{27, 0, 0}, {30, 145, 0}, {31, 0, 135}, {32, 145, 135}}, knob = {275, 49, 275, 209}, hasKnob = true;
        break;
    case kItemHeadingPanel: pieces = {{28, 0, 0}, {29, 172, 0}}; break;
    case kItemTwoPartField: pieces = {{34, 0, 0}, {35, 172, 0}}; break;
    case kItemHotSpot: pieces = {{38, 0, 0}, {40, 0, 0}}; break;
    case kItemDescriptionField: pieces = {{41, 0, 0}, {42, 172, 0}}; break;
    case kItemWideField: pieces = {{43, 0, 0}, {44, 178, 0}}; break;
    default: break;
    }
    std::vector<Area> out;
    const float x = static_cast<float>(item.x), y = static_cast<float>(item.y);
    for (const Piece& p : pieces) {
        const ButtonImage& b = kButtons[p.image];
        out.push_back({x + p.dx, y + p.dy, x + p.dx + b.right - b.left, y + p.dy + b.bottom - b.top});
    }
    if (hasKnob) {
        const ButtonImage& k = kButtons[8];
        out.push_back({x + knob.left, y + knob.top, x + knob.right + k.right - k.left, y + knob.bottom + k.bottom - k.top});
    }
    return out;
}

// Where a page may draw besides its items' pictures: the results pages' block of rows and the game
// list's status line stand over the background.
std::vector<Area> PageAreas(uint32_t page) {
    if (page >= 16 && page <= 22) return {{34, 78, 606, 420}};
    if (page == 9 || page == 15) return {{16, 408, 512, 472}};
    return {};
}

// A page's background picture, read from the default data pack (640 x 480, red, green, blue).
struct Background {
    std::vector<std::array<int, 3>> pixels;
    const std::array<int, 3>& At(int x, int y) const { return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; }
};

bool LoadBackground(uint32_t slot, Background* out, std::string* error) {
    const char* name = BackgroundName(slot, kFrench);
    ImageRecord* image = LoadBitmapFromCache(name);
    if (image && image->format != kImage24) image = ExpandPalette(image);
    if (!image || image->width != 640 || image->height != 480 || image->format != kImage24) {
        *error = std::string("cannot read the background ") + name;
        FreeImage(image);
        return false;
    }
    out->pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + static_cast<size_t>(x) * 3;
            out->pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = {p[0], p[1], p[2]};
        }
    FreeImage(image);
    return true;
}

// The screen's pixels outside every allowed area that do not show the background: a pixel passes
// when each channel lies within the range of the background pixels around the place it shows
// (the background is stretched to the screen) widened by the 16-bit screen's rounding.
std::vector<std::string> Strays(const ScreenGrab& grab, const Background& background, const std::vector<Area>& allowed) {
    constexpr int kTolerance = 24;
    // The pointer, parked in the bottom right corner for the grabs.
    const Area pointer{630, 472, 640, 480};
    const float sx = static_cast<float>(grab.width) / 640.0f, sy = static_cast<float>(grab.height) / 480.0f;
    std::vector<std::string> strays;
    for (int gy = 0; gy < static_cast<int>(grab.height); ++gy)
        for (int gx = 0; gx < static_cast<int>(grab.width); ++gx) {
            const float x = (static_cast<float>(gx) + 0.5f) / sx, y = (static_cast<float>(gy) + 0.5f) / sy;
            if (pointer.Holds(x, y)) continue;
            // A pixel's filtering may reach one pixel beyond a picture.
            bool inside = false;
            for (const Area& a : allowed) inside = inside || Area{a.left - 1, a.top - 1, a.right + 1, a.bottom + 1}.Holds(x, y);
            if (inside) continue;
            const int bx = static_cast<int>(x - 0.5f), by = static_cast<int>(y - 0.5f);
            std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
            for (int yy = std::max(0, by - 1); yy <= std::min(479, by + 2); ++yy)
                for (int xx = std::max(0, bx - 1); xx <= std::min(639, bx + 2); ++xx)
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], background.At(xx, yy)[c]);
                        high[c] = std::max(high[c], background.At(xx, yy)[c]);
                    }
            const Rgb p = grab.At(gx, gy);
            for (int c = 0; c < 3; ++c)
                if (p[c] < low[c] - kTolerance || p[c] > high[c] + kTolerance) {
                    std::ostringstream s;
                    s << "(" << gx << ", " << gy << ") is " << p[0] << "," << p[1] << "," << p[2];
                    strays.push_back(s.str());
                    break;
                }
        }
    return strays;
}

// A script of clicks, keys and grabs, frame by frame; waits hold it until the game's own event log
// shows a page or a race phase (a race takes as many frames to load as it takes).
class Walk {
public:
    explicit Walk(fs::path events) : events_(std::move(events)) {}
    void Click(int x, int y) {
        Line("move -1000 -1000");
        Line("move " + std::to_string(x) + " " + std::to_string(y));
        Line("mouse 0 down", 2);
        Line("mouse 0 up", 2);
        frame_ += 8;
    }
    void MenuButton(int x, int y) { Click(x + 86, y + 20); }
    void BottomButton(int x, int y) { Click(x + 49, y + 20); }
    void Drag(int x, int y, int dx) {
        Line("move -1000 -1000");
        Line("move " + std::to_string(x) + " " + std::to_string(y));
        Line("mouse 0 down", 2);
        Line("move " + std::to_string(dx) + " 0", 2);
        Line("mouse 0 up", 2);
        frame_ += 8;
    }
    void Key(int code) {
        Line("key " + std::to_string(code) + " down");
        Line("key " + std::to_string(code) + " up", 2);
        frame_ += 8;
    }
    // Replaces what a focused name box holds by text (Latin-1) and Return.
    void Type(const std::string& text, int erase) {
        for (int i = 0; i < erase; ++i) Line("char 8");
        for (unsigned char c : text) Line("char " + std::to_string(c));
        Line("char 13");
        frame_ += 6;
    }
    void WaitFor(const std::string& event, int count) {
        Line("wait " + std::to_string(count) + " " + events_.string() + " " + event);
        frame_ += 10;
    }
    void Pause(int frames) { frame_ += frames; }
    // A grab of the page shown, the pointer parked in the corner first.
    void Grab(const std::string& name, int page) {
        Line("move 1000 1000");
        Key(kGrab);
        shots.push_back({name, page, width});
    }
    // The screen's width from here on (the display page may switch the mode).
    int width = 640;
    std::string text;
    struct Shot {
        std::string name;
        int page;
        int width;  // of the screen when it is grabbed
    };
    std::vector<Shot> shots;

private:
    void Line(const std::string& what, int after = 1) {
        frame_ += after;
        text += std::to_string(frame_) + " " + what + "\n";
    }
    fs::path events_;
    int frame_ = 5;
};

// Names as long as the rider page's name box (12 characters) and the host page's (16) take.
const std::string kRiderName = "Zo\xe9-Wojciech";
const std::string kGameName = "Zo\xe9-Wojciech Cup";

struct Resolution {
    int width, height;
    int modeDrag;  // how far the display page's mode knob is dragged: 0 keeps 640 x 480
};

class TextFitProgram : public FlowProgram, public ::testing::WithParamInterface<Resolution> {
protected:
    static void SetUpTestSuite() {
        CreateImageHeap();
        ASSERT_EQ(MakeLoadCache(tools::test::DefaultDataPack().string().c_str()), 1);
        InstallAllPages();
    }
    static void TearDownTestSuite() { FreeLoadCache(); }

    // The grabs of the run, kept in the build folder under the resolution's name.
    std::vector<ScreenGrab> KeepGrabs(const Walk& walk, const std::string& folder) {
        const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "text_fit_screens" / folder;
        fs::create_directories(keep);
        std::vector<ScreenGrab> grabs(walk.shots.size());
        for (size_t i = 0; i < walk.shots.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "PIC%04zu.BMP", i);
            EXPECT_TRUE(grabs[i].Load(userData_ / "Grabs" / name)) << walk.shots[i].name << "\n" << output_;
            std::error_code ec;
            fs::copy_file(userData_ / "Grabs" / name, keep / (walk.shots[i].name + ".bmp"),
                          fs::copy_options::overwrite_existing, ec);
        }
        return grabs;
    }
};

TEST_P(TextFitProgram, EveryPageKeepsItsTextsAndPicturesInsideTheirBoxes) {
    const Resolution r = GetParam();
    UseDefaultTrackPack();
    Walk w(folder_ / "events.txt");
    w.Grab("main", 0);
    w.MenuButton(364, 329);  // options: the profile page comes first
    w.Grab("profile_empty", 5);
    w.MenuButton(460, 115);  // a new profile: the rider page
    w.Click(483, 162);       // its name box
    w.Type(kRiderName, 12);
    for (int turn = 0; turn < 3; ++turn) {
        w.Grab("rider" + std::to_string(turn), 6);
        w.Pause(30);
    }
    w.BottomButton(507, 413);  // OK: the profile page
    w.Grab("profile", 5);
    w.BottomButton(507, 413);  // OK: the options menu
    w.Grab("options", 1);
    w.MenuButton(222, 233);  // display
    if (r.modeDrag) w.Drag(89, 209, r.modeDrag);
    w.BottomButton(507, 413);
    w.width = r.width;
    w.MenuButton(222, 233);  // the display page again, at the mode now in use
    w.Grab("display", 2);
    w.BottomButton(374, 413);
    w.MenuButton(222, 175);  // controls
    w.Grab("controls", 4);
    w.BottomButton(507, 413);
    w.MenuButton(222, 294);  // sound
    w.Grab("sound", 3);
    w.BottomButton(514, 423);
    w.BottomButton(374, 413);  // the options menu's OK: the main page
    w.MenuButton(109, 210);
    w.Grab("world_mx", 7);
    w.BottomButton(399, 413);
    w.MenuButton(109, 249);
    w.Grab("world_sx", 7);
    w.BottomButton(399, 413);
    w.MenuButton(109, 289);  // the stunt worlds, the longest names first
    w.Grab("world_stunts", 7);
    w.Key(kReturn);
    w.Grab("bike_setup", 11);
    w.BottomButton(391, 419);
    w.BottomButton(399, 413);
    w.MenuButton(364, 289);
    w.Grab("tutorial", 14);
    w.BottomButton(527, 433);
    w.MenuButton(364, 210);  // the local network's game list, the host page, a named game, its room
    w.Grab("game_list", 9);
    w.Click(481, 149);
    w.Grab("host", 10);
    w.Click(328, 250);
    w.Type(kGameName, 16);
    w.Grab("host_named", 10);
    w.Click(482, 432);
    w.Grab("host_setup", 12);
    w.Click(448, 378);
    w.Click(567, 432);
    w.WaitFor("page 13", 1);
    w.Pause(20);
    w.Grab("game_room", 13);
    w.Click(80, 436);  // leave: the main page
    w.MenuButton(109, 329);  // a championship of every world
    w.Grab("championship", 12);
    w.BottomButton(399, 359);
    w.Grab("championship_all", 12);
    w.BottomButton(518, 413);  // OK: the bike set-up
    w.BottomButton(509, 419);  // race
    // Two lap worlds of each kind, then the two timed worlds, each opened by its opponents page; each
    // race is left from the in-race menu.
    for (int race = 1, timed = 0; race <= 6; ++race) {
        const std::string n = std::to_string(race);
        if (race > 4) {
            w.WaitFor("page 17", ++timed);
            w.Grab("opponents" + n, 17);
            w.Key(kReturn);
        }
        w.WaitFor("phase 8", race);
        w.Pause(20);
        if (race == 1) w.Grab("race1", kRaceShot);
        w.Key(kEsc);
        if (race == 1) {
            // The first race's in-race menu opens the display page: its own background and items,
            // nothing of the race drawn over them; then back to the in-race menu.
            w.MenuButton(372, 119);
            w.Grab("race1_display", 2);
            w.BottomButton(374, 413);
        }
        w.Click(208, 194);  // retire
        w.WaitFor(race > 4 ? "page 18" : "page 16", race > 4 ? timed : race);
        w.Grab("results" + n, race > 4 ? 18 : 16);
        w.Key(kReturn);
        w.WaitFor(race < 6 ? "page 19" : "page 20", race < 6 ? race : 1);
        w.Grab(race < 6 ? "standings" + n : "final_standings", race < 6 ? 19 : 20);
        w.Key(kReturn);
    }
    w.Pause(20);
    w.BottomButton(269, 424);  // Quit
    const uint16_t port = FreePortPair();
    ASSERT_NE(port, 0);
    // Every grab is of a page drawn anew each frame (the in-race menu, which shows the last frame drawn,
    // is never grabbed), so the game draws only the frames it grabs.
    const int code = Run(w.text, "", 20000, "GRAVELON_DRAW_GRABS_ONLY=1 GRAVELON_NET=127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    for (int page : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page << ": " << EventText();

    const std::vector<ScreenGrab> grabs =
        KeepGrabs(w, std::to_string(r.width) + "x" + std::to_string(r.height));
    std::string error;
    for (size_t i = 0; i < grabs.size(); ++i) {
        const Walk::Shot& shot = w.shots[i];
        SCOPED_TRACE(shot.name);
        ASSERT_EQ(grabs[i].width, static_cast<uint32_t>(shot.width));
        ASSERT_EQ(grabs[i].height * 4, grabs[i].width * 3);
        if (shot.page == kRaceShot) {
            EXPECT_EQ(UncoveredScene(grabs[i]), "") << "the race's scene covers the screen";
            continue;
        }
        const MenuPage* page = MenuPageAt(static_cast<uint32_t>(shot.page));
        ASSERT_TRUE(page && page->items);
        Background background;
        ASSERT_TRUE(LoadBackground(page->background, &background, &error)) << error;
        std::vector<Area> allowed = PageAreas(static_cast<uint32_t>(shot.page));
        for (const MenuItem* item = page->items; item->type != kItemEnd; ++item)
            for (const Area& a : PicturesOf(*item)) allowed.push_back(a);
        const std::vector<std::string> strays = Strays(grabs[i], background, allowed);
        EXPECT_TRUE(strays.empty()) << strays.size() << " pixels outside the items' boxes, the first " << strays.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TextFitProgram, ::testing::Values(Resolution{640, 480, 0}, Resolution{800, 600, 80}),
                         [](const ::testing::TestParamInfo<Resolution>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

// At the display page's largest mode glyphs are drawn larger than their cells in the font and HUD
// pictures, and filtering at a cell's edge would read the cell next to it. Grabbed at that mode, the
// host page's game name and a race's lap time show nothing in the first and last rows of their
// glyphs where the glyphs' own cells are clear: those rows show what lies behind the text. The race's
// 3D scene reaches every corner of the screen at that mode.
class LargestModeProgram : public FlowProgram {
protected:
    static void SetUpTestSuite() {
        CreateImageHeap();
        ASSERT_EQ(MakeLoadCache(tools::test::DefaultDataPack().string().c_str()), 1);
    }
    static void TearDownTestSuite() { FreeLoadCache(); }
};

// The number of pixels of row `y`, columns [x0, x1), that differ from row `reference` by more than a
// faint tint.
int Tinted(const ScreenGrab& grab, int y, int reference, int x0, int x1, std::string* where) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const Rgb a = grab.At(x, y), b = grab.At(x, reference);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60) {
            ++n;
            *where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return n;
}

TEST_F(LargestModeProgram, GlyphsShowNothingOfTheirNeighbouringCells) {
    UseDefaultTrackPack();
    Walk w(folder_ / "events.txt");
    w.MenuButton(364, 329);    // options, through the profile page
    w.BottomButton(507, 413);  // the profile page's OK
    w.MenuButton(222, 233);    // display: the last mode of the list
    w.Drag(89, 209, 150);
    w.BottomButton(507, 413);
    w.BottomButton(374, 413);  // the main page
    w.MenuButton(364, 210);    // the game list, the host page, the game's name
    w.Click(481, 149);
    w.Click(328, 250);
    w.Type(kGameName, 16);
    w.Grab("host", 10);
    w.BottomButton(300, 413);
    w.BottomButton(518, 413);
    w.MenuButton(109, 210);    // a lap race
    w.Key(kReturn);            // the world page's OK: the bike set-up
    w.BottomButton(509, 419);  // race
    w.WaitFor("phase 8", 1);
    w.Pause(60);
    w.Grab("hud", kRaceShot);
    w.Key(kEsc);
    w.Click(208, 251);  // quit the game from the in-race menu
    const uint16_t port = FreePortPair();
    ASSERT_NE(port, 0);
    // Both pictures are grabbed whole from pages the game draws anew each frame, so the game draws only
    // the frames it grabs (the in-race menu, which shows the last frame drawn, is not grabbed).
    ASSERT_EQ(Run(w.text, "", 8000, "GRAVELON_DRAW_GRABS_ONLY=1 GRAVELON_NET=127.0.0.1:" + std::to_string(port)), 0)
        << output_ << "\nevents: " << EventText();
    ScreenGrab host, hud;
    ASSERT_TRUE(host.Load(userData_ / "Grabs" / "PIC0000.BMP") && hud.Load(userData_ / "Grabs" / "PIC0001.BMP")) << output_;
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "text_fit_screens" / "largest_mode";
    fs::create_directories(keep);
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", keep / "host.bmp", fs::copy_options::overwrite_existing);
    fs::copy_file(userData_ / "Grabs" / "PIC0001.BMP", keep / "hud.bmp", fs::copy_options::overwrite_existing);
    ASSERT_GT(host.width, 640u) << "the display page offers a mode larger than 640 x 480";
    EXPECT_EQ(hud.width, host.width);
    EXPECT_EQ(UncoveredScene(hud), "") << "the race's scene covers the screen";
    const float scale = static_cast<float>(host.width) / 640.0f;
    auto row = [&](float y) { return static_cast<int>(std::ceil(y * scale - 0.5f)); };
    auto column = [&](float x) { return static_cast<int>(std::ceil(x * scale - 0.5f)); };

    // The game's name in the host page's name box (the big outline font, at (239, 259), 11 pixels
    // apart): the glyphs whose cells are clear in their two top (bottom) rows.
    ImageRecord* alpha = LoadBitmapFromCache("FrontEnd\\Fonts\\big font outline_a.bmp");
    ASSERT_NE(alpha, nullptr);
    if (alpha->format != kImage24) alpha = ExpandPalette(alpha);
    auto clearRows = [&](uint32_t code, int first) {
        const int left = static_cast<int>((code - 32) % 16) * 16, top = static_cast<int>((code - 32) / 16) * 18;
        for (int y = first; y < first + 2; ++y)
            for (int x = 0; x < 16; ++x)
                if (alpha->pixels[static_cast<size_t>(top + y) * alpha->stride + static_cast<size_t>(left + x) * 3] != 0)
                    return false;
        return true;
    };
    std::string where;
    int lit = 0, checked = 0;
    for (size_t i = 0; i < kGameName.size(); ++i) {
        const uint32_t code = MapTextChar(static_cast<uint8_t>(kGameName[i]));
        const float x = 239.0f + 11.0f * static_cast<float>(i);
        const int x0 = column(x + 1), x1 = column(x + 11);
        if (clearRows(code, 0)) lit += Tinted(host, row(259), row(256), x0, x1, &where), ++checked;
        if (clearRows(code, 16)) lit += Tinted(host, row(277) - 1, row(280), x0, x1, &where), ++checked;
    }
    FreeImage(alpha);
    EXPECT_GT(checked, 10);
    EXPECT_EQ(lit, 0) << "the game's name:" << where;

    // The current lap's time: eight quads from 0.05 of the screen's height, their left and right edges
    // as the HUD lays them out (digit cells, clear in their outer rows).
    const std::array<std::pair<float, float>, 8> columns = {{{0.2375f, 0.275f}, {0.2125f, 0.25f}, {0.2f, 0.225f},
                                                            {0.175f, 0.2125f}, {0.15f, 0.1875f}, {0.1375f, 0.1625f},
                                                            {0.1125f, 0.15f}, {0.0875f, 0.125f}}};
    where.clear();
    lit = 0;
    for (const auto& [left, right] : columns)
        lit += Tinted(hud, row(0.05f * 480), row(0.05f * 480) - 3, column(left * 640), column(right * 640), &where);
    EXPECT_EQ(lit, 0) << "the lap time:" << where;
}

}  // namespace
}  // namespace kes::testing
