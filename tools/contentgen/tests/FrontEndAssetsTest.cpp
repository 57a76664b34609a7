/*
 * Tests the front-end content pack: the suite builds it once with AddFrontEnd and keeps each
 * entry's bytes in a shared map under its lowercased name. Tests look entries up by name in any
 * case, decode bitmaps through Picture, check their sizes, and read alpha with Grey to check
 * coverage. ForeignInk models bilinear sampling on a wrapping sheet to catch ink that a glyph
 * rectangle would pick up from beyond its cell. The glyph test also merges the HUD art pack into
 * the same map, so later tests can find its entries too; every decoded picture is released with
 * FreeImage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/core/image/ImageDecode.h"
#include "game/core/image/ImageRecord.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/hud/HudCellLayout.h"
#include "game/frontend/menu/ButtonImages.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "platform/bytes/AsciiCase.h"
#include "platform/bytes/ByteIO.h"
#include "tools/contentgen/AssetFamilies.h"

namespace tools {
namespace {

class FrontEndAssets : public ::testing::Test {
protected:
    // Runs once before the suite's tests; the image heap is created before any test decodes a
    // picture. If AddFrontEnd fails, the assertion returns early and leaves the map empty, so
    // every lookup then fails. Names that differ only in case share a key, and the later entry
    // wins.
    static void SetUpTestSuite() {
        kes::CreateImageHeap();
        PackContent pack;
        std::string error;
        ASSERT_TRUE(AddFrontEnd(pack, &error)) << error;
        for (const PackInput& e : pack.Entries()) {
            std::string folded = e.name;
            for (char& c : folded) c = plat::AsciiLower(c);
            entries_[folded] = e.data;
        }
    }
    // Folds the request the same way as the keys, so "Fonts8.BMP" and "fonts8.bmp" find one entry.
    // Returns a pointer into the map, or null when the name is absent.
    static const std::vector<uint8_t>* Find(const std::string& name) {
        std::string folded = name;
        for (char& c : folded) c = plat::AsciiLower(c);
        auto it = entries_.find(folded);
        return it == entries_.end() ? nullptr : &it->second;
    }
    // Decodes a picture of the family; fails the test when it is missing or unreadable.
    static kes::ImageRecord* Picture(const std::string& name, uint32_t width, uint32_t height) {
        const std::vector<uint8_t>* bytes = Find(name);
        EXPECT_NE(bytes, nullptr) << name;
        if (!bytes) return nullptr;
        // The caller owns the decoded record and frees it with FreeImage; on a size mismatch it is
        // still returned.
        kes::ImageRecord* image = kes::ImageFromBitmapFile(bytes->data(), bytes->size());
        EXPECT_NE(image, nullptr) << name;
        if (image) {
            EXPECT_EQ(image->width, width) << name;
            EXPECT_EQ(image->height, height) << name;
        }
        return image;
    }
    // Grey level (alpha) of a pixel of an 8-bit grey picture.
    static uint8_t Grey(const kes::ImageRecord* image, int x, int y) {
        // Offset is y * stride + x * bytes per pixel, the first byte of that pixel. With a stride
        // of 256 and one byte per pixel, (3, 2) reads byte 515.
        return image->pixels[static_cast<size_t>(y) * image->stride + static_cast<size_t>(x) * kes::ImageBytesPerPixel(image->format)];
    }
    // Shared by all tests in the suite and filled by SetUpTestSuite, and later by the glyph test.
    static std::map<std::string, std::vector<uint8_t>> entries_;
};
std::map<std::string, std::vector<uint8_t>> FrontEndAssets::entries_;

TEST_F(FrontEndAssets, EveryBackgroundAndLoadingScreenIsAScreenSizedPicture) {
    // Slot 0 is not checked; slots from 1 are checked in languages 0 to 3, then loading screens 1
    // to 8.
    for (uint32_t slot = 1; slot < kes::kBackgroundSlots; ++slot)
        for (uint32_t language = 0; language < 4; ++language)
            kes::FreeImage(Picture(kes::BackgroundName(slot, language), 640, 480));
    for (int i = 1; i <= 8; ++i) kes::FreeImage(Picture("loading screen" + std::to_string(i) + ".bmp", 640, 480));
}

TEST_F(FrontEndAssets, ButtonTexturesAreOpaqueInsideEveryUsedImage) {
    // %02u with t + 1 names the sheets 256buttons01 to 256buttons16; each has a colour picture and
    // an "-a" alpha picture.
    for (uint32_t t = 0; t < 16; ++t) {
        char name[64];
        std::snprintf(name, sizeof name, "FrontEnd\\Buttons\\256buttons%02u", t + 1);
        kes::ImageRecord* colour = Picture(std::string(name) + ".bmp", 256, 256);
        kes::ImageRecord* alpha = Picture(std::string(name) + "-a.bmp", 256, 256);
        if (!colour || !alpha) continue;
        for (uint32_t i = 0; i < kes::kButtonImageCount; ++i) {
            const kes::ButtonImage& b = kes::kButtons[i];
            // Only images on the current sheet are checked, and images 20, 36, 37 and 39 are left
            // out.
            if (b.texture != t || i == 20 || i == 36 || i == 37 || i == 39) continue;
            // The centre of the image's box, with integer halving: left 10 and right 31 give cx
            // 20.
            const int cx = static_cast<int>((b.left + b.right) / 2), cy = static_cast<int>((b.top + b.bottom) / 2);
            EXPECT_GT(Grey(alpha, cx, cy), 100) << "image " << i;
            // Just outside the corner of the image nothing is painted unless another image is there.
        }
        // The bottom-right texel of every sheet must be fully clear.
        EXPECT_EQ(Grey(alpha, 255, 255), 0) << name;
        kes::FreeImage(colour);
        kes::FreeImage(alpha);
    }
}

TEST_F(FrontEndAssets, FontsHoldEveryGlyphAndBlanksStayClear) {
    struct Font {
        const char* image;
        const char* alpha;
        int cellW, cellH, size;
    } fonts[] = {
        {"FrontEnd\\Fonts\\font16x18.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp", 16, 18, 256},
        {"FrontEnd\\Fonts\\big font outline.bmp", "FrontEnd\\Fonts\\big font outline_a.bmp", 16, 18, 256},
        {"FrontEnd\\Fonts\\little font outline.bmp", "FrontEnd\\Fonts\\little font outline_a.bmp", 8, 10, 128},
        {"FrontEnd\\Fonts\\Fonts8.BMP", "FrontEnd\\Fonts\\Fonts8A.BMP", 8, 10, 128},
    };
    for (const Font& f : fonts) {
        kes::FreeImage(Picture(f.image, f.size, f.size));
        kes::ImageRecord* alpha = Picture(f.alpha, f.size, f.size);
        if (!alpha) continue;
        // Sums the alpha over a glyph's cell. Cells start at code 32 and run 16 to a row: code 65
        // is index 33, column 1 and row 2, so on a 16x18 sheet it starts at (16, 36).
        auto ink = [&](uint32_t code) {
            const int ox = static_cast<int>((code - 32) % 16) * f.cellW, oy = static_cast<int>((code - 32) / 16) * f.cellH;
            int sum = 0;
            for (int y = 0; y < f.cellH; ++y)
                for (int x = 0; x < f.cellW; ++x) sum += Grey(alpha, ox + x, oy + y);
            return sum;
        };
        // The space (code 32) must have no ink at all.
        EXPECT_EQ(ink(32), 0) << f.alpha << ": the blank is drawn as a sprite too";
        for (uint32_t code = 33; code < 127; ++code) EXPECT_GT(ink(code), 0) << f.alpha << " code " << code;
        // Codes 128 to 163 must all have ink, except 143, which must be empty.
        for (uint32_t code = 128; code <= 163; ++code) {
            if (code == 143) EXPECT_EQ(ink(code), 0) << f.alpha << ": code 143 has no letter";
            else EXPECT_GT(ink(code), 0) << f.alpha << " accented code " << code;
        }
        // The at-sign of names is the "@" glyph again at its own code.
        EXPECT_EQ(ink(kes::kAtSignGlyph), ink('@')) << f.alpha << ": the at-sign of names";
        kes::FreeImage(alpha);
    }
    kes::FreeImage(Picture("FrontEnd\\Fonts\\font16x18grey.bmp", 256, 256));
    kes::FreeImage(Picture("FrontEnd\\Fonts\\Fonts8gray.bmp", 128, 128));
}

// A glyph's texture rectangle sampled with bilinear filtering, at any size and anywhere up to its
// edges, reads texels of its own cell only, or texels of other cells that are clear: no sliver of a
// neighbouring glyph or digit shows beside it (the sheets wrap at their edges).
struct SampledCell {
    float uMin, vMin, uMax, vMax;  // the rectangle sampled, in texels
    int left, top, right, bottom;  // its cell, in texels
};

// The texels outside the cell that sampling the rectangle touches and that are not clear.
std::vector<std::string> ForeignInk(const kes::ImageRecord* alpha, const SampledCell& c, uint8_t (*grey)(const kes::ImageRecord*, int, int)) {
    std::vector<std::string> found;
    const int size = static_cast<int>(alpha->width);
    auto taps = [](float from, float to) {
        // The texels filtering reaches for sample positions from `from` to `to`: those whose centres
        // lie within half a texel beyond them.
        std::vector<int> t;
        // Walks from floor(from - 0.5) to ceil(to - 0.5) and keeps texels whose centre lies within
        // one texel of the span. For 2.0 to 4.0 that is 1 through 4.
        for (int i = static_cast<int>(std::floor(from - 0.5f)); i <= static_cast<int>(std::ceil(to - 0.5f)); ++i)
            if (i + 0.5f > from - 1.0f && i + 0.5f < to + 1.0f) t.push_back(i);
        return t;
    };
    for (int y : taps(c.vMin, c.vMax))
        for (int x : taps(c.uMin, c.uMax)) {
            // The cell is half-open: left and top are inside, right and bottom are not.
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) continue;
            // Wraps into the sheet, even for negative taps: with size 256, -1 becomes 255 and 256
            // becomes 0.
            const int wx = (x % size + size) % size, wy = (y % size + size) % size;
            if (grey(alpha, wx, wy) != 0) found.push_back(std::to_string(wx) + "," + std::to_string(wy));
        }
    return found;
}

TEST_F(FrontEndAssets, GlyphRectanglesSampleNothingOfTheirNeighbours) {
    // The menu fonts, through the glyph tables the menus draw with.
    struct Font {
        const char* alpha;
        bool large;
    } fonts[] = {{"FrontEnd\\Fonts\\font16x18_a.bmp", true},
                 {"FrontEnd\\Fonts\\big font outline_a.bmp", true},
                 {"FrontEnd\\Fonts\\little font outline_a.bmp", false},
                 {"FrontEnd\\Fonts\\Fonts8A.BMP", false}};
    for (const Font& f : fonts) {
        // Large sheets are 256 texels with 16x18 cells; small ones are 128 with 8x10 cells.
        const int size = f.large ? 256 : 128, cellW = f.large ? 16 : 8, cellH = f.large ? 18 : 10;
        kes::ImageRecord* alpha = Picture(f.alpha, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
        if (!alpha) continue;
        for (uint32_t code = 32; code < 32 + kes::kGlyphCount; ++code) {
            const kes::TextureRect& r = kes::GlyphRect(f.large, code);
            const int left = static_cast<int>((code - 32) % 16) * cellW, top = static_cast<int>((code - 32) / 16) * cellH;
            // The glyph rectangle is in 0..1 texture units, so it is scaled by the sheet size into
            // texels.
            const SampledCell c{r.uMin * size, r.vMin * size, r.uMax * size, r.vMax * size, left, top, left + cellW,
                                top + cellH};
            const std::vector<std::string> foreign = ForeignInk(alpha, c, Grey);
            // Google Test streams the message only when the check fails, so front() is only
            // reached when at least one texel was found.
            EXPECT_TRUE(foreign.empty()) << f.alpha << " code " << code << " reads " << foreign.front();
        }
        kes::FreeImage(alpha);
    }
    // The HUD's glyph sheet, whose cells the HUD samples edge to edge.
    PackContent hud;
    std::string error;
    // The HUD art is built as its own pack, and its entries are folded into the shared map so that
    // Picture can find TEXTA.BMP.
    ASSERT_TRUE(AddHudArt(hud, &error)) << error;
    for (const PackInput& e : hud.Entries()) {
        std::string folded = e.name;
        for (char& ch : folded) ch = plat::AsciiLower(ch);
        entries_[folded] = e.data;
    }
    kes::ImageRecord* text = Picture("TEXTURES\\OVERLAY\\TEXTA.BMP", 256, 256);
    ASSERT_NE(text, nullptr);
    namespace cell = kes::hudcell;
    // Cells checked: the two separators, the slash, each digit in three rows plus the position
    // digits, the suffixes, and 26 letters.
    std::vector<cell::Box> cells = {cell::kMinutesSeparator, cell::kSecondsSeparator, cell::kSlash};
    for (uint32_t d = 0; d < 10; ++d)
        for (const cell::Box& b : {cell::DigitRow(0, d), cell::DigitRow(1, d), cell::DigitRow(2, d), cell::PositionDigit(d)})
            cells.push_back(b);
    for (const cell::Box& b : cell::kSuffixes) cells.push_back(b);
    for (uint32_t l = 0; l < 26; ++l) cells.push_back(cell::Letter(l));
    for (const cell::Box& b : cells) {
        // The cell bounds come from rounding the box edges in texels, for example 0.125 * 256 =
        // 32. The sampled span is the unrounded box.
        const SampledCell c{b.uMin * 256, b.vMin * 256, b.uMax * 256, b.vMax * 256,
                            static_cast<int>(std::lround(b.uMin * 256)), static_cast<int>(std::lround(b.vMin * 256)),
                            static_cast<int>(std::lround(b.uMax * 256)), static_cast<int>(std::lround(b.vMax * 256))};
        const std::vector<std::string> foreign = ForeignInk(text, c, Grey);
        EXPECT_TRUE(foreign.empty()) << "HUD cell at " << c.left << "," << c.top << " reads " << foreign.front();
    }
    kes::FreeImage(text);
}

TEST_F(FrontEndAssets, ThePointerTipIsItsHotSpot) {
    kes::FreeImage(Picture("FrontEnd\\mcursor.bmp", 256, 256));
    kes::ImageRecord* alpha = Picture("FrontEnd\\mcursorA.bmp", 256, 256);
    ASSERT_NE(alpha, nullptr);
    // The sprite shows texels 2-254 as 52 pixels from 5 pixels left and 2 above the pointer.
    const float s = 252.0f / 52.0f;
    // Six pixels in along both axes lands on texel (31, 31), which must be nearly opaque.
    EXPECT_GT(Grey(alpha, static_cast<int>(2 + 6 * s), static_cast<int>(2 + 6 * s)), 200);
    // Two pixels across and 40 down lands on texel (11, 195), which must be fully clear.
    EXPECT_EQ(Grey(alpha, static_cast<int>(2 + 2 * s), static_cast<int>(2 + 40 * s)), 0);
    kes::FreeImage(alpha);
}

TEST_F(FrontEndAssets, MenuSoundsArePcmWaves) {
    // ASSERT ends the test at the first sound that is missing or too short.
    for (uint32_t i = 0; i < kes::kMenuSoundCount; ++i) {
        const std::vector<uint8_t>* wave = Find(kes::MenuSoundName(i));
        ASSERT_NE(wave, nullptr) << kes::MenuSoundName(i);
        // More than the 44-byte canonical header; the offsets below assume that layout.
        ASSERT_GT(wave->size(), 44u);
        EXPECT_EQ(std::memcmp(wave->data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(wave->data() + 8, "WAVE", 4), 0);
        // Audio format at byte 20 must be 1 (PCM), and the sample rate at byte 24 must be 22050.
        EXPECT_EQ(plat::LoadU16(wave->data() + 20), 1) << "PCM";
        EXPECT_EQ(plat::LoadU32(wave->data() + 24), 22050u);
        // The data chunk size at byte 40 must equal every byte after the header, so the data chunk
        // must directly follow a 16-byte fmt chunk.
        EXPECT_EQ(plat::LoadU32(wave->data() + 40), wave->size() - 44);
    }
}

}  // namespace
}  // namespace tools
