#include "platform/fs/FileReplace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/FileProblem.h"
#include "platform/fs/tests/Leftovers.h"

namespace fs = std::filesystem;

namespace {

using plat::IsSameFile;
using plat::test::EndedProcess;
using plat::test::NamesIn;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each case runs twice: with the nameless temporary the file system offers, and with a named one.
class FileReplaceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gravelon_filereplace_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        plat::FileReplacement::ForceNamedTemporaryForTests(GetParam());
    }
    void TearDown() override {
        plat::FileReplacement::ForceNamedTemporaryForTests(false);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_P(FileReplaceTest, ReplacesTheTargetKeepingItsPermissionsAndLeavesNothingElse) {
    const fs::path target = root_ / "world.wld";
    std::string cause;
    ASSERT_TRUE(plat::ReplaceFileWith(target.string(), Bytes("first"), &cause)) << cause;
    EXPECT_EQ(Read(target), "first");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(plat::ReplaceFileWith(target.string(), Bytes("second"), &cause)) << cause;
    EXPECT_EQ(Read(target), "second");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(NamesIn(root_), std::set<std::string>{"world.wld"});
}

TEST_P(FileReplaceTest, WhileWritingTheTargetStaysAsItWasAndAnAbandonedWriteLeavesNoTrace) {
    const fs::path target = root_ / "Tracks.dat";
    std::ofstream(target) << "good";
    {
        plat::FileReplacement replacement(target.string());
        ASSERT_TRUE(replacement.Begin()) << replacement.Cause();
        ASSERT_TRUE(replacement.Write("half", 4));
        EXPECT_EQ(Read(target), "good");
        const std::set<std::string> during = NamesIn(root_);
        EXPECT_EQ(during.size(), GetParam() ? 2u : 1u);
        if (GetParam()) {
            const std::string prefix = plat::TemporaryNamePrefix(target.string());
            EXPECT_EQ(prefix, ".Tracks.dat.");
            EXPECT_EQ(during.begin()->substr(0, prefix.size()), prefix);  // sorted: the dot comes first
        }
    }  // abandoned
    EXPECT_EQ(Read(target), "good");
    EXPECT_EQ(NamesIn(root_), std::set<std::string>{"Tracks.dat"});
}

// Many files made ready before any is committed: a settled temporary holds no file open and leaves the
// target as it was until its commit; one abandoned after settling leaves nothing. A file kept aside
// comes back whole, the very same file, when renamed over what replaced it.
TEST_P(FileReplaceTest, SettledFilesWaitForTheirCommitAndAFileKeptAsideComesBack) {
    const fs::path first = root_ / "a.bin", second = root_ / "b.bin";
    std::ofstream(first) << "old a";
    struct stat before {};
    ASSERT_EQ(::stat(first.c_str(), &before), 0);
    std::string cause;
    const std::string aside = plat::KeepAside(first.string(), &cause);
    ASSERT_FALSE(aside.empty()) << cause;
    EXPECT_EQ(aside.substr(0, root_.string().size() + 8), (root_ / ".a.bin.").string());
    {
        plat::FileReplacement a(first.string()), b(second.string());
        ASSERT_TRUE(a.Begin() && a.Write("new a", 5) && a.Settle()) << a.Cause();
        ASSERT_TRUE(b.Begin() && b.Write("new b", 5) && b.Settle()) << b.Cause();
        EXPECT_EQ(Read(first), "old a");
        EXPECT_FALSE(fs::exists(second));
        EXPECT_EQ(NamesIn(root_).size(), 4u);  // a.bin, the one kept aside and the two settled temporaries
        ASSERT_TRUE(a.Commit()) << a.Cause();
        EXPECT_EQ(Read(first), "new a");
    }  // b abandoned after settling
    EXPECT_EQ(NamesIn(root_), (std::set<std::string>{"a.bin", fs::path(aside).filename().string()}));
    ASSERT_EQ(::rename(aside.c_str(), first.c_str()), 0);
    struct stat after {};
    ASSERT_EQ(::stat(first.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Read(first), "old a");
    EXPECT_EQ(NamesIn(root_), std::set<std::string>{"a.bin"});
    EXPECT_EQ(plat::KeepAside((root_ / "missing").string(), &cause), "");
    EXPECT_EQ(cause, "No such file or directory");
}

// A target that is a symbolic link (absolute, relative to the link's own folder, or a chain of them) is
// written where the link points: the temporary is made beside that file, the file takes the bytes and
// keeps its permission bits, and the link stays the link it was.
TEST_P(FileReplaceTest, ALinkAtTheTargetWritesTheFileItNamesAndStaysALink) {
    fs::create_directories(root_ / "users");
    fs::create_directories(root_ / "links");
    const fs::path real = root_ / "users" / "real.pak";
    const struct {
        const char* name;
        fs::path link;
        std::string linkText;
        std::string hop;  // the text of a second link ("links/hop") the first one names; empty for none
    } cases[] = {
        {"absolute", root_ / "out.pak", real.string(), ""},
        {"relative", root_ / "out.pak", "users/real.pak", ""},
        {"relative from its own folder", root_ / "links" / "out.pak", "../users/real.pak", ""},
        {"chain", root_ / "out.pak", "links/hop", "../users/real.pak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(real) << "old";
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::remove(c.link);
        fs::remove(root_ / "links" / "hop");
        fs::create_symlink(c.linkText, c.link);
        if (!c.hop.empty()) fs::create_symlink(c.hop, root_ / "links" / "hop");

        plat::FileReplacement replacement(c.link.string());
        ASSERT_TRUE(replacement.Begin() && replacement.Write("pack", 4) && replacement.Settle()) << replacement.Cause();
        EXPECT_EQ(replacement.Target(), c.link.string());
        EXPECT_TRUE(IsSameFile(replacement.Written(), real.string())) << replacement.Written();
        // The settled temporary stands beside the linked file, so the rename lands on that file.
        size_t temporaries = 0;
        for (const std::string& name : NamesIn(root_ / "users")) temporaries += plat::IsTemporaryName(name);
        EXPECT_EQ(temporaries, 1u);
        ASSERT_TRUE(replacement.Commit()) << replacement.Cause();

        EXPECT_EQ(Read(real), "pack");
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        ASSERT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link).string(), c.linkText);
        EXPECT_EQ(NamesIn(root_ / "users"), std::set<std::string>{"real.pak"});
    }
}

// A link that names nothing, or runs round in a loop, is refused with its cause: nothing is made where
// it points and the link stays as it was.
TEST_P(FileReplaceTest, ADanglingOrLoopingLinkIsRefusedWithItsCause) {
    fs::create_symlink("users/gone.pak", root_ / "dangling.pak");
    fs::create_symlink("loop-b", root_ / "loop-a");
    fs::create_symlink("loop-a", root_ / "loop-b");
    const struct {
        const char* name;
        std::string cause;
    } cases[] = {
        {"dangling.pak", "is a link to users/gone.pak, which does not exist"},
        {"loop-a", "is a link in a loop or a chain of more than 40 links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cause;
        EXPECT_FALSE(plat::ReplaceFileWith((root_ / c.name).string(), Bytes("pack"), &cause));
        EXPECT_EQ(cause, c.cause);
    }
    EXPECT_EQ(fs::read_symlink(root_ / "dangling.pak").string(), "users/gone.pak");
    EXPECT_EQ(NamesIn(root_), (std::set<std::string>{"dangling.pak", "loop-a", "loop-b"}));
}

// A writer whose files must be its own (keys) replaces a link standing at the target, never writing
// through it; a commit unless taken counts a link there as taking the name.
TEST_P(FileReplaceTest, ReplaceTheLinkReplacesItAndACommitUnlessTakenLeavesIt) {
    const fs::path elsewhere = root_ / "users-file";
    std::ofstream(elsewhere) << "mine";
    const fs::path target = root_ / "out.pak";
    fs::create_symlink(elsewhere, target);
    {
        plat::FileReplacement replacement(target.string());
        ASSERT_TRUE(replacement.Begin() && replacement.Write("moved", 5)) << replacement.Cause();
        EXPECT_FALSE(replacement.CommitUnlessTaken());
        EXPECT_EQ(replacement.Cause(), "File exists");
    }
    EXPECT_EQ(Read(elsewhere), "mine");
    EXPECT_TRUE(fs::is_symlink(target));

    plat::FileReplacement replacement(target.string(), plat::AtALink::ReplaceTheLink);
    ASSERT_TRUE(replacement.Begin() && replacement.Write("pack", 4) && replacement.Commit()) << replacement.Cause();
    EXPECT_EQ(Read(elsewhere), "mine");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "pack");
    EXPECT_EQ(NamesIn(root_), (std::set<std::string>{"out.pak", "users-file"}));
}

// A commit unless taken never replaces what came to the target's name meanwhile (a file or a link): the
// write is then dropped with the cause, leaving nothing of its own; a free name takes the file.
TEST_P(FileReplaceTest, ACommitUnlessTakenLeavesWhatCameMeanwhile) {
    const fs::path target = root_ / "bob.prf";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link came" : "a file came");
        fs::remove(target);
        plat::FileReplacement replacement(target.string());
        ASSERT_TRUE(replacement.Begin() && replacement.Write("moved", 5)) << replacement.Cause();
        if (link) fs::create_symlink(root_ / "nowhere", target);
        else std::ofstream(target) << "came meanwhile";
        EXPECT_FALSE(replacement.CommitUnlessTaken());
        EXPECT_EQ(replacement.Cause(), "File exists");
        EXPECT_EQ(link ? fs::read_symlink(target).string() : Read(target), link ? (root_ / "nowhere").string() : "came meanwhile");
        replacement.Abandon();
        EXPECT_EQ(NamesIn(root_), std::set<std::string>{"bob.prf"});
    }
    fs::remove(target);
    plat::FileReplacement replacement(target.string());
    ASSERT_TRUE(replacement.Begin() && replacement.Write("moved", 5) && replacement.CommitUnlessTaken())
        << replacement.Cause();
    EXPECT_EQ(Read(target), "moved");
    EXPECT_EQ(NamesIn(root_), std::set<std::string>{"bob.prf"});
}

