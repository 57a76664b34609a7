#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"
#include "game/core/maths/tests/FloatBits.h"
#include "game/world/physics/ParticleLanes.h"
#include "game/world/physics/tests/BikeTestSupport.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

using test::Bits;

float Lane(__m128 v, int lane) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}

// Four squared lengths at once are Vec3SquaredLength's, in either rounding mode, for vectors of any size.
TEST(ParticleLanes, SquaredLengthsAreVec3SquaredLengthBitForBit) {
    std::mt19937 rng(99);
    auto any = [&rng] {
        const float m = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        const int e = std::uniform_int_distribution<int>(-80, 80)(rng);
        return std::ldexp(m, e);
    };
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        for (int c = 0; c < 20000; ++c) {
            Vec3 v[4];
            for (Vec3& x : v) x = {any(), any(), any()};
            const __m128 squared = SquaredLengths(LoadLanes(v[0]), LoadLanes(v[1]), LoadLanes(v[2]), LoadLanes(v[3]));
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(Bits(Lane(squared, k)), Bits(Vec3SquaredLength(&v[k]))) << c << " " << k;
                ASSERT_EQ(Bits(SquaredLength(LoadLanes(v[k]))), Bits(Vec3SquaredLength(&v[k]))) << c << " " << k;
            }
        }
    }
}

// Vectors for the caps' tests: around the limit's length, around the first bound, and huge, tiny
// and non-finite components.
class CapVectors : public TestDraws {
public:
    explicit CapVectors(uint32_t seed) : TestDraws(seed) {}

    Vec3 Make(float limit) {
        const float bound = limit * 0.57735f;
        auto component = [&]() -> float {
            switch (Pick(10)) {
                case 0: return std::numeric_limits<float>::quiet_NaN();
                case 1: return std::numeric_limits<float>::infinity() * (Unit() < 0.0f ? -1.0f : 1.0f);
                case 2: return Unit() * 2.0e18f;
                case 3: return Unit() < 0.0f ? -bound : bound;
                case 4: return std::nextafter(bound, Unit() < 0.0f ? 0.0f : limit) * (Unit() < 0.0f ? -1.0f : 1.0f);
                case 5: return Unit() * 1.0e-40f;
                default: return Unit() * limit;
            }
        };
        switch (Pick(5)) {
            case 0: return {component(), component(), component()};
            case 4: {
                // Exactly the limit's length: along an axis, or as a 3-4-5 triangle.
                const float sign = Unit() < 0.0f ? -1.0f : 1.0f;
                return Pick(2) == 0 ? Vec3{0.0f, sign * limit, 0.0f} : Vec3{0.6f * limit, 0.0f, sign * 0.8f * limit};
            }
            case 1: {
                // All three at or next to the first bound.
                const float b = Pick(2) == 0 ? bound : std::nextafter(bound, limit);
                return {Unit() < 0.0f ? -b : b, Unit() < 0.0f ? -b : b, Unit() < 0.0f ? -b : b};
            }
            default: {
                // A length within a few parts in a million of the limit.
                Vec3 d = {Unit(), Unit(), Unit()};
                const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (n == 0.0f) d = {1.0f, 0.0f, 0.0f};
                const float length = limit * (1.0f + Unit() * 4.0e-6f) / (n == 0.0f ? 1.0f : n);
                return {d.x * length, d.y * length, d.z * length};
            }
        }
    }
};

