/*
 * A software canvas that keeps a float colour and a separate opacity for each pixel and draws
 * anti-aliased shapes and text onto them. Each shape works out every nearby pixel centre's signed
 * distance to its edge, turns that into coverage through Smooth, and composites it through Blend,
 * which also applies the clip rectangle. Glyphs come from TrueType fonts through stb_truetype,
 * with each font file read once per run. The result can be taken as a bottom-up 24-bit BMP, an
 * 8-bit grey BMP of the opacity, or top-down BGRA bytes.
 */
#include "tools/contentgen/frontend/Canvas.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "platform/bytes/ByteIO.h"

namespace tools {

namespace {

// Clamps to 0..1, then rounds to the nearest byte; 0.5 gives 127.5, which rounds to 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Fonts are read once per run.
const std::vector<uint8_t>* FontBytes(std::string_view path) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    // The first request for a path reads the file. A file that cannot be read leaves an empty
    // entry, so every later call returns nullptr without reading it again. The pointer stays valid
    // because std::map nodes never move.
    auto [it, fresh] = cache.try_emplace(std::string(path));
    if (fresh) {
        std::ifstream in(it->first, std::ios::binary);
        it->second.assign(std::istreambuf_iterator<char>(in), {});
    }
    return it->second.empty() ? nullptr : &it->second;
}

// Uses the first font in the file. The fontinfo points into the cached bytes, which the static
// cache keeps alive.
bool OpenFont(std::string_view path, stbtt_fontinfo* font) {
    const std::vector<uint8_t>* bytes = FontBytes(path);
    return bytes && stbtt_InitFont(font, bytes->data(), stbtt_GetFontOffsetForIndex(bytes->data(), 0)) != 0;
}

// Turns a signed distance in pixels into coverage over a one-pixel ramp: a pixel centre on the
// edge gets 0.5, one 0.5 px inside gets 1, and one 0.5 px outside gets 0.
float Smooth(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len = dx * dx + dy * dy;
    // Projects the point onto the segment with t clamped to 0..1 so that the nearest point stays
    // on it; a zero-length segment measures to a.
    const float t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

void WriteBmpHeader(plat::ByteWriter& w, int width, int height, uint16_t bits, uint32_t tableBytes,
                    uint32_t rowBytes) {
    // Pixel bytes exclude the 14-byte file header, the 40-byte info header and the palette
    // (tableBytes), which come before them. The positive height means rows are stored bottom-up,
    // and 2835 pixels per metre is 72 dpi.
    const uint32_t pixels = rowBytes * static_cast<uint32_t>(height);
    w.U8('B');
    w.U8('M');
    w.U32(14 + 40 + tableBytes + pixels);
    w.U32(0);
    w.U32(14 + 40 + tableBytes);
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(bits);
    w.U32(0);
    w.U32(pixels);
    w.U32(2835);
    w.U32(2835);
    w.U32(0);
    w.U32(0);
}

}  // namespace

// Reads 0xRRGGBB; 0xFF8000 gives (1, 0.502, 0).
Colour Hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Canvas::Canvas(int width, int height, Colour fill, float alpha)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height, fill),
      alpha_(static_cast<size_t>(width) * height, alpha), clip_{0, 0, width, height} {}

// Composites "over" what is already there. For example, a = 0.5 over alpha 0 gives out 0.5 and
// keep 0, so the pixel takes c unchanged; over an opaque pixel, out is 1 and keep is 0.5, an even
// mix.
void Canvas::Blend(int x, int y, Colour c, float coverage, float alpha) {
    if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
    const float a = std::clamp(coverage * alpha, 0.0f, 1.0f);
    if (a <= 0) return;
    const size_t i = Index(x, y);
    const float out = a + alpha_[i] * (1 - a);
    // Colour weighted by opacity, so that a translucent panel over nothing keeps its own colour.
    const float keep = out > 0 ? alpha_[i] * (1 - a) / out : 0.0f;
    rgb_[i] = Mix(c, rgb_[i], keep);
    alpha_[i] = out;
}

// Overwrites every pixel as opaque and ignores the clip.
void Canvas::Paint(const std::function<Colour(int, int)>& colour) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            rgb_[Index(x, y)] = colour(x, y);
            alpha_[Index(x, y)] = 1.0f;
        }
}

