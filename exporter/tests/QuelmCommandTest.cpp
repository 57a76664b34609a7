// quelm from model files to mesh files: scenes written by the tests as .obj/.mtl text, glTF JSON
// and .3ds (through the import library's own exporter), every field of the output checked.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

#include "exporter/ExportFrame.h"
#include "exporter/QuelmCommand.h"
#include "exporter/tests/JMeshTestReader.h"
#include "platform/bytes/ByteIO.h"

namespace quelm::test {
namespace {

namespace fs = std::filesystem;

// One written corner: position and texture coordinates as stored (v already 1 - v).
struct Corner {
    float x, y, z, u, v;
};

// Collects the corners of one face in the order the face lists them, looking each index up in the
// first frame only. Later frames are never checked here. The face index must be in range and the
// mesh must have a frame, so callers check the face count first.
std::vector<Corner> Corners(const ReadMesh& mesh, size_t face) {
    std::vector<Corner> out;
    for (uint16_t i : mesh.faces[face]) {
        const ReadVertex& v = mesh.frames[0][i];
        out.push_back({v.x, v.y, v.z, v.u, v.v});
    }
    return out;
}

// Corners are compared position by position in order, so a change in winding order fails even when
// the same points come back. The ASSERT on the size returns from this helper only, not from the
// calling test.
void ExpectCorners(const ReadMesh& mesh, size_t face, const std::vector<Corner>& expected) {
    // The trace stacks with the per-corner trace below, so a failure names both the face and the
    // corner.
    SCOPED_TRACE("face " + std::to_string(face));
    const std::vector<Corner> got = Corners(mesh, face);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t c = 0; c < got.size(); ++c) {
        SCOPED_TRACE("corner " + std::to_string(c));
        EXPECT_NEAR(got[c].x, expected[c].x, 1e-5);
        EXPECT_NEAR(got[c].y, expected[c].y, 1e-5);
        EXPECT_NEAR(got[c].z, expected[c].z, 1e-5);
        EXPECT_NEAR(got[c].u, expected[c].u, 1e-5);
        EXPECT_NEAR(got[c].v, expected[c].v, 1e-5);
    }
}

// Requires every vertex of the first frame to carry the same normal, which fits scenes made of one
// flat plane.
void ExpectNormals(const ReadMesh& mesh, float nx, float ny, float nz) {
    for (const ReadVertex& v : mesh.frames[0]) {
        EXPECT_NEAR(v.nx, nx, 1e-5);
        EXPECT_NEAR(v.ny, ny, 1e-5);
        EXPECT_NEAR(v.nz, nz, 1e-5);
    }
}

// The opacity map is always expected to be empty, and flags are compared as a whole value, so any
// extra bit set by the exporter fails. The index is checked before it is used.
void ExpectMaterial(const ReadMesh& mesh, size_t index, const std::string& diffuse, uint32_t faces,
                    std::array<uint8_t, 4> colour, uint32_t flags) {
    SCOPED_TRACE("material " + std::to_string(index));
    ASSERT_LT(index, mesh.materials.size());
    const ReadMaterial& m = mesh.materials[index];
    EXPECT_EQ(m.diffuseName, diffuse);
    EXPECT_EQ(m.opacityName, "");
    EXPECT_EQ(m.faceCount, faces);
    EXPECT_EQ(m.colour, colour);
    EXPECT_EQ(m.flags, flags);
}

// The panel of an .obj scene: a paint face, then two road faces with a texture.
const char* kPanelObj =
    "mtllib panel.mtl\n"
    "o Panel\n"
    "v 0 0 0\nv 2 0 0\nv 2 0 2\nv 0 0 2\nv 4 0 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 1 0\n"
    "usemtl paint\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "usemtl road\n"
    "f 1/1/1 3/3/1 4/4/1\n"
    "f 2/2/1 5/2/1 3/3/1\n";
// Kd 1 0.5 0 becomes the colour bytes 255, 128, 0 (0.5 x 255 = 127.5, rounded up), and 0.2 becomes
// 51. The texture path keeps only the file's base name, written with a .BMP extension
// (textures/Road.png gives Road.BMP).
const char* kPanelMtl =
    "newmtl paint\nKd 1 0.5 0\n"
    "newmtl road\nKd 0.2 0.2 0.2\nmap_Kd textures/Road.png\n";

class Quelm : public ::testing::Test {
protected:
    // Each test gets its own folder named after the test. Removing it first keeps files left by an
    // earlier, interrupted run from changing the results.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("quelm-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps the text byte for byte, with no newline translation. The full path is
    // returned so it can be passed straight to Run.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Only builds the name; nothing is created on disk.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Both streams are emptied first because several tests call Run in a loop, and each check must
    // see only the output of the latest run.
    int Run(std::vector<std::string> args) {
        out_.str({});
        err_.str({});
        return RunQuelm(args, out_, err_);
    }

