#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/app/startup/tests/StartupFixture.h"
#include "platform/fs/tests/FileBytes.h"
#include "platform/registry/RegistryStore.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

class KestrunProgram : public testing_support::GameFolderFixture {
protected:
    struct Run {
        int status = -1;  // exit code, or -1 when the program did not exit by itself
        std::string output;
    };
    // Runs the copied program with the given variables and arguments; `timeout` ends a program that
    // would wait for ever, which counts as a failure.
    Run RunGame(const std::string& variables, const std::string& arguments) {
        const fs::path program = folder / "Kestrun";
        if (!fs::exists(program)) fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "bin" / "Kestrun", program);
        const std::string command = "env -u GRAVELON_HEADLESS SDL_AUDIODRIVER=dummy GRAVELON_REGISTRY='" +
                                    registry.string() + "' " + variables + " timeout --foreground 120 '" + program.string() +
                                    "' " + arguments + " > '" + (folder / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream log(folder / "out.txt");
        Run r;
        r.output.assign((std::istreambuf_iterator<char>(log)), {});
        r.status = WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
        return r;
    }
    static constexpr const char* kDataFileMessage = "Data File missing or corrupted !\nTry to reinstall the game";
};

// On the offscreen driver nobody can answer the set-up dialog: it takes its default answer, as with
// GRAVELON_HEADLESS=1, instead of waiting unseen for ever.
TEST_F(KestrunProgram, OffscreenDriverNeverWaitsForTheSetupDialog) {
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    const Run r = RunGame("SDL_VIDEODRIVER=offscreen GRAVELON_FRAME_MS=10 GRAVELON_QUIT_AFTER_FRAMES=20", "/WINDOW");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(registry)) << r.output;
}

// The failures a player must hear of: each shows its message and ends the run with a failure.
TEST_F(KestrunProgram, StartUpFailuresAreShownAndFailTheRun) {
    WritePack("Kestrun.dat");
    const std::string offscreen = "SDL_VIDEODRIVER=offscreen GRAVELON_FRAME_MS=10 GRAVELON_QUIT_AFTER_FRAMES=5 ";
    Run r = RunGame(offscreen, "/NOCONFIG /WINDOW");  // no Tracks.dat
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(kDataFileMessage), std::string::npos) << r.output;

    WritePack("Tracks.dat");
    std::ofstream(folder / "blocker") << "a file where the settings folder should be";
    r = RunGame(offscreen + "GRAVELON_REGISTRY='" + (folder / "blocker" / "halvex" / "registry").string() + "'",
                "/NOCONFIG /WINDOW");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("The game's settings cannot be stored:"), std::string::npos) << r.output;

    // A link at the settings store's lock is never followed: nothing is made where it points.
    fs::remove(folder / "registry.store.lock");
    fs::create_symlink(folder / "elsewhere", folder / "registry.store.lock");
    r = RunGame(offscreen, "/NOCONFIG /WINDOW");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("The game's settings cannot be stored:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the registry store's lock " + registry.string() + ".lock is a symbolic link; it is not followed"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(folder / "elsewhere")) << r.output;
    EXPECT_TRUE(fs::is_symlink(folder / "registry.store.lock"));
    fs::remove(folder / "registry.store.lock");

    for (const char* frames : {"sixty", "12x", "-1"}) {
        r = RunGame(std::string("SDL_VIDEODRIVER=offscreen GRAVELON_QUIT_AFTER_FRAMES=") + frames, "/NOCONFIG /WINDOW");
        EXPECT_EQ(r.status, 2) << frames << "\n" << r.output;
        EXPECT_NE(r.output.find("GRAVELON_QUIT_AFTER_FRAMES"), std::string::npos) << r.output;
    }
}

// An automated run whose input script cannot be read or understood ends at once, saying so, with a
// failure: not a game left at its menus waiting for input that never comes (given frames to quit after,
// such a game would end with 0 instead).
TEST_F(KestrunProgram, AnUnusableInputScriptEndsTheRunAtOnce) {
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    std::ofstream(folder / "garbled.txt") << "1 fly away\n";
    const struct {
        fs::path script;
        std::string line;
    } cases[] = {{folder / "missing.txt", "Input script " + (folder / "missing.txt").string() + " cannot be read"},
                 {folder / "garbled.txt", "Input script " + (folder / "garbled.txt").string() + ":"},
                 {folder, "Input script " + folder.string()}};
    for (const auto& c : cases) {
        const Run r = RunGame("GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen GRAVELON_FRAME_MS=10 "
                              "GRAVELON_QUIT_AFTER_FRAMES=50 GRAVELON_INPUT='" + c.script.string() + "'",
                              "/NOCONFIG /WINDOW");
        EXPECT_EQ(r.status, 2) << c.script << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    }
}

