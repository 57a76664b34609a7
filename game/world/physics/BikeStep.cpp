// The bike's particle step in one pass over the fixed tables of BikeBody::Reset, on lanes: the move
// to twice the world scale, the eight springs, the integration, the brake's stop of slow wheels and
// the move back. It gives StepParticlesGeneric's result bit for bit: every value is worked out by
// the same operations in the same order, and each particle's force gathers the same terms in the
// same order. What it saves is the generic pass's reading of the table (spring ends, enabled and
// limit flags, classes), the second measure and direction of the two suspension limit springs (they
// join the same ends as the suspension springs before them, and the positions do not move between),
// and the trips of positions, velocities and forces through memory between the stages.
//
// Only Reset writes the bike's spring ends, classes, flags, particle count and fixed flags (the
// replay and network states restore rest lengths and force histories, which this pass reads), so
// the table here is the body's. The bounds of the limit springs, the classes' factors, the masses,
// the time step, the gravity and the scales are read from the body as the generic pass reads them.
#include <emmintrin.h>

#include "game/world/physics/BikeBody.h"
#include "game/world/physics/BikeTables.h"
#include "game/world/physics/ParticleLanes.h"

namespace kes {

namespace {

using bike::kSpringSetup;

// A spring class's factors; the damping already times the body's damping rate, as the generic pass
// multiplies them first.
struct ClassTerms {
    float damping;
    float stiffness;
    float scale;
};

// A spring's end-to-end vector, its length and its direction (the vector divided by the length,
// as Vec3Divide does, unless the length is zero).
struct SpringMeasure {
    __m128 direction;
    float length;
};

template <uint32_t kSpring>
inline SpringMeasure Measure(const __m128* positions) {
    constexpr bike::SpringSetup kEnds = kSpringSetup[kSpring];
    const __m128 d = _mm_sub_ps(positions[kEnds.b], positions[kEnds.a]);
    const float length = FastSqrt(SquaredLength(d));
    return {length != 0.0f ? _mm_mul_ps(d, _mm_set1_ps(1.0f / length)) : d, length};
}

// The spring kSpring's force along its direction, given the change of length since the last step
// and the stretch it acts on.
template <uint32_t kSpring>
inline void PushEnds(Spring& s, __m128 direction, float rate, float stretch, const ClassTerms& c, __m128* f) {
    constexpr bike::SpringSetup kEnds = kSpringSetup[kSpring];
    const float force = (c.damping * rate + c.stiffness * stretch) * c.scale;
    // Smoothing over the last two steps, as in the generic pass.
    const float e1 = force - s.lastForce;
    const float e2 = e1 - (s.lastForce - s.lastForce2);
    s.lastForce2 = s.lastForce;
    s.lastForce = force;
    const float applied = ((e2 + e1 + force) + force) * 0.5f;
    const __m128 push = _mm_mul_ps(direction, _mm_set1_ps(applied));
    f[kEnds.a] = _mm_add_ps(f[kEnds.a], push);
    f[kEnds.b] = _mm_sub_ps(f[kEnds.b], push);
}

// A spring acting on its stretch from the rest length.
template <uint32_t kSpring>
inline void StructuralSpring(const SpringMeasure& m, Spring* springs, const ClassTerms* classes, __m128* f) {
    static_assert(!kSpringSetup[kSpring].limit);
    Spring& s = springs[kSpring];
    const float rate = m.length - s.lastLength;
    const float stretch = m.length - s.restLength;
    s.lastLength = m.length;
    PushEnds<kSpring>(s, m.direction, rate, stretch, classes[kSpringSetup[kSpring].springClass], f);
}

// A limit spring: it acts only outside its least and greatest lengths.
template <uint32_t kSpring>
inline void LimitSpring(const SpringMeasure& m, Spring* springs, const ClassTerms* classes, __m128* f) {
    static_assert(kSpringSetup[kSpring].limit);
    Spring& s = springs[kSpring];
    const float rate = m.length - s.lastLength;
    s.lastLength = m.length;
    float stretch;
    if (m.length > s.maxLength) {
        stretch = m.length - s.maxLength;
    } else if (m.length < s.minLength) {
        stretch = m.length - s.minLength;
    } else {
        return;
    }
    PushEnds<kSpring>(s, m.direction, rate, stretch, classes[kSpringSetup[kSpring].springClass], f);
}

// The limit springs 6 and 7 join the ends of the suspension springs 2 and 3, in the same order.
static_assert(kSpringSetup[6].a == kSpringSetup[2].a && kSpringSetup[6].b == kSpringSetup[2].b);
static_assert(kSpringSetup[7].a == kSpringSetup[3].a && kSpringSetup[7].b == kSpringSetup[3].b);
static_assert(!kSpringSetup[0].limit && !kSpringSetup[1].limit && !kSpringSetup[2].limit &&
              !kSpringSetup[3].limit && !kSpringSetup[4].limit && !kSpringSetup[5].limit);

}  // namespace

void BikeBody::StepParticles() {
    // Copied once: the stores below could otherwise be the body's own fields as far as the compiler knows.
    Particle* const p = body.particles;
    Spring* const springs = body.springs;
    const float dampingRate = body.invTimeStep;
    ClassTerms classes[bike::kClasses];
    for (uint32_t i = 0; i < bike::kClasses; ++i) {
        const SpringClass& c = body.classes[i];
        classes[i] = {c.damping * dampingRate, c.stiffness, c.scale};
    }
    const __m128 toSimulation = _mm_set1_ps(invScale);
    __m128 positions[bike::kParticles];
    __m128 velocities[bike::kParticles];
    __m128 f[bike::kParticles];
    for (uint32_t i = 0; i < bike::kParticles; ++i) {
        positions[i] = _mm_mul_ps(LoadLanes(p[i].position), toSimulation);
        velocities[i] = _mm_mul_ps(LoadLanes(p[i].velocity), toSimulation);
        f[i] = LoadLanes(p[i].force);
    }

    // The springs in the table's order.
    StructuralSpring<0>(Measure<0>(positions), springs, classes, f);
    StructuralSpring<1>(Measure<1>(positions), springs, classes, f);
    const SpringMeasure rearSuspension = Measure<2>(positions);
    StructuralSpring<2>(rearSuspension, springs, classes, f);
    const SpringMeasure frontSuspension = Measure<3>(positions);
    StructuralSpring<3>(frontSuspension, springs, classes, f);
    StructuralSpring<4>(Measure<4>(positions), springs, classes, f);
    StructuralSpring<5>(Measure<5>(positions), springs, classes, f);
    LimitSpring<6>(rearSuspension, springs, classes, f);
    LimitSpring<7>(frontSuspension, springs, classes, f);

    // Integrate's step for each particle; nothing fixes a bike's particle. The particles no cap acts
    // on first, in a loop that calls nothing; from the first one a cap may act on, the rest with the caps.
    const IntegrationLanes terms = MakeIntegrationLanes(body);
    uint32_t n = 0;
    for (; n < bike::kParticles; ++n) {
        MovedLanes moved;
        if (!IntegrateWithinCaps(positions[n], velocities[n], f[n], p[n].invMass, terms, &moved)) {
            break;
        }
        positions[n] = moved.position;
        velocities[n] = moved.velocity;
    }
    for (; n < bike::kParticles; ++n) {
        const MovedLanes moved = IntegrateLanes(positions[n], velocities[n], f[n], p[n].invMass, terms);
        positions[n] = moved.position;
        velocities[n] = moved.velocity;
    }
    if (BrakeStopsSlowWheels()) {
        // Holding the brake at walking pace stops the wheels outright.
        for (uint32_t i = 0; i < 2; ++i) {
            if (p[i].contactTimer != 0 && FastSqrt(SquaredLength(velocities[i])) < 10.0f) {
                velocities[i] = _mm_mul_ps(velocities[i], _mm_set1_ps(0.5f));
            }
        }
    }
    const __m128 toWorld = _mm_set1_ps(scale);
    for (uint32_t i = 0; i < bike::kParticles; ++i) {
        StoreLanes(p[i].position, _mm_mul_ps(positions[i], toWorld));
        StoreLanes(p[i].velocity, _mm_mul_ps(velocities[i], toWorld));
        p[i].force = {0.0f, 0.0f, 0.0f};
    }
}

}  // namespace kes
