#include "game/world/landscape/Landscape.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "game/core/config/Config.h"
#include "game/core/image/ImageDecode.h"
#include "game/core/maths/VecMath.h"
#include "game/core/render/RenderInterface.h"
#include "game/world/landscape/LandscapeLocate.h"
#include "game/world/landscape/LandscapeTables.h"
#include "game/world/landscape/LandscapeTextures.h"
#include "game/world/maps/LightMap.h"
#include "platform/bytes/ByteIO.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

constexpr uint32_t kShortHeader = 52;
constexpr uint32_t kLongHeader = 76;
constexpr uint32_t kMinChunk = 76;
constexpr float kBigExtent = 4500.0f;
// Grids beyond this many knots a side are refused before anything is allocated.
constexpr uint32_t kMaxKnots = 8192;

Landscape g_land;
bool g_present = false;
// The weight-table rows, taken once the tables are built: the table surface's queries read them
// without a call each.
const float (*g_weightRows)[4] = nullptr;
// Each tile's bordered height grid, in the tiles' order: the ground queries find a tile's knots in this
// small array instead of in the tile's record, which is more often out of the cache.
std::vector<const float*> g_tileKnots;

int32_t Fail(int32_t code) {
    g_land = Landscape();
    g_tileKnots.clear();
    g_present = false;
    return code;
}

bool Finite(float v) { return std::isfinite(v); }

// Whether the ground's cross product can be normalised in float. Its squared length overflows in a world
// whose cells are wider than about 2e11 (the normal came out straight up or NaN), and underflows in one
// whose cells are narrower than about 2e-8 (it came out not of unit length). Every real world's lies far
// inside, and its normals keep the float working bit for bit.
bool NormalisesInFloat(float squaredLength) {
    return squaredLength >= std::numeric_limits<float>::min() && squaredLength <= std::numeric_limits<float>::max();
}

// The ground's normal from the steps to the left and ahead, worked out in double, for cross products
// that do not normalise in float.
Vec3 WideNormal(float sx, float sy, float h, float hLeft, float hAhead) {
    const double dLeft = static_cast<double>(hLeft) - h, dAhead = static_cast<double>(hAhead) - h;
    // b x a for a = (-sx, 0, dLeft) and b = (0, sy, dAhead).
    const double nx = static_cast<double>(sy) * dLeft;
    const double ny = -dAhead * static_cast<double>(sx);
    const double nz = static_cast<double>(sx) * sy;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const Vec3 n = {static_cast<float>(nx / length), static_cast<float>(ny / length), static_cast<float>(nz / length)};
    // Only a point or a height that is itself not finite leaves no normal at all: straight up.
    return Finite(n.x) && Finite(n.y) && Finite(n.z) && length > 0.0 ? n : Vec3{0.0f, 0.0f, 1.0f};
}

// Checks that the grid, the tiles and the box fit together, so that every query and every
// bordered tile sample stays inside the height grid.
bool GridConsistent(const Landscape& l) {
    if (l.w < 2 || l.h < 2 || l.w > kMaxKnots || l.h > kMaxKnots) return false;
    if (l.cx == 0 || l.cy == 0 || l.tw == 0 || l.th == 0) return false;
    if (static_cast<uint64_t>(l.tw) * l.cx > l.w || static_cast<uint64_t>(l.th) * l.cy > l.h) return false;
    if (!(l.cellX > 0.0f) || !(l.cellY > 0.0f) || !Finite(l.cellX) || !Finite(l.cellY)) return false;
    const WorldBounds& b = l.bounds;
    for (float v : {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ})
        if (!Finite(v)) return false;
    return b.maxX > b.minX && b.maxY > b.minY;
}

int32_t Wrap(int32_t i, uint32_t n) {
    const int32_t m = static_cast<int32_t>(n);
    if (i < 0) return i + m;
    if (i >= m) return i - m;
    return i;
}

