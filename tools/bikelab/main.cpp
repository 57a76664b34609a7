// bikelab: drives one bike through a script on a generated ground or a world file and prints its
// trajectory as CSV (and, with a world, its world contacts on standard error; with --effects the
// particles it throws up and, with a sound pack, its engine bank as heard); or runs computer riders
// around a world's AI track and prints their lap times.
//   bikelab SCRIPT [--every N] [--route] [--effects [--sounds PACK]]
//   bikelab --riders N WORLD [--laps L] [--seconds S] [--seed K] [--trace EVERY]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/FileProblem.h"
#include "platform/sys/SwitchReader.h"
#include "tools/SoundPack.h"
#include "tools/ToolHelp.h"
#include "tools/bikelab/BikeRun.h"
#include "tools/bikelab/BikeScript.h"
#include "tools/bikelab/RiderRun.h"

namespace {

const char kUsage[] =
    "usage: bikelab SCRIPT [--every N] [--route] [--effects [--sounds PACK]]\n"
    "       bikelab --riders N WORLD [--laps L] [--seconds S] [--seed K] [--trace EVERY]\n";

// A command line bikelab cannot use: its cause, then the usage; exit code 2.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "bikelab: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// A bike whose state left the finite numbers makes the run a failure, said on standard error.
int FiniteOrFailure(bool finite) {
    if (finite) return 0;
    std::fputs("bikelab: a bike's state stopped being a finite number\n", stderr);
    return 1;
}

// Says why a world did not load; the exit code of a failure.
int WorldNotLoaded(const std::string& world) {
    const std::string why = plat::WhyNotAReadableFile(world, "a world file");
    std::fprintf(stderr, "bikelab: cannot load the world %s: it %s\n", world.c_str(),
                 why.empty() ? "is not a world file the game can load" : why.c_str());
    return 1;
}

int RunRiders(const char* world, const tools::RiderRunOptions& options) {
    const tools::RiderRunResult result = tools::RunComputerRiders(world, options);
    if (!result.worldLoaded) return WorldNotLoaded(world);
    if (!result.hasRoute) {
        std::fprintf(stderr, "bikelab: the world %s has no AI track to ride\n", world);
        return 1;
    }
    const std::string report = tools::RiderReportText(result);
    std::fwrite(report.data(), 1, report.size(), stderr);
    if (options.traceEvery > 0) {
        const std::string csv = tools::TrajectoryCsv(result.trace, true);
        std::fwrite(csv.data(), 1, csv.size(), stdout);
    }
    return FiniteOrFailure(result.finite);
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string path;
    tools::RunOptions options;
    tools::RiderRunOptions riders;
    bool riderMode = false;
    plat::SwitchReader args(std::vector<std::string>(argv + 1, argv + argc));
    while (args.More()) {
        const std::string a = args.Take();
        if (a == "--every") {
            args.TakeWhole(&options.rowEveryFrames, 1, 1000000);
        } else if (a == "--effects") {
            options.effects = true;
        } else if (a == "--sounds") {
            args.TakeValue(&options.soundPack);
        } else if (a == "--route") {
            options.routeColumns = true;
        } else if (a == "--riders") {
            riderMode = true;
            args.TakeWhole(&riders.riders, 1, 8);
        } else if (a == "--laps") {
            args.TakeWhole(&riders.laps, 1, 1000);
        } else if (a == "--seconds") {
            args.TakeDecimal(&riders.maxSeconds, 0.001, 3600, "seconds");
        } else if (a == "--seed") {
            args.TakeWhole(&riders.seed, 0, 4294967295LL);
        } else if (a == "--trace") {
            args.TakeWhole(&riders.traceEvery, 1, 1000000);
        } else if (path.empty() && !a.empty() && a[0] != '-') {
            path = a;
        } else if (a.empty() || a[0] != '-') {
            args.Refuse("one file at a time: \"" + a + "\" is a second one");
        } else {
            args.RefuseUnknown();
        }
    }
    if (!args.Problem().empty()) return Refuse(args.Problem());
    if (path.empty()) return Refuse(riderMode ? "--riders needs the world to ride after it" : "no script given");
    if (!options.soundPack.empty()) {
        if (const std::string why = tools::WhyNotASoundPack(options.soundPack); !why.empty()) {
            std::fprintf(stderr, "bikelab: the sound pack %s %s\n", options.soundPack.c_str(), why.c_str());
            return 1;
        }
    }
    if (riderMode) return RunRiders(path.c_str(), riders);
    std::ifstream in(path, std::ios::binary);
    if (const std::string why = plat::WhyNotAReadableFile(path, "a script"); !why.empty() || !in) {
        std::fprintf(stderr, "bikelab: %s %s\n", path.c_str(), why.empty() ? "cannot be read" : why.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    tools::BikeScript script;
    std::string error;
    if (!tools::ParseBikeScript(text.str(), &script, &error)) {
        std::fprintf(stderr, "bikelab: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const tools::RunResult result = tools::RunBikeScript(script, options);
    if (!result.worldLoaded) return WorldNotLoaded(script.worldPath);
    if (!script.worldPath.empty())
        std::fprintf(stderr, "bikelab: world contacts %u, fence panels broken %u, pickups collected %u (points %.0f)\n",
                     result.worldContacts, result.panelsBroken, result.pickups, result.points);
    if (!result.effects.empty()) std::fputs(result.effects.c_str(), stderr);
    const std::string csv = tools::TrajectoryCsv(result.rows, options.routeColumns);
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    return FiniteOrFailure(result.finite);
}