// The caps' one test on four squared lengths (CapsLeaveAlone) says of each vector what ClampInLoop's
// two tests say (CapLeavesAlone), in either rounding mode, for vectors of every kind.
template <int kLimit>
void CheckCapsOnSquaredLengths(uint32_t seed) {
    CapVectors maker(seed);
    const float limit = static_cast<float>(kLimit);
    int alone = 0, capped = 0;
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        for (int c = 0; c < 40000; ++c) {
            const Vec3 v = maker.Make(limit);
            const __m128 lanes = LoadLanes(v);
            const bool expected = CapLeavesAlone<kLimit>(lanes);
            (expected ? alone : capped)++;
            // In each lane in turn, beside three vectors the cap leaves alone.
            const __m128 small = _mm_set1_ps(1.0f);
            for (int k = 0; k < 4; ++k) {
                const __m128 four[4] = {k == 0 ? lanes : small, k == 1 ? lanes : small, k == 2 ? lanes : small,
                                        k == 3 ? lanes : small};
                const FourVectors side = SideBySide(four[0], four[1], four[2], four[3]);
                ASSERT_EQ(CapsLeaveAlone<kLimit>(SquaredLengths(side)), expected)
                    << kLimit << " round " << round << " case " << c << " lane " << k << ": " << v.x << " " << v.y
                    << " " << v.z;
            }
        }
    }
    // Both answers were met often.
    EXPECT_GT(alone, 10000);
    EXPECT_GT(capped, 10000);
}

TEST(ParticleLanes, CapsOnSquaredLengthsAreClampInLoopsTests) {
    CheckCapsOnSquaredLengths<static_cast<int>(kMaxParticleSpeed)>(31);
    CheckCapsOnSquaredLengths<static_cast<int>(kMaxParticleForce)>(32);
}

// Whether one of Integrate's caps may act on a particle (its tests do not both pass): on its force, or
// on its new velocity before the cap.
bool CapMayAct(const Vec3& velocity, const Vec3& force, float invMass, const ParticleBody& b) {
    const float dt = b.timeStep;
    const Vec3 next = {velocity.x + (force.x * invMass + b.gravity.x) * dt,
                       velocity.y + (force.y * invMass + b.gravity.y) * dt,
                       velocity.z + (force.z * invMass + b.gravity.z) * dt};
    return !CapLeavesAlone<static_cast<int>(kMaxParticleForce)>(LoadLanes(force)) ||
           !CapLeavesAlone<static_cast<int>(kMaxParticleSpeed)>(LoadLanes(next));
}

// Four particles integrated side by side (IntegrateFourWithinCaps) move as the generic body's
// Integrate moves each, bit for bit, and are left alone when a cap may act on any of them.
TEST(ParticleLanes, FourAtOnceIntegrationIsTheGenericStep) {
    CapVectors maker(41);
    ParticleBody body;
    body.particleCount = 4;
    body.springCount = 0;
    body.timeStep = 0.001f;
    body.gravity = {0.0f, 0.0f, -30.0f};
    body.Allocate();
    ASSERT_NE(body.particles, nullptr);
    int moved = 0, left = 0;
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        // Worked out in the round's rounding mode, as the generic step works out its terms.
        const FourIntegrationLanes four = MakeFourIntegrationLanes(MakeIntegrationLanes(body));
        for (int c = 0; c < 20000; ++c) {
            const bool nearCaps = maker.Pick(3) == 0;
            bool mayAct = false;
            for (int i = 0; i < 4; ++i) {
                const bool wild = nearCaps && maker.Pick(4) == 0;
                Particle& p = body.particles[i];
                p.fixed = 0;
                p.position = {maker.Unit() * 100.0f, maker.Unit() * 100.0f, maker.Unit() * 100.0f};
                p.velocity = wild ? maker.Make(kMaxParticleSpeed)
                                  : Vec3{maker.Unit() * 50.0f, maker.Unit() * 50.0f, maker.Unit() * 50.0f};
                p.force = wild ? maker.Make(kMaxParticleForce)
                               : Vec3{maker.Unit() * 2000.0f, maker.Unit() * 2000.0f, maker.Unit() * 2000.0f};
                p.invMass = maker.Pick(2) == 0 ? 1.0f : 0.25f;
                mayAct = CapMayAct(p.velocity, p.force, p.invMass, body) || mayAct;
            }
            const Particle* p = body.particles;
            FourVectors p4 = FourPositions(p), v4 = FourVelocities(p);
            const FourVectors p4Before = p4, v4Before = v4;
            const __m128 invMass = _mm_setr_ps(p[0].invMass, p[1].invMass, p[2].invMass, p[3].invMass);
            const bool all = IntegrateFourWithinCaps(&p4, &v4, FourForces(p), invMass, four);
            ASSERT_EQ(all, !mayAct) << "round " << round << " case " << c;
            if (!all) {
                ++left;
                for (const auto& [now, before] : {std::pair{p4, p4Before}, std::pair{v4, v4Before}})
                    for (int k = 0; k < 4; ++k)
                        ASSERT_TRUE(Bits(Lane(now.x, k)) == Bits(Lane(before.x, k)) &&
                                    Bits(Lane(now.y, k)) == Bits(Lane(before.y, k)) &&
                                    Bits(Lane(now.z, k)) == Bits(Lane(before.z, k)));
                continue;
            }
            ++moved;
            body.Integrate();
            for (int i = 0; i < 4; ++i) {
                const Vec3& q = body.particles[i].position;
                const Vec3& v = body.particles[i].velocity;
                const float expected[6] = {q.x, q.y, q.z, v.x, v.y, v.z};
                const float got[6] = {Lane(p4.x, i), Lane(p4.y, i), Lane(p4.z, i), Lane(v4.x, i), Lane(v4.y, i), Lane(v4.z, i)};
                for (int k = 0; k < 6; ++k) ASSERT_EQ(Bits(got[k]), Bits(expected[k])) << c << " " << i << " " << k;
            }
        }
    }
    EXPECT_GT(moved, 10000);
    EXPECT_GT(left, 2000);
}