// The tiles' heights, extents and neighbours; their textures are entered by EnterTileTextures.
void BuildTileGeometry(Landscape& l) {
    const uint32_t bw = l.cx + 3, bh = l.cy + 3;
    l.tiles.assign(static_cast<size_t>(l.tw) * l.th, LandscapeTile());
    for (uint32_t j = 0; j < l.th; ++j) {
        for (uint32_t i = 0; i < l.tw; ++i) {
            LandscapeTile& t = l.tiles[j * l.tw + i];
            t.heights.resize(static_cast<size_t>(bw) * bh);
            t.light.assign(t.heights.size(), 255);
            float lo = INFINITY, hi = -INFINITY;
            for (uint32_t r = 0; r < bh; ++r) {
                const int32_t row = Wrap(static_cast<int32_t>(j * l.cy + r) - 1, l.h);
                for (uint32_t c = 0; c < bw; ++c) {
                    const int32_t col = Wrap(static_cast<int32_t>(i * l.cx + c) - 1, l.w);
                    const float v = l.heights[static_cast<size_t>(row) * l.w + col];
                    t.heights[r * bw + c] = v;
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                }
            }
            t.x0 = static_cast<float>(i) * l.tileX;
            t.y0 = static_cast<float>(j) * l.tileY;
            t.x1 = t.x0 + l.tileX;
            t.y1 = t.y0 + l.tileY;
            t.minHeight = lo;
            t.maxHeight = hi;
            const float dz = hi - lo;
            t.radius = 0.5f * std::sqrt(l.tileX * l.tileX + l.tileY * l.tileY + dz * dz);
            t.left = static_cast<int32_t>(j * l.tw + (i + l.tw - 1) % l.tw);
            t.right = static_cast<int32_t>(j * l.tw + (i + 1) % l.tw);
            t.down = static_cast<int32_t>(((j + l.th - 1) % l.th) * l.tw + i);
            t.up = static_cast<int32_t>(((j + 1) % l.th) * l.tw + i);
        }
    }
}

void EnterTileTextures(Landscape& l) {
    for (size_t k = 0; k < l.tiles.size(); ++k) l.tiles[k].texture = l.tileGrid[k];
}

// Brings (x, y) into the box with at most three steps in all; false when that is not enough.
// Nearly every query lies in the box already, where no step would be taken: that test is in line
// and the steps are not.
[[gnu::noinline]] bool WrapPointOutside(float* x, float* y);

[[gnu::always_inline]] inline bool WrapPoint(float* x, float* y) {
    const WorldBounds& b = g_land.bounds;
    if (*x >= b.minX && *x < b.maxX && *y >= b.minY && *y < b.maxY) return true;
    return WrapPointOutside(x, y);
}

bool WrapPointOutside(float* x, float* y) {
    const WorldBounds& b = g_land.bounds;
    const float ex = b.maxX - b.minX, ey = b.maxY - b.minY;
    int budget = 3;
    while (*x >= b.maxX && budget > 0) *x -= ex, --budget;
    while (*y >= b.maxY && budget > 0) *y -= ey, --budget;
    while (*x < b.minX && budget > 0) *x += ex, --budget;
    while (*y < b.minY && budget > 0) *y += ey, --budget;
    return *x >= b.minX && *x < b.maxX && *y >= b.minY && *y < b.maxY;
}

// Finds the tile's knots, the cell inside it and the fractions (0..1) of the point in the cell.
struct CellSpot {
    const float* knots;  // the tile's bordered grid
    int32_t c, r;
    float fx, fy;
    uint32_t rowX, rowY;  // weight-table rows
};

// What a query needs of the point's place inside its cell: the weight-table rows (the table surface)
// or the fractions (the exact surface). Each pair costs two divisions, so only the one asked for is
// worked out; the other is left unset.
enum class CellWeights { kTableRows, kFractions };

AxisGrid GridX() {
    const Landscape& l = g_land;
    return {l.tileX, l.tw, l.cellX, l.cx};
}

AxisGrid GridY() {
    const Landscape& l = g_land;
    return {l.tileY, l.th, l.cellY, l.cy};
}

#if defined(__SSE2__)
// The x and the y axis four times over, for four points' coordinates in lanes; and the box's minimum
// on each. Set when a landscape loads.
AxisLanes g_xLanes, g_yLanes;
__m128 g_minXLanes, g_minYLanes;
#endif

