#pragma once
// Tables the landscape builds once: the Catmull-Rom weight rows and the grey ramp.
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kes {

void BuildLandscapeTables();
// Row i (0..512) holds the four weights for t = i / 512.
const float* CatmullRomRow(uint32_t row);
// All 513 rows, for callers that look up many: the same table CatmullRomRow reads.
const float (*CatmullRomRows())[4];
// Rows of coefficients of t^3, t^2, t, 1 of the Catmull-Rom basis.
inline constexpr float kCatmullRomBasis[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f}, {1.0f, -2.5f, 2.0f, -0.5f}, {-0.5f, 0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
// The four weights for any t in 0..1, from the basis matrix. Inline: the ground normal takes four
// sets of weights per query.
inline void CatmullRomWeights(float t, float out[4]) {
    const float u[4] = {t * t * t, t * t, t, 1.0f};
    for (int j = 0; j < 4; ++j)
        out[j] = u[0] * kCatmullRomBasis[0][j] + u[1] * kCatmullRomBasis[1][j] + u[2] * kCatmullRomBasis[2][j] +
                 u[3] * kCatmullRomBasis[3][j];
}
#if defined(__SSE2__)
// CatmullRomWeights for four t in lanes: out[j] holds weight j of each lane's t, worked out by the
// same operations in the same order as for one t.
inline void CatmullRomWeightLanes(__m128 t, __m128 out[4]) {
    const __m128 t2 = _mm_mul_ps(t, t);
    const __m128 u[4] = {_mm_mul_ps(t2, t), t2, t, _mm_set1_ps(1.0f)};
    for (int j = 0; j < 4; ++j) {
        __m128 sum = _mm_mul_ps(u[0], _mm_set1_ps(kCatmullRomBasis[0][j]));
        for (int i = 1; i < 4; ++i) sum = _mm_add_ps(sum, _mm_mul_ps(u[i], _mm_set1_ps(kCatmullRomBasis[i][j])));
        out[j] = sum;
    }
}
#endif
// 0xFF000000 | l << 16 | l << 8 | l.
uint32_t GreyRamp(uint8_t level);

}  // namespace kes
