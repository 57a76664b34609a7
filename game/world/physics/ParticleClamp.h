#pragma once
// The integration's caps in line, for ParticleBody's pass and for bodies that run their own pass over
// a fixed particle table (the crashed rider).
#include <cmath>

#include "game/core/maths/VecMath.h"
#include "game/world/physics/ParticleBody.h"

namespace kes {

// ClampVectorLength in line for the integration loop, for its two limits. Their first bound is the
// same in every rounding mode (2886.75 and 173.205), and their squares are exact, with FastSqrt of the
// square the limit itself: as FastSqrt never decreases, a squared length up to the square gives a length
// the clamp leaves alone, and no root need be read for it.
// The first bound of a limit: a vector whose components all lie within it is no longer than the limit.
template <int kLimit>
constexpr float kClampFirstBound = static_cast<float>(kLimit) * 0.57735f;

template <int kLimit>
inline void ClampInLoop(Vec3& v) {
    static_assert(kLimit == 300 || kLimit == 5000, "a limit whose square and root are exact");
    constexpr float limit = static_cast<float>(kLimit);
    // Components all within the first bound (so finite too): the clamp leaves the vector alone.
    const float bound = kClampFirstBound<kLimit>;
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax <= bound && ay <= bound && az <= bound) {
        return;
    }
    // Components up to 1e18 (so finite too) square without overflow, as the clamp measures them.
    if (ax <= 1.0e18f && ay <= 1.0e18f && az <= 1.0e18f && Vec3SquaredLength(&v) <= limit * limit) {
        return;
    }
    ClampVectorLength(&v, limit);
}

}  // namespace kes
