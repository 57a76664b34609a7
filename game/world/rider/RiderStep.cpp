// The crashed rider's step: its joint limits, its springs and the integration of its particles in
// one pass over the fixed tables. It gives ParticleBody::Step's result after UpdateJointLimits bit
// for bit: every value is worked out by the same operations in the same order, and each particle's
// force gathers the same terms in the same order. What it saves is the generic pass's reading of the
// tables (spring ends, enabled and limit flags, bounds, classes), the second measure of each limit
// spring's ends, and the forces' trips through memory between the springs and the integration. The
// springs are measured four at a time (lengths, roots, divisions in SSE lanes), and the body's own
// springs, which always act, work out their forces four at a time too; the forces are then applied
// spring by spring in the table's order.
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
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

// The springs' places in the lanes of the measures, four to a group: the body's own springs first (the
// fourth group's last lane holds a limit spring), then the limit springs; kNoSpring fills the last group.
constexpr uint32_t kNoSpring = kRiderSprings;
constexpr uint32_t kSpringGroups = (kRiderSprings + 3) / 4;
constexpr uint32_t kLaneOrder[kSpringGroups * 4] = {
    0,  1,  2,  3,   // the body's own springs
    4,  5,  6,  7,
    8,  9,  10, 19,
    20, 21, 22, 11,  // and the first limit spring
    12, 13, 14, 15,  // the limit springs
    16, 17, 18, 23,
    24, kNoSpring, kNoSpring, kNoSpring,
};
// The groups that hold the body's own springs, and how many they hold.
constexpr uint32_t kStructuralGroups = 4;
constexpr uint32_t kStructuralLanes = 15;

constexpr uint32_t LaneOf(uint32_t spring) {
    uint32_t lane = 0;
    while (kLaneOrder[lane] != spring) ++lane;
    return lane;
}

constexpr bool LaneOrderHoldsEachSpringOnce() {
    for (uint32_t spring = 0; spring < kRiderSprings; ++spring) {
        uint32_t count = 0;
        for (uint32_t lane : kLaneOrder) count += lane == spring ? 1 : 0;
        if (count != 1) return false;
    }
    for (uint32_t lane = 0; lane < kSpringGroups * 4; ++lane) {
        const uint32_t spring = kLaneOrder[lane];
        const bool structural = spring < kRiderSprings && !kSpringSetup[spring].limit;
        if (structural != (lane < kStructuralLanes)) return false;
    }
    return true;
}
static_assert(LaneOrderHoldsEachSpringOnce());

// Every spring's end-to-end vector (from end a to end b) and, worked out four springs at a time, its
// length, its exact length (std::sqrt, as the joints measure) and the factor that gives its direction
// (see MeasureSprings); then for the body's own springs the force applied along the direction. All
// by lane.
struct SpringMeasures {
    __m128 d[kSpringGroups * 4];
    alignas(16) float length[kSpringGroups * 4];
    alignas(16) float exact[kSpringGroups * 4];
    alignas(16) float inverse[kSpringGroups * 4];
    alignas(16) float applied[kStructuralGroups * 4];
};

template <uint32_t kLane>
inline __m128 SpringVector(const __m128* positions) {
    constexpr uint32_t kSpring = kLaneOrder[kLane];
    if constexpr (kSpring < kRiderSprings) {
        constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
        return _mm_sub_ps(positions[kEnds.b], positions[kEnds.a]);
    } else {
        return _mm_setzero_ps();
    }
}

template <uint32_t kGroup>
inline void MeasureGroup(const __m128* positions, SpringMeasures& m) {
    constexpr uint32_t k = kGroup * 4;
    m.d[k] = SpringVector<k>(positions);
    m.d[k + 1] = SpringVector<k + 1>(positions);
    m.d[k + 2] = SpringVector<k + 2>(positions);
    m.d[k + 3] = SpringVector<k + 3>(positions);
    const SpringLanes measured = MeasureSprings(m.d[k], m.d[k + 1], m.d[k + 2], m.d[k + 3]);
    _mm_store_ps(m.length + k, measured.length);
    if constexpr (k + 4 > kStructuralLanes) {  // only the joints read the exact roots
        _mm_store_ps(m.exact + k, _mm_sqrt_ps(measured.squared));
    }
    _mm_store_ps(m.inverse + k, measured.inverse);
}

