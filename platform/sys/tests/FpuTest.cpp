/*
 * Tests plat::FloatToInt, which always truncates toward zero whatever the rounding mode and gives
 * INT_MIN for NaN, infinities and values outside the int range. It also tests
 * RoundWithCurrentMode, which follows the current FPU rounding mode, and the scope guard
 * TowardZeroRounding, which switches to toward-zero rounding for its lifetime and then restores
 * the earlier mode. Tests that change the mode set FE_TONEAREST back at their end, because later
 * tests assert that it is in effect.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/sys/Fpu.h"

namespace {

TEST(FloatToInt, TruncatesTowardZeroAndFlagsOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int out;
    } cases[] = {{0.0f, 0},          {1.9f, 1},           {-1.9f, -1},         {2.5f, 2},
                 {-0.5f, 0},         {2147483520.0f, 2147483520},              {-2147483648.0f, INT_MIN},
                 {2147483648.0f, INT_MIN}, {-2147483904.0f, INT_MIN},       {1e20f, INT_MIN},
                 {inf, INT_MIN},     {-inf, INT_MIN},     {nan, INT_MIN}};
    // 2147483520 is the largest float below 2^31 and converts exactly; 2^31 itself and
    // -2147483904, the next float below -2^31, are out of range and give INT_MIN.
    for (const Case& c : cases) EXPECT_EQ(plat::FloatToInt(c.in), c.out) << c.in;
}

TEST(FloatToInt, MatchesTheRangeCheckedCastAcrossTheFloats) {
    // Bit patterns spread over every sign, exponent and mantissa, the edges of the range among them.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
        // A step of 4093 over 2^32 patterns checks about one million floats.
        const uint32_t b = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b, sizeof f);
        // The cast is only made inside the range, where it is defined; NaN fails both comparisons
        // and so expects INT_MIN.
        const int expected = (f >= -2147483648.0f && f < 2147483648.0f) ? static_cast<int>(f) : INT_MIN;
        ASSERT_EQ(plat::FloatToInt(f), expected) << std::hex << b;
    }
}

TEST(FloatToInt, IgnoresTheRoundingMode) {
    // Under upward rounding 1.2 would round to 2 if the current mode were used; FloatToInt must
    // still give 1.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(plat::FloatToInt(1.2f), 1);
    EXPECT_EQ(plat::FloatToInt(-1.2f), -1);
    std::fesetround(FE_TONEAREST);
}

TEST(TowardZeroRounding, AppliesForTheScopeAndRestoresThePreviousMode) {
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(plat::RoundWithCurrentMode(2.7f), 3);
    EXPECT_EQ(plat::RoundWithCurrentMode(2.5f), 2);  // to even
    {
        plat::TowardZeroRounding frame;
        EXPECT_TRUE(plat::RoundingTowardZero());
        EXPECT_EQ(plat::RoundWithCurrentMode(2.7f), 2);
        EXPECT_EQ(plat::RoundWithCurrentMode(-2.7f), -2);
        // Arithmetic rounds toward zero as well: 1/3 comes out just below its nearest value.
        volatile float third = 1.0f, three = 3.0f;
        EXPECT_LT(third / three, 0.3333333432674407958984375f);
    }
    EXPECT_FALSE(plat::RoundingTowardZero());
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);

    // Starting from upward rounding shows the guard restores whatever mode was in effect before
    // it, not simply round-to-nearest.
    std::fesetround(FE_UPWARD);
    {
        plat::TowardZeroRounding frame;
        EXPECT_EQ(plat::RoundWithCurrentMode(1.2f), 1);
    }
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

TEST(RoundWithCurrentMode, OutOfRangeGivesIntegerIndefinite) {
    EXPECT_EQ(plat::RoundWithCurrentMode(3e9f), INT_MIN);
    EXPECT_EQ(plat::RoundWithCurrentMode(std::numeric_limits<float>::quiet_NaN()), INT_MIN);
    // -2^31 is in range and converts to INT_MIN in its own right, the same value that marks an
    // out-of-range input.
    EXPECT_EQ(plat::RoundWithCurrentMode(-2147483648.0f), INT_MIN);
}

}  // namespace
