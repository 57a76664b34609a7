/*
 * Tests for Mesh: it loads a byte image built by Jmesh5, either from memory or from disk, and
 * rebuilds from the record RecordOf writes. It is checked through public fields (groups, faces,
 * frames, bounds, radius, levels) and through the calls Render makes on a RenderInterface.
 * MeshRecorder keeps those calls in order, so a test can compare whole sequences or count calls by
 * name. Most tests start from Interleaved, whose vertices have known x values, so a vertex's place
 * after grouping can be read off its x.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "game/core/maths/FastMath.h"
#include "game/core/mesh/Mesh.h"
#include "game/core/mesh/tests/MeshBuilder.h"

namespace kes::test {
namespace {

// Records what a mesh asks of the render interface.
class MeshRecorder : public RenderInterface {
public:
    // One recorded call. a and b hold its first two numbers: state and value, texture handle and
    // 0, vertex count and flags. Only draws fill indices, and only transforms fill vertices.
    struct Call {
        std::string what;
        uint32_t a = 0, b = 0;
        std::vector<uint16_t> indices;
        std::vector<SourceVertex> vertices;
    };
    std::vector<Call> calls;
    int32_t SetState(uint32_t s, uint32_t v) override {
        calls.push_back({"state", s, v, {}, {}});
        return 0;
    }
    int32_t SelectTexture(uint32_t h) override {
        calls.push_back({"texture", h, 0, {}, {}});
        return 0;
    }
    int32_t TransformVertices(const Matrix4*, ScreenVertex*, int32_t n, const SourceVertex* in, uint32_t ic,
                              const uint16_t*, uint32_t flags) override {
        // Copies the n source vertices so tests can compare positions after the mesh's buffers
        // change. The index count is not recorded.
        calls.push_back({"transform", static_cast<uint32_t>(n), flags, {}, std::vector<SourceVertex>(in, in + n)});
        (void)ic;
        return 0;
    }
    int32_t DrawIndexed(uint32_t type, uint32_t v, ScreenVertex*, uint32_t ic, uint16_t* idx, uint32_t flags) override {
        calls.push_back({"draw", v, flags, std::vector<uint16_t>(idx, idx + ic), {}});
        // Every draw the mesh issues in these tests must pass primitive type 4.
        EXPECT_EQ(type, 4u);
        return 0;
    }
    size_t Count(const std::string& what) const {
        size_t n = 0;
        // Adds one for each call whose name matches; a bool converts to 0 or 1.
        for (const Call& c : calls) n += c.what == what;
        return n;
    }
};

// Lengths use the table square root, filled once as the game does at start-up.
const bool kTables = (InitTrigTables(), true);

// Normal (0, 0, 1), with u growing with x and v fixed, so every field of a vertex is known from x.
SourceVertex At(float x, float y = 0, float z = 0) { return {x, y, z, 0, 0, 1, x * 0.01f, 0.5f}; }

// Four separate triangles with materials 1, 0, 1, 0; vertex i has x = i.
MeshSpec Interleaved() {
    MeshSpec m;
    // Material 0 has colour 0xFF and flags 0; material 1 has colour 0xFF00 and flags 2.
    m.materialTable = {{0x000000FF, 0}, {0x0000FF00, 2}};
    // y cycles 0, 1, 2 and z is 0, so vertex 11 at (11, 2, 0) is the farthest from the origin.
    for (int i = 0; i < 12; ++i) m.vertices.push_back(At(static_cast<float>(i), static_cast<float>(i % 3)));
    m.faces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    m.materials = {1, 0, 1, 0};
    return m;
}

const Matrix4 kIdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
const Matrix4* const kIdentity = &kIdentityMatrix;

TEST(Mesh, FacesAreGroupedByMaterialWithGroupRelativeIndices) {
    MeshRecorder r;
    Mesh mesh(&r);
    const auto bytes = Jmesh5(Interleaved());
    // Only the directory and the last extension are cut from the name: "C:\\bikes\\frame.v2.jm5"
    // gives "frame.v2".
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "C:\\bikes\\frame.v2.jm5", 0), 1);
    EXPECT_STREQ(mesh.name, "frame.v2");
    ASSERT_EQ(mesh.groups.size(), 2u);
    // Groups follow material order, so group 0 holds material 0's faces 1 and 3, and their six
    // vertices.
    EXPECT_EQ(mesh.groups[0].faceCount, 2);
    EXPECT_EQ(mesh.groups[0].vertexCount, 6);
    EXPECT_EQ(mesh.groups[0].colour, 0x000000FFu);
    EXPECT_EQ(mesh.groups[1].flags, 2);
    const std::vector<uint16_t> faces = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(mesh.faces, faces);
    // The vertices are reordered group by group: faces 1 and 3 (x 3-5, 9-11), then faces 0 and 2
    // (x 0-2, 6-8). Each group's faces then index 0 to 5 from its own start.
    const float order[] = {3, 4, 5, 9, 10, 11, 0, 1, 2, 6, 7, 8};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(mesh.frames[i].x, order[i]) << i;
    EXPECT_EQ(mesh.bounds[0], 0.0f);
    EXPECT_EQ(mesh.bounds[1], 11.0f);
    EXPECT_EQ(mesh.bounds[3], 2.0f);
    // The radius is measured from the origin to vertex 11: sqrt(11² + 2²) = sqrt(125), about
    // 11.18.
    EXPECT_NEAR(mesh.radius, std::sqrt(11.0f * 11.0f + 4.0f), 1e-3f);
}

TEST(Mesh, UnusedMaterialGivesAnEmptyGroupThatIsNotDrawn) {
    MeshRecorder r;
    Mesh mesh(&r);
    MeshSpec m = Interleaved();
    m.materialTable.push_back({0x00FF0000, 8});
    // Material 1 is left with no faces, but it still gets a group of its own between the other
    // two.
    m.materials = {0, 2, 0, 2};
    const auto bytes = Jmesh5(m);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "m", 0), 1);
    ASSERT_EQ(mesh.groups.size(), 3u);
    EXPECT_EQ(mesh.groups[1].faceCount, 0);
    mesh.Render({0, 0, 0}, kIdentity, 0, nullptr);
    // Only the two groups with faces are drawn.
    EXPECT_EQ(r.Count("draw"), 2u);
}

TEST(Mesh, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = Jmesh5(Interleaved());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto magic = good;
    // Altering one header byte is enough for the file to be refused.
    magic[5] = '4';
    cases.push_back({"wrong magic", magic});
    MeshSpec noMaterials = Interleaved();
    noMaterials.materialTable.clear();
    cases.push_back({"no materials", Jmesh5(noMaterials)});
    MeshSpec badIndex = Interleaved();
    // 12 equals the vertex count, one past the last valid index.
    badIndex.faces[4] = 12;
    cases.push_back({"face index = V", Jmesh5(badIndex)});
    MeshSpec badMaterial = Interleaved();
    // 2 equals the material table's size, one past the last valid material.
    badMaterial.materials[2] = 2;
    cases.push_back({"material index = M", Jmesh5(badMaterial)});
    MeshSpec shared = Interleaved();
    shared.faces[3] = 0;  // vertex 0 used by a face of material 1 and one of material 0
    cases.push_back({"vertex shared by two materials", Jmesh5(shared)});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 40)});
    cases.push_back({"no end tag", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto hugeFaces = good;
    // A face count far larger than the bytes that follow it must be refused, not read past the
    // buffer.
    plat::StoreU32(hugeFaces.data() + 11, 0x7FFFFFFF);
    cases.push_back({"face count beyond the file", hugeFaces});
    auto noFrames = good;
    cases.push_back({"empty", {}});
    // Positions that are not finite numbers, in the first frame and in a later one.
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        MeshSpec nonFinite = Interleaved();
        nonFinite.vertices[5].y = bad;
        cases.push_back({"position not finite", Jmesh5(nonFinite)});
        MeshSpec laterFrame = Interleaved();
        // A second frame adds twelve more vertices, so vertex 20 is frame 2's vertex 8.
        laterFrame.frames = 2;
        for (int i = 0; i < 12; ++i) laterFrame.vertices.push_back(At(static_cast<float>(i)));
        laterFrame.vertices[20].z = bad;
        cases.push_back({"position not finite in frame 2", Jmesh5(laterFrame)});
    }
    for (const Case& c : cases) {
        // No render interface is needed to load. Detail levels are requested here, so each refusal
        // also holds when levels would be built.
        Mesh mesh(nullptr);
        EXPECT_EQ(mesh.LoadFromMemory(c.bytes.data(), c.bytes.size(), "bad", 1), 0) << c.what;
    }
    Mesh missing(nullptr);
    // A path that cannot be opened gives 0, as a damaged file does.
    EXPECT_EQ(missing.Load("no/such/mesh.jm5", 0), 0);
}

TEST(Mesh, LoadsFromDisk) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mesh_" + std::to_string(::getpid()) + ".jm5")).string();
    const auto bytes = Jmesh5(Interleaved());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Mesh mesh(nullptr);
    EXPECT_EQ(mesh.Load(path.c_str(), 0), 1);
    EXPECT_EQ(mesh.faceCount, 4u);
    std::remove(path.c_str());
}

TEST(Mesh, KeyFramesBlend) {
    MeshSpec m;
    m.materialTable.push_back({});
    m.frames = 2;
    // Vertex 0 is at (0, 0, 0) in frame 0 and at (4, 8, 12) in frame 1.
    m.vertices = {At(0), At(1), At(2), At(4, 8, 12), At(5, 9, 13), At(6, 10, 14)};
    m.vertices[3].u = 0.9f;
    m.faces = {0, 1, 2};
    m.materials = {0};
    const auto bytes = Jmesh5(m);
    Mesh mesh(nullptr);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "k", 0), 1);
    mesh.SetFrame(0.25f);
    // A quarter of the way from 0 to 4, 8 and 12 gives 1, 2 and 3.
    EXPECT_FLOAT_EQ(mesh.current[0].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.current[0].y, 2.0f);
    EXPECT_FLOAT_EQ(mesh.current[0].z, 3.0f);
    EXPECT_FLOAT_EQ(mesh.current[0].u, 0.0f);  // u and v of frame 0
    mesh.SetFrame(1.0f);
    // A whole frame number points current straight into frames, with no copy, so frame 1's u of
    // 0.9 shows.
    EXPECT_EQ(mesh.current, mesh.frames.data() + 3);
    EXPECT_EQ(mesh.current[0].u, 0.9f);
    mesh.SetFrame(0.0f);
    EXPECT_EQ(mesh.current, mesh.frames.data());
    mesh.SetFrame(7.5f);  // past the last frame: the last frame, no blend outside the array
    EXPECT_EQ(mesh.current, mesh.frames.data() + 3);
}

TEST(Mesh, RenderSetsStatesPerGroupAndSelectsTexturesOnChange) {
    MeshRecorder r;
    Mesh mesh(&r);
    MeshSpec m = Interleaved();
    // Two materials differing only in flags (8 and 2), so the state calls show how the flags are
    // applied.
    m.materialTable = {{0, 8}, {0, 2}};
    const auto bytes = Jmesh5(m);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "s", 0), 1);
    // Both groups use texture 5, so it is selected once and the second group skips the selection.
    mesh.groups[0].texture = 5;
    mesh.groups[1].texture = 5;
    mesh.Render({0, 0, 0}, kIdentity, 0x7, nullptr);
    std::vector<std::string> seen;
    for (const auto& c : r.calls) {
        std::string s = c.what + ":" + std::to_string(c.a) + ":" + std::to_string(c.b);
        seen.push_back(s);
    }
    // Each group sets its states, then transforms its 6 vertices with flags 3 and draws them with
    // flags 4.
    const std::vector<std::string> expected = {
        "state:41:0", "state:22:1", "state:27:1", "texture:5:0", "transform:6:3", "draw:6:4",
        "state:41:1", "state:27:0", "transform:6:3", "draw:6:4"};
    EXPECT_EQ(seen, expected);
    r.calls.clear();
    mesh.Render({0, 0, 0}, kIdentity, 0, nullptr);
    EXPECT_EQ(r.calls[1].what + std::to_string(r.calls[1].b), "state3");  // culling on without bit 0
}

// A solid-colour group selects no texture, whatever the group or mesh drawn before it left selected,
// and its vertices' colours are scaled by the material's colour; a textured group keeps its colours.
TEST(Mesh, SolidColourGroupDrawsInItsColourWithoutATexture) {
    // Gives every transformed vertex the grey 0xFF808080 and records the first vertex colour of
    // each draw, so the material's scaling can be seen.
    class GreyLight : public MeshRecorder {
    public:
        std::vector<uint32_t> drawnColours;
        int32_t TransformVertices(const Matrix4* m, ScreenVertex* out, int32_t n, const SourceVertex* in, uint32_t ic,
                                  const uint16_t* idx, uint32_t flags) override {
            for (int32_t i = 0; i < n; ++i) out[i].diffuse = 0xFF808080u;
            return MeshRecorder::TransformVertices(m, out, n, in, ic, idx, flags);
        }
        int32_t DrawIndexed(uint32_t type, uint32_t v, ScreenVertex* vertices, uint32_t ic, uint16_t* idx,
                            uint32_t flags) override {
            drawnColours.push_back(vertices[0].diffuse);
            return MeshRecorder::DrawIndexed(type, v, vertices, ic, idx, flags);
        }
    };
    GreyLight r;
    Mesh mesh(&r);
    MeshSpec m = Interleaved();
    m.materialTable = {{0x00FF8040, 4}, {0x000000FF, 0}};  // blue-ish solid colour; a textured material
    const auto bytes = Jmesh5(m);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "crate", 0), 1);
    // Only the textured group gets a handle. Group 0 is solid because of its material flags (4).
    mesh.groups[1].texture = 5;
    // A second pass checks that texture 5, left selected by pass 0's last group, does not carry
    // over to the solid group.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        r.calls.clear();
        r.drawnColours.clear();
        mesh.Render({0, 0, 0}, kIdentity, 0, nullptr);
        std::vector<uint32_t> textures;
        for (const auto& c : r.calls)
            if (c.what == "texture") textures.push_back(c.a);
        // Texture 0 is selected for the solid group, then 5 for the textured one.
        EXPECT_EQ(textures, (std::vector<uint32_t>{0, 5}));
        // 0x80 x (0x40, 0x80, 0xFF) / 0xFF in red, green, blue.
        EXPECT_EQ(r.drawnColours, (std::vector<uint32_t>{0xFF204080u, 0xFF808080u}));
    }
}

TEST(Mesh, MeshBuiltFromItsRecordDrawsTheSameFaces) {
    MeshSpec m = Interleaved();
    m.frames = 2;
    // A second frame at x 100 and above, so blends at 0.5 differ from both frames.
    for (int i = 0; i < 12; ++i) m.vertices.push_back(At(100.0f + i, 1.0f));
    MeshRecorder fromFile, fromRecord;
    Mesh a(&fromFile), b(&fromRecord);
    const auto bytes = Jmesh5(m);
    ASSERT_EQ(a.LoadFromMemory(bytes.data(), bytes.size(), "obj", 0), 1);
    a.groups[0].texture = 3;
    // The texture set on group 0 goes into the record too, so both meshes select the same texture.
    const std::vector<uint8_t> record = RecordOf(a);
    MemoryImageStream s(record.data(), record.size());
    ASSERT_EQ(b.Build(s, 0), 1);
    // Build must consume the record exactly, leaving no bytes behind.
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_STREQ(b.name, "obj");
    EXPECT_EQ(b.faceCount, a.faceCount);
    EXPECT_EQ(b.vertexCount, a.vertexCount);
    EXPECT_EQ(b.frameCount, 2u);
    // Compared at frame 0, halfway, and frame 1, which covers the blended path and the direct
    // pointer path.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        a.SetFrame(t);
        b.SetFrame(t);
        fromFile.calls.clear();
        fromRecord.calls.clear();
        a.Render({0, 0, 0}, kIdentity, 0, nullptr);
        b.Render({0, 0, 0}, kIdentity, 0, nullptr);
        ASSERT_EQ(fromFile.calls.size(), fromRecord.calls.size());
        for (size_t i = 0; i < fromFile.calls.size(); ++i) {
            const auto &x = fromFile.calls[i], &y = fromRecord.calls[i];
            EXPECT_EQ(x.what, y.what);
            EXPECT_EQ(x.a, y.a);
            EXPECT_EQ(x.indices, y.indices);
            ASSERT_EQ(x.vertices.size(), y.vertices.size());
            for (size_t k = 0; k < x.vertices.size(); ++k) EXPECT_EQ(x.vertices[k].x, y.vertices[k].x);
        }
    }
}

TEST(Mesh, DamagedRecordsAreRefused) {
    Mesh a(nullptr);
    const auto bytes = Jmesh5(Interleaved());
    ASSERT_EQ(a.LoadFromMemory(bytes.data(), bytes.size(), "obj", 0), 1);
    const std::vector<uint8_t> good = RecordOf(a);
    // Offsets as this test reads the record: two 4-byte fields, a 128-byte name, 20 bytes of
    // counts (groups at 8, frames at 16), then 32 bytes per vertex for the single frame and the
    // face indices. The groups take the last 32 bytes.
    const size_t groupsAt = good.size() - 32, facesAt = 4 + 4 + 128 + 20 + 12 * 32;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto sums = good;
    plat::StoreU16(sums.data() + groupsAt, 3);  // group 0 claims three faces
    cases.push_back({"group faces do not add up", sums});
    auto index = good;
    plat::StoreU16(index.data() + facesAt, 6);  // outside group 0's six vertices
    cases.push_back({"index outside its group", index});
    auto frames = good;
    plat::StoreU32(frames.data() + 4 + 4 + 128 + 16, 0x40000000);
    cases.push_back({"frame count beyond the record", frames});
    auto noGroups = good;
    plat::StoreU32(noGroups.data() + 4 + 4 + 128 + 8, 0);
    cases.push_back({"no groups", noGroups});
    auto infinite = good;
    // Offset 4 within a 32-byte vertex is its y, after x.
    plat::StoreF32(infinite.data() + 4 + 4 + 128 + 20 + 32 * 3 + 4, INFINITY);  // vertex 3's y
    cases.push_back({"position not finite", infinite});
    for (const Case& c : cases) {
        Mesh b(nullptr);
        MemoryImageStream s(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(b.Build(s, 1), 0) << c.what;
        // A refused record leaves the mesh with no faces.
        EXPECT_EQ(b.faceCount, 0u) << c.what;
    }
}

TEST(Mesh, DetailLevelsShrinkWithDistanceAndEndAt2000) {
    MeshRecorder r;
    Mesh mesh(&r);
    MeshSpec grid = Grid(8, 4.0f);
    // Rough it up so that collapses differ from face to face.
    for (size_t i = 0; i < grid.vertices.size(); ++i) grid.vertices[i].z = 0.05f * static_cast<float>(i % 7);
    const auto bytes = Jmesh5(grid);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "grid", 1), 1);
    ASSERT_TRUE(mesh.hasLevels);
    ASSERT_GE(mesh.levelCount, 1u);
    // One distance per level plus a final one, which is the limit beyond which nothing is drawn.
    ASSERT_EQ(mesh.levelDistances.size(), mesh.levelCount + 1);
    EXPECT_EQ(mesh.levelDistances.back(), kMeshLevelLimit);
    uint32_t lastFaces = mesh.faceCount;
    for (uint32_t i = 0; i < mesh.levelCount; ++i) {
        // Each level has fewer faces than the mesh or level before it.
        EXPECT_LT(mesh.levels[i]->faceCount, lastFaces) << i;
        lastFaces = mesh.levels[i]->faceCount;
        EXPECT_LE(mesh.levelDistances[i], mesh.levelDistances[i + 1]);
        // Every level is a consistent mesh: indices inside their groups.
        uint32_t face = 0;
        for (const MeshGroup& g : mesh.levels[i]->groups)
            for (uint32_t k = 0; k < g.faceCount; ++k, ++face)
                for (int c = 0; c < 3; ++c) EXPECT_LT(mesh.levels[i]->faces[face * 3 + c], g.vertexCount);
    }
    // Near: the full mesh; beyond the last distance plus the radius: nothing.
    mesh.Render({0, 0, 0}, kIdentity, 0, nullptr);
    ASSERT_EQ(r.Count("draw"), 1u);
    EXPECT_EQ(r.calls.back().indices.size(), 3u * mesh.faceCount);
    r.calls.clear();
    Matrix4 farMatrix = kIdentityMatrix;
    // Places the mesh just past the limit plus its radius, where nothing must be drawn.
    farMatrix.m[12] = kMeshLevelLimit + mesh.radius + 1.0f;
    const Matrix4* far = &farMatrix;
    mesh.Render({0, 0, 0}, far, 0, nullptr);
    EXPECT_EQ(r.Count("draw"), 0u);
    r.calls.clear();
    // Just past the first level's distance plus the radius, so level 0 is drawn instead of the
    // full mesh.
    farMatrix.m[12] = mesh.radius + mesh.levelDistances[0] + 0.01f;
    mesh.Render({0, 0, 0}, far, 0, nullptr);
    ASSERT_EQ(r.Count("draw"), 1u);
    EXPECT_EQ(r.calls.back().indices.size(), 3u * mesh.levels[0]->faceCount);
}

TEST(Mesh, TinyMeshesGetNoLevels) {
    MeshSpec one;
    one.materialTable.push_back({});
    // One triangle, and a single vertex with no faces at all, which still loads.
    one.vertices = {At(0), At(1), At(0, 1)};
    one.faces = {0, 1, 2};
    one.materials = {0};
    MeshSpec none;
    none.materialTable.push_back({});
    none.vertices = {At(0)};
    for (const MeshSpec& m : {one, none}) {
        const auto bytes = Jmesh5(m);
        Mesh mesh(nullptr);
        ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "t", 1), 1);
        // Even with levels requested, these meshes are too small to get any.
        EXPECT_FALSE(mesh.hasLevels);
        EXPECT_TRUE(mesh.levels.empty());
    }
}

TEST(Mesh, ScaleMovesVerticesAndBoundsOnly) {
    const auto bytes = Jmesh5(Interleaved());
    Mesh mesh(nullptr);
    ASSERT_EQ(mesh.LoadFromMemory(bytes.data(), bytes.size(), "s", 0), 1);
    const float radius = mesh.radius;
    mesh.Scale(2, 3, 4);
    // Frame slot 0 holds vertex 3 after grouping: x 3 × 2 = 6.
    EXPECT_EQ(mesh.frames[0].x, 6.0f);
    EXPECT_EQ(mesh.bounds[1], 22.0f);
    // The normal is left unscaled.
    EXPECT_EQ(mesh.frames[0].nz, 1.0f);
    // The radius is not recomputed by Scale.
    EXPECT_EQ(mesh.radius, radius);
}

}  // namespace
}  // namespace kes::test
