// racelab, the real program, never writes over a file the user did not mean it to: an output named
// as one of its inputs (in any spelling: "./", a link, a second name) or over a file of another kind
// is refused with one line naming the file and why, before anything is raced or written; and the
// outputs it does write go through temporaries of their own, so a user's file under a name racelab
// once wrote through stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/tests/FolderSnapshot.h"
#include "tools/racelab/RaceWorld.h"
#include "tools/racelab/tests/RacelabRun.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using test::LabRun;

using plat::test::ChangesBetween;
using plat::test::SnapshotOf;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RacelabOutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::OwnPath("racelab_outputs_", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(SaveRaceWorld((dir_ / "w.wld").string()));
        std::ofstream(dir_ / "in.txt") << "1 key 30 down\n";
        std::ofstream(dir_ / "notes.txt") << "my notes, not a world, demo or picture\n";
        std::ofstream(dir_ / "pack.dat") << "a sound pack of the user's";
        fs::create_directories(dir_ / "data");
        std::ofstream(dir_ / "data" / "Kestrun.dat") << "a data pack of the user's";
        fs::create_symlink("w.wld", dir_ / "link.dem");
        fs::create_hard_link(dir_ / "in.txt", dir_ / "second.dem");
        // A demo of the user's, recorded here.
        const LabRun recorded = Run("w.wld --computers 0 --local --laps 1 --max-seconds 2 --input in.txt --record-demo mine.dem");
        ASSERT_EQ(recorded.exitCode, 3) << recorded.out;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // racelab run in the test's folder, so that names may be given as the user would ("./w.wld").
    LabRun Run(const std::string& args) const {
        return test::RunCommand("cd '" + dir_.string() + "' && GRAVELON_FRAME_MS=10 " + GRAVELON_BINARY_DIR +
                                "/bin/racelab " + args);
    }

    fs::path dir_;
};

TEST_F(RacelabOutputsTest, AnOutputThatIsAnInputOrAnotherKindOfFileIsRefusedAndNothingIsWritten) {
    struct Case {
        std::string args;
        std::string said;
    };
    const Case cases[] = {
        {"w.wld --local --record-demo ./w.wld", "refusing to write ./w.wld: it is the world raced, w.wld"},
        {"w.wld --local --record-demo link.dem", "refusing to write link.dem: it is the world raced, w.wld"},
        {"w.wld --local --input in.txt --record-demo in.txt", "refusing to write in.txt: it is the input script, in.txt"},
        {"w.wld --local --input in.txt --record-demo second.dem",
         "refusing to write second.dem: it is the input script, in.txt"},
        {"w.wld --local --record-demo notes.txt",
         "refusing to write notes.txt: it is not a demo, and --record-demo replaces only a demo"},
        {"w.wld --local --record-demo data", "refusing to write data: it is a folder, not a file"},
        {"w.wld --local --sounds pack.dat --record-demo ./pack.dat", "refusing to write ./pack.dat: it is the sound pack"},
        {"w.wld --local --data data --record-demo data/Kestrun.dat",
         "refusing to write data/Kestrun.dat: it is the data pack of the models"},
        {"w.wld --render real --shot w.wld", "refusing to write w.wld: it is the world raced, w.wld"},
        {"w.wld --play-demo mine.dem --render real --shot ./mine.dem",
         "refusing to write ./mine.dem: it is the demo played, mine.dem"},
        {"w.wld --render real --shot notes.txt", "refusing to write notes.txt: it is not a picture, and --shot replaces only a picture"},
        {"w.wld --local --record-demo mine.dem --render real --shot mine.dem",
         "refusing to write mine.dem: it is the picture --shot writes"},
        {"--generate notes.txt", "refusing to write notes.txt: it is not a world file, and --generate replaces only a world file"},
        {"--generate mine.dem", "refusing to write mine.dem: it is not a world file"},
    };
    const plat::test::FolderSnapshot before = SnapshotOf(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const LabRun r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find("racelab: " + c.said), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("racer 0"), std::string::npos) << "no race was run\n" << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line\n" << r.out;
        EXPECT_EQ(ChangesBetween(before, SnapshotOf(dir_)), "");
    }
}

