// racelab: a headless race without the front end.
//
//   racelab WORLD.wld [options]      race on a world file
//   racelab --generate FILE          write the generated race world and exit
//
// Options: --computers N (8), --local (one local racer, steered by --input FILE or GRAVELON_INPUT),
// --frame-ms M (GRAVELON_FRAME_MS or 10), --frames A,B,C (a repeating sequence of frame times),
// --laps N (3), --max-seconds S (900), --sound (the racers' sounds and particles), --sounds PACK (the
// data pack they load from; implies --sound), --no-camera, --seed N, --render null|real (the null
// render interface, or the display device in a hidden window), --shot FILE.ppm (with the display
// device: the last frame, 320 x 240), --data FOLDER (the folder holding Kestrun.dat: the racers get
// their bike and rider models, drawn with the display device), --record-demo FILE (with --local: the
// local racer's race saved as a demo when the race ends), --play-demo FILE (the first racer plays the
// demo through once instead of a local racer), --places (every racer's place as the game's HUD shows
// it, four times per simulated second: "t=SECONDS places=P0,P1,..." with racer 0's place first).
// Prints "t=S hash=H" once per simulated second, then one line per racer (ending with the tricks it
// landed and the seconds it spent off the world's on-track map), one line per racer with
// where its bike ended and how fast it went ("racer N ends at=X,Y,Z speed=S"), and the totals. Exit code
// 0 when every racer finished (or the demo played through), 3 when some did not, 1 on an error, 2 for a
// command line it cannot use (its cause said before the usage). With a
// demo, a last line "demo keyframes=N poses=H" gives its key frames and a hash of their bike poses; a
// played demo's racer ends where the recorded one did. A race longer than a demo holds (2500 key frames,
// about 284 s) is an error: the demo saved holds only its beginning, said on standard error.
// A file racelab writes (--generate, --record-demo, --shot) replaces only a file of its own kind (a world,
// a demo, a binary PPM picture) and never a file the race reads, nor the other output: such an output is
// refused with one line and exit code 1, before anything is raced or written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/SwitchReader.h"
#include "tools/SoundPack.h"
#include "tools/ToolHelp.h"
#include "tools/racelab/RaceOutputs.h"
#include "tools/racelab/RaceRun.h"
#include "tools/racelab/RaceWorld.h"

