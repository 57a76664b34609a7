// The QV program itself, started headless: it loads the plug-ins beside it (here: of a test folder),
// quits in order after the frames asked for, and shows its window with four viewports drawing a world.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/frontend/flow/tests/ChildProcess.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/tests/FileSizeLimit.h"
#include "platform/fs/tests/Leftovers.h"

namespace {

namespace fs = std::filesystem;
using plat::test::EndedProcess;
using plat::test::NamesIn;

struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun RunQv(const std::string& args, const std::string& env) {
    const std::string command = env + " " + QV_PROGRAM + " " + args + " 2>&1";
    ProgramRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class QvProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qvprog_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "plugins");
        env = "GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null "
              "GRAVELON_REGISTRY=" + (dir / "registry").string() + " GRAVELON_QUIT_AFTER_FRAMES=4";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string env;
};

TEST_F(QvProgram, StartsHeadlessLoadsThePluginsAndQuitsCleanly) {
    for (const char* name : {"a_land.qv", "b_objt.qv"})
        fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / name, dir / "plugins" / name);
    const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(), env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Wrong plugin"), std::string::npos) << r.output;
    // The welcome dialog was due (no "DialogOnce"): headless it is closed at once, and the key exists now.
    std::ifstream reg(dir / "registry");
    const std::string text((std::istreambuf_iterator<char>(reg)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Editor"), std::string::npos) << text;
}

// A symbolic link at the settings store's lock is never followed: QV says why it keeps no settings,
// and nothing is made where the link points.
TEST_F(QvProgram, ALinkAtTheSettingsLockIsNeverFollowed) {
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    fs::create_symlink(dir / "elsewhere", dir / "registry.lock");
    const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(), env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("QV: the settings store cannot be used: the registry store's lock " +
                            (dir / "registry.lock").string() + " is a symbolic link; it is not followed"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(dir / "registry.lock"));
    EXPECT_FALSE(fs::exists(dir / "registry"));
}

// The window is drawn with the device chosen from the display modes the system reports; a video system
// that cannot start ends the editor with the framework's box instead of running on unseen.
TEST_F(QvProgram, ChoosesItsDisplayBeforeDrawingAndEndsWithoutOne) {
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    const fs::path log = dir / "events.log";
    ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_EVENT_LOG=" + log.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(log);
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(events.rfind("display Primary Display Driver, OpenGL, windowed at ", 0), 0u) << events;

    r = RunQv("--plugins " + (dir / "plugins").string(), env + " SDL_VIDEODRIVER=no_such_driver");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("QV: Generic application error.\n\nEnable debug output for detailed information."
                            "\n\nThis sample will now exit."),
              std::string::npos)
        << r.output;
}

TEST_F(QvProgram, WithoutPluginsItEndsWithAFailure) {
    const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(), env);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("no plug-in"), std::string::npos) << r.output;
}

TEST_F(QvProgram, UnknownOptionsAreRefused) {
    const ProgramRun r = RunQv("--bogus", env);
    EXPECT_EQ(r.status, 2);
}

// The lines of an event log that begin with `prefix`.
std::vector<std::string> LinesStarting(const fs::path& log, const std::string& prefix) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// Every panel opened is named in the event log as it first shows: one that takes the place of the
// panel before it too, and a plug-in's panel opened a second time.
TEST_F(QvProgram, TheEventLogNamesEveryPanelOpened) {
    // By name: the commands 8000 Landscape, 8001 Object, 8002 Sound.
    for (const char* name : {"landscape.qv", "object.qv", "tessil.qv"})
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    std::ofstream(dir / "panels.txt") << "2 command 8001\n4 command 8000\n6 command 8002\n8 command 8001\n";
    const fs::path log = dir / "events.log";
    const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(),
                               env + " GRAVELON_QUIT_AFTER_FRAMES=12 GRAVELON_EVENT_LOG=" + log.string() +
                                   " GRAVELON_INPUT=" + (dir / "panels.txt").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(LinesStarting(log, "panel "),
              (std::vector<std::string>{"panel Object", "panel Landscape", "panel Sound", "panel Object"}));
}

