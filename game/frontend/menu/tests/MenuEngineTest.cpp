#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/loop/FrameLoop.h"
#include "game/core/config/Config.h"
#include "game/core/display/Display.h"
#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/input/TypedCharacters.h"
#include "game/core/render/RenderInterface.h"
#include "game/core/sprite/Sprites.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"

namespace kes {
namespace {

// Records every sprite drawn: its screen rectangle, colour and the texture selected for it.
class SpriteRecorder : public RenderInterface {
public:
    struct Quad {
        float left, top, right, bottom;
        uint32_t colour, texture;
    };
    int32_t SelectTexture(uint32_t handle) override {
        texture = handle;
        return 0;
    }
    int32_t DrawIndexed(uint32_t, uint32_t count, ScreenVertex* v, uint32_t, uint16_t*, uint32_t) override {
        for (uint32_t q = 0; q + 3 < count; q += 4)
            quads.push_back({v[q].sx, v[q].sy, v[q + 2].sx, v[q + 2].sy, v[q].diffuse, texture});
        return 0;
    }
    int32_t SetState(uint32_t, uint32_t) override { return 0; }
    std::vector<Quad> quads;
    uint32_t texture = 0;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSprites(&render_, 256, 640, 480);
        SetMenuRenderer(&render_);
        for (uint32_t i = 0; i < kButtonTextureCount; ++i) FrontEnd().buttons[i] = 100 + i;
        for (uint32_t i = 0; i < kFontCount; ++i) FrontEnd().fonts[i] = 200 + i + 1;
        FrontEnd().cursor = 300;
        MenuKeyWords() = MenuKeys();
    }
    void TearDown() override {
        LeaveMenuPage();
        SetMenuSoundHook(nullptr);
        SetMenuRenderer(nullptr);
        FreeSprites();
        FrontEnd().cursor = 0;
        for (uint32_t& h : FrontEnd().buttons) h = 0;
        for (uint32_t& h : FrontEnd().fonts) h = 0;
    }
    // Shows a page of the given items, drawn once so that their hit rectangles exist.
    void Show(MenuItem* items) {
        SetMenuPageEntry(0, MenuPage{0, items, nullptr, nullptr, nullptr, nullptr});
        SetMenuPage(0);
        Draw(items);
    }
    void Draw(MenuItem* items) {
        for (MenuItem* i = items; i->type != kItemEnd; ++i) DrawMenuItem(nullptr, i);
    }
    // One step with the pointer at (x, y) and the button as given.
    void Step(int32_t x, int32_t y, bool down) {
        SetMenuCursor(x, y);
        MenuKeyWords().mouse = down ? 1 : 0;
        MenuInput();
    }
    SpriteRecorder render_;
};

TEST_F(MenuTest, AClickIsAPressAndAReleaseInsideTheSameItem) {
    // Bottom button at (100, 100): image 4 is 98 x 39 pixels.
    struct Case {
        const char* what;
        int32_t pressX, releaseX;
        uint32_t flags;
        uint32_t stateAfterRelease;
        bool focusKept;
    } cases[] = {
        {"press and release inside", 120, 150, 0, kItemClicked, false},
        {"release outside", 120, 300, 0, 0, false},
        {"press outside", 300, 120, 0, 0, false},
        {"sticky", 120, 150, kItemSticky, kItemLit, true},
    };
    for (const Case& c : cases) {
        MenuItem items[] = {{kItemBottomButton, 100, 100}, {}};
        items[0].flags = c.flags;
        Show(items);
        Step(c.pressX, 110, false);
        Step(c.pressX, 110, true);
        Step(c.releaseX, 110, true);
        Step(c.releaseX, 110, false);
        EXPECT_EQ(items[0].state, c.stateAfterRelease) << c.what;
        EXPECT_EQ(MenuFocus() == &items[0], c.focusKept) << c.what;
        Step(c.releaseX, 110, false);
        EXPECT_EQ(items[0].state & kItemClicked, 0u) << c.what << ": a click lasts one step";
    }
}

TEST_F(MenuTest, HitRectanglesAreStrictAndTheLitButtonIsTinted) {
    MenuItem items[] = {{kItemBottomButton, 100, 100}, {}};
    Show(items);
    EXPECT_FLOAT_EQ(items[0].hit[0], 100.0f / 640);
    EXPECT_FLOAT_EQ(items[0].hit[2], 100.0f / 640 + 98.05f / 640);
    Step(100, 110, true);  // on the left edge: outside
    EXPECT_EQ(MenuFocus(), nullptr);
    Step(100, 110, false);
    Step(101, 110, true);
    EXPECT_EQ(MenuFocus(), &items[0]);
    EXPECT_EQ(items[0].state, kItemLit);
    render_.quads.clear();
    Draw(items);
    ASSERT_GE(render_.quads.size(), 2u);
    EXPECT_EQ(render_.quads[1].colour, kButtonLit);
    EXPECT_FLOAT_EQ(render_.quads[1].left, 102.0f);
    EXPECT_EQ(render_.quads[0].texture, 100u);
}

TEST_F(MenuTest, SlidersDragOverTheirRangeAndPlayTheRevAtTheirPitch) {
    std::vector<std::pair<uint32_t, uint32_t>> sounds;
    static std::vector<std::pair<uint32_t, uint32_t>>* heard;
    heard = &sounds;
    SetMenuSoundHook([](uint32_t s, uint32_t f) { heard->push_back({s, f}); });
    MenuItem items[] = {{kItemSlider, 100, 100}, {}};
    items[0].maximum = 100;
    items[0].value = 0;
    Show(items);
    // The knob (image 8, 21 x 17) sits at (108, 136).
    Step(115, 140, true);
    ASSERT_EQ(MenuFocus(), &items[0]);
    Step(190, 150, true);  // 75 pixels right: half the 150-pixel range
    EXPECT_NEAR(items[0].value, 50.0f, 0.01f);
    int32_t cx, cy;
    MenuCursor(&cx, &cy);
    EXPECT_EQ(cy, 140) << "the pointer is held on the knob's line";
    Step(400, 140, true);
    EXPECT_EQ(items[0].value, 100.0f) << "clamped at the maximum";
    Draw(items);
    Step(items[0].hit[0] * 640 + 2, 140, true);
    Step(0, 140, true);
    EXPECT_EQ(items[0].value, 0.0f) << "clamped at 0";
    items[0].value = 50;
    Draw(items);
    Step(static_cast<int32_t>(items[0].hit[0] * 640) + 3, 140, false);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), (std::pair<uint32_t, uint32_t>{kSoundMenuRev, 22050}));
}

