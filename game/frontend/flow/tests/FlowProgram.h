#pragma once
// A game folder for runs of the real game program: the generated data pack, test worlds (a raceable
// oval with its information chunk) in the tracks folder, settings of the test's choosing, and a
// helper that runs the program headless with an input script and reads back the event log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/config/Config.h"
#include "game/core/config/ConfigRecord.h"
#include "game/core/pack/PackFile.h"
#include "game/frontend/profile/Profile.h"
#include "game/world/writer/WorldWriter.h"
#include "platform/bytes/ByteIO.h"
#include "platform/registry/RegistryStore.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/contentgen/ContentGen.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/packtool/PackWriter.h"
#include "tools/racelab/RaceWorld.h"
#include "game/app/startup/tests/UserDataHome.h"

namespace kes::testing {

namespace fs = std::filesystem;
// The fixed frame time of the runs: long enough that a minute of racing takes few frames.
constexpr uint32_t kFrameMs = 40;
// Keys the scripts press, by their keyboard scan codes.
constexpr int kEsc = 1, kReturn = 28, kThrottle = 54, kGrab = 88;  // Esc, Return, right Shift, F12

// Scripts are written in ticks of 10 ms of game time; the program runs frames of kFrameMs, so a
// long race takes few frames. Every event of a key press or click gets a frame of its own.
inline int FrameOf(int tick) { return tick * 10 / static_cast<int>(kFrameMs) + 1; }
inline std::string At(int frame, const std::string& event) { return std::to_string(frame) + " " + event + "\n"; }
// Key events by frame, for scripts timed in frames of the run's own length.
inline std::string Hold(int frame, int key) { return At(frame, "key " + std::to_string(key) + " down"); }
inline std::string Let(int frame, int key) { return At(frame, "key " + std::to_string(key) + " up"); }
inline std::string Tap(int frame, int key) { return Hold(frame, key) + Let(frame + 1, key); }
inline std::string Key(int tick, int code, bool down) {
    return At(FrameOf(tick), "key " + std::to_string(code) + (down ? " down" : " up"));
}
inline std::string Press(int tick, int code) {
    const int f = FrameOf(tick);
    return At(f, "key " + std::to_string(code) + " down") + At(f + 1, "key " + std::to_string(code) + " up");
}
inline std::string Char(int tick, int code) { return At(FrameOf(tick), "char " + std::to_string(code)); }
// A click at (x, y) of the 640 x 480 menu: the pointer is first pushed into the top left corner.
inline std::string Click(int tick, int x, int y) {
    const int f = FrameOf(tick);
    return At(f, "move -1000 -1000") + At(f + 1, "move " + std::to_string(x) + " " + std::to_string(y)) +
           At(f + 2, "mouse 0 down") + At(f + 3, "mouse 0 up");
}

// Adds the chunks `extra` holds at the end of a world file's bytes; a chunk read later takes the place
// of one of its kind read before.
inline void AppendChunks(std::vector<uint8_t>* world, WorldWriter& extra) {
    const std::vector<uint8_t> chunks = extra.Finish();
    world->insert(world->end(), chunks.begin() + 8, chunks.end());
    plat::StoreU32(world->data() + 4, static_cast<uint32_t>(world->size() - 8));
}

// The racing oval with an information chunk naming it as a world of the list.
inline std::vector<uint8_t> ListedRaceWorld(uint32_t identifier, uint32_t kind, const std::string& name,
                                            const std::string& description) {
    std::vector<uint8_t> world = tools::MakeRaceWorld();
    WorldWriter info;
    InfoData data;
    data.id = identifier;
    data.kind = kind;
    data.name = name;
    data.comments = description;
    info.Info(data);
    AppendChunks(&world, info);
    return world;
}

// The last menu page an event log names (other events, such as the voices of the menu's clicks, may
// follow it), or empty.
inline std::string LastPageEvent(const std::vector<std::string>& events) {
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->rfind("page ", 0) == 0) return *e;
    return {};
}

class FlowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("flow_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                   std::to_string(getpid()));
        userData_ = kes::testing_support::UseDataHomeOf(folder_);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Tracks");
        std::string error;
        ASSERT_TRUE(tools::test::CopyDefaultDataPack(folder_ / "Kestrun.dat", &error)) << error;
        ASSERT_TRUE(tools::WritePack((folder_ / "Tracks.dat").string(), {{"readme.txt", {'h', 'i'}, false}}, &error))
            << error;
        fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "bin" / "Kestrun", folder_ / "Kestrun");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }

    // The default movies, for runs that play them (the three intro movies then start the run).
    void AddMoviePack() {
        fs::create_directories(folder_ / "kestrun");
        fs::copy_file(tools::test::DefaultMoviePack(), folder_ / "kestrun" / "Movies.dat");
    }

    // The default track pack in place of the empty one: its worlds, and the menus' own world on which
    // the profile pages show their display racer.
    void UseDefaultTrackPack() {
        fs::copy_file(tools::test::DefaultDataPack().parent_path() / "Tracks.dat", folder_ / "Tracks.dat",
                      fs::copy_options::overwrite_existing);
    }

    // The default music tracks, in the game folder's "Music" folder where the game looks for them.
    void AddMusic() {
        fs::copy(tools::test::DefaultContentFolder() / "Music", folder_ / "Music", fs::copy_options::recursive);
    }

    // A world of the default track pack as a loose world file in the tracks folder: the one named
    // `packed`, or without a name the one the first shipped demo was recorded on; false when it cannot
    // be read from the default track pack.
    bool AddDefaultWorld(const std::string& file, std::string* error, const std::string& packed = {}) {
        std::vector<tools::DemoWorld> worlds;
        const std::string pack = (tools::test::DefaultContentFolder() / "Tracks.dat").string();
        if (!tools::ShippedDemoWorlds(pack, &worlds, error) || worlds.empty()) return false;
        auto chosen = worlds.begin();
        if (!packed.empty()) {
            chosen = std::find_if(worlds.begin(), worlds.end(),
                                  [&](const tools::DemoWorld& w) { return w.name == packed; });
            if (chosen == worlds.end()) {
                *error = "no world " + packed + " in " + pack;
                return false;
            }
        }
        PackFile in;
        if (in.Open(pack.c_str(), "rb", 0, chosen->offset, static_cast<int32_t>(chosen->size)) != kOk) {
            *error = "cannot open the world in " + pack;
            return false;
        }
        std::vector<uint8_t> world(static_cast<size_t>(std::max(in.Size(), 0)));
        if (in.Read(world.data(), static_cast<uint32_t>(world.size())) != kOk) {
            *error = "cannot read the world in " + pack;
            return false;
        }
        WriteWorld(file, world);
        return true;
    }

    // A world file of the tracks folder, read back (empty when there is none).
    std::vector<uint8_t> WorldBytes(const std::string& file) const {
        std::ifstream in(folder_ / "Tracks" / file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteWorld(const std::string& file, const std::vector<uint8_t>& world) {
        std::ofstream(folder_ / "Tracks" / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(world.data()), static_cast<std::streamsize>(world.size()));
    }

    void AddWorld(const std::string& file, uint32_t identifier, uint32_t kind, const std::string& name,
                  const std::string& description = "A test world") {
        WriteWorld(file, ListedRaceWorld(identifier, kind, name, description));
    }

    // The settings of a race on a world named on the command line: its computer riders, its laps and
    // its game mode (0 practice, 1 race, 2 the points mode).
    static ConfigRecord RaceSettings(uint32_t computers, uint32_t laps, uint32_t gameMode) {
        ConfigRecord config;
        config.raceOption1 = computers;
        config.raceOption2 = laps;
        config.gameMode = gameMode;
        return config;
    }
    // A script line that holds the script at `frame` until the event log shows `event`.
    std::string ScriptWaitFor(int frame, const std::string& event) const {
        return At(frame, "wait 1 " + (folder_ / "events.txt").string() + " " + event);
    }

    // Stores the settings the game starts with.
    void StoreSettings(const ConfigRecord& config) {
        plat::RegistryStore store((folder_ / "registry.store").string());
        const ConfigBytes bytes = SerializeConfigRecord(config);
        ASSERT_EQ(store.SetValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kConfigKey), "Config", plat::REG_BINARY,
                                 std::span<const uint8_t>(bytes.data(), bytes.size())),
                  plat::RegStatus::Ok);
    }
    bool SettingsStored(ConfigRecord* out) {
        plat::RegistryStore store((folder_ / "registry.store").string());
        plat::RegValue value;
        if (store.QueryValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kConfigKey), "Config", value) !=
            plat::RegStatus::Ok)
            return false;
        return ParseConfigRecord(value.data, *out);
    }

    // Runs the program with a script; the exit code, or -1 when it did not end by itself. `variables`
    // come after the run's own and so override them.
    int Run(const std::string& script, const std::string& arguments, uint32_t quitAfterFrames,
            const std::string& variables = "") {
        const int status = std::system(Command(script, arguments, quitAfterFrames, variables).c_str());
        ReadOutput();
        return WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    }
    // The shell command of a run (the script written, the last event log removed); the shell is replaced
    // by the program's launcher, so that the process the shell started is the one to wait for.
    std::string Command(const std::string& script, const std::string& arguments, uint32_t quitAfterFrames,
                        const std::string& variables = "") {
        std::ofstream(folder_ / "input.txt") << script;
        fs::remove(folder_ / "events.txt");
        return "exec env " + drivers_ + " GRAVELON_QUIT_AFTER_FRAMES=" + std::to_string(quitAfterFrames) +
            " GRAVELON_FRAME_MS=" + std::to_string(kFrameMs) + " GRAVELON_SEED=7 GRAVELON_HEADLESS=1 GRAVELON_INPUT='" +
            (folder_ / "input.txt").string() + "' GRAVELON_REGISTRY='" + (folder_ / "registry.store").string() +
            "' GRAVELON_EVENT_LOG='" + (folder_ / "events.txt").string() + "' " + variables +
            (underTimeout_ ? " timeout --foreground 900 " : " ") + launcher_ + "'" + (folder_ / "Kestrun").string() +
            "' " + (setupDialog_ ? "" : "/NOCONFIG ") + (windowed_ ? "/WINDOW " : "") + arguments + " > '" +
            (folder_ / "out.txt").string() + "' 2>&1";
    }
    // The shell command that starts the game as a player does, on the X display `display`: its set-up
    // dialog first, then a window; no input script, no fixed frame time; its settings in `registry`.
    std::string CommandOnDisplay(const std::string& display, const fs::path& registry) const {
        return "exec env -u GRAVELON_HEADLESS -u SDL_VIDEODRIVER DISPLAY=" + display +
               " SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GRAVELON_REGISTRY='" + registry.string() +
               "' GRAVELON_EVENT_LOG='" + (folder_ / "events.txt").string() + "' '" + (folder_ / "Kestrun").string() +
               "' /WINDOW > '" + (folder_ / "out.txt").string() + "' 2>&1";
    }
    void ReadOutput() {
        std::ifstream log(folder_ / "out.txt");
        output_.assign(std::istreambuf_iterator<char>(log), {});
    }

    std::vector<std::string> Events() const {
        std::vector<std::string> lines;
        std::ifstream in(folder_ / "events.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The events of one kind ("page" or "phase") in order, as their numbers.
    std::vector<int> EventsOf(const std::string& kind) const {
        std::vector<int> out;
        for (const std::string& e : Events())
            if (e.rfind(kind + " ", 0) == 0) out.push_back(std::stoi(e.substr(kind.size() + 1)));
        return out;
    }
    std::string EventText() const {
        std::string all;
        for (const std::string& e : Events()) all += e + ", ";
        return all;
    }

    // The one profile file the run saved, read back.
    bool SavedProfile(Profile* out, std::string* name = nullptr) {
        for (const auto& entry : fs::directory_iterator(userData_ / "Profiles")) {
            if (entry.path().extension() != ".prf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
            if (name) *name = entry.path().filename().string();
            return DecodeProfile(bytes.data(), bytes.size(), out);
        }
        return false;
    }

    fs::path folder_;
    fs::path userData_;  // the runs' profiles, replays and grabs
    std::string output_;
    // The drivers of the runs (as arguments of env), and what starts the program (empty: nothing).
    std::string drivers_ = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null";
    std::string launcher_;
    // Runs under `timeout`, so that a run that hangs ends by itself; false for a test that signals the
    // program itself (the process the run started is then the program's).
    bool underTimeout_ = true;
    // Shows the set-up dialog first, as a start without /NOCONFIG does.
    bool setupDialog_ = false;
    // Runs in a window (/WINDOW); false for full screen.
    bool windowed_ = true;
};

}  // namespace kes::testing
