#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/tests/FloatBits.h"
#include "game/world/chunk/ContactSubject.h"
#include "game/world/physics/GeneratedGround.h"
#include "game/world/rider/RiderBody.h"
#include "platform/sys/CrtRand.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

// A rider standing upright at (x, y) on the ground, scaled to the game's size (shoulders 1.2 apart).
void PoseUpright(RiderBody& r, const GroundQuery& g, float x, float y, float lift) {
    const float h = g.HeightAt(x, y);
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        const Vec3 s = kRiderRestShape[i];
        r.body.particles[i].position = {x + s.x * 0.2f, y, h + lift + (s.z + 13.0f) * 0.2f};
    }
    r.body.Reset();
    r.StartCrash();
}

int g_pains = 0;

struct RiderFixture : ::testing::Test {
    void SetUp() override {
        InitTrigTables();
        plat::SimSrand(1);
        g_pains = 0;
        RiderSounds() = RiderSoundHooks();
        RiderSounds().pain = [](void*, const Vec3&) { ++g_pains; };
    }
    void TearDown() override { RiderSounds() = RiderSoundHooks(); }
};

TEST_F(RiderFixture, ConstructorBuildsTheRestShapeAndSprings) {
    RiderBody r;
    ASSERT_TRUE(r.Ready());
    EXPECT_EQ(r.body.particles[1].mass, 4.0f);
    EXPECT_EQ(r.body.particles[12].mass, 1.0f);
    EXPECT_EQ(r.body.particles[10].position.z, -13.0f);
    EXPECT_EQ(r.body.timeStep, 0.001f);
    EXPECT_EQ(r.body.gravity.z, -30.0f);
    // The spring from shoulder to shoulder rests at their distance; limit springs start disabled.
    EXPECT_FLOAT_EQ(r.body.springs[0].restLength, 6.0f);
    EXPECT_EQ(r.body.springs[11].limitOnly, 1);
    EXPECT_EQ(r.body.springs[11].enabled, 0);
    EXPECT_EQ(r.body.springs[22].limitOnly, 0);
}

TEST_F(RiderFixture, StartCrashFindsJointsBentPastTheirLimits) {
    RiderBody r;
    // The rest shape: both arms straight out (cosine -1 at the shoulders and elbows: within the
    // limits), the knees straight, the legs spread (entry 9: cosine between the thighs above 0.7).
    r.StartCrash();
    EXPECT_EQ(r.contactPushTimer, kRiderContactPushTicks);
    EXPECT_EQ(r.bent[0], 0);
    EXPECT_EQ(r.bent[1], 0);
    const Vec3 t1 = {1 - 3, 0, -10 + 7}, t2 = {5 - 3, 0, -10 + 7};
    const float c = (t1.x * t2.x + t1.z * t2.z) / (std::sqrt(t1.x * t1.x + t1.z * t1.z) * std::sqrt(t2.x * t2.x + t2.z * t2.z));
    EXPECT_EQ(r.bent[9], c > 0.7f ? 1 : 0);
    // Fold the left forearm back onto the upper arm: the elbow is bent past -0.9.
    r.body.particles[4].position = {-1, 0, 0};
    r.StartCrash();
    EXPECT_EQ(r.bent[1], 1);
    const float l1 = r.body.springs[3].restLength, l2 = r.body.springs[4].restLength;
    EXPECT_NEAR(r.joints[1].limitLength, std::sqrt(l1 * l1 + l2 * l2 + 2 * 0.9f * l1 * l2), 1e-4);
}

TEST_F(RiderFixture, JointLimitSpringFollowsTheDistanceTable) {
    RiderBody r;
    r.StartCrash();
    const RiderJoint& j = r.joints[1];  // elbow: ends 0 and 4
    struct Case {
        float handX;
        bool bent;
        bool enabled;
    } cases[] = {{-6.0f, false, false}, {-1.0f, false, true}, {-1.0f, true, true}};
    for (const Case& c : cases) {
        r.body.particles[4].position = {c.handX, 0, 0};
        r.bent[1] = c.bent ? 1 : 0;
        r.bentLength[1] = 2.0f;
        r.UpdateJointLimits();
        const Spring& s = r.body.springs[j.limitSpring];
        EXPECT_EQ(s.enabled != 0, c.enabled) << c.handX;
        if (c.enabled) {
            EXPECT_EQ(s.minLength, c.bent ? 2.0f : j.limitLength);
        }
    }
    // A bent joint opened past its limit length loses the flag.
    r.bent[1] = 1;
    r.body.particles[4].position = {-6.0f, 0, 0};
    r.UpdateJointLimits();
    EXPECT_EQ(r.bent[1], 0);
}

