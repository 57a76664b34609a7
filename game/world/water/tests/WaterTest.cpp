/*
 * Tests the water chunk by writing it with WorldWriter, reading it back through a memory pack into
 * a ChunkStream, and drawing into a TableRender that records draws and texture releases. The areas
 * are globals, so TearDown frees them after each test. The tests check the point query against
 * each area's outline, the triangles that clipping produces, how frames advance and wrap, culling
 * against the view's ground box, and how damaged chunks are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/world/chunk/MemoryPack.h"
#include "game/world/chunk/TableRender.h"
#include "game/world/water/Water.h"
#include "game/world/writer/WorldWriter.h"

namespace kes {
namespace {

class WaterTest : public ::testing::Test {
protected:
    // Passing the render releases each loaded frame texture, and the areas are cleared for the
    // next test.
    void TearDown() override { WaterFree(&render); }
    int32_t Load(const std::vector<uint8_t>& bytes) {
        MemoryPack pack(bytes);
        ChunkStream s(pack, static_cast<uint32_t>(bytes.size()));
        return WaterLoad(s, static_cast<uint32_t>(bytes.size()), &render);
    }
    TableRender render;
};

// A 10 x 10 square at height z with `frames` solid textures. A scale of 0.1 makes u and v run from
// 0 to 1 across it.
WaterData Square(float z, uint32_t frames) {
    WaterData w;
    for (uint32_t i = 0; i < frames; ++i) w.frames.push_back({"water" + std::to_string(i), DibPicture::Solid(8, 8, 0, 0, 200)});
    w.areas.push_back({{{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}}, 0.1f, 0.1f, 1});
    return w;
}

float TriangleArea(const std::vector<Vec3>& p, uint16_t a, uint16_t b, uint16_t c) {
    return 0.5f * ((p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[c].x - p[a].x) * (p[b].y - p[a].y));
}

TEST_F(WaterTest, SquareAnswersInsideWithItsHeightAndMaxIsExclusive) {
    ASSERT_EQ(Load(WorldWriter::WaterChunk(Square(2.0f, 1))), 0);
    float h = 0;
    EXPECT_TRUE(WaterQuery(5, 5, &h));
    EXPECT_EQ(h, 2.0f);
    EXPECT_TRUE(WaterQuery(0.5f, 0.5f, &h));
    // x = 10 equals the square's maxX, and the box test keeps max exclusive.
    EXPECT_FALSE(WaterQuery(10, 5, &h));
    EXPECT_FALSE(WaterQuery(5, 10, &h));
    EXPECT_FALSE(WaterQuery(-1, 5, &h));
    ASSERT_EQ(WaterAreas().size(), 1u);
    // Four points give two triangles, so there are six indices.
    EXPECT_EQ(WaterAreas()[0].triangles.size(), 6u);
    // Point 2 is (10, 10), so u = (10 - 0) x 0.1 = 1.
    EXPECT_FLOAT_EQ(WaterAreas()[0].vertices[2].u, 1.0f);
}

// A mirrored L: its notch lies at the box's top left, so a dry point there has two outline edges to its right,
// crossed in opposite directions.
TEST_F(WaterTest, MirroredLAnswersByItsOutlineNotItsBox) {
    WaterData w = Square(1.0f, 1);
    w.areas[0].outline = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {6, 10, 1}, {6, 4, 1}, {0, 4, 1}};
    ASSERT_EQ(Load(WorldWriter::WaterChunk(w)), 0);
    // The notch is x < 6, y > 4. (2, 7) and (5.9, 9.9) lie inside it and are dry, while (6.1, 9.9)
    // lies just right of the inner edge and is wet.
    const struct {
        float x, y;
        bool wet;
    } points[] = {
        {2, 7, false}, {5.9f, 9.9f, false}, {2, 2, true}, {8, 7, true}, {8, 2, true}, {6.1f, 9.9f, true},
    };
    for (const auto& p : points) {
        float h = 0;
        EXPECT_EQ(WaterQuery(p.x, p.y, &h), p.wet) << p.x << "," << p.y;
    }
}

TEST_F(WaterTest, ConcaveOutlineGivesTrianglesThatCoverItExactly) {
    // An L of 6 points, counter-clockwise and clockwise.
    std::vector<Vec3> l = {{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}};
    for (bool reversed : {false, true}) {
        std::vector<Vec3> outline = l;
        if (reversed) std::reverse(outline.begin(), outline.end());
        const std::vector<uint16_t> t = WaterTriangulate(outline);
        // Six points give 6 - 2 = 4 triangles, so there are 12 indices.
        ASSERT_EQ(t.size(), 12u) << reversed;
        float sum = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            // The winding is reversed after clipping: every triangle turns clockwise.
            const float a = TriangleArea(outline, t[i], t[i + 2], t[i + 1]);
            EXPECT_GT(a, 0.0f);
            sum += a;
            const float cx = (outline[t[i]].x + outline[t[i + 1]].x + outline[t[i + 2]].x) / 3;
            const float cy = (outline[t[i]].y + outline[t[i + 1]].y + outline[t[i + 2]].y) / 3;
            // A centre with both coordinates above 4 would lie in the L's missing corner.
            EXPECT_FALSE(cx > 4 && cy > 4) << "triangle outside the L";
        }
        // 10 x 4 plus 4 x 6 gives 64.
        EXPECT_NEAR(sum, 64.0f, 1e-3f);
    }
    // Degenerate outlines end without a loop or a wild index.
    for (const std::vector<Vec3>& bad : {std::vector<Vec3>{}, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}},
                                         std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
                                         std::vector<Vec3>{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}}) {
        // These are empty, two points, four collinear points and a crossing bow-tie. Whatever
        // triangles they yield, each index must address a point of the outline.
        for (uint16_t i : WaterTriangulate(bad)) EXPECT_LT(i, bad.size());
    }
}

TEST_F(WaterTest, FramesAdvanceEveryTwoHundredMillisecondsAndWrap) {
    ASSERT_EQ(Load(WorldWriter::WaterChunk(Square(0, 4))), 0);
    // 650 / 200 advances 3 frames, from 1 to 4, and leaves 50 ms over.
    WaterUpdate(650);
    EXPECT_EQ(WaterAreas()[0].frame, 4u);
    EXPECT_EQ(WaterAreas()[0].accumulatorMs, 50u);
    // 50 + 200 is 250, which is one more frame. That gives 5, which is past 4, so the frame wraps
    // to 1 and 50 ms is left over.
    WaterUpdate(200);
    EXPECT_EQ(WaterAreas()[0].frame, 1u);
    EXPECT_EQ(WaterAreas()[0].accumulatorMs, 50u);
    WorldView view;
    view.groundMaxX = view.groundMaxY = 100;
    WaterDraw(view, &render);
    ASSERT_EQ(render.draws.size(), 1u);
    EXPECT_EQ(render.draws[0].indices, 6u);
    view.groundMinX = 20;  // the area lies outside the view's ground box
    WaterDraw(view, &render);
    EXPECT_EQ(render.draws.size(), 1u);
    WaterFree(&render);
    // One release for each of the four frame textures.
    EXPECT_EQ(render.releases, 4u);
    // WaterFree resets the box around all areas, so no point is water afterwards.
    EXPECT_FALSE(WaterQuery(5, 5, nullptr));
}

// WaterQuery as written in its header: each area in turn, a later one overwriting an earlier one.
bool WaterByEveryArea(float x, float y, float* surfaceHeight) {
    bool any = false;
    for (const WaterArea& a : WaterAreas()) {
        if (WaterAreaHolds(a, x, y)) {
            *surfaceHeight = a.outline[0].z;
            any = true;
        }
    }
    return any;
}

// The query's first test, against the box around all the areas, answers as the areas one by one do:
// points in, on the edges of, between and far from several areas (one of two points, never water),
// and NaN; and with no areas at all.
TEST_F(WaterTest, TheBoxAroundAllAreasAnswersAsTheAreasOneByOne) {
    // The third area has two points and never holds water, yet it is kept. The triangle overlaps
    // the square's corner, so there the later height 5 must overwrite 2.
    WaterData w = Square(2.0f, 1);
    w.areas.push_back({{{40, -20, 3}, {60, -20, 3}, {60, 0, 3}, {50, 0, 3}, {50, 30, 3}, {40, 30, 3}}, 0.1f, 0.1f, 1});
    w.areas.push_back({{{-100, 200, 4}, {-90, 200, 4}}, 0.1f, 0.1f, 1});  // two points
    w.areas.push_back({{{5, 5, 5}, {25, 5, 5}, {5, 25, 5}}, 0.1f, 0.1f, 1});  // over the square's corner
    for (const bool empty : {false, true}) {
        ASSERT_EQ(Load(WorldWriter::WaterChunk(empty ? WaterData() : w)), 0);
        // A fixed seed makes a failing point repeat from run to run.
        std::mt19937 rng(8);
        std::uniform_real_distribution<float> coordinate(-120.0f, 220.0f);
        std::uniform_int_distribution<int> kind(0, 7), corner(0, 3);
        int wet = 0;
        for (int c = 0; c < 20000; ++c) {
            float x = coordinate(rng), y = coordinate(rng);
            const float edges[4] = {0.0f, 10.0f, 60.0f, -20.0f};
            // Kinds 0 and 1 snap a coordinate to a box edge of the areas. Kind 2 sits just inside
            // the L's exclusive max x. Kind 3 pulls the point near the square and, on every
            // hundredth case, sets x to NaN, which fails every comparison.
            switch (kind(rng)) {
                case 0: x = edges[corner(rng)]; break;
                case 1: y = edges[corner(rng)]; break;
                case 2: x = std::nextafter(60.0f, 0.0f); break;
                case 3: x = c % 100 == 0 ? NAN : x * 0.1f; y *= 0.1f; break;
                default: break;
            }
            // Both start at -1, so a height that neither side writes still compares equal.
            float h = -1.0f, expected = -1.0f;
            const bool in = WaterQuery(x, y, &h);
            ASSERT_EQ(in, WaterByEveryArea(x, y, &expected)) << x << "," << y;
            ASSERT_EQ(h, expected) << x << "," << y;
            wet += in ? 1 : 0;
        }
        if (empty) {
            // With no areas the box stays inverted, from infinity to minus infinity, so every
            // point is dry.
            EXPECT_EQ(wet, 0);
        } else {
            // Over 1000 wet answers out of 20000 show that the per-area path was really exercised.
            EXPECT_GT(wet, 1000);
        }
    }
}

TEST_F(WaterTest, DamagedChunksAreRefusedOrHarmless) {
    // The good chunk has no frames. The area count sits at byte 12, and the first area record at
    // byte 16 holds its point count at +4, its frame at +20 and its first x at +28. Each point
    // takes 12 bytes, so cutting 24 bytes removes two of the four.
    const std::vector<uint8_t> good = WorldWriter::WaterChunk(Square(1, 0));
    const size_t areas = 12, record = 16;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    } cases[] = {
        {"area count past the chunk", WithU32(good, areas, 100), -1},
        {"vertex count past the chunk", WithU32(good, record + 4, 0x40000000u), -1},
        {"vertex not finite", WithU32(good, record + 28, 0x7FC00000u), -1},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), -1},
        {"two points: never water", WithU32(std::vector<uint8_t>(good.begin(), good.end() - 24), record + 4, 2), 0},
        {"first frame out of range", WithU32(good, record + 20, 99), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes), c.result) << c.what;
        // WaterLoad frees the previous areas before reading, so a refused chunk leaves none that
        // could answer.
        EXPECT_FALSE(WaterQuery(0.5f, 0.5f, nullptr) && c.result != 0) << c.what;
        // With zero frames, any advance passes the count, so the frame wraps back to 1 and never
        // reaches 0.
        WaterUpdate(1000);
        for (const WaterArea& a : WaterAreas()) EXPECT_GE(a.frame, 1u);
    }
}

}  // namespace
}  // namespace kes
