#pragma once
// std::fmax without the call into the C library, giving the same bits: the larger of two values, the
// second one when they compare equal (so fmax(+0, -0) is -0, as the library has it), and the one that
// is not NaN when the other is. For values worked out by arithmetic, which are never signalling NaNs
// (the library would quiet one and return it).
#include <cmath>

namespace kes {

inline float LibcMax(float x, float y) {
    if (std::isnan(y)) return x;
    return !std::isnan(x) && x > y ? x : y;
}

}  // namespace kes