TEST_F(RiderFixture, TenMillisecondsRunElevenTicksAndOneGroundPass) {
    FlatGround ground(-1000.0f);
    RiderBody r;
    r.ground = &ground;
    r.StartCrash();
    r.accumulator = 0.0f;
    int ticks = 0, passes = 0;
    r.accumulator += 10.0f * 1.1f;
    while (r.accumulator >= 1.0f) {
        r.accumulator -= 1.0f;
        const int before = r.groundDivider;
        r.Tick();
        ++ticks;
        if (r.groundDivider == 0 && before != 0) ++passes;
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_EQ(passes, 1);
}

TEST_F(RiderFixture, RestLengthsEaseToTheCrashLengths) {
    FlatGround ground(-1000.0f);
    RiderBody r;
    r.ground = &ground;
    r.StartCrash();
    float worst = 0.0f;
    for (uint32_t s = 0; s < kRiderEasedSprings; ++s)
        worst = std::fmax(worst, std::fabs(r.body.springs[s].restLength - kRiderCrashLengths[s]));
    const int needed = static_cast<int>(std::ceil(worst / 0.02f));
    for (int i = 0; i < needed + 1 && r.easing; ++i) r.Tick();
    EXPECT_EQ(r.easing, 0);
    for (uint32_t s = 0; s < kRiderEasedSprings; ++s) EXPECT_EQ(r.body.springs[s].restLength, kRiderCrashLengths[s]);
}

TEST_F(RiderFixture, AParticleAtRestUnderTheGroundStaysFinite) {
    FlatGround ground(0.0f);
    RiderBody r;
    r.ground = &ground;
    PoseUpright(r, ground, 0, 0, 0.0f);
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        r.body.particles[i].velocity = {0, 0, 0};
        r.body.particles[i].position.z = -0.5f;
    }
    r.GroundContact();
    EXPECT_TRUE(r.Finite());
    for (uint32_t i = 0; i < kRiderParticles; ++i) EXPECT_GE(r.body.particles[i].position.z, 0.5f);
    EXPECT_GT(g_pains, 0);
}

TEST_F(RiderFixture, GroundTakesAwayTheMotionIntoIt) {
    FlatGround ground(0.0f);
    RiderBody r;
    r.ground = &ground;
    PoseUpright(r, ground, 0, 0, 0.0f);
    Particle& limb = r.body.particles[8];
    limb.position.z = -0.2f;
    limb.velocity = {0, 0, -10};
    r.GroundContact();
    // The head-on fall into the ground is stopped, never sped up.
    EXPECT_GE(limb.velocity.z, -1e-3f);
}

TEST_F(RiderFixture, TumblesTenSecondsOnBumpyGroundWithoutFault) {
    RandomGround ground(7, 30.0f, 40.0f, true);
    RiderBody r;
    r.ground = &ground;
    PoseUpright(r, ground, 100, 100, 3.0f);
    for (uint32_t i = 0; i < kRiderParticles; ++i) r.body.particles[i].velocity = {60.0f, 20.0f, i < 3 ? 30.0f : 10.0f};
    float worstDepth = 0.0f;
    for (int tick = 0; tick < 11000; ++tick) {
        r.Tick();
        ASSERT_TRUE(r.Finite()) << tick;
        for (uint32_t i = 0; i < kRiderParticles; ++i) {
            const Vec3& p = r.body.particles[i].position;
            worstDepth = std::fmax(worstDepth, ground.HeightAt(p.x, p.y) - p.z);
        }
    }
    // The ground pass runs every 11 ticks and surface codes sink the level by up to 10.
    EXPECT_LT(worstDepth, 14.0f);
    const Vec3 v = r.MeanVelocity();
    EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 300.0f);
}

using test::Bits;

