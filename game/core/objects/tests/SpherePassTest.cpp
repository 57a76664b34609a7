// The sphere pass against the plain walk it stands for (no bounds, no snapshot, no lanes): over many
// random scenes, with fixed seeds, every contact must come in the same order with the same values bit
// for bit, whether the movers' routines keep every object in place or move and reshape objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"
#include "game/core/objects/Objects.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

const float kBox[6] = {-4100, -4100, -2000, 8100, 8100, 7000};
constexpr uint32_t kSphereRoom = 40;  // every object's sphere array holds this many

// A small generator of its own, so that the scenes do not depend on the library's.
struct Random {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    float Between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f; }
};

// What a routine heard, with the objects and spheres as indices so that two runs compare.
struct Heard {
    int mover, ownIndex, ownSphere, other, otherIndex, otherSphere;
    uint32_t offset[3], direction[3];
    bool operator==(const Heard&) const = default;
};

struct Scene;

struct Owner {
    Scene* scene = nullptr;
    int id = 0;
    bool changes = false;  // its routine moves and reshapes objects
};

// Half units: many pairs then touch exactly, their squared distance equal to the squared reach.
float OnGrid(float v) {
    return std::round(v * 2.0f) / 2.0f;
}

struct Scene {
    bool onGrid = false;
    std::vector<SectorObject*> objects;
    std::vector<std::unique_ptr<ObjectSphere[]>> spheres;
    std::vector<Owner> owners;
    std::vector<Heard> heard;
    Random changer{0};

    int IdOf(const SectorObject* o) const {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == o) return static_cast<int>(i);
        return -1;
    }
    int SphereOf(const ObjectSphere* s) const {
        for (size_t i = 0; i < spheres.size(); ++i)
            if (s >= spheres[i].get() && s < spheres[i].get() + kSphereRoom)
                return static_cast<int>(i) * 100 + static_cast<int>(s - spheres[i].get());
        return -1;
    }
    void RandomSphere(Random& r, ObjectSphere* s, bool extremes) const {
        const float spread = r.Below(4) == 0 ? 12.0f : 3.0f;
        *s = ObjectSphere{{}, {r.Between(-spread, spread), r.Between(-spread, spread), r.Between(-spread, spread)},
                          r.Between(0.0f, 3.0f), r.Below(5) == 0 ? kSphereNotSolid : 0u};
        if (onGrid) *s = {{}, {OnGrid(s->centre.x), OnGrid(s->centre.y), OnGrid(s->centre.z)}, OnGrid(s->radius), s->flags};
        if (r.Below(7) == 0) s->centre = {0.0f, 0.0f, 0.0f};
        if (r.Below(9) == 0) s->centre.x = -0.0f;
        if (!extremes || r.Below(12) != 0) return;
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        switch (r.Below(6)) {
            case 0: s->centre.y = nan; break;
            case 1: s->radius = -r.Between(0.0f, 3.0f); break;
            case 2: s->radius = nan; break;
            case 3: s->radius = inf; break;
            case 4: s->centre.z = -inf; break;
            default: s->radius = -0.0f; break;
        }
    }
    // A routine that moves, reshapes or regrows something, now and then.
    void Change() {
        Random& r = changer;
        SectorObject* o = objects[r.Below(static_cast<uint32_t>(objects.size()))];
        ObjectSphere* s = spheres[static_cast<size_t>(IdOf(o))].get();
        switch (r.Below(6)) {
            case 0: SetObjectPosition(o, o->position.x + r.Between(-4, 4), o->position.y + r.Between(-4, 4), o->position.z); break;
            case 1: SetObjectPosition(o, r.Between(-4000, 8000), r.Between(-4000, 8000), r.Between(-1000, 6000)); break;
            case 2: if (o->sphereCount > 0) RandomSphere(r, &s[r.Below(o->sphereCount)], true); break;
            case 3: o->sphereCount = r.Below(12); break;
            default: break;
        }
    }
};

int Listen(uint32_t event, ContactInfo* info, void* user) {
    EXPECT_EQ(event, kContactObject);
    Owner& owner = *static_cast<Owner*>(user);
    Scene& scene = *owner.scene;
    Heard h{owner.id, static_cast<int>(info->ownIndex), scene.SphereOf(info->ownSphere), scene.IdOf(info->other),
            static_cast<int>(info->otherIndex), scene.SphereOf(info->otherSphere), {}, {}};
    const float offset[3] = {info->offset.x, info->offset.y, info->offset.z};
    const float direction[3] = {info->direction.x, info->direction.y, info->direction.z};
    for (int c = 0; c < 3; ++c) {
        h.offset[c] = std::bit_cast<uint32_t>(offset[c]);
        h.direction[c] = std::bit_cast<uint32_t>(direction[c]);
    }
    scene.heard.push_back(h);
    if (owner.changes && scene.changer.Below(3) == 0) scene.Change();
    return 1;
}