void SetAxisLanes(const Landscape& l) {
#if defined(__SSE2__)
    g_xLanes = MakeAxisLanes(GridX(), GridX(), GridX(), GridX());
    g_yLanes = MakeAxisLanes(GridY(), GridY(), GridY(), GridY());
    g_minXLanes = _mm_set1_ps(l.bounds.minX);
    g_minYLanes = _mm_set1_ps(l.bounds.minY);
#else
    (void)l;
#endif
}

[[gnu::always_inline]] inline AxisSpot LocateX(float x) {
    const Landscape& l = g_land;
    return LocateAxis(x - l.bounds.minX, GridX());
}

[[gnu::always_inline]] inline AxisSpot LocateY(float y) {
    const Landscape& l = g_land;
    return LocateAxis(y - l.bounds.minY, GridY());
}

const float* TileKnots(const AxisSpot& x, const AxisSpot& y) {
    return g_tileKnots[static_cast<size_t>(y.tile) * g_land.tw + x.tile];
}

template <CellWeights kWeights>
bool Locate(float x, float y, CellSpot* s) {
    if (!g_present || !WrapPoint(&x, &y)) return false;
    const Landscape& l = g_land;
    const AxisSpot ax = LocateX(x), ay = LocateY(y);
    s->knots = TileKnots(ax, ay);
    s->c = ax.cell;
    s->r = ay.cell;
    if constexpr (kWeights == CellWeights::kTableRows) {
        s->rowX = static_cast<uint32_t>(TableRow(ax.rest, l.cellX));
        s->rowY = static_cast<uint32_t>(TableRow(ay.rest, l.cellY));
    } else {
        s->fx = ax.rest / l.cellX;
        s->fy = ay.rest / l.cellY;
    }
    return true;
}

bool InsideBox(float x, float y) {
    const WorldBounds& b = g_land.bounds;
    return x >= b.minX && x < b.maxX && y >= b.minY && y < b.maxY;
}

#if defined(__SSE2__)
// InsideBox for the four points whose x and y are in the lanes: true when all four are inside.
bool AllInsideBox(__m128 xs, __m128 ys) {
    const WorldBounds& b = g_land.bounds;
    const __m128 inX = _mm_and_ps(_mm_cmpge_ps(xs, _mm_set1_ps(b.minX)), _mm_cmplt_ps(xs, _mm_set1_ps(b.maxX)));
    const __m128 inY = _mm_and_ps(_mm_cmpge_ps(ys, _mm_set1_ps(b.minY)), _mm_cmplt_ps(ys, _mm_set1_ps(b.maxY)));
    return _mm_movemask_ps(_mm_and_ps(inX, inY)) == 0xF;
}
#endif

// The 4 x 4 knots around the point's cell come from the tile's bordered grid (one knot of border
// before the cell's corner), weighted by wx across and wy down: each line's sum of wx[b] x knot b, from
// 0.0 and in the order of b, then the sum of wy[a] x line a the same way. The knots are read through
// one row pointer: the sums are the same, without an index worked out per knot.

#if defined(__SSE__)
// The four lines' sums across, in lanes (line a in lane a), with the weights across in lanes.
[[gnu::always_inline]] inline __m128 SumLinesLanes(const CellSpot& s, __m128 across) {
    const size_t stride = g_land.cx + 3;
    const float* knots = s.knots + static_cast<size_t>(s.r) * stride + static_cast<size_t>(s.c);
    // The four lines at once: the products of each line in a vector, turned so that one vector holds
    // product b of every line, then added up b by b. Each lane takes the same operations in the same
    // order as the line's sum alone, with fewer instructions.
    __m128 p0 = _mm_mul_ps(across, _mm_loadu_ps(knots));
    __m128 p1 = _mm_mul_ps(across, _mm_loadu_ps(knots + stride));
    __m128 p2 = _mm_mul_ps(across, _mm_loadu_ps(knots + 2 * stride));
    __m128 p3 = _mm_mul_ps(across, _mm_loadu_ps(knots + 3 * stride));
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 sums = _mm_add_ps(_mm_setzero_ps(), p0);
    sums = _mm_add_ps(sums, p1);
    sums = _mm_add_ps(sums, p2);
    return _mm_add_ps(sums, p3);
}
#endif

