#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "game/core/maths/tests/FloatBits.h"
#include "game/world/landscape/LandscapeLocate.h"

namespace kes {
namespace {

#if defined(__SSE2__)

using test::Bits;

// A grid as the landscape's load makes it: the tile size is the cell count times the cell size, worked
// out at run time in the current rounding mode.
AxisGrid MakeGrid(uint32_t tiles, uint32_t cells, float cellSize) {
    return {static_cast<float>(cells) * cellSize, tiles, cellSize, cells};
}

// Random grids of every scale, and the extremes: a tile size that overflows to infinity, cells so
// small that a coordinate's quotient leaves the integers, single tiles and single cells.
std::vector<AxisGrid> Grids(std::mt19937& rng) {
    std::vector<AxisGrid> grids = {MakeGrid(16, 16, 20.0f),        MakeGrid(1, 1, 1.0f),   MakeGrid(7, 3, 0.1f),
                                   MakeGrid(2, 5, 3.0e38f),        MakeGrid(8192, 1, 1.0e-30f),
                                   MakeGrid(3, 8192, 1.0e-3f),     MakeGrid(64, 64, 1.0e6f)};
    std::uniform_int_distribution<uint32_t> count(1, 64);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int k = 0; k < 600; ++k) grids.push_back(MakeGrid(count(rng), count(rng), std::ldexp(mantissa(rng), exponent(rng))));
    return grids;
}

// Coordinates (less the box's minimum) for a grid: anywhere across its tiles and a little past either
// end, exactly on and one float either side of tile and cell edges, and values no box holds.
std::vector<float> Coordinates(const AxisGrid& g, std::mt19937& rng) {
    const float extent = static_cast<float>(g.tiles) * g.tileSize;
    std::vector<float> from = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f, 1.0e30f,
                               std::numeric_limits<float>::max(), INFINITY, -INFINITY, NAN, extent};
    std::uniform_real_distribution<float> across(-0.1f * extent, 1.2f * extent);
    for (int k = 0; k < 40; ++k) from.push_back(across(rng));
    std::uniform_int_distribution<uint32_t> tile(0, g.tiles), cell(0, g.cells);
    for (int k = 0; k < 12; ++k) {
        const float edge = static_cast<float>(tile(rng)) * g.tileSize + static_cast<float>(cell(rng)) * g.cellSize;
        from.insert(from.end(), {edge, std::nextafter(edge, -INFINITY), std::nextafter(edge, INFINITY)});
    }
    return from;
}

// Four coordinates, each against its own grid, located in lanes and one by one; the weight-table
// rows of the rests too.
::testing::AssertionResult LanesMatchAxes(const AxisGrid g[4], const float from[4]) {
    const AxisLanes lanes = MakeAxisLanes(g[0], g[1], g[2], g[3]);
    const AxisSpotLanes spots = LocateAxes(_mm_loadu_ps(from), lanes);
    alignas(16) int32_t tile[4], cell[4], row[4];
    alignas(16) float rest[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tile), spots.tile);
    _mm_store_si128(reinterpret_cast<__m128i*>(cell), spots.cell);
    _mm_store_ps(rest, spots.rest);
    _mm_store_si128(reinterpret_cast<__m128i*>(row), TableRows(spots.rest, lanes.cellSize));
    for (int k = 0; k < 4; ++k) {
        const AxisSpot one = LocateAxis(from[k], g[k]);
        if (tile[k] != one.tile || cell[k] != one.cell || Bits(rest[k]) != Bits(one.rest) ||
            row[k] != TableRow(one.rest, g[k].cellSize)) {
            return ::testing::AssertionFailure()
                   << "lane " << k << " from " << from[k] << " tile size " << g[k].tileSize << " of " << g[k].tiles
                   << " cell size " << g[k].cellSize << " of " << g[k].cells << ": lanes " << tile[k] << "/" << cell[k]
                   << "/" << rest[k] << "/" << row[k] << ", one axis " << one.tile << "/" << one.cell << "/"
                   << one.rest << "/" << TableRow(one.rest, g[k].cellSize);
        }
    }
    return ::testing::AssertionSuccess();
}

// The ground queries locate their axes in lanes: every lane must give the one-axis result bit for bit,
// over grids and coordinates of every kind, in every rounding mode (the frame rounds toward zero).
TEST(LandscapeLocate, LanesGiveTheOneAxisResultsBitForBit) {
    const int previous = std::fegetround();
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        std::mt19937 rng(20261212);
        const std::vector<AxisGrid> grids = Grids(rng);
        std::uniform_int_distribution<size_t> pick(0, grids.size() - 1);
        for (size_t k = 0; k < grids.size(); ++k) {
            // The grid under test in one lane, random others beside it.
            const AxisGrid g[4] = {grids[k], grids[pick(rng)], grids[k], grids[pick(rng)]};
            const std::vector<float> from = Coordinates(grids[k], rng);
            const std::vector<float> other1 = Coordinates(g[1], rng), other3 = Coordinates(g[3], rng);
            for (size_t i = 0; i < from.size(); ++i) {
                const float lanes[4] = {from[i], other1[i % other1.size()], from[from.size() - 1 - i],
                                        other3[i % other3.size()]};
                ASSERT_TRUE(LanesMatchAxes(g, lanes)) << "rounding mode " << mode << " grid " << k;
            }
        }
    }
    std::fesetround(previous);
}

TEST(LandscapeLocate, PointsPastTheGridKeepToItsLastTileAndCell) {
    const AxisGrid g = MakeGrid(4, 8, 2.0f);
    const AxisSpot past = LocateAxis(70.0f, g);  // the grid ends at 64
    EXPECT_EQ(past.tile, 3);
    EXPECT_EQ(past.cell, 7);
    EXPECT_EQ(past.rest, 2.0f);
    EXPECT_EQ(TableRow(past.rest, g.cellSize), 512);
    const AxisSpot inside = LocateAxis(37.0f, g);
    EXPECT_EQ(inside.tile, 2);
    EXPECT_EQ(inside.cell, 2);
    EXPECT_EQ(inside.rest, 1.0f);
    EXPECT_EQ(TableRow(inside.rest, g.cellSize), 256);
}

#endif

}  // namespace
}  // namespace kes
