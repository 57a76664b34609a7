#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

float Lane(__m128 v, int lane) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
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
