#pragma once
// Springs and integration in SSE lanes, for the bodies that run their own pass over a fixed particle
// and spring table (the bike, the crashed rider), with the scalar passes' results bit for bit.
#include <emmintrin.h>

#include <cstdint>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/MathTypes.h"
#include "game/core/maths/VecLanes.h"
#include "game/world/physics/ParticleClamp.h"

namespace kes {

// The squared lengths of four vectors in lanes, x x + y y + z z added in that order as
// Vec3SquaredLength adds them, one vector per lane.
inline __m128 SquaredLengths(__m128 a, __m128 b, __m128 c, __m128 d) {
    const __m128 abLow = _mm_unpacklo_ps(a, b);   // ax bx ay by
    const __m128 cdLow = _mm_unpacklo_ps(c, d);   // cx dx cy dy
    const __m128 abHigh = _mm_unpackhi_ps(a, b);  // az bz
    const __m128 cdHigh = _mm_unpackhi_ps(c, d);  // cz dz
    const __m128 x = _mm_movelh_ps(abLow, cdLow);
    const __m128 y = _mm_movehl_ps(cdLow, abLow);
    const __m128 z = _mm_movelh_ps(abHigh, cdHigh);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
}

// Four springs measured at once from their end-to-end vectors, one spring per lane: the squared
// length, the length (FastSqrt, as the springs measure) and the factor that gives the direction:
// 1 / length, as Vec3Divide takes it, or 1 for a length of zero, whose vector the generic pass leaves
// alone (it is all zeros or tiny: times 1 it stays as it is).
struct SpringLanes {
    __m128 squared;
    __m128 length;
    __m128 inverse;
};

inline SpringLanes MeasureSprings(__m128 d0, __m128 d1, __m128 d2, __m128 d3) {
    const __m128 squared = SquaredLengths(d0, d1, d2, d3);
    const __m128 length = FastSqrtLanes(squared);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    const __m128 divisor = _mm_or_ps(_mm_and_ps(zero, one), _mm_andnot_ps(zero, length));
    return {squared, length, _mm_div_ps(one, divisor)};
}

// Four springs' forces at once, one spring per lane, as the generic pass works out one spring's:
// from the change of length since the last step (rate) and the stretch, with the class's factors
// (the damping already times the damping rate), then smoothed over the last two steps.
struct SpringForceLanes {
    __m128 force;    // the spring's force, its next lastForce
    __m128 applied;  // the smoothed force applied to its ends
};

inline SpringForceLanes SpringForces(__m128 rate, __m128 stretch, __m128 damping, __m128 stiffness, __m128 scale,
                                     __m128 lastForce, __m128 lastForce2) {
    const __m128 force = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(damping, rate), _mm_mul_ps(stiffness, stretch)), scale);
    const __m128 e1 = _mm_sub_ps(force, lastForce);
    const __m128 e2 = _mm_sub_ps(e1, _mm_sub_ps(lastForce, lastForce2));
    const __m128 applied = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(e2, e1), force), force), _mm_set1_ps(0.5f));
    return {force, applied};
}

// True when ClampInLoop<kLimit> leaves v as it is, by its own two tests on lanes: every component
// within the first bound, or every component up to 1e18 and the squared length up to the limit's square.
template <int kLimit>
inline bool CapLeavesAlone(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(kClampFirstBound<kLimit>))) & 7) == 7) {
        return true;
    }
    constexpr float limit = static_cast<float>(kLimit);
    return (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(1.0e18f))) & 7) == 7 &&
           SquaredLength(v) <= limit * limit;
}

// ClampInLoop on lanes: a vector the cap leaves alone does not leave them.
template <int kLimit>
inline __m128 ClampLanes(__m128 v) {
    if (CapLeavesAlone<kLimit>(v)) {
        return v;
    }
    Vec3 clamped;
    StoreLanes(clamped, v);
    ClampInLoop<kLimit>(clamped);
    return LoadLanes(clamped);
}

// The terms of Integrate's step, on lanes.
struct IntegrationLanes {
    __m128 dt;
    __m128 halfDtSquared;
    __m128 gravity;
};

inline IntegrationLanes MakeIntegrationLanes(const ParticleBody& body) {
    const float dt = body.timeStep;
    return {_mm_set1_ps(dt), _mm_set1_ps(0.5f * dt * dt), LoadLanes(body.gravity)};
}

// A particle's position and velocity after Integrate's step.
struct MovedLanes {
    __m128 position;
    __m128 velocity;
};

// Integrate's step for a particle that is not fixed, from its position, velocity and force.
inline MovedLanes IntegrateLanes(__m128 position, __m128 velocity, __m128 force, float invMass,
                                 const IntegrationLanes& t) {
    force = ClampLanes<static_cast<int>(kMaxParticleForce)>(force);
    const __m128 a = _mm_add_ps(_mm_mul_ps(force, _mm_set1_ps(invMass)), t.gravity);
    const __m128 moved = _mm_add_ps(_mm_mul_ps(velocity, t.dt), _mm_mul_ps(a, t.halfDtSquared));
    return {_mm_add_ps(position, moved),
            ClampLanes<static_cast<int>(kMaxParticleSpeed)>(_mm_add_ps(velocity, _mm_mul_ps(a, t.dt)))};
}

// IntegrateLanes for a particle neither of whose caps acts on its force or its new velocity. Returns
// false for any other, leaving *out alone.
// It calls nothing, so that a loop of it keeps its terms in registers; the rare particle a cap may
// act on goes through IntegrateLanes.
inline bool IntegrateWithinCaps(__m128 position, __m128 velocity, __m128 force, float invMass,
                                const IntegrationLanes& t, MovedLanes* out) {
    if (!CapLeavesAlone<static_cast<int>(kMaxParticleForce)>(force)) {
        return false;
    }
    const __m128 a = _mm_add_ps(_mm_mul_ps(force, _mm_set1_ps(invMass)), t.gravity);
    const __m128 newVelocity = _mm_add_ps(velocity, _mm_mul_ps(a, t.dt));
    if (!CapLeavesAlone<static_cast<int>(kMaxParticleSpeed)>(newVelocity)) {
        return false;
    }
    const __m128 moved = _mm_add_ps(_mm_mul_ps(velocity, t.dt), _mm_mul_ps(a, t.halfDtSquared));
    *out = {_mm_add_ps(position, moved), newVelocity};
    return true;
}

}  // namespace kes
