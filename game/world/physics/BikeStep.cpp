// The bike's particle step in one pass over the fixed tables of BikeBody::Reset, on lanes: the move
// to twice the world scale, the eight springs, the integration, the brake's stop of slow wheels and
// the move back. It gives StepParticlesGeneric's result bit for bit: every value is worked out by
// the same operations in the same order, and each particle's force gathers the same terms in the
// same order. What it saves is the generic pass's reading of the table (spring ends, enabled and
// limit flags, classes), the second measure and direction of the two suspension limit springs (they
// join the same ends as the suspension springs before them, and the positions do not move between),
// and the trips of positions, velocities and forces through memory between the stages. The six
// springs measured are measured four at a time, and work out their forces four at a time too (the
// limit springs, which act only outside their travel, one by one); the forces are then applied
// spring by spring in the table's order.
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

// The springs measured, by lane: springs 0-5 (the limit springs 6 and 7 join the same ends as
// springs 2 and 3), lanes 6 and 7 empty.
struct BikeMeasures {
    __m128 d[8];
    alignas(16) float length[8];
    alignas(16) float inverse[8];
    alignas(16) float applied[8];
};

template <uint32_t kSpring>
inline __m128 SpringVector(const __m128* positions) {
    constexpr bike::SpringSetup kEnds = kSpringSetup[kSpring];
    return _mm_sub_ps(positions[kEnds.b], positions[kEnds.a]);
}

// The four factors of the classes of springs k..k+3 (at most the structural springs 0-5), in lanes.
template <uint32_t k>
inline __m128 ClassLanes(const SpringClass* classes, float SpringClass::*factor) {
    auto at = [classes, factor](uint32_t spring) {
        return spring < 6 ? classes[kSpringSetup[spring].springClass].*factor : 0.0f;
    };
    return _mm_setr_ps(at(k), at(k + 1), at(k + 2), at(k + 3));
}

// Springs 0-5 act on their stretch from the rest length: their forces four at a time, as the generic
// pass works them out one by one. Their records take the new length and force history; the applied
// forces wait in the measures for the springs' turns.
template <uint32_t k>
inline void StructuralGroup(BikeMeasures& m, Spring* springs, const SpringClass* classes, __m128 dampingRate) {
    constexpr uint32_t kLanes = k + 4 <= 6 ? 4 : 6 - k;
    auto field = [springs](float Spring::*at) {
        auto value = [springs, at](uint32_t spring) { return spring < 6 ? springs[spring].*at : 0.0f; };
        return _mm_setr_ps(value(k), value(k + 1), value(k + 2), value(k + 3));
    };
    const __m128 length = _mm_load_ps(m.length + k);
    const SpringForceLanes forces =
        SpringForces(_mm_sub_ps(length, field(&Spring::lastLength)), _mm_sub_ps(length, field(&Spring::restLength)),
                     _mm_mul_ps(ClassLanes<k>(classes, &SpringClass::damping), dampingRate),
                     ClassLanes<k>(classes, &SpringClass::stiffness), ClassLanes<k>(classes, &SpringClass::scale),
                     field(&Spring::lastForce), field(&Spring::lastForce2));
    _mm_store_ps(m.applied + k, forces.applied);
    alignas(16) float force[4];
    _mm_store_ps(force, forces.force);
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
        Spring& s = springs[k + lane];
        s.lastLength = m.length[k + lane];
        s.lastForce2 = s.lastForce;
        s.lastForce = force[lane];
    }
}

// The spring kSpring's force, applied along the direction of the measured spring kMeasured.
template <uint32_t kSpring, uint32_t kMeasured = kSpring>
inline void PushEnds(const BikeMeasures& m, float applied, __m128* f) {
    constexpr bike::SpringSetup kEnds = kSpringSetup[kSpring];
    const __m128 direction = _mm_mul_ps(m.d[kMeasured], _mm_set1_ps(m.inverse[kMeasured]));
    const __m128 push = _mm_mul_ps(direction, _mm_set1_ps(applied));
    f[kEnds.a] = _mm_add_ps(f[kEnds.a], push);
    f[kEnds.b] = _mm_sub_ps(f[kEnds.b], push);
}