// Pixel (x, y) of a 24-bit bottom-up BMP as red, green, blue.
std::array<int, 3> Pixel(const std::vector<uint8_t>& bmp, int x, int y) {
    const uint32_t offset = plat::LoadU32(&bmp[10]);
    const int32_t w = plat::LoadI32(&bmp[18]), h = plat::LoadI32(&bmp[22]);
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const size_t at = offset + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3;
    return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

TEST_F(QvProgram, ScreenshotShowsFourViewportsDrawingTheWorld) {
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "draw_test.qv", dir / "plugins" / "draw_test.qv");
    const fs::path shot = dir / "shot.bmp";
    // A file of the user's under a name like a temporary one's is not touched.
    std::ofstream(dir / "shot.bmp.tmp") << "the user's";
    // A new world shows empty views until it is changed or saved: saved first, it is drawn.
    std::ofstream(dir / "save.txt") << "1 files " << (dir / "w.wld").string() << "\n1 command 40094\n";
    const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string() + " --screenshot " + shot.string(),
                               env + " GRAVELON_INPUT=" + (dir / "save.txt").string());
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(fs::exists(dir / "w.wld")) << r.output;
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream users(dir / "shot.bmp.tmp");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(users)), std::istreambuf_iterator<char>()), "the user's");
    ASSERT_GT(bmp.size(), 54u);
    ASSERT_EQ(plat::LoadI32(&bmp[18]), 800);
    ASSERT_EQ(plat::LoadI32(&bmp[22]), 600);
    // The 2 x 2 grid fills the 571 pixels left of the panel between toolbar and status bar.
    struct Probe {
        int x, y;
        std::array<int, 3> rgb;
    };
    const Probe probes[] = {{140, 180, {255, 0, 0}}, {430, 180, {0, 255, 0}}, {140, 450, {0, 0, 255}},
                            {430, 450, {255, 255, 0}}, {30, 120, {255, 0, 0}}, {560, 560, {255, 255, 0}}};
    for (const Probe& p : probes) EXPECT_EQ(Pixel(bmp, p.x, p.y), p.rgb) << p.x << "," << p.y;
    // A grey line runs round each viewport, two pixels wide between two of them.
    for (auto [x, y] : {std::pair{284, 180}, std::pair{285, 180}, std::pair{140, 311}, std::pair{430, 312}, std::pair{0, 450}}) {
        const auto px = Pixel(bmp, x, y);
        EXPECT_TRUE(px[0] == px[1] && px[1] == px[2] && px[0] > 90 && px[0] < 170) << x << "," << y << ": " << px[0];
    }
    // The frame each viewport keeps and the panel are not painted by the plug-in.
    for (auto [x, y] : {std::pair{3, 300}, std::pair{680, 300}, std::pair{700, 590}}) {
        const auto px = Pixel(bmp, x, y);
        EXPECT_FALSE(px == (std::array<int, 3>{255, 0, 0}) || px == (std::array<int, 3>{0, 0, 255}) ||
                     px == (std::array<int, 3>{255, 255, 0}))
            << x << "," << y;
    }
}

// A screenshot that cannot be written fails the run, saying why, and leaves no temporary file behind; a
// folder in its place is refused before the editor starts.
TEST_F(QvProgram, AScreenshotThatCannotBeWrittenFailsTheRunNamingTheCause) {
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "draw_test.qv", dir / "plugins" / "draw_test.qv");
    fs::create_directories(dir / "shots" / "folder.bmp");
    const fs::path missing = dir / "no such folder" / "shot.bmp", folder = dir / "shots" / "folder.bmp";
    const struct {
        fs::path shot;
        int status;
        std::string said;
    } cases[] = {{missing, 1, "QV: the screenshot could not be written to " + missing.string() + ": No such file or directory\n"},
                 {folder, 2, "QV: refusing to write " + folder.string() + ": it is a folder, not a file\n"}};
    for (const auto& c : cases) {
        const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string() + " --screenshot '" + c.shot.string() + "'", env);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(dir / "no such folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shots"), fs::directory_iterator{}), 1);
}

