// Kestrun: the game program.
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/startup/CommandLine.h"
#include "game/app/startup/Startup.h"
#include "game/core/setup/SetupDialog.h"
#include "game/frontend/flow/KestrunFlow.h"
#include "platform/sys/Env.h"
#include "platform/sys/Termination.h"
#include "platform/sys/VideoStart.h"

int main(int argc, char** argv) {
    std::vector<std::string> tokens(argv, argv + argc);
    if (kes::AsksForUsage(tokens)) {
        std::fputs(kes::kCommandLineUsage, stdout);
        return 0;
    }
    // A test or tool that set a steering variable wrongly gets told, not an endless run.
    if (plat::RefuseBadEnv("Kestrun")) return 2;
    // A display that goes away ends the game at once, rather than leaving it waiting on the dead connection.
    plat::EndOnLostDisplay("Kestrun");
    // SIGTERM, SIGINT and SIGHUP leave the game in order from its frames, movies and dialogs, and take a message
    // box away; a game busy elsewhere (loading a world on a loaded machine) is ended by the watchdog.
    plat::InstallTermination("Kestrun", std::chrono::milliseconds(2000));
    kes::InstallSetupSteps();
    kes::InstallDialogRunner();
    kes::SetGameFlow(kes::KestrunGameFlow);
    const int exitCode = kes::GameMain(tokens);
    if (!plat::TerminationRequested()) return exitCode;
    // The settings are saved by now; what is left to take down the system takes back at once.
    plat::EndAfterSignal();
}