// The four lines' sums across.
[[gnu::always_inline]] inline void SumLines(const CellSpot& s, const float* wx, float lines[4]) {
#if defined(__SSE__)
    _mm_storeu_ps(lines, SumLinesLanes(s, _mm_loadu_ps(wx)));
#else
    const size_t stride = g_land.cx + 3;
    const float* knots = s.knots + static_cast<size_t>(s.r) * stride + static_cast<size_t>(s.c);
    for (int a = 0; a < 4; ++a) {
        const float* line = knots + static_cast<size_t>(a) * stride;
        float sum = 0.0f;
        for (int b = 0; b < 4; ++b) sum += wx[b] * line[b];
        lines[a] = sum;
    }
#endif
}

// The lines' sums weighted down.
[[gnu::always_inline]] inline float SumDown(const float lines[4], const float* wy) {
    float sum = 0.0f;
    for (int a = 0; a < 4; ++a) sum += wy[a] * lines[a];
    return sum;
}

[[gnu::always_inline]] inline float Blend(const CellSpot& s, const float* wx, const float* wy) {
    float lines[4];
    SumLines(s, wx, lines);
    return SumDown(lines, wy);
}

}  // namespace

int32_t LandscapeLoad(ChunkStream& s, uint32_t size, RenderInterface* render, const WorldBounds& worldBounds,
                      LandscapeProgressFn progress) {
    LandscapeFree();
    BuildLandscapeTables();
    g_weightRows = CatmullRomRows();
    if (size < kMinChunk) return Fail(kWorldOutOfMemory);
    s.U16();
    const uint16_t kind = s.U16();
    uint8_t head[kLongHeader];
    const uint32_t headBytes = kind == 0 ? kShortHeader : kLongHeader;
    if (!s.Bytes(head, headBytes)) return Fail(kWorldOutOfMemory);

    Landscape& l = g_land;
    l.w = plat::LoadU32(head + 8);
    l.h = plat::LoadU32(head + 12);
    l.cx = plat::LoadU32(head + 20);
    l.cy = plat::LoadU32(head + 24);
    l.cellX = plat::LoadF32(head + 28);
    l.cellY = plat::LoadF32(head + 32);
    l.tw = plat::LoadU32(head + 44);
    l.th = plat::LoadU32(head + 48);
    if (kind == 0) {
        l.bounds = worldBounds;
    } else {
        l.bounds = {plat::LoadF32(head + 52), plat::LoadF32(head + 56), plat::LoadF32(head + 60),
                    plat::LoadF32(head + 64), plat::LoadF32(head + 68), plat::LoadF32(head + 72)};
    }
    if (!GridConsistent(l)) return Fail(kWorldOutOfMemory);
    l.texStepX = 0.99609375f / static_cast<float>(l.cx);
    l.texStepY = 0.99609375f / static_cast<float>(l.cy);
    l.big = (l.bounds.maxX - l.bounds.minX) >= kBigExtent && (l.bounds.maxY - l.bounds.minY) >= kBigExtent;
    l.tileX = static_cast<float>(l.cx) * l.cellX;
    l.tileY = static_cast<float>(l.cy) * l.cellY;
    SetAxisLanes(l);
    const uint32_t detail = g_Config.landscapeDetail > 2 ? 2 : g_Config.landscapeDetail;
    l.textureSize = 1u << (detail + 6);
    l.u0 = 0.5f / static_cast<float>(l.textureSize);
    l.u1 = 1.0f - 1.0f / static_cast<float>(l.textureSize - 1);

    const uint64_t heightBytes = static_cast<uint64_t>(l.w) * l.h * 4;
    const uint64_t tileBytes = static_cast<uint64_t>(l.tw) * l.th * 2;
    if (heightBytes + tileBytes > s.Remaining()) return Fail(kWorldOutOfMemory);
    {
        // The stored fields are read straight into the grids' memory and each is then decoded in
        // its own place: no second copy of a grid of half a million heights.
        l.heights.resize(static_cast<size_t>(l.w) * l.h);
        auto* heightBytesAt = reinterpret_cast<uint8_t*>(l.heights.data());
        if (!s.Bytes(heightBytesAt, static_cast<size_t>(heightBytes))) return Fail(kWorldOutOfMemory);
        for (size_t k = 0; k < l.heights.size(); ++k) {
            const float v = plat::LoadF32(heightBytesAt + k * 4);
            l.heights[k] = std::isfinite(v) ? v : 0.0f;
        }
        l.tileGrid.resize(static_cast<size_t>(l.tw) * l.th);
        auto* tileBytesAt = reinterpret_cast<uint8_t*>(l.tileGrid.data());
        if (!s.Bytes(tileBytesAt, static_cast<size_t>(tileBytes))) return Fail(kWorldOutOfMemory);
        for (size_t k = 0; k < l.tileGrid.size(); ++k) l.tileGrid[k] = plat::LoadU16(tileBytesAt + k * 2);
    }

    // The tiles depend on the heights alone: they are built on a thread of their own while the
    // textures load (which touch nothing of the landscape), or here when no thread can be started.
    std::thread tileBuilder;
    try {
        tileBuilder = std::thread([&l] { BuildTileGeometry(l); });
    } catch (const std::system_error&) {
        BuildTileGeometry(l);
    }
    std::vector<uint32_t> handles;
    const int32_t textures = LoadLandscapeTextures(s, render, l.textureSize, progress, &handles);
    if (tileBuilder.joinable()) tileBuilder.join();
    if (textures != 0) {
        if (render) render->ReleaseAllTextures();
        return Fail(textures);
    }
    l.textureCount = static_cast<uint32_t>(handles.size());
    // Tile entries name the n-th texture of the list (0 none); out-of-range entries draw untextured.
    for (uint16_t& t : l.tileGrid) t = (t >= 1 && t <= handles.size()) ? static_cast<uint16_t>(handles[t - 1]) : 0;
    EnterTileTextures(l);
    g_tileKnots.resize(l.tiles.size());
    for (size_t k = 0; k < l.tiles.size(); ++k) g_tileKnots[k] = l.tiles[k].heights.data();
    g_present = true;
    return 0;
}

