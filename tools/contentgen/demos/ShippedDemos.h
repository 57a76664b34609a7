#pragma once
// The six demos that come with the game: "1.dem" to "6.dem" in the replay folder, loaded by the
// replay screen's load key on the world each was recorded on. Each is a race of a scripted rider on
// one of the default worlds of the track pack, recorded through the game's own replay recorder.
// The rider, the script and the clock are fixed, so every generation gives the same bytes.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/racelab/RaceRun.h"

namespace tools {

class OutputRecord;

constexpr uint32_t kShippedDemoCount = 6;

// A world of the track pack a demo is recorded on.
struct DemoWorld {
    std::string name;     // its entry name in the pack
    uint32_t offset = 0;  // of its bytes in the pack
    uint32_t size = 0;    // bytes stored in the pack
};

// The pack's race worlds (not the menus' own world) in their directory order. False (with *error)
// when the pack cannot be read or holds no world.
bool RaceWorldsInPack(const std::string& trackPack, std::vector<DemoWorld>* worlds, std::string* error);

// Race options on a world of the track pack (the rest as RaceRunOptions has them).
RaceRunOptions RaceOptionsOn(const std::string& trackPack, const DemoWorld& world);

// The world of each demo slot 1-6 (index 0-5): the pack's race worlds in their directory order, taken
// in turn. False (with *error) when the pack cannot be read or holds no world.
bool ShippedDemoWorlds(const std::string& trackPack, std::vector<DemoWorld>* worlds, std::string* error);

// The replay folder under a game folder, and a demo's file in it.
std::string ShippedDemoPath(const std::string& gameFolder, uint32_t slot);

// The name of a demo's file relative to the game folder, as the output record knows it.
std::string ShippedDemoName(uint32_t slot);

// Whether the file holds a whole demo: a demo header and a record stream the replay would load. A
// missing, cut or damaged one does not.
bool WholeDemo(const std::string& path);

// Which demos a run makes: all six, or only those missing or not whole (any other, changed by the
// user or not, stays as it is).
enum class DemosToMake { kAll, kMissingOrCut };

// Records the chosen demos from the track pack in gameFolder and puts each in its replay folder through
// the output record: a file already holding its bytes is left alone, one that differs from what was
// last written there is moved aside first (OutputRecord::Place). Each demo that cannot be recorded or
// placed adds a line to *failures; the others are still made.
void MakeShippedDemos(const std::string& gameFolder, OutputRecord& record, DemosToMake which, std::ostream& log,
                      std::vector<std::string>* failures);

// True when all six demo files exist.
bool ShippedDemosPresent(const std::string& gameFolder);

}  // namespace tools
