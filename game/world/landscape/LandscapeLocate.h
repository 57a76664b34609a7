#pragma once
// Where a point of the ground plane lies in the landscape's grid, axis by axis: the tile, the cell
// inside it and the rest of the coordinate in the cell, and the weight-table row of that rest. Each
// axis depends on its own coordinate alone.
//
// LocateAxis and TableRow work out one axis; LocateAxes and TableRows work out four in SSE lanes with
// the same operations in the same order per lane, so that every lane's result is the one-axis result
// bit for bit in any rounding mode (a lane's operation is the scalar one). The height query at four
// points locates their four x and their four y so: two passes instead of eight, with their divisions
// and conversions side by side.
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sys/Fpu.h"

namespace kes {

// One axis of the grid: tiles of `cells` cells of `cellSize` each, `tileSize` = cells x cellSize.
struct AxisGrid {
    float tileSize;
    uint32_t tiles;
    float cellSize;
    uint32_t cells;
};

struct AxisSpot {
    int32_t tile, cell;
    float rest;
};

// `from` is the coordinate less the box's minimum on the axis. plat::FloatToInt truncates by the
// processor's conversion, which gives INT32_MIN for NaN and for values out of range. Always in line:
// every ground query goes through here twice, and a call costs a good part of the work.
[[gnu::always_inline]] inline AxisSpot LocateAxis(float from, const AxisGrid& g) {
    int32_t i = plat::FloatToInt(from / g.tileSize);
    // The box may reach past the last whole tile: such points belong to the last tile.
    i = i < 0 ? 0 : i >= static_cast<int32_t>(g.tiles) ? static_cast<int32_t>(g.tiles) - 1 : i;
    const float local = from - static_cast<float>(i) * g.tileSize;
    int32_t c = plat::FloatToInt(local / g.cellSize);
    float rest = local - static_cast<float>(c) * g.cellSize;
    if (c < 0) c = 0, rest = 0.0f;
    if (c >= static_cast<int32_t>(g.cells)) c = static_cast<int32_t>(g.cells) - 1, rest = g.cellSize;
    return {i, c, rest};
}

// The weight-table row (0..512) of the rest of a coordinate in its cell: the truncated quotient
// negated, kept to 0..512. A quotient that overflows (cells so wide that 512 times the rest leaves the
// float range) truncates to INT32_MIN, which has no negation: the range is tested before negating, and
// such a rest takes the last row, as the far edge of a cell does.
inline int32_t TableRow(float rest, float cellSize) {
    const int32_t negated = plat::FloatToInt(rest * -512.0f / cellSize);
    if (negated <= 0 && negated >= -512) return -negated;
    return negated > 0 ? 0 : 512;
}

#if defined(__SSE2__)

// Four axes' grids, one a lane; the last tile and cell as indices.
struct AxisLanes {
    __m128 tileSize, cellSize;
    __m128i lastTile, lastCell;
};

inline AxisLanes MakeAxisLanes(const AxisGrid& a, const AxisGrid& b, const AxisGrid& c, const AxisGrid& d) {
    const auto last = [](uint32_t n) { return static_cast<int32_t>(n) - 1; };
    return {_mm_setr_ps(a.tileSize, b.tileSize, c.tileSize, d.tileSize),
            _mm_setr_ps(a.cellSize, b.cellSize, c.cellSize, d.cellSize),
            _mm_setr_epi32(last(a.tiles), last(b.tiles), last(c.tiles), last(d.tiles)),
            _mm_setr_epi32(last(a.cells), last(b.cells), last(c.cells), last(d.cells))};
}

struct AxisSpotLanes {
    __m128i tile, cell;
    __m128 rest;
};

namespace locate {
// Lanes of `a` where `mask` is set, of `b` elsewhere.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// Negative lanes become 0.
inline __m128i ZeroBelow(__m128i v) { return _mm_andnot_si128(_mm_srai_epi32(v, 31), v); }
}  // namespace locate

// LocateAxis in each lane. _mm_cvttps_epi32 truncates as plat::FloatToInt does (INT32_MIN for NaN and
// out of range) and _mm_cvtepi32_ps converts as the scalar cast does.
inline AxisSpotLanes LocateAxes(__m128 from, const AxisLanes& g) {
    using locate::Select;
    __m128i i = _mm_cvttps_epi32(_mm_div_ps(from, g.tileSize));
    i = locate::ZeroBelow(i);
    i = Select(_mm_cmpgt_epi32(i, g.lastTile), g.lastTile, i);
    const __m128 local = _mm_sub_ps(from, _mm_mul_ps(_mm_cvtepi32_ps(i), g.tileSize));
    __m128i c = _mm_cvttps_epi32(_mm_div_ps(local, g.cellSize));
    __m128 rest = _mm_sub_ps(local, _mm_mul_ps(_mm_cvtepi32_ps(c), g.cellSize));
    // Before the first cell: cell 0 and a rest of +0.
    const __m128i before = _mm_srai_epi32(c, 31);
    c = _mm_andnot_si128(before, c);
    rest = _mm_andnot_ps(_mm_castsi128_ps(before), rest);
    // Past the last cell: the last cell and a rest of a whole cell.
    const __m128i past = _mm_cmpgt_epi32(c, g.lastCell);
    c = Select(past, g.lastCell, c);
    rest = Select(_mm_castsi128_ps(past), g.cellSize, rest);
    return {i, c, rest};
}

// TableRow in each lane.
inline __m128i TableRows(__m128 rest, __m128 cellSize) {
    const __m128i negated = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(rest, _mm_set1_ps(-512.0f)), cellSize));
    const __m128i last = _mm_set1_epi32(512);
    const __m128i beyond = _mm_cmplt_epi32(negated, _mm_set1_epi32(-512));
    const __m128i row = locate::Select(beyond, last, _mm_sub_epi32(_mm_setzero_si128(), negated));
    return _mm_andnot_si128(_mm_cmpgt_epi32(negated, _mm_setzero_si128()), row);
}

#endif

}  // namespace kes
