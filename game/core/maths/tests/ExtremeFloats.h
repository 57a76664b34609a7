#pragma once
// Random floats for the tests that hold a lane version to the scalar working it stands for: mostly
// ordinary values of a given scale, now and then a zero of either sign, a tiny or huge value, an
// infinity or NaN. A fixed seed gives the same values on every run.
#include <cstdint>
#include <limits>

namespace kes::test {

struct ExtremeFloats {
    uint32_t state;

    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    float Value(float scale) {
        const uint32_t bits = Next();
        const float unit = static_cast<float>(bits >> 8) / 16777216.0f * 2.0f - 1.0f;
        switch (bits & 31) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return unit * 1e-40f;
            case 3: return unit * 3e38f;
            case 4: return std::numeric_limits<float>::infinity();
            case 5: return -std::numeric_limits<float>::infinity();
            case 6: return std::numeric_limits<float>::quiet_NaN();
            default: return unit * scale;
        }
    }
};

}  // namespace kes::test
