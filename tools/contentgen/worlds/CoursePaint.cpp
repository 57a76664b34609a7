/*
 * Paints each course tile as an 8-bit indexed texture. The constructor computes, once, a land
 * shade and a track shade for every texel and a 256-colour table: a land ramp, a track ramp, then
 * eight land-to-track blend bands. TileTexture then works texel by texel: it interpolates the
 * distance to the centre line, turns that into a track weight with a shade-dependent ragged edge,
 * and picks the table index. Every tile reuses the same shade arrays.
 */
#include "tools/contentgen/worlds/CoursePaint.h"

#include <algorithm>
#include <cmath>

#include "platform/bytes/ByteIO.h"

namespace tools::worlds {

namespace {

constexpr int kSide = kGroundTextureSide;

// The colour table: shades of the land (0..63), of the track (64..127), then eight steps of the
// blend between them, each in sixteen shades (128..255).
constexpr uint32_t kRampLevels = 64, kBlendSteps = 8, kBlendLevels = 16;
constexpr uint32_t kLandFirst = 0, kTrackFirst = kRampLevels, kBlendFirst = 2 * kRampLevels;

// Linear blend from a (w = 0) to b (w = 1), rounded to nearest; e.g. Mix(100, 200, 0.3125) =
// lround(131.25) = 131.
uint8_t Mix(uint8_t a, uint8_t b, float w) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * w));
}

float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Quantises n, clamped to 0..1, to one of `levels` steps; e.g. 0.5 with 64 levels gives
// lround(31.5) = 32.
uint32_t Level(float n, uint32_t levels) {
    return static_cast<uint32_t>(std::lround(std::clamp(n, 0.0f, 1.0f) * static_cast<float>(levels - 1)));
}

}  // namespace

float DistanceBetweenKnots(const ShapedGround& ground, float x, float y) {
    const float last = static_cast<float>(kKnots - 1);
    const float fc = std::clamp((x - kGroundMin) / kKnotStep, 0.0f, last);
    const float fr = std::clamp((y - kGroundMin) / kKnotStep, 0.0f, last);
    // The cell is capped at kKnots - 2 so the +1 neighbours stay inside the grid; on the last knot
    // this leaves t = 1, which reads the far knot alone.
    const uint32_t c = std::min(kKnots - 2, static_cast<uint32_t>(fc)), r = std::min(kKnots - 2, static_cast<uint32_t>(fr));
    const float tx = fc - static_cast<float>(c), ty = fr - static_cast<float>(r);
    const float* row0 = &ground.distance[size_t{r} * kKnots + c];
    const float* row1 = row0 + kKnots;
    // Knots beyond the course's reach hold a huge distance: far is far enough.
    auto d = [](float v) { return std::min(v, 1000.0f); };
    const float a = d(row0[0]) + (d(row0[1]) - d(row0[0])) * tx;
    const float b = d(row1[0]) + (d(row1[1]) - d(row1[0])) * tx;
    return a + (b - a) * ty;
}

CoursePainter::CoursePainter(GroundLook land, uint32_t landSeed, GroundLook track, uint32_t trackSeed)
    : land_(land), track_(track) {
    landShade_.resize(size_t{kSide} * kSide);
    trackShade_.resize(size_t{kSide} * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            landShade_[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = GroundShade(land, landSeed, x, y);
            trackShade_[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = GroundShade(track, trackSeed, x, y);
        }
    }
    // 256 entries of four bytes; put stores blue, green and red in the low three bytes and leaves
    // the fourth zero.
    colourTable_.assign(1024, 0);
    auto put = [&](uint32_t index, Rgb c) { plat::StoreU32(&colourTable_[index * 4], uint32_t{c.b} | uint32_t{c.g} << 8 | uint32_t{c.r} << 16); };
    const auto shade = [](uint32_t level, uint32_t levels) { return static_cast<float>(level) / static_cast<float>(levels - 1); };
    for (uint32_t i = 0; i < kRampLevels; ++i) {
        put(kLandFirst + i, ShadeColour(land, shade(i, kRampLevels)));
        put(kTrackFirst + i, ShadeColour(track, shade(i, kRampLevels)));
    }
    for (uint32_t s = 0; s < kBlendSteps; ++s) {
        // Each band mixes at the centre of its eighth of the weight range: band 0 at 0.0625, band
        // 7 at 0.9375.
        const float w = (static_cast<float>(s) + 0.5f) / kBlendSteps;
        for (uint32_t i = 0; i < kBlendLevels; ++i) {
            const Rgb a = ShadeColour(land, shade(i, kBlendLevels)), b = ShadeColour(track, shade(i, kBlendLevels));
            put(kBlendFirst + s * kBlendLevels + i, {Mix(a.r, b.r, w), Mix(a.g, b.g, w), Mix(a.b, b.b, w)});
        }
    }
}

float CoursePainter::TrackWeight(float d, float landShade) {
    // The edge moves outwards with a lighter land shade: 29 units at shade 0, 32 at 0.5, 35 at 1.
    const float edge = kPaintHalfWidth + (landShade - 0.5f) * 2.0f * kPaintJitter;
    // Full track up to edge - 3, no track from edge + 3, exactly 0.5 at the edge; e.g. shade 0.5
    // and d = 30 give t = 1/6, smoothstep 0.074, weight 0.926.
    return 1.0f - SmoothStep((d - edge + kPaintBlend * 0.5f) / kPaintBlend);
}

qv::Dib CoursePainter::TileTexture(const ShapedGround& ground, float x0, float y0, float side) const {
    qv::Dib dib;
    dib.header.width = dib.header.height = kSide;
    dib.header.bitCount = 8;
    dib.header.sizeImage = qv::RowBytes(kSide, 8) * kSide;
    dib.colourTable = colourTable_;
    dib.pixels.resize(dib.header.sizeImage);
    // Dividing by kSide - 1 puts the first texel on x0 and the last on x0 + side, so neighbouring
    // tiles sample the same points along their shared edge.
    const float step = side / static_cast<float>(kSide - 1);
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const size_t at = static_cast<size_t>(j) * kSide + static_cast<size_t>(i);
            const float d = DistanceBetweenKnots(ground, x0 + step * static_cast<float>(i), y0 + step * static_cast<float>(j));
            const float w = TrackWeight(d, landShade_[at]);
            uint32_t index;
            if (w < 0.5f / kBlendSteps) {
                index = kLandFirst + Level(landShade_[at], kRampLevels);
            } else if (w > 1.0f - 0.5f / kBlendSteps) {
                index = kTrackFirst + Level(trackShade_[at], kRampLevels);
            } else {
                // Band s = floor(w * 8), capped at 7; e.g. w = 0.926 gives band 7. The shade is
                // the land and track shades mixed by w and cut to 16 levels, so the index stays
                // within 128..255.
                const uint32_t s = std::min(kBlendSteps - 1, static_cast<uint32_t>(w * kBlendSteps));
                index = kBlendFirst + s * kBlendLevels + Level(landShade_[at] + (trackShade_[at] - landShade_[at]) * w, kBlendLevels);
            }
            dib.pixels[at] = static_cast<uint8_t>(index);
        }
    }
    return dib;
}

}  // namespace tools::worlds
