// The shipped demos: made again from the default track pack they give the same bytes as the build's
// default content, and each one loads on its world and plays through to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/contentgen/OutputRecord.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/racelab/RaceRun.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, so the
// comparisons below fail instead of throwing.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const fs::path kContent = fs::path(GRAVELON_BINARY_DIR) / "content";

TEST(ShippedDemos, EveryGenerationGivesTheSameBytes) {
    // The folder name carries the process id so test runs in parallel do not share it; anything
    // left from an earlier run is removed first.
    const fs::path folder = fs::path(::testing::TempDir()) / ("demos_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Only the track pack is copied in; every demo is then made from it alone.
    fs::copy_file(kContent / "Tracks.dat", folder / "Tracks.dat");
    std::ostringstream log;
    OutputRecord record(folder);
    std::vector<std::string> failures;
    MakeShippedDemos(folder.string(), record, DemosToMake::kAll, log, &failures);
    // The message is only built when the assertion fails, so front() is never read on an empty
    // list.
    ASSERT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(ShippedDemosPresent(folder.string()));
    for (uint32_t slot = 1; slot <= kShippedDemoCount; ++slot) {
        const std::vector<uint8_t> made = FileBytes(ShippedDemoPath(folder.string(), slot));
        // A demo must hold more than the 24 bytes before its records plus one 279-byte record.
        EXPECT_GT(made.size(), 24u + 279u) << slot;
        EXPECT_EQ(made, FileBytes(ShippedDemoPath(kContent.string(), slot))) << "demo " << slot;
    }
    // Nothing but the six demos is left in the replay folder.
    size_t files = 0;
    // Only regular files count, so folders inside Replay are not taken for demos.
    for (const auto& entry : fs::directory_iterator(folder / "Replay")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, kShippedDemoCount);
    fs::remove_all(folder);
}

TEST(ShippedDemos, EachPlaysThroughOnItsWorld) {
    std::vector<DemoWorld> worlds;
    std::string error;
    const std::string pack = (kContent / "Tracks.dat").string();
    ASSERT_TRUE(ShippedDemoWorlds(pack, &worlds, &error)) << error;
    ASSERT_EQ(worlds.size(), kShippedDemoCount);
    for (uint32_t slot = 1; slot <= kShippedDemoCount; ++slot) {
        SCOPED_TRACE("demo " + std::to_string(slot) + " on " + worlds[slot - 1].name);
        const std::string demo = ShippedDemoPath(kContent.string(), slot);
        const std::vector<uint8_t> bytes = FileBytes(demo);
        uint32_t keyFrames = 0;
        // Walks the records after the first 24 bytes: one whose first byte is 1 is a 279-byte key
        // frame, any other is 12 bytes. For example, a 1 at byte 24 puts the next record at 303,
        // and a 0 there puts it at 315.
        for (size_t at = 24; at < bytes.size(); at += bytes[at] == 1 ? 279 : 12) keyFrames += bytes[at] == 1 ? 1 : 0;
        RaceRunOptions options;
        options.worldPath = worlds[slot - 1].name;
        options.worldPack = pack;
        options.worldOffset = worlds[slot - 1].offset;
        options.worldSize = worlds[slot - 1].size;
        // No computer riders and no camera, and the run is bounded by 60 seconds, so only the
        // demo's own riding is played.
        options.computers = 0;
        options.camera = false;
        options.maxSeconds = 60;
        options.playDemo = demo;
        const RaceOutcome outcome = RunRace(options);
        ASSERT_TRUE(outcome.loaded) << outcome.demoError;
        EXPECT_TRUE(outcome.demoDone) << outcome.demoError;
        EXPECT_EQ(outcome.demoKeyFrames, keyFrames);
        EXPECT_GT(keyFrames, 100u) << "about half a minute of riding";
        EXPECT_TRUE(outcome.finite);
    }
}

}  // namespace
}  // namespace tools
