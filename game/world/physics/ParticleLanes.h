#pragma once
// Vectors in SSE lanes (x, y, z, 0), for the bodies that run their own pass over a fixed particle and
// spring table (the bike, the crashed rider). A lane's operation is the scalar one, in the same
// rounding mode, so a vector operation gives the three scalar results bit for bit, in one instruction.
#include <emmintrin.h>

#include "game/core/maths/MathTypes.h"
#include "game/world/physics/ParticleClamp.h"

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

// x x + y y + z z, added in that order as Vec3SquaredLength adds them.
inline float SquaredLength(__m128 d) {
    const __m128 squares = _mm_mul_ps(d, d);
    const __m128 xy = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(squares, squares)));
}

// ClampInLoop on lanes: the common case (every component within the first bound) without leaving them.
template <int kLimit>
inline __m128 ClampLanes(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(kClampFirstBound<kLimit>))) & 7) == 7) {
        return v;
    }
    Vec3 clamped;
    StoreLanes(clamped, v);
    ClampInLoop<kLimit>(clamped);
    return LoadLanes(clamped);
}

}  // namespace kes