// Each output replaces a file of its own kind, and a user's file (or a link to one) under the name the
// output was once written through is left as it was.
TEST_F(RacelabOutputsTest, AnOutputReplacesItsOwnKindAndLeavesTheOldTemporaryNamesAlone) {
    SaveRaceWorld((dir_ / "g.wld").string());
    std::ofstream(dir_ / "s.ppm") << "P6\n1 1\n255\nabc";
    for (const char* name : {"mine.dem.tmp", "g.wld.tmp"}) std::ofstream(dir_ / name) << "the user's " << name;
    fs::create_symlink("notes.txt", dir_ / "s.ppm.tmp");
    plat::test::FolderSnapshot kept = SnapshotOf(dir_);
    const std::string demoBefore = ReadText(dir_ / "mine.dem");
    for (const char* output : {"mine.dem", "g.wld", "s.ppm"}) kept.erase(output);

    const LabRun demo = Run("w.wld --computers 0 --local --laps 1 --max-seconds 3 --input in.txt --record-demo mine.dem");
    EXPECT_EQ(demo.exitCode, 3) << demo.out;
    EXPECT_NE(ReadText(dir_ / "mine.dem"), demoBefore);
    const LabRun generated = Run("--generate ./g.wld");
    EXPECT_EQ(generated.exitCode, 0) << generated.out;
    const LabRun shot = Run("w.wld --computers 1 --laps 1 --max-seconds 1 --render real --shot s.ppm");
    EXPECT_EQ(shot.exitCode, 3) << shot.out;
    EXPECT_GT(fs::file_size(dir_ / "s.ppm"), 320u * 240u * 3u);

    plat::test::FolderSnapshot after = SnapshotOf(dir_);
    for (const char* output : {"mine.dem", "g.wld", "s.ppm"}) after.erase(output);
    EXPECT_EQ(ChangesBetween(kept, after), "");
}

// An output named through a symbolic link is written where the link points (its kind judged there), and
// the link stays; a link that names nothing is refused, saying so, and nothing is made.
TEST_F(RacelabOutputsTest, AnOutputThroughALinkIsWrittenWhereItPointsAndALinkToNothingIsRefused) {
    fs::create_directories(dir_ / "kept");
    fs::copy_file(dir_ / "mine.dem", dir_ / "kept" / "mine.dem");
    ASSERT_TRUE(SaveRaceWorld((dir_ / "kept" / "g.wld").string()));
    std::ofstream(dir_ / "kept" / "s.ppm") << "P6\n1 1\n255\nabc";
    struct Case {
        const char* output;  // in kept/, named through the link "to-" + output
        std::string args;
        int exitCode;
    };
    const Case cases[] = {
        {"mine.dem", "w.wld --computers 0 --local --laps 1 --max-seconds 3 --input in.txt --record-demo to-mine.dem", 3},
        {"g.wld", "--generate to-g.wld", 0},
        {"s.ppm", "w.wld --computers 1 --laps 1 --max-seconds 1 --render real --shot to-s.ppm", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path link = dir_ / (std::string("to-") + c.output), linked = dir_ / "kept" / c.output;
        fs::create_symlink(fs::path("kept") / c.output, link);
        // A generated world holds the same bytes each time: the file replaced is told by its inode.
        const auto inode = [&linked] {
            struct stat st {};
            return ::stat(linked.c_str(), &st) == 0 ? st.st_ino : 0;
        };
        const ino_t before = inode();
        const LabRun r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_TRUE(inode() != before && inode() != 0) << "the file the link names is written";
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("kept") / c.output);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "kept"), fs::directory_iterator{}), 3) << "no temporary is left";

    fs::create_symlink("kept/none.wld", dir_ / "gone.wld");
    const plat::test::FolderSnapshot before = SnapshotOf(dir_);
    const LabRun r = Run("--generate gone.wld");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("gone.wld: it is a link to kept/none.wld, which does not exist"), std::string::npos) << r.out;
    EXPECT_EQ(ChangesBetween(before, SnapshotOf(dir_)), "");
}

// A write that fails names its cause.
TEST_F(RacelabOutputsTest, AWriteThatFailsSaysWhy) {
    const LabRun r = Run("--generate missing/g.wld");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("racelab: cannot write missing/g.wld: No such file or directory"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tools
