#include "tools/packtool/PackToolCommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/datapack/DataPack.h"
#include "game/core/datapack/PackDirectory.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/FileReplace.h"
#include "tools/packtool/PackWriter.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Breaks the container of a packed entry (its header's size field), so reading it fails.
void DamagePackedEntry(const std::string& path, size_t index) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kes::PackFile pack;
    ASSERT_EQ(pack.Open(path.c_str(), "rb", 0), kes::kOk);
    std::vector<kes::PackDirectoryEntry> entries;
    std::string error;
    ASSERT_TRUE(kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &error));
    pack.Close();
    ASSERT_LT(index, entries.size());
    ASSERT_GT(entries[index].packedSize, 0u);
    plat::StoreU32(bytes.data() + entries[index].offset + 4, 12345);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Everything below root: each file with its bytes, each folder as "folder", each link as where it points.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) found[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) found[name] = "folder";
        else found[name] = ReadText(it->path());
    }
    return found;
}

class PackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("gravelon-packtool-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Names given without a folder are looked for where packtool runs first, then under the root:
        // it runs in the test's own folder, not in the one every test program shares, where another
        // test's "readme" or "Worlds" would be taken in place of the root's.
        previousFolder_ = fs::current_path();
        fs::current_path(dir_);
        root_ = dir_ / "content";
        WriteText(root_ / "LOCALIZE" / "ENGLISH.TXT", "Race\r\nQuit\r\n");
        std::string big;
        for (int i = 0; i < 20000; ++i) big += "landscape ";
        big_ = big;
        WriteText(root_ / "Worlds" / "Hill.wld", big_);
        WriteText(root_ / "readme", "x");
    }
    void TearDown() override {
        kes::FreeLoadCache();
        fs::current_path(previousFolder_);
        fs::remove_all(dir_);
    }
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return RunPackTool(args, out_, err_);
    }
    std::string Pack() const { return (dir_ / "out.dat").string(); }

    fs::path dir_;
    fs::path root_;
    fs::path previousFolder_;
    std::string big_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(PackToolTest, CreateListExtractVerify) {
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), "--compress",
                   (root_ / "LOCALIZE" / "ENGLISH.TXT").string(), "Worlds/Hill.wld", "readme"}),
              0)
        << err_.str();
    EXPECT_EQ(Snapshot(dir_).count("out.dat"), 1u);
    for (const auto& [name, what] : Snapshot(dir_)) EXPECT_FALSE(plat::IsTemporaryName(name)) << name;

    ASSERT_EQ(Run({"list", Pack()}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::string name;
    uint64_t size = 0;
    uint64_t packed = 0;
    ASSERT_TRUE(lines >> name >> size >> packed);
    EXPECT_EQ(name, "LOCALIZE\\ENGLISH.TXT");
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(packed, 0u);  // compressing would not make it smaller
    ASSERT_TRUE(lines >> name >> size >> packed);
    EXPECT_EQ(name, "Worlds\\Hill.wld");
    EXPECT_EQ(size, big_.size());
    EXPECT_GT(packed, 0u);
    EXPECT_LT(packed, big_.size());
    ASSERT_TRUE(lines >> name >> size >> packed);
    EXPECT_EQ(name, "readme");

    ASSERT_EQ(Run({"verify", Pack()}), 0) << err_.str();

    // The game reads what the tool wrote.
    ASSERT_EQ(kes::MakeLoadCache(Pack().c_str()), 1);
    uint32_t got = 0;
    void* bytes = kes::LoadFile("worlds\\hill.WLD", nullptr, &got);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bytes), got), big_);
    std::free(bytes);

    const fs::path out = dir_ / "extracted";
    ASSERT_EQ(Run({"extract", Pack(), out.string()}), 0) << err_.str();
    EXPECT_EQ(ReadText(out / "LOCALIZE" / "ENGLISH.TXT"), "Race\r\nQuit\r\n");
    EXPECT_EQ(ReadText(out / "Worlds" / "Hill.wld"), big_);
    EXPECT_EQ(ReadText(out / "readme"), "x");
}