// /NOMENU asks for a world with the open-file chooser; nobody answers it in a run without a display,
// so it counts as cancelled and the game ends in order (without frames to quit after, a game that
// started would run until the timeout).
TEST_F(KestrunProgram, NoMenuWithoutAnAnswerEndsInOrder) {
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    const Run r = RunGame("SDL_VIDEODRIVER=offscreen", "/NOCONFIG /WINDOW /NOMENU");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(registry)) << r.output;  // the settings were saved on the way out
}

// A mistyped /TRACKFOLDER makes no tree of folders: only a last folder whose parent exists is made.
TEST_F(KestrunProgram, TrackFolderCreatesOnlyItsLastLevel) {
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    const std::string offscreen = "SDL_VIDEODRIVER=offscreen GRAVELON_FRAME_MS=10 GRAVELON_QUIT_AFTER_FRAMES=3 ";
    Run r = RunGame(offscreen, "/NOCONFIG /WINDOW /TRACKFOLDER '" + (folder / "typo" / "deeper" / "Tracks").string() + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(folder / "typo")) << r.output;
    r = RunGame(offscreen, "/NOCONFIG /WINDOW /TRACKFOLDER '" + (folder / "My Tracks").string() + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_directory(folder / "My Tracks")) << r.output;
}

// The first start moves an older build's player files to a user data folder on another file system:
// each is copied whole into a new file of its own there before it takes its name, keeping its mode and
// date. A user's file under a name such a copy once had stays as it was, and a link standing there is
// never written through (the file outside the data folder it points to stays as it was).
TEST_F(KestrunProgram, TheFirstStartMovesPlayerFilesAcrossFileSystemsTouchingNoOtherFile) {
    struct stat here {}, shm {};
    if (::stat(folder.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    const fs::path home = fs::path("/dev/shm") / ("gravelon_first_start_" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path profiles = home / "gravelon" / "Profiles";
    fs::create_directories(profiles);
    const auto write = plat::test::WriteBytes;
    const auto read = plat::test::ReadBytes;
    write(folder / "Profiles" / "bob.prf", "bob as the old build left him");
    write(folder / "Profiles" / "anna.prf", "anna as the old build left her");
    ASSERT_EQ(::chmod((folder / "Profiles" / "bob.prf").c_str(), 0600), 0);
    const time_t newYear2020 = 1577836800;
    const timespec dated[2] = {{newYear2020, 0}, {newYear2020, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "Profiles" / "bob.prf").c_str(), dated, 0), 0);
    write(profiles / "bob.prf.moving", "the user's own bob.prf.moving");
    write(folder / "outside.txt", "a file outside the data folder");
    fs::create_symlink(folder / "outside.txt", profiles / "anna.prf.moving");

    const Run r = RunGame("SDL_VIDEODRIVER=offscreen GRAVELON_FRAME_MS=10 GRAVELON_QUIT_AFTER_FRAMES=3 XDG_DATA_HOME='" +
                              home.string() + "'",
                          "/NOCONFIG /WINDOW");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Kestrun: moved 2 file(s) from "), std::string::npos) << r.output;
    EXPECT_EQ(read(profiles / "bob.prf"), "bob as the old build left him");
    struct stat bob {};
    ASSERT_EQ(::stat((profiles / "bob.prf").c_str(), &bob), 0);
    EXPECT_EQ(bob.st_mode & 07777, 0600u);
    EXPECT_EQ(bob.st_mtim.tv_sec, newYear2020);
    EXPECT_EQ(read(profiles / "anna.prf"), "anna as the old build left her");
    EXPECT_FALSE(fs::is_symlink(profiles / "anna.prf"));
    EXPECT_EQ(read(profiles / "bob.prf.moving"), "the user's own bob.prf.moving");
    EXPECT_TRUE(fs::is_symlink(profiles / "anna.prf.moving"));
    EXPECT_EQ(read(folder / "outside.txt"), "a file outside the data folder");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(profiles)) names.insert(entry.path().filename().string());
    names.erase(".prf");  // the unnamed player's profile, saved on the way out
    EXPECT_EQ(names, (std::set<std::string>{"anna.prf", "anna.prf.moving", "bob.prf", "bob.prf.moving"})) << "nothing else left";
    EXPECT_FALSE(fs::exists(folder / "Profiles" / "bob.prf"));
    fs::remove_all(home);
}

// The real program, headless, in a game folder of its own (a copy of the binary: the game folder is
// the program's folder).
TEST_F(KestrunProgram, RunsSixtyFramesGrabsTheScreenAndSavesTheSettings) {
    WritePack("Kestrun.dat");
    WritePack("Tracks.dat");
    const fs::path program = folder / "Kestrun";
    fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "bin" / "Kestrun", program);
    const fs::path script = folder / "input.txt";
    std::ofstream(script) << "# the grab key\n10 key F12 down\n12 key F12 up\n";
    const std::string command = "GRAVELON_QUIT_AFTER_FRAMES=60 GRAVELON_FRAME_MS=10 GRAVELON_HEADLESS=1 "
                                "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy GRAVELON_INPUT='" +
                                script.string() + "' GRAVELON_REGISTRY='" + registry.string() + "' '" +
                                program.string() + "' /NOCONFIG /WINDOW > '" + (folder / "out.txt").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(folder / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(log)), {});
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // Headless the null output device is there: no "no audio device" message.
    EXPECT_EQ(output.find("Can't find any audio device"), std::string::npos) << output;
    const fs::path grab = userData / "Grabs" / "PIC0000.BMP";
    ASSERT_TRUE(fs::exists(grab)) << output;
    EXPECT_EQ(fs::file_size(grab), 54u + 480u * 640u * 3u);
    EXPECT_FALSE(fs::exists(userData / "Grabs" / "PIC0001.BMP"));
    std::ifstream bmp(grab, std::ios::binary);
    char magic[2] = {};
    bmp.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    setenv("GRAVELON_REGISTRY", registry.c_str(), 1);
    plat::ReloadEnv();
    plat::RegistryStore store = plat::RegistryStore::Default();
    plat::RegValue value;
    ASSERT_EQ(store.QueryValue(plat::RegKeyPath(plat::kHKeyLocalMachine, "Software\\Halvex\\Gravelon"), "Config", value),
              plat::RegStatus::Ok);
    ASSERT_EQ(value.data.size(), 320u);
    EXPECT_EQ(value.data[4], 2);  // the language of this run
}

