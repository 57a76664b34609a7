// The bike's particle step in one pass over the fixed tables of BikeBody::Reset, on lanes: the move
// to twice the world scale, the eight springs, the integration, the brake's stop of slow wheels and
// the move back. It gives StepParticlesGeneric's result bit for bit: every value is worked out by
// the same operations in the same order, and each particle's force gathers the same terms in the
// same order. What it saves is the generic pass's reading of the table (spring ends, enabled and
// limit flags, classes), the second measure and direction of the two suspension limit springs (they
// join the same ends as the suspension springs before them, and the positions do not move between),
// and the trips of positions, velocities and forces through memory between the stages.
//
// The four particles lie side by side, one a lane (FourVectors): the springs' vectors come from
// their ends' lanes picked by shuffles, springs 0-3 in the lanes of one group and 4 and 5 in another,
// and each step of the particles' forces adds one term to each particle, its springs' pushes in the
// table's order; the integration steps the four particles at once.
//
// Only Reset writes the bike's spring ends, classes, flags, particle count and fixed flags (the
// replay and network states restore rest lengths and force histories, which this pass reads), so
// the table here is the body's. The bounds of the limit springs, the classes' factors, the masses,
// the time step, the gravity and the scales are read from the body as the generic pass reads them.
#include <emmintrin.h>

#include <cstddef>

#include "game/world/physics/BikeBody.h"
#include "game/world/physics/BikeTables.h"
#include "game/world/physics/ParticleLanes.h"

