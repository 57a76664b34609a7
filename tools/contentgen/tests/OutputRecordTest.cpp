#include "tools/contentgen/OutputRecord.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tools {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(OutputRecordText, DamagedLinesAreLeftOutAndTheOthersKept) {
    const std::string hash(64, 'a');
    const std::string text = hash + " 12 Tracks.dat\r\n" +          // a line ended CR LF
                             hash + " 3 EditorWorlds/red valley.wld\n" +  // a name with a blank
                             std::string(64, 'A') + " 1 upper\n" +   // not our hex digits
                             std::string(63, 'a') + " 1 short\n" +   // a hash cut short
                             hash + " -1 negative\n" + hash + " 18446744073709551616 huge\n" +
                             hash + " 5\n" + hash + " 5 \n" + hash + " x5 letters\n" + hash + "  5 two-blanks\n" +
                             hash + " 5 carriage\rreturn\n" + "\n" + hash + " 7 last-without-end";
    const auto files = ParseOutputRecord(text);
    ASSERT_EQ(files.size(), 3u) << FormatOutputRecord(files);
    EXPECT_EQ(files.at("Tracks.dat"), (RecordedFile{12, hash}));
    EXPECT_EQ(files.at("EditorWorlds/red valley.wld").size, 3u);
    EXPECT_EQ(files.at("last-without-end").size, 7u);
    EXPECT_EQ(ParseOutputRecord(FormatOutputRecord(files)), files);
    EXPECT_EQ(RecordOf(Bytes("abc")).sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class OutputRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("gravelon-record-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "EditorWorlds");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run's placing of a file, as a new run reads the record again.
    bool Place(const std::string& name, const std::string& text) {
        log_.str("");
        OutputRecord record(dir_);
        return record.Place(name, Bytes(text), log_, &error_);
    }

    fs::path dir_;
    std::ostringstream log_;
    std::string error_;
};

TEST_F(OutputRecordTest, TheUsersChangesAreMovedAsideAndItsOwnFilesReplaced) {
    const std::string world = "EditorWorlds/redvalley.wld";
    const fs::path path = dir_ / world;
    ASSERT_TRUE(Place(world, "default 1")) << error_;
    EXPECT_EQ(ReadText(path), "default 1");
    EXPECT_EQ(log_.str(), "");

    // Unchanged: the file is not written again.
    struct stat before {}, after {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(Place(world, "default 1")) << error_;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // What it wrote itself is replaced as it stands (a changed generator), with nothing kept.
    ASSERT_TRUE(Place(world, "default 2")) << error_;
    EXPECT_EQ(ReadText(path), "default 2");
    EXPECT_FALSE(fs::exists(dir_ / (world + ".edited-1")));

    // A world the user saved is moved aside, said on the log, and the default written.
    WriteText(path, "my edit");
    ASSERT_TRUE(Place(world, "default 3")) << error_;
    EXPECT_EQ(ReadText(dir_ / (world + ".edited-1")), "my edit");
    EXPECT_EQ(ReadText(path), "default 3");
    EXPECT_NE(log_.str().find("kept as " + (dir_ / (world + ".edited-1")).string()), std::string::npos) << log_.str();
    // A second edit of the same size takes the next name; the first copy stays.
    WriteText(path, "default 4");
    ASSERT_TRUE(Place(world, "default 3")) << error_;
    EXPECT_EQ(ReadText(dir_ / (world + ".edited-1")), "my edit");
    EXPECT_EQ(ReadText(dir_ / (world + ".edited-2")), "default 4");
    EXPECT_EQ(ReadText(path), "default 3");
}

TEST_F(OutputRecordTest, AFileTheRecordDoesNotVouchForIsKept) {
    struct Case {
        const char* name;
        std::string record;  // the record file's text before the run; null-like "" for none
    };
    const std::string pack = "Tracks.dat";
    const Case cases[] = {
        {"no record", ""},
        {"a damaged record", std::string(64, 'z') + " 8 Tracks.dat\n"},
        {"a record of other bytes of the same size", RecordOf(Bytes("OLDPACK!")).sha256 + " 8 Tracks.dat\n"},
        {"a record of another file", RecordOf(Bytes("repacked")).sha256 + " 8 Other.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!c.record.empty()) WriteText(dir_ / kOutputRecordName, c.record);
        WriteText(dir_ / pack, "repacked");
        ASSERT_TRUE(Place(pack, "the default pack")) << error_;
        EXPECT_EQ(ReadText(dir_ / "Tracks.dat.edited-1"), "repacked");
        EXPECT_EQ(ReadText(dir_ / pack), "the default pack");
        EXPECT_EQ(ParseOutputRecord(ReadText(dir_ / kOutputRecordName)).at(pack), RecordOf(Bytes("the default pack")));
    }
}

TEST_F(OutputRecordTest, AFolderInTheWayIsReportedAndLeftAlone) {
    fs::create_directories(dir_ / "Tracks.dat" / "inside");
    EXPECT_FALSE(Place("Tracks.dat", "pack"));
    EXPECT_NE(error_.find("Tracks.dat: it is a folder, not a file"), std::string::npos) << error_;
    EXPECT_TRUE(fs::is_directory(dir_ / "Tracks.dat" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "Tracks.dat.edited-1"));
}

// Writing the default fails after the user's file was moved aside (here a file size limit stands in
// for a full disk): the user's file goes back to its own name, nothing is left under another name, and
// the record still vouches for nothing it did not write.
TEST_F(OutputRecordTest, AFailedWriteMovesTheUsersFileBack) {
    const std::string pack = "Tracks.dat";
    ASSERT_TRUE(Place(pack, "the default pack")) << error_;
    WriteText(dir_ / pack, "repacked by the user");
    rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool placed = Place(pack, "a newer default");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(placed);
    EXPECT_NE(error_.find("cannot write " + (dir_ / pack).string() + ": File too large"), std::string::npos) << error_;
    EXPECT_EQ(ReadText(dir_ / pack), "repacked by the user");
    EXPECT_FALSE(fs::exists(dir_ / (pack + ".edited-1")));
    EXPECT_EQ(log_.str(), "") << "nothing was kept aside, so nothing is said to be";
    // Once the disk has room, the next run moves it aside as usual.
    ASSERT_TRUE(Place(pack, "a newer default")) << error_;
    EXPECT_EQ(ReadText(dir_ / (pack + ".edited-1")), "repacked by the user");
    EXPECT_EQ(ReadText(dir_ / pack), "a newer default");
}

}  // namespace
}  // namespace tools
