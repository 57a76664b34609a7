// The control stages' specialised passes against the generic vector routines they stand for: the
// same states in both, compared bit for bit over random and extreme values in both rounding modes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "game/core/maths/VecMath.h"
#include "game/core/maths/tests/FloatBits.h"
#include "game/world/physics/BikeProgress.h"
#include "game/world/physics/PoseFollow.h"
#include "game/world/physics/tests/BikeTestSupport.h"

namespace kes {
namespace {

// The bits of a float, with every NaN as one: which NaN an operation passes on depends on the order
// the compiler puts its operands in, which C++ leaves open for the generic routines too.
uint32_t CanonicalBits(float value) {
    // Every NaN maps to one fixed pattern, so any two NaNs compare equal and every other value
    // compares by its exact bits.
    if (std::isnan(value)) return 0x7FC00000u;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using test::RoundingScope;

// Random floats: mostly of the sizes a race has, some of any bit pattern (huge, tiny, subnormal,
// infinite, NaN) and some of the exact edge values.
class FloatSource {
public:
    explicit FloatSource(uint32_t seed) : random_(seed) {}
    float Next(float range) {
        // Out of 16 draws, one is any bit pattern, one is an edge value, and fourteen are uniform
        // in [-range, range).
        const uint32_t kind = random_() % 16;
        if (kind == 0) {
            const uint32_t bits = static_cast<uint32_t>(random_());
            float any;
            std::memcpy(&any, &bits, sizeof any);
            return any;
        }
        if (kind == 1) {
            static const float kEdges[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.0e-30f, -1.0e30f,
                                           std::numeric_limits<float>::denorm_min(),
                                           std::numeric_limits<float>::max(),
                                           std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()};
            // Picks one of the ten edge values with equal chance.
            return kEdges[random_() % (sizeof kEdges / sizeof kEdges[0])];
        }
        return std::uniform_real_distribution<float>(-range, range)(random_);
    }
    Vec3 NextVec(float range) {
        // x and y are drawn into locals before z, so each seed yields the same vectors in the same
        // order.
        const float x = Next(range), y = Next(range);
        return {x, y, Next(range)};
    }

private:
    // Seeded per test, so a failing round repeats on every run.
    std::mt19937 random_;
};

TEST(BikeStagePasses, RotateAboutTurnsEachParticleAsTheGenericRotation) {
    FlatGround ground;
    TestBike t(&ground);
    BikeBody& b = *t.bike;
    FloatSource source(77);
    int compared = 0;
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (int round = 0; round < 20000; ++round) {
            // Unit axes as the stages pass them, and any vector at all.
            Vec3 axis = source.NextVec(1.0f);
            // Only even rounds normalise the axis; odd rounds pass whatever vector was drawn.
            if (round % 2 == 0) Vec3Normalize(&axis);
            // One round in three uses a large angle, up to 7; the rest use small turns, up to
            // 0.01.
            const float angle = round % 3 == 0 ? source.Next(7.0f) : source.Next(0.01f);
            b.centre = source.NextVec(5000.0f);
            Vec3 expected[4];
            for (int i = 0; i < 4; ++i) {
                // One round in five puts the particles anywhere; the rest put them within 3 of the
                // centre, as a bike's corners would be.
                b.body.particles[i].position = round % 5 == 0 ? source.NextVec(5000.0f) : [&] {
                    Vec3 near = source.NextVec(3.0f);
                    Vec3Add(&b.centre, &near, &near);
                    return near;
                }();
                // The generic rotation of the particle about the centre.
                Vec3 rel;
                Vec3Sub(&b.body.particles[i].position, &b.centre, &rel);
                Vec3RotateAxis(&axis, &rel, angle, &rel);
                Vec3Add(&b.centre, &rel, &expected[i]);
                // A non-finite or zero angle has to leave the particle exactly where it was,
                // whatever the generic rotation would make of it.
                if (!std::isfinite(angle) || angle == 0.0f) expected[i] = b.body.particles[i].position;
            }
            // A particle's velocity is kept, to check afterwards that the turn moved positions
            // only.
            const Vec3 velocity = b.body.particles[1].velocity;
            b.RotateAbout(axis, angle);
            for (int i = 0; i < 4; ++i) {
                const Vec3& got = b.body.particles[i].position;
                ASSERT_EQ(CanonicalBits(got.x), CanonicalBits(expected[i].x)) << "round " << round << " particle " << i;
                ASSERT_EQ(CanonicalBits(got.y), CanonicalBits(expected[i].y)) << "round " << round << " particle " << i;
                ASSERT_EQ(CanonicalBits(got.z), CanonicalBits(expected[i].z)) << "round " << round << " particle " << i;
            }
            ASSERT_EQ(std::memcmp(&velocity, &b.body.particles[1].velocity, sizeof velocity), 0)
                << "only the positions change";
            ++compared;
        }
    }
    // Two modes of 20000 rounds each: 40000 when every round ran to its end.
    EXPECT_EQ(compared, 40000);
}

TEST(BikeStagePasses, PoseTargetsClampAndFollowAsThePlainLoop) {
    FloatSource source(19);
    std::mt19937 pick(23);
    const float kEdges[] = {-1.0f, 1.0f, -0.0f, 0.0f, -1.1f, 1.1f, 0.9f, -0.9f, 0.1f, -0.1f};
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (int round = 0; round < 200000; ++round) {
            // Targets and values around the bounds and around each other, some of any values; the
            // posture stage's step, and some others.
            float targets[4], values[4];
            for (int i = 0; i < 4; ++i) {
                // One target in five is an edge value: the bounds, signed zeros, just past the
                // bounds, or near them.
                targets[i] = pick() % 5 == 0 ? kEdges[pick() % 10] : source.Next(1.5f);
                const uint32_t near = pick() % 4;
                // A quarter of the values are anywhere; the rest lie within 0.2 or within 1e-6 of
                // their target.
                values[i] = near == 0 ? source.Next(1.5f) : targets[i] + source.Next(near == 1 ? 0.2f : 1.0e-6f);
                // Some values sit exactly one 0.1 step from the target, where the sum t ± step
                // decides between stepping and snapping.
                if (pick() % 6 == 0) values[i] = targets[i] + (pick() % 2 ? 0.1f : -0.1f);
            }
            // Three rounds in four use the posture step of 0.1.
            const float step = round % 4 == 0 ? source.Next(0.5f) : 0.1f;
            float expectedTargets[4], expectedValues[4];
            for (int i = 0; i < 4; ++i) {
                // Targets are clamped to [-1, 1]; a NaN fails both tests and stays NaN.
                const float t = targets[i] < -1.0f ? -1.0f : (targets[i] > 1.0f ? 1.0f : targets[i]);
                const float v = values[i];
                expectedTargets[i] = t;
                // The value moves one step toward the target and lands on it once within a step.
                // With t 0.5 and step 0.1, 0.2 goes to 0.3, and 0.45 snaps to 0.5.
                expectedValues[i] = v < t - step ? v + step : (v > t + step ? v - step : t);
            }
            // Both arrays are written in place: the clamped targets and the followed values.
            FollowPoseTargets(targets, values, step);
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(CanonicalBits(targets[i]), CanonicalBits(expectedTargets[i])) << "round " << round << " lane " << i;
                ASSERT_EQ(CanonicalBits(values[i]), CanonicalBits(expectedValues[i])) << "round " << round << " lane " << i;
            }
        }
    }
}