// The walk the pass stands for: the list from its head; the mover itself, objects without spheres and
// objects met before passed over; the near test for objects with more than one sphere; then every
// mover sphere against every solid sphere, everything read as it is at that moment.
void PlainWalk(SectorObject* a) {
    if (a->sphereCount == 0 || !a->contact) return;
    std::vector<SectorObject*> met{a};
    for (SectorObject* b = SectorListHead(a->sector[0], a->sector[1], a->sector[2]); b; b = b->sectorNext) {
        if (b->sphereCount == 0 || std::find(met.begin(), met.end(), b) != met.end()) continue;
        met.push_back(b);
        if (a->sphereCount == 0) continue;
        if (b->sphereCount > 1) {
            bool near = false;
            for (uint32_t i = 0; i < a->sphereCount && !near; ++i) {
                const ObjectSphere& s = a->spheres[i];
                const float dx = b->offset[0] - (a->offset[0] + s.centre.x);
                const float dy = b->offset[1] - (a->offset[1] + s.centre.y);
                const float dz = b->offset[2] - (a->offset[2] + s.centre.z);
                const float reach = a->boundingRadius + s.radius;
                near = dx * dx + dy * dy + dz * dz <= reach * reach;
            }
            if (!near) continue;
        }
        for (uint32_t i = 0; i < a->sphereCount; ++i) {
            ObjectSphere* sa = &a->spheres[i];
            for (uint32_t j = 0; j < b->sphereCount; ++j) {
                ObjectSphere* sb = &b->spheres[j];
                if (sb->flags & kSphereNotSolid) continue;
                Vec3 d{(b->offset[0] + sb->centre.x) - (a->offset[0] + sa->centre.x),
                       (b->offset[1] + sb->centre.y) - (a->offset[1] + sa->centre.y),
                       (b->offset[2] + sb->centre.z) - (a->offset[2] + sa->centre.z)};
                const float reach = sa->radius + sb->radius;
                if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) continue;
                Vec3 unit = d;
                if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) Vec3Normalize(&unit);
                ContactInfo info{i, sa, {unit.x * sa->radius, unit.y * sa->radius, unit.z * sa->radius}, unit, b, sb, j};
                if (a->contact) a->contact(kContactObject, &info, a->contactUser);
            }
        }
    }
}

struct SceneKind {
    bool changing;   // some routines move and reshape objects
    bool extremes;   // NaN, infinite and negative values among the spheres
    uint32_t cells;  // sectors along x and y
    bool onGrid;     // positions, centres and radii in half units
};

// The same scene from the same seed, every time.
void BuildScene(Scene* scene, uint64_t seed, const SceneKind& kind) {
    Random r{seed};
    scene->onGrid = kind.onGrid;
    ASSERT_EQ(InitObjects(0, kind.cells, kind.cells, 1, kBox), 0);
    const uint32_t count = 2 + r.Below(30);
    // A crowd around one place (or two, far apart), and a few objects anywhere.
    const float centre[2][3] = {{r.Between(-4000, 8000), r.Between(-4000, 8000), r.Between(-1900, 6900)},
                                {r.Between(-4000, 8000), r.Between(-4000, 8000), r.Between(-1900, 6900)}};
    const float crowd = r.Below(2) ? 4.0f : 15.0f;
    scene->owners.resize(count);
    for (uint32_t n = 0; n < count; ++n) {
        ObjectDesc desc{};
        std::snprintf(desc.name, sizeof desc.name, "o%u", n);
        const float* at = centre[r.Below(2)];
        const bool anywhere = r.Below(8) == 0;
        desc.x = anywhere ? r.Between(-4100, 8100) : at[0] + r.Between(-crowd, crowd);
        desc.y = anywhere ? r.Between(-4100, 8100) : at[1] + r.Between(-crowd, crowd);
        desc.z = anywhere ? r.Between(-2000, 7000) : at[2] + r.Between(-crowd, crowd);
        if (kind.onGrid) desc.x = OnGrid(desc.x), desc.y = OnGrid(desc.y), desc.z = OnGrid(desc.z);
        SectorObject* o = nullptr;
        ASSERT_EQ(CreateObject(&o, &desc), 0);
        scene->objects.push_back(o);
        scene->spheres.push_back(std::make_unique<ObjectSphere[]>(kSphereRoom));
        ObjectSphere* s = scene->spheres.back().get();
        for (uint32_t i = 0; i < kSphereRoom; ++i) scene->RandomSphere(r, &s[i], kind.extremes);
        const uint32_t shape = r.Below(10);
        o->spheres = s;
        o->sphereCount = shape == 0 ? 0 : shape == 1 ? 1 : shape == 2 ? 33 + r.Below(7) : 2 + r.Below(12);
        Owner& owner = scene->owners[n];
        owner = {scene, static_cast<int>(n), kind.changing && r.Below(3) == 0};
        if (r.Below(5) != 0) {
            o->contact = Listen;
            o->contactUser = &owner;
            o->contactKeepsPlaces = owner.changes ? 0 : static_cast<uint8_t>(r.Below(4) != 0);
        }
        if (r.Below(6) != 0) o->update = [](SectorObject*, uint32_t, void*) {};
    }
    scene->changer = Random{seed ^ 0x5DEECE66Dull};
}

