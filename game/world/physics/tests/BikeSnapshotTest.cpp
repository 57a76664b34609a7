// The bike's snapshots, taken and blended a row of four floats at a time, against the member-by-member
// working they stand for: random and extreme particle positions, poses and blend fractions, in both
// roundings, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "game/core/maths/tests/ExtremeFloats.h"
#include "game/world/physics/tests/BikeTestSupport.h"

namespace kes {
namespace {

// The same members the rows copy, taken one at a time: the four particle positions, the pose, the
// pose's first value negated, and both trick words.
void ScalarTake(const BikeBody& bike, BikeSnapshot* out) {
    for (int i = 0; i < 4; ++i) out->positions[i] = bike.body.particles[i].position;
    // poseNegated is minus the first pose value, so a pose of 0 gives -0 here, and the rows have
    // to give the same sign.
    out->poseNegated = -bike.pose[0];
    for (int i = 0; i < 4; ++i) out->pose[i] = bike.pose[i];
    out->trick[0] = bike.trickState[0];
    out->trick[1] = bike.trickState[1];
}

void ScalarInterpolate(const BikeSnapshot& a, const BikeSnapshot& b, float t, BikeSnapshot* out) {
    // u is rounded once, and each member is b*t plus a*u in that order, so a row must form the
    // same two products and add them the same way to match bit for bit.
    const float u = 1.0f - t;
    for (int i = 0; i < 4; ++i) {
        out->positions[i].x = b.positions[i].x * t + a.positions[i].x * u;
        out->positions[i].y = b.positions[i].y * t + a.positions[i].y * u;
        out->positions[i].z = b.positions[i].z * t + a.positions[i].z * u;
    }
    out->poseNegated = b.poseNegated * t + a.poseNegated * u;
    for (int i = 0; i < 4; ++i) out->pose[i] = b.pose[i] * t + a.pose[i] * u;
    // Trick words are not blended: a fraction of 0.5 or more takes b's, anything below takes a's.
    out->trick[0] = t >= 0.5f ? b.trick[0] : a.trick[0];
    out->trick[1] = t >= 0.5f ? b.trick[1] : a.trick[1];
}

// Every float bit for bit (any NaN for any NaN: which NaN operand an operation passes on may depend on
// the compiler's operand order) and the trick words.
::testing::AssertionResult SameSnapshot(const BikeSnapshot& got, const BikeSnapshot& want) {
    const float* g = &got.positions[0].x;
    const float* w = &want.positions[0].x;
    // 17 floats are read in a row from the first position's x: twelve position components,
    // poseNegated and the four pose values.
    for (int k = 0; k < 17; ++k) {
        if (std::bit_cast<uint32_t>(g[k]) != std::bit_cast<uint32_t>(w[k]) && !(std::isnan(g[k]) && std::isnan(w[k])))
            return ::testing::AssertionFailure() << "float " << k << ": " << g[k] << " / " << w[k];
    }
    // Trick words are compared as plain values, since they are never blended.
    if (got.trick[0] != want.trick[0] || got.trick[1] != want.trick[1])
        return ::testing::AssertionFailure() << "trick words";
    return ::testing::AssertionSuccess();
}

TEST(BikeSnapshotRows, RowsGiveTheMemberByMemberSnapshotsBitForBit) {
    FlatGround ground;
    TestBike t(&ground);
    BikeBody& bike = *t.bike;
    test::ExtremeFloats random{4242};
    // Each rounding mode gets its own 20000 cases, and the rounding that was set before is put
    // back after each mode.
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        for (int n = 0; n < 20000; ++n) {
            // Each case takes two snapshots, each from a freshly randomised bike, so the blend has
            // two different ends.
            BikeSnapshot took[2], expected[2];
            for (int s = 0; s < 2; ++s) {
                for (int i = 0; i < 4; ++i) {
                    Particle& p = bike.body.particles[i];
                    p.position = {random.Value(3000.0f), random.Value(3000.0f), random.Value(300.0f)};
                    p.velocity = {random.Value(50.0f), random.Value(50.0f), random.Value(50.0f)};
                }
                for (float& pose : bike.pose) pose = random.Value(1.0f);
                bike.trickState[0] = random.Next();
                bike.trickState[1] = random.Next();
                TakeBikeSnapshot(bike, &took[s]);
                ScalarTake(bike, &expected[s]);
                ASSERT_TRUE(SameSnapshot(took[s], expected[s])) << "case " << n;
            }
            // The two ends, the switch point 0.5, the float just below it (where the trick words
            // still come from a), and one random fraction.
            const float fractions[] = {0.0f, 1.0f, 0.5f, std::nextafter(0.5f, 0.0f), random.Value(1.0f)};
            const float fraction = fractions[random.Next() % 5];
            BikeSnapshot blended, scalar;
            InterpolateBikeSnapshots(took[0], took[1], fraction, &blended);
            ScalarInterpolate(expected[0], expected[1], fraction, &scalar);
            ASSERT_TRUE(SameSnapshot(blended, scalar)) << "case " << n << " fraction " << fraction;
        }
        std::fesetround(saved);
    }
}

}  // namespace
}  // namespace kes