namespace kes {

namespace {

using bike::kSpringSetup;

// The springs measured, by group and lane: springs 0-3, then springs 4 and 5 twice (the last two
// lanes repeat the first two and are not used). The limit springs 6 and 7 join the same ends as
// springs 2 and 3 and are measured as those.
constexpr uint32_t kGroups = 2;
constexpr uint32_t kStructuralSprings = 6;

constexpr uint32_t SpringAt(uint32_t group, uint32_t lane) { return group == 0 ? lane : 4 + lane % 2; }
constexpr uint32_t LanesUsed(uint32_t group) { return group == 0 ? 4 : 2; }

static_assert(!kSpringSetup[0].limit && !kSpringSetup[1].limit && !kSpringSetup[2].limit &&
              !kSpringSetup[3].limit && !kSpringSetup[4].limit && !kSpringSetup[5].limit);

// Lanes a, b, c and d of v, in that order.
template <uint32_t a, uint32_t b, uint32_t c, uint32_t d>
inline __m128 PickLanes(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(d, c, b, a));
}

template <uint32_t a, uint32_t b, uint32_t c, uint32_t d>
inline FourVectors PickLanes(const FourVectors& v) {
    return {PickLanes<a, b, c, d>(v.x), PickLanes<a, b, c, d>(v.y), PickLanes<a, b, c, d>(v.z)};
}

inline FourVectors Minus(const FourVectors& a, const FourVectors& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

// A group of springs measured: its lengths (FastSqrt, as the springs measure) and directions (the
// end-to-end vector times MeasureSprings' factor), by lane.
struct MeasuredGroup {
    __m128 length;
    FourVectors direction;
};

template <uint32_t kGroup>
inline MeasuredGroup MeasureGroup(const FourVectors& positions) {
    constexpr bike::SpringSetup k0 = kSpringSetup[SpringAt(kGroup, 0)], k1 = kSpringSetup[SpringAt(kGroup, 1)],
                                k2 = kSpringSetup[SpringAt(kGroup, 2)], k3 = kSpringSetup[SpringAt(kGroup, 3)];
    const FourVectors d = Minus(PickLanes<k0.b, k1.b, k2.b, k3.b>(positions), PickLanes<k0.a, k1.a, k2.a, k3.a>(positions));
    const SpringLanes measured = MeasureSquaredLengths(SquaredLengths(d));
    return {measured.length, Times(d, measured.inverse)};
}

// The factors of the classes of a group's springs, side by side: x the stiffness, y the damping, z
// the scale. A class record is read as four floats, the fourth the next record's first.
static_assert(sizeof(SpringClass) == 3 * sizeof(float) && offsetof(SpringClass, stiffness) == 0 &&
              offsetof(SpringClass, damping) == sizeof(float) && offsetof(SpringClass, scale) == 2 * sizeof(float));

template <uint32_t kGroup>
inline FourVectors ClassFactors(const SpringClass* classes) {
    constexpr auto classOf = [](uint32_t lane) { return kSpringSetup[SpringAt(kGroup, lane)].springClass; };
    static_assert(classOf(0) + 1 < kSpringClassCount && classOf(1) + 1 < kSpringClassCount &&
                  classOf(2) + 1 < kSpringClassCount && classOf(3) + 1 < kSpringClassCount);
    return SideBySide(_mm_loadu_ps(&classes[classOf(0)].stiffness), _mm_loadu_ps(&classes[classOf(1)].stiffness),
                      _mm_loadu_ps(&classes[classOf(2)].stiffness), _mm_loadu_ps(&classes[classOf(3)].stiffness));
}

// A group's springs act on their stretch from the rest length: their forces, as the generic pass works
// them out one by one. Their records take the new length and force history; returns the smoothed
// forces applied to their ends.
template <uint32_t kGroup>
inline __m128 StructuralForces(__m128 length, Spring* springs, const SpringClass* classes, __m128 dampingRate) {
    Spring& s0 = springs[SpringAt(kGroup, 0)];
    Spring& s1 = springs[SpringAt(kGroup, 1)];
    Spring& s2 = springs[SpringAt(kGroup, 2)];
    Spring& s3 = springs[SpringAt(kGroup, 3)];
    __m128 lastLength, restLength, lastForce, lastForce2;
    LoadPairs(s0, s1, s2, s3, &Spring::lastLength, &lastLength, &restLength);
    LoadPairs(s0, s1, s2, s3, &Spring::lastForce, &lastForce, &lastForce2);
    const FourVectors c = ClassFactors<kGroup>(classes);
    const SpringForceLanes forces = SpringForces(_mm_sub_ps(length, lastLength), _mm_sub_ps(length, restLength),
                                                 _mm_mul_ps(c.y, dampingRate), c.x, c.z, lastForce, lastForce2);
    StorePairs<LanesUsed(kGroup)>(s0, s1, s2, s3, &Spring::lastLength, length, restLength);
    StorePairs<LanesUsed(kGroup)>(s0, s1, s2, s3, &Spring::lastForce, forces.force, lastForce);
    return forces.applied;
}

// A limit spring, measured as the suspension spring kMeasured, whose length is given: it acts only
// outside its least and greatest lengths, with the force of its class smoothed as in the generic pass.
// Returns whether it acts, with the force applied to its ends.
template <uint32_t kSpring, uint32_t kMeasured>
inline bool LimitForce(float length, Spring* springs, const SpringClass* classes, float dampingRate, float* applied) {
    static_assert(kSpringSetup[kSpring].limit && kSpringSetup[kSpring].a == kSpringSetup[kMeasured].a &&
                  kSpringSetup[kSpring].b == kSpringSetup[kMeasured].b);
    Spring& s = springs[kSpring];
    const float rate = length - s.lastLength;
    s.lastLength = length;
    float stretch;
    if (length > s.maxLength) {
        stretch = length - s.maxLength;
    } else if (length < s.minLength) {
        stretch = length - s.minLength;
    } else {
        return false;
    }
    const SpringClass& c = classes[kSpringSetup[kSpring].springClass];
    const float force = (c.damping * dampingRate * rate + c.stiffness * stretch) * c.scale;
    const float e1 = force - s.lastForce;
    const float e2 = e1 - (s.lastForce - s.lastForce2);
    s.lastForce2 = s.lastForce;
    s.lastForce = force;
    *applied = ((e2 + e1 + force) + force) * 0.5f;
    return true;
}

// The springs reach each particle in the table's order: term n of a particle is the push of the n-th
// spring with it at one end, added at end a and taken away at end b. Terms 0-2 are the structural
// springs', term 3 a limit spring's.
struct Term {
    uint32_t spring;
    bool atEndA;
};

constexpr Term NthTerm(uint32_t particle, uint32_t n) {
    for (uint32_t k = 0; k < bike::kSprings; ++k) {
        if (kSpringSetup[k].a != particle && kSpringSetup[k].b != particle) continue;
        if (n == 0) return {k, kSpringSetup[k].a == particle};
        --n;
    }
    return {bike::kSprings, false};
}

// The group and lane a term's push is in: a structural spring's own, a limit spring's that of the
// spring it is measured as.
constexpr uint32_t MeasuredAs(uint32_t spring) {
    for (uint32_t k = 0; k < kStructuralSprings; ++k)
        if (kSpringSetup[k].a == kSpringSetup[spring].a && kSpringSetup[k].b == kSpringSetup[spring].b) return k;
    return bike::kSprings;
}
constexpr uint32_t GroupOf(uint32_t spring) { return MeasuredAs(spring) < 4 ? 0 : 1; }
constexpr uint32_t LaneOf(uint32_t spring) { return GroupOf(spring) == 0 ? MeasuredAs(spring) : MeasuredAs(spring) - 4; }

constexpr bool TermsFitTheLanes() {
    for (uint32_t particle = 0; particle < bike::kParticles; ++particle) {
        if (NthTerm(particle, 4).spring != bike::kSprings) return false;  // four terms each
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t spring = NthTerm(particle, n).spring;
            if (spring == bike::kSprings || kSpringSetup[spring].limit != (n == 3)) return false;
            // every particle's term n from the same group (the limit springs' from the first)
            if (GroupOf(spring) != GroupOf(NthTerm(0, n).spring) || (n == 3 && GroupOf(spring) != 0)) return false;
            if (SpringAt(GroupOf(spring), LaneOf(spring)) != MeasuredAs(spring)) return false;
        }
    }
    return true;
}
static_assert(TermsFitTheLanes());

// Term n's pushes for the four particles: each particle's spring's lane of pushes (its group's),
// negated where the particle is the spring's end b. A sum with the negation is the difference bit for
// bit (x - y is x + -y); only a NaN push could come out with the other sign, and a force with a NaN
// in it is cleared by the force's cap.
template <uint32_t n>
inline FourVectors TermPushes(const FourVectors& pushes) {
    constexpr Term t0 = NthTerm(0, n), t1 = NthTerm(1, n), t2 = NthTerm(2, n), t3 = NthTerm(3, n);
    const FourVectors picked = PickLanes<LaneOf(t0.spring), LaneOf(t1.spring), LaneOf(t2.spring), LaneOf(t3.spring)>(pushes);
    const __m128 signs = _mm_setr_ps(t0.atEndA ? 0.0f : -0.0f, t1.atEndA ? 0.0f : -0.0f, t2.atEndA ? 0.0f : -0.0f,
                                     t3.atEndA ? 0.0f : -0.0f);
    return {_mm_xor_ps(picked.x, signs), _mm_xor_ps(picked.y, signs), _mm_xor_ps(picked.z, signs)};
}

template <uint32_t n>
inline void AddTerm(FourVectors& f, const FourVectors* groupPushes) {
    const FourVectors push = TermPushes<n>(groupPushes[GroupOf(NthTerm(0, n).spring)]);
    f = {_mm_add_ps(f.x, push.x), _mm_add_ps(f.y, push.y), _mm_add_ps(f.z, push.z)};
}

// The limit springs' term, added only in the lanes (set in acting) whose spring acts.
inline void AddLimitTerm(FourVectors& f, const FourVectors& limitPushes, __m128 acting) {
    const FourVectors push = TermPushes<3>(limitPushes);
    const auto add = [acting](__m128 to, __m128 term) {
        return _mm_or_ps(_mm_and_ps(acting, _mm_add_ps(to, term)), _mm_andnot_ps(acting, to));
    };
    f = {add(f.x, push.x), add(f.y, push.y), add(f.z, push.z)};
}

// The particles one by one through IntegrateLanes, for steps where a cap may act on one of them.
inline void IntegrateEachWithCaps(FourVectors* position, FourVectors* velocity, const FourVectors& force,
                                  const Particle* p, const IntegrationLanes& t) {
    __m128 positions[4], velocities[4], forces[4];
    OneByOne(*position, _mm_setzero_ps(), positions);
    OneByOne(*velocity, _mm_setzero_ps(), velocities);
    OneByOne(force, _mm_setzero_ps(), forces);
    for (uint32_t i = 0; i < bike::kParticles; ++i) {
        const MovedLanes moved = IntegrateLanes(positions[i], velocities[i], forces[i], p[i].invMass, t);
        positions[i] = moved.position;
        velocities[i] = moved.velocity;
    }
    *position = SideBySide(positions[0], positions[1], positions[2], positions[3]);
    *velocity = SideBySide(velocities[0], velocities[1], velocities[2], velocities[3]);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

}  // namespace

void BikeBody::StepParticles() {
    static_assert(bike::kParticles == 4, "one particle a lane");
    // Copied once: the stores below could otherwise be the body's own fields as far as the compiler knows.
    Particle* const p = body.particles;
    Spring* const springs = body.springs;
    const float dampingRate = body.invTimeStep;
    const SpringClass* const classes = body.classes;
    const __m128 toSimulation = _mm_set1_ps(invScale);
    FourVectors positions = Times(FourPositions(p), toSimulation);
    FourVectors velocities = Times(FourVelocities(p), toSimulation);
    FourVectors f = FourForces(p);

    // Springs 0-5 measured, and their forces worked out and applied, four at a time.
    const MeasuredGroup measured[kGroups] = {MeasureGroup<0>(positions), MeasureGroup<1>(positions)};
    const __m128 dampingLanes = _mm_set1_ps(dampingRate);
    const FourVectors pushes[kGroups] = {
        Times(measured[0].direction, StructuralForces<0>(measured[0].length, springs, classes, dampingLanes)),
        Times(measured[1].direction, StructuralForces<1>(measured[1].length, springs, classes, dampingLanes))};
    AddTerm<0>(f, pushes);
    AddTerm<1>(f, pushes);
    AddTerm<2>(f, pushes);

    // The limit springs 6 and 7, measured as springs 2 and 3 (lanes 2 and 3 of the first group).
    alignas(16) float lengths[4];
    _mm_store_ps(lengths, measured[0].length);
    float applied6 = 0.0f, applied7 = 0.0f;
    const bool acts6 = LimitForce<6, 2>(lengths[2], springs, classes, dampingRate, &applied6);
    const bool acts7 = LimitForce<7, 3>(lengths[3], springs, classes, dampingRate, &applied7);
    if (acts6 || acts7) {
        static_assert(LaneOf(6) == 2 && LaneOf(7) == 3 && NthTerm(0, 3).spring == 6 && NthTerm(1, 3).spring == 7 &&
                      NthTerm(2, 3).spring == 6 && NthTerm(3, 3).spring == 7);
        const FourVectors limitPushes = Times(measured[0].direction, _mm_setr_ps(0.0f, 0.0f, applied6, applied7));
        const __m128 six = acts6 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
        const __m128 seven = acts7 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
        AddLimitTerm(f, limitPushes, _mm_unpacklo_ps(six, seven));  // particles 0 and 2: 6; 1 and 3: 7
    }

    // Integrate's step for the four particles at once; nothing fixes a bike's particle. When a cap
    // may act on any of them, each one alone with the caps.
    const IntegrationLanes terms = MakeIntegrationLanes(body);
    const __m128 invMass = _mm_setr_ps(p[0].invMass, p[1].invMass, p[2].invMass, p[3].invMass);
    if (!IntegrateFourWithinCaps(&positions, &velocities, f, invMass, MakeFourIntegrationLanes(terms))) {
        IntegrateEachWithCaps(&positions, &velocities, f, p, terms);
    }
    if (BrakeStopsSlowWheels()) {
        // Holding the brake at walking pace stops the wheels outright.
        alignas(16) float speedSquared[4];
        _mm_store_ps(speedSquared, SquaredLengths(velocities));
        const auto stops = [&](uint32_t i) { return p[i].contactTimer != 0 && FastSqrt(speedSquared[i]) < 10.0f; };
        const bool stops0 = stops(0), stops1 = stops(1);
        if (stops0 || stops1) {
            const __m128 wheels = _mm_castsi128_ps(_mm_setr_epi32(stops0 ? -1 : 0, stops1 ? -1 : 0, 0, 0));
            const FourVectors halved = Times(velocities, _mm_set1_ps(0.5f));
            velocities = {Select(wheels, halved.x, velocities.x), Select(wheels, halved.y, velocities.y),
                          Select(wheels, halved.z, velocities.z)};
        }
    }
    const __m128 toWorld = _mm_set1_ps(scale);
    StoreFour(p, Times(positions, toWorld), Times(velocities, toWorld));
}

}  // namespace kes