namespace {

const char kUsage[] =
    "usage: racelab WORLD.wld [--computers N] [--local] [--input FILE] [--frame-ms M] [--frames A,B,...]\n"
    "               [--laps N] [--max-seconds S] [--sound] [--sounds PACK] [--no-camera] [--overview] [--seed N] [--render null|real] [--shot FILE.ppm]\n"
    "               [--data FOLDER] [--record-demo FILE] [--play-demo FILE] [--places]\n"
    "       racelab --generate FILE\n"
    "  --places   print every racer's place as the HUD shows it, four times per simulated second:\n"
    "             \"t=SECONDS places=P0,P1,...\" (P0 the first racer's place, SECONDS with two decimals)\n";

// A command line racelab cannot use: its cause, then the usage; exit code 2.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "racelab: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// An output racelab will not write (one of its inputs, a file of another kind): one line, exit code 1,
// nothing raced or written.
int RefuseToWrite(const std::string& out, const std::string& why) {
    std::fprintf(stderr, "racelab: refusing to write %s: %s\n", out.c_str(), why.c_str());
    return 1;
}

// Frame times from 1 to 202 ms separated by commas, each read whole (no blanks, no empty ones).
bool ParseFrames(const std::string& text, std::vector<uint32_t>* out) {
    out->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        long long ms = 0;
        if (!plat::ParseWholeNumber(text.substr(start, comma - start), 1, 202, &ms)) return false;
        out->push_back(static_cast<uint32_t>(ms));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return Refuse("no world to race given");
    if (std::strcmp(argv[1], "--generate") == 0) {
        if (argc < 3) return Refuse("--generate needs a value after it");
        if (argc > 3) return Refuse(std::string("unexpected argument \"") + argv[3] + "\" after --generate FILE");
        if (const std::string why = tools::RaceOutputProblem(argv[2], tools::RaceOutputKind::kWorld, {}); !why.empty())
            return RefuseToWrite(argv[2], why);
        std::string cause;
        if (!tools::SaveRaceWorld(argv[2], &cause)) {
            std::fprintf(stderr, "racelab: cannot write %s: %s\n", argv[2], cause.c_str());
            return 1;
        }
        return 0;
    }
    // A switch in the world's place is a slip, not a world file to look for.
    if (argv[1][0] == '-') return Refuse(std::string("unknown switch \"") + argv[1] + "\" (the world to race comes first)");
    tools::RaceRunOptions o;
    o.worldPath = argv[1];
    const char* framesNeeded = " needs frame times from 1 to 202 ms, separated by commas, not \"";
    if (const char* ms = std::getenv("GRAVELON_FRAME_MS")) {
        if (!ParseFrames(ms, &o.frameMs)) return Refuse(std::string("GRAVELON_FRAME_MS") + framesNeeded + ms + "\"");
    }
    if (const char* input = std::getenv("GRAVELON_INPUT")) o.inputScript = input;
    plat::SwitchReader args(std::vector<std::string>(argv + 2, argv + argc));
    while (args.More()) {
        const std::string a = args.Take();
        std::string value;
        if (a == "--computers") args.TakeWhole(&o.computers, 0, 64);
        else if (a == "--local") o.local = true;
        else if (a == "--input") args.TakeValue(&o.inputScript);
        else if (a == "--frame-ms" || a == "--frames") {
            if (args.TakeValue(&value) && !ParseFrames(value, &o.frameMs)) args.Refuse(a + framesNeeded + value + "\"");
        } else if (a == "--laps") args.TakeWhole(&o.laps, 1, 1000);
        else if (a == "--max-seconds") args.TakeDecimal(&o.maxSeconds, 0.001, 1e6, "simulated seconds");
        else if (a == "--sound") o.sound = true;
        else if (a == "--sounds") {
            o.sound = true;
            args.TakeValue(&o.soundPack);
        }
        else if (a == "--no-camera") o.camera = false;
        else if (a == "--overview") o.overview = true;
        else if (a == "--seed") args.TakeWhole(&o.seed, 0, 4294967295LL);
        else if (a == "--render") {
            if (args.TakeValue(&value) && value != "null" && value != "real")
                args.Refuse("--render needs null or real, not \"" + value + "\"");
            o.realRender = value == "real";
        } else if (a == "--shot") args.TakeValue(&o.shotPath);
        else if (a == "--data") args.TakeValue(&o.dataFolder);
        else if (a == "--record-demo") args.TakeValue(&o.recordDemo);
        else if (a == "--play-demo") args.TakeValue(&o.playDemo);
        else if (a == "--places") o.places = true;
        else args.RefuseUnknown();
    }
    if (!args.Problem().empty()) return Refuse(args.Problem());
    if (o.computers + (o.local || !o.playDemo.empty() ? 1 : 0) > 64)
        return Refuse("at most 64 racers: --computers 64 leaves no place for the local racer or the demo");
    // A recording needs the local racer; a playback takes its place.
    if (!o.recordDemo.empty() && !o.local) return Refuse("--record-demo needs --local: it records the local racer");
    if (!o.playDemo.empty() && o.local) return Refuse("--play-demo and --local cannot go together: the demo takes the local racer's place");
    // The demo and the picture replace only a file of their own kind, and never a file the race reads
    // nor each other.
    const std::vector<tools::RaceFile> inputs = tools::RaceInputs(o);
    const auto whyNotWrite = [&](const std::string& out, tools::RaceOutputKind kind, const tools::RaceFile& other) {
        std::vector<tools::RaceFile> others = inputs;
        if (!other.path.empty()) others.push_back(other);
        return tools::RaceOutputProblem(out, kind, others);
    };
    if (!o.recordDemo.empty()) {
        const std::string why =
            whyNotWrite(o.recordDemo, tools::RaceOutputKind::kDemo, {o.shotPath, "the picture --shot writes"});
        if (!why.empty()) return RefuseToWrite(o.recordDemo, why);
    }
    if (!o.shotPath.empty()) {
        const std::string why =
            whyNotWrite(o.shotPath, tools::RaceOutputKind::kPicture, {o.recordDemo, "the demo --record-demo writes"});
        if (!why.empty()) return RefuseToWrite(o.shotPath, why);
    }
    if (!o.soundPack.empty()) {
        if (const std::string why = tools::WhyNotASoundPack(o.soundPack); !why.empty()) {
            std::fprintf(stderr, "racelab: the sound pack %s %s\n", o.soundPack.c_str(), why.c_str());
            return 1;
        }
    }
    o.log = stdout;
    const tools::RaceOutcome outcome = tools::RunRace(o);
    if (!outcome.demoError.empty()) {
        std::fprintf(stderr, "racelab: %s\n", outcome.demoError.c_str());
        return 1;
    }
    if (!outcome.raceProblem.empty()) {
        std::fprintf(stderr, "racelab: %s cannot be raced: %s\n", o.worldPath.c_str(), outcome.raceProblem.c_str());
        return 1;
    }
    if (!outcome.loaded) {
        std::fprintf(stderr, "racelab: cannot race %s: %s\n", o.worldPath.c_str(),
                     outcome.loadProblem.empty() ? "it cannot be loaded" : outcome.loadProblem.c_str());
        return 1;
    }
    tools::PrintRaceOutcome(outcome, stdout);
    if (!o.shotPath.empty() && !outcome.shotWritten) {
        const std::string why = !outcome.shotError.empty() ? outcome.shotError
                                : o.realRender              ? "the race drew no frame"
                                                            : "a picture needs --render real";
        std::fprintf(stderr, "racelab: no picture written to %s: %s\n", o.shotPath.c_str(), why.c_str());
        return 1;
    }
    if (outcome.demoCut) {
        std::fprintf(stderr, "racelab: the race outgrew %s: %s holds only its first %.1f s\n",
                     outcome.demoCutReason.c_str(), o.recordDemo.c_str(), outcome.demoCutSeconds);
        return 1;
    }
    if (!outcome.finite) return 1;
    if (!o.playDemo.empty()) return outcome.demoDone ? 0 : 3;
    return outcome.allFinished ? 0 : 3;
}
