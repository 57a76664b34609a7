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
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::ofstream(root / "file") << "x";
    fs::create_directories(root / "folder");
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
        SCOPED_TRACE(c.path.substr(0, 200));
        EXPECT_EQ(plat::WhyNotAReadableFile(c.path), c.why);
    }
    EXPECT_EQ(plat::WhyNotAReadableFile((root / "folder").string(), "a pack"), "is a folder, not a pack");
    fs::remove_all(root);
}

}  // namespace