// A frame count that is not a number is refused at once instead of running without end.
TEST_F(QvProgram, UnusableFrameCountIsRefused) {
    for (const char* value : {"sixty", "-4", "4x"}) {
        const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(),
                                   env + " GRAVELON_QUIT_AFTER_FRAMES='" + value + "' timeout --foreground 60");
        EXPECT_EQ(r.status, 2) << value << "\n" << r.output;
        EXPECT_NE(r.output.find("GRAVELON_QUIT_AFTER_FRAMES"), std::string::npos) << r.output;
    }
}

// QV started in the background with the test folder's plug-ins, `args` and more variables of the
// environment, sent `sig` once its event log holds a line beginning with `when`; what it left once it
// ended.
struct SignalledRun {
    bool logged = false;  // the line came before QV ended by itself
    bool ended = false;   // QV ended within a minute of the signal
    int status = 0;
    std::string output, events;
};

SignalledRun SignalQvWhenLogged(const fs::path& dir, const std::string& args, const std::string& moreEnv,
                                const std::string& when, int sig) {
    const fs::path log = dir / "events.log", out = dir / "out.txt";
    fs::remove(log);
    const std::string command = "exec env GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null "
                                "GRAVELON_REGISTRY=" + (dir / "registry").string() + " GRAVELON_EVENT_LOG=" + log.string() + " " +
                                moreEnv + " " + QV_PROGRAM + " --plugins " + (dir / "plugins").string() + " " + args + " > " + out.string() + " 2>&1";
    SignalledRun r;
    kes::testing::ChildProcess qv;
    // SIGHUP as the system's default has it, whether or not the test itself runs under nohup.
    if (!qv.StartWith([&] {
            signal(SIGHUP, SIG_DFL);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        }))
        return r;
    const auto readEvents = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!r.logged && qv.Running() && std::chrono::steady_clock::now() < deadline) {
        const std::string events = readEvents();
        r.logged = events.rfind(when, 0) == 0 || events.find("\n" + when) != std::string::npos;
        if (!r.logged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sent only while QV runs: a QV that ended by itself is no longer there to signal.
    r.logged = r.logged && qv.Signal(sig);
    r.ended = r.logged && qv.Ended(60);
    qv.End(0);
    r.status = qv.WaitStatus();
    std::ifstream in(out);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    r.events = readEvents();
    return r;
}

// The milliseconds between the signal and the end that the event log's line beginning with `prefix`
// states (-1 when there is none).
long MillisecondsLogged(const std::string& events, const std::string& prefix) {
    const size_t at = events.find(prefix);
    return at == std::string::npos ? -1 : std::atol(events.c_str() + at + prefix.size());
}

// SIGTERM, SIGINT or SIGHUP (its terminal closed) at any moment of start-up or while QV waits for input:
// it ends in order at once, with 128 + the signal and without writing anything. The busy test plug-in takes three seconds to be
// taken down: QV does not wait for it (the watchdog would have ended it). (Inside modal dialogs and
// choosers, which only a display shows, the bare X server's test sends it.)
TEST_F(QvProgram, ASignalEndsQvInOrderDuringStartUpAndWhenIdle) {
    for (const char* name : {"a_land.qv", "b_objt.qv"})
        fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / name, dir / "plugins" / name);
    // A world to open after start-up; a signal that came before is not kept waiting for it.
    std::ofstream(dir / "save.txt") << "1 files " << (dir / "w.wld").string() << "\n1 command 40094\n";
    ASSERT_EQ(RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "save.txt").string()).status, 0);
    ASSERT_TRUE(fs::exists(dir / "w.wld"));
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "busy_test.qv", dir / "plugins" / "busy_test.qv");
    // A world with the busy plug-in's chunk, which takes it three seconds to read: start-up does not get
    // back to look meanwhile, and must not be left to the watchdog.
    std::ofstream(dir / "save_slow.txt") << "1 files " << (dir / "slow.wld").string() << "\n1 command 40094\n";
    ASSERT_EQ(RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "save_slow.txt").string()).status, 0);
    ASSERT_TRUE(fs::exists(dir / "slow.wld"));
    struct Moment {
        const char* name;
        const char* when;  // the event log's line after which the signal is sent
        int sig;
        const char* world = "w.wld";
    };
    for (const Moment& m : {Moment{"start-up, the window just up", "display ", SIGTERM},
                            Moment{"start-up, the window just up", "display ", SIGINT},
                            Moment{"start-up, reading a world's slow chunk", "reading a slow chunk", SIGTERM, "slow.wld"},
                            Moment{"idle", "ready", SIGTERM},
                            Moment{"start-up, the window just up", "display ", SIGHUP},
                            Moment{"its first frame drawn", "ready", SIGHUP}}) {
        SCOPED_TRACE(std::string(m.name) + ", " + strsignal(m.sig));
        const SignalledRun r = SignalQvWhenLogged(dir, (dir / m.world).string(), "", m.when, m.sig);
        ASSERT_TRUE(r.logged) << r.output << r.events;
        ASSERT_TRUE(r.ended) << r.output << r.events;
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + m.sig) << r.status << "\n" << r.output;
        EXPECT_NE(r.output.find("QV: ended on a signal; the world was not saved"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("still busy"), std::string::npos) << "ended by the watchdog\n" << r.output;
        const long waited = MillisecondsLogged(r.events, "ended in order ");
        std::printf("%s: ended in order %ld ms after the signal\n", m.name, waited);
        EXPECT_GE(waited, 0) << r.events;
    }
}