TEST(MenuRev, FrequencyFollowsTheValue) {
    struct Case {
        float value, maximum;
        uint32_t hz;
    } cases[] = {{0, 100, 11025}, {50, 100, 22050}, {100, 100, 33075}, {3, 0, 22050}, {0, 0, 22050}};
    for (const Case& c : cases) EXPECT_EQ(MenuRevFrequency(c.value, c.maximum), c.hz) << c.value << "/" << c.maximum;
}

TEST_F(MenuTest, ListsKeepTheSelectedRowInView) {
    struct Case {
        uint32_t type;
        float value, first, expectedFirst;
    } cases[] = {
        {kItemListBox, 15, 0, 5},   {kItemListBox, 2, 5, 2},    {kItemListBox, 7, 3, 3},
        {kItemWideList, 30, 0, 12}, {kItemLargeList, 20, 0, 8}, {kItemLargeList, 12, 0, 0},
    };
    for (const Case& c : cases) {
        MenuItem items[] = {{c.type, 40, 40}, {}};
        items[0].maximum = 40;
        items[0].value = c.value;
        items[0].firstRow = c.first;
        Show(items);
        EXPECT_EQ(items[0].firstRow, c.expectedFirst) << c.type << " " << c.value;
    }
}

TEST_F(MenuTest, ListRowsAreDrawnAndPressedCellsFound) {
    static const char* const rows[] = {"zero", "one", "two", "three", nullptr};
    MenuItem items[] = {{kItemListBox, 40, 40}, {}};
    items[0].list = rows;
    items[0].maximum = 4;
    items[0].value = 1;
    Show(items);
    // Row 2 ("two") is drawn at (48, 55 + 28) in the small font.
    bool found = false;
    for (const auto& q : render_.quads)
        if (q.texture == 204 && q.left == 48.0f && q.top == 83.0f) found = true;
    EXPECT_TRUE(found);
    // A press on the third row of the list area (rows 14 pixels from y 55).
    Step(60, 55 + 14 * 2 + 5, true);
    EXPECT_EQ(items[0].pressRow, 3);
    EXPECT_EQ(items[0].pressColumn, (60 - 55) / 7 + 1);
}

