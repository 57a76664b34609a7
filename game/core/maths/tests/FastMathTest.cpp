/*
 * Tests the table-driven square root, sine and cosine against the standard library and against
 * their lane and combined forms. The fixture builds the sine and root tables before each test,
 * because every call and table read here depends on them. The checks cover exact roots on table
 * boundaries, a relative error bound, the period and sign symmetry of the sine index, how the
 * rounding mode picks the angle step, out-of-range angles, and that tables built in another
 * rounding mode come out the same.
 */
#include "game/core/maths/FastMath.h"
#include "game/core/maths/tests/FloatBits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace kes {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Comparing bits tells -0 from +0 and NaN payloads apart, which float equality cannot.
uint32_t FloatBitsOf(float value) { return fastmath::FloatBits(value); }

class FastMathTest : public ::testing::Test {
protected:
    // Rebuilt before every test so each starts from tables made in the default rounding mode, even
    // after a test rebuilt them under another mode.
    void SetUp() override { InitTrigTables(); }
};

using test::RoundingScope;

struct SqrtCase {
    float input;
    float expected;
};

TEST_F(FastMathTest, SqrtIsExactOnTableBoundaries) {
    // Inputs whose true root is exactly representable; EXPECT_EQ treats -0 and +0 as equal, so the
    // zero cases check only the value, and the two irrational roots expect the correctly rounded
    // float.
    const SqrtCase cases[] = {
        {0.0f, 0.0f},   {-0.0f, 0.0f},  {1.0f, 1.0f},    {4.0f, 2.0f},   {0.25f, 0.5f},
        {9.0f, 3.0f},   {100.0f, 10.0f}, {65536.0f, 256.0f}, {1.0f / 1024.0f, 1.0f / 32.0f},
        {2.0f, static_cast<float>(std::sqrt(2.0))}, {0.5f, static_cast<float>(std::sqrt(0.5))},
    };
    for (const SqrtCase& c : cases) {
        EXPECT_EQ(FastSqrt(c.input), c.expected) << "sqrt of " << c.input;
    }
}

// The lanes give FastSqrt's bits for every kind of float: random bits of either sign, zeros,
// subnormals, infinities and NaN.
TEST_F(FastMathTest, SqrtLanesGiveTheScalarBits) {
    std::mt19937 random(777);
    std::uniform_int_distribution<uint32_t> anyBits;
    // Zeros of both signs, smallest and largest subnormal, smallest normal, 1, 2, largest finite,
    // both infinities, a quiet NaN and an all-ones NaN.
    const uint32_t special[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x3F800000u,
                                0x40000000u, 0x7F7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFFFFFFFu};
    for (int i = 0; i < 200000; ++i) {
        alignas(16) float in[4], out[4];
        for (int lane = 0; lane < 4; ++lane) {
            // The first three iterations take four specials each (i=0 gives 0..3, i=1 gives 4..7,
            // i=2 gives 8..11), so every special is met once before random bits start.
            const uint32_t bits = i < 3 ? special[(4 * i + lane) % 12] : anyBits(random);
            std::memcpy(&in[lane], &bits, sizeof bits);
        }
        _mm_store_ps(out, FastSqrtLanes(_mm_load_ps(in)));
        for (int lane = 0; lane < 4; ++lane) {
            const float scalar = FastSqrt(in[lane]);
            // memcmp so that signed zeros and NaN payloads must match too.
            ASSERT_EQ(std::memcmp(&out[lane], &scalar, sizeof scalar), 0) << "case " << i << " lane " << lane;
        }
    }
}