// The bytes of a file and which file it is (its inode): a file replaced by another, even with the same
// bytes, is no longer the user's.
struct FileIdentity {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const fs::path& path) {
    FileIdentity id;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) id.inode = st.st_ino;
    std::ifstream in(path, std::ios::binary);
    id.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return id;
}

// Save As writes the file chosen and no other: a name typed in capitals beside a world of the same
// letters in lower case is a new file, and an existing world other than the one open is replaced only
// after a yes to the question (headless, unanswered, it is no); a name typed without ".wld" is that
// world, asked about too, not a second file "mytrack.WLD". What is replaced is replaced through a
// temporary file of QV's own: a user's file under the name earlier versions gave theirs stays, and a
// leftover of an ended earlier run is cleared.
TEST_F(QvProgram, SaveAsWritesTheFileChosenAndAsksBeforeReplacingAnother) {
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    const fs::path tracks = dir / "tracks", users = tracks / "mytrack.wld";
    fs::create_directories(tracks);
    std::ofstream(users) << "the user's own world";
    std::ofstream(tracks / "mytrack.wld.saving") << "the user's too";
    const pid_t ended = EndedProcess();
    const std::string leftover = ".mytrack.wld." + std::to_string(ended) + "-Ab3xYz.part";
    std::ofstream(tracks / leftover) << "half a world";
    const FileIdentity before = IdentityOf(users), saving = IdentityOf(tracks / "mytrack.wld.saving");
    const std::string question = "Save the current world: " + users.string() + " already exists.\nDo you want to replace it?\n";
    struct Case {
        const char* name;
        std::string script;
        bool replaced;          // mytrack.wld is replaced by the world
        const char* newWorld;   // a new file written, or none
        bool printed;           // the question printed (unanswered by the script)
    };
    const std::string chooseUsers = "1 files " + users.string() + "\n";
    const std::string typeMyTrack = "1 files " + (tracks / "mytrack").string() + "\n";
    for (const Case& c : {Case{"MyTrack.wld typed beside mytrack.wld", "1 files " + (tracks / "MyTrack.wld").string() + "\n1 command 40094\n", false, "MyTrack.wld", false},
                          Case{"mytrack typed, answered no", typeMyTrack + "1 box no\n1 command 40094\n", false, nullptr, false},
                          Case{"mytrack typed, unanswered", typeMyTrack + "1 command 40094\n", false, nullptr, true},
                          Case{"mytrack.wld chosen, answered no", chooseUsers + "1 box no\n1 command 40094\n", false, nullptr, false},
                          Case{"mytrack.wld chosen, unanswered", chooseUsers + "1 command 40094\n", false, nullptr, true},
                          Case{"mytrack.wld chosen, answered yes", chooseUsers + "1 box yes\n1 command 40094\n", true, nullptr, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(tracks / "MyTrack.wld");
        std::ofstream(dir / "saveas.txt") << c.script;
        const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "saveas.txt").string());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("never asked for"), std::string::npos) << "the answer was asked for\n" << r.output;
        EXPECT_EQ(r.output.find(question) != std::string::npos, c.printed) << r.output;
        if (c.replaced) {
            EXPECT_NE(IdentityOf(users), before);
            EXPECT_EQ(IdentityOf(users).bytes.rfind("QVED", 0), 0u);
        } else {
            EXPECT_EQ(IdentityOf(users), before);
        }
        std::set<std::string> names = {"mytrack.wld", "mytrack.wld.saving"};
        if (c.newWorld) {
            EXPECT_EQ(IdentityOf(tracks / c.newWorld).bytes.rfind("QVED", 0), 0u);
            names.insert(c.newWorld);
        }
        if (!c.replaced) names.insert(leftover);  // cleared by the write that replaces mytrack.wld
        EXPECT_EQ(NamesIn(tracks), names);
        EXPECT_EQ(IdentityOf(tracks / "mytrack.wld.saving"), saving);
    }
}