// Compares everything a step writes, bit for bit; names the first difference.
::testing::AssertionResult SameStepState(const RiderBody& a, const RiderBody& b) {
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        const Particle& pa = a.body.particles[i];
        const Particle& pb = b.body.particles[i];
        const float fa[9] = {pa.position.x, pa.position.y, pa.position.z, pa.velocity.x, pa.velocity.y,
                             pa.velocity.z, pa.force.x,    pa.force.y,    pa.force.z};
        const float fb[9] = {pb.position.x, pb.position.y, pb.position.z, pb.velocity.x, pb.velocity.y,
                             pb.velocity.z, pb.force.x,    pb.force.y,    pb.force.z};
        for (int k = 0; k < 9; ++k)
            if (Bits(fa[k]) != Bits(fb[k])) return ::testing::AssertionFailure() << "particle " << i << " value " << k;
    }
    for (uint32_t i = 0; i < kRiderSprings; ++i) {
        const Spring& sa = a.body.springs[i];
        const Spring& sb = b.body.springs[i];
        const float fa[5] = {sa.lastLength, sa.lastForce, sa.lastForce2, sa.minLength, sa.maxLength};
        const float fb[5] = {sb.lastLength, sb.lastForce, sb.lastForce2, sb.minLength, sb.maxLength};
        for (int k = 0; k < 5; ++k)
            if (Bits(fa[k]) != Bits(fb[k])) return ::testing::AssertionFailure() << "spring " << i << " value " << k;
        if (sa.enabled != sb.enabled) return ::testing::AssertionFailure() << "spring " << i << " enabled";
    }
    for (uint32_t j = 0; j < kRiderJoints; ++j)
        if (a.bent[j] != b.bent[j]) return ::testing::AssertionFailure() << "joint " << j << " bent";
    return ::testing::AssertionSuccess();
}

// The rider's own pass stands in for UpdateJointLimits and the generic step: over crashes thrown hard
// enough to reach the force and speed caps, with bent joints, outside pushes and ground contacts, both
// must agree bit for bit, in the frame's rounding mode.
TEST_F(RiderFixture, StepBodyGivesTheGenericStepBitForBit) {
    RandomGround ground(11, 30.0f, 40.0f, true);
    RiderBody generic, own;
    generic.ground = own.ground = &ground;
    plat::TowardZeroRounding rounding;
    for (int crash = 0; crash < 4; ++crash) {
        for (RiderBody* r : {&generic, &own}) {
            PoseUpright(*r, ground, 50.0f * crash, 30.0f, 2.0f);
            if (crash % 2 == 1) {
                r->body.particles[4].position = r->body.particles[2].position;  // a folded arm: a bent joint
                r->StartCrash();
            }
            const float speed = crash < 2 ? 40.0f : 400.0f;  // past the speed cap in the later crashes
            for (uint32_t i = 0; i < kRiderParticles; ++i)
                r->body.particles[i].velocity = {speed * (i % 3 == 0 ? 1.0f : -0.5f), 0.3f * speed, 20.0f - 3.0f * i};
        }
        ASSERT_TRUE(SameStepState(generic, own)) << "crash " << crash;
        for (int tick = 0; tick < 3000; ++tick) {
            // An outside push now and then, at times far past the force cap.
            const float push = tick % 50 == 0 ? 1.0e6f : (tick % 7 == 0 ? 300.0f : 0.0f);
            for (RiderBody* r : {&generic, &own}) r->body.AddForce(tick % kRiderParticles, push, -push, push * 0.5f);
            generic.UpdateJointLimits();
            generic.body.Step();
            own.StepBody();
            ASSERT_TRUE(SameStepState(generic, own)) << "crash " << crash << " tick " << tick;
            if (tick % 11 == 0) {
                // The ground pass draws random numbers: both draw the same ones.
                for (RiderBody* r : {&generic, &own}) {
                    plat::SimSrand(static_cast<uint32_t>(tick));
                    r->GroundContact();
                }
            }
        }
    }
}

