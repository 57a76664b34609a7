#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/fs/FolderMove.h"
#include "platform/fs/FreeName.h"
#include "platform/fs/tests/FileBytes.h"
#include "platform/fs/tests/Leftovers.h"

namespace {

namespace fs = std::filesystem;

class FolderMove : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("folder_move_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "old");
    }
    void TearDown() override {
        plat::RenameToFreeNameForTests(false, nullptr);
        fs::remove_all(root_);
        if (!other_.empty()) fs::remove_all(other_);
    }
    // A new folder on another file system than root_'s (/dev/shm), or empty when there is none.
    fs::path OtherFileSystem() {
        struct stat a {}, b {};
        if (stat(root_.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return {};
        other_ = fs::path("/dev/shm") / ("folder_move_" + std::to_string(getpid()));
        fs::remove_all(other_);
        return other_;
    }
    static void Write(const fs::path& file, const std::string& bytes) { plat::test::WriteBytes(file, bytes); }
    static std::string Read(const fs::path& file) { return plat::test::ReadBytes(file); }
    fs::path root_;
    fs::path other_;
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
    const fs::path other = OtherFileSystem();
    if (other.empty()) GTEST_SKIP() << "no second file system to move across";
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
}

// A moved file keeps its permission bits and its modification time, within a file system and across
// file systems alike (a private profile stays private, and the date shows when it was last played).
TEST_F(FolderMove, EveryFileKeepsItsModeAndDate) {
    const struct {
        const char* name;
        mode_t mode;
        time_t modified;
    } files[] = {{"bob.prf", 0600, 1577836800 /* 2020-01-01 */}, {"anna.prf", 0664, 930700800 /* 1999-06-30 */}};
    const fs::path other = OtherFileSystem();
    for (const fs::path& to : {root_ / "new", other}) {
        if (to.empty()) continue;
        SCOPED_TRACE(to == other ? "across file systems" : "within one file system");
        for (const auto& f : files) {
            Write(root_ / "old" / f.name, f.name);
            ASSERT_EQ(chmod((root_ / "old" / f.name).c_str(), f.mode), 0);
            const timespec times[2] = {{f.modified, 0}, {f.modified, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "old" / f.name).c_str(), times, 0), 0);
        }
        EXPECT_EQ(plat::MoveFolderFiles((root_ / "old").string(), to.string()).moved.size(), 2u);
        for (const auto& f : files) {
            struct stat st {};
            ASSERT_EQ(stat((to / f.name).c_str(), &st), 0) << f.name;
            EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name;
            EXPECT_EQ(st.st_mtim.tv_sec, f.modified) << f.name;
            EXPECT_EQ(Read(to / f.name), f.name);
        }
    }
}

// A file that comes to a moved file's name between the move's check and its giving the name is never
// replaced: the moved file stays where it was, said why, also on a file system with neither a
// no-replace rename nor hard links.
TEST_F(FolderMove, AFileThatComesToTheNameMeanwhileStays) {
    const fs::path other = OtherFileSystem();
    for (const fs::path& to : {root_ / "new", other}) {
        if (to.empty()) continue;
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(std::string(to == other ? "across file systems" : "within one file system") +
                         (plain ? ", neither no-replace rename nor hard links" : ""));
            fs::remove_all(to);
            Write(root_ / "old" / "bob.prf", "bob as the old build left him");
            plat::RenameToFreeNameForTests(plain, [](const std::string& name) { Write(name, "came meanwhile"); });
            const plat::FolderMoveReport report = plat::MoveFolderFiles((root_ / "old").string(), to.string());
            plat::RenameToFreeNameForTests(false, nullptr);
            EXPECT_TRUE(report.moved.empty());
            ASSERT_EQ(report.kept.size(), 1u);
            EXPECT_EQ(report.kept[0], "bob.prf: " + (to / "bob.prf").string() + " already holds another file");
            EXPECT_EQ(Read(to / "bob.prf"), "came meanwhile");
            EXPECT_EQ(Read(root_ / "old" / "bob.prf"), "bob as the old build left him");
            EXPECT_EQ(plat::test::NamesIn(to), std::set<std::string>{"bob.prf"}) << "nothing else left";
        }
    }
}

}  // namespace