// A world opened through a symbolic link (link.wld -> real/real.wld), edited (fog switched on) and saved
// with File > Save is written where the link points: real.wld holds the edit and link.wld is still the
// link. Save As onto a link to the open world does the same, without the question (it is the open
// world). No temporary file is left in either folder.
TEST_F(QvProgram, AWorldSavedThroughALinkIsWrittenWhereTheLinkPoints) {
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    const fs::path real = dir / "real" / "real.wld", link = dir / "link.wld";
    fs::create_directories(real.parent_path());
    std::ofstream(dir / "make.txt") << "1 files " << real.string() << "\n1 command 40094\n";
    ASSERT_EQ(RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "make.txt").string()).status, 0);
    fs::create_symlink("real/real.wld", link);
    const std::string plain = IdentityOf(real).bytes;
    ASSERT_EQ(plain.rfind("QVED", 0), 0u);
    const std::string fogOn = "2 command 40098\n";
    struct Case {
        const char* name;
        std::string opened;
        std::string script;
    };
    const Case cases[] = {
        {"File > Save of the world opened as link.wld", link.string(), fogOn + "3 command 40016\n"},
        {"Save As onto link.wld, a link to the open world", real.string(),
         fogOn + "3 files " + link.string() + "\n3 command 40094\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(real, std::ios::binary) << plain;
        std::ofstream(dir / "edit.txt") << c.script;
        const ProgramRun r = RunQv("--plugins " + (dir / "plugins").string() + " " + c.opened,
                                   env + " GRAVELON_QUIT_AFTER_FRAMES=8 GRAVELON_INPUT=" + (dir / "edit.txt").string());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("never asked for"), std::string::npos) << r.output;
        const std::string saved = IdentityOf(real).bytes;
        EXPECT_EQ(saved.rfind("QVED", 0), 0u);
        EXPECT_NE(saved, plain) << "the edit is not in the world the link names";
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), "real/real.wld");
        EXPECT_EQ(NamesIn(real.parent_path()), std::set<std::string>{"real.wld"});
        EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"edit.txt", "link.wld", "make.txt", "plugins", "real", "registry",
                                                       "registry.lock"}));
    }
}

