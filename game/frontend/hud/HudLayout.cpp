#include "game/frontend/hud/HudLayout.h"

#include <algorithm>
#include <cmath>

#include "game/frontend/hud/HudCells.h"

namespace kes {

uint32_t FormatLapDigits(uint32_t ms, Sprite* quads) {
    // Quads 3 and 6 keep their separator cells.
    quads[0].rect = &LargeDigitCell(ms / 10 % 10);
    quads[1].rect = &LargeDigitCell(ms / 100 % 10);
    quads[3].rect = &LargeDigitCell(ms / 1000 % 10);
    quads[4].rect = &LargeDigitCell(ms / 10000 % 6);
    quads[6].rect = &LargeDigitCell(ms / 60000 % 10);
    quads[7].rect = &LargeDigitCell(ms / 600000 % 6);
    return ms / 3600000;
}

namespace {

// Centred lines: 24-unit glyphs on a 16-unit pitch in a 640-unit-wide screen, 24 units high.
constexpr float kUnit = 1.0f / 640.0f;
constexpr float kGlyphWidth = 24.0f * kUnit, kGlyphPitch = 16.0f * kUnit, kLineHeight = 24.0f / 480.0f;
// Where a centred line's middle lies: its first glyph at (40 - n) x 8 units, its last 24 units wide.
constexpr float kCentredLineMiddle = 324.0f * kUnit;
// The message line's first line, and the room it keeps between itself and the lap clock or the place.
constexpr float kMessageTop = 0.083333f;
constexpr float kMessageGapX = 8.0f * kUnit, kMessageGapY = 8.0f / 480.0f;

float LineWidth(size_t n) { return n == 0 ? 0.0f : static_cast<float>(n - 1) * kGlyphPitch + kGlyphWidth; }

// The glyph cell of a character: letters (either case) and digits have one, anything else is blank.
const TextureRect& GlyphCell(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return LetterCell(c - 'A');
    if (c >= 'a' && c <= 'z') return LetterCell(c - 'a');
    if (c >= '0' && c <= '9') return DigitCell(c - '0');
    return BlankCell();
}

uint32_t LayoutGlyphs(std::string_view text, float left, float top, Sprite* quads) {
    for (size_t i = 0; i < text.size(); ++i) {
        const float x = left + static_cast<float>(i) * kGlyphPitch;
        quads[i] = {x, top, x + kGlyphWidth, top + kLineHeight, kHudDepth, kHudWhite,
                    &GlyphCell(static_cast<unsigned char>(text[i]))};
    }
    return static_cast<uint32_t>(text.size());
}

// Breaks text into at most `maxLines` lines of at most `width` characters, at the last blank that
// lets a line fit (a word longer than a line is cut); the blanks at a break are dropped and what
// the lines cannot hold is left out.
uint32_t BreakLines(std::string_view text, size_t width, uint32_t maxLines, std::string_view* lines) {
    uint32_t n = 0;
    while (n < maxLines) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        size_t take = std::min(text.size(), width);
        if (take < text.size()) {
            // Position `take` is the first character that does not fit: a blank there ends the line.
            const size_t blank = text.find_last_of(' ', take);
            if (blank != std::string_view::npos) take = blank;
        }
        const std::string_view line = text.substr(0, take);
        lines[n++] = line.substr(0, line.find_last_not_of(' ') + 1);
        text.remove_prefix(take);
    }
    return n;
}

}  // namespace

uint32_t LayoutCentredLine(std::string_view text, float top, float bottom, Sprite* quads) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), kCentredLineMax));
    LayoutGlyphs(text.substr(0, n), static_cast<float>((kCentredLineMax - n) * 8) * kUnit, top, quads);
    for (uint32_t i = 0; i < n; ++i) quads[i].bottom = bottom;
    return n;
}