// The damping stage as plain scalar code, component by component.
void ScalarDamping(BikeBody& b) {
    // A bike not being ridden only loses 2% of the velocity of each particle in contact, per call.
    if (!b.riding) {
        for (int i = 0; i < 4; ++i) {
            Particle& p = b.body.particles[i];
            if (p.contactTimer != 0) Vec3Scale(&p.velocity, &p.velocity, 0.98f);
        }
        return;
    }
    const bool throttle = b.controls[kControlThrottle] != 0;
    const bool brake = b.controls[kControlBrake] != 0;
    const Vec3 sideAxis = b.side;
    const Vec3 forwardAxis = b.forward;
    // Wheels 0 and 1 each damp their own particle and the one two places on; only the wheel
    // particle's contact is checked.
    for (int wheel = 0; wheel < 2; ++wheel) {
        if (b.body.particles[wheel].contactTimer == 0) continue;
        float s, r;
        // Moving, throttle or brake: the surface's drags. At rest with no controls: a fixed side
        // drag of 0.5 and twice the roll drag.
        if (b.speedRatio150 > 0.05f || throttle || brake) {
            s = b.surface.sideDrag;
            r = b.surface.rollDrag;
            // Throttle halves roll drag below the current top speed and removes it at or above.
            if (throttle) r = b.speed < b.topSpeedNow ? r * 0.5f : 0.0f;
        } else {
            s = 0.5f;
            r = 2.0f * b.surface.rollDrag;
        }
        // wheelDrag holds roll then side for each wheel: indexes 0 and 1 for wheel 0, 2 and 3 for
        // wheel 1.
        s *= b.wheelDrag[wheel * 2 + 1];
        r *= b.wheelDrag[wheel * 2];
        // Both factors are clamped to [0, 1], so a drag of 3 removes the whole component and a
        // negative one removes none.
        s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        for (int index : {wheel, wheel + 2}) {
            Vec3& v = b.body.particles[index].velocity;
            // The side part goes first, and the forward dot is taken from the velocity already
            // damped sideways; with a unit side axis, s 0.4 and a side speed of 10, 4 is taken
            // off.
            const float vs = Vec3Dot(&v, &sideAxis) * s;
            v.x -= sideAxis.x * vs;
            v.y -= sideAxis.y * vs;
            v.z -= sideAxis.z * vs;
            const float vf = Vec3Dot(&v, &forwardAxis) * r;
            v.x -= forwardAxis.x * vf;
            v.y -= forwardAxis.y * vf;
            v.z -= forwardAxis.z * vf;
        }
    }
}

