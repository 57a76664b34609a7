#include "game/core/maths/LibcMax.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kes {
namespace {

// Every pair of a table of ordinary, equal, signed-zero, infinite and NaN values: the same bits as the
// C library's fmax.
TEST(LibcMax, GivesTheLibrarysBitsForEveryPairOfSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, 1e-40f, -1e-40f, 3e38f, -3e38f, inf, -inf, nan,
                                       -nan, std::bit_cast<float>(0x7FC12345u)};
    for (float a : values) {
        for (float b : values) {
            // Through volatile, so that the compiler cannot fold the library call with its own rules.
            volatile float x = a, y = b;
            const float expected = std::fmax(x, y);
            EXPECT_EQ(std::bit_cast<uint32_t>(LibcMax(x, y)), std::bit_cast<uint32_t>(expected))
                << std::bit_cast<uint32_t>(a) << " " << std::bit_cast<uint32_t>(b);
        }
    }
}

}  // namespace
}  // namespace kes
