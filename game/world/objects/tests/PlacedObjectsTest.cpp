/*
 * Tests placed-object loading, grid sizing, collision, id lookups and repeated drawing against
 * chunks that WorldWriter builds from ObjectsData. The fixture's Load runs ObjectTypesLoad and
 * then WorldObjectsLoad on a TableRender, in the order the code requires. Collide sends one sphere
 * through CollidePlacedObjects and stores each contact in touches. TearDown frees the object
 * state, the collision meshes and the sound hooks, so no test sees another's data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/maths/FastMath.h"
#include "game/world/chunk/MemoryPack.h"
#include "game/world/chunk/TableRender.h"
#include "game/world/chunk/WorldSounds.h"
#include "game/world/collision/CollisionMeshes.h"
#include "game/world/landscape/Landscape.h"
#include "game/world/objects/PlacedObjects.h"
#include "game/world/objects/tests/ObjectTestSupport.h"
#include "game/world/path/Vec3Ops.h"

namespace kes::test {
namespace {

// Builds an instance at (x, y) with the given type and id. Flags default to 2; the kept-faces test
// passes 1 instead.
ObjectInstanceData At(float x, float y, uint32_t type, uint32_t id, uint32_t flags = 2) {
    ObjectInstanceData in;
    in.x = x;
    in.y = y;
    in.type = type;
    in.id = id;
    in.flags = flags;
    return in;
}

// Two types: a crate cube using texture 1 and a flat square pad. Their first sound list is
// "thud.wav" and "None", their second "scrape.wav" and "step.wav". A lookup that knows "thud",
// "scrape" and "step" therefore gives the crate 0 and 1 and the pad -1 and 2.
ObjectsData TwoTypes() {
    ObjectsData d;
    d.textures.push_back({"bark", DibPicture::Solid(8, 8, 90, 60, 30)});
    d.types = {Cube("crate"), FlatSquare("pad", 2.0f)};
    d.types[0].texture = 1;
    d.sounds1 = {"thud.wav", "None"};
    d.sounds2 = {"scrape.wav", "step.wav"};
    return d;
}

// Appends v as four little-endian bytes.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One callback event with a copy of its contact. The copy is needed because in CollideFaces the
// contact is a local that ends with the call.
struct Touch {
    uint32_t event;
    SurfaceContact c;
};

class PlacedObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { InitTrigTables(); }
    void TearDown() override {
        ObjectTypesFree();
        FreeCollisionMeshes();
        WorldSounds() = WorldSoundHooks();
    }
    // Runs WorldObjectsLoad even when the load fails, so a refused chunk is also checked to leave
    // an empty, usable state.
    int32_t Load(const std::vector<uint8_t>& bytes) {
        MemoryPack pack(bytes);
        ChunkStream s(pack, static_cast<uint32_t>(bytes.size()));
        const int32_t r = ObjectTypesLoad(s, static_cast<uint32_t>(bytes.size()), &render);
        WorldObjectsLoad();
        return r;
    }
    // The subject is a single sphere at offset zero with radius R, and its bounding radius is R
    // too, so the grid search and the sphere test cover the same ball.
    void Collide(Vec3 p, float R) {
        touches.clear();
        sphere = {};
        sphere.radius = R;
        RacerContactSubject o;
        o.position = p;
        o.spheres = &sphere;
        o.sphereCount = 1;
        o.radius = R;
        o.user = this;
        o.contact = [](void* user, uint32_t event, void* info) {
            static_cast<PlacedObjectsTest*>(user)->touches.push_back({event, *static_cast<SurfaceContact*>(info)});
        };
        CollidePlacedObjects(o);
    }
    TableRender render;
    ObjectSphere sphere{};
    std::vector<Touch> touches;
};

TEST_F(PlacedObjectsTest, ReadsTheEditorsChunkWithTypesSoundsAndMatrices) {
    static const char* known[] = {"thud", "scrape", "step"};
    // Matches by prefix, so "thud.wav" finds "thud"; "None" matches nothing and gives -1.
    WorldSounds().findEffect = [](const char* name) {
        for (int i = 0; i < 3; ++i)
            if (std::strncmp(name, known[i], std::strlen(known[i])) == 0) return i;
        return -1;
    };
    ObjectsData d = TwoTypes();
    ObjectInstanceData turned = At(100, 50, 0, 9);
    turned.groundHeight = 3;
    turned.heightAbove = 1;
    turned.scale = 2;
    turned.rotZ = 1.5707964f;
    d.instances = {turned, At(120, 50, 1, 10)};
    ASSERT_EQ(Load(WorldWriter::ObjectChunk(d)), 0);
    ASSERT_EQ(ObjectTypeCount(), 2);
    EXPECT_STREQ(ObjectTypeMesh(0)->name, "crate");
    // √6 is the crate mesh's farthest vertex from its origin, the type radius that MeshRadius
    // yields.
    EXPECT_NEAR(ObjectTypeAt(0)->radius, std::sqrt(6.0f), 1e-5f);
    EXPECT_EQ(ObjectTypeAt(0)->effectA, 0);
    EXPECT_EQ(ObjectTypeAt(0)->effectB, 1);
    EXPECT_EQ(ObjectTypeAt(1)->effectA, -1);
    EXPECT_EQ(ObjectTypeAt(1)->effectB, 2);
    EXPECT_EQ(ObjectTypeMesh(0)->frames[0].nz, -1.0f);  // normals' y and z turned round at load
    ASSERT_EQ(PlacedObjects().size(), 2u);
    const PlacedObject& o = PlacedObjects()[0];
    EXPECT_EQ(o.stored.id, 9u);
    // The object radius is the type's radius times the instance scale of 2.
    EXPECT_NEAR(o.radius, 2.0f * std::sqrt(6.0f), 1e-4f);
    // A corner vertex (1, 0, 0) of the type: scaled by 2, turned a quarter, lifted by the offset.
    const Vec3 p = TransformPoint(o.world, {1, 0, 0});
    EXPECT_NEAR(p.z, 4.0f, 1e-4f);
    // A quarter turn about z carries the scaled offset from x onto y, so x stays at 100 and y ends
    // 2 away from 50.
    EXPECT_NEAR(std::fabs(p.x - 100.0f), 0.0f, 2e-3f);
    EXPECT_NEAR(std::fabs(p.y - 50.0f), 2.0f, 2e-3f);
}

// Rebuilds the instance section by hand, with no sound lists, to cover records both shorter and
// longer than the reader keeps.
TEST_F(PlacedObjectsTest, RecordSizesShortLongAndMissingSoundLists) {
    ObjectsData d = TwoTypes();
    d.writeSounds = false;
    std::vector<uint8_t> bytes = WorldWriter::ObjectChunk(d);
    bytes.resize(bytes.size() - 4);  // the instance count
    // Four hand-built records follow.
    PutU32(bytes, 4);
    // Writes a zeroed record with scale 1 at byte 24, the type at 32, up's z of 1 at 44 and, only
    // when the record is long enough, the id at 52: the layout ReadRecord takes apart.
    auto record = [&](uint32_t size, uint32_t type, uint32_t id) {
        PutU32(bytes, size);
        std::vector<uint8_t> r(size, 0);
        const float scale = 1.0f, up = 1.0f;
        std::memcpy(r.data() + 24, &scale, 4);
        std::memcpy(r.data() + 32, &type, 4);
        std::memcpy(r.data() + 44, &up, 4);
        if (size >= 56) std::memcpy(r.data() + 52, &id, 4);
        bytes.insert(bytes.end(), r.begin(), r.end());
    };
    // A 52-byte record has no id field, so it loads with id 0.
    record(52, 0, 0);
    record(56, 1, 7);
    record(60, 0, 8);   // four extra bytes skipped, the next record still aligned
    record(56, 5, 11);  // type out of range: left out
    ASSERT_EQ(Load(bytes), 0);
    ASSERT_EQ(PlacedObjects().size(), 3u);
    EXPECT_EQ(PlacedObjects()[0].stored.id, 0u);
    EXPECT_EQ(PlacedObjects()[1].stored.id, 7u);
    EXPECT_EQ(PlacedObjects()[2].stored.id, 8u);
    // With no bytes left after the records, neither sound list is read, and the test expects the
    // names to stay "None".
    EXPECT_EQ(ObjectTypeAt(0)->sound1, "None");
    EXPECT_EQ(ObjectTypeAt(1)->sound2, "None");
}

// Two tiny crates at (0, 0) and (spread, spread) make the grid's extent about the spread. 20 gives
// one cell a side, 300 gives 10, and 10000 gives 64.
TEST_F(PlacedObjectsTest, GridSizeFollowsTheSpread) {
    struct Case {
        float spread;
        int32_t cells;
    } cases[] = {{10000, 64}, {20, 1}, {300, 10}};
    for (const Case& c : cases) {
        ObjectsData d = TwoTypes();
        d.types[0] = Cube("crate", 0.01f);
        d.instances = {At(0, 0, 0, 1), At(c.spread, c.spread, 0, 2)};
        ASSERT_EQ(Load(WorldWriter::ObjectChunk(d)), 0);
        int32_t x, y;
        ObjectGridSize(&x, &y);
        EXPECT_EQ(x, c.cells) << c.spread;
        EXPECT_EQ(y, c.cells) << c.spread;
    }
}

// Loads a collision mesh named "crate": one sphere of radius 1.5, centred 1 above the origin,
// which the crate type finds by its mesh name.
TEST_F(PlacedObjectsTest, MovingSpheresMeetTheTypesCollisionMeshOncePerPass) {
    CollisionMesh m;
    std::strcpy(m.name, "crate");
    m.spheres.push_back({{0, 0, 1}, 1.5f, 1.0f});
    const std::vector<uint8_t> coll = WorldWriter::CollisionChunk({m});
    MemoryPack pack(coll);
    ChunkStream s(pack, static_cast<uint32_t>(coll.size()));
    LoadCollisionChunk(s, static_cast<uint32_t>(coll.size()));
    ObjectsData d = TwoTypes();
    // A big crate over many cells, and a far one to make the grid.
    ObjectInstanceData big = At(100, 100, 0, 1);
    big.scale = 20;
    d.instances = {big, At(400, 400, 0, 2)};
    ASSERT_EQ(Load(WorldWriter::ObjectChunk(d)), 0);
    EXPECT_GT(PlacedObjects()[0].columnSpan, 1);
    Collide({100, 100 + 30 + 0.5f, 20}, 1.0f);  // solid: radius 30 at (100, 100, 20)
    // A unit sphere 30.5 from the centre overlaps by 0.5. Exactly one touch comes back, even
    // though the big crate lies in several cells, because the stamp skips repeats.
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].event, kContactTouch);
    EXPECT_NEAR(touches[0].c.point.y, 130.0f, 1e-3f);
    // At 35 from the centre, the gap of 4 exceeds the sphere's radius, so nothing is reported.
    Collide({100, 135, 20}, 1.0f);
    EXPECT_TRUE(touches.empty());
    Collide({-500, -500, 0}, 1.0f);  // wholly outside the grid
    EXPECT_TRUE(touches.empty());
}

TEST_F(PlacedObjectsTest, KeptFacesReportEventThreeWithTheEdgeTolerance) {
    ObjectsData d = TwoTypes();
    d.instances = {At(50, 50, 1, 1, 1)};  // the pad (4 x 4) with its faces kept in the world
    ASSERT_EQ(Load(WorldWriter::ObjectChunk(d)), 0);
    // The square pad is two triangles, so two face planes are kept.
    ASSERT_EQ(PlacedObjects()[0].facePlanes.size(), 2u);
    // The centre is 0.6 above the pad, inside the sphere's radius of 1, so the foot point lies on
    // the pad at z 0 with the normal straight up.
    Collide({50.5f, 50.5f, 0.6f}, 1.0f);
    ASSERT_GE(touches.size(), 1u);
    EXPECT_EQ(touches[0].event, kContactFace);
    EXPECT_NEAR(touches[0].c.point.z, 0.0f, 1e-5f);
    EXPECT_NEAR(touches[0].c.normal.z, 1.0f, 1e-5f);
    // No sound lookup is installed in this test, and the pad's second effect is expected to be -1.
    EXPECT_EQ(touches[0].c.soundB, -1);
    Collide({52.5f, 50, 0.6f}, 1.0f);  // beyond the edge
    EXPECT_TRUE(touches.empty());
    Collide({50.5f, 50.5f, -0.6f}, 1.0f);  // under the face
    EXPECT_TRUE(touches.empty());
}

// Instances 0 and 1 share id 5, to check that lookups and removal act on the first match only.
TEST_F(PlacedObjectsTest, IdLookupsCopyTakeHideAndLift) {
    ObjectsData d = TwoTypes();
    d.instances = {At(10, 10, 0, 5), At(20, 10, 1, 5), At(30, 10, 0, 6)};
    ASSERT_EQ(Load(WorldWriter::ObjectChunk(d)), 0);
    EXPECT_EQ(PlacedObjectIndex(6), 2);
    EXPECT_EQ(PlacedObjectIndex(99), -1);
    PlacedObjectRecord r;
    float radius = 0;
    ASSERT_TRUE(PlacedObjectCopy(5, &r, &radius));
    EXPECT_EQ(r.position.x, 10.0f);
    EXPECT_NEAR(radius, std::sqrt(6.0f), 1e-5f);
    ASSERT_TRUE(PlacedObjectTake(5, &r, &radius));
    ASSERT_EQ(PlacedObjects().size(), 2u);
    EXPECT_EQ(PlacedObjects()[0].stored.position.x, 20.0f);  // only the first of the two went
    EXPECT_FALSE(PlacedObjectTake(99, &r, &radius));
    PlacedObjectSetVisible(6, 0);
    EXPECT_EQ(PlacedObjects()[1].visible, 0u);
    // Height is set by index: after the removal, index 1 is the object with id 6, and its world
    // translation's z follows.
    EXPECT_EQ(PlacedObjectSetHeight(1, 12.0f), 12.0f);
    EXPECT_NEAR(PlacedObjects()[1].world.m[14], 12.0f, 1e-5f);
    // The grid follows the removal: drawing meets only the visible object left.
    WorldView view;
    view.groundMinX = view.groundMinY = -100;
    view.groundMaxX = view.groundMaxY = 100;
    // Drawing after the removal rebuilds the stale grid first. The hidden crate with id 6 is
    // skipped, so every draw has the pad's four vertices.
    WorldObjectsDraw(view, &render);
    EXPECT_FALSE(render.draws.empty());
    for (const TableRender::Draw& dr : render.draws) EXPECT_EQ(dr.vertices, 4u);  // the pad only
}

// Where each mesh is drawn: the translation of the matrix it is transformed with.
struct PlacingRender : TableRender {
    std::vector<Vec3> places;
    // Records the translation and draws nothing.
    int32_t TransformVertices(const Matrix4* model, ScreenVertex*, int32_t, const SourceVertex*, uint32_t,
                              const uint16_t*, uint32_t) override {
        places.push_back({model->m[12], model->m[13], model->m[14]});
        return 0;
    }
};

// Loads a flat landscape over (0, 0) - (extent, extent) as the ground the objects stand on.
bool LoadGround(float extent, TableRender* render) {
    LandscapeData l;
    l.knotsX = l.knotsY = 5;
    l.knotsPerCellX = l.knotsPerCellY = 4;
    l.bounds.minX = l.bounds.minY = 0;
    l.bounds.maxX = l.bounds.maxY = extent;
    l.bounds.minZ = -100;
    l.bounds.maxZ = 100;
    l.heights.assign(25, 0.0f);
    l.cells.assign(static_cast<size_t>(l.CellsX()) * l.CellsY(), 0);
    l.textures.push_back({"ground.bmp", DibPicture::Solid(8, 8, 40, 150, 40)});
    WorldWriter w;
    w.Landscape(l);
    const std::vector<uint8_t> all = w.Finish();
    const std::vector<uint8_t> chunk(all.begin() + 16, all.end());
    MemoryPack pack(chunk);
    ChunkStream s(pack, static_cast<uint32_t>(chunk.size()));
    return LandscapeLoad(s, static_cast<uint32_t>(chunk.size()), render, l.bounds, nullptr) == 0 && LandscapePresent();
}

// On a big landscape (4500 and more a side) the scenery repeats with the ground: a view reaching past
// the landscape's edge shows the objects of the other side again, shifted by its extent; a smaller
// landscape, or none, shows each object once, where it stands.
TEST_F(PlacedObjectsTest, ObjectsRepeatWithTheGroundOfABigLandscape) {
    struct Case {
        const char* what;
        float extent;  // of the landscape, 0 for none
        float objectX, objectY;
        float viewMinX, viewMinY, viewMaxX, viewMaxY;
        std::vector<std::pair<float, float>> drawnAt;
    };
    // In the first case the view from -300 to 300 reaches past x 0 into the repeat of the far
    // side, so the object at 4900 is drawn at 4900 - 5000 = -100. The small and absent landscapes
    // expect nothing, because their views stop short of x 900 and nothing repeats.
    const Case cases[] = {
        {"past the low x edge", 5000, 4900, 100, -300, 0, 300, 200, {{-100, 100}}},
        {"inside, no repeat", 5000, 4900, 100, 4800, 0, 5200, 200, {{4900, 100}}},
        {"past the high y edge", 5000, 100, 100, 0, 4990, 300, 5200, {{100, 5100}}},
        {"past both edges", 5000, 4900, 100, -300, 4990, 300, 5200, {{-100, 5100}}},
        {"the object and its repeat", 5000, 100, 100, -200, 0, 5200, 200, {{100, 100}, {5100, 100}}},
        {"the object and its repeat across y", 5000, 100, 100, 0, -200, 200, 5200, {{100, 100}, {100, 5100}}},
        {"small landscape: no repeat", 1000, 900, 100, -300, 0, 300, 200, {}},
        {"no landscape", 0, 900, 100, -300, 0, 300, 200, {}},
    };
    // Each case starts with no landscape and loads ground only when an extent is set. The objects
    // are read through PlacingRender, so each mesh draw reports where it was placed.
    for (const Case& c : cases) {
        TableRender groundRender;
        LandscapeFree();
        if (c.extent > 0) {
            ASSERT_TRUE(LoadGround(c.extent, &groundRender)) << c.what;
        }
        ObjectsData d = TwoTypes();
        d.instances = {At(c.objectX, c.objectY, 0, 5)};
        // The meshes draw through the interface they were read with.
        PlacingRender placing;
        const std::vector<uint8_t> bytes = WorldWriter::ObjectChunk(d);
        MemoryPack pack(bytes);
        ChunkStream s(pack, static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(ObjectTypesLoad(s, static_cast<uint32_t>(bytes.size()), &placing), 0) << c.what;
        WorldObjectsLoad();
        WorldView view;
        view.groundMinX = c.viewMinX, view.groundMinY = c.viewMinY;
        view.groundMaxX = c.viewMaxX, view.groundMaxY = c.viewMaxY;
        WorldObjectsDraw(view, &placing);
        std::vector<std::pair<float, float>> drawn;
        // Repeated positions are merged and sorted, so a case lists each place once whatever the
        // draw count.
        for (const Vec3& p : placing.places)
            if (std::find(drawn.begin(), drawn.end(), std::make_pair(p.x, p.y)) == drawn.end()) drawn.push_back({p.x, p.y});
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, c.drawnAt) << c.what;
        ObjectTypesFree();
    }
    LandscapeFree();
}

// Each damaged copy of a good one-object chunk must load as -1 and leave no objects, and a
// collision afterwards must run over the empty state.
TEST_F(PlacedObjectsTest, DamagedChunksAreRefusedAndLeaveNothing) {
    ObjectsData d = TwoTypes();
    d.instances = {At(10, 10, 0, 5)};
    const std::vector<uint8_t> good = WorldWriter::ObjectChunk(d);
    std::vector<uint8_t> list;
    WorldWriter::AppendTextureList(list, d.textures);
    // The mesh section begins right after the texture list, and its first mesh starts 12 bytes
    // later.
    const size_t meshes = list.size(), firstMesh = meshes + 12;
    // The instance count sits before the 60 bytes of the one instance and the sound lists.
    const size_t sounds = (4 + 9) + (4 + 5) + (4 + 11) + (4 + 9);
    // Counting back from the end, over the sounds, the one 60-byte record and its size word, lands
    // on the instance count.
    const size_t instances = good.size() - sounds - 60 - 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"texture count past the chunk", WithU32(good, 8, 1000)},
        {"type count past the chunk", WithU32(good, meshes + 8, 100000)},
        {"mesh face count past the record", WithU32(good, firstMesh + 8 + 128, 60000)},
        {"instance count past the chunk", WithU32(good, instances, 1000000)},
        {"record size past the chunk", WithU32(good, instances + 4, 100000)},
        {"sound name past the chunk", WithU32(good, good.size() - 13, 500)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(instances) + 30)},
    };
    ASSERT_EQ(Load(good), 0);
    ASSERT_EQ(PlacedObjects().size(), 1u);
    for (const Case& c : cases) {
        // Releases every handle in the test renderer's table before each load, so textures from
        // earlier loads are not still held.
        for (uint32_t h = 1; h < kHandleTableSize; ++h) render.ReleaseTexture(h);
        EXPECT_EQ(Load(c.bytes), -1) << c.what;
        EXPECT_TRUE(PlacedObjects().empty()) << c.what;
        Collide({10, 10, 1}, 1.0f);
    }
    // A value that is not finite drops only its object.
    std::vector<uint8_t> nan = WithU32(good, instances + 8, 0x7FC00000u);
    EXPECT_EQ(Load(nan), 0);
    EXPECT_TRUE(PlacedObjects().empty());
    // Only the object is left out; both types still load.
    EXPECT_EQ(ObjectTypeCount(), 2);
}

}  // namespace
}  // namespace kes::test
