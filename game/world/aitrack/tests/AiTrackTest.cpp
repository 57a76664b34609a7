/*
 * Tests the AI route reader and the queries that run on the route it builds. Most tests build a
 * track with the world writer; two instead hand-write or damage the bytes. Each test loads them
 * through Load, which reads one chunk and then indexes the waypoints. The tests then check the
 * gates, waypoint lanes, start poses, the on-track bitmap, random track points and the reasons a
 * track cannot be raced. The route is global state: the fixture fills the trig tables before each
 * test and frees the route after it.
 */
#include "game/world/aitrack/AiTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/maths/FastMath.h"
#include "game/world/aitrack/tests/LoopTrackWorld.h"
#include "game/world/chunk/MemoryPack.h"
#include "game/world/race/RaceRacers.h"
#include "game/world/writer/WorldWriter.h"
#include "platform/bytes/ByteIO.h"
#include "platform/sys/CrtRand.h"

namespace kes::test {
namespace {

// Bounds run from 0 to size in x and y (the minimums keep their default 0), and z runs up to 100.
WorldBounds Box(float size) {
    WorldBounds b;
    b.maxX = b.maxY = size;
    b.maxZ = 100;
    return b;
}

// Reads the bytes as one chunk and indexes the gates, as a world load does.
int32_t Load(const std::vector<uint8_t>& bytes, const WorldBounds& bounds = Box(1000)) {
    // The whole vector is one chunk, so its byte count is both the stream size and the chunk size
    // given to the reader.
    MemoryPack pack(bytes);
    ChunkStream s(pack, static_cast<uint32_t>(bytes.size()));
    const int32_t r = ReadAiRouteChunk(s, static_cast<uint32_t>(bytes.size()), bounds);
    // Waypoint queries (lanes, GetAiGate, the waypoint maximum) depend on this index, so it has to
    // follow the read.
    IndexAiWaypoints();
    return r;
}

// A gate 20 wide across y: the left edge is 10 above the centre and the right edge 10 below it.
AiNodeData Node(float x, float y, std::vector<int32_t> links) {
    AiNodeData n;
    n.centre = {x, y, 0};
    n.leftEdge = {x, y + 10, 0};
    n.rightEdge = {x, y - 10, 0};
    n.links = std::move(links);
    return n;
}

// A chain 0 -> 1 -> 2 -> 0 along +x.
AiTrackData Triangle() {
    AiTrackData t;
    t.nodes = {Node(0, 0, {1}), Node(100, 0, {2}), Node(200, 0, {0})};
    return t;
}

class AiTrackTest : public ::testing::Test {
protected:
    void SetUp() override { InitTrigTables(); }
    void TearDown() override { FreeAiRoute(); }
};

// Every per-node field the writer stores should come back on the gate: leftWidth as radius,
// rightWidth as second, tightTurn 2 as kAimTightTurn, stunt as trickFlag and topSpeed as
// speedLimit.
TEST_F(AiTrackTest, ReadsWhatTheEditorSavesInBothLayouts) {
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "current layout" : "older layout");
        AiTrackData t = Triangle();
        t.currentLayout = current;
        t.startNode = 1;
        t.nodes[1].stunt = 1;
        t.nodes[1].tightTurn = 2;
        t.nodes[1].topSpeed = 90;
        t.nodes[1].leftWidth = 12.5f;
        t.nodes[1].rightWidth = 7.0f;
        ASSERT_EQ(Load(WorldWriter::AiTrackChunk(t)), 0);
        ASSERT_EQ(GetAiGateCount(), 3);
        const AiGate* start = GetStartGate();
        ASSERT_EQ(start, GetAiGateByIndex(1));
        // The editor numbers the main path from the start node.
        EXPECT_EQ(start->waypoint, 0);
        // With start node 1 in the chain 0 -> 1 -> 2 -> 0, node 2 is the next waypoint and node 0
        // the last, so the highest waypoint is 2.
        EXPECT_EQ(GetAiGateByIndex(2)->waypoint, 1);
        EXPECT_EQ(GetAiGateByIndex(0)->waypoint, 2);
        EXPECT_EQ(GetAiWaypointMax(), 2);
        EXPECT_EQ(start->reference.x, 100.0f);
        EXPECT_EQ(start->endA.y, 10.0f);
        EXPECT_EQ(start->endB.y, -10.0f);
        EXPECT_EQ(start->radius, 12.5f);
        EXPECT_EQ(start->second, 7.0f);
        EXPECT_EQ(start->aimMode, kAimTightTurn);
        EXPECT_EQ(start->trickFlag, 1);
        EXPECT_EQ(start->speedLimit, 90);
        ASSERT_EQ(start->links.size(), 1u);
        EXPECT_EQ(start->links[0], GetAiGateByIndex(2));
        EXPECT_FALSE(AiTrackHasBitmap());
    }
}