void LandscapeFinish() {
    if (!g_present || LightMapVersion() != 1000 || !GroundLightPresent()) return;
    Landscape& l = g_land;
    LightMapSetBounds(l.bounds);
    const uint32_t bw = l.cx + 3, bh = l.cy + 3;
    for (uint32_t j = 0; j < l.th; ++j)
        for (uint32_t i = 0; i < l.tw; ++i) {
            LandscapeTile& t = l.tiles[j * l.tw + i];
            for (uint32_t r = 0; r < bh; ++r) {
                const int32_t row = Wrap(static_cast<int32_t>(j * l.cy + r) - 1, l.h);
                for (uint32_t c = 0; c < bw; ++c) {
                    const int32_t col = Wrap(static_cast<int32_t>(i * l.cx + c) - 1, l.w);
                    t.light[r * bw + c] = GroundLightSample(l.bounds.minX + static_cast<float>(col) * l.cellX,
                                                            l.bounds.minY + static_cast<float>(row) * l.cellY);
                }
            }
        }
}

void LandscapeFree() {
    Landscape().tiles.swap(g_land.tiles);
    g_land = Landscape();
    g_tileKnots.clear();
    g_present = false;
}

bool LandscapePresent() { return g_present; }
const Landscape& CurrentLandscape() { return g_land; }

float LandscapeHeightAt(float x, float y) {
    CellSpot s;
    if (!Locate<CellWeights::kTableRows>(x, y, &s)) return 0.0f;
    // Locate keeps both rows within 0..512.
    return Blend(s, g_weightRows[s.rowX], g_weightRows[s.rowY]);
}

