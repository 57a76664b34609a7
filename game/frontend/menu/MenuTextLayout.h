#pragma once
// Where the menu's bitmap fonts put each glyph of a text: lines broken at "\r", "@" and the line
// length, centred or not, and, inside an area, fitted to it (tighter spacing, a smaller size, or a
// cut ending in "..."). The drawing turns the placed glyphs into sprites; tests measure them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/frontend/menu/Menu.h"

namespace kes {

// One glyph's sprite, in 640 x 480 pixels.
struct PlacedGlyph {
    uint32_t code;  // character code 32-179
    float left, top, right, bottom;
};
using PlacedLine = std::vector<PlacedGlyph>;

// The glyphs of a text as DrawMenuText (no area) or DrawMenuTextIn (an area) draws them, line by line.
std::vector<PlacedLine> LayOutMenuText(int32_t x, int32_t y, std::string_view text, uint32_t font, bool centred,
                                       uint32_t perLine, const MenuTextArea* area);

// Font metrics, in pixels: the glyph cell drawn, the advance between glyphs, the line pitch, the
// baseline from the cell's top, and how far right of its cell's left a glyph's ink can reach (the
// generated glyphs sit in the advance's width, the outline fonts one pixel wider).
struct MenuFontMetrics {
    int32_t width, height, advance, line, baseline, inkRight;
    int32_t tightAdvance;  // the closest spacing a fitted line takes
};
const MenuFontMetrics& MenuFontOf(uint32_t font);

}  // namespace kes
