// A signal to end the game, sent to the real program at a moment of its run: it ends in order (the
// settings saved, its own line in the event log, 128 + the signal) before its watchdog would end it,
// and skips what was left of its start-up: no further movie, no menu page, no closing movie. The
// runs take real time (no fixed frame time), so that a movie plays for its whole three seconds when
// nothing stops it.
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

class EndOnSignal : public FlowProgram {
protected:
    struct SignalledRun {
        bool signalled = false;  // the moment came while the game still ran, and it was sent the signal
        bool ended = false;      // the game ended within a minute of the signal
        int status = 0;
        bool settingsSaved = false;    // the settings file was written again after the signal
        std::vector<std::string> after;  // the event log's lines after the moment's
    };

    // Starts the game, sends it `sig` once its event log holds the line `moment`, and waits for its end.
    SignalledRun SignalAt(const std::string& moment, int sig) {
        const fs::path events = folder_ / "events.txt", settings = folder_ / "registry.store";
        fs::remove(events);
        const std::string command = "exec env " + drivers_ + " GRAVELON_SEED=7 GRAVELON_HEADLESS=1 GRAVELON_REGISTRY='" +
                                    settings.string() + "' GRAVELON_EVENT_LOG='" + events.string() + "' '" +
                                    (folder_ / "Kestrun").string() + "' /NOCONFIG /WINDOW > '" +
                                    (folder_ / "out.txt").string() + "' 2>&1";
        SignalledRun r;
        const pid_t pid = fork();
        if (pid == 0) {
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
            return std::find(lines.begin(), lines.end(), moment) != lines.end();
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
            r.signalled = known && kill(pid, sig) == 0;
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
        const auto at = std::find(lines.begin(), lines.end(), moment);
        if (at != lines.end()) r.after.assign(at + 1, lines.end());
        ReadOutput();
        return r;
    }
};

TEST_F(EndOnSignal, TheGameEndsInOrderAndSkipsWhatIsLeft) {
    AddMoviePack();
    StoreSettings(ConfigRecord{});
    const struct Moment {
        const char* name;
        const char* line;  // the event log's line at which the signal is sent
        int sig;
    } moments[] = {{"the first start-up movie", "movie Pellwyn.bik", SIGTERM},
                   {"the last start-up movie", "movie Intro.bik", SIGINT},
                   {"the main menu", "page 0", SIGTERM}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const SignalledRun r = SignalAt(m.line, m.sig);
        ASSERT_TRUE(r.signalled) << output_ << "\nevents: " << EventText();
        ASSERT_TRUE(r.ended) << "still running a minute after the signal\n" << output_ << "\nevents: " << EventText();
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + m.sig) << r.status << "\n" << output_;
        EXPECT_EQ(output_.find("still busy"), std::string::npos) << "ended by the watchdog\n" << output_;
        EXPECT_TRUE(r.settingsSaved) << output_;
        ASSERT_FALSE(r.after.empty()) << EventText();
        EXPECT_EQ(r.after.back().rfind("ended in order ", 0), 0u) << EventText();
        for (const std::string& e : r.after) {
            EXPECT_NE(e.rfind("movie ", 0), 0u) << "a movie after the signal: " << EventText();
            EXPECT_NE(e.rfind("page ", 0), 0u) << "a menu page after the signal: " << EventText();
            EXPECT_NE(e.rfind("measured ", 0), 0u) << "the machine measured after the signal: " << EventText();
        }
    }
}

}  // namespace
}  // namespace kes::testing