void LandscapeHeightsAt(const float x[4], const float y[4], float out[4]) {
#if defined(__SSE2__)
    // The four points' x in the lanes of one vector and their y in another: each axis is located for
    // all four at once, every lane as LandscapeHeightAt locates a point alone. Nearly always all four
    // lie in the box; otherwise each is asked alone, to be wrapped into it.
    const __m128 xs = _mm_loadu_ps(x), ys = _mm_loadu_ps(y);
    if (g_present && AllInsideBox(xs, ys)) {
        const AxisSpotLanes ax = LocateAxes(_mm_sub_ps(xs, g_minXLanes), g_xLanes);
        const AxisSpotLanes ay = LocateAxes(_mm_sub_ps(ys, g_minYLanes), g_yLanes);
        alignas(16) int32_t tileX[4], tileY[4], cellX[4], cellY[4], rowX[4], rowY[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(tileX), ax.tile);
        _mm_store_si128(reinterpret_cast<__m128i*>(tileY), ay.tile);
        _mm_store_si128(reinterpret_cast<__m128i*>(cellX), ax.cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(cellY), ay.cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowX), TableRows(ax.rest, g_xLanes.cellSize));
        _mm_store_si128(reinterpret_cast<__m128i*>(rowY), TableRows(ay.rest, g_yLanes.cellSize));
        for (int k = 0; k < 4; ++k) {
            const float* knots = g_tileKnots[static_cast<size_t>(tileY[k]) * g_land.tw + tileX[k]];
            out[k] = Blend({knots, cellX[k], cellY[k], 0.0f, 0.0f, 0, 0}, g_weightRows[rowX[k]], g_weightRows[rowY[k]]);
        }
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) out[k] = LandscapeHeightAt(x[k], y[k]);
}

float LandscapeHeightExact(float x, float y) {
    CellSpot s;
    if (!Locate<CellWeights::kFractions>(x, y, &s)) return 0.0f;
    float wx[4], wy[4];
    CatmullRomWeights(s.fx, wx);
    CatmullRomWeights(s.fy, wy);
    return Blend(s, wx, wy);
}

#if defined(__SSE2__)
namespace {

// The place of four points on one axis, side by side, as arrays for the points one by one.
struct AxisSpots {
    alignas(16) int32_t tile[4];
    alignas(16) int32_t cell[4];
};

AxisSpots SpotsOf(const AxisSpotLanes& a) {
    AxisSpots s;
    _mm_store_si128(reinterpret_cast<__m128i*>(s.tile), a.tile);
    _mm_store_si128(reinterpret_cast<__m128i*>(s.cell), a.cell);
    return s;
}

const float* TileKnots(const AxisSpots& x, const AxisSpots& y, int k) {
    return g_tileKnots[static_cast<size_t>(y.tile[k]) * g_land.tw + x.tile[k]];
}

// SumDown for four points side by side: lines[k] holds point k's lines (line a in lane a), weightsDown[a]
// each point's weight a; each lane takes the single sum's operations in its order.
__m128 SumDownLanes(const __m128 lines[4], const __m128 weightsDown[4]) {
    __m128 l0 = lines[0], l1 = lines[1], l2 = lines[2], l3 = lines[3];
    _MM_TRANSPOSE4_PS(l0, l1, l2, l3);  // now line a of each point
    __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(weightsDown[0], l0));
    sum = _mm_add_ps(sum, _mm_mul_ps(weightsDown[1], l1));
    sum = _mm_add_ps(sum, _mm_mul_ps(weightsDown[2], l2));
    return _mm_add_ps(sum, _mm_mul_ps(weightsDown[3], l3));
}