TEST(BikeStagePasses, DampingStageTakesOutTheLossesAsTheScalarComponents) {
    FlatGround ground;
    TestBike t(&ground);
    BikeBody& b = *t.bike;
    FloatSource source(3);
    std::mt19937 pick(11);
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (int round = 0; round < 50000; ++round) {
            // Seven rounds in eight the bike is ridden; the rest take the plain 2% path.
            b.riding = pick() % 8 != 0;
            b.controls[kControlThrottle] = pick() % 2;
            b.controls[kControlBrake] = pick() % 3 == 0;
            b.speedRatio150 = source.Next(1.0f);
            b.speed = source.Next(200.0f);
            b.topSpeedNow = source.Next(200.0f);
            b.surface.sideDrag = source.Next(1.0f);
            b.surface.rollDrag = source.Next(0.1f);
            // One drag in four is exactly 1; the rest reach up to 3, so the clamp to [0, 1] is
            // hit.
            for (float& d : b.wheelDrag) d = pick() % 4 == 0 ? 1.0f : source.Next(3.0f);
            // Unit axes as the frame stage leaves them, and any vectors at all.
            b.side = source.NextVec(1.0f);
            b.forward = source.NextVec(1.0f);
            // Three rounds in four normalise both axes.
            if (round % 4 != 0) {
                Vec3Normalize(&b.side);
                Vec3Normalize(&b.forward);
            }
            Vec3 expected[4];
            for (int i = 0; i < 4; ++i) {
                b.body.particles[i].contactTimer = static_cast<int32_t>(pick() % 3);
                b.body.particles[i].velocity = source.NextVec(150.0f);
            }
            // The same state through the scalar form: the particles' velocities are all it changes.
            std::vector<Particle> saved(b.body.particles, b.body.particles + 4);
            ScalarDamping(b);
            for (int i = 0; i < 4; ++i) {
                expected[i] = b.body.particles[i].velocity;
                b.body.particles[i] = saved[static_cast<size_t>(i)];
            }
            b.DampingStage();
            for (int i = 0; i < 4; ++i) {
                const Vec3& got = b.body.particles[i].velocity;
                ASSERT_EQ(CanonicalBits(got.x), CanonicalBits(expected[i].x)) << "round " << round << " particle " << i;
                ASSERT_EQ(CanonicalBits(got.y), CanonicalBits(expected[i].y)) << "round " << round << " particle " << i;
                ASSERT_EQ(CanonicalBits(got.z), CanonicalBits(expected[i].z)) << "round " << round << " particle " << i;
            }
        }
    }
}

