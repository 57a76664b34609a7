#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "game/core/maths/tests/FloatBits.h"
#include "game/world/physics/tests/BikeTestSupport.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

using test::Bits;
using test::SameBits;

// Compares everything the particles' step writes; names the first difference.
::testing::AssertionResult SameStepState(const BikeBody& a, const BikeBody& b) {
    for (uint32_t i = 0; i < 4; ++i) {
        const Particle& pa = a.body.particles[i];
        const Particle& pb = b.body.particles[i];
        const float fa[9] = {pa.position.x, pa.position.y, pa.position.z, pa.velocity.x, pa.velocity.y,
                             pa.velocity.z, pa.force.x,    pa.force.y,    pa.force.z};
        const float fb[9] = {pb.position.x, pb.position.y, pb.position.z, pb.velocity.x, pb.velocity.y,
                             pb.velocity.z, pb.force.x,    pb.force.y,    pb.force.z};
        for (int k = 0; k < 9; ++k)
            if (!SameBits(fa[k], fb[k]))
                return ::testing::AssertionFailure() << "particle " << i << " value " << k << ": " << fa[k] << " / "
                                                     << fb[k];
    }
    for (uint32_t i = 0; i < 8; ++i) {
        const Spring& sa = a.body.springs[i];
        const Spring& sb = b.body.springs[i];
        const float fa[4] = {sa.lastLength, sa.lastForce, sa.lastForce2, sa.restLength};
        const float fb[4] = {sb.lastLength, sb.lastForce, sb.lastForce2, sb.restLength};
        for (int k = 0; k < 4; ++k)
            if (!SameBits(fa[k], fb[k]))
                return ::testing::AssertionFailure() << "spring " << i << " value " << k << ": " << fa[k] << " / "
                                                     << fb[k];
    }
    return ::testing::AssertionSuccess();
}

// Random states of every kind the step may meet: a frame near its rest shape or bent far from it
// (the suspension limit springs inside their travel and past either end), particles on top of each
// other, speeds and forces past their caps, huge and non-finite values, the brake's stop of slow
// wheels, and scales other than one half.
class StateMaker : public TestDraws {
public:
    explicit StateMaker(uint32_t seed) : TestDraws(seed) {}

    // A value of a size picked from small to huge, now and then not finite.
    float Wild(float typical) {
        switch (Pick(12)) {
            case 0: return Unit() * 1.0e20f;
            case 1: return std::numeric_limits<float>::infinity() * (Unit() < 0.0f ? -1.0f : 1.0f);
            case 2: return std::numeric_limits<float>::quiet_NaN();
            case 3: return 0.0f;
            case 4: return Unit() * 1.0e-40f;  // denormal
            default: return Unit() * typical;
        }
    }
    Vec3 Vector(float typical, bool wild) {
        if (!wild) return {Unit() * typical, Unit() * typical, Unit() * typical};
        return {Wild(typical), Wild(typical), Wild(typical)};
    }

    struct State {
        Vec3 position[4], velocity[4], force[4];
        float lastLength[8], lastForce[8], lastForce2[8], restLength[8];
        int32_t contactTimer[4];
        uint8_t brake, left, right;
        uint32_t contactBits;
        float scale, invScale;
    };

    State Make(const BikeBody& rest) {
        State s;
        const bool wild = Pick(4) == 0;
        const float bend = Pick(3) == 0 ? 3.0f : 0.6f;  // the travel limits lie 1 and 0.75 from rest
        const float speed = Pick(3) == 0 ? 400.0f : 30.0f;
        const float push = Pick(3) == 0 ? 20000.0f : 500.0f;
        for (int i = 0; i < 4; ++i) {
            const Vec3 d = Vector(bend, wild);
            const Vec3& p = rest.body.particles[i].position;
            s.position[i] = {p.x + d.x, p.y + d.y, p.z + d.z};
            s.velocity[i] = Pick(5) == 0 ? Vector(4.0f, false) : Vector(speed, wild);
            s.force[i] = Vector(push, wild);
            s.contactTimer[i] = Pick(2) * 5;
        }
        if (Pick(8) == 0) s.position[2] = s.position[0];  // a suspension of length zero
        if (Pick(8) == 0) s.position[1] = s.position[0];
        for (int k = 0; k < 8; ++k) {
            const Spring& r = rest.body.springs[k];
            s.restLength[k] = r.restLength * (1.0f + 0.1f * Unit());
            s.lastLength[k] = wild ? Wild(r.restLength) : r.restLength + Unit();
            s.lastForce[k] = wild ? Wild(2000.0f) : Unit() * 2000.0f;
            s.lastForce2[k] = wild ? Wild(2000.0f) : Unit() * 2000.0f;
        }
        s.brake = static_cast<uint8_t>(Pick(3) != 0);
        s.left = static_cast<uint8_t>(Pick(6) == 0);
        s.right = static_cast<uint8_t>(Pick(6) == 0);
        s.contactBits = static_cast<uint32_t>(Pick(4));
        const float scales[4][2] = {{0.5f, 2.0f}, {0.5f, 2.0f}, {0.25f, 4.0f}, {0.3f, 3.3f}};
        const int k = Pick(4);
        s.scale = scales[k][0];
        s.invScale = scales[k][1];
        return s;
    }