// Some spheres and sphere counts change between the frames, while no object moves.
void ReshapeBetweenFrames(Scene* scene, uint64_t seed, const SceneKind& kind) {
    Random r{seed + 77};
    for (size_t i = 0; i < scene->objects.size(); ++i) {
        if (r.Below(2)) scene->RandomSphere(r, &scene->spheres[i][r.Below(8)], kind.extremes);
        if (r.Below(4) == 0) scene->objects[i]->sphereCount = r.Below(3) == 0 ? r.Below(2) : 2 + r.Below(12);
    }
}

// The contacts of two frames of UpdateObjects, with spheres changed between them.
std::vector<Heard> RunPass(uint64_t seed, const SceneKind& kind) {
    Scene scene;
    BuildScene(&scene, seed, kind);
    for (int frame = 0; frame < 2; ++frame) {
        UpdateObjects(10, 0);
        ReshapeBetweenFrames(&scene, seed, kind);
    }
    FreeObjects();
    return scene.heard;
}

// The same frames with the plain walk in place of the pass.
std::vector<Heard> RunPlainWalk(uint64_t seed, const SceneKind& kind) {
    Scene scene;
    BuildScene(&scene, seed, kind);
    for (int frame = 0; frame < 2; ++frame) {
        // UpdateObjects' bounding radii, without its passes.
        std::vector<ObjectContactFn> routines;
        for (SectorObject* o : scene.objects) routines.push_back(std::exchange(o->contact, nullptr));
        UpdateObjects(10, 0);
        for (size_t i = 0; i < scene.objects.size(); ++i) scene.objects[i]->contact = routines[i];
        for (SectorObject* o = FirstActiveObject(); o; o = o->activeNext) PlainWalk(o);
        ReshapeBetweenFrames(&scene, seed, kind);
    }
    FreeObjects();
    return scene.heard;
}

void ComparePassWithPlainWalk(const SceneKind& kind, uint64_t firstSeed, int scenes, bool towardZero) {
    InitTrigTables();
    size_t contacts = 0;
    for (int n = 0; n < scenes; ++n) {
        const uint64_t seed = firstSeed + static_cast<uint64_t>(n);
        std::vector<Heard> expected, got;
        {
            std::unique_ptr<plat::TowardZeroRounding> rounding;
            if (towardZero) rounding = std::make_unique<plat::TowardZeroRounding>();
            expected = RunPlainWalk(seed, kind);
            got = RunPass(seed, kind);
        }
        contacts += expected.size();
        ASSERT_EQ(got.size(), expected.size()) << "seed " << seed;
        for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == expected[i]) << "seed " << seed << " contact " << i;
    }
    // The scenes are crowded enough to touch a lot.
    EXPECT_GT(contacts, static_cast<size_t>(scenes) * 20);
}

TEST(SpherePass, GivesThePlainWalksContactsWhenRoutinesKeepPlaces) {
    ComparePassWithPlainWalk({false, false, 1, false}, 1000, 150, false);
    ComparePassWithPlainWalk({false, false, 1, true}, 1500, 150, false);
}

TEST(SpherePass, GivesThePlainWalksContactsInTheFramesRounding) {
    ComparePassWithPlainWalk({false, false, 1, false}, 2000, 100, true);
    ComparePassWithPlainWalk({false, true, 1, true}, 2500, 100, true);
}

TEST(SpherePass, GivesThePlainWalksContactsWithUnfitSpheres) {
    ComparePassWithPlainWalk({false, true, 1, false}, 3000, 150, false);
    ComparePassWithPlainWalk({false, true, 1, true}, 3500, 150, false);
}

TEST(SpherePass, GivesThePlainWalksContactsWhenRoutinesMoveAndReshapeObjects) {
    ComparePassWithPlainWalk({true, false, 1, false}, 4000, 150, false);
    ComparePassWithPlainWalk({true, true, 1, true}, 5000, 150, false);
}

TEST(SpherePass, GivesThePlainWalksContactsInAGridOfSectors) {
    ComparePassWithPlainWalk({false, true, 3, true}, 6000, 100, false);
    ComparePassWithPlainWalk({true, false, 3, false}, 7000, 100, false);
}

}  // namespace
}  // namespace kes