TEST_F(PackToolTest, FilesOutsideTheRootAreRefused) {
    WriteText(dir_ / "outside.txt", "no");
    EXPECT_EQ(Run({"create", Pack(), "--root", root_.string(), (dir_ / "outside.txt").string()}), 1);
    EXPECT_NE(err_.str().find("not inside"), std::string::npos);
    EXPECT_FALSE(fs::exists(Pack()));
    EXPECT_EQ(Run({"create", Pack(), "--root", root_.string(), "missing.txt"}), 1);
    EXPECT_EQ(Run({"create", Pack()}), 2);
    EXPECT_EQ(Run({"bogus"}), 2);
    EXPECT_EQ(Run({}), 2);
}

TEST_F(PackToolTest, FolderArgumentsAddEveryFileInside) {
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), root_.string()}), 0) << err_.str();
    ASSERT_EQ(Run({"list", Pack()}), 0);
    EXPECT_EQ(out_.str().substr(0, 21), "LOCALIZE\\ENGLISH.TXT ");
    EXPECT_NE(out_.str().find("Worlds\\Hill.wld "), std::string::npos);
    EXPECT_NE(out_.str().find("readme "), std::string::npos);
    // A folder named relative to the root, and an empty folder (adds nothing).
    fs::create_directories(root_ / "empty");
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), "Worlds", "empty"}), 0) << err_.str();
    ASSERT_EQ(Run({"list", Pack()}), 0);
    EXPECT_EQ(out_.str().substr(0, 16), "Worlds\\Hill.wld ");
    EXPECT_EQ(out_.str().find("readme"), std::string::npos);
    // A pack is never written inside the folder it packs (it would be one of its own files), be it new
    // or an older pack there.
    const std::string inside = (root_ / "Worlds" / "all.dat").string();
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), root_.string()}), 0) << err_.str();
    for (const bool olderThere : {false, true}) {
        if (olderThere) fs::copy_file(Pack(), inside);
        EXPECT_EQ(Run({"create", inside, "--root", root_.string(), root_.string()}), 1);
        EXPECT_EQ(err_.str(), "packtool: refusing to write " + inside + ": it lies inside " + root_.string() +
                                  ", a folder being packed (write the pack outside it)\n");
        EXPECT_EQ(fs::exists(inside), olderThere);
        EXPECT_EQ(ReadText(inside), olderThere ? ReadText(Pack()) : "");
    }
}

TEST_F(PackToolTest, MissingInputsAndUnwritableOutputsAreNamed) {
    EXPECT_EQ(Run({"create", Pack(), "--root", root_.string(), "missing.txt"}), 1);
    EXPECT_NE(err_.str().find("missing.txt does not exist"), std::string::npos) << err_.str();
    // An output that is not a regular file (a device, a folder) is refused, not replaced.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(Run({"create", "/dev/full", "--root", root_.string(), "readme"}), 1);
        EXPECT_NE(err_.str().find("not a regular file"), std::string::npos) << err_.str();
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    fs::create_directories(dir_ / "afolder");
    EXPECT_EQ(Run({"create", (dir_ / "afolder").string(), "--root", root_.string(), "readme"}), 1);
    EXPECT_EQ(err_.str(), "packtool: cannot write " + (dir_ / "afolder").string() + ": it is a folder, not a file\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "afolder"));
    // An existing pack is replaced, and so is an empty file (no one's data: a name made ready for it).
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), "Worlds"}), 0) << err_.str();
    const std::string older = ReadText(Pack());
    EXPECT_EQ(Run({"create", Pack(), "--root", root_.string(), "readme"}), 0) << err_.str();
    EXPECT_NE(ReadText(Pack()), older);
    WriteText(dir_ / "empty.dat", "");
    EXPECT_EQ(Run({"create", (dir_ / "empty.dat").string(), "--root", root_.string(), "readme"}), 0) << err_.str();
    EXPECT_EQ(ReadText(dir_ / "empty.dat"), ReadText(Pack()));
}