template <uint32_t... kGroup>
inline void MeasureAll(const __m128* positions, SpringMeasures& m, std::integer_sequence<uint32_t, kGroup...>) {
    (MeasureGroup<kGroup>(positions, m), ...);
}

// The force history and the lengths are read and written in pairs.
static_assert(offsetof(Spring, lastForce2) == offsetof(Spring, lastForce) + sizeof(float));
static_assert(offsetof(Spring, restLength) == offsetof(Spring, lastLength) + sizeof(float));

// A lane's spring record; a lane past the table's end reads spring 0, whose results it never stores.
template <uint32_t kLane>
inline Spring& LaneSpring(Spring* springs) {
    constexpr uint32_t kSpring = kLaneOrder[kLane];
    return springs[kSpring < kRiderSprings ? kSpring : 0];
}

// The group kGroup of the body's own springs: each acts on its stretch from the rest length, and its
// force is smoothed over the last two steps, as in the generic pass. Their records take the new
// length and force history; the applied forces wait in the measures for the springs' turns.
template <uint32_t kGroup>
inline void StructuralGroup(SpringMeasures& m, Spring* springs, const ClassTerms& c) {
    constexpr uint32_t k = kGroup * 4;
    constexpr uint32_t kLanes = k + 4 <= kStructuralLanes ? 4 : kStructuralLanes - k;
    Spring& s0 = LaneSpring<k>(springs);
    Spring& s1 = LaneSpring<k + 1>(springs);
    Spring& s2 = LaneSpring<k + 2>(springs);
    Spring& s3 = LaneSpring<k + 3>(springs);
    __m128 lastLength, restLength, lastForce, lastForce2;
    LoadPairs(s0, s1, s2, s3, &Spring::lastLength, &lastLength, &restLength);
    LoadPairs(s0, s1, s2, s3, &Spring::lastForce, &lastForce, &lastForce2);
    const __m128 length = _mm_load_ps(m.length + k);
    const __m128 rate = _mm_sub_ps(length, lastLength);
    const __m128 stretch = _mm_sub_ps(length, restLength);
    const SpringForceLanes forces = SpringForces(rate, stretch, _mm_set1_ps(c.damping), _mm_set1_ps(c.stiffness),
                                                 _mm_set1_ps(c.scale), lastForce, lastForce2);
    _mm_store_ps(m.applied + k, forces.applied);
    // The new (lastLength, restLength) pairs, (length, restLength), and (lastForce, lastForce2) pairs,
    // (force, lastForce), of the body's own springs.
    StorePairs<kLanes>(s0, s1, s2, s3, &Spring::lastLength, length, restLength);
    StorePairs<kLanes>(s0, s1, s2, s3, &Spring::lastForce, forces.force, lastForce);
}

template <uint32_t... kGroup>
inline void StructuralGroups(SpringMeasures& m, Spring* springs, const ClassTerms& c,
                             std::integer_sequence<uint32_t, kGroup...>) {
    (StructuralGroup<kGroup>(m, springs, c), ...);
}

// The spring kSpring's force, applied along its direction to its ends.
template <uint32_t kSpring>
inline void PushEnds(const SpringMeasures& m, float applied, __m128* f) {
    constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
    constexpr uint32_t kLane = LaneOf(kSpring);
    const __m128 direction = _mm_mul_ps(m.d[kLane], _mm_set1_ps(m.inverse[kLane]));
    const __m128 push = _mm_mul_ps(direction, _mm_set1_ps(applied));
    f[kEnds.a] = _mm_add_ps(f[kEnds.a], push);
    f[kEnds.b] = _mm_sub_ps(f[kEnds.b], push);
}

