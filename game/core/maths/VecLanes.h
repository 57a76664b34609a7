#pragma once
// Vectors in SSE lanes (x, y, z, 0). A lane's operation is the scalar one, in the same rounding mode,
// so a vector operation gives the three scalar results bit for bit, in one instruction. Sums across
// the lanes add in the order the scalar routines of VecMath.h add.
#include <emmintrin.h>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/MathTypes.h"

namespace kes {

inline __m128 LoadLanes(const Vec3& v) {
    // x and y through the 64-bit lane type, which may alias floats.
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

inline void StoreLanes(Vec3& v, __m128 lanes) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), lanes);
    _mm_store_ss(&v.z, _mm_movehl_ps(lanes, lanes));
}

// x x' + y y' + z z', added in that order as Vec3Dot adds them, in lane 0.
inline __m128 DotLanes(__m128 a, __m128 b) {
    const __m128 products = _mm_mul_ps(a, b);
    const __m128 xy = _mm_add_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(xy, _mm_movehl_ps(products, products));
}

// x x + y y + z z, added in that order as Vec3SquaredLength adds them.
inline float SquaredLength(__m128 d) {
    return _mm_cvtss_f32(DotLanes(d, d));
}

// a x b, each component's products and difference in Vec3Cross's order (a.y b.z - a.z b.y, ...).
inline __m128 CrossLanes(__m128 a, __m128 b) {
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

// Vec3Normalize's result: the same root and quotient, the three products in one. A zero vector is
// left as it is.
inline __m128 NormalizedLanes(__m128 v) {
    const float squared = SquaredLength(v);
    if (squared == 0.0f) return v;
    return _mm_mul_ps(v, _mm_set1_ps(1.0f / FastSqrt(squared)));
}

}  // namespace kes