// Each refusal names its cause; a create that has nothing to pack leaves the existing pack as it was.
TEST_F(PackToolTest, RefusalsNameTheirCauseAndKeepTheExistingPack) {
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), root_.string()}), 0) << err_.str();
    const std::string pack = ReadText(Pack());
    fs::create_directories(root_ / "empty" / "inner");
    const std::string folder = root_.string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"create", Pack(), "--root", folder}, 2, "nothing to pack: give the files or folders"},
        {{"create", Pack(), "--root", folder, "--compress"}, 2, "nothing to pack"},
        {{"create", Pack(), "--root", folder, "empty"}, 1, "nothing to pack: the folders given hold no files"},
        {{"extract", folder, (dir_ / "x").string()}, 1, folder + " is a folder, not a pack"},
        {{"list", (dir_ / "none.dat").string()}, 1, "none.dat does not exist"},
        {{"verify", folder}, 1, "is a folder, not a pack"},
        {{"gameworld", folder, Pack(), (dir_ / "w.wld").string()}, 1, folder + " is a folder, not a world file"},
        // A command line it cannot use: the cause on one line, then the usage.
        {{}, 2, "packtool: no command given\nusage: packtool"},
        {{"bogus"}, 2, "packtool: unknown command \"bogus\"\nusage: packtool"},
        {{"--bogus"}, 2, "unknown switch \"--bogus\" (the command comes first)"},
        {{"create", "--bogus"}, 2, "packtool: unknown switch \"--bogus\"\nusage: packtool"},
        {{"create", Pack(), "--root"}, 2, "packtool: --root needs a value after it\nusage: packtool"},
        {{"create", Pack(), "--root", ""}, 2, "--root needs a folder, not \"\""},
        {{"create", Pack(), folder}, 2, "create needs --root DIR"},
        {{"create", "--root", folder}, 2, "create needs OUT"},
        {{"list"}, 2, "PACK is missing (packtool list PACK)"},
        {{"verify", Pack(), "more"}, 2, "unexpected argument \"more\" (packtool verify PACK)"},
        {{"extract", Pack()}, 2, "DIR is missing (packtool extract PACK DIR)"},
        {{"extract", Pack(), (dir_ / "x").string(), "--compress"}, 2, "unknown switch \"--compress\""},
        {{"list", Pack(), "--replace"}, 2, "unknown switch \"--replace\""},
        {{"gameworld", "a", "b"}, 2, "OUT is missing (packtool gameworld EDITED GAME OUT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.args), c.exitCode);
        EXPECT_NE(err_.str().find("packtool: "), std::string::npos) << err_.str();
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_EQ(ReadText(Pack()), pack);
    }
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    EXPECT_FALSE(fs::exists(dir_ / "w.wld"));
    for (const auto& [name, what] : Snapshot(dir_)) EXPECT_FALSE(plat::IsTemporaryName(name)) << name;
}

