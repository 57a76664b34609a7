// Demo files: the exact bytes a save writes, loading them back, refusing damaged, truncated,
// oversized and foreign files with a message, and the slot keys' file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "game/frontend/hud/Hud.h"
#include "game/frontend/replay/tests/ReplayTestSupport.h"
#include "game/world/racer/BikeState.h"
#include "platform/fs/tests/FileSizeLimit.h"

namespace kes::test {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct DemoFile : ReplayFixture {
    std::string dir;
    void SetUp() override {
        ReplayFixture::SetUp();
        dir = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ReplayFixture::TearDown();
    }
    // 26 steps of a bike standing still with the throttle held: key frame, run of 24, key frame.
    std::vector<uint8_t> SaveStandingDemo(const std::string& name) {
        ReplayBike b(kClassLocal, {10, 20, 3});
        b.bike.controls[kControlThrottle] = 1;
        b.bike.steerAngle = -0.25f;
        b.bike.throttleLevel = 0.5f;
        ReplayStartRecording();
        Record(b, 26, false);
        ReplayStop();
        EXPECT_EQ(ReplaySaveDemo(dir + "/" + name), 0) << ReplayLastError();
        return ReadFile(dir + "/" + name);
    }
};

TEST_F(DemoFile, SavedBytesAreExactAndTheSameEachTime) {
    const std::vector<uint8_t> file = SaveStandingDemo("a.dem");
    ASSERT_EQ(file.size(), kDemoHeaderSize + kKeyFrameRecordSize + kRunRecordSize + kKeyFrameRecordSize);
    const uint8_t header[kDemoHeaderSize] = {0, 0, 0, 0, 77, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 125, 0, 0, 0};
    EXPECT_TRUE(std::equal(header, header + kDemoHeaderSize, file.begin()));
    const uint8_t* key = file.data() + kDemoHeaderSize;
    EXPECT_EQ(key[0], kRecordKeyFrame);
    EXPECT_EQ(ReadReplayU32(key + kKeyFrameRiderSkin), 3u);
    EXPECT_EQ(ReadReplayU32(key + kKeyFrameBikeSkin), 5u);
    uint8_t params[48];
    PackBikeParams(BikeParams{}, params);
    EXPECT_TRUE(std::equal(params, params + 48, key + kKeyFrameParams));
    const uint8_t* state = key + kKeyFrameState;
    EXPECT_EQ(state[192] | (state[193] << 8), 0xFF06);  // -250: steering -0.25 in thousandths
    EXPECT_EQ(state[194] | (state[195] << 8), 16250);   // throttle 0.5 x 32500
    EXPECT_EQ(state[196], 1);                           // riding
    EXPECT_EQ(state[198], 0);                           // unused bytes are zero
    EXPECT_EQ(state[199], 0);
    const uint8_t controls[kReplayControlsSize] = {0x10, 0, 0xBC, 0x7F, 0xBC, 0x7F, 0xBC, 0x7F, 0xBC, 0x7F};
    EXPECT_TRUE(std::equal(controls, controls + kReplayControlsSize, key + kKeyFrameControls));
    const uint8_t* run = key + kKeyFrameRecordSize;
    EXPECT_EQ(run[0], kRecordRun);
    EXPECT_TRUE(std::equal(controls, controls + kReplayControlsSize, run + 1));
    EXPECT_EQ(run[11], 24);
    EXPECT_EQ(run[12], kRecordKeyFrame);
    // The save empties the buffer; the same recording again gives the same bytes.
    EXPECT_EQ(ReplayGetStatus().used, 0u);
    EXPECT_EQ(SaveStandingDemo("b.dem"), file);
}

TEST_F(DemoFile, ALoadedDemoPlaysLikeTheRecording) {
    ReplayBike b(kClassLocal, {0, 0, 3});
    ReplayStartRecording();
    Record(b, 120, true);
    ReplayStop();
    const uint64_t poses = ReplayGetStatus().keyPoseHash;
    ASSERT_EQ(ReplaySaveDemo(dir + "/run.dem"), 0);
    ASSERT_EQ(ReplayLoadDemo(dir + "/run.dem"), 0) << ReplayLastError();
    EXPECT_EQ(ReplayGetStatus().keyFrameCount, 5u);
    ReplayBike player(kClassReplay, {0, 0, 3});
    ReplayStartPlaying();
    for (int i = 0; i < 121; ++i) ReplayPlayBike(&player.racer);
    EXPECT_EQ(ReplayGetStatus().wraps, 1u);
    EXPECT_EQ(ReplayGetStatus().playedPassHash, poses);
}

// Each case damages a good demo; the load is refused with its message and the buffer keeps what it
// held before.
TEST_F(DemoFile, DamagedTruncatedOversizedAndForeignDemosAreRefused) {
    const std::vector<uint8_t> good = SaveStandingDemo("good.dem");
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&, size_t key, size_t run, float nan);
        const char* message;
    };
    const Case cases[] = {
        {"first word", [](auto& f, size_t, size_t, float) { f[0] = 1; }, "not a demo file"},
        {"other world", [](auto& f, size_t, size_t, float) { f[4] = 78; }, "another world"},
        {"header only", [](auto& f, size_t, size_t, float) { f.resize(kDemoHeaderSize); }, "no records"},
        {"short header", [](auto& f, size_t, size_t, float) { f.resize(10); }, "shorter than its header"},
        {"empty", [](auto& f, size_t, size_t, float) { f.clear(); }, "shorter than its header"},
        {"cut key frame", [](auto& f, size_t, size_t, float) { f.resize(f.size() - 1); }, "truncated key frame"},
        {"cut run", [](auto& f, size_t, size_t run, float) { f.resize(run + 5); }, "truncated control run"},
        {"run of 0", [](auto& f, size_t, size_t run, float) { f[run + 11] = 0; }, "wrong length"},
        {"run of 25", [](auto& f, size_t, size_t run, float) { f[run + 11] = 25; }, "wrong length"},
        {"record 7", [](auto& f, size_t, size_t run, float) { f[run] = 7; }, "unknown record type"},
        {"starts with a run", [](auto& f, size_t key, size_t, float) { f[key] = 2; }, "does not start with a key frame"},
        {"NaN position",
         [](auto& f, size_t key, size_t, float nan) { WriteBlockFloat(f.data() + key + kKeyFrameState + 4, nan); },
         "out of range"},
        {"huge velocity",
         [](auto& f, size_t key, size_t, float) { WriteBlockFloat(f.data() + key + kKeyFrameState + 60, 3e9f); },
         "out of range"},
        {"NaN aim",
         [](auto& f, size_t key, size_t, float nan) { WriteBlockFloat(f.data() + key + kKeyFrameState + 204, nan); },
         "aim point"},
        {"NaN parameter",
         [](auto& f, size_t key, size_t, float nan) { WriteBlockFloat(f.data() + key + kKeyFrameParams + 8, nan); },
         "parameter"},
        {"trick 51", [](auto& f, size_t key, size_t, float) { f[key + kKeyFrameState + 197] = 51; }, "trick"},
        {"skin 4 billion", [](auto& f, size_t key, size_t, float) { WriteReplayU32(f.data() + key + 1, 0xFFFFFFF0u); }, "skin"},
        {"oversized",
         [](auto& f, size_t, size_t, float) { f.resize(kDemoHeaderSize + kReplayBufferSize + 1, 0); },
         "larger than the replay buffer"},
    };
    // Something in the buffer that a refused load must not disturb.
    ReplayBike b(kClassLocal, {0, 0, 3});
    ReplayStartRecording();
    Record(b, 30, false);
    ReplayStop();
    const ReplayStatus before = ReplayGetStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        c.damage(bad, kDemoHeaderSize, kDemoHeaderSize + kKeyFrameRecordSize, std::numeric_limits<float>::quiet_NaN());
        WriteFile(dir + "/bad.dem", bad);
        EXPECT_EQ(ReplayLoadDemo(dir + "/bad.dem"), -1);
        EXPECT_NE(ReplayLastError().find(c.message), std::string::npos) << ReplayLastError();
        EXPECT_NE(ReplayLastError().find("bad.dem"), std::string::npos);
        EXPECT_EQ(ReplayGetStatus().used, before.used);
        EXPECT_EQ(ReplayGetStatus().keyFrameCount, before.keyFrameCount);
    }
    EXPECT_EQ(ReplayLoadDemo(dir + "/missing.dem"), -1);
    EXPECT_NE(ReplayLastError().find("cannot be opened"), std::string::npos);
    WriteFile(dir + "/good.dem", good);
    EXPECT_EQ(ReplayLoadDemo(dir + "/good.dem"), 0) << ReplayLastError();
}

