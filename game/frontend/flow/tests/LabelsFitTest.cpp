// Every page of the front end laid out in each of the four languages through the real menu engine,
// the generated fonts and the real text files: every item's text lies inside its item's pictures, and
// no two items' pictures overlap unless the page places them so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/config/Config.h"
#include "game/core/config/ConfigRecord.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/image/BitmapCache.h"
#include "game/core/image/ImageRecord.h"
#include "game/core/input/Input.h"
#include "game/core/objects/Objects.h"
#include "game/core/render/RenderInterface.h"
#include "game/core/sprite/Sprites.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/flow/FlowState.h"
#include "game/frontend/flow/GameFlow.h"
#include "game/frontend/flow/ResultHelpers.h"
#include "game/frontend/menu/ButtonImages.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/Pages.h"
#include "game/frontend/pages/lobby/LobbyText.h"
#include "game/frontend/pages/results/ResultsText.h"
#include "game/frontend/pages/select/SelectShared.h"
#include "game/frontend/profile/Profile.h"
#include "game/world/session/RaceSession.h"
#include "tools/contentgen/tests/DefaultContent.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

struct Box {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool Empty() const { return right <= left || bottom <= top; }
    void Add(const Box& b) {
        left = std::min(left, b.left), top = std::min(top, b.top);
        right = std::max(right, b.right), bottom = std::max(bottom, b.bottom);
    }
    bool Holds(const Box& b) const { return b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom; }
    bool Overlaps(const Box& b) const {
        return std::min(right, b.right) > std::max(left, b.left) && std::min(bottom, b.bottom) > std::max(top, b.top);
    }
};

std::string Show(const Box& b) {
    std::ostringstream s;
    s << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
    return s.str();
}

// One textured rectangle as the sprite batch hands it to the renderer, in screen pixels.
struct Quad {
    uint32_t texture;
    Box box;
    float u, v;  // texture corner at the top left
};

// Keeps the textures' handles and every quad drawn; makes 2D surfaces for the backgrounds.
class RecordingRender : public RenderInterface {
public:
    int32_t CreateTextureFromImage(const char*, ImageRecord* image, uint32_t* out, uint32_t) override {
        FreeImage(image);
        *out = next_++;
        return 0;
    }
    int32_t UpdateTexture(uint32_t, ImageRecord* image, uint32_t) override {
        FreeImage(image);
        return 0;
    }
    int32_t ReleaseTexture(uint32_t) override { return 0; }
    Surface2D* CreateSurfaceFromImage(ImageRecord* image) override {
        return new Surface2D{image, image->width, image->height, nullptr, 0};
    }
    int32_t FreeSurface(Surface2D* s) override {
        FreeImage(s->image);
        delete s;
        return 0;
    }
    int32_t BlitToScreen(Surface2D*, const Rect*, const float*) override { return 0; }
    int32_t SelectTexture(uint32_t handle) override {
        texture_ = handle;
        return 0;
    }
    int32_t DrawIndexed(uint32_t, uint32_t count, ScreenVertex* v, uint32_t, uint16_t*, uint32_t) override {
        for (uint32_t q = 0; q + 4 <= count; q += 4) {
            Quad quad{texture_, {}, 1e9f, 1e9f};
            for (uint32_t k = q; k < q + 4; ++k) {
                quad.box.Add({v[k].sx, v[k].sy, v[k].sx, v[k].sy});
                quad.u = std::min(quad.u, v[k].u), quad.v = std::min(quad.v, v[k].v);
            }
            quads.push_back(quad);
        }
        return 0;
    }
    std::vector<Quad> quads;

private:
    uint32_t next_ = 1, texture_ = 0;
};

// Where a glyph's ink lies inside its cell, in pixels (empty for a blank).
struct Ink {
    Box box;
};

// The ink of every glyph of the large (fonts 1-3) and the small (fonts 4-6) fonts, read from the
// fonts' alpha pictures in the data pack.
struct FontInk {
    Ink large[kGlyphCount], small[kGlyphCount];