// A file in the folder whose bytes differ from the pack's is the user's work: extract refuses, naming
// it, and writes nothing at all; files equal to the pack's are left untouched; --replace overwrites.
TEST_F(PackToolTest, ExtractNeverReplacesTheUsersFilesUnasked) {
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), root_.string()}), 0) << err_.str();
    const fs::path out = dir_ / "tracks";
    ASSERT_EQ(Run({"extract", Pack(), out.string()}), 0) << err_.str();
    const fs::path edited = out / "Worlds" / "Hill.wld", same = out / "readme", removed = out / "LOCALIZE" / "ENGLISH.TXT";
    WriteText(edited, big_ + "my edit");
    fs::remove(removed);
    struct stat before {};
    ASSERT_EQ(stat(same.c_str(), &before), 0);

    EXPECT_EQ(Run({"extract", Pack(), out.string()}), 1);
    EXPECT_NE(err_.str().find("packtool: refusing to replace 1 file in " + out.string()), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find(edited.string()), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("--replace"), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find(same.string()), std::string::npos) << "a file equal to the pack's is not named";
    EXPECT_EQ(ReadText(edited), big_ + "my edit");
    EXPECT_FALSE(fs::exists(removed)) << "a refused extract writes nothing, not even the missing files";

    // A folder where a file should go is named too, and nothing is written.
    fs::create_directories(out / "LOCALIZE" / "ENGLISH.TXT");
    EXPECT_EQ(Run({"extract", Pack(), out.string(), "--replace"}), 1);
    EXPECT_NE(err_.str().find("is in the way and is not a file"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadText(edited), big_ + "my edit");
    fs::remove(out / "LOCALIZE" / "ENGLISH.TXT");

    // Told to, it replaces the user's file and writes what is missing; the equal file is not rewritten.
    EXPECT_EQ(Run({"extract", Pack(), out.string(), "--replace"}), 0) << err_.str();
    EXPECT_EQ(ReadText(edited), big_);
    EXPECT_EQ(ReadText(removed), "Race\r\nQuit\r\n");
    struct stat after {};
    ASSERT_EQ(stat(same.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // Everything equal: nothing to refuse.
    EXPECT_EQ(Run({"extract", Pack(), out.string()}), 0) << err_.str();
}

TEST_F(PackToolTest, ExtractRefusesEscapingNames) {
    const char* bad[] = {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\abs.txt", "/abs.txt", "C:\\x.txt",
                         "a\\\\b", "a\\.\\b"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(WritePack(Pack(), {{"fine.txt", {'o', 'k'}, false}, {name, {'x'}, false}}, &error));
        EXPECT_EQ(Run({"extract", Pack(), (dir_ / "x").string()}), 1);
        EXPECT_NE(err_.str().find("refusing"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir_ / "x" / "fine.txt"));  // nothing written when any name is bad
    }
    std::string path;
    EXPECT_TRUE(ExtractPathFor("d", "A\\B\\c.txt", &path));
    EXPECT_EQ(path, "d/A/B/c.txt");
}

TEST_F(PackToolTest, VerifyNamesTheDamagedEntry) {
    ASSERT_EQ(Run({"create", Pack(), "--root", root_.string(), "--compress", "readme", "Worlds/Hill.wld"}),
              0);
    DamagePackedEntry(Pack(), 1);
    EXPECT_EQ(Run({"verify", Pack()}), 1);
    EXPECT_NE(err_.str().find("damaged entry Worlds\\Hill.wld"), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("readme"), std::string::npos);

    // A damaged directory is named as such.
    fs::resize_file(Pack(), 10);
    EXPECT_EQ(Run({"verify", Pack()}), 1);
    EXPECT_NE(err_.str().find("damaged directory"), std::string::npos) << err_.str();
}

// A refused extract writes nothing, whichever entry is refused and why: each case leaves one entry of
// a pack holding a.txt, Worlds\\Hill.wld and z.txt unwritable (the first entry always could be). The
// installed program ends with exit code 1 and names the cause, and the folder stays exactly as it was.
TEST_F(PackToolTest, ProgramRefusedExtractWritesNothing) {
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/packtool";
    const std::vector<PackInput> usual = {{"a.txt", {'a', 'l', 'p', 'h', 'a'}, false},
                                          {"Worlds\\Hill.wld", std::vector<uint8_t>(big_.begin(), big_.end()), true},
                                          {"z.txt", {'z', 'u', 'l', 'u'}, false}};
    const fs::path out = dir_ / "out";
    struct Case {
        std::string what;
        std::function<void()> prepare;  // fills out (which exists, empty) before the extract
        std::string said;
        bool refusedWithReplace = true;
        std::vector<PackInput> entries = {};  // empty: the usual three
        bool damageHill = false;
        std::string into = "out";  // the folder given, below dir_
    };
    const Case cases[] = {
        {"a file where a folder must go", [&] { WriteText(out / "Worlds", "mine"); },
         "cannot extract Worlds\\Hill.wld: " + (out / "Worlds").string() + " is in the way and is not a folder"},
        {"a link to nothing where a folder must go", [&] { fs::create_symlink("nowhere", out / "Worlds"); },
         "cannot extract Worlds\\Hill.wld: " + (out / "Worlds").string() + " is in the way and is not a folder"},
        {"a file where the folder given must go", [&] { WriteText(out / "inner", "mine"); },
         "cannot extract a.txt: " + (out / "inner").string() + " is in the way and is not a folder", true, {}, false,
         "out/inner"},
        {"a damaged entry", [] {}, "cannot extract Worlds\\Hill.wld: its packed data is damaged", true, {}, true},
        {"a same-size edit of a file", [&] { WriteText(out / "z.txt", "zulU"); },
         "refusing to replace 1 file in " + out.string() + " that differs from the pack's (your changes?): " +
             (out / "z.txt").string(),
         false},
        {"a folder where a file must go", [&] { fs::create_directories(out / "z.txt"); },
         "cannot extract z.txt: " + (out / "z.txt").string() + " is in the way and is not a file"},
        {"a pack with a file and a folder of one name", [] {},
         "the pack holds both a file and a folder named Worlds (nothing was extracted)", true,
         {{"a.txt", {'a'}, false}, {"Worlds", {'w'}, false}, {"Worlds\\Hill.wld", {'h'}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(WritePack(Pack(), c.entries.empty() ? usual : c.entries, &error)) << error;
        if (c.damageHill) DamagePackedEntry(Pack(), 1);
        for (const bool replace : {false, true}) {
            fs::remove_all(out);
            fs::create_directories(out);
            c.prepare();
            const std::map<std::string, std::string> before = Snapshot(out);
            const std::string errors = (dir_ / "errors.txt").string();
            const int status = std::system((tool + " extract '" + Pack() + "' '" + (dir_ / c.into).string() + "'" +
                                            (replace ? " --replace" : "") + " 2> '" + errors + "'")
                                               .c_str());
            ASSERT_TRUE(WIFEXITED(status));
            if (replace && !c.refusedWithReplace) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(errors);
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(status), 1) << "replace " << replace;
            EXPECT_NE(ReadText(errors).find("packtool: " + c.said), std::string::npos) << ReadText(errors);
            EXPECT_NE(ReadText(errors).find("nothing was extracted"), std::string::npos) << ReadText(errors);
            EXPECT_EQ(Snapshot(out), before) << "replace " << replace;
        }
    }
}

// The installed program, end to end.
TEST_F(PackToolTest, ProgramRunsEndToEnd) {
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/packtool";
    ASSERT_TRUE(fs::exists(tool));
    const std::string list = (dir_ / "list.txt").string();
    std::string create = tool + " create '" + Pack() + "' --root '" + root_.string() +
                         "' --compress LOCALIZE/ENGLISH.TXT Worlds/Hill.wld";
    ASSERT_EQ(std::system(create.c_str()), 0);
    ASSERT_EQ(std::system((tool + " list '" + Pack() + "' > '" + list + "'").c_str()), 0);
    EXPECT_EQ(ReadText(list).substr(0, 24), "LOCALIZE\\ENGLISH.TXT 12 ");
    EXPECT_EQ(std::system((tool + " verify '" + Pack() + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(std::system((tool + " extract '" + Pack() + "' '" + (dir_ / "e").string() + "'").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "e" / "Worlds" / "Hill.wld"), big_);
    EXPECT_NE(std::system((tool + " verify '" + (dir_ / "none.dat").string() + "' 2> /dev/null").c_str()), 0);
    // A folder argument packs its files; a missing one is named, with an ordinary failure exit.
    EXPECT_EQ(std::system((tool + " create '" + Pack() + "' --root '" + root_.string() + "' '" +
                           root_.string() + "'").c_str()),
              0);
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " create '" + Pack() + "' --root '" + root_.string() +
                                       "' nothing 2> /dev/null").c_str())),
              1);
    // The last argument left off: refused, and the pack made above stays byte for byte.
    const std::string before = ReadText(Pack());
    const std::string errors = (dir_ / "errors.txt").string();
    EXPECT_NE(std::system((tool + " create '" + Pack() + "' --root '" + root_.string() + "' 2> '" + errors + "'").c_str()), 0);
    EXPECT_EQ(ReadText(Pack()), before);
    EXPECT_NE(ReadText(errors).find("nothing to pack"), std::string::npos) << ReadText(errors);

    // The editing workflow run twice, the user's world in the extracted folder edited between: the
    // second extract refuses with exit code 1 and names the file; the edit is packed with the rest.
    const fs::path tracks = dir_ / "work" / "tracks";
    const std::string extract = tool + " extract '" + Pack() + "' '" + tracks.string() + "' 2> '" + errors + "'";
    const std::string repack = tool + " create '" + Pack() + "' --root '" + tracks.string() + "' '" + tracks.string() + "'";
    ASSERT_EQ(std::system(extract.c_str()), 0) << ReadText(errors);
    ASSERT_EQ(std::system(repack.c_str()), 0);
    WriteText(tracks / "readme", "edited");
    EXPECT_EQ(WEXITSTATUS(std::system(extract.c_str())), 1);
    EXPECT_NE(ReadText(errors).find((tracks / "readme").string()), std::string::npos) << ReadText(errors);
    EXPECT_EQ(ReadText(tracks / "readme"), "edited");
    ASSERT_EQ(std::system(repack.c_str()), 0);
    ASSERT_EQ(std::system(extract.c_str()), 0) << ReadText(errors);
    EXPECT_EQ(ReadText(tracks / "readme"), "edited");
}

}  // namespace
}  // namespace tools
