// Text drawing with the bitmap fonts: the glyph tables, the breaking of a text into lines and the
// fitting of each line into the area it must stay in.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/render/RenderInterface.h"
#include "game/core/sprite/Sprites.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/menu/MenuTextLayout.h"

namespace kes {

namespace {

constexpr MenuFontMetrics kLargeFont = {16, 18, 11, 18, 14, 12, 10};
constexpr MenuFontMetrics kSmallFont = {8, 10, 7, 12, 8, 8, 6};
// A fitted line is drawn no smaller than this; a line that would need less is cut instead.
constexpr float kSmallestScale = 0.75f;
constexpr std::string_view kEllipsis = "...";

// A glyph that leaves ink (the blank's glyph is empty; bytes without a glyph only keep their place).
bool Inked(char ch) {
    const auto code = static_cast<uint8_t>(ch);
    return code > 32 && code < 32 + kGlyphCount;
}

// Breaks a text into lines: "\r" and "@" end a line; a line longer than perLine breaks at its last
// blank within the limit (or at the limit when it has none).
std::vector<std::string_view> Lines(std::string_view text, uint32_t perLine) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '@') continue;
        std::string_view line = text.substr(start, i - start);
        while (perLine > 0 && line.size() > perLine) {
            const size_t blank = line.substr(0, perLine + 1).rfind(' ');
            const size_t cut = blank == std::string_view::npos || blank == 0 ? perLine : blank;
            out.push_back(line.substr(0, cut));
            line = line.substr(cut + (cut == blank ? 1 : 0));
        }
        out.push_back(line);
        start = i + 1;
    }
    return out;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && !Inked(s.back())) s.remove_suffix(1);
    return s;
}

// How wide a line's ink is, up to its last inked glyph, at a spacing and a size.
float InkWidth(std::string_view line, float advance, float scale, const MenuFontMetrics& m) {
    const size_t n = TrimRight(line).size();
    return n == 0 ? 0.0f : static_cast<float>(n - 1) * advance + static_cast<float>(m.inkRight) * scale;
}

// A line as it is drawn: its text (perhaps cut), spacing, size and the left of its first glyph.
struct LineFit {
    std::string text;
    float advance, scale, start;
};

// Fits a line into the area's width: as it is when it fits (a centred line may move sideways to
// stay inside), else with tighter spacing, else smaller, else cut at the tight spacing with "...".
LineFit FitLine(std::string_view line, int32_t x, bool centred, const MenuFontMetrics& m, const MenuTextArea* area) {
    const float naturalStart = static_cast<float>(
        centred ? x + m.advance / 2 - m.width / 2 - static_cast<int32_t>(line.size()) * m.advance / 2 : x);
    const float advance = static_cast<float>(m.advance), tight = static_cast<float>(m.tightAdvance);
    if (!area) return {std::string(line), advance, 1.0f, naturalStart};
    const float natural = InkWidth(line, advance, 1.0f, m);
    const float left = static_cast<float>(area->left), right = static_cast<float>(area->right);
    const float room = centred ? right - left : right - naturalStart;
    // A centred line keeps the natural line's middle where it can.
    auto place = [&](float width) {
        if (!centred) return naturalStart;
        const float start = naturalStart + (natural - width) / 2;
        return std::max(left, std::min(start, right - width));
    };
    if (natural <= room) return {std::string(line), advance, 1.0f, place(natural)};
    for (int32_t a = m.advance - 1; a >= m.tightAdvance; --a) {
        const float width = InkWidth(line, static_cast<float>(a), 1.0f, m);
        if (width <= room) return {std::string(line), static_cast<float>(a), 1.0f, place(width)};
    }
    const float scale = room / InkWidth(line, tight, 1.0f, m);
    if (scale >= kSmallestScale) return {std::string(line), tight * scale, scale, place(room)};
    // Cut: the longest beginning that still fits with the ellipsis after it.
    std::string cut;
    for (size_t keep = line.size(); keep-- > 0;) {
        cut = std::string(TrimRight(line.substr(0, keep))) + std::string(kEllipsis);
        if (InkWidth(cut, tight, 1.0f, m) <= room) return {cut, tight, 1.0f, place(InkWidth(cut, tight, 1.0f, m))};
    }
    for (size_t dots = kEllipsis.size(); dots > 0; --dots) {
        cut.assign(dots, '.');
        if (InkWidth(cut, tight, 1.0f, m) <= room) return {cut, tight, 1.0f, place(InkWidth(cut, tight, 1.0f, m))};
    }
    return {std::string(), tight, 1.0f, naturalStart};
}

}  // namespace

const MenuFontMetrics& MenuFontOf(uint32_t font) { return font <= 3 ? kLargeFont : kSmallFont; }