// LandscapeNormalAt's quick path (the point, the one to its left and the one ahead all in the box)
// for four points side by side, with every lane's operations those of the single query: the twelve
// axes are located four at a time, their weights worked out four at a time, and the sums down, the
// cross product and its normalisation taken for the four points at once. False, with nothing
// written, unless all twelve points lie in the box.
bool NormalsInBox(__m128 xs, __m128 ys, Vec3 out[4]) {
    const float sx = g_land.cellX * 10.0f / 512.0f;
    const float sy = g_land.cellY * 10.0f / 512.0f;
    const __m128 lefts = _mm_sub_ps(xs, _mm_set1_ps(sx)), aheads = _mm_add_ps(ys, _mm_set1_ps(sy));
    if (!AllInsideBox(xs, ys) || !AllInsideBox(lefts, ys) || !AllInsideBox(xs, aheads)) return false;
    const AxisSpotLanes onX = LocateAxes(_mm_sub_ps(xs, g_minXLanes), g_xLanes);
    const AxisSpotLanes onLeft = LocateAxes(_mm_sub_ps(lefts, g_minXLanes), g_xLanes);
    const AxisSpotLanes onY = LocateAxes(_mm_sub_ps(ys, g_minYLanes), g_yLanes);
    const AxisSpotLanes onAhead = LocateAxes(_mm_sub_ps(aheads, g_minYLanes), g_yLanes);
    // Weight j of each point; across, the weights are needed point by point (four to a vector).
    __m128 wx[4], wLeft[4], wy[4], wAhead[4];
    CatmullRomWeightLanes(_mm_div_ps(onX.rest, g_xLanes.cellSize), wx);
    CatmullRomWeightLanes(_mm_div_ps(onLeft.rest, g_xLanes.cellSize), wLeft);
    CatmullRomWeightLanes(_mm_div_ps(onY.rest, g_yLanes.cellSize), wy);
    CatmullRomWeightLanes(_mm_div_ps(onAhead.rest, g_yLanes.cellSize), wAhead);
    _MM_TRANSPOSE4_PS(wx[0], wx[1], wx[2], wx[3]);  // now point k's four weights
    _MM_TRANSPOSE4_PS(wLeft[0], wLeft[1], wLeft[2], wLeft[3]);
    const AxisSpots atX = SpotsOf(onX), atLeft = SpotsOf(onLeft), atY = SpotsOf(onY), atAhead = SpotsOf(onAhead);
    __m128 centre[4], left[4], ahead[4];
    for (int k = 0; k < 4; ++k) {
        centre[k] = SumLinesLanes({TileKnots(atX, atY, k), atX.cell[k], atY.cell[k], 0.0f, 0.0f, 0, 0}, wx[k]);
        left[k] = SumLinesLanes({TileKnots(atLeft, atY, k), atLeft.cell[k], atY.cell[k], 0.0f, 0.0f, 0, 0}, wLeft[k]);
        // The point ahead is nearly always in the centre's cell: the same knots weighted the same way
        // across, so the same lines' sums.
        if (atAhead.tile[k] == atY.tile[k] && atAhead.cell[k] == atY.cell[k]) {
            ahead[k] = centre[k];
        } else {
            ahead[k] = SumLinesLanes({TileKnots(atX, atAhead, k), atX.cell[k], atAhead.cell[k], 0.0f, 0.0f, 0, 0}, wx[k]);
        }
    }
    const __m128 h = SumDownLanes(centre, wy);
    const __m128 hLeft = SumDownLanes(left, wy);
    const __m128 hAhead = SumDownLanes(ahead, wAhead);
    // b x a for a = (-sx, 0, hLeft - h) and b = (0, sy, hAhead - h), as Vec3Cross works it out.
    const __m128 zero = _mm_setzero_ps();
    const __m128 az = _mm_sub_ps(hLeft, h), bz = _mm_sub_ps(hAhead, h);
    const __m128 ax = _mm_set1_ps(-sx), by = _mm_set1_ps(sy);
    __m128 nx = _mm_sub_ps(_mm_mul_ps(by, az), _mm_mul_ps(bz, zero));
    __m128 ny = _mm_sub_ps(_mm_mul_ps(bz, ax), _mm_mul_ps(zero, az));
    __m128 nz = _mm_sub_ps(_mm_mul_ps(zero, zero), _mm_mul_ps(by, ax));
    // NormalisesInFloat for each lane; a lane outside takes the single query's double working. Inside,
    // the squared length is positive, so Vec3Normalize's zero case never arises.
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(squared, _mm_set1_ps(std::numeric_limits<float>::min())),
                                      _mm_cmple_ps(squared, _mm_set1_ps(std::numeric_limits<float>::max())));
    if (_mm_movemask_ps(inRange) != 0xF) return false;
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), FastSqrtLanes(squared));
    nx = _mm_mul_ps(nx, inverse);
    ny = _mm_mul_ps(ny, inverse);
    nz = _mm_mul_ps(nz, inverse);
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, nx);
    _mm_store_ps(y, ny);
    _mm_store_ps(z, nz);
    for (int k = 0; k < 4; ++k) out[k] = {x[k], y[k], z[k]};
    return true;
}

}  // namespace
#endif