TEST_P(FileReplaceTest, RefusesWhatIsNoRegularFileAndNamesTheCause) {
    fs::create_directories(root_ / "folder");
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    fs::create_directories(root_ / "locked");
    struct Case {
        fs::path target;
        std::string cause;
    };
    std::vector<Case> cases = {
        {root_ / "folder", "is a folder, not a file"},
        {root_ / "pipe", "is not a regular file"},
        {root_ / "missing-folder" / "a.wld", "No such file or directory"},
    };
    if (::geteuid() != 0) {  // root writes into any folder
        ASSERT_EQ(::chmod((root_ / "locked").c_str(), 0500), 0);
        cases.push_back({root_ / "locked" / "a.wld", "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        std::string cause;
        EXPECT_FALSE(plat::ReplaceFileWith(c.target.string(), Bytes("x"), &cause));
        EXPECT_EQ(cause, c.cause);
    }
    EXPECT_TRUE(fs::is_directory(root_ / "folder"));
    ::chmod((root_ / "locked").c_str(), 0700);
}

TEST_P(FileReplaceTest, AWriteThatCannotFinishKeepsTheOldFileAndSaysWhy) {
    const fs::path target = root_ / "big.dat";
    std::ofstream(target) << "old";
    // A file size limit stands in for a full disk: the write fails part way with the system's reason.
    rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string cause;
    const bool ok = plat::ReplaceFileWith(target.string(), std::vector<uint8_t>(100000, 7), &cause);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cause, "File too large");
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(NamesIn(root_), std::set<std::string>{"big.dat"});
}

TEST_P(FileReplaceTest, AVeryLongNameStillGetsATemporary) {
    const fs::path target = root_ / std::string(250, 'n');
    std::string cause;
    ASSERT_TRUE(plat::ReplaceFileWith(target.string(), Bytes("long"), &cause)) << cause;
    EXPECT_EQ(Read(target), "long");
}

INSTANTIATE_TEST_SUITE_P(NamelessAndNamed, FileReplaceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Named" : "Nameless"; });

TEST(FileReplaceLeftovers, OnlyOurOwnLeftoversOfEndedWritersAreCleared) {
    std::string pattern = ::testing::TempDir() + "gravelon_leftovers_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path target = root / "a.wld";
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getppid());
    const std::string deadLeftover = ".a.wld." + ended + "-Ab3xYz.part";
    const std::set<std::string> kept = {
        "a.wld",
        ".a.wld." + running + "-Ab3xYz.part",  // its writer still runs
        ".a.wld." + ended + "-Ab3.part",       // not a name we make
        ".b.wld." + ended + "-Ab3xYz.part",    // another target's
        "a.wld.tmp",
        ".a.wld." + ended + "-Link00.part",    // a link is never ours
    };
    for (const std::string& name : kept)
        if (name.find("Link") == std::string::npos) std::ofstream(root / name) << name;
    fs::create_symlink(root / "a.wld.tmp", root / (".a.wld." + ended + "-Link00.part"));
    std::ofstream(root / deadLeftover) << "half a world";

    // The names are told apart from a user's as the clearing tells them.
    EXPECT_TRUE(plat::IsTemporaryName((root / deadLeftover).string()));
    EXPECT_TRUE(plat::IsTemporaryName(".b.wld." + running + "-Ab3xYz.part"));
    for (const std::string& name : std::vector<std::string>{"a.wld", "a.wld.tmp", ".a.wld." + ended + "-Ab3.part", ".a.wld.x1-Ab3xYz.part",
                                                            ".a.wld." + ended + "-Ab3xYz.partial", "a.wld." + ended + "-Ab3xYz.part"})
        EXPECT_FALSE(plat::IsTemporaryName(name)) << name;

    plat::ClearTemporaryLeftovers(target.string());
    EXPECT_EQ(NamesIn(root), kept);
    EXPECT_EQ(Read(root / "a.wld.tmp"), "a.wld.tmp");

    // A write to the target clears them too.
    std::ofstream(root / deadLeftover) << "half a world";
    ASSERT_TRUE(plat::ReplaceFileWith(target.string(), Bytes("whole")));
    EXPECT_EQ(NamesIn(root), kept);

    // Clearing the whole folder takes every target's, and nothing else.
    std::set<std::string> left = kept;
    left.erase(".b.wld." + ended + "-Ab3xYz.part");
    plat::ClearTemporaryLeftoversIn(root.string());
    EXPECT_EQ(NamesIn(root), left);
    fs::remove_all(root);
}

}  // namespace
