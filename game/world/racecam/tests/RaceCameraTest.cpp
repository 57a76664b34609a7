/*
 * Tests of the race camera, run against a small world: a fixture sets up a ground, a main camera
 * updated by UpdateRaceCamera, and one computer racer that the camera follows. Each test sets key
 * latches or rig fields, advances frames through UpdateObjects, and reads back the camera state,
 * the chase rig or its view matrix. Derived fixtures replace the ground before the base SetUp
 * runs, because SetUp hands the ground pointer to the race context. Other tests call the chase rig
 * steps and the hat decoding directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/camera/Camera.h"
#include "game/core/maths/FastMath.h"
#include "game/core/maths/tests/ExtremeFloats.h"
#include "game/world/chunk/ChunkStream.h"
#include "game/world/chunk/MemoryPack.h"
#include "game/world/maps/CameraZones.h"
#include "game/world/physics/GeneratedGround.h"
#include "game/world/racecam/RaceCamera.h"
#include "game/world/racer/Racer.h"
#include "game/world/rider/RiderBody.h"
#include "platform/sys/CrtRand.h"

namespace kes {
namespace {

struct CameraScene : ::testing::Test {
    void SetUp() override {
        InitTrigTables();
        const float box[6] = {-20000, -20000, -20000, 20000, 20000, 20000};
        InitObjects(0, 1, 1, 1, box);
        // The race context, racer hooks, camera state and key latches are all globals, so each one
        // is reset here and again in TearDown. That keeps one test's latched keys or hooks from
        // reaching the next test.
        RaceContext() = RaceContextData();
        RaceContext().ground = ground.get();
        RacerHooks() = RacerHookTable();
        ResetRaceCamera();
        RaceCamKeys() = RaceCameraKeys();
        // CreateCamera reports success with 0. The update function passed here is the one later
        // swapped by the intro test.
        ASSERT_EQ(CreateCamera(&camera, "Main Camera", UpdateRaceCamera), 0);
        SetViewportSize(640, 480);
        SetActiveCamera(camera);
        RacerDesc d;
        d.kind = kRacerComputer;
        d.startX = 200;
        d.startY = 200;
        racer = CreateRacer(&d);
        ASSERT_NE(racer, nullptr);
        SetRaceCameraTarget(racer);
    }
    void TearDown() override {
        // Teardown runs in reverse: the camera target is cleared before its racer is destroyed,
        // and the active camera is cleared before the camera itself.
        SetRaceCameraTarget(nullptr);
        DestroyRacer(racer);
        SetActiveCamera(nullptr);
        DestroyCamera(camera);
        CameraZonesFree();
        FreeObjects();
        RaceContext() = RaceContextData();
        RacerHooks() = RacerHookTable();
    }
    // Each call is one scheduler pass of ms milliseconds, 10 by default. So 100 frames stand for
    // one second.
    void Frame(uint32_t ms = 10) { UpdateObjects(ms, 0); }
    // The eye is read from the translation entries 12 to 14 of the rig's view matrix, and the
    // forward direction below from entries 4 to 6.
    Vec3 CameraEye() const { return {ChaseRig().view.m[12], ChaseRig().view.m[13], ChaseRig().view.m[14]}; }
    Vec3 CameraForward() const { return {ChaseRig().view.m[4], ChaseRig().view.m[5], ChaseRig().view.m[6]}; }

    // Defaults to flat ground at height 0. BumpyCamera and HollowCamera assign their own ground
    // before calling CameraScene::SetUp.
    std::unique_ptr<GroundQuery> ground = std::make_unique<FlatGround>(0.0f);
    SceneCamera* camera = nullptr;
    RacerRecord* racer = nullptr;
};

TEST_F(CameraScene, KeypadZeroCyclesTheFirstThreeModesAndEnterTogglesFreeOrbit) {
    RaceCamState().mode = 0;
    // Starting in mode 0, each press of the next-mode key steps through modes 0 to 2 and wraps:
    // 0→1→2→0→1.
    const int32_t cycle[] = {1, 2, 0, 1};
    for (int32_t want : cycle) {
        RaceCamKeys().nextMode = 1;
        Frame();
        EXPECT_EQ(RaceCamState().mode, want);
        EXPECT_EQ(RaceCamKeys().nextMode, 0u);  // the camera clears a latched key
        EXPECT_EQ(RaceCamState().displayTimer, 2000);  // counted down before the keys
    }
    // The free-orbit key enters mode 4 and turns off the rig's follow mode. Pressing it again
    // returns to the mode held before, which is 1 after the cycle above.
    RaceCamKeys().freeOrbit = 1;
    Frame();
    EXPECT_EQ(RaceCamState().mode, 4);
    EXPECT_EQ(ChaseRig().followMode, 0);
    RaceCamKeys().freeOrbit = 1;
    Frame();
    EXPECT_EQ(RaceCamState().mode, 1);
    // From free orbit keypad 0 goes back to the saved mode.
    RaceCamState().mode = 2;
    RaceCamKeys().freeOrbit = 1;
    Frame();
    RaceCamKeys().nextMode = 1;
    Frame();
    EXPECT_EQ(RaceCamState().mode, 2);
}

// A key held over many 10 ms frames moves its value until it is clamped. 100 frames are enough to
// reach kMinZoom, and 400 to reach kMaxZoom.
TEST_F(CameraScene, ZoomPitchAndYawStayInTheirRanges) {
    RaceCamState().mode = 1;
    RaceCamKeys().zoomIn = 1;
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_EQ(RaceCamState().distance[0], kMinZoom);
    RaceCamKeys().zoomIn = 0;
    RaceCamKeys().zoomOut = 1;
    for (int i = 0; i < 400; ++i) Frame();
    EXPECT_EQ(RaceCamState().distance[0], kMaxZoom);
    RaceCamKeys().zoomOut = 0;
    RaceCamKeys().pitchUp = 1;
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(RaceCamState().pitch, kMaxPitch);
    RaceCamKeys().pitchUp = 0;
    RaceCamKeys().pitchDown = 1;
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(RaceCamState().pitch, -kMaxPitch);
    RaceCamKeys().pitchDown = 0;
    // The expected range shows that one step to the right lands within 0.03 below 2π. The yaw is
    // wrapped into [0, 2π) rather than left negative.
    RaceCamKeys().yawRight = 1;
    Frame();
    EXPECT_GT(RaceCamState().yaw, kTwoPi - 0.03f);
    EXPECT_LT(RaceCamState().yaw, kTwoPi);
}

// Hat angles run clockwise from up in hundredths of a degree: 4500 is up and right, and 22500 is
// down and left. The all-ones value gives no direction at all.
TEST(RaceCameraHat, DirectionsOfTheHatAngle) {
    const struct {
        uint32_t angle;
        bool up, right, down, left;
    } cases[] = {{0, true, false, false, false},      {4500, true, true, false, false},
                 {13500, false, true, true, false},   {22500, false, false, true, true},
                 {31500, true, false, false, true},   {0xFFFFFFFFu, false, false, false, false}};
    for (const auto& c : cases) {
        // The output order is up, right, down, left.
        bool d[4];
        HatDirections(c.angle, d);
        EXPECT_EQ(d[0], c.up) << c.angle;
        EXPECT_EQ(d[1], c.right) << c.angle;
        EXPECT_EQ(d[2], c.down) << c.angle;
        EXPECT_EQ(d[3], c.left) << c.angle;
    }
}

TEST(ChaseRigSteps, StepZeroSnapsAndStepsEaseGeometrically) {
    ChaseCamDefaults();
    ChaseRig().eye = {0, 0, 0};
    ChaseRig().target = {0, 0, 0};
    ChaseCamSetGoal({100, 0, 0}, {0, 50, 0});
    ChaseCamStep(10);
    // With the default easings, each step leaves 0.98 of the eye's gap and 0.4 of the target's
    // gap. After 10 steps that is 100·0.98¹⁰ ≈ 81.7 for the eye and 50·0.4¹⁰ ≈ 0.0052 for the
    // target.
    EXPECT_NEAR(100.0f - ChaseRig().eye.x, 100.0f * std::pow(0.98f, 10.0f), 1e-3);
    EXPECT_NEAR(50.0f - ChaseRig().target.y, 50.0f * std::pow(0.4f, 10.0f), 1e-3);
    // A step count of zero snaps the eye and target exactly onto their goals.
    ChaseCamStep(0);
    EXPECT_EQ(ChaseRig().eye.x, 100.0f);
    EXPECT_EQ(ChaseRig().target.y, 50.0f);
}

// The rig's steps in SSE lanes against the component-by-component easing they stand for: random
// rigs, dead zones and easings with now and then a zero, huge, infinite or NaN value, in both
// roundings, every component bit for bit.
TEST(ChaseRigSteps, LanesEaseAsTheComponentWorkingBitForBit) {
    const auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto length = [](Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); };
    const auto ease = [](Vec3 p, Vec3 d, float e) { return Vec3{p.x + d.x * e, p.y + d.y * e, p.z + d.z * e}; };
    test::ExtremeFloats random{808};
    // Compares bit for bit, so −0 and +0 differ, but any two NaNs count as equal whatever their
    // payload.
    const auto same = [](Vec3 a, Vec3 b) {
        const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
        for (int k = 0; k < 3; ++k)
            if (std::bit_cast<uint32_t>(x[k]) != std::bit_cast<uint32_t>(y[k]) && !(std::isnan(x[k]) && std::isnan(y[k])))
                return false;
        return true;
    };
    // The rounding mode is set for each pass and restored afterwards, so later tests run under the
    // saved mode.
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        for (int n = 0; n < 5000; ++n) {
            ChaseCam& rig = ChaseRig();
            rig.eye = {random.Value(500.0f), random.Value(500.0f), random.Value(50.0f)};
            rig.target = {random.Value(500.0f), random.Value(500.0f), random.Value(50.0f)};
            rig.goalEye = {random.Value(500.0f), random.Value(500.0f), random.Value(50.0f)};
            rig.goalTarget = {random.Value(500.0f), random.Value(500.0f), random.Value(50.0f)};
            // At the goal already: a length of 0 against a dead zone of 0.
            if (random.Next() % 6 == 0) rig.goalEye = rig.eye;
            if (random.Next() % 6 == 0) rig.goalTarget = rig.target;
            // A dead zone is nonzero in about one case in three. Otherwise it is 0, which
            // exercises the zero-length case set up above.
            rig.eyeDeadZone = random.Next() % 3 == 0 ? random.Value(5.0f) : 0.0f;
            rig.targetDeadZone = random.Next() % 3 == 0 ? random.Value(5.0f) : 0.0f;
            rig.eyeEasing = random.Value(1.0f);
            rig.targetEasing = random.Value(1.0f);
            Vec3 eye = rig.eye, target = rig.target;
            const uint32_t steps = 1 + random.Next() % 12;
            for (uint32_t i = 0; i < steps; ++i) {
                const Vec3 d = sub(rig.goalEye, eye);
                // The comparison is strict, so a zero gap against a dead zone of 0 does not move
                // (0 > 0 is false). A NaN length fails the test too, so the point stays where it
                // is.
                if (length(d) > rig.eyeDeadZone) eye = ease(eye, d, rig.eyeEasing);
                const Vec3 t = sub(rig.goalTarget, target);
                if (length(t) > rig.targetDeadZone) target = ease(target, t, rig.targetEasing);
            }
            ChaseCamStep(steps);
            ASSERT_TRUE(same(rig.eye, eye)) << "case " << n;
            ASSERT_TRUE(same(rig.target, target)) << "case " << n;
        }
        std::fesetround(saved);
    }
    // Puts the global rig back to its defaults, so fixture tests after this one do not inherit
    // random easings or dead zones.
    ChaseCamDefaults();
}

struct BumpyCamera : CameraScene {
    void SetUp() override {
        // Set before the base SetUp, which copies ground.get() into the race context.
        ground = std::make_unique<RandomGround>(5, 40.0f, 30.0f);
        CameraScene::SetUp();
    }
};

TEST_F(BumpyCamera, NearPlaneStaysAboveTheGroundOverRandomPoses) {
    plat::CrtSrand(3);
    // CrtRand's range divided by 32767 maps each draw into [0, 1].
    const auto rnd = [] { return static_cast<float>(plat::CrtRand()) / 32767.0f; };
    float worst = 1e9f;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 target = {rnd() * 2000.0f, rnd() * 2000.0f, 0.0f};
        const float gt = ground->HeightAt(target.x, target.y);
        const Vec3 eye = {target.x + (rnd() - 0.5f) * 60.0f, target.y + (rnd() - 0.5f) * 60.0f,
                          gt + (rnd() - 0.7f) * 40.0f};
        ChaseCamDefaults();
        // Alternates the two follow modes across poses.
        ChaseRig().followMode = (i % 2) ? 1 : 0;
        ChaseCamInit(eye, {target.x, target.y, gt + rnd() * 10.0f});
        Matrix4 m;
        ChaseCamUpdate(&m);
        Vec3 corners[4];
        ASSERT_EQ(GetNearPlaneCorners(&m, corners), 0);
        // worst keeps the smallest margin of any near-plane corner above a clearance of 2 over the
        // ground. The expectation allows only rounding error below it.
        for (const Vec3& c : corners) worst = std::fmin(worst, c.z - (ground->HeightAt(c.x, c.y) + 2.0f));
    }
    EXPECT_GE(worst, -1e-3f);
}

TEST_F(BumpyCamera, FollowingARacerKeepsTheNearPlaneAboveTheGround) {
    RaceCamState().mode = 1;
    for (int i = 0; i < 300; ++i) {
        // Throttle is reapplied every frame, and the near plane is checked on every one of the 300
        // frames, not only at the end.
        racer->bike->controls[kControlThrottle] = 1;
        Frame();
        Vec3 corners[4];
        ASSERT_EQ(GetNearPlaneCorners(&ChaseRig().view, corners), 0);
        for (const Vec3& c : corners) ASSERT_GE(c.z, ground->HeightAt(c.x, c.y) + 2.0f - 1e-3f) << i;
    }
}

// A round hollow: flat within 8 of where the racer stands (200, 200), a smooth ring-shaped crest 30
// high at 14 from it, flat again from 20 on, where the chase eye stands 35 behind the rider.
class HollowGround : public GroundQuery {
public:
    // The ring is one cosine period over r from 8 to 20. At r = 14 the angle is (14−8)·2π/12 = π,
    // so the height is 15·(1−(−1)) = 30. At r = 8 and r = 20 the height is 0.
    float HeightAt(float x, float y) const override {
        const float r = std::hypot(x - 200.0f, y - 200.0f);
        if (r <= 8.0f || r >= 20.0f) return 0.0f;
        return 15.0f * (1.0f - std::cos((r - 8.0f) * 6.2831853f / 12.0f));
    }
};

struct HollowCamera : CameraScene {
    void SetUp() override {
        ground = std::make_unique<HollowGround>();
        CameraScene::SetUp();
    }
};

// Once the rider lies in the hollow, the chase eye stands over the flat beyond the crest: it rises
// until it sees the rider over the crest instead of looking into the hillside.
TEST_F(HollowCamera, AfterAFallTheChaseEyeSeesTheRiderOverTheCrest) {
    RaceCamState().mode = 1;
    RaceCamState().distance[0] = 35.0f;
    for (int i = 0; i < 100; ++i) Frame();
    // Clearing riding makes the racer crash. The 280 frames that follow are 2.8 s at 10 ms each.
    racer->bike->riding = 0;
    // The rider comes to rest and the eye eases up to its goal (the rider is put back after 3 s).
    for (int i = 0; i < 280; ++i) Frame();
    ASSERT_TRUE(racer->crashed[0]);
    ASSERT_NE(racer->riderBody, nullptr);
    // Particle 2 of the crashed rider's body stands for the rider in the sight-line check.
    const Vec3 body = racer->riderBody->body.particles[2].position;
    const Vec3 eye = CameraEye();
    ASSERT_GT(std::hypot(eye.x - 200.0f, eye.y - 200.0f), 20.0f) << "the eye stands beyond the crest";
    float crest = -1e9f;
    // Samples 99 interior points of the segment from body to eye. Every sample must lie on or
    // above the ground, and the highest ground passed is recorded as the crest.
    for (int k = 1; k < 100; ++k) {
        const float t = static_cast<float>(k) / 100.0f;
        const Vec3 p = {body.x + (eye.x - body.x) * t, body.y + (eye.y - body.y) * t, body.z + (eye.z - body.z) * t};
        const float g = ground->HeightAt(p.x, p.y);
        crest = std::fmax(crest, g);
        EXPECT_GE(p.z, g) << "the sight line meets the ground at " << t;
    }
    EXPECT_GT(crest, body.z + 10.0f) << "a crest lies between the rider and the eye";
}

TEST_F(CameraScene, ChaseViewLooksAtTheBikeFromItsDistance) {
    RaceCamState().mode = 1;
    // 400 frames, or 4 s, give the chase easing time to settle at its distance.
    for (int i = 0; i < 400; ++i) Frame();
    const Vec3 eye = CameraEye();
    const Vec3 c = racer->bike->centre;
    const float flat = std::hypot(eye.x - c.x, eye.y - c.y);
    EXPECT_NEAR(flat, 15.0f, 1.5f);
    // The camera faces the bike.
    const Vec3 f = CameraForward();
    const Vec3 to = {c.x - eye.x, c.y - eye.y, c.z - eye.z};
    const float len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // A normalised dot product above 0.95 means the forward axis lies within about 18° of the
    // direction to the bike.
    EXPECT_GT((f.x * to.x + f.y * to.y + f.z * to.z) / len, 0.95f);
    // The default field of view is 90°, converted to radians.
    EXPECT_NEAR(camera->fov, 90.0f * 0.017453292f, 1e-4);
}

TEST_F(CameraScene, NonFiniteRigIsSnappedBack) {
    RaceCamState().mode = 1;
    Frame();
    // A NaN eye and a far-off target must both be replaced within one frame. The target comes back
    // near the bike.
    ChaseRig().eye.x = std::nanf("");
    ChaseRig().target.y = 1e30f;
    Frame();
    for (float v : {ChaseRig().eye.x, ChaseRig().eye.y, ChaseRig().eye.z, ChaseRig().target.x, ChaseRig().target.y})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(std::fabs(ChaseRig().target.y - racer->bike->centre.y), 50.0f);
}

// One camera zone record as the editor stores it.
void PutZone(std::vector<uint8_t>& b, float x, float y, float z, Vec3 from, Vec3 to, uint32_t type, float factor,
             float range, float fov) {
    // Each float is written as its four bytes, low byte first.
    const auto f32 = [&](float v) {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    };
    // Writes a 32-bit integer through the same path, by reinterpreting its bits as a float.
    const auto u32 = [&](uint32_t v) { f32(std::bit_cast<float>(v)); };
    // The record has 17 four-byte fields, 68 bytes in all. Only x and y of the from and to corners
    // are written.
    f32(x), f32(y), f32(z), f32(0), f32(from.x), f32(from.y), f32(to.x), f32(to.y);
    f32(factor), f32(range), u32(type), f32(0), u32(0), f32(0), u32(0), f32(0.1f), f32(fov);
}

TEST_F(CameraScene, ZoneCameraTakesTheZonesPointAndFieldOfView) {
    // Two 32-bit header words precede the records.
    std::vector<uint8_t> b = {2, 0, 0, 0, 2, 0, 0, 0};
    // Zone 0 covers (100,100) to (300,300) with the eye fixed at (150,150,30) and a 60° field of
    // view. Zone 1 covers (800,800) to (1000,1000) with a range of 40 and a 75° field of view.
    PutZone(b, 150, 150, 30, {100, 100, 0}, {300, 300, 0}, 0, 0.5f, 0, 60.0f);
    PutZone(b, 900, 900, 30, {800, 800, 0}, {1000, 1000, 0}, 1, 0, 40.0f, 75.0f);
    MemoryPack pack(b);
    ChunkStream s(pack, static_cast<uint32_t>(b.size()));
    ASSERT_EQ(CameraZonesLoad(s), 0);
    RaceCamState().mode = 0;
    // The racer starts at (200,200), inside zone 0's box, so the first frame picks zone 0 and puts
    // the eye on its point.
    Frame();
    EXPECT_EQ(RaceCamState().zone, 0);
    EXPECT_NEAR(CameraEye().x, 150.0f, 1e-3);
    EXPECT_NEAR(CameraEye().y, 150.0f, 1e-3);
    EXPECT_NEAR(camera->fov, 60.0f * 0.017453292f, 1e-4);
    // Out of every zone the zone camera chases like mode 1.
    racer->bike->Reset({600, 300, 3}, {0, 1, 0}, racer->bike->params);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(RaceCamState().zone, -1);
    EXPECT_NEAR(camera->fov, 90.0f * 0.017453292f, 1e-4);
    // A zone of the second type keeps its fixed distance from the bike.
    racer->bike->Reset({900, 900, 3}, {0, 1, 0}, racer->bike->params);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(RaceCamState().zone, 1);
    EXPECT_EQ(ChaseRig().followMode, 0);
    const Vec3 e = CameraEye(), t = ChaseRig().target;
    EXPECT_NEAR(std::sqrt((e.x - t.x) * (e.x - t.x) + (e.y - t.y) * (e.y - t.y) + (e.z - t.z) * (e.z - t.z)), 40.0f, 1.0f);
}

TEST_F(CameraScene, IntroEndsAtOnceWithoutACourse) {
    // In race phase 1 with the intro update installed and no course loaded, one frame must hand
    // the camera back to UpdateRaceCamera.
    RaceContext().racePhase = 1;
    camera->object->update = StartRaceCamera;
    Frame();
    EXPECT_EQ(camera->object->update, UpdateRaceCamera);
}

TEST_F(CameraScene, WrapShiftMovesTheRigWithItsRacer) {
    Frame();
    const Vec3 before = ChaseRig().eye;
    // The fixture's SetUp leaves a wrapShift hook installed. The hook moves the rig's eye by
    // exactly the shift, but only for the racer the camera follows.
    ASSERT_NE(RacerHooks().wrapShift, nullptr);
    RacerHooks().wrapShift(racer, 100.0f, -50.0f);
    EXPECT_EQ(ChaseRig().eye.x, before.x + 100.0f);
    EXPECT_EQ(ChaseRig().eye.y, before.y - 50.0f);
    RacerHooks().wrapShift(nullptr, 100.0f, 0.0f);  // another racer: nothing moves
    EXPECT_EQ(ChaseRig().eye.x, before.x + 100.0f);
}

}  // namespace
}  // namespace kes