void Canvas::RoundedRect(float left, float top, float right, float bottom, float radius,
                         const std::function<Colour(float)>& colour, float alpha) {
    // This is the signed distance to a box shrunk by radius, minus radius: q is how far the pixel
    // centre lies beyond the shrunk box, so d is negative inside. The scan reaches one pixel past
    // the bounds to catch the anti-aliased fringe.
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    for (int y = static_cast<int>(top) - 1; y <= static_cast<int>(bottom) + 1; ++y)
        for (int x = static_cast<int>(left) - 1; x <= static_cast<int>(right) + 1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float qx = std::max(std::fabs(px - cx) - hx, 0.0f), qy = std::max(std::fabs(py - cy) - hy, 0.0f);
            const float d = std::hypot(qx, qy) - radius;
            // Gives the colour function 0 at the top edge and 1 at the bottom, for vertical
            // gradients; the max with 1 avoids dividing by zero when the box is flat.
            const float v = std::clamp((py - top) / std::max(bottom - top, 1.0f), 0.0f, 1.0f);
            Blend(x, y, colour(v), Smooth(d), alpha);
        }
}

void Canvas::Polygon(const std::vector<std::pair<float, float>>& p, Colour fill, Colour outline, float width,
                     float alpha) {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (auto [x, y] : p) minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    // Scans the bounding box, widened by the outline width plus a pixel of fringe.
    for (int y = static_cast<int>(minY - width) - 1; y <= static_cast<int>(maxY + width) + 1; ++y)
        for (int x = static_cast<int>(minX - width) - 1; x <= static_cast<int>(maxX + width) + 1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            bool inside = false;
            float edge = 1e9f;
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                const auto [xi, yi] = p[i];
                const auto [xj, yj] = p[j];
                // This is an even-odd crossing test: each edge that spans the pixel's row with its
                // crossing to the right of the pixel flips inside.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
                edge = std::min(edge, SegmentDistance(px, py, xi, yi, xj, yj));
            }
            const float signedDistance = inside ? -edge : edge;
            // The outline band straddles the edge; the fill lies inside it.
            Blend(x, y, outline, Smooth(signedDistance - width / 2), alpha);
            Blend(x, y, fill, Smooth(signedDistance + width / 2), alpha);
        }
}

// Writes one glyph's coverage into a boxWidth × boxHeight grid, with the glyph centred on its
// advance and its baseline at the given row. A glyph missing from the font leaves the grid empty
// and returns true only for a space, as does a glyph with an empty bitmap.
bool BakeGlyph(std::string_view fontPath, float pixelHeight, uint32_t codePoint, int boxWidth, int boxHeight,
               int baseline, std::vector<float>* coverage) {
    coverage->assign(static_cast<size_t>(boxWidth) * boxHeight, 0.0f);
    stbtt_fontinfo font;
    if (!OpenFont(fontPath, &font)) return false;
    const int glyph = stbtt_FindGlyphIndex(&font, static_cast<int>(codePoint));
    if (glyph == 0) return codePoint == ' ';
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return true;
    std::vector<uint8_t> bitmap(static_cast<size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&font, bitmap.data(), w, h, w, scale, scale, glyph);
    // With box 20 and a scaled advance of 12, the glyph starts at (20 − 12) / 2 = 4 plus its own
    // left offset x0.
    const int left = (boxWidth - static_cast<int>(std::lround(static_cast<float>(advance) * scale))) / 2 + x0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = left + x, by = baseline + y0 + y;
            if (bx < 0 || by < 0 || bx >= boxWidth || by >= boxHeight) continue;
            (*coverage)[static_cast<size_t>(by) * boxWidth + bx] = bitmap[static_cast<size_t>(y) * w + x] / 255.0f;
        }
    return true;
}

