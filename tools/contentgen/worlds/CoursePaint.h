#pragma once
// The course painted at its own width: every ground tile the course crosses gets a texture of its
// own, the track look within a few units of the centre line, the land look beyond, blended over a
// ragged edge. The land and track shades are read at the same texel as their plain tileable
// textures, so a painted tile joins its plain grass neighbours and the next painted tile without a
// seam. Only the paint changes; the heights are the shaped ground's.
#include <cstdint>
#include <vector>

#include "editor/texture/Dib.h"
#include "tools/contentgen/worlds/GroundShape.h"
#include "tools/contentgen/worlds/GroundTextures.h"

namespace tools::worlds {

// The track look reaches kPaintHalfWidth either side of the centre line (give or take a ragged
// kPaintJitter) and fades into the land over kPaintBlend.
inline constexpr float kPaintHalfWidth = 32.0f, kPaintBlend = 6.0f, kPaintJitter = 3.0f;
// Tiles whose knots all lie farther than this from the centre line show no track.
inline constexpr float kPaintReach = kPaintHalfWidth + kPaintBlend + kPaintJitter + kKnotStep;

// The two looks of a painted world with their shades over one texture, row by row.
class CoursePainter {
public:
    CoursePainter(GroundLook land, uint32_t landSeed, GroundLook track, uint32_t trackSeed);

    // The 8-bit texture of the tile whose lower corner is (x0, y0) and whose side is `side` world
    // units: texel (i, stored row j) lies at (x0 + side * i / 255, y0 + side * j / 255), where
    // the game draws it.
    qv::Dib TileTexture(const ShapedGround& ground, float x0, float y0, float side) const;

    // How much of the track look a texel shows (0 land .. 1 track), d units from the centre line,
    // given the land's shade there (which makes the edge ragged).
    static float TrackWeight(float d, float landShade);

private:
    GroundLook land_, track_;
    std::vector<float> landShade_, trackShade_;
    std::vector<uint8_t> colourTable_;
};

// The distance from the course centre line at (x, y), interpolated between the four nearest knots.
float DistanceBetweenKnots(const ShapedGround& ground, float x, float y);

}  // namespace tools::worlds