// A list box row wider than the list (a long world name) is drawn whole, closer and smaller,
// ending inside the frame before the scroll bar; a row that fits keeps the font's spacing.
TEST_F(MenuTest, LongListBoxRowsAreFittedInsideTheList) {
    static const char* const rows[] = {"Cuvette de la Carriere", "Exactly17Letters!", nullptr};
    MenuItem items[] = {{kItemListBox, 40, 40}, {}};
    items[0].list = rows;
    Show(items);
    std::vector<SpriteRecorder::Quad> firstRow, secondRow;
    for (const auto& q : render_.quads) {
        if (q.texture != 204) continue;
        (q.bottom < 69.0f ? firstRow : secondRow).push_back(q);
    }
    ASSERT_EQ(firstRow.size(), 22u) << "every letter of the long name";
    const float scale = (firstRow.back().right - firstRow.back().left) / 8.0f;
    EXPECT_LE(firstRow.back().left + 8.0f * scale, 40.0f + 139.0f + 1e-3f) << "its ink ends inside the frame";
    EXPECT_GE(scale, 0.75f);
    ASSERT_EQ(secondRow.size(), 17u);
    EXPECT_EQ(secondRow.back().left, 48.0f + 16 * 7) << "a row that fits is drawn as it is";
}

TEST_F(MenuTest, TextIsLaidOutGlyphByGlyph) {
    struct Case {
        const char* text;
        uint32_t font;
        bool centred;
        uint32_t perLine;
        std::vector<std::pair<float, float>> corners;  // left, top of each sprite
    } cases[] = {
        {"AB CD", 1, false, 44, {{100, 50}, {111, 50}, {122, 50}, {133, 50}, {144, 50}}},
        {"A@B\rC", 4, false, 44, {{100, 50}, {100, 62}, {100, 74}}},
        {"AB", 1, true, 44, {{100 + 5 - 8 - 11, 50}, {100 + 5 - 8, 50}}},
        {"A\xe9" "B", 1, false, 44, {{100, 50}, {122, 50}}},  // a byte without a glyph keeps its place
        {"AA BB", 4, false, 3, {{100, 50}, {107, 50}, {100, 62}, {107, 62}}},
        {"ABCD", 4, false, 3, {{100, 50}, {107, 50}, {114, 50}, {100, 62}}},
    };
    for (const Case& c : cases) {
        render_.quads.clear();
        DrawMenuText(nullptr, 100, 50, c.text, c.font, c.centred, c.perLine);
        ASSERT_EQ(render_.quads.size(), c.corners.size()) << c.text;
        for (size_t i = 0; i < c.corners.size(); ++i) {
            EXPECT_FLOAT_EQ(render_.quads[i].left, c.corners[i].first) << c.text << " " << i;
            EXPECT_FLOAT_EQ(render_.quads[i].top, c.corners[i].second) << c.text << " " << i;
            EXPECT_EQ(render_.quads[i].texture, 200 + c.font);
        }
    }
}

// Glyph cells are sampled half a texel inside their edges, so that filtering never reaches into
// the next cell of the font picture.
TEST(GlyphTables, CellsOfTheLargeAndSmallFontsStayHalfATexelInside) {
    const TextureRect& first = GlyphRect(true, 32);
    EXPECT_FLOAT_EQ(first.uMin, 0.5f / 256);
    EXPECT_FLOAT_EQ(first.vMin, 0.5f / 256);
    EXPECT_FLOAT_EQ(first.uMax, 15.5f / 256);
    EXPECT_FLOAT_EQ(first.vMax, 17.5f / 256);
    const TextureRect& last = GlyphRect(true, 179);  // index 147: column 3, row 9
    EXPECT_FLOAT_EQ(last.uMin, (48 + 0.5f) / 256);
    EXPECT_FLOAT_EQ(last.vMin, (162 + 0.5f) / 256);
    EXPECT_FLOAT_EQ(last.vMax, (180 - 0.5f) / 256);
    const TextureRect& small = GlyphRect(false, 32 + 17);
    EXPECT_FLOAT_EQ(small.uMin, (8 + 0.5f) / 128);
    EXPECT_FLOAT_EQ(small.vMin, (10 + 0.5f) / 128);
    EXPECT_FLOAT_EQ(small.uMax, (16 - 0.5f) / 128);
    EXPECT_FLOAT_EQ(small.vMax, (20 - 0.5f) / 128);
}