TEST_F(FastMathTest, SqrtOfRandomPositiveFloatsIsWithinTheTableQuantisation) {
    std::mt19937 random(12345);
    // Every normal float exponent from 2^-126 to 2^127, with random mantissas.
    std::uniform_int_distribution<uint32_t> bitsOf(0x00800000u, 0x7F7FFFFFu);
    // 2^-13, about 1.22e-4 relative error.
    const double bound = std::ldexp(1.0, -13);
    for (int i = 0; i < 1000000; ++i) {
        const uint32_t bits = bitsOf(random);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const double exact = std::sqrt(static_cast<double>(x));
        const float fast = FastSqrt(x);
        ASSERT_LE(std::fabs(fast - exact) / exact, bound) << "x = " << x;
        // The table holds roots of the lower end of each step, so the result never overshoots.
        ASSERT_LE(fast, static_cast<float>(exact)) << "x = " << x;
    }
}

TEST_F(FastMathTest, SineAndCosineFollowTheTrueFunctionsWithinOneStep) {
    // One step is 2 pi / 4096; the table value may be up to half a step (nearest) away.
    const double halfStep = kTwoPi / 4096.0 / 2.0 + 1e-6;
    // About 4000 angles over roughly three turns each way.
    for (double angle = -20.0; angle <= 20.0; angle += 0.01) {
        const float a = static_cast<float>(angle);
        ASSERT_NEAR(FastSin(a), std::sin(a), halfStep) << a;
        ASSERT_NEAR(FastCos(a), std::cos(a), halfStep) << a;
    }
}

TEST_F(FastMathTest, SineIsPeriodicAndNegativeAnglesReadFromTheTopOfTheTable) {
    const float* table = SineTable();
    const float angles[] = {0.1f, 0.7853982f, 1.5f, 3.0f, 4.0f, 6.0f};
    for (float a : angles) {
        // A whole turn moves the scaled angle by 4096 steps, which the 0xFFF mask removes.
        const float turned = a + static_cast<float>(kTwoPi);
        EXPECT_EQ(SineTableIndex(turned), SineTableIndex(a)) << a;
        EXPECT_EQ(FastSin(turned), FastSin(a)) << a;
        EXPECT_EQ(FastCos(turned), FastCos(a)) << a;

        const int index = SineTableIndex(a);
        // The mask sends step 0 of a negated angle to 0 rather than 4096.
        EXPECT_EQ(SineTableIndex(-a), (4096 - index) & 0xFFF) << a;
        EXPECT_EQ(FastSin(-a), table[(4096 - index) & 0xFFF]) << a;
        // Near, not equal: the entry at 4096 - index is its own rounded value, not the exact
        // negation of entry index.
        EXPECT_NEAR(FastSin(-a), -FastSin(a), 1e-6f) << a;
        // Cosine reads a quarter turn (1024 steps) further on, so indices up to 4095 + 1024 must
        // exist.
        EXPECT_EQ(FastCos(a), table[index + 1024]) << a;
    }
}

TEST_F(FastMathTest, TableEntriesOfQuarterTurns) {
    const float* table = SineTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1024], 1.0f);
    EXPECT_EQ(table[3072], -1.0f);
    // table[5119] is the last of the extra quarter turn that cosine reads past 4095.
    EXPECT_NEAR(table[5119], table[1023], 1e-7f);  // the quarter turn past the end repeats the start
    EXPECT_EQ(FastCos(0.0f), 1.0f);
}

TEST_F(FastMathTest, InsideAFrameTheAngleStepIsTruncated) {
    // An angle whose scaled value is 10.7: to nearest it falls on step 11, truncated on step 10.
    const float angle = 10.7f / kAngleToSineIndex;
    const double scaled = static_cast<double>(angle) * kAngleToSineIndex;
    ASSERT_GT(scaled, 10.6);
    ASSERT_LT(scaled, 10.8);
    const float* table = SineTable();

    struct ModeCase {
        int mode;
        int positiveIndex;
        int negativeIndex;
    };
    // Nearest gives 11 and -11 (masked to 4085); toward zero truncates to 10 and -10 (4086).
    const ModeCase cases[] = {
        {FE_TONEAREST, 11, 4096 - 11},
        {FE_TOWARDZERO, 10, 4096 - 10},
    };
    for (const ModeCase& c : cases) {
        RoundingScope scope(c.mode);
        EXPECT_EQ(SineTableIndex(angle), c.positiveIndex) << c.mode;
        EXPECT_EQ(SineTableIndex(-angle), c.negativeIndex) << c.mode;
        EXPECT_EQ(FastSin(angle), table[c.positiveIndex]) << c.mode;
        EXPECT_EQ(FastCos(angle), table[c.positiveIndex + 1024]) << c.mode;
    }
    // Without differing entries the FastSin and FastCos checks above could not tell the two modes
    // apart.
    EXPECT_NE(table[10], table[11]);
}

