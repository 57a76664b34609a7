#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/aitrack/AiTrack.h"
#include "game/world/aitrack/tests/LoadAiTrack.h"
#include "game/world/racer/BikeState.h"
#include "game/world/racer/tests/RacerTestSupport.h"
#include "game/world/writer/WorldWriter.h"

namespace kes::test {
namespace {

// The racer's state comes in once from its player, its stamp set to `stamp` (laps x 1000 + progress),
// as if sent at network clock 5.
void ReceiveStamp(RacerRecord* r, float stamp) {
    static uint8_t block[kNetBlockSize];
    static uint32_t clock;
    NetPackBikeState(*r->bike, nullptr, block);
    WriteBlockFloat(block + kNetBlockStamp, stamp);
    clock = 5;
    RacerHooks().netTake = [](int32_t, uint8_t* out, uint32_t size) {
        std::memcpy(out, block, size);
        const uint32_t c = clock;
        clock = 0;
        return c;
    };
}

// A straight track of five gates along +y, 100 apart, 40 wide, linked in a loop.
struct StraightTrack : RacerScene {
    void SetUp() override {
        RacerScene::SetUp();
        AiTrackData t;
        for (int k = 0; k < 5; ++k) {
            AiNodeData n;
            const float y = 100.0f * static_cast<float>(k);
            n.centre = {0, y, 0};
            n.leftEdge = {-20, y, 0};
            n.rightEdge = {20, y, 0};
            n.links = {(k + 1) % 5};
            t.nodes.push_back(n);
        }
        ASSERT_TRUE(LoadAiTrack(t));
        ASSERT_EQ(GetAiWaypointMax(), 4);
    }
    void TearDown() override {
        RacerScene::TearDown();
        FreeAiRoute();
    }
};

TEST_F(StraightTrack, FallenBikeIsPutBackOnTheLineBetweenTheLastGates) {
    RacerRecord* r = Make(kRacerLocal, 100, -300);
    ASSERT_NE(r, nullptr);
    BikeBody& b = *r->bike;
    const struct {
        bool passed;
        int32_t lastGate;
        Vec3 at;
        float wantX, wantY;
    } cases[] = {
        {false, 3, {35, 150, 1}, 100.0f, -300.0f},  // never passed a gate: the start pose
        {true, 3, {35, 150, 40}, -20.0f, 150.0f},   // between gates 1 and 2: onto their line
        {true, 3, {35, 260, -15}, -20.0f, 200.0f},  // past gate 2: the segment's end
        {true, 3, {35, 50, 1}, -20.0f, 200.0f},     // before gate 1: onto the next segment, from its start
        {true, 0, {35, 350, 25}, -20.0f, 350.0f},   // gate 0 wraps to the last waypoints
        {true, 3, {35, 150, -40}, -20.0f, 150.0f},  // fallen below the track's ground: back on top of it
    };
    // Wherever the bike fell from (high on a slope, or sunk under the ground), it goes back onto the
    // ground at the height of the start pose's clearance.
    float startHeight = 0.0f;
    for (const auto& c : cases) {
        b.passedGate = c.passed ? 1 : 0;
        b.lastGatePassed = c.lastGate;
        for (int i = 0; i < 4; ++i) b.body.particles[i].position = c.at;
        b.centre = c.at;
        ResetBikeOntoTrack(r);
        EXPECT_NEAR(b.centre.x, c.wantX, 0.5f) << c.lastGate << " " << c.at.y;
        EXPECT_NEAR(b.centre.y, c.wantY, 0.5f) << c.lastGate << " " << c.at.y;
        if (!c.passed) startHeight = b.centre.z;
        EXPECT_NEAR(b.centre.z, startHeight, 0.01f) << c.lastGate << " " << c.at.y;
        EXPECT_EQ(b.resnap, 1);
        if (c.passed) {
            EXPECT_EQ(b.currentGate, c.lastGate);
            EXPECT_GT(b.forward.y, 0.9f);  // facing along the course
        }
    }
}

TEST_F(StraightTrack, GapInTheNumberingFallsBackToTheStart) {
    RacerRecord* r = Make(kRacerComputer, 5, 5);
    ASSERT_NE(r, nullptr);
    r->bike->passedGate = 1;
    r->bike->lastGatePassed = 77;  // no such waypoint
    ResetBikeOntoTrack(r);
    EXPECT_NEAR(r->bike->centre.x, 5.0f, 0.5f);
    EXPECT_NEAR(r->bike->centre.y, 5.0f, 0.5f);
}

TEST_F(StraightTrack, StampGateWithinTheCountIsKept) {
    RacerRecord* r = Make(kRacerRemote);
    ASSERT_NE(r, nullptr);
    ReceiveStamp(r, 2003.25f);
    Frame(10);
    EXPECT_EQ(r->laps, 2u);
    EXPECT_EQ(r->bike->currentGate, 3);
}

// A state sent before a lap and received after the lap was counted does not take the lap back.
TEST_F(StraightTrack, AnOlderStampDoesNotLowerTheLaps) {
    RacerRecord* r = Make(kRacerRemote);
    ASSERT_NE(r, nullptr);
    r->laps = 3;
    ReceiveStamp(r, 2003.25f);
    Frame(10);
    EXPECT_EQ(r->laps, 3u);
    EXPECT_EQ(r->bike->currentGate, 3) << "the gate still comes from the stamp";
}

// A computer racer waits behind the gate through an intro and a countdown far longer than the
// computer's patience with a bike that passes no gate, with stalls among its frames that the run loop
// cuts into steps of at most 10 ms (a 202 ms frame, the most one frame may simulate, is 20 steps of
// 10 and one of 2): it stays on its bike where it stood. Let go, it rides off.
TEST_F(StraightTrack, AComputerRacerHeldBehindTheGateThroughALongWaitStaysPut) {
    Vec3 start, heading;
    GetStartPose(0, 1, &start, &heading);
    RacerRecord* r = Make(kRacerComputer, start.x, start.y);
    ASSERT_NE(r, nullptr);
    BikeBody& b = *r->bike;
    b.holdControls = 1;
    const auto runFrame = [&](uint32_t elapsed) {
        for (; elapsed > 0; elapsed -= std::min(elapsed, 10u)) Frame(std::min(elapsed, 10u));
    };
    runFrame(10);
    const Vec3 stood = b.centre;
    uint32_t waited = 0;
    for (int frame = 0; waited < 40000; ++frame) {
        const uint32_t elapsed = frame % 25 == 0 ? 202 : 16;
        runFrame(elapsed);
        waited += elapsed;
        ASSERT_EQ(b.riding, 1) << "fell after " << waited << " ms behind the gate";
        ASSERT_LT(std::hypot(b.centre.x - stood.x, b.centre.y - stood.y), 1.0f) << "after " << waited << " ms";
    }
    b.holdControls = 0;
    for (int frame = 0; frame < 300; ++frame) runFrame(16);
    EXPECT_EQ(b.riding, 1);
    EXPECT_GT(std::hypot(b.centre.x - stood.x, b.centre.y - stood.y), 20.0f) << "rode off at the go";
}

// The ring of six gates with the start gate at the waypoint the test gives.
struct GateRing : RacerScene, ::testing::WithParamInterface<int> {
    static constexpr int kGates = 6;
    void SetUp() override {
        RacerScene::SetUp();
        const AiTrackData t = MakeGateRing(kGates, StartWaypoint());
        ASSERT_TRUE(LoadAiTrack(t));
        ASSERT_NE(GetStartGate(), nullptr);
        ASSERT_EQ(GetStartGate()->waypoint, StartWaypoint());
    }
    void TearDown() override {
        RacerScene::TearDown();
        FreeAiRoute();
    }
    static int StartWaypoint() { return GetParam(); }
    // The waypoint `n` gates after the start gate.
    static int32_t After(int n) { return (StartWaypoint() + n) % kGates; }
};

// What a racer ranks by (its progress, below its laps) counts the gates from the start gate, and the
// stretch toward the start gate ends the lap: a racer about to cross the line is ahead of every racer
// on the same lap. Each racer stands near the middle of the ring, about half way along its stretch.
TEST_P(GateRing, ARacerRanksByTheGatesRiddenSinceTheStartGate) {
    const struct {
        int gatesOn;     // the racer's next gate, counted from the start gate (6: the start gate)
        float ranking;   // the progress it ranks by
    } cases[] = {{1, 1.5f}, {2, 2.5f}, {5, 5.5f}, {6, 99.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "next gate " << c.gatesOn << " after the start");
        RacerRecord* r = Make(kRacerComputer, 7, 3);
        ASSERT_NE(r, nullptr);
        r->bike->holdControls = 1;
        r->bike->currentGate = After(c.gatesOn);
        Frame(10);
        EXPECT_EQ(r->bike->currentGate, After(c.gatesOn)) << "no gate passed in the middle of the ring";
        EXPECT_NEAR(r->progress, c.ranking, 0.05f);
    }
}

// A remote racer takes its next gate from the stamp, counted from the start gate as the sender counts
// it, and then ranks on the stretch the sender is on.
TEST_P(GateRing, AStampGivesTheSendersStretch) {
    const struct {
        float stamp;
        int gatesOn;
        int stretch;  // the whole part of the receiver's ranking progress
    } cases[] = {
        {1002.5f, 2, 2},
        {1099.3f, 6, 99},  // the last stretch before the line
        {1098.97f, 6, 99}, // ... just past the last gate before the line
        {2000.96f, 1, 1},  // just past the start gate: the lap's first stretch, not its last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stamp " << c.stamp);
        RacerRecord* r = Make(kRacerRemote, 7, 3);
        ASSERT_NE(r, nullptr);
        ReceiveStamp(r, c.stamp);
        Frame(10);
        EXPECT_EQ(r->laps, static_cast<uint32_t>(c.stamp / 1000.0f));
        EXPECT_EQ(r->bike->currentGate, After(c.gatesOn));
        EXPECT_EQ(static_cast<int>(std::floor(r->progress)), c.stretch) << r->progress;
    }
}

// In the points mode a racer's next gate is the number of its next track point, which has nothing to
// do with the start gate: it ranks by that number and its progress toward the point, and a racer that
// receives its stamp heads for the same point.
TEST_P(GateRing, InThePointsModeARacerRanksByItsTrackPoint) {
    constexpr uint32_t kPoints = 40;
    constexpr float kPi = 3.14159265f;
    // Every point 2000 from where the racers stand: a progress of 1 - 2000 / 4000 toward each.
    std::vector<TrackPoint> points(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / kPoints;
        points[i] = {7.0f + 2000.0f * std::cos(a), 3.0f + 2000.0f * std::sin(a), 0.0f};
    }
    SetTrackPoints(kPoints, points.data());
    RaceContext().gameMode = 2;
    RacerRecord* sender = Make(kRacerComputer, 7, 3);
    RacerRecord* receiver = Make(kRacerRemote, 7, 3);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    sender->bike->holdControls = 1;
    for (int32_t point : {1, 5, 30, 0}) {
        SCOPED_TRACE(::testing::Message() << "heading for point " << point);
        sender->bike->currentGate = point;
        Frame(10);
        ASSERT_EQ(sender->bike->currentGate, point);
        EXPECT_NEAR(sender->progress, static_cast<float>(point) + 0.5f, 0.05f);

        ReceiveStamp(receiver, 1000.0f + sender->progress);
        Frame(10);
        EXPECT_EQ(receiver->bike->currentGate, point);
        EXPECT_NEAR(receiver->progress, static_cast<float>(point) + 0.5f, 0.05f);
    }
    SetTrackPoints(0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(StartGate, GateRing, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return "AtWaypoint" + std::to_string(p.param); });

}  // namespace
}  // namespace kes::test