TEST_F(AiTrackTest, WaypointIndexBucketsLanesAndStopsAtAGap) {
    struct Case {
        const char* name;
        std::vector<uint8_t> waypoints;
        int32_t max;
        std::vector<int32_t> lanes;  // of waypoints 0..3
    };
    // Each case lists the gates' waypoint numbers. In "lanes", waypoint 1 holds two gates and the
    // others one each. In the gap case, waypoint 3 has no waypoint 2 before it, so the highest
    // kept is 1. In the sixth-lane case, six gates share waypoint 1 but only five lanes are
    // counted, and 120 is dropped.
    const Case cases[] = {
        {"lanes", {0, 1, 1, 2}, 2, {1, 2, 1, 0}},
        {"a gap ends the route before it", {0, 1, 3}, 1, {1, 1, 0, 0}},
        {"no gate at waypoint 0", {1, 2}, 0, {0, 0, 0, 0}},
        {"a sixth lane and a number past 99 are left out", {0, 1, 1, 1, 1, 1, 1, 120}, 1, {1, 5, 0, 0}},
        {"only the start gate at its waypoint", {0, 0, 1, 0}, 1, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiTrackData t;
        // Turning off path numbering keeps each node's own sequence value as its waypoint.
        t.numberPath = false;
        for (uint8_t w : c.waypoints) {
            t.nodes.push_back(Node(10.0f * w, 0, {}));
            t.nodes.back().sequence = w;
        }
        ASSERT_EQ(Load(WorldWriter::AiTrackChunk(t)), 0);
        EXPECT_EQ(GetAiWaypointMax(), c.max);
        for (int32_t w = 0; w < 4; ++w) {
            EXPECT_EQ(GetAiLaneCount(w), c.lanes[static_cast<size_t>(w)]) << "waypoint " << w;
            // Asking for the lane one past the count must give no gate.
            EXPECT_EQ(GetAiGate(w, c.lanes[static_cast<size_t>(w)]), nullptr);
        }
        // The loop runs only when there is a gate at waypoint 0; the case with no such gate has no
        // route at all.
        for (int32_t w = 0; w <= GetAiWaypointMax() && GetAiLaneCount(0) > 0; ++w)
            EXPECT_NE(GetAiGate(w, 0), nullptr) << "every waypoint up to the highest has a gate";
    }
    // Waypoints -1 and 100 lie outside the numbers the index keeps.
    EXPECT_EQ(GetAiGate(-1, 0), nullptr);
    EXPECT_EQ(GetAiGate(100, 0), nullptr);
}

TEST_F(AiTrackTest, StartPoseOnTheStartGate) {
    Vec3 p, h;
    // No track is loaded yet; the expected pose is x 500, z 100, facing +y.
    GetStartPose(0, 4, &p, &h);
    EXPECT_EQ(p.x, 500.0f);
    EXPECT_EQ(p.z, 100.0f);
    EXPECT_EQ(h.y, 1.0f);

    // A single gate lying along x from 0 to 10; its centre is at 5.
    AiTrackData t;
    AiNodeData n = Node(5, 0, {});
    n.leftEdge = {0, 0, 0};
    n.rightEdge = {10, 0, 0};
    t.nodes = {n};
    ASSERT_EQ(Load(WorldWriter::AiTrackChunk(t)), 0);
    GetStartPose(0, 4, &p, &h);
    EXPECT_NEAR(h.x, 0.0f, 1e-6f);
    EXPECT_NEAR(h.y, 1.0f, 1e-3f);
    // Racer 0 of 4 sits at 10/5.5 (about 1.82) along the gate and racer 3 at 40/5.5 (about 7.27),
    // so racer i sits at (i+1)*10/5.5. Each racer is about 1 unit off the gate line in +y and
    // faces +y.
    EXPECT_NEAR(p.x, 10.0f / 5.5f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-3f);
    Vec3 p3;
    GetStartPose(3, 4, &p3, &h);
    EXPECT_NEAR(p3.x, 40.0f / 5.5f, 1e-5f);

    // A gate of no length gives every racer its end point, facing +y rather than nowhere.
    t.nodes[0].rightEdge = t.nodes[0].leftEdge;
    ASSERT_EQ(Load(WorldWriter::AiTrackChunk(t)), 0);
    GetStartPose(2, 4, &p, &h);
    EXPECT_EQ(h.y, 1.0f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Cells are 1000/100 = 10 wide in x and 1000/2 = 500 deep in y. Each row takes 100 bits, that is
// 13 bytes, so two rows take 26. For example, (995, 10) falls in column 99 of row 0 and (985, 10)
// in column 98.
TEST_F(AiTrackTest, OnTrackBitmapAddressing) {
    EXPECT_TRUE(IsOnTrack(5, 5)) << "no bitmap: everywhere is track";
    AiTrackData t = Triangle();
    t.hasMap = true;
    t.mapWidth = 100;
    t.mapHeight = 2;
    t.mapBits.assign(26, 0);
    t.mapBits[12] = 1u << 3;  // row 0, column 99
    t.mapBits[13] = 1u;       // row 1, column 0
    ASSERT_EQ(Load(WorldWriter::AiTrackChunk(t), Box(1000)), 0);
    ASSERT_TRUE(AiTrackHasBitmap());
    EXPECT_TRUE(IsOnTrack(995, 10));
    EXPECT_FALSE(IsOnTrack(985, 10));
    // Points outside the box are clamped to the edge cell: (5000, -300) lands on column 99 of row
    // 0, and (-50, 700) on column 0 of row 1.
    EXPECT_TRUE(IsOnTrack(5000, -300)) << "beyond the box: the nearest edge cell";
    EXPECT_TRUE(IsOnTrack(-50, 700));
    EXPECT_FALSE(IsOnTrack(-50, 10));
}

// Every damaged chunk still returns 0 from the reader. Each one either keeps its gates, with the
// bad parts dropped, or keeps no gates at all. The header holds the gate count at byte 4 and the
// start index at byte 8; the first gate's record size is at byte 12.
TEST_F(AiTrackTest, DamagedChunksAreRefusedOrMadeHarmless) {
    const std::vector<uint8_t> good = WorldWriter::AiTrackChunk(Triangle());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t gates;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = good;
        plat::StoreU32(b.data() + 8, 3);  // start index = gate count
        cases.push_back({"start index past the gates", b, 3});
    }
    {
        AiTrackData t = Triangle();
        t.nodes[0].links = {1, 7, -1};
        cases.push_back({"links past the last gate", WorldWriter::AiTrackChunk(t), 3});
        t.nodes[0].links = {1, 3};
        cases.push_back({"a link equal to the gate count", WorldWriter::AiTrackChunk(t), 3});
    }
    {
        std::vector<uint8_t> b = good;
        plat::StoreU32(b.data() + 4, 0x40000000u);
        cases.push_back({"gate count past the chunk", b, 0});
    }
    {
        std::vector<uint8_t> b = good;
        plat::StoreU32(b.data() + 12 + 4 + 12, 0x7FFFFFFFu);  // first gate's link count
        cases.push_back({"link count past the chunk", b, 0});
    }
    {
        std::vector<uint8_t> b = good;
        plat::StoreU32(b.data() + 12, 0xFFFFFFF0u);  // first gate's record size
        cases.push_back({"record size past the chunk", b, 0});
    }
    {
        // Only the first 40 bytes are kept, so the chunk ends partway through the first gate's
        // record.
        std::vector<uint8_t> b(good.begin(), good.begin() + 40);
        cases.push_back({"cut inside the first gate", b, 0});
    }
    {
        AiTrackData t = Triangle();
        t.hasMap = true;
        t.mapWidth = 0xFFFFFFF0u;
        t.mapHeight = 0xFFFFFFF0u;
        cases.push_back({"bitmap larger than the chunk", WorldWriter::AiTrackChunk(t), 3});
        t.mapWidth = 0;
        t.mapHeight = 5;
        cases.push_back({"bitmap of zero width", WorldWriter::AiTrackChunk(t), 3});
    }
    cases.push_back({"empty chunk", {}, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After any of these cases there is no bitmap, so every point counts as track.
        EXPECT_EQ(Load(c.bytes), 0);
        EXPECT_EQ(GetAiGateCount(), c.gates);
        EXPECT_FALSE(AiTrackHasBitmap());
        EXPECT_TRUE(IsOnTrack(1, 1));
        if (c.gates > 0) {
            // A start index that cannot be used falls back to gate 0.
            EXPECT_EQ(GetStartGate(), GetAiGateByIndex(0));
        }
        // Every link kept leads to one of the gates.
        for (int32_t i = 0; i < GetAiGateCount(); ++i)
            for (const AiGate* link : GetAiGateByIndex(i)->links) {
                bool known = false;
                for (int32_t j = 0; j < GetAiGateCount(); ++j) known = known || link == GetAiGateByIndex(j);
                EXPECT_TRUE(known) << "gate " << i;
            }
    }
}

// The chunk is written by hand: the marker, a count of 2 gates, start index 0, then a size and a
// record for each gate, and a final 0.
TEST_F(AiTrackTest, RecordSizesOtherThan56) {
    // A record of 60 bytes: the four extra bytes are skipped; a record of 52 leaves the behaviour
    // bytes 0.
    for (uint32_t size : {60u, 52u}) {
        SCOPED_TRACE(size);
        plat::ByteWriter w;
        w.U32(kAiTrackMarker);
        w.U32(2);
        w.U32(0);
        for (int g = 0; g < 2; ++g) {
            w.U32(size);
            std::vector<uint8_t> record(size, 0);
            plat::StoreF32(record.data(), 100.0f * static_cast<float>(g));  // reference x
            if (size > 52) {
                record[52] = static_cast<uint8_t>(g);
                // Byte 55 of the record becomes the speed limit; byte 52 is the gate's own index.
                record[55] = 77;
            }
            w.Bytes(record.data(), record.size());
        }
        w.U32(0);
        ASSERT_EQ(Load(w.Take()), 0);
        ASSERT_EQ(GetAiGateCount(), 2);
        EXPECT_EQ(GetAiGateByIndex(1)->reference.x, 100.0f);
        EXPECT_EQ(GetAiGateByIndex(1)->speedLimit, size > 52 ? 77 : 0);
        // No links are written, so the gate has none.
        EXPECT_TRUE(GetAiGateByIndex(0)->links.empty());
    }
}

// LoopTrackGates comes with a bitmap. Seeding the simulation generator with 7 makes the random
// draws repeat from run to run. Mode 2 places 40 points, and every one must land on a cell the
// bitmap marks as track.
TEST_F(AiTrackTest, RandomTrackPointsLieOnTheTrackAndNeverHang) {
    const std::vector<uint8_t> world = WorldWriter::AiTrackChunk(LoopTrackGates());
    const WorldBounds box = Box(LoopTrack::kWorld);
    ASSERT_EQ(Load(world, box), 0);
    ASSERT_TRUE(AiTrackHasBitmap());
    plat::SimSrand(7);
    uint32_t count = 0;
    PlaceRandomTrackPoints(&count, 2, box);
    EXPECT_EQ(count, 40u);
    ASSERT_EQ(GetTrackPointCount(), 40u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_TRUE(IsOnTrack(GetTrackPoints()[i].x, GetTrackPoints()[i].y)) << i;

    // A ground box where the bitmap marks no track: each point falls back to a gate's point.
    WorldBounds empty;
    empty.minX = empty.minY = 700;
    empty.maxX = empty.maxY = 900;
    // No cell from 700 to 900 is track, so the search gives up and the first point takes gate 0's
    // reference point.
    PlaceRandomTrackPoints(&count, 2, empty);
    EXPECT_EQ(GetTrackPoints()[0].x, GetAiGateByIndex(0)->reference.x);

    // Other modes keep the points.
    const float kept = GetTrackPoints()[5].x;
    // Mode 1 leaves both the count and the points as they were.
    PlaceRandomTrackPoints(&count, 1, box);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(GetTrackPoints()[5].x, kept);
}

TEST_F(AiTrackTest, SaysWhyATrackCannotBeRaced) {
    struct Case {
        const char* name;
        AiTrackData track;
        const char* problem;  // a part of the words, or "" when the track can be raced
    };
    AiTrackData single;
    single.nodes = {Node(0, 0, {})};
    AiTrackData chainEnd;  // 0 -> 1 and no way back: the riders ride back to the start gate
    chainEnd.nodes = {Node(0, 0, {1}), Node(100, 0, {})};
    AiTrackData startAtTheEnd = Triangle();  // the start node has no successor
    startAtTheEnd.nodes[2].links.clear();
    startAtTheEnd.startNode = 2;
    AiTrackData narrowStart = Triangle();
    narrowStart.nodes[0].rightEdge = narrowStart.nodes[0].leftEdge;
    const Case cases[] = {
        {"no track", AiTrackData{}, "no AI track"},
        {"a single start point", single, "no gate after its start gate"},
        {"a start point at the end of its path", startAtTheEnd, "no gate after its start gate"},
        {"a start gate of no width", narrowStart, "no width"},
        {"a loop", Triangle(), ""},
        {"a path that does not come back", chainEnd, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the route from the previous case so that the "no track" case starts with nothing
        // loaded.
        FreeAiRoute();
        if (!c.track.nodes.empty()) {
            ASSERT_EQ(Load(WorldWriter::AiTrackChunk(c.track)), 0);
        }
        const std::string problem = AiTrackRaceProblem();
        // An empty expected string marks a track that can be raced; in that case the problem text
        // must be empty too.
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// Freeing must reset every query: the gate count, the start gate, the lanes and the waypoint
// maximum.
TEST_F(AiTrackTest, FreeLeavesNoGates) {
    ASSERT_EQ(Load(WorldWriter::AiTrackChunk(Triangle())), 0);
    FreeAiRoute();
    EXPECT_EQ(GetAiGateCount(), 0);
    EXPECT_EQ(GetStartGate(), nullptr);
    EXPECT_EQ(GetAiLaneCount(0), 0);
    EXPECT_EQ(GetAiWaypointMax(), 0);
}

}  // namespace
}  // namespace kes::test