void LandscapeNormalsAt(const float x[4], const float y[4], const float height[4], Vec3 out[4]) {
#if defined(__SSE2__)
    if (g_present && NormalsInBox(_mm_loadu_ps(x), _mm_loadu_ps(y), out)) return;
#endif
    for (int k = 0; k < 4; ++k) LandscapeNormalAt(x[k], y[k], height[k], &out[k]);
}

void LandscapeNormalAt(float x, float y, float height, Vec3* out) {
    const float sx = g_present ? g_land.cellX * 10.0f / 512.0f : 1.0f;
    const float sy = g_present ? g_land.cellY * 10.0f / 512.0f : 1.0f;
    // The two side heights are taken from the exact surface: over a step of 10/512 of a cell the
    // weight table's 1/512 rows would make the slope up to a tenth wrong.
    // The caller's height comes from the table as well, so the centre is taken exactly too.
    const float left = x - sx, ahead = y + sy;
    float h, hLeft, hAhead;
    if (g_present && InsideBox(x, y) && InsideBox(left, y) && InsideBox(x, ahead)) {
        // The three points share their coordinates two by two, and each axis of a place depends on
        // its own coordinate alone: every axis is located and weighted once.
        const AxisSpot ax = LocateX(x), aLeft = LocateX(left), ay = LocateY(y), aAhead = LocateY(ahead);
        float wx[4], wLeft[4], wy[4], wAhead[4];
        CatmullRomWeights(ax.rest / g_land.cellX, wx);
        CatmullRomWeights(aLeft.rest / g_land.cellX, wLeft);
        CatmullRomWeights(ay.rest / g_land.cellY, wy);
        CatmullRomWeights(aAhead.rest / g_land.cellY, wAhead);
        float lines[4];
        SumLines({TileKnots(ax, ay), ax.cell, ay.cell, 0.0f, 0.0f, 0, 0}, wx, lines);
        h = SumDown(lines, wy);
        hLeft = Blend({TileKnots(aLeft, ay), aLeft.cell, ay.cell, 0.0f, 0.0f, 0, 0}, wLeft, wy);
        // The point ahead is nearly always in the centre's cell: the same knots weighted the same way
        // across, so the same lines' sums.
        if (aAhead.tile == ay.tile && aAhead.cell == ay.cell) {
            hAhead = SumDown(lines, wAhead);
        } else {
            hAhead = Blend({TileKnots(ax, aAhead), ax.cell, aAhead.cell, 0.0f, 0.0f, 0, 0}, wx, wAhead);
        }
    } else {
        h = g_present ? LandscapeHeightExact(x, y) : height;
        hLeft = LandscapeHeightExact(left, y);
        hAhead = LandscapeHeightExact(x, ahead);
    }
    const Vec3 a = {-sx, 0.0f, hLeft - h};
    const Vec3 b = {0.0f, sy, hAhead - h};
    // b x a points up, out of the ground; a x b would point into it.
    Vec3Cross(&b, &a, out);
    if (NormalisesInFloat(Vec3SquaredLength(out))) {
        Vec3Normalize(out);
    } else {
        *out = WideNormal(sx, sy, h, hLeft, hAhead);
    }
}

void LandscapeWrapOffset(float x, float y, float* dx, float* dy) {
    const WorldBounds& b = g_land.bounds;
    *dx = x < b.minX ? b.maxX - b.minX : x >= b.maxX ? -(b.maxX - b.minX) : 0.0f;
    *dy = y < b.minY ? b.maxY - b.minY : y >= b.maxY ? -(b.maxY - b.minY) : 0.0f;
    if (!g_present) *dx = *dy = 0.0f;
}

}  // namespace kes