    static Ink Measure(const ImageRecord& alpha, bool isLarge, uint32_t index) {
        const int cellW = isLarge ? 16 : 8, cellH = isLarge ? 18 : 10;
        const int ox = static_cast<int>(index % 16) * cellW, oy = static_cast<int>(index / 16) * cellH;
        const uint32_t bytes = ImageBytesPerPixel(alpha.format);
        Ink ink;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
                const uint8_t* p = alpha.pixels + static_cast<size_t>(oy + y) * alpha.stride + (ox + x) * bytes;
                uint32_t level = p[0];
                if (alpha.palette && bytes == 1) level = alpha.palette[p[0]] & 0xFF;
                if (level >= 96) ink.box.Add({static_cast<float>(x), static_cast<float>(y), x + 1.0f, y + 1.0f});
            }
        return ink;
    }
};

// Where each button image is painted (opaque enough to be seen), in texels of its texture: a
// picture's box is what the player sees of it, not the whole rectangle it is cut from.
struct PaintedImages {
    Box painted[kButtonImageCount];

    static Box Measure(const ImageRecord& alpha, const ButtonImage& b) {
        const uint32_t bytes = ImageBytesPerPixel(alpha.format);
        Box box;
        for (int y = static_cast<int>(b.top); y < static_cast<int>(std::ceil(b.bottom)); ++y)
            for (int x = static_cast<int>(b.left); x < static_cast<int>(std::ceil(b.right)); ++x) {
                const uint8_t* p = alpha.pixels + static_cast<size_t>(y) * alpha.stride + x * bytes;
                uint32_t level = p[0];
                if (alpha.palette && bytes == 1) level = alpha.palette[p[0]] & 0xFF;
                if (level >= 128) box.Add({static_cast<float>(x), static_cast<float>(y), x + 1.0f, y + 1.0f});
            }
        // Texel rectangles start half way into a texel; what lies outside the image is never drawn.
        box.left = std::max(box.left, b.left), box.top = std::max(box.top, b.top);
        box.right = std::min(box.right, b.right), box.bottom = std::min(box.bottom, b.bottom);
        return box;
    }
};

// The pictures (button textures) and the glyphs one item drew.
struct ItemDrawing {
    Box pictures;
    std::vector<Box> inkBoxes;
    std::string text;  // the glyphs' characters in drawing order, for the messages
};

class LabelsFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CreateImageHeap();
        ASSERT_EQ(MakeLoadCache(tools::test::DefaultDataPack().string().c_str()), 1);
        const float box[6] = {-100, -100, -100, 100, 100, 100};
        ASSERT_EQ(InitObjects(0, 1, 1, 1, box), 0);
        InputInit(nullptr, nullptr);
        data_ = new fs::path(fs::path(::testing::TempDir()) / ("labels_fit_" + std::to_string(getpid())));
        fs::remove_all(*data_);
        fs::create_directories(*data_);
        render_ = new RecordingRender;
        // The default worlds fill the world and championship lists (their longest names among them).
        const std::string tracks = (tools::test::DefaultContentFolder() / "Tracks.dat").string();
        FrontEndLoad(render_, FrontEndPaths{data_->string(), tracks, ""});
        ASSERT_EQ(InitSprites(render_, 512, 640, 480), 0);
        SetMenuRenderer(render_);
        ink_ = new FontInk;
        const char* alphas[2] = {"FrontEnd\\Fonts\\font16x18_a.bmp", "FrontEnd\\Fonts\\Fonts8A.BMP"};
        for (int large = 1; large >= 0; --large) {
            ImageRecord* a = LoadBitmapFromCache(alphas[large ? 0 : 1]);
            ASSERT_NE(a, nullptr);
            for (uint32_t i = 0; i < kGlyphCount; ++i)
                (large ? ink_->large : ink_->small)[i] = FontInk::Measure(*a, large != 0, i);
            FreeImage(a);
        }
        painted_ = new PaintedImages;
        for (uint32_t t = 0; t < kButtonTextureCount; ++t) {
            char name[64];
            std::snprintf(name, sizeof name, "FrontEnd\\Buttons\\256buttons%02u-a.bmp", t + 1);
            ImageRecord* a = LoadBitmapFromCache(name);
            ASSERT_NE(a, nullptr) << name;
            for (uint32_t i = 0; i < kButtonImageCount; ++i)
                if (kButtons[i].texture == t) painted_->painted[i] = PaintedImages::Measure(*a, kButtons[i]);
            FreeImage(a);
        }
        InstallAllPages();
    }
    static void TearDownTestSuite() {
        LeaveMenuPage();
        SetMenuRenderer(nullptr);
        FreeSprites();
        FrontEndFree();
        LoadTextTable(0);
        InputShutdown();
        FreeObjects();
        FreeLoadCache();
        fs::remove_all(*data_);
        delete data_;
        delete render_;
        delete ink_;
        delete painted_;
    }

    // The part of a button quad that is painted, in screen pixels.
    static Box PaintedPart(const Quad& q) {
        const auto& handles = FrontEnd().buttons;
        const uint32_t texture = static_cast<uint32_t>(std::find(std::begin(handles), std::end(handles), q.texture) -
                                                       std::begin(handles));
        for (uint32_t i = 0; i < kButtonImageCount; ++i) {
            const ButtonImage& b = kButtons[i];
            if (b.texture != texture || std::abs(b.left / 256 - q.u) > 1e-4f || std::abs(b.top / 256 - q.v) > 1e-4f)
                continue;
            // Images 28 and 34 (and 29 and 35) are the same picture; either gives the same box.
            const Box& p = painted_->painted[i];
            if (p.Empty()) return {};
            return {q.box.left + p.left - b.left, q.box.top + p.top - b.top, q.box.left + p.right - b.left,
                    q.box.top + p.bottom - b.top};
        }
        return q.box;  // the list selection bar
    }

    // The glyph code a font quad shows, from its texture corner.
    static uint32_t CodeOf(bool large, float u, float v) {
        for (uint32_t c = 32; c < 32 + kGlyphCount; ++c) {
            const TextureRect& r = GlyphRect(large, c);
            if (std::abs(r.uMin - u) < 1e-4f && std::abs(r.vMin - v) < 1e-4f) return c;
        }
        return 0;
    }

    // Where a glyph's ink (texels of its cell) lands on the screen: the quad shows the cell's texture
    // rectangle stretched over it, whatever the size the text was fitted to.
    static Box InkOnScreen(const Quad& q, bool large, uint32_t code, const Box& ink) {
        const TextureRect& r = GlyphRect(large, code);
        const float size = large ? 256.0f : 128.0f, cellW = large ? 16.0f : 8.0f, cellH = large ? 18.0f : 10.0f;
        const uint32_t index = code - 32;
        const float cellLeft = static_cast<float>(index % 16) * cellW, cellTop = static_cast<float>(index / 16) * cellH;
        const float u0 = r.uMin * size - cellLeft, v0 = r.vMin * size - cellTop;
        const float sx = (q.box.right - q.box.left) / ((r.uMax - r.uMin) * size);
        const float sy = (q.box.bottom - q.box.top) / ((r.vMax - r.vMin) * size);
        return {q.box.left + (ink.left - u0) * sx, q.box.top + (ink.top - v0) * sy, q.box.left + (ink.right - u0) * sx,
                q.box.top + (ink.bottom - v0) * sy};
    }

    static bool IsButton(uint32_t texture) {
        const auto& b = FrontEnd().buttons;
        return std::find(std::begin(b), std::end(b), texture) != std::end(b);
    }
    static int FontOf(uint32_t texture) {
        for (uint32_t f = 0; f < kFontCount; ++f)
            if (FrontEnd().fonts[f] == texture) return static_cast<int>(f + 1);
        return 0;
    }

    // Draws one item as the menu frame does and sorts what it drew into pictures and glyph ink.
    static ItemDrawing Draw(MenuItem* item) {
        render_->quads.clear();
        DrawMenuItem(nullptr, item);
        ItemDrawing d;
        for (const Quad& q : render_->quads) {
            if (IsButton(q.texture)) {
                const Box painted = PaintedPart(q);
                if (!painted.Empty()) d.pictures.Add(painted);
            } else if (const int font = FontOf(q.texture)) {
                const bool large = font <= 3;
                const uint32_t code = CodeOf(large, q.u, q.v);
                const Ink& ink = (large ? ink_->large : ink_->small)[code >= 32 ? code - 32 : 0];
                d.text += static_cast<char>(code);
                if (ink.box.Empty()) continue;
                d.inkBoxes.push_back(InkOnScreen(q, large, code, ink.box));
            }
        }
        return d;
    }

    static fs::path* data_;
    static RecordingRender* render_;
    static FontInk* ink_;
    static PaintedImages* painted_;
};
fs::path* LabelsFitTest::data_ = nullptr;
RecordingRender* LabelsFitTest::render_ = nullptr;
FontInk* LabelsFitTest::ink_ = nullptr;
PaintedImages* LabelsFitTest::painted_ = nullptr;

