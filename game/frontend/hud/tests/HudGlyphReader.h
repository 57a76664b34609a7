#pragma once
// Reads what a screen grab shows where the HUD draws glyphs of its "TEXT" sheet one texel to a pixel
// (the lap-time digits, a lap line's number and suffix): each glyph's shape is taken from the sheet
// the content generator paints (its light, opaque texels) and compared pixel by pixel with what the
// grab shows lit in the line's colour there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/hud/HudCellLayout.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/ContentGen.h"

namespace kes::testing {

// Whether a grab's pixel shows a glyph's light stroke in the colour the glyph is drawn in.
using LitTest = std::function<bool(const Rgb&)>;

inline bool LitWhite(const Rgb& c) { return c[0] > 225 && c[1] > 225 && c[2] > 225; }
// The current lap's colour 0xFF4A32 on white glyphs.
inline bool LitLapRed(const Rgb& c) { return c[0] > 200 && c[1] > 40 && c[1] < 120 && c[2] < 90; }

class HudGlyphReader {
public:
    // False when the generator cannot paint the sheet.
    bool Load(std::string* error) {
        tools::PackContent content;
        if (!tools::AddHudArt(content, error)) return false;
        std::vector<uint8_t> colour, alpha;
        for (const auto& e : content.Entries()) {
            if (e.name == "TEXTURES\\OVERLAY\\TEXT.BMP") colour = e.data;
            if (e.name == "TEXTURES\\OVERLAY\\TEXTA.BMP") alpha = e.data;
        }
        const uint32_t side = hudcell::kTextureSize;
        if (colour.size() < 54 + side * side * 3 || alpha.size() < 54 + 1024 + side * side) {
            *error = "no TEXT sheet";
            return false;
        }
        // Both are bottom-up: a 24-bit picture, and an 8-bit one whose grey index is the alpha.
        const uint32_t colourAt = Word(colour, 10), alphaAt = Word(alpha, 10);
        shape_.assign(side * side, 0);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t* c = colour.data() + colourAt + (side - 1 - y) * side * 3 + x * 3;
                const uint8_t a = alpha[alphaAt + (side - 1 - y) * side + x];
                shape_[y * side + x] = a > 128 && c[0] > 200 && c[1] > 200 && c[2] > 200;
            }
        return true;
    }

    // How well the cell's glyph shows at (x, y), 0 to 1: 1 less the share of its core texels (those
    // whose four neighbours are glyph too) not lit in the grab and of the lit pixels nowhere near a
    // glyph texel, so that the blended edge of a stroke counts either way. The best of the places a
    // pixel around (x, y) is taken: texel centres and pixel centres may lie half a pixel apart.
    // `inset` columns at each side are left out, where the next glyph's cell overlaps.
    double Match(const ScreenGrab& grab, int x, int y, const hudcell::Box& cell, const LitTest& lit, int inset = 0) const {
        const int side = static_cast<int>(hudcell::kTextureSize);
        const int u0 = static_cast<int>(cell.uMin * side + 0.5f), v0 = static_cast<int>(cell.vMin * side + 0.5f);
        const int w = static_cast<int>(cell.uMax * side + 0.5f) - u0, h = static_cast<int>(cell.vMax * side + 0.5f) - v0;
        const auto glyph = [&](int u, int v) {
            return u >= 0 && v >= 0 && u < side && v < side && shape_[static_cast<size_t>(v * side + u)] != 0;
        };
        double best = 0.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int core = 0, missed = 0, lit_ = 0, strays = 0;
                for (int j = 0; j < h; ++j)
                    for (int i = inset; i < w - inset; ++i) {
                        const int u = u0 + i, v = v0 + j;
                        const int px = x + dx + i, py = y + dy + j;
                        const bool on = px >= 0 && py >= 0 && px < static_cast<int>(grab.width) &&
                                        py < static_cast<int>(grab.height) && lit(grab.At(px, py));
                        if (glyph(u, v) && glyph(u - 1, v) && glyph(u + 1, v) && glyph(u, v - 1) && glyph(u, v + 1)) {
                            ++core;
                            missed += on ? 0 : 1;
                        }
                        if (!on) continue;
                        ++lit_;
                        bool near = false;
                        for (int b = -1; b <= 1; ++b)
                            for (int a = -1; a <= 1; ++a) near = near || glyph(u + a, v + b);
                        strays += near ? 0 : 1;
                    }
                if (core + lit_ > 0) best = std::max(best, 1.0 - static_cast<double>(missed + strays) / (core + lit_));
            }
        return best;
    }

    // The digit of a digit row (0 large, 1 counters) drawn at (x, y), or -1 when none matches well or
    // two match alike.
    int ReadDigit(const ScreenGrab& grab, int x, int y, uint32_t row, const LitTest& lit) const {
        double best = 0.0, next = 0.0;
        int digit = -1;
        for (uint32_t d = 0; d < 10; ++d) {
            const double m = Match(grab, x, y, hudcell::DigitRow(row, d), lit, kDigitInset);
            if (m > best) next = best, best = m, digit = static_cast<int>(d);
            else next = std::max(next, m);
        }
        return best >= 0.97 && best - next >= 0.02 ? digit : -1;
    }

    // The milliseconds a lap-time group shows (tens of minutes to hundredths), its tens of minutes'
    // cell at (x, top); -1 when a digit cannot be read.
    int ReadTime(const ScreenGrab& grab, int x, int top, const LitTest& lit) const {
        // The digit columns of the group on the 640 x 480 grid, from its left edge.
        constexpr int kColumns[6] = {0, 16, 40, 56, 80, 96};
        constexpr int kWeights[6] = {600000, 60000, 10000, 1000, 100, 10};
        int ms = 0;
        for (int i = 0; i < 6; ++i) {
            const int d = ReadDigit(grab, x + kColumns[i], top, 0, lit);
            if (d < 0) return -1;
            ms += d * kWeights[i];
        }
        return ms;
    }

private:
    // Digits stand on a 16-pixel pitch in 24-pixel cells: the outer four columns are a neighbour's.
    static constexpr int kDigitInset = 4;
    static uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    std::vector<uint8_t> shape_;
};

}  // namespace kes::testing