// The quadrilateral test as plain scalar code: the side of each edge, then the three products.
float ScalarEdgeSide(const Vec3& p, const Vec3& from, const Vec3& to) {
    // The z components are ignored: this is the 2D cross product of the edge with the point's
    // offset from its start.
    const float ex = to.x - from.x, ey = to.y - from.y;
    // Positive on the left of the edge. From (0,0) to (1,0), the point (0,1) gives 0*-0 + 1*1 = 1.
    return (p.x - from.x) * -ey + (p.y - from.y) * ex;
}

bool ScalarPointInQuad(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const float side0 = ScalarEdgeSide(p, a, b), side1 = ScalarEdgeSide(p, b, c), side2 = ScalarEdgeSide(p, c, d),
                side3 = ScalarEdgeSide(p, d, a);
    // Inside only when all four sides share one strict sign, checked as three pairwise products. A
    // zero side, as on an edge or corner, or a product that underflows to zero, counts as outside.
    return side0 * side1 > 0.0f && side3 * side2 > 0.0f && side3 * side0 > 0.0f;
}

TEST(BikeStagePasses, PointInQuadDecidesAsTheScalarEdgeSides) {
    FloatSource source(91);
    std::mt19937 pick(5);
    int inside = 0, outside = 0;
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (int round = 0; round < 200000; ++round) {
            // Gate pairs as the route has them (two segments across the course), some of any values,
            // and points near them, on their corners and on their edges.
            const float across = std::uniform_real_distribution<float>(5.0f, 40.0f)(pick);
            const Vec3 base = source.NextVec(3000.0f);
            Vec3 corners[4] = {{base.x, base.y - across, 0.0f},
                               {base.x, base.y + across, 0.0f},
                               {base.x + 100.0f, base.y + across, 0.0f},
                               {base.x + 100.0f, base.y - across, 0.0f}};
            for (Vec3& c : corners) {
                // One corner in four is replaced by any vector, and half get up to 10 of jitter,
                // so the quads may be skewed or crossed.
                if (pick() % 4 == 0) c = source.NextVec(3000.0f);
                const Vec3 jitter = source.NextVec(10.0f);
                if (pick() % 2 == 0) Vec3Add(&c, &jitter, &c);
            }
            Vec3 p = source.NextVec(60.0f);
            Vec3Add(&p, &base, &p);
            const uint32_t where = pick() % 8;
            // On a corner, two of the sides are zero, so the point must come out outside.
            if (where == 0) p = corners[pick() % 4];
            if (where == 1) {  // on an edge, as far as rounding lets it
                const Vec3& from = corners[pick() % 4];
                const Vec3& to = corners[pick() % 4];
                const float f = std::uniform_real_distribution<float>(0.0f, 1.0f)(pick);
                p = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0.0f};
            }
            const bool expected = ScalarPointInQuad(p, corners[0], corners[1], corners[2], corners[3]);
            ASSERT_EQ(PointInQuad(p, corners[0], corners[1], corners[2], corners[3]), expected) << "round " << round;
            (expected ? inside : outside)++;
        }
    }
    // Of 400000 rounds, each answer has to come up more than 20000 times, so both branches are
    // exercised.
    EXPECT_GT(inside, 20000);
    EXPECT_GT(outside, 20000);
}

