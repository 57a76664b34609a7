/*
 * Tests for the world list build pack and folder worlds in a temporary folder with the WorldFiles
 * helpers and the pack writer. They then check the list's order, fields and failures through
 * BuildWorldList and WorldInfoForFile. The fixture gives each test its own folder, named after the
 * test, and frees the list and the folder afterwards, so no test sees another test's entries.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/core/loadstop/LoadStop.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/worlds/WorldList.h"
#include "game/frontend/worlds/tests/WorldFiles.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/Paths.h"
#include "tools/packtool/PackWriter.h"

namespace kes {
namespace {

namespace fs = std::filesystem;
using namespace kes::testing;

class WorldListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is removed before it is made, so files left by an earlier run do not leak in.
        dir_ = fs::path(::testing::TempDir()) /
               ("worlds_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Tracks");
    }
    void TearDown() override {
        // The tests make no textures, so the list is freed without a render interface.
        FreeWorldList(nullptr);
        fs::remove_all(dir_);
    }
    void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string Pack(const std::vector<tools::PackInput>& files) {
        const std::string path = (dir_ / "Tracks.dat").string();
        std::string error;
        EXPECT_TRUE(tools::WritePack(path, files, &error)) << error;
        return path;
    }
    std::string Folder() { return (dir_ / "Tracks").string(); }
    fs::path dir_;
};

TEST_F(WorldListTest, PackAndFolderWorldsAreListedByKindAndIdentifier) {
    const std::string pack = Pack({{"Forest.wld", SimpleWorld(20, 1, "Forest@Bosque@For\xeat@Wald"), false},
                                   {"Dunes.wld", SimpleWorld(10, 2, "Dunes"), true},
                                   {"Hills.wld", SimpleWorld(30, 1, "Hills"), false}});
    WriteFile(dir_ / "Tracks" / "Loose.WLD", SimpleWorld(20, 1, "Loose"));
    // A three-byte "_SELECT.WLD" is still listed because the menu world is matched by name and
    // never read; "notes.txt" does not match the "*.wld" pattern.
    WriteFile(dir_ / "Tracks" / "_SELECT.WLD", {1, 2, 3});
    WriteFile(dir_ / "Tracks" / "notes.txt", {1});
    ASSERT_EQ(BuildWorldList(pack, Folder(), nullptr), 0);
    ASSERT_EQ(WorldCount(), 5u);
    // Expected order: the menu world first, then kind 1 by identifier (two entries at 20, one
    // packed and one loose), then kind 2. The menu world's identifier is 0 because ReadWorldInfo
    // does not set it.
    const uint32_t expected[][2] = {{0, kSelectWorldKind}, {20, 1}, {20, 1}, {30, 1}, {10, 2}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(WorldAt(i)->identifier, expected[i][0]) << i;
        EXPECT_EQ(WorldAt(i)->kind, expected[i][1]) << i;
    }
    EXPECT_EQ(WorldAt(0)->fileName, "_select.wld");
    EXPECT_EQ(WorldAt(5), nullptr);
    const WorldRecord* dunes = WorldIndexOf(10);
    ASSERT_NE(dunes, nullptr);
    EXPECT_EQ(dunes->name, "Dunes");
    EXPECT_EQ(dunes->path, pack);
    // Packed entries carry a nonzero offset into the pack; loose files keep offset 0.
    EXPECT_NE(dunes->offset, 0u);
    // The packed world was read through its container.
    EXPECT_EQ(dunes->size, SimpleWorld(10, 2, "Dunes").size());
    EXPECT_EQ(dunes->description, (std::vector<std::string>{"A", "B"}));
    // The loose world is opened by its full path whatever folder is current later.
    const WorldRecord* loose = WorldAt(1)->name == "Loose" ? WorldAt(1) : WorldAt(2);
    EXPECT_EQ(loose->name, "Loose");
    EXPECT_EQ(loose->offset, 0u);
    EXPECT_EQ(loose->path, (dir_ / "Tracks" / "Loose.WLD").string());
    EXPECT_EQ(WorldIndexOf(99), nullptr);
}

// A game that is ending reads no further world into the list: the list holds those read before.
int g_questions = 0, g_stopAt = 0;
// Answers true from the g_stopAt-th question onwards; a g_stopAt of 0 never stops.
bool StopAtQuestion() { return ++g_questions >= g_stopAt && g_stopAt != 0; }

TEST_F(WorldListTest, AnEndingGameReadsNoFurtherWorld) {
    const std::string pack = Pack({{"Forest.wld", SimpleWorld(20, 1, "Forest"), false},
                                   {"Dunes.wld", SimpleWorld(10, 2, "Dunes"), false}});
    WriteFile(dir_ / "Tracks" / "Loose.wld", SimpleWorld(30, 1, "Loose"));
    const LoadStopQuery previous = SetLoadStop(StopAtQuestion);
    // The stop is asked before each world, so stopping at question k leaves k-1 worlds: 1 gives 0,
    // 2 gives 1, 3 gives 2, and 0 reads all three.
    for (const int stopAt : {1, 2, 3, 0}) {
        SCOPED_TRACE(stopAt);
        g_questions = 0;
        g_stopAt = stopAt;
        BuildWorldList(pack, Folder(), nullptr);
        EXPECT_EQ(WorldCount(), stopAt ? stopAt - 1u : 3u);
    }
    // The previous query is restored so that later tests are not stopped.
    SetLoadStop(previous);
}

TEST_F(WorldListTest, NamesAreCutAtTheFirstAtAndMappedToGlyphs) {
    // The description uses CR LF and a lone CR as line ends, which gives four lines; the accented
    // bytes go through MapTextChar.
    WriteFile(dir_ / "Tracks" / "a.wld", SimpleWorld(1, 1, "For\xeat@Bosque", "Un\r\n\xe9t\xe9\rDeux\r\n2.5"));
    ASSERT_EQ(BuildWorldList("", Folder(), nullptr), 0);
    ASSERT_EQ(WorldCount(), 1u);
    const WorldRecord* w = WorldAt(0);
    EXPECT_EQ(w->name, std::string("For") + char(MapTextChar(0xea)) + "t");
    // Checks that the stored byte was replaced, which shows the name went through the mapping.
    EXPECT_NE(uint8_t(w->name[3]), 0xea);
    const std::string ete = std::string(1, char(MapTextChar(0xe9))) + "t" + char(MapTextChar(0xe9));
    EXPECT_EQ(w->description, (std::vector<std::string>{"Un", ete, "Deux", "2.5"}));
}

TEST_F(WorldListTest, FindNthCountsWithinAKind) {
    // Identifiers 1 to 4 with kind id % 2: kind 1 holds 1 and 3, kind 0 holds 2 and 4.
    for (uint32_t id = 1; id <= 4; ++id)
        WriteFile(dir_ / "Tracks" / ("w" + std::to_string(id) + ".wld"), SimpleWorld(id, id % 2, "W"));
    ASSERT_EQ(BuildWorldList("", Folder(), nullptr), 0);
    // The first argument counts from 0 within the kind given second, in list order; a count past
    // the kind's entries or an absent kind gives null.
    EXPECT_EQ(WorldFindNth(0, 1)->identifier, 1u);
    EXPECT_EQ(WorldFindNth(1, 1)->identifier, 3u);
    EXPECT_EQ(WorldFindNth(2, 1), nullptr);
    EXPECT_EQ(WorldFindNth(1, 0)->identifier, 4u);
    EXPECT_EQ(WorldFindNth(0, 7), nullptr);
}

TEST_F(WorldListTest, DamagedWorldsAreLeftOutAndTheRestListed) {
    auto hostileCount = InfoChunkBody(5, 1, "Hostile", "");
    // The description length word sits after 4+4+4+3+4+4+4+256 bytes.
    const size_t at = 4 + 4 + 4 + 3 + 4 + 4 + 4 + 256;
    // Bytes F0 FF FF FF make a description length far beyond the chunk in either byte order, so
    // the length check fails.
    for (int i = 0; i < 4; ++i) hostileCount[at + i] = i == 0 ? 0xF0 : 0xFF;
    auto hugeTextures = InfoChunkBody(6, 1, "Huge", "");
    // Bytes 8 to 11 are the texture length word; a count this large exceeds the chunk and fails
    // the check before the skip.
    hugeTextures[8] = 0xFF, hugeTextures[9] = 0xFF, hugeTextures[10] = 0xFF, hugeTextures[11] = 0x7F;
    auto pastTheEnd = SimpleWorld(7, 1, "Past");
    // Cutting ten bytes and then rewriting the header's count keeps the whole-file check passing,
    // so the failure comes from a chunk running past the end.
    pastTheEnd.resize(pastTheEnd.size() - 10);
    pastTheEnd[4] = uint8_t(pastTheEnd.size() - 8);  // a sound header over a chunk that runs past the file
    pastTheEnd[5] = uint8_t((pastTheEnd.size() - 8) >> 8);
    auto previewMissing = InfoChunkBody(8, 1, "Preview", "");
    // The last word is the preview flag; with it set and no picture after it, ReadChunkPicture
    // fails.
    previewMissing[previewMissing.size() - 4] = 1;  // says a picture follows; none does
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"hostile.wld", WorldFile({{Tag("TINF"), hostileCount}})},
        {"huge.wld", WorldFile({{Tag("TINF"), hugeTextures}})},
        {"past.wld", pastTheEnd},
        {"preview.wld", WorldFile({{Tag("TINF"), previewMissing}})},
        {"notworld.wld", {'Q', 'V', 'E', 'X', 0, 0, 0, 0}},
        {"noinfo.wld", WorldFile({{Tag("HEAD"), {1, 2, 3, 4}}})},
        {"short.wld", {1, 2}},
    };
    for (const Case& c : cases) WriteFile(dir_ / "Tracks" / c.file, c.bytes);
    WriteFile(dir_ / "Tracks" / "good.wld", SimpleWorld(1, 1, "Good"));
    ::testing::internal::CaptureStderr();
    // The missing pack adds nothing, so every world comes from the folder, and only good.wld
    // survives.
    const int32_t result = BuildWorldList((dir_ / "missing.dat").string(), Folder(), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(result, 0);
    ASSERT_EQ(WorldCount(), 1u);
    EXPECT_EQ(WorldAt(0)->name, "Good");
    EXPECT_NE(log.find("hostile.wld left out (damaged world information)"), std::string::npos) << log;
    EXPECT_NE(log.find("notworld.wld left out (not a world file)"), std::string::npos) << log;
    // noinfo.wld gives 0 from ReadWorldInfo, so report logs nothing for it.
    EXPECT_EQ(log.find("noinfo.wld"), std::string::npos) << "a world without information is simply absent";
}

TEST_F(WorldListTest, AWorldInfoForOneFile) {
    WriteFile(dir_ / "Tracks" / "One.wld", SimpleWorld(44, 3, "One"));
    const WorldRecord* w = WorldInfoForFile((dir_ / "Tracks" / "One.wld").string(), nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->identifier, 44u);
    // A file that is not there gives null.
    EXPECT_EQ(WorldInfoForFile((dir_ / "Tracks" / "none.wld").string(), nullptr), nullptr);
}

// A world that cannot be raced says why: the player named it on the command line and sees the menus
// instead.
TEST_F(WorldListTest, AWorldThatCannotBeReadSaysWhy) {
    auto damagedInfo = InfoChunkBody(5, 1, "Hostile", "");
    // The same out-of-range description length as the earlier test, placed after a "HEAD" chunk,
    // so the "TINF" chunk is chunk 2 at byte 20.
    for (int i = 0; i < 4; ++i) damagedInfo[4 + 4 + 4 + 3 + 4 + 4 + 4 + 256 + static_cast<size_t>(i)] = i == 0 ? 0xF0 : 0xFF;
    auto pastTheEnd = SimpleWorld(7, 1, "Past");
    pastTheEnd.resize(pastTheEnd.size() - 10);
    plat::StoreU32(pastTheEnd.data() + 4, static_cast<uint32_t>(pastTheEnd.size() - 8));
    auto shortHeader = SimpleWorld(8, 1, "Short");
    // Cutting three bytes without fixing the header makes its count differ from the file, which
    // the whole-file check reports.
    shortHeader.resize(shortHeader.size() - 3);
    // A folder with a world's name gets its reason from stat, before any open.
    fs::create_directories(dir_ / "Tracks" / "folder.wld");
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;  // none: the file is not written
        const char* reason;
    } cases[] = {
        {"none.wld", {}, "it was not found"},
        {"folder.wld", {}, "it is a folder, not a file"},
        {"notworld.wld", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "it is not a world file (it does not start with a world header)"},
        {"short.wld", shortHeader, "it is not a whole world file (its header counts"},
        {"past.wld", pastTheEnd, "its chunk 2 (\"TINF\") at byte 20 runs past the end of the file"},
        {"damaged.wld", WorldFile({{Tag("HEAD"), {1, 2, 3, 4}}, {Tag("TINF"), damagedInfo}}),
         "its information chunk (chunk 2, \"TINF\", at byte 20) is damaged"},
        {"noinfo.wld", WorldFile({{Tag("HEAD"), {1, 2, 3, 4}}}), "it has no information chunk"},
    };
    for (const Case& c : cases) {
        if (!c.bytes.empty()) WriteFile(dir_ / "Tracks" / c.file, c.bytes);
        std::string why;
        EXPECT_EQ(WorldInfoForFile((dir_ / "Tracks" / c.file).string(), nullptr, &why), nullptr) << c.file;
        // rfind(reason, 0) == 0 checks only that the reason starts with the expected text, so
        // reasons that include counts need only their fixed start.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.file << ": " << why;
    }
    // A file its reader may not open (only an ordinary user can be kept out: root reads everything).
    if (geteuid() != 0) {
        WriteFile(dir_ / "Tracks" / "locked.wld", SimpleWorld(9, 1, "Locked"));
        // With every permission removed, stat still succeeds but fopen fails, so the reason
        // carries strerror's text.
        fs::permissions(dir_ / "Tracks" / "locked.wld", fs::perms::none);
        std::string why;
        EXPECT_EQ(WorldInfoForFile((dir_ / "Tracks" / "locked.wld").string(), nullptr, &why), nullptr);
        EXPECT_EQ(why, "it cannot be read (Permission denied)");
    }
}

}  // namespace
}  // namespace kes