    // The reader is chosen by the format the test asked for, and an empty string from the reader
    // or from CheckInvariants means no error. EXPECT is used rather than ASSERT, so a mesh is
    // returned even after a failed read.
    ReadMesh Read(const std::string& path, bool jm4 = false) {
        ReadMesh mesh;
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        EXPECT_EQ(jm4 ? ReadJMesh4(bytes, mesh) : ReadJMesh5(bytes, mesh), "");
        EXPECT_EQ(CheckInvariants(mesh), "");
        return mesh;
    }

    // Stdout and stderr of the last Run, checked against exact text by the tests.
    std::ostringstream out_;
    std::ostringstream err_;
    fs::path dir_;
};

// The same scene and the same expectations in both formats: the format changes how the mesh is
// stored, never its content.
TEST_F(Quelm, ObjWithTwoMaterialsAndATexture) {
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    for (const bool jm4 : {false, true}) {
        SCOPED_TRACE(jm4 ? "jm4" : "jm5");
        const std::string out = Path(jm4 ? "panel.jm4" : "panel.jm5");
        // On failure the program's stderr is printed, so the cause shows in the test log.
        ASSERT_EQ(Run({obj, out}), 0) << err_.str();
        // A successful run prints exactly this one line on stdout.
        EXPECT_EQ(out_.str(), "Convertion OK !\n");
        const ReadMesh mesh = Read(out, jm4);
        ASSERT_EQ(mesh.frames.size(), 1u);
        ASSERT_EQ(mesh.faces.size(), 3u);
        // 8 = 3 corners for the paint face plus 5 distinct position/texture pairs shared by the
        // two road faces (1/1, 2/2, 3/3, 4/4, 5/2). Corners are shared within a material but not
        // across materials.
        EXPECT_EQ(mesh.vertexCount, 8u);
        EXPECT_EQ(mesh.faceMaterials, (std::vector<uint16_t>{0, 1, 1}));
        // The paint face has no texture, so its material carries the solid-colour flag.
        ExpectMaterial(mesh, 0, "", 1, {255, 128, 0, 0}, kMaterialSolidColour);
        ExpectMaterial(mesh, 1, "Road.BMP", 2, {51, 51, 51, 0}, 0);
        // The file's y-up axes turned z-up: (x, y, z) -> (x, -z, y); corners taken (0, 2, 1).
        ExpectCorners(mesh, 0, {{0, 0, 0, 0, 1}, {2, -2, 0, 1, 0}, {2, 0, 0, 1, 1}});
        // Traced: face "1 3 4" taken as 1, 4, 3 gives v1 (0,0,0), v4 (0,0,2) -> (0,-2,0) and v3
        // (2,0,2) -> (2,-2,0). Texture v values flip, so vt (0,1) becomes (0,0).
        ExpectCorners(mesh, 1, {{0, 0, 0, 0, 1}, {0, -2, 0, 0, 0}, {2, -2, 0, 1, 0}});
        // Face "2 5 3" taken as 2, 3, 5: v5 (4,0,0) stays on the x axis and reuses vt 2, so its
        // stored v is 1 - 0 = 1.
        ExpectCorners(mesh, 2, {{2, 0, 0, 1, 1}, {2, -2, 0, 1, 0}, {4, 0, 0, 1, 1}});
        // The file's single normal (0,1,0) turns, like the positions, into (0,0,1).
        ExpectNormals(mesh, 0, 0, 1);
        EXPECT_EQ(err_.str(), "");
    }
}

// The format is named in capitals and the output ends in .bin. The format comes from the option,
// not from the file name's extension.
TEST_F(Quelm, ScaleAndFormatOptions) {
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    ASSERT_EQ(Run({"--scale", "0.5", "--format", "JM4", obj, Path("panel.bin")}), 0) << err_.str();
    const ReadMesh mesh = Read(Path("panel.bin"), true);
    // The same face as in the first test, with every position halved (2 becomes 1, 4 becomes 2).
    // Texture coordinates are not scaled.
    ExpectCorners(mesh, 2, {{1, 0, 0, 1, 1}, {1, -1, 0, 1, 0}, {2, 0, 0, 1, 1}});
}

// Builds a .3ds from the .obj with Assimp's own exporter, so the 3ds reader is tested on a file
// this test did not hand-write.
TEST_F(Quelm, ThreeDsWrittenByTheImportLibrary) {
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    {
        // The importer is kept in this block because it owns the scene. It is destroyed before
        // quelm runs on the written file.
        Assimp::Importer importer;
        // No post-processing flags, so the exporter writes the scene as the .obj reader produced
        // it.
        const aiScene* scene = importer.ReadFile(obj, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(scene, "3ds", Path("panel.3ds")), aiReturn_SUCCESS) << exporter.GetErrorString();
    }
    ASSERT_EQ(Run({Path("panel.3ds"), Path("panel.jm5")}), 0) << err_.str();
    const ReadMesh mesh = Read(Path("panel.jm5"));
    // The .3ds file is z-up and holds the coordinates as the exporter wrote them.
    ASSERT_EQ(mesh.faces.size(), 3u);
    // The material split is the same as from the .obj: one paint face, then two road faces.
    EXPECT_EQ(mesh.faceMaterials, (std::vector<uint16_t>{0, 1, 1}));
    ExpectMaterial(mesh, 0, "", 1, {255, 128, 0, 0}, kMaterialSolidColour);
    ExpectMaterial(mesh, 1, "Road.BMP", 2, {51, 51, 51, 0}, 0);
    // The .obj coordinates come back unturned: v1 (0,0,0), v3 (2,0,2) and v2 (2,0,0), still in the
    // corner order (0, 2, 1).
    ExpectCorners(mesh, 0, {{0, 0, 0, 0, 1}, {2, 0, 2, 1, 0}, {2, 0, 0, 1, 1}});
    ExpectCorners(mesh, 1, {{0, 0, 0, 0, 1}, {0, 0, 2, 0, 0}, {2, 0, 2, 1, 0}});
    ExpectCorners(mesh, 2, {{2, 0, 0, 1, 1}, {2, 0, 2, 1, 0}, {4, 0, 0, 1, 1}});
}

// Standard base64 with '=' padding, used to embed buffers in glTF data URIs. Each group of three
// bytes yields four digits, and bytes past the end count as zero.
std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The three bytes are packed into 24 bits, first byte highest, and then read out six bits
        // at a time.
        const uint32_t n = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        // With one byte left only two digits carry data, and with two bytes three digits do. The
        // rest become '='.
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Body (a paint and a chrome triangle) with a child Wheel, and a group Rig holding Fin.
std::string HierarchyGltf() {
    // Buffer layout: two position triangles (36 bytes each), three texture pairs (24 bytes), three
    // 16-bit indices (6 bytes) and two padding bytes: 104 in all, the byteLength declared below.
    plat::ByteWriter w;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.F32(f);  // triangle at z = 0
    for (float f : {0.f, 0.f, 1.f, 1.f, 0.f, 1.f, 0.f, 1.f, 1.f}) w.F32(f);  // triangle at z = 1
    // Texture coordinates (0,0), (1,0), (0,1), shared by every primitive.
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) w.F32(f);
    for (uint16_t i : {0, 1, 2}) w.U16(i);
    // Pads the buffer from 102 to the declared 104 bytes. No view reads these two bytes.
    w.U16(0);
    // The encoded bytes are spliced into the data URI of the only buffer.
    const std::string data = Base64(w.Data());
    // Roots are Body and Rig. Body holds the paint and chrome primitives and has the child Wheel.
    // Rig has no mesh of its own and holds Fin. Only Chrome is two-sided and textured.
    return R"({
 "asset": {"version": "2.0"},
 "scene": 0,
 "scenes": [{"nodes": [0, 2]}],
 "nodes": [
  {"name": "Body", "mesh": 0, "translation": [1, 0, 0], "children": [1]},
  {"name": "Wheel", "mesh": 1, "translation": [0, 0, 2]},
  {"name": "Rig", "children": [3]},
  {"name": "Fin", "mesh": 1, "translation": [0, 5, 0]}
 ],
 "meshes": [
  {"name": "BodyMesh", "primitives": [
    {"attributes": {"POSITION": 0, "TEXCOORD_0": 2}, "indices": 3, "material": 0},
    {"attributes": {"POSITION": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 1}]},
  {"name": "WheelMesh", "primitives": [
    {"attributes": {"POSITION": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 1}]}
 ],
 "materials": [
  {"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
  {"name": "Chrome", "doubleSided": true,
   "pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.5, 0.5, 1], "baseColorTexture": {"index": 0}}}
 ],
 "textures": [{"source": 0}],
 "images": [{"uri": "tex/Chrome.png"}],
 "buffers": [{"byteLength": 104, "uri": "data:application/octet-stream;base64,)" + data + R"("}],
 "bufferViews": [
  {"buffer": 0, "byteOffset": 0, "byteLength": 72},
  {"buffer": 0, "byteOffset": 72, "byteLength": 24},
  {"buffer": 0, "byteOffset": 96, "byteLength": 6}
 ],
 "accessors": [
  {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 0, "byteOffset": 36, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 1], "max": [1, 1, 1]},
  {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"},
  {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}
 ]
})";
}

// Checks that node transforms are applied and that faces from different nodes merge by material.
TEST_F(Quelm, GltfHierarchyWithAMultiMaterial) {
    const std::string gltf = Write("car.gltf", HierarchyGltf());
    ASSERT_EQ(Run({gltf, Path("car.jm5")}), 0) << err_.str();
    const ReadMesh mesh = Read(Path("car.jm5"));
    // Body's two materials, Wheel's and Fin's chrome merged into one.
    ASSERT_EQ(mesh.materials.size(), 2u);
    ExpectMaterial(mesh, 0, "", 1, {255, 0, 0, 0}, kMaterialSolidColour);
    // Three chrome faces (Body's second primitive, Wheel and Fin). The colour 0.5 gives 128,
    // doubleSided gives the two-sided flag, and tex/Chrome.png gives Chrome.BMP.
    ExpectMaterial(mesh, 1, "Chrome.BMP", 3, {128, 128, 128, 0}, kMaterialTwoSided);
    ASSERT_EQ(mesh.faces.size(), 4u);
    // 12 = 4 faces x 3 corners. After the transforms no two corners share a position.
    EXPECT_EQ(mesh.vertexCount, 12u);
    // Positions: own translation, then the parents', then y-up turned z-up; v as the file has it.
    ExpectCorners(mesh, 0, {{1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {2, 0, 0, 1, 0}});
    ExpectCorners(mesh, 1, {{1, -1, 0, 0, 0}, {1, -1, 1, 0, 1}, {2, -1, 0, 1, 0}});
    // Wheel: z = 1 plus its own (0,0,2) plus Body's (1,0,0) puts the first corner at (1,0,3),
    // which turns to (1,-3,0).
    ExpectCorners(mesh, 2, {{1, -3, 0, 0, 0}, {1, -3, 1, 0, 1}, {2, -3, 0, 1, 0}});
    // Fin: (0,0,1) plus (0,5,0) gives (0,5,1), which turns to (0,-1,5). Rig adds no offset.
    ExpectCorners(mesh, 3, {{0, -1, 5, 0, 0}, {0, -1, 6, 0, 1}, {1, -1, 5, 1, 0}});
}

// Each case lists the --node names, the expected face count, and the x of the first corner of face
// 0.
TEST_F(Quelm, NodeSelection) {
    const std::string gltf = Write("car.gltf", HierarchyGltf());
    struct Case {
        std::vector<std::string> nodes;
        size_t faces;
        float firstX;
    };
    // Wheel alone keeps its parent Body's offset (x = 1). Rig brings in its child Fin (x = 0).
    // Naming Wheel twice alongside Body gives 3 faces, not 4: Body's two plus Wheel's one.
    const Case cases[] = {{{"Wheel"}, 1, 1}, {{"Rig"}, 1, 0}, {{"Wheel", "Body", "Wheel"}, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes.front());
        std::vector<std::string> args;
        // Each name goes in its own --node pair, and the names repeat as the case gives them.
        for (const std::string& n : c.nodes) args.insert(args.end(), {"--node", n});
        // Every case writes the same output file, replacing the mesh of the previous case.
        args.insert(args.end(), {gltf, Path("sel.jm4")});
        ASSERT_EQ(Run(args), 0) << err_.str();
        const ReadMesh mesh = Read(Path("sel.jm4"), true);
        EXPECT_EQ(mesh.faces.size(), c.faces);
        EXPECT_NEAR(Corners(mesh, 0)[0].x, c.firstX, 1e-5);
    }
}

// One triangle with a material; positions as given, and a morph target moving it when asked.
std::string TriangleGltf(const std::vector<float>& positions, bool morph) {
    // The first 36 bytes are the positions, and the next 36 are the target offsets, which lift
    // each vertex by 1 along z. That is 72 bytes, as the buffer declares.
    plat::ByteWriter w;
    for (float f : positions) w.F32(f);
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) w.F32(f);  // the target's offsets
    const std::string data = Base64(w.Data());
    // With morph, the primitive gets one target and the mesh gets a weight of 0.5. Without it, the
    // second view is present but unused.
    const std::string target = morph ? R"(, "targets": [{"POSITION": 1}])" : "";
    const std::string weights = morph ? R"(, "weights": [0.5])" : "";
    return R"({
 "asset": {"version": "2.0"},
 "scene": 0,
 "scenes": [{"nodes": [0]}],
 "nodes": [{"name": "Box", "mesh": 0}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0)" + target + "}]" + weights + R"(}],
 "materials": [{"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
 "buffers": [{"byteLength": 72, "uri": "data:application/octet-stream;base64,)" + data + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36}],
 "accessors": [
  {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [0, 0, 1]}
 ]
})";
}

