/*
 * Tests of the file checks in FileProblem. WhyNotAReadableFile gives the words saying why a path
 * cannot be read as a file, or "" when it can. IsSameFile compares two names by the file they
 * reach, seeing through dot segments, hard links and chains of links. WhyNotReplaceableBy, with
 * FileHead as its kind check, tells whether a tool may overwrite what stands at a path. Each test
 * makes its own folder with mkdtemp, fills it with files, folders, pipes and links, checks a table
 * of cases against it and removes it.
 */
#include "platform/fs/FileProblem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(FileProblem, SaysWhyAPathIsNotAReadableFile) {
    std::string pattern = ::testing::TempDir() + "gravelon_fileproblem_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the made folder's name; a
    // null result means no folder exists and nothing below could run.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::ofstream(root / "file") << "x";
    fs::create_directories(root / "folder");
    // The pipe must really exist, or the "is not a regular file" case would report "does not
    // exist" instead.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_symlink(root / "file", root / "link");
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {(root / "file").string(), ""},
        {(root / "link").string(), ""},  // a link to a file is the file
        {(root / "missing").string(), "does not exist"},
        {(root / "file" / "below").string(), "does not exist"},
        {(root / "folder").string(), "is a folder, not a file"},
        // A pipe would block a reader that opened it; it is named and left alone.
        {(root / "pipe").string(), "is not a regular file"},
        {(root / std::string(5000, 'n')).string(), "cannot be read: File name too long"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 200 bytes because the last case's path is over 5000 bytes long.
        SCOPED_TRACE(c.path.substr(0, 200));
        EXPECT_EQ(plat::WhyNotAReadableFile(c.path), c.why);
    }
    // The optional second argument names the kind expected, and it takes the place of "a file" in
    // the answer.
    EXPECT_EQ(plat::WhyNotAReadableFile((root / "folder").string(), "a pack"), "is a folder, not a pack");
    fs::remove_all(root);
}

// Two names of one file are seen through; two files with equal bytes are still two.
TEST(FileProblem, TellsTwoNamesOfOneFile) {
    std::string pattern = ::testing::TempDir() + "gravelon_samefile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::ofstream(root / "model.obj") << "o box";
    std::ofstream(root / "copy.obj") << "o box";
    fs::create_directories(root / "sub");
    fs::create_hard_link(root / "model.obj", root / "hard.obj");
    fs::create_symlink(root / "model.obj", root / "soft.obj");
    fs::create_symlink("../soft.obj", root / "sub" / "chain.obj");
    const std::string model = (root / "model.obj").string();
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {model, true},
        {root.string() + "/./model.obj", true},
        {root.string() + "//model.obj", true},
        {(root / "sub" / ".." / "model.obj").string(), true},
        {(root / "hard.obj").string(), true},
        {(root / "soft.obj").string(), true},
        {(root / "sub" / "chain.obj").string(), true},
        {(root / "copy.obj").string(), false},
        {(root / "model.jm5").string(), false},
        {(root / "sub").string(), false},
        {(root / "model.obj" / "below").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        // Both argument orders are checked, so the answer may not depend on which name comes
        // first.
        EXPECT_EQ(plat::IsSameFile(model, c.other), c.same);
        EXPECT_EQ(plat::IsSameFile(c.other, model), c.same);
    }
    // A name relative to the working folder, and two names of a file not made yet.
    const fs::path before = fs::current_path();
    // The relative names below resolve against the process's working directory, so it is moved to
    // root here and put back at the end; a failing EXPECT does not stop the test, so the restore
    // still runs.
    fs::current_path(root);
    EXPECT_TRUE(plat::IsSameFile("./model.obj", model));
    EXPECT_TRUE(plat::IsSameFile("model.obj", "sub/../hard.obj"));
    // Neither name exists yet, yet they count as one file; new.jm5 and other.jm5 do not.
    EXPECT_TRUE(plat::IsSameFile("new.jm5", "./new.jm5"));
    EXPECT_FALSE(plat::IsSameFile("new.jm5", "other.jm5"));
    fs::current_path(before);
    fs::remove_all(root);
}

}  // namespace

// A tool replaces only nothing, an empty file or a file of its kind; anything else is named.
TEST(FileProblem, SaysWhyAFileMayNotBeReplacedByAnotherKind) {
    std::string pattern = ::testing::TempDir() + "gravelon_replaceable_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::ofstream(root / "mesh.jm5") << "JMESH5*";
    std::ofstream(root / "pack.dat") << "PACK";
    std::ofstream(root / "empty");
    fs::create_directories(root / "folder");
    fs::create_symlink(root / "pack.dat", root / "link");
    fs::create_symlink(root / "gone", root / "dangling");
    // This link's text is relative, so it is read from the link's own folder and reaches mesh.jm5.
    fs::create_symlink("mesh.jm5", root / "meshlink");
    // FileHead yields at most the asked number of bytes: a 4-byte file gives "PACK" even when 100
    // are asked, and a missing file gives "", so neither passes as a mesh.
    const auto isMesh = [](const std::string& path) { return plat::FileHead(path, 7) == "JMESH5*"; };
    struct Case {
        const char* name;
        std::string why;
    };
    const Case cases[] = {
        {"mesh.jm5", ""},
        {"missing.jm5", ""},
        {"empty", ""},
        {"dangling", "it is a link to " + (root / "gone").string() + ", which does not exist"},
        {"pack.dat", "it is not a mesh file"},
        {"link", "it is not a mesh file"},  // what the link names is told
        {"meshlink", ""},
        {"folder", "it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is joined to root, which is why the dangling link's answer carries its
        // target's full path.
        EXPECT_EQ(plat::WhyNotReplaceableBy((root / c.name).string(), "a mesh file", isMesh), c.why);
    }
    EXPECT_EQ(plat::FileHead((root / "pack.dat").string(), 100), "PACK");
    EXPECT_EQ(plat::FileHead((root / "missing.jm5").string(), 4), "");
    fs::remove_all(root);
}