// The frame stage as the plain vector routines work it out, the fold test on the unit normals of all
// four corners; frameCheck is the dot of the first pair's.
void ScalarFrameAndContact(BikeBody& b, float* frameCheck) {
    const Particle* ps = b.body.particles;
    const Vec3 p0 = ps[0].position, p1 = ps[1].position, p2 = ps[2].position, p3 = ps[3].position;
    Vec3 u;
    // forward is the normalised p0-to-p1 edge; side is normal to forward and the p0-to-p2 edge; up
    // completes the frame.
    Vec3Sub(&p1, &p0, &b.forward);
    Vec3Normalize(&b.forward);
    Vec3Sub(&p2, &p0, &u);
    Vec3Cross(&b.forward, &u, &b.side);
    Vec3Normalize(&b.side);
    Vec3Cross(&b.side, &b.forward, &b.up);
    Vec3Normalize(&b.up);
    const auto cornerNormal = [](const Vec3& corner, const Vec3& next, const Vec3& previous) {
        Vec3 e1, e2, n;
        Vec3Sub(&next, &corner, &e1);
        Vec3Sub(&previous, &corner, &e2);
        Vec3Cross(&e1, &e2, &n);
        Vec3Normalize(&n);
        return n;
    };
    // Each corner's normal comes from the edges to its two neighbours; n0 with n3 and n1 with n2
    // are the diagonal pairs.
    const Vec3 n0 = cornerNormal(p0, p1, p2), n3 = cornerNormal(p3, p2, p1);
    const Vec3 n1 = cornerNormal(p1, p3, p0), n2 = cornerNormal(p2, p0, p3);
    *frameCheck = Vec3Dot(&n0, &n3);
    // Either diagonal pair pointing apart marks the frame as folded and stops the riding.
    if (*frameCheck < 0.0f || Vec3Dot(&n1, &n2) < 0.0f) b.riding = 0;

    b.lastContactBits = b.contactBits;
    // Bit 1 is particle 0's contact, bit 2 particle 1's.
    b.contactBits = (ps[0].contactTimer != 0 ? 1u : 0u) + (ps[1].contactTimer != 0 ? 2u : 0u);
    // The count starts again at each change between no contact and some contact, and otherwise
    // counts up, stopping at 1000000.
    if ((b.contactBits == 0) != (b.lastContactBits == 0)) {
        b.contactSteps = 0;
    } else if (b.contactSteps < 1000000) {
        ++b.contactSteps;
    }
    Vec3 sumP = {0.0f, 0.0f, 0.0f};
    Vec3 sumV = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        Vec3Add(&sumP, &ps[i].position, &sumP);
        Vec3Add(&sumV, &ps[i].velocity, &sumV);
    }
    // centre is the mean position; the mean velocity is put in newMean first, because the old one
    // is still needed.
    Vec3Scale(&sumP, &b.centre, 0.25f);
    Vec3 newMean;
    Vec3Scale(&sumV, &newMean, 0.25f);
    Vec3Sub(&newMean, &b.meanVelocity, &b.acceleration);
    // The change in mean velocity, scaled by 100: a mean of 10 going to 12 gives an acceleration
    // of 200.
    Vec3Scale(&b.acceleration, &b.acceleration, 100.0f);
    b.meanVelocity = newMean;
    // An acceleration of more than 1500 along forward, either way, stops the riding.
    if (std::fabs(Vec3Dot(&b.acceleration, &b.forward)) > 1500.0f) b.riding = 0;
    if (b.contactBits != 0) {
        Vec3 flat;
        // flat is forward minus its part along the ground normal; speed on the ground is particle
        // 0's velocity along it.
        Vec3Scale(&b.groundNormal, &flat, Vec3Dot(&b.forward, &b.groundNormal));
        Vec3Sub(&b.forward, &flat, &flat);
        Vec3Normalize(&flat);
        b.speed = Vec3Dot(&ps[0].velocity, &flat);
    } else {
        // In the air, speed is the length of the mean velocity, so it is never negative.
        b.speed = Vec3Length(&b.meanVelocity);
    }
    b.speedRatio150 = b.speed / 150.0f;
    b.absSpeedRatio150 = std::fabs(b.speedRatio150);
    b.speedRatio = b.speed / b.topSpeed;
    b.absSpeedRatio = std::fabs(b.speedRatio);
    if (!b.riding) {
        b.LimitVelocitySpread(20.0f, 0.0f);
    } else if (b.contactBits == 0) {
        // In the air, air attitude is used only with the first analog mode set, airAssist exactly
        // 1 and a route; otherwise the velocity spread is limited to 10.
        if (b.analogModes[0] != 0 && b.params.airAssist == 1 && b.hasRoute) {
            b.ApplyAirAttitude(b.analogLevels[1] * -10.0f, b.analogLevels[0] * -10.0f, b.analogLevels[2] * -12.0f);
        } else {
            b.LimitVelocitySpread(10.0f, 0.0f);
        }
    }
}

