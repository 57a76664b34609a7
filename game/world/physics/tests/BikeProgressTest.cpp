// Progress along the AI track and the computer's manoeuvre choice, on a straight course of four gates
// along +x (waypoints 0-3 at x = 0, 100, 200, 300, the start gate first).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "game/world/aitrack/AiTrack.h"
#include "game/world/chunk/MemoryPack.h"
#include "game/world/physics/BikeProgress.h"
#include "game/world/physics/tests/BikeTestSupport.h"
#include "game/world/race/RaceRacers.h"
#include "game/world/writer/WorldWriter.h"
#include "platform/sys/CrtRand.h"

namespace kes {
namespace {

class LapEvents : public RecordingEvents {
public:
    void OnLap() override { ++laps; }
    int laps = 0;
};

void LoadCourse(const AiTrackData& t) {
    const std::vector<uint8_t> bytes = WorldWriter::AiTrackChunk(t);
    MemoryPack pack(bytes);
    ChunkStream s(pack, static_cast<uint32_t>(bytes.size()));
    WorldBounds b;
    b.minX = b.minY = -1000;
    b.maxX = b.maxY = 1000;
    ASSERT_EQ(ReadAiRouteChunk(s, static_cast<uint32_t>(bytes.size()), b), 0);
    IndexAiWaypoints();
}

AiTrackData StraightCourse(float radius = 10.0f) {
    AiTrackData t;
    for (int k = 0; k < 4; ++k) {
        AiNodeData n;
        const float x = 100.0f * static_cast<float>(k);
        n.centre = {x, 0, 0};
        n.leftEdge = {x, 10, 0};
        n.rightEdge = {x, -10, 0};
        n.leftWidth = radius;
        n.links = {(k + 1) % 4};
        t.nodes.push_back(n);
    }
    return t;
}

class BikeProgressTest : public ::testing::Test {
protected:
    void SetUp() override { LoadCourse(StraightCourse()); }
    void TearDown() override {
        FreeAiRoute();
        SetTrackPoints(0, nullptr);
    }
    std::unique_ptr<TestBike> Make(int32_t controlClass) {
        auto t = std::make_unique<TestBike>(&ground, BikeParams{}, Vec3{1.0f, 0.0f, 3.0f}, Vec3{1.0f, 0.0f, 0.0f},
                                            controlClass);
        t->bike->env.events = &events;
        return t;
    }
    // Puts the bike's centre and rear wheel at x (rear one step back at xBefore) without stepping.
    static float ProgressAt(BikeBody& b, float x, float y = 0.0f, float xBefore = NAN) {
        b.centre = {x, y, 3.0f};
        b.rearBeforeStep = {std::isnan(xBefore) ? x : xBefore, y, 1.0f};
        b.body.particles[0].position = {x, y, 1.0f};
        return b.TrackProgress();
    }
    // Rides a player's bike past waypoints 1-3 of the straight course: the start gate is next.
    static void RideToTheStartGate(BikeBody& b) {
        for (float x : {81.0f, 195.0f, 295.0f}) ProgressAt(b, x);
        ASSERT_EQ(b.currentGate, 0);
    }
    FlatGround ground{0.0f};
    LapEvents events;
};

TEST(PointInQuadTest, StrictlyInsideEitherWayRound) {
    const Vec3 a{0, 0, 0}, b{10, 0, 0}, c{10, 10, 0}, d{0, 10, 0};
    struct Case {
        Vec3 p;
        bool inside;
    };
    const Case cases[] = {{{5, 5, 0}, true}, {{5, 0, 0}, false}, {{10, 5, 0}, false}, {{-1, 5, 0}, false},
                          {{9.9f, 9.9f, 99}, true}};
    for (const Case& c2 : cases) {
        EXPECT_EQ(PointInQuad(c2.p, a, b, c, d), c2.inside) << c2.p.x << "," << c2.p.y;
        EXPECT_EQ(PointInQuad(c2.p, d, c, b, a), c2.inside) << "reversed";
    }
}

TEST_F(BikeProgressTest, GatesPassInOrderAndOnlyTheStartGateCountsALap) {
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    ASSERT_EQ(b.hasRoute, 1);
    EXPECT_EQ(b.currentGate, 1);
    EXPECT_EQ(b.aimPoint.x, 100.0f) << "a player's bike aims at the reference point";
    // A player's bike passes a gate within twice its radius.
    ProgressAt(b, 79.0f);
    EXPECT_EQ(b.currentGate, 1);
    ProgressAt(b, 81.0f);
    EXPECT_EQ(b.currentGate, 2);
    EXPECT_EQ(b.aimPoint.x, 200.0f);
    ProgressAt(b, 195.0f);
    ProgressAt(b, 295.0f);
    EXPECT_EQ(b.currentGate, 0) << "past the last waypoint the next gate is 0";
    EXPECT_EQ(events.laps, 0);
    // The start gate is passed when the rear wheel crosses its line (here toward +x at x = 0) while
    // the bike is on the route.
    ProgressAt(b, -3.0f, 0.0f, -4.0f);
    EXPECT_EQ(b.currentGate, 0) << "near the start gate but not across it";
    ProgressAt(b, 0.5f, 0.0f, -0.5f);
    EXPECT_EQ(b.currentGate, 1);
    EXPECT_EQ(events.laps, 1);
    EXPECT_EQ(b.laps, 1u);
    EXPECT_EQ(b.passedGate, 1);
}

TEST_F(BikeProgressTest, StartLineCrossings) {
    struct Case {
        const char* name;
        float rearBefore, rearNow, centreX, y;
        bool lap;
    };
    const Case cases[] = {
        {"across", -0.5f, 0.5f, 2.0f, 0.0f, true},
        {"rear wheel ends on the line", -0.5f, 0.0f, 2.0f, 0.0f, true},
        {"not yet", -1.5f, -0.5f, 2.0f, 0.0f, false},
        {"across but off the route", -0.5f, 0.5f, 2.0f, 50.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Make(kClassLocal);
        BikeBody& b = *t->bike;
        RideToTheStartGate(b);
        events.laps = 0;
        b.centre = {c.centreX, c.y, 3.0f};
        b.rearBeforeStep = {c.rearBefore, c.y, 1.0f};
        b.body.particles[0].position = {c.rearNow, c.y, 1.0f};
        b.TrackProgress();
        EXPECT_EQ(events.laps, c.lap ? 1 : 0);
    }
}

// A lap is a whole lap of the route: a bike whose next gate is the start gate without it having
// passed every other waypoint since its last lap (standing at the grid, its gate moved by a reset,
// a gate number past the route's end, its route begun again) crosses the start line without a lap,
// and its next whole lap counts.
TEST_F(BikeProgressTest, TheStartLineCountsALapOnlyAfterAWholeLap) {
    const auto ride = [](std::initializer_list<float> gates) {
        return [gates](BikeBody& b) {
            for (float x : gates) ProgressAt(b, x);
        };
    };
    struct Case {
        const char* name;
        int32_t controlClass;
        std::function<void(BikeBody&)> before;  // how the bike got where it is
        int32_t gate;                           // then its next gate
    };
    const Case cases[] = {
        {"at the grid with the start gate next", kClassLocal, ride({}), 0},
        {"a computer rider at the grid with the start gate next", kClassComputer, ride({}), 0},
        {"moved back to the start gate after one gate", kClassLocal, ride({81.0f}), 0},
        {"moved back to the start gate one gate short of a lap", kClassLocal, ride({81.0f, 195.0f}), 0},
        {"a gate past the route's end", kClassLocal, ride({}), 7},
        {"moved back to the start gate after a lap and one gate", kClassLocal,
         [](BikeBody& b) {
             RideToTheStartGate(b);
             ProgressAt(b, 0.5f, 0.0f, -0.5f);
             ASSERT_EQ(b.laps, 1u);
             ProgressAt(b, 81.0f);
         },
         0},
        {"its route begun again after the gates of a lap", kClassLocal,
         [](BikeBody& b) {
             RideToTheStartGate(b);
             Vec3 start = {1.0f, 0.0f, 3.0f};
             b.InitRoute(&start);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Make(c.controlClass);
        BikeBody& b = *t->bike;
        c.before(b);
        b.currentGate = c.gate;
        events.laps = 0;
        b.laps = 0;
        // Any lane is the start gate's: it is the only gate of its waypoint.
        ProgressAt(b, 0.5f, 0.0f, -0.5f);
        EXPECT_EQ(b.currentGate, 1) << "the start gate was passed";
        EXPECT_EQ(events.laps, 0);
        EXPECT_EQ(b.laps, 0u);
        // Round the course once: that lap counts.
        for (float x : {81.0f, 195.0f, 295.0f}) ProgressAt(b, x, 0.0f, x);
        if (c.controlClass == kClassComputer) {
            // A computer bike passes a gate within its radius only.
            for (float x : {100.0f, 200.0f, 300.0f}) ProgressAt(b, x);
        }
        ASSERT_EQ(b.currentGate, 0);
        ProgressAt(b, 0.5f, 0.0f, -0.5f);
        EXPECT_EQ(events.laps, 1);
        EXPECT_EQ(b.laps, 1u);
    }
}

// A bike put back in its place (after a fall, or at the start) has not ridden there: a reset that
// carries it across the start line after a whole lap's gates is no lap.
TEST_F(BikeProgressTest, AResetAcrossTheStartLineIsNoLap) {
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    RideToTheStartGate(b);
    ProgressAt(b, -50.0f);
    events.laps = 0;
    b.Reset({5.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, b.params);
    ASSERT_GT(b.body.particles[0].position.x, 0.0f) << "the rear wheel is past the line";
    b.TrackProgress();
    EXPECT_EQ(events.laps, 0);
    EXPECT_EQ(b.laps, 0u);
    EXPECT_EQ(b.currentGate, 0) << "the start gate is still ahead";
}

TEST_F(BikeProgressTest, ProgressRunsFromThePreviousGateAndIsClamped) {
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    b.currentGate = 2;
    struct Case {
        float x, progress;
    };
    for (const Case& c : {Case{150, 0.5f}, Case{110, 0.1f}, Case{80, -0.02f}, Case{175, 0.75f}}) {
        b.currentGate = 2;
        ProgressAt(b, c.x, 0.0f);
        EXPECT_NEAR(b.progress, c.progress, 1e-5f) << c.x;
    }
    // Well past the gate without passing it (off to the side): at most 1.
    b.currentGate = 2;
    ProgressAt(b, 260.0f, 80.0f);
    EXPECT_EQ(b.currentGate, 2);
    EXPECT_EQ(b.progress, 1.0f);
}

TEST_F(BikeProgressTest, TwoGatesAtOnePointGiveNoProgressRatherThanNaN) {
    AiTrackData t = StraightCourse();
    t.nodes[1].centre = t.nodes[0].centre;
    LoadCourse(t);
    auto bike = Make(kClassLocal);
    bike->bike->currentGate = 1;
    ProgressAt(*bike->bike, 50.0f, 30.0f);
    EXPECT_EQ(bike->bike->progress, 0.0f);
}

TEST_F(BikeProgressTest, AimAngleIsPositiveToTheRight) {
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    b.forward = {1, 0, 0};
    b.aimPoint = {100, -100, 0};
    EXPECT_NEAR(ProgressAt(b, 0.0f, 0.0f), 45.0f, 0.1f);
    b.aimPoint = {100, 100, 0};
    EXPECT_NEAR(ProgressAt(b, 0.0f, 0.0f), -45.0f, 0.1f);
}

TEST_F(BikeProgressTest, AComputerBikeThatPassesNoGateStopsRiding) {
    for (int32_t cls : {kClassComputer, kClassInert}) {
        SCOPED_TRACE(cls);
        auto t = Make(cls);
        BikeBody& b = *t->bike;
        b.hasRoute = 1;
        b.currentGate = 2;
        b.stuckSteps = 2999;
        ProgressAt(b, 150.0f, 80.0f);
        EXPECT_EQ(b.riding, 1);
        ProgressAt(b, 150.0f, 80.0f);
        EXPECT_EQ(b.riding, cls == kClassComputer ? 0 : 1) << "3001 steps without a gate";
        // A reset gives a fresh count.
        b.Reset({150, 0, 3}, {1, 0, 0}, b.params);
        EXPECT_EQ(b.stuckSteps, 0);
    }
}

// Held behind the gate until "go" (the intro and the countdown may last longer than the stuck
// limit), a computer bike counts no stuck steps; let go, it counts from where it was.
TEST_F(BikeProgressTest, AComputerBikeHeldBehindTheGateIsNotStuck) {
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    b.hasRoute = 1;
    b.currentGate = 2;
    b.holdControls = 1;
    for (int step = 0; step < 20000; ++step) ProgressAt(b, 150.0f, 80.0f);
    EXPECT_EQ(b.riding, 1);
    EXPECT_EQ(b.stuckSteps, 0);
    b.holdControls = 0;
    for (int step = 0; step < 3000; ++step) ProgressAt(b, 150.0f, 80.0f);
    EXPECT_EQ(b.riding, 1) << "3000 steps after the go";
    ProgressAt(b, 150.0f, 80.0f);
    EXPECT_EQ(b.riding, 0) << "3001";
}

TEST_F(BikeProgressTest, FortyPointModeMovesOnWithin30AndCountsALapAfterTheLast) {
    std::vector<TrackPoint> points(40);
    for (int i = 0; i < 40; ++i) points[static_cast<size_t>(i)] = {10.0f * static_cast<float>(i), 500.0f, 0.0f};
    SetTrackPoints(40, points.data());
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    b.env.gameMode = 2;
    b.currentGate = 5;
    ProgressAt(b, 50.0f, 530.0f);
    EXPECT_EQ(b.currentGate, 5) << "30.0 away is not yet there";
    ProgressAt(b, 50.0f, 529.9f);
    EXPECT_EQ(b.currentGate, 6);
    EXPECT_EQ(b.aimPoint.x, 60.0f);
    b.currentGate = 39;
    ProgressAt(b, 390.0f, 500.0f);
    EXPECT_EQ(b.currentGate, 0);
    EXPECT_EQ(events.laps, 1);
    EXPECT_EQ(b.progress, 1.0f) << "measured to the point before the bike moved on";
}

TEST_F(BikeProgressTest, ChooserSteersTowardTheAimAtThreeTenthsAStep) {
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    b.contactBits = 3;
    b.speed = 0.0f;
    b.steerAngle = 0.0f;
    for (int i = 0; i < 60; ++i) {
        b.aimAngle = 10.0f;  // within the tolerance of 20: toward -15
        for (uint8_t& c : b.controls) c = 0;
        b.ChooseManoeuvre();
        if (i == 0) {
            EXPECT_FLOAT_EQ(b.steerAngle, -0.3f);
            EXPECT_EQ(b.controls[kControlRight], 1);
            EXPECT_EQ(b.controls[kControlLeft], 0);
            EXPECT_EQ(b.controls[kControlThrottle], 1) << "below the speed limit";
        }
    }
    EXPECT_FLOAT_EQ(b.steerAngle, -15.0f);

    // Beyond the tolerance: full lock, braking while the lean does not already lean into the turn.
    struct Case {
        float aim, lean;
        float target;
        int byte;
        bool brake;
    };
    for (const Case& c : {Case{-30.0f, 0.1f, 30.0f, kControlLeft, true}, Case{-30.0f, -0.1f, 30.0f, kControlLeft, false},
                          Case{30.0f, -0.1f, -30.0f, kControlRight, true}, Case{30.0f, 0.1f, -30.0f, kControlRight, false}}) {
        b.steerAngle = c.target - c.target * 0.005f;  // within 0.3 of full lock: lands on it
        b.aimAngle = c.aim;
        b.leanAngle = c.lean;
        for (uint8_t& x : b.controls) x = 0;
        b.ChooseManoeuvre();
        EXPECT_EQ(b.steerAngle, c.target);
        EXPECT_EQ(b.controls[c.byte], 1);
        EXPECT_EQ(b.controls[kControlBrake], c.brake ? 1 : 0) << c.aim << " " << c.lean;
    }
}

TEST_F(BikeProgressTest, GateSpeedLimitAndTightTurn) {
    AiTrackData course = StraightCourse();
    course.nodes[1].topSpeed = 60;
    course.nodes[1].tightTurn = 2;
    LoadCourse(course);
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    b.contactBits = 3;
    b.currentGate = 1;
    b.lane = 0;
    b.aimAngle = 10.0f;  // beyond the tight turn's tolerance of 5
    b.speed = 75.0f;
    b.ChooseManoeuvre();
    EXPECT_EQ(b.topSpeedNow, 60.0f);
    EXPECT_EQ(b.controls[kControlThrottle], 0);
    EXPECT_EQ(b.controls[kControlBrake], 1);
    EXPECT_EQ(b.aimPoint.x, 100.0f) << "a tight turn aims at the reference point";
    EXPECT_FLOAT_EQ(b.steerAngle, -0.3f) << "full lock right";

    // A limit above the bike's top speed (the editor's 255 for none): its own top speed.
    b.currentGate = 2;
    b.speed = 0.0f;
    b.ChooseManoeuvre();
    EXPECT_EQ(b.topSpeedNow, std::floor(b.topSpeed));
}

TEST_F(BikeProgressTest, TopSpeedNowIsStdFminOfTheLimitAndTheTopSpeed) {
    AiTrackData course = StraightCourse();
    course.nodes[1].topSpeed = 60;
    course.nodes[2].topSpeed = 0;  // no limit: the bike's own top speed, kept in a byte
    LoadCourse(course);
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    b.contactBits = 3;
    b.lane = 0;
    const float tops[] = {60.0f, 59.99999f, 60.00001f, 0.0f, -0.0f, 0.5f, -0.5f, 70.0f, 230.0f, 255.0f, 255.5f, 1.0e-30f};
    for (int gate : {1, 2}) {
        for (float top : tops) {
            b.currentGate = gate;
            b.topSpeed = top;
            b.ChooseManoeuvre();
            const float limit = gate == 1 ? 60.0f : static_cast<float>(static_cast<uint8_t>(static_cast<int32_t>(top)));
            const float expected = std::fmin(limit, top);
            EXPECT_EQ(std::signbit(b.topSpeedNow), std::signbit(expected)) << gate << " " << top;
            EXPECT_EQ(b.topSpeedNow, expected) << gate << " " << top;
        }
    }
}

TEST_F(BikeProgressTest, InTheAirAComputerBikeTurnsTowardItsAim) {
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    b.Reset({50, 0, 40}, {1, 0, 0}, b.params);
    b.FrameAndContactStage();
    b.aimPoint = {100, -20, 0};
    const float before = b.TrackProgress();
    ASSERT_GT(before, 10.0f);
    b.aimAngle = before;
    b.contactBits = 0;
    b.ChooseManoeuvre();
    b.FrameAndContactStage();
    const float after = b.TrackProgress();
    EXPECT_NEAR(before - after, 0.5f, 0.05f) << "half a degree toward the aim";
    EXPECT_EQ(b.controls[kControlRight], 1);
}

TEST_F(BikeProgressTest, FacingAgainstTheCourse) {
    auto t = Make(kClassLocal);
    BikeBody& b = *t->bike;
    b.forward = {-1, 0, 0};
    EXPECT_TRUE(b.FacesAgainstCourse());
    b.forward = {0, 1, 0};
    EXPECT_FALSE(b.FacesAgainstCourse());
    b.forward = {1, 0, 0};
    EXPECT_FALSE(b.FacesAgainstCourse());
}

TEST_F(BikeProgressTest, WithoutAStartGateThereIsNoRoute) {
    FreeAiRoute();
    auto t = Make(kClassComputer);
    BikeBody& b = *t->bike;
    EXPECT_EQ(b.hasRoute, 0);
    EXPECT_EQ(ProgressAt(b, 50.0f), 0.0f);
    EXPECT_EQ(b.progress, 0.0f);
    for (uint8_t& c : b.controls) c = 0;
    b.ChooseManoeuvre();
    for (uint8_t c : b.controls) EXPECT_EQ(c, 0);
}

// Six waypoints along +x about 100 apart, of one to three lanes each (the start gate's alone), every
// point moved by a random fraction so that the edges and directions between them are rounded results.
AiTrackData LanedCourse(std::mt19937& random) {
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    AiTrackData t;
    t.numberPath = false;
    const int lanesAt[6] = {1, 2, 3, 1, 2, 3};
    for (int w = 0; w < 6; ++w) {
        for (int l = 0; l < lanesAt[w]; ++l) {
            AiNodeData n;
            const float x = 100.0f * static_cast<float>(w) + jitter(random);
            const float y = 25.0f * static_cast<float>(l) - 25.0f + jitter(random);
            n.centre = {x, y, 0};
            n.leftEdge = {x + jitter(random), y + 12.0f + jitter(random), 0};
            n.rightEdge = {x + jitter(random), y - 12.0f + jitter(random), 0};
            n.leftWidth = 15.0f + jitter(random);
            n.sequence = static_cast<uint8_t>(w);
            n.links = {static_cast<int32_t>(t.nodes.size() + 1)};
            t.nodes.push_back(n);
        }
    }
    t.nodes.back().links = {0};
    return t;
}

// The progress as the plain formula gives it from the gates after the call: from lane 0 of the previous
// waypoint toward lane 0 of the current one.
float PlainProgress(const BikeBody& b) {
    const int32_t max = GetAiWaypointMax();
    const AiGate* from = GetAiGate(b.currentGate == 0 ? max : b.currentGate - 1, 0);
    const AiGate* to = GetAiGate(b.currentGate, 0);
    if (from == nullptr || to == nullptr) return 0.0f;
    const float ux = to->reference.x - from->reference.x, uy = to->reference.y - from->reference.y;
    const float length = std::sqrt(ux * ux + uy * uy);
    if (!(length > 1.0e-4f)) return 0.0f;
    float p = ((b.centre.x - from->reference.x) * ux + (b.centre.y - from->reference.y) * uy) / (length * length);
    if (p > 1.0f) p = 1.0f;
    if (p < 0.0f) p /= 10.0f;
    return p;
}

// The outcome of a progress call, as bits.
std::vector<uint32_t> ProgressOutcome(const BikeBody& b, float angle) {
    std::vector<uint32_t> out;
    for (float f : {angle, b.progress, b.aimPoint.x, b.aimPoint.y, b.aimPoint.z, b.resetPosition.x}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        out.push_back(bits);
    }
    for (int32_t v : {b.currentGate, b.lane, b.stuckSteps, b.resetGate, b.lastGatePassed}) {
        out.push_back(static_cast<uint32_t>(v));
    }
    out.push_back(b.onRoute);
    out.push_back(b.laps);
    out.push_back(b.riding);
    return out;
}

// The stretch's rounded values, as bits (for a stretch whose gates are there).
std::vector<uint32_t> StretchBits(const RouteStretch& s) {
    std::vector<uint32_t> out(32 + 5);
    std::memcpy(out.data(), &s.ahead, 64);
    std::memcpy(out.data() + 16, &s.behind, 64);
    std::memcpy(out.data() + 32, &s.fromX, 5 * sizeof(float));
    if (s.gate == nullptr || s.previous == nullptr) std::fill(out.begin(), out.begin() + 16, 0u);
    if (s.previous == nullptr || s.before == nullptr) std::fill(out.begin() + 16, out.begin() + 32, 0u);
    if (!s.measurable) std::fill(out.begin() + 32, out.end(), 0u);
    return out;
}

TEST_F(BikeProgressTest, AKeptStretchGivesTheResultsOfOneWorkedOutAtEveryCall) {
    std::mt19937 random(29);
    LoadCourse(LanedCourse(random));
    std::uniform_real_distribution<float> across(-40.0f, 40.0f), step(-1.0f, 6.0f);
    int advances = 0;
    for (int32_t cls : {kClassComputer, kClassLocal, kClassInert}) {
        SCOPED_TRACE(cls);
        plat::SimSrand(7);
        auto kept = Make(cls);
        plat::SimSrand(7);
        auto fresh = Make(cls);
        BikeBody& a = *kept->bike;
        BikeBody& b = *fresh->bike;
        float x = -20.0f, y = 0.0f;
        for (int call = 0; call < 20000; ++call) {
            // Along the course with a wandering line, back over the start gate after the last
            // waypoint, now and then anywhere; the rounding mode changes every so often.
            x += step(random);
            y = random() % 50 == 0 ? across(random) : y + across(random) * 0.05f;
            if (x > 560.0f) x = -20.0f;
            const bool jump = random() % 500 == 0;
            const float cx = jump ? across(random) * 20.0f : x;
            const int mode = (call / 97) % 2 == 0 ? FE_TOWARDZERO : FE_TONEAREST;
            // Now and then the lane is set from outside (as a new route does), or the world's track is
            // read again with its points elsewhere.
            if (random() % 300 == 0) a.lane = b.lane = static_cast<int32_t>(random() % 3);
            if (call % 5000 == 4999) LoadCourse(LanedCourse(random));
            const float rearBefore = a.body.particles[0].position.x;
            const uint32_t seed = static_cast<uint32_t>(random());
            std::vector<uint32_t> outcome[2];
            for (BikeBody* bike : {&a, &b}) {
                bike->centre = {cx, y, 3.0f};
                bike->rearBeforeStep = {rearBefore, y, 1.0f};
                bike->body.particles[0].position = {cx - 0.5f, y, 1.0f};
                if (bike == &b) b.stretch.waypoint = -1;  // worked out afresh
                plat::SimSrand(seed);
                std::fesetround(mode);
                const float angle = bike->TrackProgress();
                const float plain = PlainProgress(*bike);
                std::fesetround(FE_TONEAREST);
                ASSERT_EQ(std::memcmp(&plain, &bike->progress, sizeof plain), 0) << "call " << call;
                outcome[bike == &b] = ProgressOutcome(*bike, angle);
            }
            ASSERT_EQ(outcome[0], outcome[1]) << "call " << call;
            ASSERT_EQ(StretchBits(a.stretch), StretchBits(b.stretch)) << "call " << call;
            advances += a.passedGate;
            a.passedGate = b.passedGate = 0;
            a.riding = b.riding = 1;
        }
    }
    EXPECT_GT(advances, 150);
}

}  // namespace
}  // namespace kes