// scripts/play on a machine without a display says so plainly at once and fails, before it installs
// or builds anything, instead of starting a game no one can see. A headless run needs an input script
// to end it, so GRAVELON_HEADLESS (set by the test script) alone does not make it run.
TEST(PlayScript, SaysPlainlyThatThereIsNoDisplay) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u GRAVELON_QUIT_AFTER_FRAMES -u GRAVELON_INPUT timeout --foreground 60 '" +
                                std::string(GRAVELON_SOURCE_DIR) + "/scripts/play' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("there is no display to show the game on"), std::string::npos) << output;
}

// scripts/play and then scripts/test build the game's sources once: both configure build/ with the
// same options (so the second configure changes nothing and ninja finds the game built), and the
// player's script builds the programs the README shows (the target programs), not the tests. The scripts run in a copy of the
// tree's scripts with cmake, ctest and the package set-up replaced by stand-ins that note their
// arguments.
TEST(PlayScript, ConfiguresTheBuildFolderAsTheTestScriptDoes) {
    const fs::path root = fs::path(::testing::TempDir()) / ("play_then_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "tools");
    fs::create_directories(root / "build" / "bin");
    for (const char* script : {"play", "test", "common.sh"})
        fs::copy_file(fs::path(GRAVELON_SOURCE_DIR) / "scripts" / script, root / "scripts" / script);
    const fs::path calls = root / "calls.txt";
    const auto standIn = [&](const fs::path& file, const std::string& name) {
        std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls.string() << "'\n";
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
    };
    standIn(root / "scripts" / "setup", "setup");
    standIn(root / "tools" / "cmake", "cmake");
    standIn(root / "tools" / "ctest", "ctest");
    const std::string environment = "env -u DISPLAY -u WAYLAND_DISPLAY PATH='" + (root / "tools").string() +
                                    ":/usr/bin:/bin' GRAVELON_SKIP_SANITIZE=1 GRAVELON_QUIT_AFTER_FRAMES=1 ";
    for (const char* script : {"play", "test"}) {
        const std::string command = environment + "timeout --foreground 60 bash '" + (root / "scripts" / script).string() + "' > '" +
                                    (root / "out.txt").string() + "' 2>&1";
        std::ifstream out(root / "out.txt");
        EXPECT_EQ(std::system(command.c_str()), 0) << script << "\n" << std::string(std::istreambuf_iterator<char>(out), {});
    }
    std::vector<std::string> configures, builds;
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("cmake -S ", 0) == 0) configures.push_back(line);
        if (line.rfind("cmake --build ", 0) == 0) builds.push_back(line);
    }
    ASSERT_EQ(configures.size(), 2u) << "one configure from each script";
    EXPECT_EQ(configures[0], configures[1]) << "the scripts configure build/ with different options";
    EXPECT_NE(configures[0].find(" -B " + (root / "build").string() + " "), std::string::npos) << configures[0];
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].substr(builds[0].find(" --target ")), " --target programs") << builds[0];
    EXPECT_EQ(builds[1].find(" --target "), std::string::npos) << "the test script builds everything: " << builds[1];
    if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
}  // namespace kes
