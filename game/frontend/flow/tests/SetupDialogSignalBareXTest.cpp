// The real program on a bare X server (Xvfb, no window manager) sent SIGTERM while its set-up dialog
// is up (its window just shown, its first frame still being made): the game ends in order at once,
// with 128 + the signal and its own line in the event log, before its watchdog would end it; nothing of
// the game after the dialog starts, and nothing the dialog holds is kept: the stored settings are as
// they were (not the devices the dialog chose, not this run's language, not the sound's defaults).
#include <signal.h>

#include <cstdio>
#include <string>

#include "game/app/startup/Startup.h"
#include "game/frontend/flow/tests/BareXServer.h"
#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {

class SetupDialogSignal : public FlowProgram {};

TEST_F(SetupDialogSignal, EndsTheGameInOrderAtOnce) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    BareXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(1024, 768, &why)) << why;
    ConfigRecord stored;
    stored.language = 1;
    stored.musicVolume = 33;
    stored.effectsVolume = 44;
    StoreSettings(stored);
    BackgroundRun run(CommandOnDisplay(x.Name(), folder_ / "registry.store"));
    // The dialog's window, titled with the game's name, is the first the game shows.
    int left = 0, top = 0, width = 0, height = 0;
    const bool shown = x.WaitForWindow(kGameTitle, [&] { return run.Running(); }, 60, &left, &top, &width, &height);
    ReadOutput();
    ASSERT_TRUE(shown) << output_;
    // Sent only while the game is still this test's unreaped child.
    ASSERT_TRUE(run.Running()) << output_;
    ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
    const int exitCode = run.Wait(60);
    ReadOutput();
    EXPECT_EQ(exitCode, 128 + SIGTERM) << output_;
    EXPECT_EQ(output_.find("still busy"), std::string::npos) << "ended by the watchdog\n" << output_;
    const std::string events = EventText();
    const size_t ended = events.find("ended in order ");
    ASSERT_NE(ended, std::string::npos) << events;
    std::printf("%s\n", events.substr(ended, events.find(',', ended) - ended).c_str());
    EXPECT_EQ(events.find("watchdog"), std::string::npos) << events;
    for (const char* later : {"display ", "movie ", "page "})
        EXPECT_EQ(events.find(later), std::string::npos) << "the game went on after the dialog: " << events;
    ConfigRecord kept;
    ASSERT_TRUE(SettingsStored(&kept)) << output_;
    EXPECT_TRUE(SerializeConfigRecord(kept) == SerializeConfigRecord(stored))
        << "the settings changed: language " << kept.language << ", music " << kept.musicVolume << ", effects "
        << kept.effectsVolume << ", device changed " << kept.deviceChanged;
}

}  // namespace
}  // namespace kes::testing
