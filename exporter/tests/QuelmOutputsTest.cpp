// quelm, the installed program, never writes its mesh over a file the user did not mean it to: a file
// the model refers to (its material library, its buffer, a texture its materials name, in any spelling,
// found or missing) or a file of another kind than a mesh is refused with one line naming it and why,
// and every file in the folder stays byte for byte as it was. A mesh file is replaced, and a write that
// fails names its cause after quelm's own prompt.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/bytes/ByteIO.h"
#include "platform/fs/tests/FolderSnapshot.h"

namespace quelm::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

const char* kCrateObj =
    "mtllib crate.mtl\no crate\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl crate\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// A model whose material names its texture in a subfolder, with a backslash as another system wrote it.
const char* kBoardObj = "mtllib board.mtl\no board\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nusemtl board\nf 1/1 2/2 3/3\n";

// A triangle whose positions and texture coordinates are in the buffer file quad.bin beside it.
const char* kQuadGltf = R"({
 "asset": {"version": "2.0"},
 "scene": 0,
 "scenes": [{"nodes": [0]}],
 "nodes": [{"name": "Quad", "mesh": 0}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
 "materials": [{"name": "Paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
 "buffers": [{"byteLength": 60, "uri": "quad.bin"}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
 "accessors": [
  {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}
 ]
})";

class QuelmOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("quelm-outputs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("crate.obj", kCrateObj);
        Write("crate.mtl", "newmtl crate\nKd 0.6 0.4 0.2\nmap_Kd crate.bmp\n");
        Write("crate.bmp", "BM the user's painted crate");
        Write("board.obj", kBoardObj);
        Write("board.mtl", "newmtl board\nKd 1 1 1\nmap_Kd maps\\board.png\n");
        fs::create_directories(dir_ / "maps");
        Write("maps/board.png", "the user's board picture");
        // A model whose material library is missing: the name is still one the model refers to.
        Write("lost.obj", std::string(kCrateObj).replace(7, 5, "lost"));
        Write("quad.gltf", kQuadGltf);
        plat::ByteWriter bin;
        for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) bin.F32(f);
        Write("quad.bin", std::string(bin.Data().begin(), bin.Data().end()));
        Write("Tracks.dat", "a track pack of the user's");
        Write("w.wld", "QVED a world of the user's");
        fs::create_directories(dir_ / "folder");
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove(Streams("out"));
        fs::remove(Streams("err"));
    }

    void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
    // The program's streams go beside the folder, which must hold nothing new.
    fs::path Streams(const std::string& which) const { return dir_.string() + "-" + which + ".txt"; }
    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The program run in the folder, so that names are given as the user gives them.
    ProgramRun Quelm(const std::string& args) const {
        const std::string command = "cd '" + dir_.string() + "' && " + GRAVELON_BINARY_DIR + "/bin/quelm " + args +
                                    " > '" + Streams("out").string() + "' 2> '" + Streams("err").string() + "'";
        const int status = std::system(command.c_str());
        ProgramRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadText(Streams("out"));
        run.err = ReadText(Streams("err"));
        return run;
    }

    fs::path dir_;
};

TEST_F(QuelmOutputs, AFileTheModelRefersToOrAnotherKindOfFileIsRefusedAndNothingIsWritten) {
    struct Case {
        std::string input, output;
        std::string said;  // after "quelm: refusing to write \"OUTPUT\": "
    };
    const std::string refers = "a file the INPUT ";
    const Case cases[] = {
        {"crate.obj", "crate.mtl", refers + "\"crate.obj\" refers to (give another OUTPUT file)"},
        {"crate.obj", "./crate.bmp", refers + "\"crate.obj\" refers to"},
        {"quad.gltf", "quad.bin", refers + "\"quad.gltf\" refers to"},
        {"board.obj", "maps/board.png", refers + "\"board.obj\" refers to"},
        {"board.obj", "board.png", refers + "\"board.obj\" refers to"},
        {"lost.obj", "lost.mtl", refers + "\"lost.obj\" refers to"},
        {"crate.obj", "Tracks.dat", "it is not a mesh file (JMESH5 or JMESH4), and quelm replaces only a mesh file"},
        {"crate.obj", "w.wld", "it is not a mesh file (JMESH5 or JMESH4), and quelm replaces only a mesh file"},
        {"crate.obj", "folder", "it is a folder, not a file"},
    };
    const plat::test::FolderSnapshot before = plat::test::SnapshotOf(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.output);
        const ProgramRun run = Quelm(c.input + " " + c.output);
        EXPECT_EQ(run.exitCode, 1);
        const std::string start = "quelm: refusing to write \"" + c.output + "\": ";
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line\n" << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(plat::test::ChangesBetween(before, plat::test::SnapshotOf(dir_)), "");
    }
}

TEST_F(QuelmOutputs, AMeshFileIsReplacedAndAFailedWriteSaysWhy) {
    for (const char* model : {"crate.obj", "quad.gltf"}) {
        SCOPED_TRACE(model);
        const ProgramRun first = Quelm(std::string(model) + " out.jm5");
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(first.out, "Convertion OK !\n");
        EXPECT_EQ(ReadText(dir_ / "out.jm5").substr(0, 7), "JMESH5*");
        // An empty file holds nobody's data: it is replaced too.
        Write("empty.jm4", "");
        const ProgramRun again = Quelm(std::string(model) + " empty.jm4");
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(ReadText(dir_ / "empty.jm4").substr(0, 7), "JMESH4*");
    }
    const plat::test::FolderSnapshot before = plat::test::SnapshotOf(dir_);
    const ProgramRun run = Quelm("crate.obj missing/out.jm5");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Can't open destination file !\nquelm: cannot write \"missing/out.jm5\": No such file or directory\n");
    EXPECT_EQ(plat::test::ChangesBetween(before, plat::test::SnapshotOf(dir_)), "");
}

// A mesh named through a symbolic link is written where the link points, and the link stays; a link to
// a file of another kind is refused as that file is, and a link that names nothing is refused saying so.
TEST_F(QuelmOutputs, AMeshThroughALinkIsWrittenWhereItPointsAndALinkToNothingIsRefused) {
    fs::create_directories(dir_ / "kept");
    Write("kept/out.jm5", "");
    fs::create_symlink("kept/out.jm5", dir_ / "to-out.jm5");
    const ProgramRun written = Quelm("crate.obj to-out.jm5");
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(ReadText(dir_ / "kept" / "out.jm5").substr(0, 7), "JMESH5*");
    ASSERT_TRUE(fs::is_symlink(dir_ / "to-out.jm5"));
    EXPECT_EQ(fs::read_symlink(dir_ / "to-out.jm5"), "kept/out.jm5");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "kept"), fs::directory_iterator{}), 1) << "no temporary is left";

    fs::create_symlink("w.wld", dir_ / "to-world.jm5");
    fs::create_symlink("kept/none.jm5", dir_ / "gone.jm5");
    const struct {
        const char* output;
        std::string said;
    } cases[] = {
        {"to-world.jm5", "it is not a mesh file (JMESH5 or JMESH4), and quelm replaces only a mesh file"},
        {"gone.jm5", "it is a link to kept/none.jm5, which does not exist"},
    };
    const plat::test::FolderSnapshot before = plat::test::SnapshotOf(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const ProgramRun run = Quelm(std::string("crate.obj ") + c.output);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "quelm: refusing to write \"" + std::string(c.output) + "\": " + c.said + "\n");
        EXPECT_EQ(plat::test::ChangesBetween(before, plat::test::SnapshotOf(dir_)), "");
    }
}

}  // namespace
}  // namespace quelm::test
