// The reach the racer's world contacts search, worked out four roots at a time, against the sphere by
// sphere working it stands for, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "game/core/maths/LibcMax.h"
#include "game/core/maths/tests/ExtremeFloats.h"
#include "game/world/file/WorldFile.h"
#include "game/world/racer/tests/RacerTestSupport.h"

namespace kes::test {
namespace {

float g_searched = 0.0f;
void RecordReach(const RacerContactSubject& subject) { g_searched = subject.radius; }
void NoPass(const RacerContactSubject&) {}

// The larger of every solid sphere's sqrt(x x + y y + z z) + radius, sphere by sphere in index order.
float ScalarReach(const ObjectSphere* spheres) {
    float reach = 0.0f;
    for (uint32_t i = 0; i < kRacerSphereCount; ++i) {
        const ObjectSphere& s = spheres[i];
        if (s.flags & kSphereNotSolid) continue;
        reach = LibcMax(reach, std::sqrt(s.centre.x * s.centre.x + s.centre.y * s.centre.y + s.centre.z * s.centre.z) + s.radius);
    }
    return reach;
}

struct RacerReach : RacerScene {
    void SetUp() override {
        RacerScene::SetUp();
        SetWorldContactPasses(RecordReach, NoPass);
    }
    void TearDown() override {
        SetWorldContactPasses(nullptr, nullptr);
        RacerScene::TearDown();
    }
};

// Placed spheres, then random centres and radii with now and then a zero of either sign, a tiny or
// huge value, an infinity or NaN, and spheres made solid or not at random, in both roundings.
TEST_F(RacerReach, FourRootsAtATimeGiveTheScalarReachBitForBit) {
    RacerRecord* racer = Make(kRacerComputer);
    ASSERT_NE(racer, nullptr);
    ExtremeFloats random{2024};
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        for (int n = 0; n < 20000; ++n) {
            if (n % 4 == 0) {
                for (int i = 0; i < 4; ++i) racer->current.positions[i] = {random.Value(50.0f), random.Value(50.0f), random.Value(5.0f)};
                UpdateRacerSpheres(racer);
            } else {
                for (ObjectSphere& s : racer->spheres) {
                    s.centre = {random.Value(10.0f), random.Value(10.0f), random.Value(10.0f)};
                    s.radius = random.Value(2.0f);
                    s.flags = random.Next() % 3 == 0 ? kSphereNotSolid : 0;
                }
            }
            g_searched = -1.0f;
            RacerContactsWithWorld(racer, 8);
            const float expected = ScalarReach(racer->spheres);
            const bool same = std::bit_cast<uint32_t>(g_searched) == std::bit_cast<uint32_t>(expected) ||
                              (std::isnan(g_searched) && std::isnan(expected));
            ASSERT_TRUE(same) << "case " << n << ": " << g_searched << " for " << expected;
        }
        std::fesetround(saved);
    }
}

}  // namespace
}  // namespace kes::test
