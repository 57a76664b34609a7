// The course's paint on one ground tile, over a straight course along x: the land's own texture
// far from the course and the track's own texture on it, each texel for texel (so a painted tile
// meets its plain neighbours and the next painted tile without a seam), with the blend between them
// no wider than the ragged edge and the fade allow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/bytes/ByteIO.h"
#include "tools/contentgen/worlds/CoursePaint.h"

namespace tools::worlds {
namespace {

constexpr int kSide = kGroundTextureSide;

// A course along y = lineY: every knot's distance is its distance from that line.
ShapedGround StraightCourse(float lineY) {
    ShapedGround g;
    g.distance.resize(size_t{kKnots} * kKnots);
    for (uint32_t r = 0; r < kKnots; ++r)
        for (uint32_t c = 0; c < kKnots; ++c) g.distance[size_t{r} * kKnots + c] = std::fabs(KnotX(r) - lineY);
    return g;
}

Rgb PaintedAt(const qv::Dib& tile, int x, int y) {
    const uint8_t index = tile.pixels[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
    const uint32_t bgr = plat::LoadU32(&tile.colourTable[size_t{index} * 4]);
    return {static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8), static_cast<uint8_t>(bgr)};
}

Rgb PlainAt(const qv::Dib& texture, int x, int y) {
    const uint8_t* p = &texture.pixels[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 3];
    return {p[2], p[1], p[0]};
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

struct Looks {
    GroundLook land, track;
};

class CoursePaint : public ::testing::TestWithParam<Looks> {};

TEST_P(CoursePaint, LandAwayFromTheCourseTrackOnItAndANarrowBlendBetween) {
    const Looks looks = GetParam();
    const CoursePainter painter(looks.land, 7, looks.track, 107);
    const qv::Dib land = GroundTexture(looks.land, 7), track = GroundTexture(looks.track, 107);
    // A tile of 125 units whose lower edge lies 40 units below the course.
    const float side = 18 * kKnotStep, y0 = 500.0f, lineY = y0 + 40.0f;
    const qv::Dib tile = painter.TileTexture(StraightCourse(lineY), 250.0f, y0, side);
    ASSERT_EQ(tile.header.bitCount, 8);
    ASSERT_EQ(tile.pixels.size(), size_t{kSide} * kSide);
    int landRows = 0, trackRows = 0;
    for (int y = 0; y < kSide; ++y) {
        const float d = std::fabs(y0 + side * static_cast<float>(y) / (kSide - 1) - lineY);
        const bool onTrack = d < kPaintHalfWidth - kPaintJitter - kPaintBlend / 2 - 0.5f;
        const bool onLand = d > kPaintHalfWidth + kPaintJitter + kPaintBlend / 2 + 0.5f;
        if (!onTrack && !onLand) continue;
        for (int x = 0; x < kSide; x += 5) {
            const Rgb want = onTrack ? PlainAt(track, x, y) : PlainAt(land, x, y);
            const Rgb got = PaintedAt(tile, x, y);
            ASSERT_TRUE(Near(got, want)) << "texel " << x << ", " << y << " lies " << d << " from the course";
        }
        ++(onTrack ? trackRows : landRows);
    }
    // The track's rows: about 2 x (32 - 6) units of the 125, the land's the rest beyond the blend.
    EXPECT_GT(trackRows, 90);
    EXPECT_GT(landRows, 70);
}

INSTANTIATE_TEST_SUITE_P(Looks, CoursePaint,
                         ::testing::Values(Looks{GroundLook::Grass, GroundLook::Dirt}, Looks{GroundLook::Grass, GroundLook::Sand},
                                           Looks{GroundLook::Rock, GroundLook::Dirt}, Looks{GroundLook::Chalk, GroundLook::Dirt}));

TEST(CoursePaintWeight, FullTrackInsideFullLandOutsideAndRaggedByTheLandsShade) {
    EXPECT_FLOAT_EQ(CoursePainter::TrackWeight(0.0f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CoursePainter::TrackWeight(kPaintHalfWidth + kPaintJitter + kPaintBlend, 0.5f), 0.0f);
    EXPECT_NEAR(CoursePainter::TrackWeight(kPaintHalfWidth, 0.5f), 0.5f, 1e-5f);
    // Where the land is light the track reaches farther, where it is dark less far.
    EXPECT_GT(CoursePainter::TrackWeight(kPaintHalfWidth, 1.0f), 0.9f);
    EXPECT_LT(CoursePainter::TrackWeight(kPaintHalfWidth, 0.0f), 0.1f);
}

}  // namespace
}  // namespace tools::worlds
