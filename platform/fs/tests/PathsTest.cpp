/*
 * Tests the path layer that maps names written with backslashes, and in any case, onto real files.
 * ResolvePath matches each level without regard to case against a temporary folder of mixed-case
 * names. SetCurrentFolder and EnterOrCreateFolder keep a current folder that belongs to the
 * program and never move the process's working directory. ListFolder and MatchesPattern select
 * names by wildcard. The fixture makes its folder current in SetUp and restores the previous one
 * in TearDown, and every relative name in the fixture tests depends on that. The game folder and
 * user data folder tests change process-wide settings and environment variables.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/Paths.h"

namespace fs = std::filesystem;

namespace {

// A game-like folder on disk with mixed-case names, made current for the test.
class PathsTest : public testing::Test {
protected:
    void SetUp() override {
        // In the build folder's scratch folder (TEST_TMPDIR), not a fixed system path.
        std::string pattern = ::testing::TempDir() + "gravelon_fs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/Localize");
        fs::create_directories(root_ + "/grabs");
        fs::create_directories(root_ + "/PROFILES");
        // Each file holds its own relative path as text, which OpenFileResolvesFirst reads back.
        Touch("Localize/English.txt");
        Touch("grabs/pic0000.bmp");
        Touch("PROFILES/Anna.prf");
        Touch("PROFILES/bob.PRF");
        // "carl.prf.bak" and the folder "dir.prf" give the pattern tests a name that "*.prf" must
        // reject and a folder that it must list.
        Touch("PROFILES/carl.prf.bak");
        Touch("PROFILES/Zed.prf");
        fs::create_directories(root_ + "/PROFILES/dir.prf");
        // The folder current before the test is saved first, so TearDown can put it back.
        previous_ = plat::CurrentFolder();
        ASSERT_TRUE(plat::SetCurrentFolder(root_));
    }
    void TearDown() override {
        plat::SetCurrentFolder(previous_);
        fs::remove_all(root_);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next call.
    void Touch(const std::string& rel) { std::ofstream(root_ + "/" + rel) << rel; }

    std::string root_;
    std::string previous_;
};

TEST_F(PathsTest, ResolvesBackslashNamesWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* onDisk;  // relative to the root
    } cases[] = {
        {"LOCALIZE\\ENGLISH.TXT", "Localize/English.txt"},
        {"Grabs\\PIC0000.BMP", "grabs/pic0000.bmp"},
        {".\\PROFILES\\anna.PRF", "PROFILES/Anna.prf"},
        {"localize/english.txt", "Localize/English.txt"},
        {"Grabs\\PIC0001.BMP", "grabs/PIC0001.BMP"},         // new file: name kept as written
        {"Replay\\Race\\A.rpl", "Replay/Race/A.rpl"},         // missing folders kept as written
        {"LOCALIZE\\\\ENGLISH.TXT", "Localize/English.txt"},  // doubled separator
    };
    // Each level is matched on its own. In "LOCALIZE\\ENGLISH.TXT", LOCALIZE becomes Localize and
    // then ENGLISH.TXT becomes English.txt. For "Grabs\\PIC0001.BMP" the folder takes its on-disk
    // spelling "grabs", while the file that does not exist keeps the spelling it was written with.
    for (const Case& c : cases) EXPECT_EQ(plat::ResolvePath(c.name), root_ + "/" + c.onDisk) << c.name;
}

TEST_F(PathsTest, AbsoluteNamesAndTrailingSeparators) {
    std::string absolute = root_ + "/localize/ENGLISH.txt";
    EXPECT_EQ(plat::ResolvePath(absolute), root_ + "/Localize/English.txt");
    // A trailing backslash comes back as a trailing slash after the folder's on-disk spelling.
    EXPECT_EQ(plat::ResolvePath("profiles\\"), root_ + "/PROFILES/");
}

TEST_F(PathsTest, PrefersTheExactSpellingWhenSeveralMatch) {
    // Now two files differ only in case. In byte order "ENGLISH.TXT" comes before "English.txt",
    // because uppercase letters sort first.
    Touch("Localize/ENGLISH.TXT");
    EXPECT_EQ(plat::ResolvePath("Localize\\ENGLISH.TXT"), root_ + "/Localize/ENGLISH.TXT");
    EXPECT_EQ(plat::ResolvePath("Localize\\English.txt"), root_ + "/Localize/English.txt");
    // No exact match: the first in byte order, the same on every run.
    EXPECT_EQ(plat::ResolvePath("Localize\\english.TXT"), root_ + "/Localize/ENGLISH.TXT");
}

TEST_F(PathsTest, ANameWithMoreAfterItIsTakenAsTheFolder) {
    // The program "Kestrun" and the media folder "kestrun" differ only in case.
    Touch("Kestrun");
    fs::create_directories(root_ + "/kestrun");
    Touch("kestrun/Movies.dat");
    // With a file "Kestrun" beside a folder "kestrun", a name followed by more levels resolves to
    // the folder. A name that ends the path resolves to the file whose spelling is exact.
    EXPECT_EQ(plat::ResolvePath("Kestrun\\Movies.dat"), root_ + "/kestrun/Movies.dat");
    EXPECT_EQ(plat::ResolvePath("Kestrun\\"), root_ + "/kestrun/");
    EXPECT_EQ(plat::ResolvePath("Kestrun"), root_ + "/Kestrun");
    // A file with no folder of its name: the rest is kept as written under the name as given.
    EXPECT_EQ(plat::ResolvePath("localize\\English.txt\\x"), root_ + "/Localize/English.txt/x");
}

TEST_F(PathsTest, CurrentFolderIsOursAndNeverTheProcesses) {
    std::string cwdBefore = fs::current_path();
    // Names given to SetCurrentFolder are relative to the current folder and are matched without
    // regard to case. Calls that fail leave the current folder as it was.
    ASSERT_TRUE(plat::SetCurrentFolder("profiles"));
    EXPECT_EQ(plat::CurrentFolder(), root_ + "/PROFILES");
    EXPECT_EQ(plat::ResolvePath("ANNA.PRF"), root_ + "/PROFILES/Anna.prf");
    EXPECT_FALSE(plat::SetCurrentFolder("Anna.prf"));  // a file, not a folder
    EXPECT_FALSE(plat::SetCurrentFolder("Nowhere"));
    EXPECT_EQ(plat::CurrentFolder(), root_ + "/PROFILES");
    EXPECT_EQ(std::string(fs::current_path()), cwdBefore);
}

TEST_F(PathsTest, EnterOrCreateFolder) {
    // Only the last level is created, and only inside a folder that exists.
    EXPECT_FALSE(plat::EnterOrCreateFolder("Replay\\Saved"));
    EXPECT_FALSE(fs::exists(root_ + "/Replay"));
    EXPECT_FALSE(plat::EnterOrCreateFolder(root_ + "/no/such/path/Tracks\\"));
    EXPECT_FALSE(fs::exists(root_ + "/no"));
    EXPECT_EQ(plat::CurrentFolder(), root_);
    // Success also enters the folder, so the current folder must be set back to root_ before the
    // next relative call.
    ASSERT_TRUE(plat::EnterOrCreateFolder("Replay"));
    ASSERT_TRUE(plat::SetCurrentFolder(root_));
    ASSERT_TRUE(plat::EnterOrCreateFolder("Replay\\Saved"));
    EXPECT_TRUE(fs::is_directory(root_ + "/Replay/Saved"));
    EXPECT_EQ(plat::CurrentFolder(), root_ + "/Replay/Saved");
    ASSERT_TRUE(plat::SetCurrentFolder(root_));
    ASSERT_TRUE(plat::EnterOrCreateFolder("GRABS"));  // exists in another case: entered, not made
    EXPECT_EQ(plat::CurrentFolder(), root_ + "/grabs");
    EXPECT_FALSE(fs::exists(root_ + "/GRABS"));
    ASSERT_TRUE(plat::SetCurrentFolder(root_));
    EXPECT_FALSE(plat::EnterOrCreateFolder("Localize\\English.txt\\sub"));  // under a file
    EXPECT_EQ(plat::CurrentFolder(), root_);
}

TEST_F(PathsTest, ListsByPatternSortedWithoutCase) {
    auto names = [](const std::vector<plat::FolderEntry>& entries) {
        std::vector<std::string> out;
        // Folders get a trailing "/", so "dir.prf/" shows that ListFolder reports folders. The
        // order Anna, bob, dir, Zed ignores case; byte order would put Zed first.
        for (const auto& e : entries) out.push_back(e.name + (e.isFolder ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names(plat::ListFolder("Profiles", "*.prf")),
              (std::vector<std::string>{"Anna.prf", "bob.PRF", "dir.prf/", "Zed.prf"}));
    EXPECT_EQ(names(plat::ListFolder("Profiles", "?ed.*")), (std::vector<std::string>{"Zed.prf"}));
    // "*.*" matches all five entries in PROFILES, including the folder and "carl.prf.bak".
    EXPECT_EQ(plat::ListFolder("Profiles", "*.*").size(), 5u);
    EXPECT_TRUE(plat::ListFolder("Missing", "*").empty());
}

TEST(PathPattern, WildcardsMatchLikeTheFileFinder) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {{"a.wld", "*.wld", true},      {"A.WLD", "*.wld", true},   {"a.wldx", "*.wld", false},
                 {"_select.wld", "*.WLD", true}, {"abc", "a?c", true},        {"ac", "a?c", false},
                 {"noext", "*.*", true},         {"x", "*", true},            {"", "*", true},
                 {"aXbXc", "*b*c", true},        {"abcabd", "*abd", true},    {"abcabc", "*abd", false},
                 {"file.prf.bak", "*.prf", false}};
    // "*" matches the empty name and "*.*" matches a name without a dot. "*.prf" refuses
    // "file.prf.bak", so the whole name must match. "abcabd" against "*abd" needs the star to try
    // again after the partial match at "abc".
    for (const Case& c : cases) EXPECT_EQ(plat::MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(PathsTest, OpenFileResolvesFirst) {
    FILE* f = plat::OpenFile("localize\\ENGLISH.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char text[32] = {};
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    // The text read back is the path Touch wrote, which proves the resolved file was the one
    // opened.
    EXPECT_EQ(std::string(text, n), "Localize/English.txt");

    // A file opened for writing in an existing folder keeps its name as written, under the
    // folder's on-disk spelling.
    FILE* out = plat::OpenFile("Grabs\\PIC0002.BMP", "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    EXPECT_TRUE(fs::exists(root_ + "/grabs/PIC0002.BMP"));
    EXPECT_EQ(plat::OpenFile("Nowhere\\x.txt", "rb"), nullptr);
}

TEST(GameFolder, IsTheProgramsFolderUnlessSet) {
    // GRAVELON_BINARY_DIR is set by the build. The default game folder is its "tests" folder.
    // SetGameFolder changes a setting for the whole process, and the next test sets it again.
    EXPECT_EQ(plat::GameFolder(), std::string(GRAVELON_BINARY_DIR) + "/tests");
    plat::SetGameFolder("/tmp/elsewhere");
    EXPECT_EQ(plat::GameFolder(), "/tmp/elsewhere");
}

// The user data folder follows the base directory rules: an absolute XDG_DATA_HOME, else the home's
// ".local/share"; a relative value counts as unset; without a home, the game folder. The folder the
// program set wins until it is cleared.
TEST(UserDataFolder, FollowsTheDataHomeThenTheHome) {
    struct Case {
        const char* dataHome;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/rider", "/data/gravelon"},
        {"/data/", "/home/rider", "/data/gravelon"},
        {"relative/data", "/home/rider", "/home/rider/.local/share/gravelon"},
        {"", "/home/rider", "/home/rider/.local/share/gravelon"},
        {nullptr, "/home/rider", "/home/rider/.local/share/gravelon"},
        {nullptr, nullptr, "/games/gravelon"},
        {nullptr, "", "/games/gravelon"},
    };
    // Set first, because the cases without a usable home expect this folder.
    plat::SetGameFolder("/games/gravelon");
    for (const Case& c : cases) {
        // setenv and unsetenv change the whole process's environment. The values of the last case
        // remain after the test.
        if (c.dataHome) setenv("XDG_DATA_HOME", c.dataHome, 1); else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
        EXPECT_EQ(plat::UserDataFolder(), c.expected) << (c.dataHome ? c.dataHome : "(unset)") << " "
                                                      << (c.home ? c.home : "(unset)");
    }
    plat::SetUserDataFolder("/chosen");
    EXPECT_EQ(plat::UserDataFolder(), "/chosen");
    // The default ignores the chosen folder. With HOME empty from the last case, it falls back to
    // the game folder.
    EXPECT_EQ(plat::DefaultUserDataFolder(), "/games/gravelon");
    // An empty name clears the chosen folder.
    plat::SetUserDataFolder("");
    EXPECT_EQ(plat::UserDataFolder(), "/games/gravelon");
}

}  // namespace
