#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/FolderMove.h"
#include "platform/fs/tests/FileBytes.h"

namespace {

namespace fs = std::filesystem;

class FolderMove : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("folder_move_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "old");
    }
    void TearDown() override { fs::remove_all(root_); }
    static void Write(const fs::path& file, const std::string& bytes) { plat::test::WriteBytes(file, bytes); }
    static std::string Read(const fs::path& file) { return plat::test::ReadBytes(file); }
    fs::path root_;
};

// Free names move; a name taken by other bytes (a file or a folder) keeps the old file where it is;
// the same bytes remove the old copy; what `stay` names and what is not a file is left alone.
TEST_F(FolderMove, NeverReplacesAndNeverLoses) {
    const fs::path from = root_ / "old", to = root_ / "new" / "deeper";
    Write(from / "free.prf", "free");
    Write(from / "taken.prf", "old bytes");
    Write(to / "taken.prf", "new bytes");
    Write(from / "same.prf", "same");
    Write(to / "same.prf", "same");
    Write(from / "folder.prf", "old file");
    fs::create_directories(to / "folder.prf");
    Write(from / "shipped.dem", "shipped");
    fs::create_directories(from / "sub");
    fs::create_symlink(from / "free.prf", from / "link.prf");
    const plat::FolderMoveReport report =
        plat::MoveFolderFiles(from.string(), to.string(), [](std::string_view name) { return name == "shipped.dem"; });
    EXPECT_EQ(report.moved, (std::vector<std::string>{"free.prf", "same.prf"}));
    ASSERT_EQ(report.kept.size(), 2u);
    EXPECT_EQ(report.kept[0].rfind("folder.prf: ", 0), 0u) << report.kept[0];
    EXPECT_EQ(report.kept[1].rfind("taken.prf: ", 0), 0u) << report.kept[1];
    EXPECT_EQ(Read(to / "free.prf"), "free");
    EXPECT_FALSE(fs::exists(from / "free.prf"));
    EXPECT_EQ(Read(to / "taken.prf"), "new bytes");
    EXPECT_EQ(Read(from / "taken.prf"), "old bytes");
    EXPECT_EQ(Read(to / "same.prf"), "same");
    EXPECT_FALSE(fs::exists(from / "same.prf"));
    EXPECT_EQ(Read(from / "folder.prf"), "old file");
    EXPECT_TRUE(fs::is_directory(to / "folder.prf"));
    EXPECT_EQ(Read(from / "shipped.dem"), "shipped");
    EXPECT_FALSE(fs::exists(to / "shipped.dem"));
    EXPECT_TRUE(fs::is_directory(from / "sub"));
    EXPECT_TRUE(fs::is_symlink(from / "link.prf"));
}

// An emptied old folder goes; a missing one moves nothing and makes nothing.
TEST_F(FolderMove, AnEmptiedFolderIsRemovedAndAMissingOneIsNothing) {
    Write(root_ / "old" / "a.bmp", "a");
    EXPECT_EQ(plat::MoveFolderFiles((root_ / "old").string(), (root_ / "new").string()).moved.size(), 1u);
    EXPECT_FALSE(fs::exists(root_ / "old"));
    const plat::FolderMoveReport none = plat::MoveFolderFiles((root_ / "gone").string(), (root_ / "other").string());
    EXPECT_TRUE(none.moved.empty());
    EXPECT_TRUE(none.kept.empty());
    EXPECT_FALSE(fs::exists(root_ / "other"));
}

// A destination that cannot be made (its parent is a file) keeps every file where it was.
TEST_F(FolderMove, AnUnmakeableDestinationKeepsEverything) {
    Write(root_ / "old" / "a.prf", "a");
    Write(root_ / "file", "in the way");
    const plat::FolderMoveReport report = plat::MoveFolderFiles((root_ / "old").string(), (root_ / "file" / "new").string());
    EXPECT_TRUE(report.moved.empty());
    ASSERT_EQ(report.kept.size(), 1u);
    EXPECT_EQ(Read(root_ / "old" / "a.prf"), "a");
}

// Across file systems the file is copied whole into a new temporary file first. No file standing in
// the new folder takes that role: a user's file under a name such a copy once had stays as it was, and
// a link there is not followed (the file it points to, outside, stays as it was).
TEST_F(FolderMove, AcrossFileSystemsTheCopyIsWholeBeforeTheOldFileGoes) {
    const fs::path other = fs::path("/dev/shm") / ("folder_move_" + std::to_string(getpid()));
    struct stat a {}, b {};
    if (stat(root_.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    fs::remove_all(other);
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    Write(root_ / "old" / "big.dem", big);
    Write(root_ / "old" / "bob.prf", "bob's new profile");
    Write(other / "big.dem.moving", "half a file from before");
    Write(root_ / "outside.txt", "outside the data folder");
    fs::create_symlink(root_ / "outside.txt", other / "bob.prf.moving");
    const plat::FolderMoveReport report = plat::MoveFolderFiles((root_ / "old").string(), other.string());
    EXPECT_EQ(report.moved, (std::vector<std::string>{"big.dem", "bob.prf"}));
    EXPECT_TRUE(report.kept.empty());
    EXPECT_EQ(Read(other / "big.dem"), big);
    EXPECT_EQ(Read(other / "bob.prf"), "bob's new profile");
    EXPECT_EQ(Read(other / "big.dem.moving"), "half a file from before");
    EXPECT_FALSE(fs::is_symlink(other / "bob.prf"));
    EXPECT_TRUE(fs::is_symlink(other / "bob.prf.moving"));
    EXPECT_EQ(Read(root_ / "outside.txt"), "outside the data folder");
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator{}), 4) << "no temporary left";
    EXPECT_FALSE(fs::exists(root_ / "old" / "big.dem"));
    fs::remove_all(other);
}

}  // namespace