// The glyph cells are sampled half a texel inside their edges: filtering at an edge then never
// reaches into the next cell of the font picture, at any screen size.
const TextureRect& GlyphRect(bool large, uint32_t code) {
    static const auto tables = [] {
        struct Tables {
            TextureRect large[kGlyphCount], small[kGlyphCount];
        } t{};
        for (uint32_t c = 0; c < kGlyphCount; ++c) {
            const float column = static_cast<float>(c % 16), row = static_cast<float>(c / 16);
            const float ll = 16.0f * column, lt = 18.0f * row;
            t.large[c] = {(ll + 0.5f) / 256.0f, (lt + 0.5f) / 256.0f, (ll + 15.5f) / 256.0f, (lt + 17.5f) / 256.0f};
            const float sl = 8.0f * column, st = 10.0f * row;
            t.small[c] = {(sl + 0.5f) / 128.0f, (st + 0.5f) / 128.0f, (sl + 7.5f) / 128.0f, (st + 9.5f) / 128.0f};
        }
        return t;
    }();
    const uint32_t index = code >= 32 && code < 32 + kGlyphCount ? code - 32 : 0;
    return large ? tables.large[index] : tables.small[index];
}

std::vector<PlacedLine> LayOutMenuText(int32_t x, int32_t y, std::string_view text, uint32_t font, bool centred,
                                       uint32_t perLine, const MenuTextArea* area) {
    const MenuFontMetrics& m = MenuFontOf(font);
    if (area && area->wrap) {
        // A text that may take several lines breaks where the area's width ends.
        const int32_t room = centred ? area->right - area->left : area->right - x;
        const uint32_t fit = room > m.inkRight ? static_cast<uint32_t>((room - m.inkRight) / m.advance + 1) : 1u;
        perLine = perLine ? std::min(perLine, fit) : fit;
    }
    std::vector<std::string_view> lines = Lines(text, perLine);
    bool cutLast = false;
    if (area) {
        // Lines below the area are left out; the last one shown says that more follows. Empty lines
        // at the end (a block whose rows each end in "@@") show nothing and need no room.
        while (!lines.empty() && TrimRight(lines.back()).empty()) lines.pop_back();
        const int32_t below = area->bottom - y - m.height;
        const size_t fit = below > 0 ? static_cast<size_t>(below / m.line) + 1 : 1;
        if (lines.size() > fit) lines.resize(fit), cutLast = true;
    }
    std::vector<PlacedLine> out;
    out.reserve(lines.size());
    int32_t lineY = y;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line(lines[i]);
        if (cutLast && i + 1 == lines.size()) line = std::string(TrimRight(line)) + std::string(kEllipsis);
        const LineFit fit = FitLine(line, x, centred, m, area);
        // A smaller line keeps its baseline.
        const float top = static_cast<float>(lineY) + static_cast<float>(m.baseline) * (1.0f - fit.scale);
        const float width = static_cast<float>(m.width) * fit.scale, height = static_cast<float>(m.height) * fit.scale;
        PlacedLine placed;
        float cx = fit.start;
        for (char ch : fit.text) {
            const auto code = static_cast<uint8_t>(ch);
            // Only codes with a glyph are drawn; others (control bytes, bytes beyond the tables) keep
            // their place.
            if (code >= 32 && code < 32 + kGlyphCount) placed.push_back({code, cx, top, cx + width, top + height});
            cx += fit.advance;
        }
        out.push_back(std::move(placed));
        lineY += m.line;
    }
    return out;
}

namespace {

void DrawLaidOut(const std::vector<PlacedLine>& lines, uint32_t font) {
    if (RenderInterface* r = MenuRenderer()) r->SelectTexture(FrontEnd().fonts[font - 1]);
    const bool large = font <= 3;
    const uint32_t capacity = std::max(SpriteCapacity(), 1u);
    std::vector<Sprite> sprites;
    for (const PlacedLine& line : lines) {
        sprites.clear();
        for (const PlacedGlyph& g : line)
            sprites.push_back({g.left / 640.0f, g.top / 480.0f, g.right / 640.0f, g.bottom / 480.0f, 0.5f, 0xFFFFFFFFu,
                               &GlyphRect(large, g.code)});
        for (size_t at = 0; at < sprites.size(); at += capacity)
            DrawSprites(sprites.data() + at, static_cast<uint32_t>(std::min<size_t>(capacity, sprites.size() - at)));
    }
}

}  // namespace

void DrawMenuText(ViewRecord*, int32_t x, int32_t y, const char* text, uint32_t font, bool centred,
                  uint32_t perLine) {
    if (!text || font < 1 || font > kFontCount) return;
    DrawLaidOut(LayOutMenuText(x, y, text, font, centred, perLine, nullptr), font);
}

void DrawMenuTextIn(ViewRecord*, int32_t x, int32_t y, const char* text, uint32_t font, bool centred,
                    uint32_t perLine, const MenuTextArea& area) {
    if (!text || font < 1 || font > kFontCount) return;
    DrawLaidOut(LayOutMenuText(x, y, text, font, centred, perLine, &area), font);
}

}  // namespace kes
