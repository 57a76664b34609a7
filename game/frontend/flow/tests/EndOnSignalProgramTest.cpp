// A signal to end the game, sent to the real program at a moment of its run: it ends in order (the
// settings saved, its own line in the event log, 128 + the signal) before its watchdog would end it,
// and skips what was left: no further movie, load, measurement or menu page. Some moments last (a
// movie plays its three seconds of real time when nothing stops it); at the others the game holds at
// the moment's line until the signal has come (GRAVELON_HOLD_AT_EVENT), so that the signal meets it
// there however fast or loaded the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {

// The event log's lines that only a game going on writes: once the signal has come none may follow.
const char* const kGoingOn[] = {"movie ", "page ", "loading ", "measuring", "measured "};

class EndOnSignal : public FlowProgram {
protected:
    struct Moment {
        const char* line;  // the event log's line at which the signal is sent
        int sig;
        bool held = true;  // the game waits at the line for the signal; else the moment lasts by itself
        bool hangUpIgnored = false;  // started as nohup starts it, and sent a hang-up before the signal
        bool hangUpFirst = false;    // sent a hang-up right before the signal, back to back
    };

    struct SignalledRun {
        bool signalled = false;  // the moment came while the game still ran, and it was sent the signal
        bool ended = false;      // the game ended within a minute of the signal
        int status = 0;
        bool settingsSaved = false;    // the settings file was written again after the signal
        std::vector<std::string> after;  // the event log's lines after the moment's
    };

    // The shell command of a run of the game in a window with new settings. Without a frame time in
    // `variables` it runs at the real clock; `script`, when given, is its input.
    std::string GameCommand(const Moment& m, const std::string& variables, const std::string& arguments = "",
                            const std::string& script = "") {
        fs::remove(folder_ / "events.txt");
        std::string input;
        if (!script.empty()) {
            std::ofstream(folder_ / "input.txt") << script;
            input = " GRAVELON_INPUT='" + (folder_ / "input.txt").string() + "'";
        }
        const std::string hold = m.held ? std::string(" GRAVELON_HOLD_AT_EVENT='") + m.line + "'" : "";
        return std::string(m.hangUpIgnored ? "trap '' HUP; " : "") + "exec env " + drivers_ + " GRAVELON_SEED=7 GRAVELON_HEADLESS=1 GRAVELON_REGISTRY='" +
               (folder_ / "registry.store").string() + "' GRAVELON_EVENT_LOG='" + (folder_ / "events.txt").string() +
               "'" + input + hold + " " + variables + " '" + (folder_ / "Kestrun").string() + "' /NOCONFIG /WINDOW " +
               arguments + " > '" + (folder_ / "out.txt").string() + "' 2>&1";
    }

    // Starts the command, sends it the moment's signal once its event log holds the moment's line, and
    // waits for its end.
    SignalledRun SignalAt(const std::string& command, const Moment& m) {
        const fs::path settings = folder_ / "registry.store";
        SignalledRun r;
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGHUP, SIG_DFL);  // whether or not the test itself runs under nohup
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return r;
        const auto waitFor = [](auto done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (; std::chrono::steady_clock::now() < deadline;
                 std::this_thread::sleep_for(std::chrono::milliseconds(2)))
                if (done()) return true;
            return false;
        };
        const auto momentCame = [&] {
            const std::vector<std::string> lines = Events();
            return std::find(lines.begin(), lines.end(), m.line) != lines.end();
        };
        bool gone = false;
        const bool came = waitFor([&] {
            gone = gone || waitpid(pid, &r.status, WNOHANG) == pid;
            return gone || momentCame();
        });
        struct stat before {};
        // Signalled only while it is still our unreaped child: its id cannot have gone to another process.
        if (came && !gone && waitpid(pid, &r.status, WNOHANG) == 0) {
            const bool known = stat(settings.c_str(), &before) == 0;
            const bool hangUp = m.hangUpIgnored || m.hangUpFirst;
            r.signalled = known && (!hangUp || kill(pid, SIGHUP) == 0) && kill(pid, m.sig) == 0;
        }
        if (!gone) {
            r.ended = waitFor([&] { return waitpid(pid, &r.status, WNOHANG) == pid; });
            if (!r.ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &r.status, 0);
            }
        }
        struct stat now {};
        r.settingsSaved = stat(settings.c_str(), &now) == 0 && (now.st_ino != before.st_ino || now.st_dev != before.st_dev);
        const std::vector<std::string> lines = Events();
        const auto at = std::find(lines.begin(), lines.end(), m.line);
        if (at != lines.end()) r.after.assign(at + 1, lines.end());
        ReadOutput();
        return r;
    }

    // The run ended in order on the signal, with nothing after it of a game going on but `allowed`.
    void ExpectEndedInOrder(const SignalledRun& r, const Moment& m, const std::string& allowed = "") {
        ASSERT_TRUE(r.signalled) << output_ << "\nevents: " << EventText();
        ASSERT_TRUE(r.ended) << "still running a minute after the signal\n" << output_ << "\nevents: " << EventText();
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + m.sig) << r.status << "\n" << output_;
        EXPECT_EQ(output_.find("still busy"), std::string::npos) << "ended by the watchdog\n" << output_;
        EXPECT_TRUE(r.settingsSaved) << output_;
        ASSERT_FALSE(r.after.empty()) << EventText();
        EXPECT_EQ(r.after.back().rfind("ended in order ", 0), 0u) << EventText();
        for (const std::string& e : r.after) {
            if (!allowed.empty() && e.rfind(allowed, 0) == 0) continue;
            for (const char* going : kGoingOn)
                EXPECT_NE(e.rfind(going, 0), 0u) << "after the signal: " << e << "\nevents: " << EventText();
        }
    }
};