class TextEntryTest : public MenuTest {
protected:
    void Type(const std::vector<int>& codes) {
        // Each test case runs as its own process beside the others: the script's name is its own.
        const std::string path = ::testing::TempDir() + "menu_typing_" + std::to_string(getpid()) + ".txt";
        {
            std::ofstream out(path);
            for (int c : codes) out << "1 char " << c << "\n";
        }
        InputInit(nullptr, nullptr);
        ASSERT_TRUE(LoadInputScript(path));
        InputScriptFrame(1);
        InputPoll();
        // One character a frame (of one step here); a finished entry shows for the one step the page
        // then sees.
        for (size_t i = 0; i < codes.size(); ++i) {
            TypedText().HandOn();
            MenuInput();
        }
        UnloadInputScript();
        InputShutdown();
        std::remove(path.c_str());
    }
};

TEST_F(TextEntryTest, TypingBackspaceAndReturn) {
    MenuItem items[] = {{kItemTextBox, 100, 100}, {}};
    Show(items);
    StartTextEntry(&items[0], "", 3);
    EXPECT_STREQ(items[0].text, "_");
    EXPECT_EQ(MenuState(), kMenuTextEntry);
    Type({'A', '@', 'b', 'c', 8, 0xE9, 13});
    EXPECT_EQ(TextEntryText(), std::string("A") + char(kAtSignGlyph) + char(MapTextChar(0xE9)));
    EXPECT_STREQ(items[0].text, TextEntryText().c_str());
    EXPECT_EQ(items[0].state, kItemClicked) << "a finished entry";
    EXPECT_EQ(MenuState(), kMenuNormal);
    EXPECT_EQ(MenuFocus(), nullptr);
}