    static void Apply(const State& s, BikeBody& b) {
        for (int i = 0; i < 4; ++i) {
            Particle& p = b.body.particles[i];
            p.position = s.position[i];
            p.velocity = s.velocity[i];
            p.force = s.force[i];
            p.contactTimer = s.contactTimer[i];
        }
        for (int k = 0; k < 8; ++k) {
            Spring& sp = b.body.springs[k];
            sp.lastLength = s.lastLength[k];
            sp.lastForce = s.lastForce[k];
            sp.lastForce2 = s.lastForce2[k];
            sp.restLength = s.restLength[k];
        }
        b.controls[kControlBrake] = s.brake;
        b.controls[kControlLeft] = s.left;
        b.controls[kControlRight] = s.right;
        b.contactBits = s.contactBits;
        b.scale = s.scale;
        b.invScale = s.invScale;
    }
};

// The bike's own pass stands in for the generic body's step with the scaling and the brake's stop
// around it: over many random and extreme states, each stepped a few times with fresh pushes, both
// must agree bit for bit, in the frame's rounding mode and in the default one.
TEST(BikeStep, OwnPassGivesTheGenericStepBitForBit) {
    FlatGround ground;
    TestBike generic(&ground), own(&ground);
    const TestBike rest(&ground);
    StateMaker maker(20240611);
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        for (int c = 0; c < 4000; ++c) {
            const StateMaker::State s = maker.Make(*rest.bike);
            StateMaker::Apply(s, *generic.bike);
            StateMaker::Apply(s, *own.bike);
            for (int step = 0; step < 4; ++step) {
                generic.bike->StepParticlesGeneric();
                own.bike->StepParticles();
                ASSERT_TRUE(SameStepState(*generic.bike, *own.bike)) << "round " << round << " case " << c << " step "
                                                                     << step;
                const Vec3 push = maker.Vector(step == 2 ? 8000.0f : 300.0f, false);
                const int at = maker.Pick(4);
                generic.bike->body.AddForce(at, push.x, push.y, push.z);
                own.bike->body.AddForce(at, push.x, push.y, push.z);
            }
        }
    }
}

// The states a ridden bike passes through: each step's particles and springs, with pushes of the
// size the stages give, through either pass.
TEST(BikeStep, RiddenStatesAgreeThroughEitherPass) {
    RandomGround ground(5, 20.0f, 30.0f, true);
    TestBike ridden(&ground), generic(&ground), own(&ground);
    StateMaker maker(77);
    plat::TowardZeroRounding rounding;
    for (int step = 0; step < 4000; ++step) {
        BikeBody& r = *ridden.bike;
        r.controls[kControlThrottle] = static_cast<uint8_t>(step % 400 < 300);
        r.controls[kControlBrake] = static_cast<uint8_t>(step % 400 >= 300);
        r.controls[kControlLeft] = static_cast<uint8_t>(step % 500 > 420);
        r.Step();
        for (TestBike* t : {&generic, &own}) {
            BikeBody& b = *t->bike;
            for (int i = 0; i < 4; ++i) b.body.particles[i] = r.body.particles[i];
            for (int k = 0; k < 8; ++k) b.body.springs[k] = r.body.springs[k];
            b.controls[kControlBrake] = static_cast<uint8_t>(step % 400 >= 300);
            b.contactBits = r.contactBits;
        }
        for (int i = 0; i < 4; ++i) {
            const Vec3 push = maker.Vector(200.0f, false);
            generic.bike->body.AddForce(i, push.x, push.y, push.z);
            own.bike->body.AddForce(i, push.x, push.y, push.z);
        }
        generic.bike->StepParticlesGeneric();
        own.bike->StepParticles();
        ASSERT_TRUE(SameStepState(*generic.bike, *own.bike)) << step;
    }
}

}  // namespace
}  // namespace kes