// A limit spring, measured as the suspension spring kMeasured: it acts only outside its least and
// greatest lengths, with the force of its class smoothed as in the generic pass.
template <uint32_t kSpring, uint32_t kMeasured>
inline void LimitSpring(const BikeMeasures& m, Spring* springs, const SpringClass* classes, float dampingRate,
                        __m128* f) {
    static_assert(kSpringSetup[kSpring].limit && kSpringSetup[kSpring].a == kSpringSetup[kMeasured].a &&
                  kSpringSetup[kSpring].b == kSpringSetup[kMeasured].b);
    Spring& s = springs[kSpring];
    const float length = m.length[kMeasured];
    const float rate = length - s.lastLength;
    s.lastLength = length;
    float stretch;
    if (length > s.maxLength) {
        stretch = length - s.maxLength;
    } else if (length < s.minLength) {
        stretch = length - s.minLength;
    } else {
        return;
    }
    const SpringClass& c = classes[kSpringSetup[kSpring].springClass];
    const float force = (c.damping * dampingRate * rate + c.stiffness * stretch) * c.scale;
    const float e1 = force - s.lastForce;
    const float e2 = e1 - (s.lastForce - s.lastForce2);
    s.lastForce2 = s.lastForce;
    s.lastForce = force;
    PushEnds<kSpring, kMeasured>(m, ((e2 + e1 + force) + force) * 0.5f, f);
}

static_assert(!kSpringSetup[0].limit && !kSpringSetup[1].limit && !kSpringSetup[2].limit &&
              !kSpringSetup[3].limit && !kSpringSetup[4].limit && !kSpringSetup[5].limit);

}  // namespace

void BikeBody::StepParticles() {
    // Copied once: the stores below could otherwise be the body's own fields as far as the compiler knows.
    Particle* const p = body.particles;
    Spring* const springs = body.springs;
    const float dampingRate = body.invTimeStep;
    const SpringClass* const classes = body.classes;
    const __m128 toSimulation = _mm_set1_ps(invScale);
    __m128 positions[bike::kParticles];
    __m128 velocities[bike::kParticles];
    __m128 f[bike::kParticles];
    for (uint32_t i = 0; i < bike::kParticles; ++i) {
        positions[i] = _mm_mul_ps(LoadLanes(p[i].position), toSimulation);
        velocities[i] = _mm_mul_ps(LoadLanes(p[i].velocity), toSimulation);
        f[i] = LoadLanes(p[i].force);
    }

    // Springs 0-5 measured, and their forces worked out, four at a time.
    BikeMeasures m;
    m.d[0] = SpringVector<0>(positions);
    m.d[1] = SpringVector<1>(positions);
    m.d[2] = SpringVector<2>(positions);
    m.d[3] = SpringVector<3>(positions);
    m.d[4] = SpringVector<4>(positions);
    m.d[5] = SpringVector<5>(positions);
    m.d[6] = m.d[7] = _mm_setzero_ps();
    for (uint32_t k = 0; k < 8; k += 4) {
        const SpringLanes measured = MeasureSprings(m.d[k], m.d[k + 1], m.d[k + 2], m.d[k + 3]);
        _mm_store_ps(m.length + k, measured.length);
        _mm_store_ps(m.inverse + k, measured.inverse);
    }
    const __m128 dampingLanes = _mm_set1_ps(dampingRate);
    StructuralGroup<0>(m, springs, classes, dampingLanes);
    StructuralGroup<4>(m, springs, classes, dampingLanes);

    // The forces applied in the table's order.
    PushEnds<0>(m, m.applied[0], f);
    PushEnds<1>(m, m.applied[1], f);
    PushEnds<2>(m, m.applied[2], f);
    PushEnds<3>(m, m.applied[3], f);
    PushEnds<4>(m, m.applied[4], f);
    PushEnds<5>(m, m.applied[5], f);
    LimitSpring<6, 2>(m, springs, classes, dampingRate, f);
    LimitSpring<7, 3>(m, springs, classes, dampingRate, f);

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
