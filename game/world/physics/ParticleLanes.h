#pragma once
// Springs and integration in SSE lanes, for the bodies that run their own pass over a fixed particle
// and spring table (the bike, the crashed rider), with the scalar passes' results bit for bit.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/MathTypes.h"
#include "game/core/maths/VecLanes.h"
#include "game/world/physics/ParticleClamp.h"

namespace kes {

// Four vectors side by side, one a lane: the x of each, the y of each and the z of each. A lane's
// operation is the scalar one, so work on four vectors so gives each vector's scalar results.
struct FourVectors {
    __m128 x, y, z;
};

// Four vectors in lanes x y z (their fourth lanes are not read), side by side.
inline FourVectors SideBySide(__m128 a, __m128 b, __m128 c, __m128 d) {
    const __m128 abLow = _mm_unpacklo_ps(a, b);   // ax bx ay by
    const __m128 cdLow = _mm_unpacklo_ps(c, d);   // cx dx cy dy
    const __m128 abHigh = _mm_unpackhi_ps(a, b);  // az bz
    const __m128 cdHigh = _mm_unpackhi_ps(c, d);  // cz dz
    return {_mm_movelh_ps(abLow, cdLow), _mm_movehl_ps(cdLow, abLow), _mm_movelh_ps(abHigh, cdHigh)};
}

// The four vectors one by one again, in lanes x y z, each with lane i of w in its fourth lane.
inline void OneByOne(const FourVectors& v, __m128 w, __m128 out[4]) {
    __m128 x = v.x, y = v.y, z = v.z;
    _MM_TRANSPOSE4_PS(x, y, z, w);
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

inline FourVectors Times(const FourVectors& v, __m128 s) {
    return {_mm_mul_ps(v.x, s), _mm_mul_ps(v.y, s), _mm_mul_ps(v.z, s)};
}

// The squared lengths of four vectors side by side, x x + y y + z z added in that order as
// Vec3SquaredLength adds them.
inline __m128 SquaredLengths(const FourVectors& v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}

// The squared lengths of four vectors in lanes, one vector per lane.
inline __m128 SquaredLengths(__m128 a, __m128 b, __m128 c, __m128 d) {
    return SquaredLengths(SideBySide(a, b, c, d));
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

// The measures from the squared lengths.
inline SpringLanes MeasureSquaredLengths(__m128 squared) {
    const __m128 length = FastSqrtLanes(squared);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    const __m128 divisor = _mm_or_ps(_mm_and_ps(zero, one), _mm_andnot_ps(zero, length));
    return {squared, length, _mm_div_ps(one, divisor)};
}

inline SpringLanes MeasureSprings(__m128 d0, __m128 d1, __m128 d2, __m128 d3) {
    return MeasureSquaredLengths(SquaredLengths(d0, d1, d2, d3));
}

// Two adjacent fields of four spring records (field and the one after it), in lanes: the first field
// of each record, and the second.
inline void LoadPairs(const Spring& s0, const Spring& s1, const Spring& s2, const Spring& s3, float Spring::*field,
                      __m128* first, __m128* second) {
    const auto pair = [field](const Spring& s) { return reinterpret_cast<const __m64*>(&(s.*field)); };
    const __m128 ab = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(s0)), pair(s1));
    const __m128 cd = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(s2)), pair(s3));
    *first = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
    *second = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
}

// LoadPairs the other way, for the records of the first kLanes lanes: lane i of first and of second
// to the field and the one after it of record si.
template <uint32_t kLanes>
inline void StorePairs(Spring& s0, Spring& s1, Spring& s2, Spring& s3, float Spring::*field, __m128 first,
                       __m128 second) {
    static_assert(kLanes >= 1 && kLanes <= 4);
    const auto pair = [field](Spring& s) { return reinterpret_cast<__m64*>(&(s.*field)); };
    const __m128 low = _mm_unpacklo_ps(first, second);   // lanes 0 and 1
    const __m128 high = _mm_unpackhi_ps(first, second);  // lanes 2 and 3
    _mm_storel_pi(pair(s0), low);
    if constexpr (kLanes > 1) _mm_storeh_pi(pair(s1), low);
    if constexpr (kLanes > 2) _mm_storel_pi(pair(s2), high);
    if constexpr (kLanes > 3) _mm_storeh_pi(pair(s3), high);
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

// The terms of Integrate's step for four particles side by side.
struct FourIntegrationLanes {
    __m128 dt;
    __m128 halfDtSquared;
    FourVectors gravity;  // the gravity four times side by side
};

inline FourIntegrationLanes MakeFourIntegrationLanes(const IntegrationLanes& t) {
    const __m128 g = t.gravity;
    return {t.dt, t.halfDtSquared,
            {_mm_shuffle_ps(g, g, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)),
             _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 2, 2))}};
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

