/*
 * Checks the path helpers against a table of paths and a real temporary directory: both separator
 * kinds, dotted directories, names with several dots, UTF-8 names, truncation, and case-blind
 * resolution of backslashed paths.
 */
#include "editor/files/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(FileNames, BaseNameTable) {
    struct Row {
        const char* path;
        const char* name;
    } rows[] = {{"C:\\a.b\\mesh", "mesh"},       {"tree.jm5", "tree"},        {"C:\\models\\rock.jm5", "rock"},
                {"/home/u/rock.jm5", "rock"},   {"C:\\snd\\engine.idle.wav", "engine.idle"},
                {"noext", "noext"},            {"", ""},
                // UTF-8 file names become the world's 8-bit names.
                {"/home/u/For\xc3\xaat.jm5", "For\xeat"}, {"C:\\snd\\\xc5\x81\xc3\xb3" "d\xc5\xba.wav", "?\xf3" "d?"}};
    for (const Row& r : rows) EXPECT_EQ(qv::BaseNameWithoutExtension(r.path, 127), r.name) << r.path;
    // A 300-character stem with an extension is cut to exactly 127 bytes.
    EXPECT_EQ(qv::BaseNameWithoutExtension(std::string(300, 'a') + ".jm5", 127).size(), 127u);
}

TEST(FileNames, ResolvesBackslashesAndCase) {
    fs::path dir = fs::temp_directory_path() / "qv_files_resolve";
    // Cleared first so that a directory left behind by an earlier run cannot change the result.
    fs::remove_all(dir);
    fs::create_directories(dir / "Images");
    std::ofstream(dir / "Images" / "stone.bmp") << "x";
    auto found = qv::ResolveFileNoCase(dir.string() + "\\IMAGES\\STONE.BMP");
    ASSERT_TRUE(found.has_value());
    // The result carries the spelling on disk, "Images/stone.bmp", not the upper-case spelling
    // that was asked for.
    EXPECT_EQ(fs::path(*found), dir / "Images" / "stone.bmp");
    // A missing file gives nothing even though its directory matches when case is ignored.
    EXPECT_FALSE(qv::ResolveFileNoCase(dir.string() + "/images/missing.bmp").has_value());
    fs::remove_all(dir);
}

}  // namespace
