/*
 * Tests ParticleBody on its own, without a bike: spring forces on a two-particle fixture, the caps
 * on force and speed, fixed particles, free fall, and inputs that are not usable. Each test sets
 * the particle and spring counts, calls Allocate, fills in masses and positions, and only then
 * calls Reset. Reset is what derives invMass and invTimeStep, so any change to mass or timeStep
 * needs a later Reset (or a hand-set invMass) before it has any effect. The cap test checks the
 * inline clamping in Integrate against ClampVectorLength, comparing the raw bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/core/maths/FastMath.h"
#include "game/world/physics/ParticleBody.h"

namespace kes {
namespace {

// Two unit-mass particles start at the origin, joined by spring 0 of class 0; each test moves
// particle 1 to set the spring's length.
class TwoParticles : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        body.particleCount = 2;
        body.springCount = 1;
        body.Allocate();
        // ASSERT_NE in SetUp stops the test before any spring access if Allocate left springs
        // null.
        ASSERT_NE(body.springs, nullptr);
        for (uint32_t i = 0; i < 2; ++i) {
            body.particles[i].mass = 1.0f;
            body.particles[i].position = {0.0f, 0.0f, 0.0f};
        }
        body.springs[0].a = 0;
        body.springs[0].b = 1;
        body.classes[0] = {100.0f, 0.0f, 1.0f};
    }
    ParticleBody body;
};

TEST_F(TwoParticles, CoincidentParticlesGiveNoForceAndZeroLength) {
    // Both particles coincide, so the spring has no direction; the test requires zero force and a
    // recorded length of 0, not NaN.
    body.Reset();
    body.ApplySpringForces();
    EXPECT_EQ(body.particles[0].force.x, 0.0f);
    EXPECT_EQ(body.particles[0].force.y, 0.0f);
    EXPECT_EQ(body.particles[0].force.z, 0.0f);
    EXPECT_EQ(body.springs[0].lastLength, 0.0f);
}

TEST_F(TwoParticles, LimitSpringInsideItsBandOnlyTracksLength) {
    body.particles[1].position = {5.0f, 0.0f, 0.0f};
    body.springs[0].limitOnly = 1;
    body.springs[0].minLength = 4.0f;
    body.springs[0].maxLength = 8.0f;
    // Reset runs while particle 1 is at 5, which lies inside the band [4, 8]; the move to 6 also
    // stays inside, so only lastLength changes.
    body.Reset();
    body.particles[1].position = {6.0f, 0.0f, 0.0f};
    body.ApplySpringForces();
    EXPECT_EQ(body.particles[0].force.x, 0.0f);
    EXPECT_NEAR(body.springs[0].lastLength, 6.0f, 0.01f);
    // Leaving the band: the damping rate is measured from the length of the previous step.
    body.classes[0] = {0.0f, 1.0f, 1.0f};
    // 9 is past maxLength 8, so the spring now acts, using the class set just above.
    body.particles[1].position = {9.0f, 0.0f, 0.0f};
    body.ApplySpringForces();
    // f = c / dt x (9 - 6) = 300; the first applied force of a fresh history is twice f.
    EXPECT_NEAR(body.particles[0].force.x, 600.0f, 2.0f);
}

TEST_F(TwoParticles, SmoothingFollowsTheTrendOfTheLastTwoSteps) {
    body.particles[1].position = {2.0f, 0.0f, 0.0f};
    // With restFromPose off, Reset keeps restLength 1 instead of taking the posed length 2, so the
    // stretch is 1 and the first class value of 100 gives f = 100.
    body.springs[0].restFromPose = 0;
    body.springs[0].restLength = 1.0f;
    body.Reset();
    body.ApplySpringForces();  // f = 100: e1 = e2 = 100, applied = (300 + 100) / 2
    EXPECT_NEAR(body.particles[0].force.x, 200.0f, 0.2f);
    EXPECT_NEAR(body.particles[1].force.x, -200.0f, 0.2f);
    // Forces are cleared before each call so that every expectation sees the force from that call
    // alone.
    body.ClearForces();
    body.ApplySpringForces();  // f = 100 again: e1 = 0, e2 = -100, applied = ((-100 + 0 + 100) + 100) / 2
    EXPECT_NEAR(body.particles[0].force.x, 50.0f, 0.2f);
    body.ClearForces();
    body.ApplySpringForces();  // steady: e1 = e2 = 0, applied = f
    EXPECT_NEAR(body.particles[0].force.x, 100.0f, 0.2f);
}

TEST(ParticleBodyLimits, ForceAndSpeedAreCappedAndFixedParticlesStay) {
    InitTrigTables();
    ParticleBody body;
    body.particleCount = 3;
    body.springCount = 0;
    body.Allocate();
    for (uint32_t i = 0; i < 3; ++i) {
        body.particles[i].mass = 1.0f;
        body.particles[i].position = {0.0f, 0.0f, 0.0f};
    }
    // Particle 2 is fixed; it receives a force below, yet its position, velocity and force must
    // all stay zero.
    body.particles[2].fixed = 1;
    body.timeStep = 0.01f;
    body.Reset();
    // The cap numbers: a speed of 400 is cut to 300, and a force of 6000 is cut to 5000, which
    // adds 5000 × 0.01 = 50 to the velocity of unit-mass particle 0.
    body.particles[1].velocity = {400.0f, 0.0f, 0.0f};
    body.AddForce(0, 6000.0f, 0.0f, 0.0f);
    body.AddForce(2, 10.0f, 0.0f, 0.0f);
    body.Step();
    EXPECT_NEAR(body.particles[0].velocity.x, 5000.0f * 0.01f, 0.05f);
    EXPECT_NEAR(body.particles[1].velocity.x, 300.0f, 0.1f);
    EXPECT_EQ(body.particles[2].position.x, 0.0f);
    EXPECT_EQ(body.particles[2].velocity.x, 0.0f);
    EXPECT_EQ(body.particles[2].force.x, 0.0f);
}

TEST(ParticleBodyLimits, FreeFallMatchesTheClosedForm) {
    InitTrigTables();
    ParticleBody body;
    body.particleCount = 1;
    body.springCount = 0;
    body.Allocate();
    body.particles[0].mass = 2.0f;
    body.particles[0].position = {0.0f, 0.0f, 100.0f};
    body.gravity = {0.0f, 0.0f, -60.0f};
    body.timeStep = 0.005f;
    body.Reset();
    // 200 steps of 0.005 make 1 s, so v = −60 and z = 100 − ½ · 60 · 1² = 70; mass 2 plays no part
    // under gravity alone.
    for (int i = 0; i < 200; ++i) body.Step();
    EXPECT_NEAR(body.particles[0].position.z, 100.0f - 30.0f * 1.0f, 0.01f);
    EXPECT_NEAR(body.particles[0].velocity.z, -60.0f, 0.01f);
}

// The integration caps forces and speeds in line; the result must be the public clamp's, bit for bit,
// around both limits, for huge components and for values with no length.
TEST(ParticleBodyLimits, IntegrationCapsAsClampVectorLengthDoes) {
    InitTrigTables();
    ParticleBody body;
    body.particleCount = 1;
    body.springCount = 0;
    body.Allocate();
    body.particles[0].mass = 0.0f;  // immovable: the step leaves velocity and force to the clamps alone
    body.Reset();
    std::vector<Vec3> vectors = {{300.0f, 0.0f, 0.0f},     {0.0f, -300.0001f, 0.0f}, {173.3f, 173.3f, 173.3f},
                                 {173.2f, 173.2f, 0.0f},  {5000.0f, 0.0f, 0.0f},    {2886.8f, -2886.8f, 2886.8f},
                                 {3535.5f, 3535.6f, 0.0f}, {1.0e18f, 1.0f, 0.0f},   {2.0e18f, -3.0e18f, 1.0f},
                                 {INFINITY, 1.0f, 0.0f},   {NAN, 0.0f, 0.0f},       {0.0f, 0.0f, 0.0f}};
    // Lengths spread over a few units either side of each limit, in every direction.
    uint32_t seed = 12345u;
    // A linear congruential generator; its top 24 bits divided by 2^24 fill the range.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
    };
    for (const float limit : {300.0f, 5000.0f}) {
        for (int i = 0; i < 4000; ++i) {
            Vec3 d = {next() - 0.5f, next() - 0.5f, next() - 0.5f};
            // With limit 300, this rescales d to a length in [296, 304).
            const float scale = (limit + (next() - 0.5f) * 8.0f) / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            vectors.push_back({d.x * scale, d.y * scale, d.z * scale});
        }
    }
    // memcmp compares bytes, so a NaN matches an identical NaN and −0 differs from +0; == would
    // treat both cases the other way.
    const auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const Vec3& v : vectors) {
        Particle& p = body.particles[0];
        p.velocity = v;
        p.force = v;
        body.Integrate();  // keeps the capped force, as Step would not
        Vec3 speed = v, force = v;
        ClampVectorLength(&speed, kMaxParticleSpeed);
        ClampVectorLength(&force, kMaxParticleForce);
        EXPECT_TRUE(same(p.velocity, speed)) << v.x << " " << v.y << " " << v.z;
        EXPECT_TRUE(same(p.force, force)) << v.x << " " << v.y << " " << v.z;
    }
}

TEST(ParticleBodyFaults, BadMassesTimeStepsAndForcesStayFinite) {
    InitTrigTables();
    ParticleBody body;
    body.particleCount = 4;
    body.springCount = 0;
    body.Allocate();
    const float masses[4] = {0.0f, -1.0f, NAN, INFINITY};
    for (uint32_t i = 0; i < 4; ++i) {
        body.particles[i].mass = masses[i];
        body.particles[i].position = {1.0f, 2.0f, 3.0f};
    }
    // A zero time step must give invTimeStep 0 rather than an infinity.
    body.timeStep = 0.0f;
    body.Reset();
    EXPECT_EQ(body.invTimeStep, 0.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(body.particles[i].invMass, 0.0f) << i;  // immovable instead of infinite
    }
    body.timeStep = 0.01f;
    body.Reset();
    // Reset already turned mass 0 into invMass 0, so making particle 0 movable needs both fields
    // set by hand.
    body.particles[0].mass = 1.0f;
    body.particles[0].invMass = 1.0f;
    // Every component is out of range; the speed check below expects the capped result 5000 × 0.01
    // = 50 along x.
    body.AddForce(0, INFINITY, 1.0e30f, -1.0e38f);
    body.AddForce(1, NAN, 0.0f, 0.0f);
    body.AddForce(99, 1.0f, 1.0f, 1.0f);  // out of range: ignored
    body.Step();
    for (uint32_t i = 0; i < 4; ++i) {
        const Particle& p = body.particles[i];
        EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
        EXPECT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y) && std::isfinite(p.velocity.z));
    }
    EXPECT_NEAR(body.particles[0].velocity.x, 50.0f, 0.5f);  // the infinite force counts as 5000 along x
}

}  // namespace
}  // namespace kes