TEST_F(Quelm, PositionsThatAreNotFiniteAreRefused) {
    // One coordinate of the second vertex takes each of the three non-finite values in turn.
    for (const float bad : {INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(bad);
        // The same file name is rewritten on every pass, and the check below shows no output is
        // left behind.
        const std::string gltf = Write("box.gltf", TriangleGltf({0, 0, 0, bad, 0, 0, 0, 1, 0}, false));
        EXPECT_EQ(Run({gltf, Path("box.jm5")}), kExitFailed);
        EXPECT_NE(err_.str().find("Object \"Box\" has a vertex position that is not a finite number !"),
                  std::string::npos)
            << err_.str();
        EXPECT_EQ(out_.str(), "");
        EXPECT_FALSE(fs::exists(Path("box.jm5")));
    }
    // Finite positions that the scale carries past the largest float.
    const std::string huge = Write("huge.gltf", TriangleGltf({0, 0, 0, 3e38f, 0, 0, 0, 1, 0}, false));
    // 3e38 x 10 = 3e39, beyond the largest float (about 3.4e38), so the scaled position is refused
    // even though the file's value is finite.
    EXPECT_EQ(Run({"--scale", "10", huge, Path("huge.jm5")}), kExitFailed);
    EXPECT_FALSE(fs::exists(Path("huge.jm5")));
    // Without the scale the same file is accepted, so the check applies to positions after
    // scaling.
    EXPECT_EQ(Run({huge, Path("huge.jm5")}), kExitOk) << err_.str();
    // The installed program says so too, with the failure exit code and no file.
    const std::string quelm = std::string(GRAVELON_BINARY_DIR) + "/bin/quelm";
    const std::string infinite = Write("inf.gltf", TriangleGltf({0, 0, 0, INFINITY, 0, 0, 0, 1, 0}, false));
    // Paths are single-quoted for the shell, and both streams are sent to files so they can be
    // checked afterwards.
    const int status = std::system((quelm + " '" + infinite + "' '" + Path("inf.jm5") + "' > '" + Path("out.txt") +
                                    "' 2> '" + Path("err.txt") + "'").c_str());
    // A run ended by a signal has no exit code, so the test stops there.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
    EXPECT_FALSE(fs::exists(Path("inf.jm5")));
    std::ifstream err(Path("err.txt"));
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("not a finite number"), std::string::npos) << text;
    // On failure nothing at all goes to stdout.
    EXPECT_EQ(fs::file_size(Path("out.txt")), 0u);
}