// --screenshot replaces only a picture: never the world given, in any spelling, nor another world, a
// pack, a text file or a folder. QV says so in one line and ends with a failure before it starts, and
// every file is as it was. Another letter case names another file: that one is written.
TEST_F(QvProgram, AScreenshotNeverReplacesTheWorldOrAFileOfAnotherKind) {
    const std::string name = dir.filename().string();
    std::string world("QVED\x10\0\0\0HEAD", 12);
    std::ofstream(dir / "w.wld", std::ios::binary) << world << "the user's world";
    std::ofstream(dir / "other.wld", std::ios::binary) << world << "another world";
    std::ofstream(dir / "Tracks.dat", std::ios::binary) << std::string("PACK\0\0\0\1", 8) << "a pack";
    std::ofstream(dir / "notes.txt") << "the user's notes";
    fs::create_symlink("w.wld", dir / "link.bmp");
    fs::create_hard_link(dir / "w.wld", dir / "hard.bmp");
    fs::create_directories(dir / "folder.bmp");
    std::map<std::string, FileIdentity> before;
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.is_directory()) before[e.path().filename().string()] = IdentityOf(e.path());
    const std::set<std::string> names = NamesIn(dir);
    const std::string opened = "it is the world opened, w.wld (name another file)";
    const std::string notAPicture = "it is not a picture, and --screenshot replaces only a picture";
    struct Case {
        std::string args;
        std::string shot;  // the file refused
        std::string why;
    };
    const Case cases[] = {
        {"--screenshot w.wld w.wld", "w.wld", opened},
        {"--screenshot ./w.wld w.wld", "./w.wld", opened},
        {"--screenshot ../" + name + "/w.wld w.wld", "../" + name + "/w.wld", opened},
        {"w.wld --screenshot link.bmp", "link.bmp", opened},
        {"w.wld --screenshot hard.bmp", "hard.bmp", opened},
        {"--screenshot w.wld", "w.wld", notAPicture},
        {"--screenshot other.wld w.wld", "other.wld", notAPicture},
        {"--screenshot Tracks.dat", "Tracks.dat", notAPicture},
        {"--screenshot notes.txt", "notes.txt", notAPicture},
        {"--screenshot folder.bmp", "folder.bmp", "it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = RunQv(c.args, "cd '" + dir.string() + "' && " + env);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, "QV: refusing to write " + c.shot + ": " + c.why + "\n");
        for (const auto& [file, identity] : before) EXPECT_EQ(IdentityOf(dir / file), identity) << file;
        EXPECT_EQ(NamesIn(dir), names);
    }
    // W.wld is not w.wld: the picture is written there, and w.wld is the user's still.
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    const ProgramRun r = RunQv("--plugins plugins --screenshot W.wld", "cd '" + dir.string() + "' && " + env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(IdentityOf(dir / "W.wld").bytes.rfind("BM", 0), 0u);
    EXPECT_EQ(IdentityOf(dir / "w.wld"), before["w.wld"]);
}

// A world saved in the session under the picture's name is not replaced by it when the editor ends:
// QV says why and ends with a failure, and the world is whole. An old picture there is replaced.
TEST_F(QvProgram, AWorldSavedUnderTheScreenshotsNameIsKept) {
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    std::ofstream(dir / "save.txt") << "1 files " << (dir / "s.wld").string() << "\n1 command 40094\n";
    ProgramRun r = RunQv("--plugins " + (dir / "plugins").string() + " --screenshot " + (dir / "s.wld").string(),
                         env + " GRAVELON_INPUT=" + (dir / "save.txt").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "QV: refusing to write " + (dir / "s.wld").string() + ": it is the world opened, " +
                            (dir / "s.wld").string() + " (name another file)\n");
    EXPECT_EQ(IdentityOf(dir / "s.wld").bytes.rfind("QVED", 0), 0u);

    std::ofstream(dir / "old.bmp") << "BM an old picture";
    r = RunQv("--plugins " + (dir / "plugins").string() + " --screenshot " + (dir / "old.bmp").string(), env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(IdentityOf(dir / "old.bmp").bytes.size(), 800u * 600u * 3u);
}

// A save, an export or a dump that fails (a full disk, a folder that is not there) fails the run: QV
// ends in order, its last line says which failed, and it ends with exit code 1. The world that was
// there is kept as it was, the same file.
TEST_F(QvProgram, AFailedSaveOrExportEndsTheRunWithAFailureSayingWhich) {
    // By name: the commands 8000 Landscape, 8001 Track.
    for (const char* name : {"landscape.qv", "morvik.qv"}) fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    const fs::path world = dir / "w.wld", missing = dir / "nowhere";
    std::ofstream(dir / "save.txt") << "1 files " << world.string() << "\n1 command 40094\n";
    ASSERT_EQ(RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "save.txt").string()).status, 0);
    const FileIdentity before = IdentityOf(world);
    // The world and the landscape exported are megabytes long; QV's settings and the dump are not.
    constexpr rlim_t kFullDisk = 1 << 20;
    ASSERT_GT(before.bytes.size(), kFullDisk);
    const std::string exportLand = "2 command 8000\n4 files " + (dir / "land.txt").string() + "\n4 press 1008\n";
    // The track's panel is switched on (its Activate box) before its Dump.
    const std::string dumpTrack = "2 command 8001\n4 press 1001\n6 files " + (missing / "track.txt").string() + "\n6 press 1014\n";
    struct Case {
        const char* name;
        std::string script;
        bool diskFull;
        std::string last;  // QV's last line
        std::string args;  // more of QV's arguments
    };
    const Case cases[] = {
        {"Save onto the open world, the disk full", "2 command 40016\n", true, "the save of " + world.string()},
        {"Save As into a folder that is not there", "2 files " + (missing / "x.wld").string() + "\n2 command 40094\n", false,
         "the save of " + (missing / "x.wld").string()},
        {"the landscape exported, the disk full", exportLand, true, "the export to " + (dir / "land.txt").string()},
        {"the track dumped into a folder that is not there", dumpTrack, false, "the export to " + (missing / "track.txt").string()},
        {"the track dumped, then the world saved on a full disk", dumpTrack + "8 command 40016\n", true,
         "the export to " + (missing / "track.txt").string() + " and the save of " + world.string()},
        {"Save As into a folder that is not there, and the screenshot", "2 files " + (missing / "x.wld").string() + "\n2 command 40094\n",
         false, "the save of " + (missing / "x.wld").string() + " and the screenshot to " + (missing / "shot.bmp").string(),
         "--screenshot " + (missing / "shot.bmp").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "fail.txt") << c.script;
        ProgramRun r;
        {
            std::optional<plat::test::FileSizeLimit> full;
            if (c.diskFull) full.emplace(kFullDisk);
            r = RunQv("--plugins " + (dir / "plugins").string() + " " + c.args + " " + world.string(),
                      env + " GRAVELON_QUIT_AFTER_FRAMES=12 GRAVELON_INPUT=" + (dir / "fail.txt").string());
        }
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string last = "QV: " + c.last + " failed\n";
        EXPECT_TRUE(r.output.size() >= last.size() && r.output.compare(r.output.size() - last.size(), last.size(), last) == 0)
            << "the last line is not\n" << last << r.output;
        EXPECT_EQ(r.output.find("never asked for"), std::string::npos) << r.output;
        EXPECT_EQ(IdentityOf(world), before);
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_FALSE(fs::exists(dir / "land.txt"));
    }
}