bool Canvas::Text(std::string_view fontPath, float pixelHeight, float x, float y, std::string_view latin1, Colour c,
                  float alpha, bool outline) {
    stbtt_fontinfo font;
    if (!OpenFont(fontPath, &font)) return false;
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    // y is the top of the line; the baseline lies ascent·scale below it. Each byte is used
    // directly as a code point, which matches Unicode for Latin-1.
    const int baseline = static_cast<int>(std::lround(static_cast<float>(ascent) * scale));
    float penX = x;
    for (char ch : latin1) {
        const uint32_t cp = static_cast<uint8_t>(ch);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, static_cast<int>(cp), &advance, &bearing);
        // Each glyph box gets a 2-pixel margin on every side, so the outline's 5×5 spread fits in
        // it; ox and oy shift back by 2 to match. BakeGlyph's result is ignored, so a failed glyph
        // draws nothing.
        const int box = static_cast<int>(std::ceil(static_cast<float>(advance) * scale)) + 4;
        const int boxHeight = static_cast<int>(pixelHeight * 1.3f) + 4;
        std::vector<float> cover;
        BakeGlyph(fontPath, pixelHeight, cp, box, boxHeight, baseline + 2, &cover);
        const int ox = static_cast<int>(penX) - 2, oy = static_cast<int>(y) - 2;
        for (int gy = 0; gy < boxHeight; ++gy)
            for (int gx = 0; gx < box; ++gx) {
                float a = cover[static_cast<size_t>(gy) * box + gx];
                // The outline takes the highest coverage in the 5×5 neighbourhood, giving a
                // 2-pixel halo in a default Colour drawn beneath the glyph.
                if (outline) {
                    float around = a;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int sx = gx + dx, sy = gy + dy;
                            if (sx >= 0 && sy >= 0 && sx < box && sy < boxHeight)
                                around = std::max(around, cover[static_cast<size_t>(sy) * box + sx]);
                        }
                    Blend(ox + gx, oy + gy, Colour{}, around, alpha);
                }
                Blend(ox + gx, oy + gy, c, a, alpha);
            }
        // The pen keeps its fractional position, so rounding does not build up along the line.
        penX += static_cast<float>(advance) * scale;
    }
    return true;
}

// Adds up the same advances that Text moves its pen by, so the width matches what Text draws; it
// is 0 when the font cannot be opened.
float Canvas::TextWidth(std::string_view fontPath, float pixelHeight, std::string_view latin1) {
    stbtt_fontinfo font;
    if (!OpenFont(fontPath, &font)) return 0.0f;
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float width = 0.0f;
    for (char ch : latin1) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, static_cast<uint8_t>(ch), &advance, &bearing);
        width += static_cast<float>(advance) * scale;
    }
    return width;
}

std::vector<uint8_t> Canvas::ColourBmp() const {
    plat::ByteWriter w;
    // Rows are padded to a multiple of 4 bytes; width 5 gives 15 bytes, padded to 16.
    const uint32_t row = (static_cast<uint32_t>(width_) * 3 + 3) & ~3u;
    WriteBmpHeader(w, width_, height_, 24, 0, row);
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            const Colour& c = rgb_[Index(x, y)];
            w.U8(ToByte(c.b));
            w.U8(ToByte(c.g));
            w.U8(ToByte(c.r));
        }
        w.Zeros(row - static_cast<uint32_t>(width_) * 3);
    }
    return w.Take();
}

// Rows run top-down without padding, and alpha is always 255, so the canvas opacity is dropped.
std::vector<uint8_t> Canvas::BgraPixels() const {
    std::vector<uint8_t> pixels(rgb_.size() * 4);
    for (size_t i = 0; i < rgb_.size(); ++i) {
        const Colour& c = rgb_[i];
        uint8_t* o = &pixels[i * 4];
        o[0] = ToByte(c.b), o[1] = ToByte(c.g), o[2] = ToByte(c.r), o[3] = 255;
    }
    return pixels;
}

std::vector<uint8_t> Canvas::AlphaBmp() const {
    plat::ByteWriter w;
    const uint32_t row = (static_cast<uint32_t>(width_) + 3) & ~3u;
    WriteBmpHeader(w, width_, height_, 8, 1024, row);
    // This writes a 256-entry grey palette (1024 bytes) where entry i is (i, i, i), so each pixel
    // byte reads as its own opacity.
    for (uint32_t i = 0; i < 256; ++i) w.U32(i | (i << 8) | (i << 16));
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) w.U8(ToByte(alpha_[Index(x, y)]));
        w.Zeros(row - static_cast<uint32_t>(width_));
    }
    return w.Take();
}

}  // namespace tools
