// The timed trick worlds' ramps and kickers: made through the object plug-in as collision types,
// loaded by the game with their faces kept, standing where the riders meet them (a launch ramp on the
// course before each jump and one straight ahead of the start, kickers on the open floor), and solid
// to a bike's sphere: on the deck it is pushed up and back, at a side it is pushed out sideways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/objects/Objects.h"
#include "game/frontend/worlds/WorldList.h"
#include "game/world/aitrack/AiTrack.h"
#include "game/world/chunk/ContactSubject.h"
#include "game/world/chunk/TableRender.h"
#include "game/world/file/WorldFile.h"
#include "game/world/objects/PlacedObjects.h"
#include "tools/contentgen/worlds/TrickFeatures.h"
#include "tools/contentgen/worlds/WorldBuilder.h"

namespace fs = std::filesystem;

namespace tools::worlds {
namespace {

struct Touch {
    uint32_t event;
    kes::Vec3 normal;
};

void Record(void* user, uint32_t event, void* info) {
    static_cast<std::vector<Touch>*>(user)->push_back({event, static_cast<kes::SurfaceContact*>(info)->normal});
}

// A point of an object's own frame placed in the world (row vectors: p x M).
kes::Vec3 Place(const kes::Matrix4& m, float x, float y, float z) {
    return {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
            x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
}

// The kept faces an object of the world's collision pass meets with a sphere of radius r at p.
std::vector<Touch> TouchesAt(kes::Vec3 p, float r) {
    kes::ObjectSphere sphere{};
    sphere.radius = r;
    std::vector<Touch> touches;
    kes::RacerContactSubject s;
    s.previous = s.position = p;
    s.spheres = &sphere;
    s.sphereCount = 1;
    s.contact = Record;
    s.user = &touches;
    s.radius = r;
    kes::CollidePlacedObjects(s);
    return touches;
}

class TrickWorld : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        std::vector<size_t> trick;
        for (size_t i = 0; i < DefaultWorlds().size(); ++i)
            if (DefaultWorlds()[i].kind == kKindFreeStyle && DefaultWorlds()[i].loop) trick.push_back(i);
        ASSERT_EQ(trick.size(), 2u) << "two timed trick worlds";
        recipe = &DefaultWorlds()[trick[GetParam()]];
        std::string error;
        const std::vector<uint8_t> bytes = BuildWorld(*recipe, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        path = fs::path(GRAVELON_BINARY_DIR) / "tests" / ("trick_" + std::to_string(::getpid()) + "_" + recipe->fileName);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const float box[6] = {-20000, -20000, -20000, 20000, 20000, 20000};
        kes::InitObjects(0, 1, 1, 1, box);
        kes::WorldListEntry entry;
        entry.name = path.string();
        ASSERT_EQ(kes::WorldLoadEntry(entry, &render, nullptr), 0);
        loaded = true;
    }
    void TearDown() override {
        if (loaded) kes::WorldUnload();
        fs::remove(path);
    }
    const WorldRecipe* recipe = nullptr;
    fs::path path;
    kes::TableRender render;
    bool loaded = false;
};

TEST_P(TrickWorld, RampsAndKickersStandWhereTheRidersMeetThemAndAreSolid) {
    const CourseLine course(LoopControls(*recipe->loop));
    auto nearest = [&](float x, float y) {
        const CourseSample* best = &course.Samples().front();
        for (const CourseSample& c : course.Samples())
            if (std::hypot(c.x - x, c.y - y) < std::hypot(best->x - x, best->y - y)) best = &c;
        return *best;
    };
    const kes::AiGate* start = kes::GetStartGate();
    ASSERT_NE(start, nullptr);
    kes::Vec3 startAt{}, heading{};
    kes::GetStartPose(0, 1, &startAt, &heading);
    const GroundRecipe shape = GroundFor(*recipe);
    const size_t jumps = static_cast<size_t>(
        std::count_if(shape.bumps.begin(), shape.bumps.end(), [](const CourseBump& b) { return b.height >= kJumpHeight; }));
    size_t onCourse = 0, aheadOfStart = 0, kickers = 0;
    for (const kes::PlacedObject& o : kes::PlacedObjects()) {
        const kes::Mesh* mesh = kes::ObjectTypeMesh(o.stored.type);
        ASSERT_NE(mesh, nullptr);
        const std::string name = mesh->name;
        if (name != "ramp" && name != "kicker") continue;
        const TrickFeature kind = name == "ramp" ? TrickFeature::LaunchRamp : TrickFeature::Kicker;
        const TrickFeatureShape s = ShapeOf(kind);
        SCOPED_TRACE(name + " at " + std::to_string(o.stored.position.x) + ", " + std::to_string(o.stored.position.y));
        EXPECT_TRUE(o.stored.flags & kes::kObjectKeepFaces) << "a collision object";
        // A low-polygon model, as the other scenery.
        EXPECT_GE(mesh->faceCount, 20u);
        EXPECT_LE(mesh->faceCount, 400u);
        // The way over it: its own y in the world, level.
        const kes::Vec3 mid = Place(o.world, 0, 0, 0), ahead = Place(o.world, 0, 1, 0);
        const float hx = ahead.x - mid.x, hy = ahead.y - mid.y;
        EXPECT_NEAR(std::hypot(hx, hy), 1.0f, 0.01f);
        EXPECT_NEAR(ahead.z, mid.z, 0.01f);
        const CourseSample at = nearest(mid.x, mid.y);
        const float fromCourse = std::hypot(at.x - mid.x, at.y - mid.y);
        if (kind == TrickFeature::Kicker) {
            ++kickers;
            EXPECT_GT(fromCourse, 120.0f) << "on the open floor";
        } else if (fromCourse < 20.0f && hx * at.hx + hy * at.hy > 0.98f) {
            ++onCourse;
        }
        const float alongStart = (mid.x - startAt.x) * heading.x + (mid.y - startAt.y) * heading.y;
        const float besideStart = std::fabs((mid.x - startAt.x) * heading.y - (mid.y - startAt.y) * heading.x);
        if (kind == TrickFeature::LaunchRamp && besideStart < s.width / 2 - 4 && alongStart > 60 && alongStart < 300 &&
            hx * heading.x + hy * heading.y > 0.98f)
            ++aheadOfStart;
        // A sphere of a wheel's size resting on the deck near the lip is pushed up and back against
        // the way over; one beside the ramp, low down, is pushed out. Both lie in the middle of a
        // face: the game's test of a face leaves a narrow margin along its edges.
        constexpr float r = 1.5f, t = 0.78f;
        const float slope = (DeckHeight(s, t + 0.01f) - DeckHeight(s, t - 0.01f)) / (0.02f * s.length);
        const float lift = r * 0.8f / std::sqrt(1 + slope * slope);
        const std::vector<Touch> onDeck = TouchesAt(
            Place(o.world, s.width * 0.15f, s.length * (t - 0.5f) - slope * lift, DeckHeight(s, t) + lift), r);
        ASSERT_FALSE(onDeck.empty()) << "the deck is solid";
        EXPECT_EQ(onDeck.front().event, kes::kContactFace);
        EXPECT_GT(onDeck.front().normal.z, 0.7f);
        EXPECT_LT(onDeck.front().normal.x * hx + onDeck.front().normal.y * hy, -0.1f);
        // Low down near the lip, where the side is tallest (and away from the seam of its two
        // triangles, where the game's test of a face leaves a narrow margin).
        const kes::Vec3 side = Place(o.world, s.width / 2 + r * 0.8f, s.length * 0.28f, DeckHeight(s, 0.72f) * 0.25f);
        const std::vector<Touch> beside = TouchesAt(side, r);
        ASSERT_FALSE(beside.empty()) << "the side is solid";
        const kes::Vec3 across = Place(o.world, 1, 0, 0);
        EXPECT_GT(beside.front().normal.x * (across.x - mid.x) + beside.front().normal.y * (across.y - mid.y), 0.95f);
        // Nothing touches a sphere well above the lip.
        EXPECT_TRUE(TouchesAt(Place(o.world, 0, s.length / 2 - 1, s.height + 3 * r), r).empty());
    }
    EXPECT_EQ(onCourse, jumps + 1) << "a ramp before each jump and one ahead of the start";
    EXPECT_EQ(aheadOfStart, 1u) << "straight ahead of the start";
    EXPECT_GE(kickers, 4u);
}

// The same bytes every time; the deck sunk at its entry, rising ever more steeply to the lip.
TEST(TrickFeatures, MeshesAreMadeTheSameEveryTimeWithACurvedDeck) {
    for (TrickFeature kind : {TrickFeature::LaunchRamp, TrickFeature::Kicker}) {
        std::string error;
        const std::vector<uint8_t> mesh = TrickFeatureMesh(kind, &error);
        ASSERT_FALSE(mesh.empty()) << error;
        EXPECT_EQ(TrickFeatureMesh(kind, &error), mesh);
        const TrickFeatureShape s = ShapeOf(kind);
        EXPECT_NEAR(DeckHeight(s, 1.0f), s.height, 1e-4f);
        EXPECT_LT(DeckHeight(s, 0.0f), 0.0f) << "the entry is sunk into the ground";
        // The deck steepens toward the lip.
        EXPECT_GT(DeckHeight(s, 1.0f) - DeckHeight(s, 0.9f), DeckHeight(s, 0.1f) - DeckHeight(s, 0.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(Both, TrickWorld, ::testing::Values(size_t{0}, size_t{1}));

}  // namespace
}  // namespace tools::worlds
