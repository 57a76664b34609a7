#include "tools/contentgen/OutputRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/tests/FileSizeLimit.h"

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

// Writing the default fails after the user's file was moved aside (a full disk): the user's file goes
// back to its own name and the log says so, nothing is left under another name, and the record keeps
// no copy that is not there.
TEST_F(OutputRecordTest, AFailedWriteMovesTheUsersFileBack) {
    const std::string pack = "Tracks.dat";
    const std::string newer(100000, 'n');
    ASSERT_TRUE(Place(pack, "the default pack")) << error_;
    WriteText(dir_ / pack, "repacked by the user");
    {
        // Room for the record, none for the pack.
        const plat::test::FileSizeLimit fullDisk(4096);
        EXPECT_FALSE(Place(pack, newer));
    }
    EXPECT_NE(error_.find("cannot write " + (dir_ / pack).string() + ": File too large"), std::string::npos) << error_;
    EXPECT_EQ(ReadText(dir_ / pack), "repacked by the user");
    EXPECT_FALSE(fs::exists(dir_ / (pack + ".edited-1")));
    EXPECT_NE(log_.str().find("moving it to " + (dir_ / (pack + ".edited-1")).string()), std::string::npos) << log_.str();
    EXPECT_NE(log_.str().find((dir_ / pack).string() + " is back in its place"), std::string::npos) << log_.str();
    EXPECT_EQ(ParseOutputRecord(ReadText(dir_ / kOutputRecordName)).count(pack + ".edited-1"), 0u);
    // Once there is room, the next run moves it aside as usual.
    ASSERT_TRUE(Place(pack, newer)) << error_;
    EXPECT_EQ(ReadText(dir_ / (pack + ".edited-1")), "repacked by the user");
    EXPECT_EQ(ReadText(dir_ / pack), newer);
}

// Where the user's file goes is said before the move is tried: a move that then fails (here the kept
// copy's name would be longer than the file system takes) has been said all the same, and the user's
// file is left as it was, the failure naming it.
TEST_F(OutputRecordTest, TheMoveIsSaidBeforeItIsTried) {
    const std::string world = "EditorWorlds/" + std::string(250, 'w');
    WriteText(dir_ / world, "my edit");
    EXPECT_FALSE(Place(world, "default 1"));
    const std::string kept = (dir_ / (world + ".edited-1")).string();
    EXPECT_NE(log_.str().find("moving it to " + kept + " before the default is written\n"), std::string::npos)
        << log_.str();
    EXPECT_NE(error_.find("cannot move " + (dir_ / world).string() + " aside to " + kept + " (File name too long)"),
              std::string::npos) << error_;
    EXPECT_EQ(ReadText(dir_ / world), "my edit");
    EXPECT_EQ(ParseOutputRecord(ReadText(dir_ / kOutputRecordName)).count(world + ".edited-1"), 0u);
}

// Where the user's file goes is said before it moves, and every later run names the copy while it is
// there; once the user has moved or deleted it, it is no longer named.
TEST_F(OutputRecordTest, EveryRunNamesTheCopiesKeptAsideWhileTheyAreThere) {
    const std::string world = "EditorWorlds/redvalley.wld";
    ASSERT_TRUE(Place(world, "default 1")) << error_;
    WriteText(dir_ / world, "my edit");
    ASSERT_TRUE(Place(world, "default 1")) << error_;
    const std::string kept = (dir_ / (world + ".edited-1")).string();
    const std::string moving = "moving it to " + kept + " before the default is written\n";
    const std::string done = "kept as " + kept + ", and the default written in its place\n";
    ASSERT_NE(log_.str().find(moving), std::string::npos) << log_.str();
    EXPECT_LT(log_.str().find(moving), log_.str().find(done)) << log_.str();

    const std::string named = "contentgen: your changed " + (dir_ / world).string() + " is kept as " + kept +
                              ", where an earlier run moved it\n";
    for (int run = 0; run < 2; ++run) {
        std::ostringstream log;
        OutputRecord(dir_).TellKeptCopies(log);
        EXPECT_EQ(log.str(), named);
    }
    fs::remove(kept);
    std::ostringstream log;
    OutputRecord(dir_).TellKeptCopies(log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(ParseOutputRecord(ReadText(dir_ / kOutputRecordName)).count(world + ".edited-1"), 0u);
    // The name is free again for the next copy, which is named in its turn.
    WriteText(dir_ / world, "my second edit");
    ASSERT_TRUE(Place(world, "default 1")) << error_;
    OutputRecord(dir_).TellKeptCopies(log);
    EXPECT_EQ(log.str(), named);
    EXPECT_EQ(ReadText(kept), "my second edit");
}

}  // namespace
}  // namespace tools