TEST_F(DemoFile, AFailedSaveKeepsThePreviousFile) {
    const std::vector<uint8_t> good = SaveStandingDemo("keep.dem");
    // Nothing recorded: nothing is written.
    EXPECT_EQ(ReplaySaveDemo(dir + "/keep.dem"), -1);
    EXPECT_EQ(ReadFile(dir + "/keep.dem"), good);
    // A save that cannot be written whole (a full disk) leaves no partial file behind and says why.
    ReplayBike b(kClassLocal, {0, 0, 3});
    ReplayStartRecording();
    Record(b, 30, false);
    ReplayStop();
    {
        const plat::test::FileSizeLimit fullDisk(100);
        EXPECT_EQ(ReplaySaveDemo(dir + "/blocked.dem"), -1);
    }
    EXPECT_EQ(ReplayLastError(), "cannot write " + dir + "/blocked.dem: File too large");
    EXPECT_FALSE(std::filesystem::exists(dir + "/blocked.dem"));
    EXPECT_GT(ReplayGetStatus().used, 0u);  // the recording is still there to save elsewhere
    // A folder in the demo's place is no file to replace.
    std::filesystem::create_directories(dir + "/folder.dem");
    EXPECT_EQ(ReplaySaveDemo(dir + "/folder.dem"), -1);
    EXPECT_EQ(ReplayLastError(), "cannot write " + dir + "/folder.dem: is a folder, not a file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // keep.dem and the folder
    // Recording blocks a save until it is stopped.
    ReplayStartRecording();
    EXPECT_EQ(ReplaySaveDemo(dir + "/keep.dem"), -1);
    EXPECT_EQ(ReadFile(dir + "/keep.dem"), good);
}

// A file of the user's under the name saves once wrote through (the demo's name with ".tmp"), or a link
// there to a file elsewhere, is left as it is.
TEST_F(DemoFile, AUsersFileAtAFixedTemporaryNameIsLeftAlone) {
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    WriteFile(dir + "/notes.txt", mine);
    WriteFile(dir + "/a.dem.tmp", mine);
    std::filesystem::create_symlink(dir + "/notes.txt", dir + "/b.dem.tmp");
    struct stat fileBefore {}, linkBefore {};
    ASSERT_EQ(::lstat((dir + "/a.dem.tmp").c_str(), &fileBefore), 0);
    ASSERT_EQ(::lstat((dir + "/b.dem.tmp").c_str(), &linkBefore), 0);
    const std::vector<uint8_t> a = SaveStandingDemo("a.dem");
    EXPECT_EQ(SaveStandingDemo("b.dem"), a);
    struct stat fileAfter {}, linkAfter {};
    ASSERT_EQ(::lstat((dir + "/a.dem.tmp").c_str(), &fileAfter), 0);
    ASSERT_EQ(::lstat((dir + "/b.dem.tmp").c_str(), &linkAfter), 0);
    EXPECT_EQ(fileAfter.st_ino, fileBefore.st_ino);
    EXPECT_EQ(linkAfter.st_ino, linkBefore.st_ino);
    EXPECT_EQ(ReadFile(dir + "/a.dem.tmp"), mine);
    EXPECT_EQ(ReadFile(dir + "/notes.txt"), mine);
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/b.dem.tmp"), dir + "/notes.txt");
}

TEST_F(DemoFile, SlotKeysSaveFiveSlotsAndLoadSixUnderOneName) {
    ReplaySetWorld(77, "Red Rock: Canyon/../2?\xE9", dir);
    EXPECT_EQ(ReplayDemoSavePath(3), dir + "/RedRockCanyon23.dem");
    EXPECT_EQ(ReplayDemoPlainPath(6), dir + "/6.dem");
    struct Case {
        uint32_t slot;
        bool saved;
    };
    for (const Case c : {Case{1, true}, Case{5, true}, Case{6, false}}) {
        SCOPED_TRACE(c.slot);
        ReplayBike b(kClassLocal, {0, 0, 3});
        ReplayStartRecording();
        Record(b, 30, false);
        ReplayStop();
        ReplayKeys().slot[c.slot - 1] = 1;
        ReplayKeys().save = 1;
        ReplayScreen(2000);  // the file keys' 1 s pause is over
        EXPECT_EQ(std::filesystem::exists(ReplayDemoSavePath(c.slot)), c.saved);
        ReplayScreen(2000);
    }
    // Slot 1 loads the demo the save wrote and plays it.
    ReplayKeys().slot[0] = 1;
    ReplayKeys().load = 1;
    ReplayScreen(2000);
    EXPECT_TRUE(ReplayGetStatus().playing);
    EXPECT_EQ(ReplayGetStatus().keyFrameCount, 2u);
    ReplayKeys().stop = 1;
    ReplayScreen(2000);
    // Slot 6 falls back to the plain name of a demo that comes with the game.
    std::filesystem::copy_file(ReplayDemoSavePath(1), ReplayDemoPlainPath(6));
    ReplayKeys().slot[5] = 1;
    ReplayKeys().load = 1;
    ReplayScreen(2000);
    EXPECT_TRUE(ReplayGetStatus().playing);
    ReplayKeys().stop = 1;
    ReplayScreen(2000);
    // A damaged saved demo is refused rather than passed over for the plain one.
    std::filesystem::copy_file(ReplayDemoSavePath(1), ReplayDemoPlainPath(2));
    WriteFile(ReplayDemoSavePath(2), {0, 0, 0});
    ReplayKeys().slot[1] = 1;
    ReplayKeys().load = 1;
    ReplayScreen(2000);
    EXPECT_FALSE(ReplayGetStatus().playing);
    EXPECT_NE(ReplayLastError().find(ReplayDemoSavePath(2)), std::string::npos) << ReplayLastError();
}

// A replay key pressed while the replay keys are off is dropped: it says the keys are off, and once N
// turns them on again it does nothing, in the frame N acts in or after. In a practice race with a
// recording in the buffer and slot 1's demo beside it, each would act: the same press with the keys
// on then does.
TEST_F(DemoFile, AKeyPressedWhileTheReplayKeysAreOffIsDropped) {
    ReplaySetWorld(77, "Test World", dir);
    SaveStandingDemo("1.dem");
    ASSERT_EQ(ReplayDemoPlainPath(1), dir + "/1.dem");
    ReplayBike b(kClassLocal, {0, 0, 3});
    ReplayStartRecording();
    Record(b, 30, false);
    ReplayStop();
    RaceContext().gameMode = 0;
    RaceContext().racePhase = 8;
    const auto playing = [] { return ReplayGetStatus().playing; };
    struct Case {
        const char* what;
        std::function<void(ReplayKeyWords&)> press;
        std::function<bool()> acted;
    };
    // Saving and starting a recording empty the buffer: the load after the save fills it again for the
    // keys that play it, and record comes last.
    const Case cases[] = {
        {"save", [](ReplayKeyWords& k) { k.save = 1; }, [] { return std::filesystem::exists(ReplayDemoSavePath(1)); }},
        {"load", [](ReplayKeyWords& k) { k.load = 1; }, playing},
        {"play", [](ReplayKeyWords& k) { k.play = 1; }, playing},
        {"pause", [](ReplayKeyWords& k) { k.pause = 1; }, playing},
        {"slot 3", [](ReplayKeyWords& k) { k.slot[2] = 1; }, [] { return ReplayGetStatus().slot == 3; }},
        {"stop", [](ReplayKeyWords& k) { k.stop = 1; }, [] { return ReplayGetStatus().messageTimer != 0; }},
        {"record", [](ReplayKeyWords& k) { k.record = 1; }, [] { return ReplayGetStatus().recording; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayKeys() = ReplayKeyWords();
        ReplayKeys().toggle = 1;
        ReplayScreen(10);
        ASSERT_EQ(HudInfo().message, "REPLAY KEYS OFF");
        HudInfo().messageTimerMs = 0;
        c.press(ReplayKeys());
        ReplayScreen(10);
        EXPECT_EQ(HudInfo().messageTimerMs != 0 ? HudInfo().message : std::string(), "REPLAY KEYS OFF");
        ReplayKeys().toggle = 1;
        ReplayScreen(10);
        ASSERT_EQ(HudInfo().message, "REPLAY KEYS ON");
        EXPECT_FALSE(c.acted()) << "as N turned the keys on";
        ReplayScreen(10);
        EXPECT_FALSE(c.acted()) << "a frame later";
        c.press(ReplayKeys());
        ReplayScreen(10);
        EXPECT_TRUE(c.acted()) << "pressed with the keys on";
        // Back to rest: stopped, no saved demo, slot 1, the file keys' pause over.
        ReplayKeys().stop = 1;
        ReplayKeys().slot[0] = 1;
        ReplayScreen(2000);
        ReplayScreen(2000);
        std::filesystem::remove(ReplayDemoSavePath(1));
    }
}

}  // namespace
}  // namespace kes::test