uint32_t LayoutMessageLine(std::string_view text, bool raceOver, Sprite* quads) {
    // The room the lines may take: between the lap clock and the place, two lines deep, while racing;
    // the whole width above the place in the middle, one line, once the race is over.
    const HudBox room = raceOver ? HudBox{kMessageGapX, kResultPlaceBox.top - kMessageGapY - kLineHeight,
                                          1.0f - kMessageGapX, kResultPlaceBox.top - kMessageGapY}
                                 : HudBox{kLapClockBox.right + kMessageGapX, kMessageTop,
                                          kRacingPlaceBox.left - kMessageGapX, kMessageTop + 2 * kLineHeight};
    const uint32_t maxLines = static_cast<uint32_t>((room.bottom - room.top) / kLineHeight + 0.5f);
    const size_t width = static_cast<size_t>((room.right - room.left - kGlyphWidth) / kGlyphPitch + 1e-3f) + 1;
    std::string_view lines[2];
    const uint32_t count = BreakLines(text.substr(0, kCentredLineMax), width, std::min(maxLines, 2u), lines);
    size_t widest = 0;
    for (uint32_t i = 0; i < count; ++i) widest = std::max(widest, lines[i].size());
    // The centred line's middle, moved only as far as the room needs.
    const float half = LineWidth(widest) / 2;
    const float middle = std::clamp(kCentredLineMiddle, room.left + half, std::max(room.left + half, room.right - half));
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        n += LayoutGlyphs(lines[i], middle - LineWidth(lines[i].size()) / 2,
                          room.top + static_cast<float>(i) * kLineHeight, quads + n);
    return n;
}

void LayoutNumber(uint32_t value, uint32_t digits, uint32_t blankLeading, const TextureRect& (*cell)(uint32_t),
                  Sprite* quads) {
    uint32_t v = value;
    for (uint32_t i = digits; i-- > 0;) {
        quads[i].rect = &cell(v % 10);
        v /= 10;
    }
    for (uint32_t i = 0; i < blankLeading && i < digits; ++i) {
        if (quads[i].rect != &cell(0)) break;
        quads[i].rect = &BlankCell();
    }
}

bool MessageVisible(uint32_t timerMs) { return timerMs != 0 && timerMs % 1000 > 300; }

uint32_t OrdinalSuffix(uint32_t n) {
    if (n % 100 >= 11 && n % 100 <= 13) return 3;
    switch (n % 10) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        default: return 3;
    }
}

bool PlaceMapMarker(float x, float y, uint32_t colour, Sprite* marker) {
    // The negated tests also turn away NaN.
    if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return false;
    const float cx = kMapLeft + x * (kMapRight - kMapLeft);
    const float cy = kMapTop + (1.0f - y) * (kMapBottom - kMapTop);
    constexpr float kHalfWidth = 0.0125f / 2, kHalfHeight = 0.016667f / 2;
    *marker = {cx - kHalfWidth, cy - kHalfHeight, cx + kHalfWidth, cy + kHalfHeight, kHudDepth, colour,
               &MapMarkerCell()};
    return true;
}

uint32_t GaugeBarColour(float magnitude) {
    if (magnitude < 0.15f) return 0xFF00FF00u;
    if (magnitude < 0.4f) return 0xFFFFFF00u;
    if (magnitude < 1.0f) return 0xFFFF0000u;
    return kHudWhite;
}

bool ArrowDelay::Frame(bool state) {
    if (!state) {
        frames_ = 0;
        return false;
    }
    if (frames_ < kFrames) ++frames_;
    else return true;
    return false;
}

bool WrongWayTimer::Frame(bool riding, float dot, uint32_t ms) {
    if (!riding) return false;  // the time neither grows nor resets while off the bike
    if (!(dot < kLimit)) {
        ms_ = 0;
        return false;
    }
    ms_ = ms_ > UINT32_MAX - ms ? UINT32_MAX : ms_ + ms;
    return ms_ > kShowAfterMs;
}

}  // namespace kes