// True when ClampInLoop<kLimit> leaves each of four vectors as it is, from their squared lengths
// (SquaredLengths). Its two tests come to one: the squared length up to the limit's square. A vector
// that passes the first test (every component within the first bound) has a squared length of at
// most three times the bound's square, 0.999999 of the limit's square before rounding, which the
// roundings of three squares and two sums cannot bring up to it; and a squared length up to the square
// (so not NaN) has every component finite and far below 1e18, with the same squared length as the
// second test measures.
template <int kLimit>
inline bool CapsLeaveAlone(__m128 squaredLengths) {
    constexpr float limit = static_cast<float>(kLimit);
    return _mm_movemask_ps(_mm_cmple_ps(squaredLengths, _mm_set1_ps(limit * limit))) == 0xF;
}

// IntegrateLanes for four particles side by side, none of them fixed, when neither cap acts on the
// force or the new velocity of any of them; the caps are tested for all four at once. Returns false,
// leaving all four alone, when a cap may act on any of them. It calls nothing, so that its terms stay
// in registers; the rare particles a cap may act on go through IntegrateLanes.
inline bool IntegrateFourWithinCaps(FourVectors* position, FourVectors* velocity, const FourVectors& force,
                                    __m128 invMass, const FourIntegrationLanes& t) {
    if (!CapsLeaveAlone<static_cast<int>(kMaxParticleForce)>(SquaredLengths(force))) {
        return false;
    }
    const FourVectors& v = *velocity;
    const FourVectors a = {_mm_add_ps(_mm_mul_ps(force.x, invMass), t.gravity.x),
                           _mm_add_ps(_mm_mul_ps(force.y, invMass), t.gravity.y),
                           _mm_add_ps(_mm_mul_ps(force.z, invMass), t.gravity.z)};
    const FourVectors newVelocity = {_mm_add_ps(v.x, _mm_mul_ps(a.x, t.dt)), _mm_add_ps(v.y, _mm_mul_ps(a.y, t.dt)),
                                     _mm_add_ps(v.z, _mm_mul_ps(a.z, t.dt))};
    if (!CapsLeaveAlone<static_cast<int>(kMaxParticleSpeed)>(SquaredLengths(newVelocity))) {
        return false;
    }
    const auto moved = [&t](__m128 speed, __m128 acceleration) {
        return _mm_add_ps(_mm_mul_ps(speed, t.dt), _mm_mul_ps(acceleration, t.halfDtSquared));
    };
    FourVectors& p = *position;
    p = {_mm_add_ps(p.x, moved(v.x, a.x)), _mm_add_ps(p.y, moved(v.y, a.y)), _mm_add_ps(p.z, moved(v.z, a.z))};
    *velocity = newVelocity;
    return true;
}

// Four particles in a row, read side by side and stored back. They are read vector by vector as
// LoadLanes reads (two floats and one), as the stages before wrote them: a wider read over several
// recent stores would wait for them to reach the cache instead of taking their values on the way.
// Their positions, velocities and forces follow one another in the record, so a position is stored
// as four floats with the velocity's x, and a velocity with the force's x.
static_assert(offsetof(Particle, velocity) == offsetof(Particle, position) + sizeof(Vec3) &&
              offsetof(Particle, force) == offsetof(Particle, velocity) + sizeof(Vec3));

// Four vectors side by side, read as LoadLanes reads each (x and y together, then z).
inline FourVectors FourVectorsAt(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const auto xy = [](const Vec3& v) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)); };
    const __m128 abLow = _mm_unpacklo_ps(xy(a), xy(b));  // ax bx ay by
    const __m128 cdLow = _mm_unpacklo_ps(xy(c), xy(d));  // cx dx cy dy
    const __m128 abZ = _mm_unpacklo_ps(_mm_load_ss(&a.z), _mm_load_ss(&b.z));
    const __m128 cdZ = _mm_unpacklo_ps(_mm_load_ss(&c.z), _mm_load_ss(&d.z));
    return {_mm_movelh_ps(abLow, cdLow), _mm_movehl_ps(cdLow, abLow), _mm_movelh_ps(abZ, cdZ)};
}

inline FourVectors FourPositions(const Particle* p) {
    return FourVectorsAt(p[0].position, p[1].position, p[2].position, p[3].position);
}

inline FourVectors FourVelocities(const Particle* p) {
    return FourVectorsAt(p[0].velocity, p[1].velocity, p[2].velocity, p[3].velocity);
}

inline FourVectors FourForces(const Particle* p) {
    return FourVectorsAt(p[0].force, p[1].force, p[2].force, p[3].force);
}

// The four particles' new positions and velocities, with their forces cleared once used.
inline void StoreFour(Particle* p, const FourVectors& position, const FourVectors& velocity) {
    __m128 positions[4], velocities[4];
    OneByOne(position, velocity.x, positions);         // each with its velocity's x
    OneByOne(velocity, _mm_setzero_ps(), velocities);  // each with its force's x, cleared
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_ps(&p[i].position.x, positions[i]);
        _mm_storeu_ps(&p[i].velocity.x, velocities[i]);
        _mm_storel_pi(reinterpret_cast<__m64*>(&p[i].force.y), _mm_setzero_ps());
    }
}

}  // namespace kes
