#include "tools/contentgen/demos/ShippedDemos.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "game/frontend/replay/Replay.h"
#include "platform/bytes/AsciiCase.h"
#include "tools/contentgen/OutputRecord.h"
#include "tools/contentgen/ScratchFolder.h"
#include "tools/racelab/RaceRun.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// Simulated seconds of each demo: long enough to show the rider at speed and in the turns, short
// enough that the six are recorded in a few seconds.
constexpr double kDemoSeconds = 30.0;
constexpr uint32_t kFrameMs = 10;

// A world to race on: the menus' own world ("_select.wld", the ground of their display bike) is none.
bool IsRaceWorldName(const std::string& name) {
    return name.size() > 4 && plat::EqualNoCase(name.substr(name.size() - 4), ".wld") && name[0] != '_';
}

// The rider's input: the throttle held from the first frame; steering taps whose length and side
// change with the slot, so that the six demos do not ride alike. Frames are the race's 10 ms frames.
std::string RiderScript(uint32_t slot) {
    constexpr uint32_t kThrottle = 0x1E, kLeft = 0xCB, kRight = 0xCD, kBack = 0xC8;
    std::string s = "# the shipped demo " + std::to_string(slot) + "\n1 key " + std::to_string(kThrottle) + " down\n";
    const uint32_t frames = static_cast<uint32_t>(kDemoSeconds * 1000.0) / kFrameMs;
    const uint32_t every = 150 + 40 * slot, hold = 12 + 6 * (slot % 3);
    uint32_t turn = 0;
    for (uint32_t f = 100; f + hold < frames; f += every, ++turn) {
        const uint32_t key = ((turn + slot) % 3 == 0) ? kRight : kLeft;
        s += std::to_string(f) + " key " + std::to_string(key) + " down\n";
        s += std::to_string(f + hold) + " key " + std::to_string(key) + " up\n";
    }
    // A wheelie late in the run.
    s += std::to_string(frames - 600) + " key " + std::to_string(kBack) + " down\n";
    s += std::to_string(frames - 480) + " key " + std::to_string(kBack) + " up\n";
    return s;
}

}  // namespace

bool RaceWorldsInPack(const std::string& trackPack, std::vector<DemoWorld>* worlds, std::string* error) {
    worlds->clear();
    kes::PackFile pack(trackPack.c_str(), "rb", 0);
    if (!pack.IsOpen()) {
        *error = "cannot open " + trackPack;
        return false;
    }
    std::vector<kes::PackDirectoryEntry> entries;
    std::string why;
    if (!kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &why)) {
        *error = trackPack + ": " + why;
        return false;
    }
    for (const kes::PackDirectoryEntry& e : entries)
        if (IsRaceWorldName(e.name)) worlds->push_back({e.name, e.offset, e.StoredSize()});
    if (worlds->empty()) {
        *error = trackPack + " holds no world";
        return false;
    }
    return true;
}

RaceRunOptions RaceOptionsOn(const std::string& trackPack, const DemoWorld& world) {
    RaceRunOptions options;
    options.worldPath = world.name;
    options.worldPack = trackPack;
    options.worldOffset = world.offset;
    options.worldSize = world.size;
    return options;
}

bool ShippedDemoWorlds(const std::string& trackPack, std::vector<DemoWorld>* worlds, std::string* error) {
    worlds->clear();
    std::vector<DemoWorld> all;
    if (!RaceWorldsInPack(trackPack, &all, error)) return false;
    for (uint32_t i = 0; i < kShippedDemoCount; ++i) worlds->push_back(all[i % all.size()]);
    return true;
}

std::string ShippedDemoPath(const std::string& gameFolder, uint32_t slot) {
    return (fs::path(gameFolder) / "Replay" / (std::to_string(slot) + ".dem")).string();
}

std::string ShippedDemoName(uint32_t slot) { return "Replay/" + std::to_string(slot) + ".dem"; }

bool ShippedDemosPresent(const std::string& gameFolder) {
    std::error_code ec;
    for (uint32_t slot = 1; slot <= kShippedDemoCount; ++slot)
        if (!fs::is_regular_file(ShippedDemoPath(gameFolder, slot), ec)) return false;
    return true;
}

// The header's world is not compared: a demo the user put in a slot is theirs to keep.
bool WholeDemo(const std::string& path) { return kes::IsDemoFile(path); }

void MakeShippedDemos(const std::string& gameFolder, OutputRecord& record, DemosToMake which, std::ostream& log,
                      std::vector<std::string>* failures) {
    std::vector<uint32_t> slots;
    for (uint32_t slot = 1; slot <= kShippedDemoCount; ++slot)
        if (which == DemosToMake::kAll || !WholeDemo(ShippedDemoPath(gameFolder, slot))) slots.push_back(slot);
    if (slots.empty()) return;
    const std::string trackPack = (fs::path(gameFolder) / "Tracks.dat").string();
    std::vector<DemoWorld> worlds;
    std::string error;
    if (!ShippedDemoWorlds(trackPack, &worlds, &error)) {
        failures->push_back("the demos cannot be made: " + error);
        return;
    }
    std::error_code ec;
    fs::create_directories(fs::path(gameFolder) / "Replay", ec);
    // The rider's script and the recording lie in a scratch folder of the run's own, never beside the
    // demos where a file of the user's could have their names; the demo is then put in place through
    // the record.
    const ScratchFolder scratch;
    if (!scratch.Error().empty()) {
        failures->push_back("the demos cannot be made: " + scratch.Error());
        return;
    }
    const fs::path script = scratch.Path() / "rider.txt", recorded = scratch.Path() / "recorded.dem";
    for (uint32_t slot : slots) {
        const DemoWorld& world = worlds[slot - 1];
        const std::string name = ShippedDemoName(slot);
        std::ofstream(script) << RiderScript(slot);
        RaceRunOptions options = RaceOptionsOn(trackPack, world);
        options.computers = 0;
        options.local = true;
        options.inputScript = script.string();
        options.frameMs = {kFrameMs};
        options.maxSeconds = kDemoSeconds;
        options.camera = false;
        options.seed = slot;
        options.recordDemo = recorded.string();
        const RaceOutcome outcome = RunRace(options);
        if (!outcome.loaded || !outcome.demoDone || outcome.demoCut) {
            failures->push_back("demo " + std::to_string(slot) + " on " + world.name + ": " +
                                (outcome.demoCut ? "the race outgrew " + outcome.demoCutReason
                                 : outcome.demoError.empty() ? std::string("the world cannot be raced")
                                                             : outcome.demoError));
            continue;
        }
        std::ifstream in(recorded, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool unchanged = false;
        std::string why;
        if (bytes.empty() || !record.Place(name, bytes, log, &why, &unchanged)) {
            failures->push_back(bytes.empty() ? "demo " + std::to_string(slot) + ": the recording cannot be read back" : why);
            continue;
        }
        if (!unchanged)
            log << "contentgen: wrote " << ShippedDemoPath(gameFolder, slot) << " (" << world.name << ", "
                << outcome.demoKeyFrames << " key frames)\n";
    }
}

}  // namespace tools