// The same triangle hung on one bone ("Bone") with its whole weight.
std::string SkinnedTriangleGltf() {
    // Buffer layout: positions (36 bytes), joints as three sets of four zero bytes (12), weights
    // of (1,0,0,0) per vertex (48) and one 4x4 matrix (64): 160 in all.
    plat::ByteWriter w;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.F32(f);  // positions
    // Joint index 0 in every slot refers to the first entry of the skin's joints, the node Bone.
    for (int i = 0; i < 12; ++i) w.U8(0);                                      // joints
    for (int v = 0; v < 3; ++v)
        for (float f : {1.f, 0.f, 0.f, 0.f}) w.F32(f);                          // weights
    // Ones at indices 0, 5, 10 and 15 fill the diagonal, so the inverse bind matrix is the
    // identity.
    for (int i = 0; i < 16; ++i) w.F32(i % 5 == 0 ? 1.f : 0.f);                // inverse bind matrix
    const std::string data = Base64(w.Data());
    return R"({
 "asset": {"version": "2.0"},
 "scene": 0,
 "scenes": [{"nodes": [0, 1]}],
 "nodes": [{"name": "Box", "mesh": 0, "skin": 0}, {"name": "Bone"}],
 "skins": [{"joints": [1], "inverseBindMatrices": 3}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 2}, "material": 0}]}],
 "materials": [{"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
 "buffers": [{"byteLength": 160, "uri": "data:application/octet-stream;base64,)" + data + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 12},
                 {"buffer": 0, "byteOffset": 48, "byteLength": 48}, {"buffer": 0, "byteOffset": 96, "byteLength": 64}],
 "accessors": [
  {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC4"},
  {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"},
  {"bufferView": 3, "componentType": 5126, "count": 1, "type": "MAT4"}
 ]
})";
}

// Both a morphed and a skinned triangle must be refused when more than one frame (here 0 to 3) is
// asked for.
TEST_F(Quelm, DeformedMeshIsRefusedOverAnAnimatedRange) {
    const std::pair<const char*, std::string> scenes[] = {
        {"morph.gltf", TriangleGltf({0, 0, 0, 1, 0, 0, 0, 1, 0}, true)},
        {"skin.gltf", SkinnedTriangleGltf()},
    };
    for (const auto& [name, text] : scenes) {
        SCOPED_TRACE(name);
        const std::string gltf = Write(name, text);
        // The same error applies to both kinds of deformation.
        EXPECT_EQ(Run({"--start-frame", "0", "--end-frame", "3", gltf, Path("deformed.jm5")}), kExitFailed);
        EXPECT_NE(err_.str().find("Object \"Box\" is deformed by bones or morph targets"), std::string::npos)
            << err_.str();
        EXPECT_FALSE(fs::exists(Path("deformed.jm5")));
        // One frame of it is its rest shape, which is what the file holds.
        EXPECT_EQ(Run({gltf, Path("deformed.jm5")}), kExitOk) << err_.str();
        // The rest shape is the single triangle the file holds.
        EXPECT_EQ(Read(Path("deformed.jm5")).faces.size(), 1u);
        // Removed so the next scene's check that no file exists is not fooled by this one.
        fs::remove(Path("deformed.jm5"));
    }
}

// A .3ds chunk: id, size counting its own six bytes, body.
std::string Chunk3ds(uint16_t id, const std::string& body) {
    plat::ByteWriter w;
    w.U16(id);
    // 6 = 2 bytes of id plus 4 bytes of size, both counted in the size.
    w.U32(static_cast<uint32_t>(body.size() + 6));
    w.Bytes(body.data(), body.size());
    // Copies the writer's bytes into a string so chunks can be nested by concatenation.
    return std::string(w.Data().begin(), w.Data().end());
}

// Same copy as in Chunk3ds, without a header.
std::string Bytes(const plat::ByteWriter& w) { return std::string(w.Data().begin(), w.Data().end()); }

// A .3ds file with the triangle "Tri" (material "Paint" when withMaterial) and, when keyFrame > 0,
// keys moving it from x = 0 at frame 0 to x = keyFrame at frame keyFrame.
std::string Triangle3ds(bool withMaterial, uint32_t keyFrame) {
    // Separate writers for each chunk body, since a body's size must be known before it is
    // wrapped.
    plat::ByteWriter verts, faces, group, version;
    verts.U16(3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) verts.F32(f);
    faces.U16(1);
    // The three corner indices, then a fourth word of 0.
    for (uint16_t i : {0, 1, 2, 0}) faces.U16(i);
    // Six bytes, so the name is written with its terminating zero, followed by the group's face
    // count (1) and face index (0).
    group.Bytes("Paint", 6);
    group.U16(1);
    group.U16(0);
    // The material group nests inside the face chunk after the face data, and only when the
    // triangle is to have a material.
    const std::string faceList = Bytes(faces) + (withMaterial ? Chunk3ds(0x4130, Bytes(group)) : "");
    const std::string mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, Bytes(verts)) + Chunk3ds(0x4120, faceList));
    // The object name "Tri" with its terminating zero, then the mesh chunk.
    const std::string object = Chunk3ds(0x4000, std::string("Tri", 4) + mesh);
    // The colour as three bytes: full red.
    const std::string red = Chunk3ds(0x0011, std::string("\xFF\x00\x00", 3));
    const std::string material =
        Chunk3ds(0xAFFF, Chunk3ds(0xA000, std::string("Paint", 6)) + Chunk3ds(0xA020, red));
    version.U32(3);
    // The material is written before the object that names it. Without a material the object still
    // names none.
    std::string edit = Chunk3ds(0x3D3E, Bytes(version)) + (withMaterial ? material : "") + object;
    std::string file = Chunk3ds(0x0002, Bytes(version)) + Chunk3ds(0x3D3D, edit);
    if (keyFrame > 0) {
        plat::ByteWriter segment, id, header, track;
        // The segment runs from frame 0 to keyFrame.
        segment.U32(0);
        segment.U32(keyFrame);
        id.U16(0);
        // The node is tied to the object by the same name "Tri", followed by three 16-bit values.
        header.Bytes("Tri", 4);
        for (uint16_t v : {0, 0, 0xFFFF}) header.U16(v);
        // Flags and eight zero bytes, then the count of two keys.
        track.U16(0);
        for (int i = 0; i < 8; ++i) track.U8(0);
        track.U32(2);
        for (const uint32_t frame : {0u, keyFrame}) {
            track.U32(frame);
            track.U16(0);  // no spline values
            // The key's x is its frame number, so at frame keyFrame the triangle sits at x =
            // keyFrame.
            for (float f : {static_cast<float>(frame), 0.f, 0.f}) track.F32(f);
        }
        const std::string node = Chunk3ds(0xB002, Chunk3ds(0xB030, Bytes(id)) + Chunk3ds(0xB010, Bytes(header)) +
                                                      Chunk3ds(0xB020, Bytes(track)));
        // The keyframe block follows the edit block inside the top chunk.
        file += Chunk3ds(0xB000, Chunk3ds(0xB008, Bytes(segment)) + node);
    }
    return Chunk3ds(0x4D4D, file);
}

