// The crashed rider's step: its joint limits, its springs and the integration of its particles in
// one pass over the fixed tables. It gives ParticleBody::Step's result after UpdateJointLimits bit
// for bit: every value is worked out by the same operations in the same order, and each particle's
// force gathers the same terms in the same order. What it saves is the generic pass's reading of the
// tables (spring ends, enabled and limit flags, bounds, classes), the second measure of each limit
// spring's ends, and the forces' trips through memory between the springs and the integration.
#include <emmintrin.h>

#include <cmath>
#include <utility>

#include "game/core/maths/VecMath.h"
#include "game/world/physics/ParticleLanes.h"
#include "game/world/rider/RiderBody.h"
#include "game/world/rider/RiderTables.h"

namespace kes {

namespace {

using rider::kJoints;
using rider::kSpringSetup;

// A spring class's factors; the damping already times the body's damping rate, as the generic pass
// multiplies them first.
struct ClassTerms {
    float damping;
    float stiffness;
    float scale;
};

ClassTerms MakeClassTerms(const SpringClass& c, float dampingRate) {
    return {c.damping * dampingRate, c.stiffness, c.scale};
}

// The spring kSpring's force along d (from end a to end b), given its length, the change of length
// since the last step and the stretch it acts on.
template <uint32_t kSpring>
inline void PushEnds(Spring& s, __m128 d, float length, float rate, float stretch, const ClassTerms& c, __m128* f) {
    constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
    if (length != 0.0f) {
        d = _mm_mul_ps(d, _mm_set1_ps(1.0f / length));  // as Vec3Divide
    }
    const float force = (c.damping * rate + c.stiffness * stretch) * c.scale;
    // Smoothing over the last two steps, as in the generic pass.
    const float e1 = force - s.lastForce;
    const float e2 = e1 - (s.lastForce - s.lastForce2);
    s.lastForce2 = s.lastForce;
    s.lastForce = force;
    const float applied = ((e2 + e1 + force) + force) * 0.5f;
    const __m128 push = _mm_mul_ps(d, _mm_set1_ps(applied));
    f[kEnds.a] = _mm_add_ps(f[kEnds.a], push);
    f[kEnds.b] = _mm_sub_ps(f[kEnds.b], push);
}

template <uint32_t kSpring>
inline __m128 SpringVector(const __m128* positions) {
    constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
    return _mm_sub_ps(positions[kEnds.b], positions[kEnds.a]);
}

// One of the body's own springs: always enabled, acting on its stretch from the rest length.
template <uint32_t kSpring>
inline void StructuralSpring(const __m128* positions, Spring* springs, const ClassTerms& c, __m128* f) {
    static_assert(!kSpringSetup[kSpring].limit);
    Spring& s = springs[kSpring];
    const __m128 d = SpringVector<kSpring>(positions);
    const float length = FastSqrt(SquaredLength(d));
    const float rate = length - s.lastLength;
    const float stretch = length - s.restLength;
    s.lastLength = length;
    PushEnds<kSpring>(s, d, length, rate, stretch, c, f);
}

// The joint kJoint's limit, then its limit spring. The joint measures its ends with the exact root,
// the spring with FastSqrt; the squared length under both is the same, as the spring's ends are the
// joint's (in either order: a difference and its negation square alike).
template <uint32_t kJoint>
inline void LimitSpring(RiderBody& rider, const __m128* positions, Spring* springs, const ClassTerms& c, __m128* f) {
    constexpr RiderJoint kFixed = kJoints[kJoint];
    constexpr uint32_t kSpring = kFixed.limitSpring;
    constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
    static_assert(kEnds.limit && ((kEnds.a == kFixed.a && kEnds.b == kFixed.b) ||
                                  (kEnds.a == kFixed.b && kEnds.b == kFixed.a)));
    Spring& s = springs[kSpring];
    const __m128 d = SpringVector<kSpring>(positions);
    const float squared = SquaredLength(d);
    float hold;
    if (!rider::HoldJoint<kJoint>(rider, s, std::sqrt(squared), &hold)) {
        return;  // a disabled spring keeps its last length
    }
    const float length = FastSqrt(squared);
    const float rate = length - s.lastLength;
    s.lastLength = length;
    // Its least and greatest lengths are both the held length: it acts unless it is there exactly.
    if (length > hold || length < hold) {
        PushEnds<kSpring>(s, d, length, rate, length - hold, c, f);
    }
}

// Spring kSpring of the table, in the order of the generic pass.
template <uint32_t kSpring>
inline void TableSpring(RiderBody& rider, const __m128* positions, Spring* springs, const ClassTerms* classes,
                        __m128* f) {
    if constexpr (kSpringSetup[kSpring].limit) {
        constexpr uint32_t kJoint = [] {
            uint32_t j = 0;
            while (kJoints[j].limitSpring != kSpring) ++j;
            return j;
        }();
        LimitSpring<kJoint>(rider, positions, springs, classes[rider::kLimitClass], f);
    } else {
        StructuralSpring<kSpring>(positions, springs, classes[rider::kStructuralClass], f);
    }
}

template <uint32_t... kSpring>
inline void AllSprings(RiderBody& rider, const __m128* positions, Spring* springs, const ClassTerms* classes,
                       __m128* f, std::integer_sequence<uint32_t, kSpring...>) {
    (TableSpring<kSpring>(rider, positions, springs, classes, f), ...);
}

}  // namespace

void RiderBody::StepBody() {
    // Copied once: the stores below could otherwise be the body's own fields as far as the compiler knows.
    Particle* const p = body.particles;
    Spring* const springs = body.springs;
    const float dampingRate = body.invTimeStep;
    const ClassTerms classes[2] = {MakeClassTerms(body.classes[rider::kStructuralClass], dampingRate),
                                   MakeClassTerms(body.classes[rider::kLimitClass], dampingRate)};
    __m128 positions[kRiderParticles];
    __m128 f[kRiderParticles];
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        positions[i] = LoadLanes(p[i].position);
        f[i] = LoadLanes(p[i].force);
    }
    AllSprings(*this, positions, springs, classes, f, std::make_integer_sequence<uint32_t, kRiderSprings>());
    // Integrate's step for each particle, on lanes; nothing fixes a rider's particle.
    const float dt = body.timeStep;
    const __m128 dtLanes = _mm_set1_ps(dt);
    const __m128 halfDtSquared = _mm_set1_ps(0.5f * dt * dt);
    const __m128 gravity = LoadLanes(body.gravity);
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        Particle& particle = p[i];
        const __m128 force = ClampLanes<static_cast<int>(kMaxParticleForce)>(f[i]);
        const __m128 a = _mm_add_ps(_mm_mul_ps(force, _mm_set1_ps(particle.invMass)), gravity);
        const __m128 v = LoadLanes(particle.velocity);
        const __m128 moved = _mm_add_ps(_mm_mul_ps(v, dtLanes), _mm_mul_ps(a, halfDtSquared));
        StoreLanes(particle.position, _mm_add_ps(positions[i], moved));
        StoreLanes(particle.velocity,
                   ClampLanes<static_cast<int>(kMaxParticleSpeed)>(_mm_add_ps(v, _mm_mul_ps(a, dtLanes))));
        particle.force = {0.0f, 0.0f, 0.0f};
    }
}

}  // namespace kes