// The same over random states far from a crash's: particles on top of each other (springs and joints
// of length zero), tiny and huge offsets, speeds and forces past the caps, joints bent or not with
// random held lengths and random force histories.
TEST_F(RiderFixture, StepBodyGivesTheGenericStepBitForBitFromExtremeStates) {
    RiderBody generic, own;
    std::mt19937 rng(4242);
    auto unit = [&rng] { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); };
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto sized = [&](float typical) {
        switch (pick(8)) {
            case 0: return 0.0f;
            case 1: return unit() * 1.0e-30f;
            case 2: return unit() * 1.0e15f;
            default: return unit() * typical;
        }
    };
    plat::TowardZeroRounding rounding;
    for (int c = 0; c < 3000; ++c) {
        // Every other case calm but fast: near the rest shape, small forces, speeds about the cap.
        const bool calm = c % 2 == 0;
        Vec3 position[kRiderParticles], velocity[kRiderParticles], force[kRiderParticles];
        for (uint32_t i = 0; i < kRiderParticles; ++i) {
            const Vec3 s = kRiderRestShape[i];
            if (calm) {
                position[i] = {s.x + 0.01f * unit(), 0.01f * unit(), s.z + 0.01f * unit()};
                velocity[i] = {300.0f * unit(), 300.0f * unit(), 300.0f * unit()};
                force[i] = {10.0f * unit(), 10.0f * unit(), 10.0f * unit()};
                continue;
            }
            position[i] = {s.x * 0.2f + sized(0.3f), sized(0.3f), s.z * 0.2f + sized(0.3f)};
            if (pick(6) == 0) position[i] = position[pick(static_cast<int>(i) + 1)];  // on another particle
            velocity[i] = {sized(100.0f), sized(100.0f), sized(500.0f)};
            force[i] = {sized(3000.0f), sized(3000.0f), sized(9000.0f)};
        }
        float history[kRiderSprings][3];
        for (auto& h : history) {
            h[0] = sized(2.0f);
            h[1] = calm ? 0.0f : sized(1000.0f);
            h[2] = calm ? 0.0f : sized(1000.0f);
        }
        uint8_t bent[kRiderJoints];
        float bentLength[kRiderJoints];
        for (uint32_t j = 0; j < kRiderJoints; ++j) {
            bent[j] = static_cast<uint8_t>(pick(2));
            bentLength[j] = 2.0f * unit() * unit();
        }
        for (RiderBody* r : {&generic, &own}) {
            for (uint32_t i = 0; i < kRiderParticles; ++i) r->body.particles[i].position = kRiderRestShape[i];
            r->body.Reset();
            r->StartCrash();
            for (uint32_t i = 0; i < kRiderParticles; ++i) {
                Particle& p = r->body.particles[i];
                p.position = position[i];
                p.velocity = velocity[i];
                p.force = force[i];
            }
            for (uint32_t k = 0; k < kRiderSprings; ++k) {
                Spring& sp = r->body.springs[k];
                if (!calm) sp.lastLength = history[k][0];  // else the rest length, from Reset
                sp.lastForce = history[k][1];
                sp.lastForce2 = history[k][2];
            }
            if (!calm) {
                for (uint32_t j = 0; j < kRiderJoints; ++j) r->bent[j] = bent[j], r->bentLength[j] = bentLength[j];
            }
        }
        for (int step = 0; step < 3; ++step) {
            generic.UpdateJointLimits();
            generic.body.Step();
            own.StepBody();
            ASSERT_TRUE(SameStepState(generic, own)) << "case " << c << " step " << step;
        }
    }
}

// The ground pass as one loop over the particles, each one's height, surface, level, cry of pain,
// normal and push in turn: RiderBody::GroundContact asks the heights and the normals four at a time
// and must give the same, bit for bit.
void GroundContactOneByOne(RiderBody& r) {
    const auto length = [](const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    const auto scaled = [](const Vec3& v, float s) { return Vec3{v.x * s, v.y * s, v.z * s}; };
    r.inWater = 0;
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        Particle& p = r.body.particles[i];
        if (p.contactTimer > 0 && --p.contactTimer == 0) p.contactNormal = {0.0f, 0.0f, 1.0f};
        const float groundHeight = r.ground->HeightAt(p.position.x, p.position.y);
        float level = groundHeight;
        const uint32_t s = r.ground->SurfaceAt(p.position.x, p.position.y);
        if (s < 145) {
            level += length(p.velocity) * (static_cast<float>(plat::SimRand()) / 32767.0f) / 50.0f + 0.5f;
        } else {
            if (i < 2 && p.position.z < level) {
                p.velocity = scaled(p.velocity, 0.98f);
                r.inWater = 1;
            }
            level -= static_cast<float>(s - 144) / 111.0f * 10.0f;
        }
        if (p.position.z >= level) continue;
        if (!r.inWater && RiderSounds().pain) RiderSounds().pain(r.soundOwner, p.position);
        p.contactTimer = kRiderContactTicks;
        Vec3 n;
        r.ground->NormalAt(p.position.x, p.position.y, groundHeight, &n);
        p.contactNormal = n;
        p.position.z = level;
        const float speed = length(p.velocity);
        const float into = n.x * p.velocity.x + n.y * p.velocity.y + n.z * p.velocity.z;
        if (speed > 0.0f && into < 0.0f) {
            const float share = std::fabs(into / speed);
            const float k = share * share * share * into;
            const Vec3 d = scaled(n, i < 3 ? k * 0.7f : k);
            p.velocity = {p.velocity.x - d.x, p.velocity.y - d.y, p.velocity.z - d.z};
        }
        if (i < 3) r.bodyContactCountdown = 0;
        const float v = length(p.velocity);
        p.velocity = scaled(p.velocity, 0.94f + 0.03f * std::min(v / 100.0f, 1.0f));
    }
    r.LimitVelocities(25.0f, 0.0f);
}