// NaN components become the one quiet NaN that arithmetic makes. The square-root table reads a NaN's
// payload as if it were a number, and which of two NaN operands a sum passes on is the compiler's
// choice of operand order, for the plain routines too.
void OneNaN(Vec3& v) {
    for (float* f : {&v.x, &v.y, &v.z}) {
        if (std::isnan(*f)) *f = std::numeric_limits<float>::quiet_NaN();
    }
}

// Everything the frame stage writes, as bits.
std::vector<uint32_t> FrameStageResults(const BikeBody& b, float frameCheck) {
    // 40 values in a fixed order: 18 for the six frame vectors, 12 for the velocities, 6 floats
    // and 4 counts, so k in a failure names one value.
    std::vector<uint32_t> out;
    const auto add = [&out](const Vec3& v) {
        out.push_back(CanonicalBits(v.x));
        out.push_back(CanonicalBits(v.y));
        out.push_back(CanonicalBits(v.z));
    };
    for (const Vec3* v : {&b.forward, &b.side, &b.up, &b.centre, &b.meanVelocity, &b.acceleration}) add(*v);
    for (int i = 0; i < 4; ++i) add(b.body.particles[i].velocity);
    for (float f : {frameCheck, b.speed, b.speedRatio150, b.absSpeedRatio150, b.speedRatio, b.absSpeedRatio}) {
        out.push_back(CanonicalBits(f));
    }
    out.push_back(b.riding);
    out.push_back(b.contactBits);
    out.push_back(b.lastContactBits);
    out.push_back(static_cast<uint32_t>(b.contactSteps));
    return out;
}

// A bike on flat ground whose state a test sets at will.
class BikeStatePasses : public ::testing::Test {
protected:
    FlatGround ground;
    TestBike bike{&ground};
    // The bike the TestBike holds, shared by every test in the fixture.
    BikeBody& b = *bike.bike;
};

