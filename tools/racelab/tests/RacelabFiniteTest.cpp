// The frame's check that every bike is finite, in SSE lanes, against std::isfinite on each position
// and velocity component: random particles with now and then an infinity or NaN in one component, or
// in a field the check leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "game/world/physics/ParticleBody.h"
#include "tools/racelab/RaceRun.h"

namespace tools {
namespace {

bool ScalarFinite(const kes::Particle* particles) {
    for (int i = 0; i < 4; ++i) {
        const kes::Particle& p = particles[i];
        for (float f : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z})
            if (!std::isfinite(f)) return false;
    }
    return true;
}

TEST(RacelabFinite, LanesFindEveryInfinityAndNaNTheScalarCheckFinds) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {inf, -inf, nan, -nan, std::numeric_limits<float>::signaling_NaN(), 3.4e38f, -1e-45f, -0.0f};
    uint32_t state = 31;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int found = 0;
    for (int n = 0; n < 50000; ++n) {
        kes::Particle particles[4] = {};
        for (kes::Particle& p : particles) {
            float* fields[] = {&p.mass, &p.invMass, &p.radius, &p.position.x, &p.position.y, &p.position.z,
                               &p.velocity.x, &p.velocity.y, &p.velocity.z, &p.force.x, &p.force.y, &p.force.z,
                               &p.contactNormal.x, &p.contactNormal.y, &p.contactNormal.z};
            for (float* f : fields) *f = static_cast<float>(next() % 20001) - 10000.0f;
            if (next() % 8 == 0) *fields[next() % 15] = odd[next() % 8];
        }
        const bool expected = ScalarFinite(particles);
        found += expected ? 0 : 1;
        ASSERT_EQ(BikeParticlesFinite(particles), expected) << "case " << n;
    }
    EXPECT_GT(found, 1000);
}

}  // namespace
}  // namespace tools