// Start-up at the real clock, with the intro movies: a signal during a movie, or at the main menu.
TEST_F(EndOnSignal, TheGameEndsInOrderAndSkipsWhatIsLeft) {
    AddMoviePack();
    UseDefaultTrackPack();
    StoreSettings(ConfigRecord{});
    const Moment moments[] = {{"movie Pellwyn.bik", SIGTERM, false},
                              {"movie Intro.bik", SIGINT, false},
                              {"page 0", SIGTERM, false}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.line);
        // At the main menu the signal may come while the menu's world still loads.
        ExpectEndedInOrder(SignalAt(GameCommand(m, ""), m), m, m.held ? "" : "loading world _select.wld");
    }
}

// The terminal the game was started from closed (SIGHUP) while it is at its menu, on its first start:
// it ends in order as on SIGTERM, its settings saved with the machine's measurement, which the next
// start does not make again. Started as nohup starts it, the hang-up leaves it running: SIGTERM later
// ends it, with that signal's code.
TEST_F(EndOnSignal, AHangUpEndsTheGameInOrderUnlessItWasStartedIgnoringIt) {
    UseDefaultTrackPack();
    const Moment moments[] = {{"page 0", SIGHUP, false}, {"page 0", SIGTERM, false, true}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.hangUpIgnored ? "started ignoring the hang-up" : "hung up");
        StoreSettings(ConfigRecord{});
        ExpectEndedInOrder(SignalAt(GameCommand(m, ""), m), m, "loading world _select.wld");
        ConfigRecord stored;
        ASSERT_TRUE(SettingsStored(&stored));
        EXPECT_EQ(stored.deviceChanged, 0u) << "the measurement was not kept";
    }
}

// A hang-up and a SIGTERM sent back to back (a terminal closed and a session ending together) to the
// game at its menu: the hang-up is the first signal, the SIGTERM a second one, which ends the game at
// once with the hang-up's code. Three runs, as the order once went the other way in most of them.
TEST_F(EndOnSignal, ASignalToEndRightAfterAHangUpEndsTheGameAtOnceWithTheHangUpsCode) {
    UseDefaultTrackPack();
    const Moment m{"page 0", SIGTERM, true, false, true};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        StoreSettings(ConfigRecord{});
        const SignalledRun r = SignalAt(GameCommand(m, ""), m);
        ASSERT_TRUE(r.signalled) << output_ << "\nevents: " << EventText();
        ASSERT_TRUE(r.ended) << "still running a minute after the signals\n" << output_;
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + SIGHUP)
            << (WIFEXITED(r.status) ? "exit code " + std::to_string(WEXITSTATUS(r.status)) : "killed") << "\n"
            << output_ << "\nevents: " << EventText();
        EXPECT_EQ(output_.find("still busy"), std::string::npos) << "ended by the watchdog\n" << output_;
    }
}

// A signal as each load of start-up begins, and as the measurement begins: the load is left off and
// nothing after it starts.
TEST_F(EndOnSignal, ALoadOfStartUpIsLeftOff) {
    UseDefaultTrackPack();
    StoreSettings(ConfigRecord{});
    const Moment moments[] = {{"loading front end", SIGTERM},
                              {"loading racers", SIGTERM},
                              {"loading world _select.wld", SIGINT},  // the measurement's world
                              {"measuring", SIGTERM}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.line);
        ExpectEndedInOrder(SignalAt(GameCommand(m, ""), m), m);
    }
}

// A race named on the command line, at a fixed frame time: a signal as the race starts, while its
// world loads, while racing and in the in-race menu ends the game without the finish movie or a page.
TEST_F(EndOnSignal, ARaceEndsWithoutItsMovieOrAPage) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("race.wld", &error, "redvalley.wld")) << error;
    UseDefaultTrackPack();
    AddMoviePack();
    ConfigRecord config;
    config.raceOption1 = 3;
    config.gameMode = 1;
    StoreSettings(config);
    // Space ends the intro; two seconds into the race Esc opens the in-race menu.
    const std::string script = At(1, "wait 1 " + (folder_ / "events.txt").string() + " phase 1") + Tap(5, 57) +
                               At(6, "wait 1 " + (folder_ / "events.txt").string() + " phase 8") + Tap(56, kEsc);
    const Moment moments[] = {{"phase 1", SIGTERM},
                              {"loading world race.wld", SIGINT},
                              {"phase 8", SIGTERM},
                              {"page 8", SIGTERM}};
    const std::string world = "'" + (folder_ / "Tracks" / "race.wld").string() + "'";
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.line);
        ExpectEndedInOrder(SignalAt(GameCommand(m, "GRAVELON_FRAME_MS=" + std::to_string(kFrameMs), world, script), m),
                           m);
    }
}

// A measurement cut short by a signal is not kept as the machine's: the settings stay new, and the
// next start measures again and keeps what it measured.
TEST_F(EndOnSignal, AMeasurementCutShortIsMadeAgainAtTheNextStart) {
    UseDefaultTrackPack();
    const ConfigRecord fresh;
    StoreSettings(fresh);
    const Moment measuring{"measuring", SIGTERM};
    const SignalledRun cut = SignalAt(GameCommand(measuring, ""), measuring);
    ExpectEndedInOrder(cut, measuring);
    ConfigRecord stored;
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(stored.deviceChanged, 1u) << "the cut-short measurement was kept";
    EXPECT_EQ(stored.drawDistance, fresh.drawDistance);

    ASSERT_EQ(Run("", "", 1), 0) << output_;
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "detail measured"), events.end()) << EventText();
    ASSERT_TRUE(SettingsStored(&stored));
    EXPECT_EQ(stored.deviceChanged, 0u);
}

}  // namespace
}  // namespace kes::testing
