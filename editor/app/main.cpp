// QV, the world editor. Options for tests and tools:
//     --plugins FOLDER     load the "*.qv" libraries of FOLDER instead of the program's folder
//     --screenshot FILE    write the window's last frame as a 24-bit BMP when the editor ends
//     WORLD                open this world file after start-up
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/app/AppDisplay.h"
#include "editor/app/ScreenshotFile.h"
#include "platform/fs/Paths.h"
#include "platform/sys/Env.h"
#include "platform/sys/Termination.h"
#include "platform/sys/VideoStart.h"

namespace {

const char kUsage[] =
    "usage: QV [--plugins FOLDER] [--screenshot FILE] [WORLD]\n"
    "  WORLD                 open this world file after start-up\n"
    "  --plugins FOLDER      load the plug-ins (\"*.qv\") of FOLDER instead of the program's folder\n"
    "  --screenshot FILE     write the window's last frame as a 24-bit BMP when the editor ends\n";

}  // namespace

int main(int argc, char** argv) {
    qv::AppOptions options;
    options.pluginFolder = plat::GameFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugins" && i + 1 < argc) {
            options.pluginFolder = argv[++i];
        } else if (arg == "--screenshot" && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (arg.rfind("--", 0) != 0 && options.world.empty()) {
            options.world = arg;
        } else {
            const std::string why = arg.rfind("--", 0) != 0 ? "one world at a time: \"" + arg + "\" is a second one"
                                    : arg == "--plugins" || arg == "--screenshot" ? arg + " needs a value after it"
                                                                                   : "unknown option \"" + arg + "\"";
            std::fprintf(stderr, "QV: %s\n%s", why.c_str(), kUsage);
            return 2;
        }
    }
    if (plat::RefuseBadEnv("QV")) return 2;
    // A picture named where a world or another file stands is a slip: refused before anything runs.
    if (!options.screenshot.empty()) {
        if (const std::string why = qv::ScreenshotProblem(options.screenshot, options.world); !why.empty()) {
            qv::SayScreenshotRefused(options.screenshot, why);
            return 2;
        }
    }
    // SIGTERM, SIGINT and SIGHUP end the editor in order within a frame, or through the watchdog when it is
    // inside a long operation or a frame slower than that (a loaded machine drawing in software), so
    // that it is gone within half a second; the world is never saved on the way out (a save that was
    // under way leaves the previous file whole).
    plat::InstallTermination("QV", std::chrono::milliseconds(400));
    // A display that goes away ends the editor at once, rather than leaving it waiting on the dead connection.
    plat::EndOnLostDisplay("QV");
    const plat::EnvSettings& env = plat::Env();
    options.hidden = env.headless;
    if (env.quitAfterFrames) options.quitAfterFrames = *env.quitAfterFrames;
    return qv::RunEditor(options);
}
