// The bike's frame in SSE lanes against the scalar working it stands for, bit for bit.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "game/world/racer/tests/RacerTestSupport.h"

namespace kes::test {
namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The bike and rider matrices from the drawn positions, one component at a time.
void ScalarFrame(const Vec3 p[4], Matrix4* bike, Matrix4* rider) {
    // Forward is the mean of p1 and p3 minus the mean of p0 and p2. For p0=(0,0,0), p1=(0,2,0),
    // p2=(0,0,1), p3=(0,2,1) this gives (0,2,0), and upish is (0,0,1).
    Vec3 forward = Sub(Mul(Add(p[1], p[3]), 0.5f), Mul(Add(p[0], p[2]), 0.5f));
    const Vec3 upish = Sub(Mul(Add(p[2], p[3]), 0.5f), Mul(Add(p[0], p[1]), 0.5f));
    const auto normalise = [](Vec3 v, Vec3 fallback) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A NaN length fails both tests, so zero, tiny, infinite and NaN lengths all take the
        // fallback.
        return (l > 1e-6f && std::isfinite(l)) ? Mul(v, 1.0f / l) : fallback;
    };
    forward = normalise(forward, {0, 1, 0});
    // Side is forward × upish. With the example's normalised forward (0,1,0), this gives (1,0,0).
    Vec3 side = {forward.y * upish.z - forward.z * upish.y, forward.z * upish.x - forward.x * upish.z,
                 forward.x * upish.y - forward.y * upish.x};
    side = normalise(side, {1, 0, 0});
    // Up is side × forward, (0,0,1) in the example. It is not normalised again.
    const Vec3 up = {side.y * forward.z - side.z * forward.y, side.z * forward.x - side.x * forward.z,
                     side.x * forward.y - side.y * forward.x};
    const Vec3 centre = Mul(Add(Add(p[0], p[1]), Add(p[2], p[3])), 0.25f);
    // Side, forward and up fill m[0..2], m[4..6] and m[8..10], and the centre goes in m[12..14].
    const Vec3 rows[3] = {side, forward, up};
    for (int r = 0; r < 3; ++r) {
        bike->m[4 * r] = rows[r].x;
        bike->m[4 * r + 1] = rows[r].y;
        bike->m[4 * r + 2] = rows[r].z;
        bike->m[4 * r + 3] = 0.0f;
    }
    bike->m[12] = centre.x;
    bike->m[13] = centre.y;
    bike->m[14] = centre.z;
    bike->m[15] = 1.0f;
    *rider = *bike;
    // The seat is centre + 2.5·up − 0.5·forward. In the example the centre (0,1,0.5) gives a seat
    // of (0,0.5,3).
    const Vec3 seat = Add(centre, Add(Mul(up, 2.5f), Mul(forward, -0.5f)));
    rider->m[12] = seat.x;
    rider->m[13] = seat.y;
    rider->m[14] = seat.z;
}

using BikeFrame = RacerScene;

// Ordinary bikes, squashed and coincident ones (the fallback axes), huge, infinite and NaN positions,
// in both roundings.
TEST_F(BikeFrame, LanesGiveTheScalarMatricesBitForBit) {
    RacerRecord* racer = Make(kRacerComputer);
    ASSERT_NE(racer, nullptr);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // A fixed seed makes every run draw the same cases.
    uint32_t state = 77;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits minus 2^23, divided by 65536, give values in [-128, 128).
        return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 65536.0f;
    };
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        for (int n = 0; n < 20000; ++n) {
            Vec3* p = racer->drawn.positions;
            // x and y spread over ±12800 and z over ±128. Each point then differs from the base by
            // under 2.56 per component.
            const Vec3 base{next() * 100.0f, next() * 100.0f, next()};
            for (int i = 0; i < 4; ++i) p[i] = Add(base, {next() * 0.02f, next() * 0.02f, next() * 0.02f});
            switch (n % 10) {
                case 1: p[1] = p[0], p[3] = p[2]; break;           // no length: forward falls back
                // p2=p0 and p3=p1 make upish zero, so side is zero too.
                case 2: p[2] = p[0], p[3] = p[1]; break;           // flat: side falls back
                // The NaN or infinity lands in point n % 4.
                case 3: p[n % 4].y = n % 3 ? nan : inf; break;
                // Squaring ±3e38 overflows to infinity, so the lengths are no longer finite.
                case 4: p[n % 4].x = 3e38f; p[(n + 1) % 4].x = -3e38f; break;
                // All points coincide, so forward and side both fall back.
                case 5: for (int i = 0; i < 4; ++i) p[i] = {0.0f, -0.0f, 0.0f}; break;
                default: break;
            }
            Matrix4 bike, rider;
            ScalarFrame(p, &bike, &rider);
            ComputeBikeFrame(racer);
            // memcmp compares bits, so a +0 against −0 or a differing NaN counts as a mismatch,
            // which == would miss.
            ASSERT_EQ(std::memcmp(racer->bikeModel.bikeMatrix.m, bike.m, sizeof bike.m), 0) << "case " << n;
            ASSERT_EQ(std::memcmp(racer->bikeModel.riderMatrix.m, rider.m, sizeof rider.m), 0) << "case " << n;
        }
        std::fesetround(saved);
    }
}

}  // namespace
}  // namespace kes::test
