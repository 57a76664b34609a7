/*
 * Tests the world-file loader from start to finish. Each test builds a world in memory with
 * WorldWriter or as raw bytes, loads it through LoadBytes or WorldLoadEntry against a
 * RecordingRender, and checks the result through global queries such as CurrentFog,
 * CurrentWorldBounds, LandscapePresent and the handle tables. The fixture clears the world, the
 * texture containers and the config after every test, so each test starts with nothing loaded.
 * Tests that install global hooks (the world list walk, the load stop, the contact passes) put
 * them back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/config/Config.h"
#include "game/core/loadstop/LoadStop.h"
#include "game/world/file/tests/WorldTestSupport.h"
#include "game/world/flat/FlatAreas.h"
#include "game/world/info/WorldTextures.h"
#include "game/world/landscape/Landscape.h"
#include "platform/bytes/ByteIO.h"
#include "platform/gfx/GfxStates.h"

namespace kes::test {
namespace {

class WorldFileTest : public ::testing::Test {
protected:
    // Resets every global a test can leave behind: the loaded world, the texture containers and
    // the config record.
    void TearDown() override {
        WorldUnload();
        DestroyAllTextureContainers();
        g_Config = ConfigRecord();
    }
    // Every load is given this render. Tests read back the render states it recorded, its fog
    // switch, its release count and its built-in handle table.
    RecordingRender render;
};

// A header with TestBounds plus a fog chunk running from 100 to 900; the caller chooses whether
// the fog is enabled. Later tests read back this start and end.
std::vector<uint8_t> FoggyWorld(uint32_t enabled) {
    WorldWriter w;
    w.Header(TestBounds());
    FogData fog;
    fog.enabled = enabled;
    fog.start = 100;
    fog.end = 900;
    w.Fog(fog);
    return w.Finish();
}

TEST_F(WorldFileTest, EmptyWorldOfEightBytesLoads) {
    // The outer tag followed by a size of zero and no chunks. The load succeeds and loads no
    // landscape.
    const std::vector<uint8_t> bytes = {'Q', 'V', 'E', 'D', 0, 0, 0, 0};
    EXPECT_EQ(LoadBytes(bytes, &render), 0);
    EXPECT_FALSE(LandscapePresent());
    EXPECT_EQ(WorldUnload(), 0);
}

TEST_F(WorldFileTest, DamagedContainersAreRefusedWithTheirCodes) {
    const std::vector<uint8_t> good = FoggyWorld(1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a head", {'Q', 'V', 'E'}, kWorldBadFile});
    // Each case below copies the valid foggy world and damages exactly one thing, so a refusal can
    // only come from that damage.
    auto wrongTag = good;
    wrongTag[0] = 'X';
    cases.push_back({"wrong outer tag", wrongTag, kWorldBadFile});
    auto wrongSize = good;
    // Writes the whole length where the outer size (length - 8) belongs.
    plat::StoreU32(wrongSize.data() + 4, static_cast<uint32_t>(good.size()));
    cases.push_back({"outer size not length - 8", wrongSize, kWorldBadFile});
    auto cut = good;
    cut.resize(cut.size() - 10);
    // The outer size is made right again after the cut, so only the last chunk's own size overruns
    // the data.
    plat::StoreU32(cut.data() + 4, static_cast<uint32_t>(cut.size() - 8));
    cases.push_back({"last chunk runs past the end", cut, kWorldBadFile});
    auto huge = good;
    plat::StoreU32(huge.data() + 12, 0xFFFFFFF0u);  // the header chunk's size
    cases.push_back({"chunk size near 4 GB", huge, kWorldBadFile});
    auto headOnly = good;
    headOnly.insert(headOnly.end(), {'A', 'B', 'C'});
    // The outer size counts the three added bytes, so the only fault is a chunk head too short to
    // read.
    plat::StoreU32(headOnly.data() + 4, static_cast<uint32_t>(headOnly.size() - 8));
    cases.push_back({"a partial chunk head at the end", headOnly, kWorldBadFile});
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBytes(c.bytes, &render), c.expected) << c.what;
        // Unloads between cases so that nothing a refused load left behind carries into the next
        // case.
        WorldUnload();
    }
    WorldListEntry missing;
    // A temp path that is never written: the file cannot be opened, which gives its own code
    // rather than kWorldBadFile.
    missing.name = TempPath("no_such_world");
    EXPECT_EQ(WorldLoadEntry(missing, &render, nullptr), kWorldOpenFailed);
}

TEST_F(WorldFileTest, UnknownChunksAreSkippedAndReadersCannotDisturbTheNextChunk) {
    WorldWriter w;
    w.Raw(ChunkTag("VWPR"), std::vector<uint8_t>(720, 0xAB));
    w.Raw(ChunkTag("PASS"), {1, 2, 3});
    // A camera chunk claiming more records than it holds: its reader stops, the fog after it is read.
    w.Raw(ChunkTag("CAMR"), {2, 0, 0, 0, 50, 0, 0, 0, 1, 2, 3});
    // A header chunk shorter than the bounds fills only the leading ones.
    w.Raw(ChunkTag("QVED"), {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
    FogData fog;
    fog.enabled = 1;
    w.Fog(fog);
    // The load still succeeds. The fog that follows the damaged chunks is read, and the short
    // header's two little-endian floats (1.0f and 2.0f) fill only minX and minY, leaving maxX at
    // 0.
    ASSERT_EQ(LoadBytes(w.Finish(), &render), 0);
    EXPECT_EQ(CurrentFog().enabled, 1u);
    EXPECT_EQ(CurrentWorldBounds().minX, 1.0f);
    EXPECT_EQ(CurrentWorldBounds().minY, 2.0f);
    EXPECT_EQ(CurrentWorldBounds().maxX, 0.0f);
}

TEST_F(WorldFileTest, WorldsAreFoundInTheListWithoutRegardToCase) {
    // Static, because the lambda passed to SetWorldListWalk captures nothing and can only reach an
    // object with static storage.
    static WorldListEntry entry;
    entry.name = "Canyon.wld";
    entry.packPath = WriteTemp("canyon", FoggyWorld(1));
    // Index 0 yields the entry; any other index returns null, which ends the list.
    SetWorldListWalk([](uint32_t i) -> const WorldListEntry* { return i == 0 ? &entry : nullptr; });
    // An upper-case name finds the mixed-case entry.
    EXPECT_EQ(WorldLoad("CANYON.WLD", &render, nullptr), 0);
    EXPECT_EQ(CurrentFog().start, 100u);
    const WorldBounds& b = CurrentWorldBounds();
    EXPECT_EQ(b.minX, 0.0f);
    EXPECT_EQ(b.maxX, 360.0f);
    EXPECT_EQ(b.maxY, 360.0f);
    EXPECT_EQ(b.maxZ, 100.0f);
    // A name that is not in the list, and then any name once the walk is removed, gives
    // kWorldNotListed.
    EXPECT_EQ(WorldLoad("desert.wld", &render, nullptr), kWorldNotListed);
    SetWorldListWalk(nullptr);
    EXPECT_EQ(WorldLoad("Canyon.wld", &render, nullptr), kWorldNotListed);
    std::remove(entry.packPath.c_str());
}

TEST_F(WorldFileTest, WorldInsideAPackIsReadFromItsWindow) {
    // The world sits behind 100 bytes of padding and has 50 more after it. Reading outside the
    // window given by packOffset and size would break the outer size check.
    std::vector<uint8_t> pack(100, 0xEE);
    const std::vector<uint8_t> world = FoggyWorld(1);
    pack.insert(pack.end(), world.begin(), world.end());
    pack.insert(pack.end(), 50, 0xEE);
    WorldListEntry e;
    e.name = "packed.wld";
    e.packPath = WriteTemp("pack", pack);
    e.packOffset = 100;
    e.size = static_cast<int32_t>(world.size());
    EXPECT_EQ(WorldLoadEntry(e, &render, nullptr), 0);
    EXPECT_EQ(CurrentFog().end, 900u);
    std::remove(e.packPath.c_str());
}

TEST_F(WorldFileTest, FogColourFollowsThePictureSliders) {
    struct Case {
        uint32_t ref, s1, s2, expected;
    } cases[] = {
        {0x00FFE6D7, 50, 50, 0x00D8E7FF},  // one above each channel, blue clamped
        {0x005A6464, 0, 0, 0x00010100},    // factor 128, offset -49: 100 -> 1, 90 -> 0
        {0x00FFFFFF, 100, 100, 0x00FFFFFF},
        {0x00000000, 0, 0, 0x00000000},
    };
    // Each failing case prints its reference colour in hex.
    for (const Case& c : cases) EXPECT_EQ(AdjustFogColour(c.ref, c.s1, c.s2), c.expected) << std::hex << c.ref;
    ASSERT_EQ(LoadBytes(FoggyWorld(1), &render), 0);
    // The loaded fog carries the same colour as the first case's result.
    EXPECT_EQ(CurrentFog().colour, 0x00D8E7FFu);
}

TEST_F(WorldFileTest, RenderSetsFogOnlyForAFoggyWorld) {
    namespace rs = plat::rs;
    ASSERT_EQ(LoadBytes(FoggyWorld(1), &render), 0);
    WorldRender(WorldView());
    auto has = [&](uint32_t state, uint32_t value) {
        for (auto& s : render.states)
            if (s.first == state && s.second == value) return true;
        return false;
    };
    // The fog start goes into the render state as the bit pattern of a float, so the expected
    // value is built by copying the bits of 100.0f.
    float start = 100.0f;
    uint32_t startBits;
    std::memcpy(&startBits, &start, 4);
    EXPECT_TRUE(has(rs::kFogEnable, 1));
    EXPECT_TRUE(has(rs::kFogTableMode, rs::kFogLinear));
    EXPECT_TRUE(has(rs::kFogColor, 0x00D8E7FF));
    EXPECT_TRUE(has(rs::kFogTableStart, startBits));
    EXPECT_EQ(render.fogSwitch, 1);
    render.states.clear();
    // -1 marks a switch that was never touched, so the fogless world can show that it sets
    // nothing.
    render.fogSwitch = -1;
    ASSERT_EQ(LoadBytes(FoggyWorld(0), &render), 0);
    WorldRender(WorldView());
    EXPECT_TRUE(render.states.empty());
    EXPECT_EQ(render.fogSwitch, -1);
}

TEST_F(WorldFileTest, ProgressRisesBelowOne) {
    // Static, because the progress callback is a capture-free lambda.
    static std::vector<float> seen;
    seen.clear();
    WorldWriter w;
    w.Header(TestBounds());
    w.Landscape(SmallLandscape([](uint32_t, uint32_t) { return 0.0f; }));
    WorldListEntry e;
    // Only a name is set, with no pack path, so the world is opened as a file of its own.
    e.name = WriteTemp("progress", w.Finish());
    ASSERT_EQ(WorldLoadEntry(e, &render, [](float f) { seen.push_back(f); }), 0);
    std::remove(e.name.c_str());
    ASSERT_GE(seen.size(), 3u);  // before each chunk and once per landscape texture
    // Progress never goes down.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_LT(seen.back(), 1.0f);
}

TEST_F(WorldFileTest, UnloadFreesEveryOwnerAndTheirTextures) {
    WorldWriter w;
    w.Header(TestBounds());
    w.Landscape(SmallLandscape([](uint32_t c, uint32_t) { return static_cast<float>(c); }));
    InfoData info;
    info.textures.push_back({"overlay.bmp", DibPicture::Solid(4, 4, 1, 2, 3)});
    w.Info(info);
    ASSERT_EQ(LoadBytes(w.Finish(), &render), 0);
    ASSERT_TRUE(LandscapePresent());
    // After loading, the landscape's texture sits in the first slot of the SLND handle table, and
    // the info chunk adds one world texture.
    EXPECT_EQ(WorldHandleTable(ChunkTag("SLND"))[0], 1u);
    EXPECT_EQ(WorldTextureCount(), 1u);
    EXPECT_EQ(WorldUnload(), 0);
    EXPECT_FALSE(LandscapePresent());
    EXPECT_EQ(WorldTextureCount(), 0u);
    EXPECT_EQ(WorldHandleTable(ChunkTag("SLND"))[0], 0u);
    EXPECT_EQ(render.builtInHandleTable[0], 0u);
    // After unloading, the render has seen two texture releases, and with no landscape the height
    // query answers 0.
    EXPECT_EQ(render.releases, 2u);
    EXPECT_EQ(LandscapeHeightAt(50, 50), 0.0f);
}

TEST_F(WorldFileTest, ChunkThatComesTwiceReplacesTheFirst) {
    WorldWriter w;
    w.Header(TestBounds());
    w.Landscape(SmallLandscape([](uint32_t, uint32_t) { return 1.0f; }));
    // A second landscape chunk, with heights of 2, follows the first.
    w.Landscape(SmallLandscape([](uint32_t, uint32_t) { return 2.0f; }));
    ASSERT_EQ(LoadBytes(w.Finish(), &render), 0);
    EXPECT_EQ(LandscapeHeightAt(100, 100), 2.0f);
    EXPECT_EQ(WorldHandleTable(ChunkTag("SLND"))[0], 1u);  // the first chunk's texture was released
    EXPECT_EQ(render.releases, 1u);
}

// A program that is ending leaves a world's load off before the next chunk or finishing step: what
// came before it is read, nothing after, the load says so, and the unload takes back what was read.
int g_stopAtQuestion = 0;  // the question to which the stop first says yes (0: never)
int g_questions = 0;
// Counts every question asked. Once g_stopAtQuestion is set, the answer is yes on that question
// and on every question after it.
bool StopAtQuestion() {
    ++g_questions;
    return g_stopAtQuestion != 0 && g_questions >= g_stopAtQuestion;
}

TEST_F(WorldFileTest, ALoadLeavesOffBetweenChunksWhenTheProgramIsEnding) {
    WorldWriter w;
    w.Header(TestBounds());
    FogData fog;
    fog.enabled = 1;
    w.Fog(fog);
    w.Landscape(SmallLandscape([](uint32_t, uint32_t) { return 3.0f; }));
    const std::vector<uint8_t> world = w.Finish();
    // The hook in place before the test is kept here and put back at the end.
    const LoadStopQuery previous = SetLoadStop(StopAtQuestion);
    const struct Case {
        int stopAt;     // the stop is asked before each of the three chunks and the landscape's texture,
        int questions;  // then before each finishing step: the questions asked until the load ends
        bool bounds, fog, landscape;  // what was read
    } cases[] = {
        {1, 1, false, false, false}, {2, 2, true, false, false}, {3, 3, true, true, false},
        // Left off inside the landscape, whose reader fails: the load stops before the next step.
        {4, 5, true, true, false},   {5, 5, true, true, true},   {9, 9, true, true, true},
        {0, 9, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        g_stopAtQuestion = c.stopAt;
        g_questions = 0;
        // Any nonzero stopAt stops the load, even 9, the last question. For example, stopAt 2: the
        // header is read on question 1, the stop comes before the fog chunk, so only the bounds
        // are read.
        EXPECT_EQ(LoadBytes(world, &render), c.stopAt ? kWorldLoadStopped : kWorldOk);
        EXPECT_EQ(g_questions, c.questions);
        EXPECT_EQ(CurrentWorldBounds().maxX == TestBounds().maxX, c.bounds);
        EXPECT_EQ(CurrentFog().enabled == 1, c.fog);
        EXPECT_EQ(LandscapePresent(), c.landscape);
        // Unloading after every case, stopped or not, must leave no landscape and no texture
        // handle.
        EXPECT_EQ(WorldUnload(), 0);
        EXPECT_FALSE(LandscapePresent());
        EXPECT_EQ(WorldHandleTable(ChunkTag("SLND"))[0], 0u);
    }
    SetLoadStop(previous);
}

TEST_F(WorldFileTest, ContactPassesFollowTheSkipFlags) {
    static int placed, fences;
    // Counts how many times each pass runs; the counters are static so the capture-free lambdas
    // can reach them.
    SetWorldContactPasses([](const RacerContactSubject&) { ++placed; }, [](const RacerContactSubject&) { ++fences; });
    struct Case {
        uint32_t flags;
        int placed, fences;
    } cases[] = {{0, 1, 1}, {2, 0, 1}, {8, 1, 0}, {10, 0, 0}, {17, 1, 1}};
    RacerContactSubject subject;
    // An empty contact routine, which is enough for the passes to run.
    subject.contact = [](void*, uint32_t, void*) {};
    for (const Case& c : cases) {
        placed = fences = 0;
        EXPECT_EQ(RacerWorldContacts(subject, c.flags), 0);
        EXPECT_EQ(placed, c.placed) << c.flags;
        EXPECT_EQ(fences, c.fences) << c.flags;
    }
    placed = fences = 0;
    RacerWorldContacts(RacerContactSubject(), 0);  // no contact routine: nothing runs
    EXPECT_EQ(placed + fences, 0);
    SetWorldContactPasses(nullptr, nullptr);
}

TEST(FlatAreas, RecordsAreSortedByTheirLastWordLargestFirst) {
    std::vector<FlatRecord> r(3);
    // Word 7 is the sort key; word 0 tracks which record ends up where.
    r[0][7] = 5, r[1][7] = 9, r[2][7] = 1;
    r[0][0] = 50, r[1][0] = 90, r[2][0] = 10;
    SortFlatRecords(&r);
    EXPECT_EQ(r[0][0], 90u);
    EXPECT_EQ(r[1][0], 50u);
    EXPECT_EQ(r[2][0], 10u);
    // Both orders of the pair give the same result: 0 sorts ahead of 0x80000000, so word 7 is
    // compared as a signed value, and 0x80000000 counts as negative.
    for (bool highFirst : {false, true}) {
        std::vector<FlatRecord> w(2);
        w[highFirst ? 0 : 1][7] = 0x80000000u;
        SortFlatRecords(&w);
        EXPECT_EQ(w[0][7], 0u);
        EXPECT_EQ(w[1][7], 0x80000000u);
    }
}

}  // namespace
}  // namespace kes::test
