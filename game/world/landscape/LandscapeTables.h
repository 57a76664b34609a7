#pragma once
// Tables the landscape builds once: the Catmull-Rom weight rows and the grey ramp.
#include <cstdint>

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
// 0xFF000000 | l << 16 | l << 8 | l.
uint32_t GreyRamp(uint8_t level);

}  // namespace kes