// An entry started to end on a press ends with a press on another item as Return ends it (what
// was typed kept, the text item's state 2) and the press goes on to that item, whose release is its
// click; a press on no item, on the text item itself, on an item hidden since it was shown (its place
// kept from then), or on an entry that does not end on a press, leaves the typing on.
TEST_F(TextEntryTest, APressOnAnotherItemEndsAnEntryThatAllowsIt) {
    enum Item { kBox, kButton, kHidden };
    struct Case {
        const char* what;
        bool endsOnPress;
        int32_t x, y;  // the press, or -1: the middle of the item `on`
        bool ends;
        int on = -1;
    } cases[] = {
        {"on the button", true, 320, 310, true},
        {"on no item", true, 20, 20, false},
        {"on the button, an entry that keeps on", false, 320, 310, false},
        {"on the text box itself", true, -1, -1, false, kBox},
        {"on a hidden item", true, -1, -1, false, kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuItem items[] = {{kItemTextBox, 100, 100}, {kItemBottomButton, 300, 300}, {kItemBottomButton, 300, 200}, {}};
        Show(items);
        items[kHidden].flags |= kItemHidden;
        int32_t x = c.x, y = c.y;
        if (c.on >= 0) {
            const float* hit = items[c.on].hit;
            ASSERT_LT(hit[0], hit[2]) << "the item was not drawn";
            x = static_cast<int32_t>((hit[0] + hit[2]) / 2 * 640);
            y = static_cast<int32_t>((hit[1] + hit[3]) / 2 * 480);
        }
        Step(x, y, false);
        StartTextEntry(&items[kBox], "", 10, c.endsOnPress);
        Type({'A', 'b'});
        Step(x, y, true);
        if (!c.ends) {
            EXPECT_EQ(MenuState(), kMenuTextEntry);
            Step(x, y, false);
            EXPECT_EQ(items[kButton].state & kItemClicked, 0u);
            EXPECT_EQ(items[kHidden].state & kItemClicked, 0u);
            // The typing goes on where it was.
            Type({'c', 13});
            EXPECT_EQ(TextEntryText(), "Abc");
            EXPECT_EQ(MenuState(), kMenuNormal);
            continue;
        }
        EXPECT_EQ(MenuState(), kMenuNormal);
        EXPECT_EQ(TextEntryText(), "Ab");
        EXPECT_EQ(items[kBox].state, kItemClicked) << "ended as Return ends it";
        EXPECT_EQ(MenuFocus(), &items[kButton]) << "the press went on to the button";
        Step(x, y, false);
        EXPECT_EQ(items[kButton].state, kItemClicked) << "the button's click";
    }
}

TEST_F(TextEntryTest, EscEndsWithoutFinishingAndKeysAreKeptFromThePage) {
    MenuItem items[] = {{kItemTextBox, 100, 100}, {}};
    Show(items);
    StartTextEntry(&items[0], "Jo", 10);
    MenuKeyWords().enter = 1;
    MenuKeyWords().up = 1;
    MenuInput();
    EXPECT_EQ(MenuKeyWords().enter, 0u);
    EXPECT_EQ(MenuKeyWords().up, 0u);
    // The cursor is not drawn during an entry.
    Type({27});
    EXPECT_EQ(TextEntryText(), "Jo");
    EXPECT_EQ(items[0].state, 0u);
    EXPECT_EQ(MenuState(), kMenuNormal);
}

// Keys typed on a page that takes no text (a burst still waiting in the queue, its first character
// handed on) reach no name box opened later: not as letters, and a queued Return confirms nothing.
TEST_F(TextEntryTest, KeysTypedBeforeTheEntryStayOutOfIt) {
    MenuItem items[] = {{kItemTextBox, 100, 100}, {}};
    Show(items);
    for (const uint8_t c : {uint8_t{'x'}, uint8_t{'y'}, uint8_t{'z'}, uint8_t{13}}) TypedText().Push(c);
    TypedText().HandOn();
    StartTextEntry(&items[0], "Jo", 10);
    for (int frame = 0; frame < 6; ++frame) {
        TypedText().HandOn();
        MenuInput();
    }
    EXPECT_EQ(TextEntryText(), "Jo");
    EXPECT_EQ(MenuState(), kMenuTextEntry) << "the entry goes on";
    EXPECT_EQ(items[0].state, 0u) << "nothing confirmed";
    Type({'e', 13});
    EXPECT_EQ(TextEntryText(), "Joe");
    EXPECT_EQ(items[0].state, kItemClicked);
}

// A page that goes on to the next page when Return is held.
void GoOnWithReturn() {
    if (MenuKeyWords().enter && CurrentMenuPage() < 2) SetMenuPage(static_cast<uint32_t>(CurrentMenuPage() + 1));
}

TEST_F(MenuTest, AHeldKeyActsOnOnePageOnly) {
    MenuItem items[] = {{kItemNothing, 0, 0}, {}};
    for (uint32_t p = 0; p < 3; ++p)
        SetMenuPageEntry(p, MenuPage{0, items, GoOnWithReturn, nullptr, nullptr, nullptr});
    SetMenuPage(0);
    MenuKeyWords().enter = 1;  // pressed once, then held: the binding sets the word on the press only
    for (int step = 0; step < 5; ++step) {
        MenuInput();
        MenuPageAt(static_cast<uint32_t>(CurrentMenuPage()))->update();
    }
    EXPECT_EQ(CurrentMenuPage(), 1);
}

TEST_F(MenuTest, PagesRunTheirEnterAndLeaveAndClearItemStates) {
    static std::vector<std::string> calls;
    calls.clear();
    MenuItem a[] = {{kItemBottomButton, 0, 0}, {}};
    MenuItem b[] = {{kItemBottomButton, 0, 0}, {}};
    a[0].state = 3;
    SetMenuPageEntry(5, MenuPage{3, a, nullptr, nullptr, [] { calls.push_back("enter 5"); },
                                 [] { calls.push_back("leave 5"); }});
    SetMenuPageEntry(6, MenuPage{3, b, nullptr, nullptr, [] { calls.push_back("enter 6"); }, nullptr});
    SetMenuPage(5);
    EXPECT_EQ(a[0].state, 0u);
    SetMenuPage(6);
    LeaveMenuPage();
    EXPECT_EQ(calls, (std::vector<std::string>{"enter 5", "leave 5", "enter 6"}));
    EXPECT_EQ(CurrentMenuPage(), -1);
}

TEST_F(MenuTest, EveryItemTypeDrawsAndHiddenItemsDoNot) {
    static const char* const rows[] = {"a", "b", nullptr};
    for (uint32_t type = 1; type <= kMenuItemTypeCount; ++type) {
        MenuItem item{type, 10, 10};
        item.text = "x";
        item.list = rows;
        item.maximum = 2;
        render_.quads.clear();
        DrawMenuItem(nullptr, &item);
        if (type == kItemNothing) EXPECT_TRUE(render_.quads.empty());
        else EXPECT_FALSE(render_.quads.empty()) << type;
        item.flags = kItemHidden;
        render_.quads.clear();
        DrawMenuItem(nullptr, &item);
        EXPECT_TRUE(render_.quads.empty()) << type;
    }
}

// A renderer for the in-race menu: surfaces counted, textures' surfaces released.
class FreezingRecorder : public SpriteRecorder {
public:
    Surface2D* CreateSurface(uint32_t w, uint32_t h) override {
        if (!allowSurface) return nullptr;
        ++surfaces;
        return new Surface2D{nullptr, w, h, nullptr, 0};
    }
    int32_t FreeSurface(Surface2D* s) override {
        --surfaces;
        delete s;
        return 0;
    }
    int32_t ReleaseDeviceTextures() override { return 0; }
    int32_t ReleaseTextureSurface(uint32_t) override {
        ++released;
        return 0;
    }
    bool allowSurface = true;
    int surfaces = 0, released = 0;
};

TEST(InGameMenu, NoRoomForThePictureLeavesTheRace) {
    FreezingRecorder render;
    render.allowSurface = false;
    SetMenuRenderer(&render);
    EXPECT_EQ(InGameMenu(), 3);
    EXPECT_EQ(CurrentMenuPage(), -1);
    SetMenuRenderer(nullptr);
}

TEST(InGameMenu, RunsPageEightOverTheFrozenPictureAndReturnsItsCode) {
    FreezingRecorder render;
    SetMenuRenderer(&render);
    FrontEnd().fonts[0] = 7;
    FrontEnd().buttons[3] = 9;
    static Surface2D* seen = nullptr;
    MenuItem items[] = {{kItemNothing, 0, 0}, {}};
    SetMenuPageEntry(kInRaceMenuPage, MenuPage{0, items, [] {
                                                   seen = FrontEnd().backgrounds[0];
                                                   RequestQuit(1);
                                               },
                                               nullptr, nullptr, nullptr});
    EXPECT_EQ(InGameMenu(), 1);
    EXPECT_NE(seen, nullptr) << "the page ran over the frozen picture";
    EXPECT_EQ(FrontEnd().backgrounds[0], nullptr);
    EXPECT_EQ(render.surfaces, 0);
    EXPECT_EQ(render.released, 2);
    EXPECT_FALSE(QuitRequested()) << "the race's own loop goes on";
    EXPECT_EQ(CurrentMenuPage(), -1);
    FrontEnd().fonts[0] = 0;
    FrontEnd().buttons[3] = 0;
    SetMenuPageEntry(kInRaceMenuPage, MenuPage{});
    SetMenuRenderer(nullptr);
}

TEST_F(MenuTest, TheCursorSpriteCoversThePointer) {
    SetMenuCursor(700, -4);
    int32_t x, y;
    MenuCursor(&x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 0);
    SetMenuCursor(100, 200);
    render_.quads.clear();
    DrawMenuCursor();
    ASSERT_EQ(render_.quads.size(), 1u);
    EXPECT_FLOAT_EQ(render_.quads[0].left, 95);
    EXPECT_FLOAT_EQ(render_.quads[0].top, 198);
    EXPECT_FLOAT_EQ(render_.quads[0].right, 147);
    EXPECT_EQ(render_.quads[0].texture, 300u);
}

// The menu in its own loop over the real frame loop and a hidden display: SDL events pushed between
// two frames, as a desktop delivers a pointer moved to a place and a tap (press and release a few
// milliseconds apart, read by the game in one frame).
class MenuFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        ClearProgramQuit();
        InputInit(nullptr, nullptr);
        // In a window of the menu's own size, so that window coordinates are the menu's.
        g_Config.displayDriver = Guid{};
        ASSERT_EQ(DisplayInit(kDeviceHidden | kDeviceNoVsync), 0);
        MenuKeyWords() = MenuKeys();
        InputAddBinding(&kMouseBinding);
        SetFrameClock([] { return g_clock += 10; });
        SetFocusQuery([] { return true; });
    }
    void TearDown() override {
        SetFocusQuery(nullptr);
        SetFrameClock(nullptr);
        LeaveMenuPage();
        SetMenuPageEntry(0, MenuPage{});
        InputRemoveBinding(&kMouseBinding);
        InputShutdown();
        DeviceShutdown();
        DisplayShutdown();
        g_Config.displayDriver = kNoDeviceGuid;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    static inline uint32_t g_clock = 0;
    const InputBinding kMouseBinding{kBindWord | kBindOnDown | kBindOnUp, &MenuKeyWords().mouse, kInputFirstMouse,
                                     nullptr};
};