// What a cry of pain sees: where, and the body as the sound code reads it (the contact timers and the
// head's place).
std::vector<float> g_painLog;

void LogPain(void* owner, const Vec3& at) {
    const RiderBody& r = *static_cast<const RiderBody*>(owner);
    for (float v : {at.x, at.y, at.z, r.body.particles[2].position.x, r.body.particles[2].position.z})
        g_painLog.push_back(v);
    for (uint32_t i = 0; i < kRiderParticles; ++i) g_painLog.push_back(static_cast<float>(r.body.particles[i].contactTimer));
}

bool SameVector(const Vec3& a, const Vec3& b) { return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z); }

// Everything the ground pass writes.
::testing::AssertionResult SameGroundState(const RiderBody& a, const RiderBody& b) {
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        const Particle& pa = a.body.particles[i];
        const Particle& pb = b.body.particles[i];
        if (!SameVector(pa.position, pb.position) || !SameVector(pa.velocity, pb.velocity) ||
            !SameVector(pa.contactNormal, pb.contactNormal) || pa.contactTimer != pb.contactTimer)
            return ::testing::AssertionFailure() << "particle " << i;
    }
    if (!SameVector(a.meanVelocity, b.meanVelocity)) return ::testing::AssertionFailure() << "mean velocity";
    if (a.inWater != b.inWater || a.bodyContactCountdown != b.bodyContactCountdown)
        return ::testing::AssertionFailure() << "water or body contact";
    return ::testing::AssertionSuccess();
}

// The ground pass over random crashes on rolling ground with water: particles above, on and under the
// ground, still or fast, some with contacts counting down; the same random draws, cries and results
// as the loop one particle at a time, in the frame's rounding mode and the default one.
TEST_F(RiderFixture, GroundContactGivesTheOneByOnePassBitForBit) {
    RandomGround ground(23, 20.0f, 40.0f, true);
    RiderBody one, own;
    one.ground = own.ground = &ground;
    one.soundOwner = &one;
    own.soundOwner = &own;
    RiderSounds().pain = LogPain;
    std::mt19937 rng(515);
    auto unit = [&rng] { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); };
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int under = 0, cries = 0;
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        for (int c = 0; c < 3000; ++c) {
            const float x = 2000.0f * unit(), y = 2000.0f * unit();
            const float speed = pick(4) == 0 ? 0.0f : (pick(3) == 0 ? 250.0f : 20.0f);
            Particle start[kRiderParticles];
            for (uint32_t i = 0; i < kRiderParticles; ++i) {
                const Vec3 s = kRiderRestShape[i];
                Particle& p = start[i];
                p = one.body.particles[i];
                p.position = {x + s.x * 0.3f + unit(), y + unit(), 0.0f};
                p.position.z = ground.HeightAt(p.position.x, p.position.y) + (pick(3) == 0 ? 0.0f : 2.0f * unit());
                if (pick(10) == 0) p.position.z -= 10.0f;  // deep in a water level
                p.velocity = {speed * unit(), speed * unit(), speed * unit()};
                p.contactTimer = pick(3) == 0 ? pick(kRiderContactTicks + 1) : 0;
                p.contactNormal = {unit(), unit(), 1.0f};
            }
            const int seed = pick(1000);
            std::vector<float> logs[2];
            for (RiderBody* r : {&one, &own}) {
                for (uint32_t i = 0; i < kRiderParticles; ++i) r->body.particles[i] = start[i];
                r->bodyContactCountdown = 1;
                r->inWater = 1;
                plat::SimSrand(static_cast<uint32_t>(seed));
                g_painLog.clear();
                if (r == &one) {
                    GroundContactOneByOne(*r);
                } else {
                    r->GroundContact();
                }
                logs[r == &one ? 0 : 1] = g_painLog;
                g_painLog.push_back(static_cast<float>(plat::SimRand()));  // the generator's next draw
                logs[r == &one ? 0 : 1].push_back(g_painLog.back());
            }
            ASSERT_TRUE(SameGroundState(one, own)) << "round " << round << " case " << c;
            ASSERT_EQ(logs[0].size(), logs[1].size()) << "round " << round << " case " << c;
            for (size_t k = 0; k < logs[0].size(); ++k)
                ASSERT_EQ(Bits(logs[0][k]), Bits(logs[1][k])) << "round " << round << " case " << c << " cry " << k;
            for (uint32_t i = 0; i < kRiderParticles; ++i) under += own.body.particles[i].contactTimer == kRiderContactTicks;
            cries += static_cast<int>((logs[0].size() - 1) / (5 + kRiderParticles));
        }
    }
    // Every kind of particle was met often.
    EXPECT_GT(under, 20000);
    EXPECT_GT(cries, 5000);
}