// Frames 0 to 30 inclusive give 31 frames.
TEST_F(Quelm, ThreeDsKeysCountFramesAtTheModellersRate) {
    const std::string moving = Write("moving.3ds", Triangle3ds(true, 30));
    ASSERT_EQ(Run({"--start-frame", "0", "--end-frame", "30", moving, Path("moving.jm5")}), kExitOk) << err_.str();
    const ReadMesh mesh = Read(Path("moving.jm5"));
    ASSERT_EQ(mesh.frames.size(), 31u);
    // Frame n of the export is key frame n of the file: the triangle has moved n along x.
    for (const size_t frame : {0u, 15u, 30u}) {
        SCOPED_TRACE(frame);
        // Starts above any position so that the first vertex sets the minimum.
        float lowest = 1e9f;
        for (const ReadVertex& v : mesh.frames[frame]) lowest = std::min(lowest, v.x);
        // The triangle's lowest x is 0 plus the key's offset, so at frame n it must equal n,
        // within 1e-3 for the interpolation.
        EXPECT_NEAR(lowest, static_cast<float>(frame), 1e-3);
    }
}

TEST_F(Quelm, WhatTheImportLibraryInventsIsNotTakenAsTheModels) {
    // The same scene without a material in three formats: each refused the same way.
    const std::string ase =
        "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n *NODE_NAME \"Tri\"\n *MESH {\n  *MESH_NUMVERTEX 3\n"
        "  *MESH_NUMFACES 1\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n"
        "   *MESH_VERTEX 2 0 1 0\n  }\n  *MESH_FACE_LIST {\n   *MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_MTLID 0\n"
        "  }\n }\n}\n";
    const std::pair<std::string, std::string> scenes[] = {
        {"tri.3ds", Triangle3ds(false, 0)},
        {"tri.ase", ase},
        {"tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
    };
    for (const auto& [name, contents] : scenes) {
        SCOPED_TRACE(name);
        // Each model is written under its own name, and all write to the same output, which must
        // not appear.
        EXPECT_EQ(Run({Write(name, contents), Path("tri.jm5")}), kExitFailed);
        EXPECT_NE(err_.str().find("There is no material apply to object"), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
        EXPECT_FALSE(fs::exists(Path("tri.jm5")));
    }
    // The .3ds with its material is taken.
    EXPECT_EQ(Run({Write("painted.3ds", Triangle3ds(true, 0)), Path("tri.jm5")}), kExitOk) << err_.str();

    // A text model in UTF-16 that the library cannot read comes back as its placeholder skeleton.
    std::string wide = "\xFF\xFE";
    // Little-endian UTF-16: after the byte-order mark, each ASCII character is followed by a zero
    // byte.
    for (char c : ase) wide += std::string{c, '\0'};
    EXPECT_EQ(Run({Write("wide.ase", wide), Path("wide.jm5")}), kExitFailed);
    EXPECT_NE(err_.str().find("cannot read"), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(Path("wide.jm5")));
}

TEST_F(Quelm, BadInputFailsWithAClearMessage) {
    struct Case {
        const char* name;
        const char* file;      // written with this text; null: not written
        const char* contents;
        std::vector<std::string> options;
        const char* message;   // expected in stdout or stderr
    };
    // Each case names the cause that must appear on stderr. Most end in the same failure exit
    // code.
    const Case cases[] = {
        {"missing file", "missing.obj", nullptr, {}, "missing.obj\": it does not exist"},
        {"a folder", "folder.obj", nullptr, {}, "folder.obj\": it is a folder, not a model file"},
        {"unreadable obj", "bad.obj", "this is not a model at all, only words", {}, "cannot read"},
        {"broken gltf", "bad.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [", {}, "cannot read"},
        {"random 3ds", "bad.3ds", "MM\x10\x00\x00\x00garbage-garbage-garbage", {}, "cannot read"},
        {"empty file", "empty.obj", "", {}, "cannot read"},
        {"empty scene", "empty.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"scenes\": [{\"nodes\": []}], \"scene\": 0}", {}, "No selection !"},
        {"no material", "plain.obj", "o Plain\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n", {},
         "There is no material apply to object \"Plain\" !"},
        {"unknown node", "panel.obj", kPanelObj, {"--node", "Nothing"}, "has no node named \"Nothing\""},
    };
    // The unknown-node case reuses the panel scene, which needs its material library to load.
    Write("panel.mtl", kPanelMtl);
    // A folder with a model's name, for the "a folder" case, which writes no file.
    fs::create_directories(Path("folder.obj"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null content leaves the path unwritten. The empty file has content "" (not null), so
        // it is written with zero bytes.
        const std::string in = c.contents ? Write(c.file, c.contents) : Path(c.file);
        std::vector<std::string> args = c.options;
        args.push_back(in);
        args.push_back(Path("out.jm5"));
        EXPECT_EQ(Run(args), kExitFailed);
        // A failure says why on the error stream and prints nothing on the output stream.
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
        EXPECT_FALSE(fs::exists(Path("out.jm5")));
    }
}

// Each case must end with the usage exit code, with its cause on the line directly before the
// usage text.
TEST_F(Quelm, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string said;  // the cause, on the line before the usage
    };
    // Options may come after the files. A scale must parse whole and fall from 0.0001 to 1000000,
    // so "0", "2000000", "abc" and "1.5x" all fail. An end frame before the start frame is
    // refused.
    const Case cases[] = {
        {{}, "no INPUT and OUTPUT files given"},
        {{"only-one.obj"}, "the OUTPUT file is missing after \"only-one.obj\""},
        {{"a.obj", "b.jm5", "c"}, "unexpected argument \"c\" after INPUT and OUTPUT"},
        {{"--scale", "0", "a.obj", "b.jm5"}, "--scale needs a scale from 0.0001 to 1000000, not \"0\""},
        {{"--scale", "2000000", "a.obj", "b.jm5"}, "not \"2000000\""},
        {{"-s", "abc", "a.obj", "b.jm5"}, "-s needs a scale from 0.0001 to 1000000, not \"abc\""},
        {{"--scale", "1.5x", "a.obj", "b.jm5"}, "not \"1.5x\""},
        {{"--format", "jm6", "a.obj", "b.jm5"}, "--format needs the format jm5 or jm4, not \"jm6\""},
        {{"--start-frame", "3", "--end-frame", "1", "a.obj", "b.jm5"}, "the end frame comes before the start frame"},
        {{"--start-frame", "2x", "a.obj", "b.jm5"}, "--start-frame needs a frame number from -100000 to 100000, not \"2x\""},
        {{"--bogus", "a.obj", "b.jm5"}, "quelm: unknown option \"--bogus\""},
        {{"a.obj", "b.jm5", "--node"}, "--node needs a node name after it"},
        {{"a.obj", "b.jm5", "--end-frame"}, "--end-frame needs a value after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(Run(c.args), kExitUsage);
        EXPECT_NE(err_.str().find(c.said + "\nUsage: quelm"), std::string::npos) << err_.str();
    }
    // --help is not an error: it exits OK and prints the usage, options included, on stdout.
    EXPECT_EQ(Run({"--help"}), kExitOk);
    EXPECT_NE(out_.str().find("--scale"), std::string::npos);
}

// Runs the built program, so these are the process's real exit codes, not RunQuelm's return value.
TEST_F(Quelm, ProgramExitCodes) {
    const std::string quelm = std::string(GRAVELON_BINARY_DIR) + "/bin/quelm";
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    const std::string quiet = " >/dev/null 2>&1";
    // system returns the raw wait status. It is 0 only when the program exited with 0, so
    // comparing with 0 is enough here.
    EXPECT_EQ(std::system((quelm + " '" + obj + "' '" + Path("ok.jm5") + "'" + quiet).c_str()), 0);
    EXPECT_TRUE(fs::exists(Path("ok.jm5")));
    const int failed = std::system((quelm + " '" + Path("missing.obj") + "' '" + Path("no.jm5") + "'" + quiet).c_str());
    ASSERT_TRUE(WIFEXITED(failed));
    EXPECT_EQ(WEXITSTATUS(failed), kExitFailed);
}

// The installed program, run in the model's folder, given its INPUT again as OUTPUT under any name of
// it: refused with one line naming both, and the model stays byte for byte with nothing written beside.
TEST_F(Quelm, ProgramNeverWritesOverItsInput) {
    const std::string quelm = std::string(GRAVELON_BINARY_DIR) + "/bin/quelm";
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    fs::create_directories(dir_ / "sub");
    // A hard link names the same file under another name, and the symbolic link is relative to the
    // folder.
    fs::create_hard_link(obj, Path("hard.obj"));
    fs::create_symlink("panel.obj", Path("soft.obj"));
    // The sorted listing the folder must keep after every case.
    const std::vector<std::string> before = {"hard.obj", "panel.mtl", "panel.obj", "soft.obj", "sub"};
    // The streams go beside the folder, which must hold nothing new.
    const std::string outText = dir_.string() + "-out.txt", errText = dir_.string() + "-err.txt";
    struct Case {
        std::string input, output;
    };
    // The same file spelled with ./, through sub/.., through a hard link or a symbolic link in
    // either direction, and by absolute path. Every one is refused.
    const Case cases[] = {
        {"panel.obj", "panel.obj"},   {"panel.obj", "./panel.obj"}, {"./panel.obj", "sub/../panel.obj"},
        {"panel.obj", "hard.obj"},    {"hard.obj", "panel.obj"},    {"panel.obj", "soft.obj"},
        {"soft.obj", "panel.obj"},    {"panel.obj", obj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.output);
        // Names are passed unquoted, exactly as the case spells them, and the command runs inside
        // the model's folder so relative names resolve there.
        const int status = std::system(("cd '" + dir_.string() + "' && " + quelm + " --format jm4 " + c.input + " " +
                                        c.output + " > '" + outText + "' 2> '" + errText + "'")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
        std::ifstream err(errText);
        const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // The whole of stderr is this one line, with both names as they were typed.
        EXPECT_EQ(said, "quelm: refusing to write \"" + c.output + "\": it is the INPUT \"" + c.input +
                            "\" itself (give another OUTPUT file)\n");
        std::ifstream model(obj, std::ios::binary);
        // The model keeps exactly the bytes it was written with.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(model)), std::istreambuf_iterator<char>()), kPanelObj);
        // The link is still a link, not replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(Path("soft.obj")));
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        // The directory's order is unspecified, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, before);
    }
    // The stream files sit beside the folder, so TearDown does not remove them.
    fs::remove(outText);
    fs::remove(errText);
}

// The installed program over an export long enough to report its progress (3 faces x 20,000 frames): the
// report keeps its own state across the whole export, the lines climb in steps of ten to 100%.
TEST_F(Quelm, LongExportReportsItsProgress) {
    const std::string quelm = std::string(GRAVELON_BINARY_DIR) + "/bin/quelm";
    const std::string obj = Write("panel.obj", kPanelObj);
    Write("panel.mtl", kPanelMtl);
    // With the default start frame, --end-frame 19999 gives 20,000 frames.
    const int status = std::system((quelm + " --end-frame 19999 '" + obj + "' '" + Path("long.jm5") + "' > '" +
                                    Path("out.txt") + "' 2> '" + Path("err.txt") + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitOk);
    EXPECT_TRUE(fs::exists(Path("long.jm5")));
    std::ifstream err(Path("err.txt"));
    std::vector<int> percents;
    for (std::string line; std::getline(err, line);) {
        const std::string prefix = "Exporting... ";
        // rfind with position 0 only matches at the start, so it tests the prefix. atoi then reads
        // the number after it.
        if (line.rfind(prefix, 0) == 0) percents.push_back(std::atoi(line.c_str() + prefix.size()));
    }
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // A line for every tens step from 0 to 100 would make at most 11.
    EXPECT_LE(percents.size(), 11u);
    // The tens digit must rise strictly, so no step of ten is reported twice. For example, 10, 20,
    // ..., 100 passes, but 10, 15 fails.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i] / 10, percents[i - 1] / 10) << i;
}

}  // namespace
}  // namespace quelm::test