// At about 651.9 steps per radian, 4e6 scales to about 2.6e9, past 2^31 (about 2.15e9); such
// angles, infinities and NaN all read step 0, so sine 0 and cosine 1.
TEST_F(FastMathTest, AnglesTooLargeForTheConversionReadEntryZero) {
    const float angles[] = {
        4.0e6f,  -4.0e6f,  1.0e30f, -1.0e30f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (float a : angles) {
        EXPECT_EQ(SineTableIndex(a), 0) << a;
        EXPECT_EQ(FastSin(a), 0.0f) << a;
        EXPECT_EQ(FastCos(a), 1.0f) << a;
    }
    // Just inside the 32-bit range the step is still taken from the angle.
    const float inside = 3.0e6f;  // scaled about 1.96e9
    // llrint rounds in the current (nearest) mode, matching the default conversion.
    EXPECT_EQ(SineTableIndex(inside),
              static_cast<int>(std::llrint(static_cast<double>(inside) * kAngleToSineIndex) & 0xFFF));
}

TEST_F(FastMathTest, SineAndCosineFromOneStepAreFastSinAndFastCos) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> turns(-8.0f, 8.0f);
    std::uniform_int_distribution<uint32_t> anyBits;
    // Includes the 10.7-step angle where the modes differ and both sides of the 32-bit border.
    std::vector<float> angles = {0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 10.7f / kAngleToSineIndex, 3.0e6f, 4.0e6f,
                                 -4.0e6f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    for (int i = 0; i < 100000; ++i) {
        angles.push_back(turns(random) * static_cast<float>(kTwoPi));
        const uint32_t bits = anyBits(random);
        float any;
        std::memcpy(&any, &bits, sizeof any);
        angles.push_back(any);
    }
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingScope scope(mode);
        for (float a : angles) {
            // Starting at 2, outside the range of sine and cosine, makes a missing write fail.
            float s = 2.0f, c = 2.0f;
            FastSinCos(a, &s, &c);
            ASSERT_EQ(FloatBitsOf(s), FloatBitsOf(FastSin(a))) << a << " in mode " << mode;
            ASSERT_EQ(FloatBitsOf(c), FloatBitsOf(FastCos(a))) << a << " in mode " << mode;
        }
    }
}

TEST_F(FastMathTest, TablesDoNotDependOnTheCallersRoundingMode) {
    // Copies of the tables SetUp built in the default mode.
    float sineNearest[kSineTableSize];
    uint32_t sqrtNearest[kSqrtTableSize];
    std::memcpy(sineNearest, SineTable(), sizeof sineNearest);
    std::memcpy(sqrtNearest, SqrtMantissaTable(), sizeof sqrtNearest);
    {
        RoundingScope scope(FE_TOWARDZERO);
        // The scope ends before the comparison, so the mode is restored however the rebuild went.
        InitTrigTables();
    }
    EXPECT_EQ(std::memcmp(sineNearest, SineTable(), sizeof sineNearest), 0);
    EXPECT_EQ(std::memcmp(sqrtNearest, SqrtMantissaTable(), sizeof sqrtNearest), 0);
}

TEST(FloatAbsTest, DropsTheSign) {
    EXPECT_EQ(FloatAbs(-2.5), 2.5);
    EXPECT_EQ(FloatAbs(2.5), 2.5);
    // signbit is needed because EXPECT_EQ cannot tell -0 from +0.
    EXPECT_FALSE(std::signbit(FloatAbs(-0.0)));
}

}  // namespace
}  // namespace kes
