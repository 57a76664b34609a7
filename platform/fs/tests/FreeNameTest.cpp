/*
 * Tests the rename that refuses to take a name already in use. NumberedCopyOf is checked against
 * names it must parse and names it must refuse. RenameToFreeName and
 * FileReplacement::CommitUnlessTaken are each run with Arrive installed through
 * RenameToFreeNameForTests, so that something reaches the target name just before the rename.
 * Arrive reads the global g_came, so each case sets it before installing the hook. The hook is
 * cleared after each case and again in TearDown, so a failed assertion cannot leave it in place
 * for the next test.
 */
#include "platform/fs/FreeName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/fs/FileReplace.h"
#include "platform/fs/tests/FileBytes.h"
#include "platform/fs/tests/Leftovers.h"

namespace {

namespace fs = std::filesystem;
using plat::test::NamesIn;
using plat::test::ReadBytes;
using plat::test::WriteBytes;

// Only "NAME" + mark + a number without leading zeros is a numbered copy's name.
TEST(NumberedCopyOf, TakesOnlyTheNamesItGives) {
    // Each case gives a name, the number it should yield and the name it is a copy of. A number of
    // 0 with an empty source marks a name that must be refused. Only the last mark counts:
    // "registry.damaged-1.damaged-2" is copy 2 of "registry.damaged-1".
    const struct {
        const char* name;
        unsigned number;
        const char* from;
    } cases[] = {
        {"registry.damaged-1", 1, "registry"},
        {"registry.damaged-27", 27, "registry"},
        {"registry.damaged-1.damaged-2", 2, "registry.damaged-1"},
        {"registry.damaged-01", 0, ""},
        {"registry.damaged-0", 0, ""},
        {"registry.damaged-", 0, ""},
        {"registry.damaged-2a", 0, ""},
        {"registry.damaged--2", 0, ""},
        {"registry.damaged-1234567890", 0, ""},
        {".damaged-1", 0, ""},
        {"registry", 0, ""},
    };
    for (const auto& c : cases) {
        // from starts empty for every case, so a refused name must leave it empty rather than
        // holding part of the name.
        std::string from;
        EXPECT_EQ(plat::NumberedCopyOf(c.name, ".damaged-", &from), c.number) << c.name;
        EXPECT_EQ(from, c.from) << c.name;
    }
}

// Whatever comes to the name just before it is given (a file written there, a file or a link renamed
// there) stays, on a file system with a no-replace rename and on one with neither that nor hard links:
// the file is left where it was, with "File exists".
class FreeNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place and makes a fresh folder, so one run's cases cannot
        // see another run's files.
        std::string pattern = ::testing::TempDir() + "gravelon_freename_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // The hook writes into root_, so it is removed before the folder is.
        plat::RenameToFreeNameForTests(false, nullptr);
        fs::remove_all(root_);
    }
    fs::path root_;
};

// What Arrive puts at the target name. The renamed kinds are first made as "elsewhere" in the same
// folder, then moved onto the name in one step.
enum class Came { Nothing, FileWritten, FileRenamed, LinkRenamed };
// Arrive receives only the target name, so the kind of arrival reaches it through this global.
Came g_came = Came::Nothing;

void Arrive(const std::string& to) {
    const fs::path elsewhere = fs::path(to).parent_path() / "elsewhere";
    switch (g_came) {
        case Came::Nothing: break;
        case Came::FileWritten: WriteBytes(to, "came meanwhile"); break;
        case Came::FileRenamed:
            WriteBytes(elsewhere, "came meanwhile");
            fs::rename(elsewhere, to);
            break;
        case Came::LinkRenamed:
            // The link points at a name that does not exist, because the test reads the link
            // itself, never what it names.
            fs::create_symlink("nowhere", elsewhere);
            fs::rename(elsewhere, to);
            break;
    }
}

TEST_F(FreeNameTest, WhatComesToTheNameMeanwhileIsNeverReplaced) {
    const struct {
        Came came;
        const char* what;
    } arrivals[] = {{Came::Nothing, "nothing came"},
                    {Came::FileWritten, "a file was written there"},
                    {Came::FileRenamed, "a file was renamed there"},
                    {Came::LinkRenamed, "a link was renamed there"}};
    const fs::path to = root_ / "bob.prf";
    for (const bool plain : {false, true}) {
        for (const bool replacement : {false, true}) {
            for (const auto& arrival : arrivals) {
                SCOPED_TRACE(std::string(plain ? "neither no-replace rename nor hard links, " : "") +
                             (replacement ? "a commit unless taken, " : "a rename to a free name, ") + arrival.what);
                // Empties the folder between cases, so "from", an earlier arrival or "elsewhere"
                // from the last case cannot pass for this one's.
                for (const auto& entry : fs::directory_iterator(root_)) fs::remove(entry.path());
                g_came = arrival.came;
                plat::RenameToFreeNameForTests(plain, Arrive);
                bool named = false;
                std::string cause;
                if (replacement) {
                    plat::FileReplacement copy(to.string());
                    ASSERT_TRUE(copy.Begin() && copy.Write("moved", 5)) << copy.Cause();
                    named = copy.CommitUnlessTaken();
                    cause = copy.Cause();
                } else {
                    WriteBytes(root_ / "from", "moved");
                    named = plat::RenameToFreeName((root_ / "from").string(), to.string());
                    // errno is read at once, before a later call can overwrite it.
                    cause = named ? "" : std::strerror(errno);
                }
                // The hook is removed before the checks, so the reads and NamesIn below run
                // without it.
                plat::RenameToFreeNameForTests(false, nullptr);
                std::set<std::string> names{"bob.prf"};
                if (arrival.came == Came::Nothing) {
                    EXPECT_TRUE(named) << cause;
                    EXPECT_EQ(ReadBytes(to), "moved");
                } else {
                    EXPECT_FALSE(named);
                    EXPECT_EQ(cause, "File exists");
                    if (arrival.came == Came::LinkRenamed) {
                        EXPECT_TRUE(fs::is_symlink(to));
                        EXPECT_EQ(fs::is_symlink(to) ? fs::read_symlink(to) : fs::path(), "nowhere");
                    } else {
                        EXPECT_EQ(ReadBytes(to), "came meanwhile");
                    }
                    // A refused rename leaves its source in place. A refused commit must leave no
                    // temporary, so the target name is then the folder's only entry.
                    if (!replacement) {
                        EXPECT_EQ(ReadBytes(root_ / "from"), "moved");
                        names.insert("from");
                    }
                }
                // For any arrival with a replacement, the expected set is just {"bob.prf"}: no
                // temporary of the commit and no "elsewhere" may remain.
                EXPECT_EQ(NamesIn(root_), names) << "nothing else left";
            }
        }
    }
}

}  // namespace