// Pairs of items of a page whose pictures overlap because the page places them so: list arrows
// lie on the lists they move, a scroll bar's knob at its top touches the arrow above it, the
// profile page's preview lies between its heading and its statistics.
struct PlacedOverlap {
    uint32_t page, a, b;
};
constexpr PlacedOverlap kPlacedOverlaps[] = {
    {4, 2, 3},  {4, 2, 4},  {9, 5, 6},  {9, 5, 7},    {15, 5, 6},   {15, 5, 7}, {5, 0, 6},   {5, 6, 7},
    {5, 8, 9},  {5, 8, 10}, {12, 10, 12}, {12, 11, 12}, {7, 5, 6},  {12, 5, 6}, {12, 9, 10},
};

// Labels the pages give an item while they run (choices, modes, network or alone): each must fit
// the item as well as the one it shows first.
struct LabelChoices {
    uint32_t page, item;
    std::vector<uint32_t> labels;
};
const LabelChoices kLabelChoices[] = {
    {2, 7, {155, 156, 157}}, {2, 19, {158, 159}},     {2, 8, {37, 38, 39}},        {2, 9, {174, 175}},
    {2, 14, {149, 150}},     {3, 5, {117, 118}},      {3, 8, {119, 120}},          {4, 5, {105, 106, 107, 108}},
    {4, 8, {111, 112}},      {4, 12, {124, 125}},     {8, 3, {57, 3}},             {11, 3, {53, 11}},
    {11, 12, {79, 81, 83}},  {11, 15, {121, 122, 123}}, {13, 11, {79, 81, 83}},    {13, 14, {121, 122, 123}},
    {9, 0, {65, 9}},         {12, 13, {44, 191}},     {12, 23, {47, 148}},         {7, 0, {4, 5, 6}},
    {7, 9, {44, 116, 191}},  {7, 11, {46, 47, 148}},  {11, 20, {151}},
};

bool Placed(uint32_t page, uint32_t a, uint32_t b) {
    for (const PlacedOverlap& p : kPlacedOverlaps)
        if (p.page == page && ((p.a == a && p.b == b) || (p.a == b && p.b == a))) return true;
    return false;
}

// The inside of a picture: its frame is two pixels wide.
constexpr float kFrame = 2;

TEST_F(LabelsFitTest, EveryItemTextLiesInsideItsPicturesInEveryLanguage) {
    Profile profile;
    for (int language = 0; language < kLanguageCount; ++language) {
        ASSERT_EQ(LoadTextTable(language), 0);
        for (uint32_t page = 0; page < kMenuPageCount; ++page) {
            MenuPage* entry = MenuPageAt(page);
            if (!entry || !entry->items) continue;
            SetMenuPage(page);
            std::vector<ItemDrawing> drawn;
            std::vector<uint32_t> index;  // item index of each drawing
            for (MenuItem* item = CurrentMenuItems(); item->type != kItemEnd; ++item) {
                drawn.push_back(Draw(item));
                index.push_back(static_cast<uint32_t>(item - CurrentMenuItems()));
            }
            for (const LabelChoices& c : kLabelChoices) {
                if (c.page != page) continue;
                for (uint32_t label : c.labels) {
                    MenuItem copy = CurrentMenuItems()[c.item];
                    copy.label = label;
                    copy.text = nullptr;
                    copy.flags &= ~kItemHidden;
                    copy.state = 0;
                    drawn.push_back(Draw(&copy));
                    index.push_back(c.item);
                }
            }
            for (size_t i = 0; i < drawn.size(); ++i) {
                const ItemDrawing& d = drawn[i];
                if (d.inkBoxes.empty()) continue;
                Box inside = d.pictures;
                inside.left += kFrame, inside.top += kFrame, inside.right -= kFrame, inside.bottom -= kFrame;
                Box ink;
                for (const Box& b : d.inkBoxes) ink.Add(b);
                EXPECT_TRUE(!d.pictures.Empty() && inside.Holds(ink))
                    << "language " << language << " page " << page << " item " << index[i] << " \"" << d.text << "\": ink "
                    << Show(ink) << " pictures " << Show(d.pictures);
            }
            for (size_t i = 0; language == 0 && i < drawn.size(); ++i)
                for (size_t j = i + 1; j < drawn.size(); ++j)
                    if (index[i] != index[j] && !drawn[i].pictures.Empty() &&
                        drawn[i].pictures.Overlaps(drawn[j].pictures) && !Placed(page, index[i], index[j]))
                        ADD_FAILURE() << "page " << page << " items " << index[i] << " and " << index[j] << " overlap: "
                                      << Show(drawn[i].pictures) << " " << Show(drawn[j].pictures);
            LeaveMenuPage();
        }
    }
}