TEST_F(RiderFixture, LimitVelocitiesShortensDeviationsAroundTheMean) {
    RiderBody r;
    for (uint32_t i = 0; i < kRiderParticles; ++i) r.body.particles[i].velocity = {10, 0, 0};
    r.body.particles[5].velocity = {10, 0, 130};
    const Vec3 mean = r.MeanVelocity();  // deviations are measured from the mean before the call
    r.LimitVelocities(25.0f, 0.0f);
    const Particle& p = r.body.particles[5];
    const float dev = std::sqrt((p.velocity.x - mean.x) * (p.velocity.x - mean.x) +
                                (p.velocity.z - mean.z) * (p.velocity.z - mean.z));
    EXPECT_NEAR(dev, 25.0f, 1e-3);
    const Vec3 mean2 = r.MeanVelocity();
    const float before = p.velocity.z - mean2.z;
    r.LimitVelocities(-1.0f, 0.5f);
    EXPECT_NEAR(r.body.particles[5].velocity.z - mean2.z, before * 0.5f, 1e-3);
}

TEST_F(RiderFixture, ObjectContactActsOnlyAfterThePushDelay) {
    RiderBody r;
    r.StartCrash();
    SectorObject other{};
    ObjectSphere own{}, theirs{};
    own.radius = theirs.radius = 1.0f;
    other.position = {1.5f, 0, 0};
    ContactInfo info{};
    info.ownIndex = 4;
    info.ownSphere = &own;
    info.other = &other;
    info.otherSphere = &theirs;
    RiderBodyContact(r, false, {0, 0, 0}, kContactObject, &info);
    EXPECT_EQ(r.forceCountdown[4], 0);
    r.contactPushTimer = 0;
    RiderBodyContact(r, false, {0, 0, 0}, kContactObject, &info);
    EXPECT_EQ(r.forceCountdown[4], kRiderContactTicks);
    EXPECT_LT(r.contactForce[4].x, 0.0f);  // pushed away from the other sphere
}

// An object's push acts on the ticks whose countdown still runs once counted down: two of three here.
TEST_F(RiderFixture, ContactForceActsWhileItsCountdownRuns) {
    RiderBody pushed, still;
    for (RiderBody* r : {&pushed, &still}) r->StartCrash();
    pushed.forceCountdown[4] = 3;
    pushed.contactForce[4] = {1000.0f, 0.0f, 0.0f};
    plat::TowardZeroRounding rounding;
    float gained[3];
    for (int tick = 0; tick < 3; ++tick) {
        const float before = pushed.body.particles[4].velocity.x - still.body.particles[4].velocity.x;
        pushed.Tick();
        still.Tick();
        gained[tick] = pushed.body.particles[4].velocity.x - still.body.particles[4].velocity.x - before;
        EXPECT_EQ(pushed.forceCountdown[4], 2 - tick);
    }
    // 1000 x 0.001 s on a mass of 1, less what the springs take back once the hand has moved.
    EXPECT_GT(gained[0], 0.9f);
    EXPECT_GT(gained[1], 0.5f);
    EXPECT_LT(gained[2], 0.0f);
}

TEST_F(RiderFixture, FaceContactPushesOutAndSlows) {
    RiderBody r;
    r.StartCrash();
    Particle& p = r.body.particles[2];
    p.position = {0, 0, 0.5f};
    p.velocity = {0, 0, -10};
    SurfaceContact c;
    c.sphereIndex = 2;
    c.point = {0, 0, 0};
    c.normal = {0, 0, 1};
    RiderBodyContact(r, false, {0, 0, 0}, kContactFace, &c);
    EXPECT_FLOAT_EQ(p.position.z, 1.0f);
    EXPECT_NEAR(p.velocity.z, (-10.0f - 2.0f) * 0.98f, 1e-4);
    EXPECT_EQ(r.bodyContactCountdown, 1);
    EXPECT_EQ(g_pains, 1);
}

}  // namespace
}  // namespace kes