// Four particles read side by side and stored back give each one's position and velocity, clear
// its force and touch nothing else of it.
TEST(ParticleLanes, FourParticlesReadAndStoredSideBySide) {
    Particle p[4] = {};
    for (int i = 0; i < 4; ++i) {
        const float b = static_cast<float>(10 * i);
        p[i] = {1.0f + b, 2.0f + b, 3.0f + b, {4.0f + b, 5.0f + b, 6.0f + b}, {7.0f + b, 8.0f + b, 9.0f + b},
                {-1.0f - b, -2.0f - b, -3.0f - b}, 1, 5 + i, {0.5f, 0.25f, 0.125f}};
    }
    const FourVectors position = FourPositions(p), velocity = FourVelocities(p), force = FourForces(p);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Lane(position.x, i), p[i].position.x);
        EXPECT_EQ(Lane(position.z, i), p[i].position.z);
        EXPECT_EQ(Lane(velocity.y, i), p[i].velocity.y);
        EXPECT_EQ(Lane(force.z, i), p[i].force.z);
    }
    const __m128 two = _mm_set1_ps(2.0f);
    StoreFour(p, Times(position, two), Times(velocity, two));
    for (int i = 0; i < 4; ++i) {
        const float b = static_cast<float>(10 * i);
        EXPECT_EQ(p[i].mass, 1.0f + b);
        EXPECT_EQ(p[i].radius, 3.0f + b);
        EXPECT_EQ(p[i].position.x, 2.0f * (4.0f + b));
        EXPECT_EQ(p[i].position.z, 2.0f * (6.0f + b));
        EXPECT_EQ(p[i].velocity.x, 2.0f * (7.0f + b));
        EXPECT_EQ(p[i].velocity.z, 2.0f * (9.0f + b));
        EXPECT_EQ(p[i].force.x, 0.0f);
        EXPECT_EQ(p[i].force.y, 0.0f);
        EXPECT_EQ(p[i].force.z, 0.0f);
        EXPECT_EQ(p[i].fixed, 1);
        EXPECT_EQ(p[i].contactTimer, 5 + i);
        EXPECT_EQ(p[i].contactNormal.z, 0.125f);
    }
}

}  // namespace
}  // namespace kes