// The longest name the rider page's name box takes (twelve characters), wide letters.
constexpr const char* kLongestPlayerName = "MAXIMILIENNE";

// What the pages make at run time from the default content and the player, in one language: each
// world's name and description, the results headings made with each world's name, the longest
// player and computer rider names, and the lines of the network pages (a game and a player with
// names as long as their records hold, the race settings of each world, a custom bike).
std::vector<std::string> RunTimeTexts(uint32_t language) {
    std::vector<std::string> texts = {kLongestPlayerName};
    ConfigRecord config;
    config.language = language;
    for (uint32_t i = 0; i < WorldCount(); ++i) {
        const WorldRecord* world = WorldAt(i);
        const std::string name = PieceInLanguage(world->nameText, language);
        texts.push_back(name);
        if (language < world->description.size()) texts.push_back(world->description[language]);
        for (uint32_t heading : {166u, 167u, 168u}) texts.push_back(ResultsHeading(name, GetText(static_cast<int>(heading))));
        for (bool series : {false, true})
            for (const std::string& line : SettingsLines(world, config, series)) texts.push_back(line);
    }
    std::string rider;
    for (const char* r : kDefaultRiderNames)
        if (std::string(r).size() > rider.size()) rider = r;
    texts.push_back(rider);
    ServerRecord game;
    std::snprintf(game.name, sizeof game.name, "%s", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    game.players = 8, game.maxPlayers = 8;
    texts.push_back(GameListLine(game));
    const char player[16] = {'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W'};
    texts.push_back(PlayerLine(7, player, 9999));
    HostBike custom;
    custom.bikeClass = 4;
    for (int32_t& p : custom.params) p = 100;
    for (const std::string& line : BikeLines(custom)) texts.push_back(line);
    return texts;
}

// The items that show a string (their own or a list's rows) rather than a label only.
bool ShowsList(uint32_t type) { return type == kItemSixLineBox || type == kItemListBox || type == kItemWideList; }
bool ShowsString(uint32_t type) {
    switch (type) {
    case kItemField: case kItemValueText: case kItemSlider: case kItemTextBox: case kItemCaptionSlider:
    case kItemPanel: case kItemHeadingPanel: case kItemTwoPartField: case kItemDescriptionField: case kItemWideField:
        return true;
    default: return ShowsList(type);
    }
}

// Every item that shows a string, given each of the longest texts the pages make at run time, keeps
// every glyph's ink inside its pictures, in every language; so do the texts the profile and results
// pages draw themselves, with profiles of the longest name and the longest computer rider names.
TEST_F(LabelsFitTest, RunTimeTextsStayInsideTheirItemsInEveryLanguage) {
    auto check = [](const ItemDrawing& d, const std::string& where) {
        if (d.inkBoxes.empty()) return;
        Box inside = d.pictures, ink;
        inside.left += kFrame, inside.top += kFrame, inside.right -= kFrame, inside.bottom -= kFrame;
        for (const Box& b : d.inkBoxes) ink.Add(b);
        EXPECT_TRUE(!d.pictures.Empty() && inside.Holds(ink))
            << where << " \"" << d.text << "\": ink " << Show(ink) << " pictures " << Show(d.pictures);
    };
    // Profiles named as long as the name box takes, for the profile page's list and statistics.
    {
        Profile named;
        named.SetName(kLongestPlayerName);
        ASSERT_EQ(named.Save(kLongestPlayerName), 0);
        FrontEnd().profile->SetName(kLongestPlayerName);
    }
    GameFlowState& flow = Flow();
    const GameFlowState saved = flow;
    flow.racerCount = kResultRows;
    std::vector<std::string> riders(kDefaultRiderNames, kDefaultRiderNames + kDefaultRiderNameCount);
    std::sort(riders.begin(), riders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (uint32_t i = 0; i < kResultRows; ++i) {
        flow.raceResults[i] = {i + 1, 100, 61234, 999999, i ? riders[i].c_str() : nullptr};
        flow.seasonResults[i] = flow.raceResults[i];
        flow.cupResults[i] = flow.raceResults[i];
    }
    for (int language = 0; language < kLanguageCount; ++language) {
        ASSERT_EQ(LoadTextTable(language), 0);
        g_Config.language = static_cast<uint32_t>(language);
        const std::vector<std::string> texts = RunTimeTexts(static_cast<uint32_t>(language));
        for (uint32_t page = 0; page < kMenuPageCount; ++page) {
            MenuPage* entry = MenuPageAt(page);
            if (!entry || !entry->items) continue;
            SetMenuPage(page);
            for (MenuItem* item = CurrentMenuItems(); item->type != kItemEnd; ++item) {
                const std::string where = "language " + std::to_string(language) + " page " + std::to_string(page) +
                                          " item " + std::to_string(item - CurrentMenuItems());
                // The item as the page shows it (the profile page's list and statistics among them).
                check(Draw(item), where);
                if (!ShowsString(item->type)) continue;
                for (const std::string& text : texts) {
                    MenuItem copy = *item;
                    copy.flags &= ~kItemHidden;
                    copy.drawn = nullptr;
                    const char* rows[7] = {text.c_str(), text.c_str(), text.c_str(), text.c_str(),
                                           text.c_str(), text.c_str(), nullptr};
                    if (ShowsList(copy.type)) {
                        copy.list = rows;
                    } else {
                        copy.text = text.c_str();
                        if (copy.type == kItemValueText) copy.label = 0;
                    }
                    check(Draw(&copy), where);
                }
            }
            // The results pages' block of rows stands between the heading and the OK button.
            if (page >= 16 && page <= 20) {
                for (uint32_t w = 0; w < WorldCount(); ++w) {
                    flow.raceWorld = WorldAt(w);
                    SetMenuPage(page);
                    MenuItem* items = CurrentMenuItems();
                    const ItemDrawing heading = Draw(&items[0]), ok = Draw(&items[1]);
                    check(heading, "results heading, language " + std::to_string(language) + " page " +
                                       std::to_string(page));
                    render_->quads.clear();
                    entry->draw();
                    Box ink;
                    std::string shown;
                    for (const Quad& q : render_->quads) {
                        const int font = FontOf(q.texture);
                        if (!font) continue;
                        const uint32_t code = CodeOf(font <= 3, q.u, q.v);
                        shown += static_cast<char>(code);
                        const Ink& glyph = (font <= 3 ? ink_->large : ink_->small)[code - 32];
                        if (!glyph.box.Empty()) ink.Add(InkOnScreen(q, font <= 3, code, glyph.box));
                    }
                    const Box screen{kFrame, kFrame, 640 - kFrame, 480 - kFrame};
                    EXPECT_FALSE(ink.Overlaps(heading.pictures) || ink.Overlaps(ok.pictures) || !screen.Holds(ink))
                        << "results block, language " << language << " page " << page << ": ink " << Show(ink);
                    // Every row is there, none cut short.
                    EXPECT_EQ(shown.find("..."), std::string::npos) << shown;
                    for (uint32_t i = 1; i < kResultRows; ++i)
                        EXPECT_NE(shown.find(riders[i]), std::string::npos) << riders[i] << " in " << shown;
                    EXPECT_NE(shown.find(kLongestPlayerName), std::string::npos) << shown;
                }
                flow.raceWorld = nullptr;
            }
            LeaveMenuPage();
        }
    }
    g_Config.language = 2;
    flow = saved;
}

}  // namespace
}  // namespace kes