// SIGTERM while a save is under way (the busy plug-in takes three seconds to write its chunk once a
// height scale was broadcast, as "Scale Z" does): QV ends in order at once, says the world was not
// saved, and the folder is as it was: the world opened whole and the same file, no temporary file, no
// new world.
TEST_F(QvProgram, ASignalDuringASaveLeavesTheFolderAsItWasAndSaysSo) {
    // The world is made without the busy plug-in, so that opening it takes no time.
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / "a_land.qv", dir / "plugins" / "a_land.qv");
    fs::create_directories(dir / "tracks");
    std::ofstream(dir / "save.txt") << "1 files " << (dir / "tracks" / "w.wld").string() << "\n1 command 40094\n";
    ASSERT_EQ(RunQv("--plugins " + (dir / "plugins").string(), env + " GRAVELON_INPUT=" + (dir / "save.txt").string()).status, 0);
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "busy_test.qv", dir / "plugins" / "busy_test.qv");
    const FileIdentity before = IdentityOf(dir / "tracks" / "w.wld");
    ASSERT_GT(before.bytes.size(), 8u);
    const std::set<std::string> names = NamesIn(dir / "tracks");
    struct Moment {
        const char* name;
        std::string save;  // the script's lines that save
    };
    for (const Moment& m : {Moment{"Save onto the open world", "4 command 40016\n"},
                            Moment{"Save As a new world", "4 files " + (dir / "tracks" / "new.wld").string() + "\n4 command 40094\n"}}) {
        SCOPED_TRACE(m.name);
        // "Scale Z" answered OK with its 1.0, then the save.
        std::ofstream(dir / "slow.txt") << "2 dialog click 1\n2 command 40096\n" << m.save;
        const SignalledRun r = SignalQvWhenLogged(dir, (dir / "tracks" / "w.wld").string(),
                                                  "GRAVELON_INPUT=" + (dir / "slow.txt").string(), "writing a slow chunk", SIGTERM);
        ASSERT_TRUE(r.logged) << r.output << r.events;
        ASSERT_TRUE(r.ended) << r.output << r.events;
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + SIGTERM) << r.status << "\n" << r.output;
        EXPECT_EQ(r.output.find("still busy"), std::string::npos) << "ended by the watchdog\n" << r.output;
        EXPECT_GE(MillisecondsLogged(r.events, "ended in order "), 0) << r.events;
        const std::string last = "QV: ended on a signal; the world was not saved\n";
        EXPECT_TRUE(r.output.size() >= last.size() && r.output.compare(r.output.size() - last.size(), last.size(), last) == 0)
            << "the last line\n" << r.output;
        EXPECT_EQ(IdentityOf(dir / "tracks" / "w.wld"), before);
        EXPECT_EQ(NamesIn(dir / "tracks"), names);
    }
}

