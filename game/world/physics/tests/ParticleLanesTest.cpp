#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"
#include "game/world/physics/ParticleLanes.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float FromBits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

float Lane(__m128 v, int lane) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}

// The lanes' root is FastSqrt's for every kind of float: zeros of both signs, denormals, the whole
// range of exponents with a spread of mantissas, infinities and NaNs.
TEST(ParticleLanes, FastSqrtLanesIsFastSqrtBitForBit) {
    InitTrigTables();
    auto check = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t in[4] = {a, b, c, d};
        const __m128 roots = FastSqrtLanes(_mm_setr_ps(FromBits(a), FromBits(b), FromBits(c), FromBits(d)));
        for (int k = 0; k < 4; ++k)
            if (Bits(Lane(roots, k)) != Bits(FastSqrt(FromBits(in[k]))))
                return ::testing::AssertionFailure() << std::hex << in[k];
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(check(0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu));  // zeros and denormals
    ASSERT_TRUE(check(0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u));  // infinities and NaNs
    for (uint64_t b = 0; b < (1ull << 32); b += 4 * 2039) {
        const uint32_t x = static_cast<uint32_t>(b);
        ASSERT_TRUE(check(x, x + 2039u, x + 2 * 2039u, x + 3 * 2039u));
    }
}

// Four squared lengths at once are Vec3SquaredLength's, in either rounding mode, for vectors of any size.
TEST(ParticleLanes, SquaredLengthsAreVec3SquaredLengthBitForBit) {
    std::mt19937 rng(99);
    auto any = [&rng] {
        const float m = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        const int e = std::uniform_int_distribution<int>(-80, 80)(rng);
        return std::ldexp(m, e);
    };
    for (int round = 0; round < 2; ++round) {
        std::optional<plat::TowardZeroRounding> rounding;
        if (round == 0) rounding.emplace();
        for (int c = 0; c < 20000; ++c) {
            Vec3 v[4];
            for (Vec3& x : v) x = {any(), any(), any()};
            const __m128 squared = SquaredLengths(LoadLanes(v[0]), LoadLanes(v[1]), LoadLanes(v[2]), LoadLanes(v[3]));
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(Bits(Lane(squared, k)), Bits(Vec3SquaredLength(&v[k]))) << c << " " << k;
                ASSERT_EQ(Bits(SquaredLength(LoadLanes(v[k]))), Bits(Vec3SquaredLength(&v[k]))) << c << " " << k;
            }
        }
    }
}

}  // namespace
}  // namespace kes
