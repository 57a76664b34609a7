/*
 * Answers the bike's ground questions for the loaded world by passing each one on to the
 * landscape, the physics map or the water module. WorldGround hands out a single static instance
 * over whatever world is current.
 */
#include "game/world/ground/LandscapeGround.h"

#include "game/world/landscape/Landscape.h"
#include "game/world/maps/PhysMap.h"
#include "game/world/water/Water.h"

namespace kes {

float LandscapeGround::HeightAt(float x, float y) const { return LandscapeHeightAt(x, y); }

void LandscapeGround::HeightsAt(const float x[4], const float y[4], float out[4]) const {
    LandscapeHeightsAt(x, y, out);
}

void LandscapeGround::NormalAt(float x, float y, float height, Vec3* out) const {
    LandscapeNormalAt(x, y, height, out);
}

void LandscapeGround::NormalsAt(const float x[4], const float y[4], const float height[4], Vec3 out[4]) const {
    LandscapeNormalsAt(x, y, height, out);
}

// Gives surface code 0 wherever no physics map is loaded.
uint8_t LandscapeGround::SurfaceAt(float x, float y) const { return PhysMapPresent() ? PhysMapSample(x, y) : 0; }

bool LandscapeGround::WaterAt(float x, float y, float* surfaceHeight) const { return WaterQuery(x, y, surfaceHeight); }

// With a landscape loaded, this is 10/512 of a cell's width, the same step LandscapeNormalAt takes
// to the left; for example, a cellX of 51.2 gives a step of 1.0. Without one, it falls back to the
// base class's value.
float LandscapeGround::NormalStep() const {
    return LandscapePresent() ? CurrentLandscape().cellX * 10.0f / 512.0f : GroundQuery::NormalStep();
}

const GroundQuery& WorldGround() {
    // A function-local static, constructed on the first call and shared by every later caller.
    static const LandscapeGround ground;
    return ground;
}

}  // namespace kes