// A QV inside a long operation (the busy plug-in chosen) cannot end in order: its watchdog ends it
// after its grace time, saying so, with 128 + the signal. The time it let pass is read from QV's own
// event log, which a loaded machine does not make longer than QV made it.
TEST_F(QvProgram, TheWatchdogEndsAQvBusyInALongOperation) {
    fs::copy_file(fs::path(QV_DRAW_PLUGIN_DIR) / "busy_test.qv", dir / "plugins" / "busy_test.qv");
    std::ofstream(dir / "busy.txt") << "2 command 8000\n";
    const SignalledRun r = SignalQvWhenLogged(dir, "", "GRAVELON_INPUT=" + (dir / "busy.txt").string(), "busy", SIGTERM);
    ASSERT_TRUE(r.logged) << r.output << r.events;
    ASSERT_TRUE(r.ended) << "the watchdog did not end QV\n" << r.output << r.events;
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + SIGTERM) << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find("QV: still busy 400 ms after the signal to end; ended without saving"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("ended on a signal"), std::string::npos) << r.output;
    // At least its grace and well under a second: QV is gone within half a second of the signal, the
    // rest is room for a loaded machine.
    const long waited = MillisecondsLogged(r.events, "watchdog ended the program ");
    EXPECT_GE(waited, 400) << r.events;
    EXPECT_LT(waited, 1000) << r.events;
}

}  // namespace