// What the page's steps saw: the step its button was clicked at, and the cursor then.
struct TapWatch {
    int32_t pointerX = 0, pointerY = 0;
    int steps = 0, clickedAt = 0;
    int32_t cursorX = 0, cursorY = 0;
    MenuItem items[2] = {{kItemBottomButton, 100, 100}, {}};
} g_tap;

// The page's update: at the second step the pointer goes to its place and taps, all before the next
// frame; the loop ends at a click or after 20 steps.
void TapPageUpdate() {
    ++g_tap.steps;
    // Without a camera the frame draws no scene and so no items: the button is drawn here once for
    // its hit rectangle.
    if (g_tap.steps == 1) DrawMenuItem(nullptr, &g_tap.items[0]);
    if (g_tap.steps == 2) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = g_tap.pointerX;
        e.motion.y = g_tap.pointerY;
        SDL_PushEvent(&e);
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&e);
    }
    if ((g_tap.items[0].state & kItemClicked) && !g_tap.clickedAt) {
        g_tap.clickedAt = g_tap.steps;
        MenuCursor(&g_tap.cursorX, &g_tap.cursorY);
    }
    if (g_tap.clickedAt || g_tap.steps >= 20) RequestQuit(7);
}

TEST_F(MenuFramesTest, APointerMovedToAPlaceAndATapInOneFrameClickThere) {
    struct Case {
        const char* what;
        int32_t x, y;
        bool clicks;
    } cases[] = {
        {"on the button", 140, 115, true},     // the button covers (100, 100) to (198, 139)
        {"beside the button", 260, 115, false},
    };
    for (const Case& c : cases) {
        g_tap = TapWatch{};
        g_tap.pointerX = c.x;
        g_tap.pointerY = c.y;
        SetMenuPageEntry(0, MenuPage{0, g_tap.items, TapPageUpdate, nullptr, nullptr, nullptr});
        SetMenuPage(0);
        SetMenuCursor(320, 240);
        EXPECT_EQ(MenuLoop(), 7) << c.what;
        int32_t x = 0, y = 0;
        MenuCursor(&x, &y);
        EXPECT_EQ(x, c.x) << c.what << ": the cursor stands where the pointer was put";
        EXPECT_EQ(y, c.y) << c.what;
        if (!c.clicks) {
            EXPECT_EQ(g_tap.clickedAt, 0) << c.what;
            continue;
        }
        // The frame after the one that pushed the events reads the press, the next the release.
        EXPECT_EQ(g_tap.clickedAt, 4) << c.what;
        EXPECT_EQ(g_tap.cursorX, c.x) << c.what;
        EXPECT_EQ(g_tap.cursorY, c.y) << c.what;
    }
}

}  // namespace
}  // namespace kes