// The joint kJoint's limit, then its limit spring. The joint measures its ends with the exact root,
// the spring with FastSqrt; the squared length under both is the same, as the spring's ends are the
// joint's (in either order: a difference and its negation square alike).
template <uint32_t kJoint>
inline void LimitSpring(RiderBody& rider, const SpringMeasures& m, Spring* springs, const ClassTerms& c, __m128* f) {
    constexpr RiderJoint kFixed = kJoints[kJoint];
    constexpr uint32_t kSpring = kFixed.limitSpring;
    constexpr uint32_t kLane = LaneOf(kSpring);
    constexpr rider::SpringSetup kEnds = kSpringSetup[kSpring];
    static_assert(kEnds.limit && ((kEnds.a == kFixed.a && kEnds.b == kFixed.b) ||
                                  (kEnds.a == kFixed.b && kEnds.b == kFixed.a)));
    Spring& s = springs[kSpring];
    float hold;
    if (!rider::HoldJoint<kJoint>(rider, s, m.exact[kLane], &hold)) {
        return;  // a disabled spring keeps its last length
    }
    const float length = m.length[kLane];
    const float rate = length - s.lastLength;
    s.lastLength = length;
    // Its least and greatest lengths are both the held length: it acts unless it is there exactly.
    if (length > hold || length < hold) {
        const float force = (c.damping * rate + c.stiffness * (length - hold)) * c.scale;
        // Smoothing over the last two steps, as in the generic pass.
        const float e1 = force - s.lastForce;
        const float e2 = e1 - (s.lastForce - s.lastForce2);
        s.lastForce2 = s.lastForce;
        s.lastForce = force;
        PushEnds<kSpring>(m, ((e2 + e1 + force) + force) * 0.5f, f);
    }
}

// Spring kSpring of the table, in the order of the generic pass.
template <uint32_t kSpring>
inline void TableSpring(RiderBody& rider, const SpringMeasures& m, Spring* springs, const ClassTerms& limitClass,
                        __m128* f) {
    if constexpr (kSpringSetup[kSpring].limit) {
        constexpr uint32_t kJoint = [] {
            uint32_t j = 0;
            while (kJoints[j].limitSpring != kSpring) ++j;
            return j;
        }();
        LimitSpring<kJoint>(rider, m, springs, limitClass, f);
    } else {
        PushEnds<kSpring>(m, m.applied[LaneOf(kSpring)], f);
    }
}

template <uint32_t... kSpring>
inline void AllSprings(RiderBody& rider, const SpringMeasures& m, Spring* springs, const ClassTerms& limitClass,
                       __m128* f, std::integer_sequence<uint32_t, kSpring...>) {
    (TableSpring<kSpring>(rider, m, springs, limitClass, f), ...);
}

// Integrate's step for one particle, its force cleared once used.
inline void IntegrateWithCaps(Particle& particle, __m128 position, __m128 force, const IntegrationLanes& terms) {
    const MovedLanes moved = IntegrateLanes(position, LoadLanes(particle.velocity), force, particle.invMass, terms);
    StoreLanes(particle.position, moved.position);
    StoreLanes(particle.velocity, moved.velocity);
    particle.force = {0.0f, 0.0f, 0.0f};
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
    SpringMeasures measures;
    MeasureAll(positions, measures, std::make_integer_sequence<uint32_t, kSpringGroups>());
    StructuralGroups(measures, springs, classes[0], std::make_integer_sequence<uint32_t, kStructuralGroups>());
    AllSprings(*this, measures, springs, classes[1], f, std::make_integer_sequence<uint32_t, kRiderSprings>());
    // Integrate's step, on lanes; nothing fixes a rider's particle. Four particles side by side at a
    // time, the last one alone; particles a cap may act on go one by one with the caps.
    const IntegrationLanes terms = MakeIntegrationLanes(body);
    const FourIntegrationLanes fourTerms = MakeFourIntegrationLanes(terms);
    for (uint32_t i = 0; i + 4 <= kRiderParticles; i += 4) {
        FourVectors position = SideBySide(positions[i], positions[i + 1], positions[i + 2], positions[i + 3]);
        FourVectors velocity = FourVelocities(p + i);
        const __m128 invMass = _mm_setr_ps(p[i].invMass, p[i + 1].invMass, p[i + 2].invMass, p[i + 3].invMass);
        if (IntegrateFourWithinCaps(&position, &velocity, SideBySide(f[i], f[i + 1], f[i + 2], f[i + 3]), invMass,
                                    fourTerms)) {
            StoreFour(p + i, position, velocity);
        } else {
            for (uint32_t k = i; k < i + 4; ++k) IntegrateWithCaps(p[k], positions[k], f[k], terms);
        }
    }
    for (uint32_t i = kRiderParticles / 4 * 4; i < kRiderParticles; ++i) {
        IntegrateWithCaps(p[i], positions[i], f[i], terms);
    }
}

}  // namespace kes
