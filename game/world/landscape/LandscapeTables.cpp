/*
 * Builds a 513-row table of Catmull-Rom weights for t = i / 512 once, on first use; the builder
 * also sets up the trig tables once, and row lookups clamp to the last row.
 */
#include "game/world/landscape/LandscapeTables.h"

#include "game/core/maths/FastMath.h"

namespace kes {

namespace {

struct Tables {
    float rows[513][4];
    Tables() {
        for (int i = 0; i <= 512; ++i) CatmullRomWeights(static_cast<float>(i) / 512.0f, rows[i]);
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

void BuildLandscapeTables() {
    static const bool done = (InitTrigTables(), true);
    (void)done;
    TheTables();
}

// Indices past 512 clamp to the last row, so row 600 reads the weights for t = 1.
const float* CatmullRomRow(uint32_t row) { return TheTables().rows[row > 512 ? 512 : row]; }

const float (*CatmullRomRows())[4] { return TheTables().rows; }

uint32_t GreyRamp(uint8_t l) { return 0xFF000000u | (uint32_t{l} << 16) | (uint32_t{l} << 8) | l; }

}  // namespace kes