TEST_F(BikeStatePasses, FrameStageGivesThePlainVectorRoutinesResults) {
    FloatSource source(41);
    std::mt19937 pick(43);
    int folded = 0, intact = 0;
    for (int round = 0; round < 120000; ++round) {
        // The two roundings by turns, as frames and the code between them have them.
        RoundingScope scope(round % 2 == 0 ? FE_TOWARDZERO : FE_TONEAREST);
        // A bike's four corners (rear and front wheel, rear and front top) turned any way, bent a
        // little or a lot, some folded over or flat, some of any values.
        const Vec3 at = source.NextVec(4000.0f);
        const Vec3 along = source.NextVec(1.0f), across = source.NextVec(1.0f);
        // One bike in three is bent by up to 4, the rest by up to 0.3.
        const float bend = pick() % 3 == 0 ? 4.0f : 0.3f;
        // Corners sit 5 along and 3.5 across: rear and front wheels on the base line, the tops
        // above them.
        const Vec3 shape[4] = {{0, 0, 0}, {0, 5, 0}, {0, 0, 3.5f}, {0, 5, 3.5f}};
        for (int i = 0; i < 4; ++i) {
            Particle& p = b.body.particles[i];
            const Vec3 noise = source.NextVec(bend);
            p.position = {at.x + shape[i].y * along.x + shape[i].z * across.x + noise.x,
                          at.y + shape[i].y * along.y + shape[i].z * across.y + noise.y,
                          at.z + shape[i].y * along.z + shape[i].z * across.z + noise.z};
            // One corner in 40 is thrown anywhere up to 1e6.
            if (pick() % 40 == 0) p.position = source.NextVec(1.0e6f);
            p.velocity = source.NextVec(pick() % 4 == 0 ? 2000.0f : 80.0f);
            p.contactTimer = static_cast<int32_t>(pick() % 3);
        }
        // Swapping the two top corners twists the quad, to bring out folded frames.
        if (pick() % 10 == 0) std::swap(b.body.particles[2].position, b.body.particles[3].position);
        for (int i = 0; i < 4; ++i) {
            // NaNs are made into one NaN after the draws, so both passes start from the same bits.
            OneNaN(b.body.particles[i].position);
            OneNaN(b.body.particles[i].velocity);
        }
        // A duplicated corner gives a zero-length edge and a normal that cannot be normalised.
        if (pick() % 20 == 0) b.body.particles[3].position = b.body.particles[pick() % 3].position;
        if (pick() % 50 == 0) {  // all in one point, at negative zero: no frame, and sums of -0
            for (int i = 0; i < 4; ++i) {
                b.body.particles[i].position = {-0.0f, -0.0f, -0.0f};
                if (pick() % 2 == 0) b.body.particles[i].velocity = {-0.0f, -0.0f, -0.0f};
            }
        }
        b.meanVelocity = source.NextVec(80.0f);
        b.groundNormal = source.NextVec(1.0f);
        // Two rounds in three normalise the ground normal.
        if (round % 3 != 0) Vec3Normalize(&b.groundNormal);
        b.topSpeed = pick() % 8 == 0 ? source.Next(200.0f) : 110.0f;
        b.riding = pick() % 6 != 0;
        b.contactBits = pick() % 4;
        // One round in three starts the count at its cap of 1000000.
        b.contactSteps = static_cast<int32_t>(pick() % 3 == 0 ? 1000000 : pick() % 100);
        b.analogModes[0] = pick() % 2;
        b.params.airAssist = pick() % 3;
        b.hasRoute = pick() % 2;
        for (float& a : b.analogLevels) a = source.Next(1.0f);

        // Particles, riding, the contact fields and the mean velocity are read as well as written
        // by the stage, so they are saved here and put back before the second pass.
        std::vector<Particle> saved(b.body.particles, b.body.particles + 4);
        const uint8_t riding = b.riding;
        const uint32_t contactBits = b.contactBits;
        const int32_t contactSteps = b.contactSteps;
        const Vec3 meanVelocity = b.meanVelocity;
        float frameCheck = 0.0f;
        ScalarFrameAndContact(b, &frameCheck);
        const std::vector<uint32_t> expected = FrameStageResults(b, frameCheck);
        (frameCheck < 0.0f ? folded : intact)++;

        for (int i = 0; i < 4; ++i) b.body.particles[i] = saved[static_cast<size_t>(i)];
        b.riding = riding;
        b.contactBits = contactBits;
        b.contactSteps = contactSteps;
        b.meanVelocity = meanVelocity;
        b.FrameAndContactStage();
        // The stage's own frame check is compared in place of the scalar dot.
        const std::vector<uint32_t> got = FrameStageResults(b, b.FrameCheck());
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k], expected[k]) << "round " << round << " value " << k;
        }
    }
    // Both folded and intact frames have to come up often enough to test each path.
    EXPECT_GT(folded, 3000);
    EXPECT_GT(intact, 30000);
}

TEST_F(BikeStatePasses, StepKeepsTheAnalogLevelsAsThePlainClamp) {
    FloatSource source(13);
    std::mt19937 pick(17);
    // Just past each bound and the float just under 1, besides the bounds and signed zeros.
    const float kEdges[] = {-1.0f, 1.0f, -0.0f, 0.0f, 1.0000001f, -1.0000001f, 0.99999994f};
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (int round = 0; round < 5000; ++round) {
            float expected[5];
            for (int i = 0; i < 5; ++i) {
                const float a = pick() % 4 == 0 ? kEdges[pick() % 7] : source.Next(pick() % 2 ? 1.5f : 1.0e6f);
                b.analogLevels[i] = a;
                // A non-finite level is expected to become 0; the rest are clamped to [-1, 1].
                const float finite = std::isfinite(a) ? a : 0.0f;
                expected[i] = finite < -1.0f ? -1.0f : (finite > 1.0f ? 1.0f : finite);
            }
            b.Step();
            for (int i = 0; i < 5; ++i) {
                ASSERT_EQ(CanonicalBits(b.analogLevels[i]), CanonicalBits(expected[i])) << "round " << round << " level " << i;
            }
            // Every hundredth round the bike is reset with its own params, so the steps do not
            // pile up on one run.
            if (round % 100 == 0) b.Reset({0.0f, 0.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, b.params);
        }
    }
}

}  // namespace
}  // namespace kes
