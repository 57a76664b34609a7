#pragma once
// The environment variables that steer every program in tests and automated runs, read in one place.
// A player never sets them. A bad value is ignored here and listed in `errors`; the programs refuse
// to start with one (RefuseBadEnv), so a mistyped frame count never turns into an endless run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A dotted IPv4 address and a port.
struct NetEndpoint {
    std::string address;
    uint16_t port = 0;
};

struct EnvSettings {
    std::optional<std::string> registryFile;  // GRAVELON_REGISTRY: the registry store's file
    // GRAVELON_HEADLESS=1, or only SDL's invisible video drivers (SDL_VIDEODRIVER), where no one can
    // see a window: boxes print and dialogs take their default answers.
    bool headless = false;
    // GRAVELON_BOX_WINDOW=0: a message box the system cannot show is not drawn in the program's own
    // window either, as on a machine where that window cannot take it (tests of a box no one sees).
    bool boxWindow = true;
    std::optional<int> quitAfterFrames;       // GRAVELON_QUIT_AFTER_FRAMES: orderly quit after N frames
    std::optional<int> frameMs;               // GRAVELON_FRAME_MS: every frame sees M ms elapsed
    std::optional<std::string> inputScript;   // GRAVELON_INPUT: input script instead of the devices
    std::optional<std::string> eventLog;      // GRAVELON_EVENT_LOG: file that gets a line per page and phase
    // GRAVELON_HOLD_AT_EVENT=LINE: having logged this event line, the program waits there until a signal
    // to end comes, so that a test can send the signal at exactly that point of a run.
    std::optional<std::string> holdAtEvent;
    std::optional<int> seed;                  // GRAVELON_SEED: both random generators start from it
    // GRAVELON_MIX_FILE: the sound is not played but mixed into this wave file, each frame's time of
    // it as the frame ends, so that what a run heard lies in the file where its frames put it.
    std::optional<std::string> mixFile;
    // GRAVELON_DRAW_GRABS_ONLY=1: the game works out every frame but draws only those it grabs (F12), for
    // long runs that keep only their logs, files and grabs.
    bool drawGrabsOnly = false;
    // GRAVELON_NET=address:port: a hosted game listens there (the game search is answered on port + 1),
    // so that several copies of a game can play on one machine.
    std::optional<NetEndpoint> netListen;
    // GRAVELON_NET_SEARCH=address:port: where a game search on the local network asks.
    std::optional<NetEndpoint> netSearch;
    std::vector<std::string> errors;          // one line per value that could not be used
};

// The settings of this process, parsed on first use.
const EnvSettings& Env();

// Parses the settings through a lookup (getenv-like: null for an unset variable). Used by Env() and by
// tests that need to try values without touching the process environment.
EnvSettings ParseEnv(const char* (*lookup)(const char* name));

// Prints every error of Env() to standard error, prefixed with the program's name; true when there
// was one, and the program should end with a non-zero code.
bool RefuseBadEnv(const char* program);

// The names of a comma-separated list of SDL video drivers, as SDL_VIDEODRIVER holds it.
std::vector<std::string> VideoDriverList(const std::string& list);
// SDL's video drivers that show nothing to anyone (offscreen, dummy, evdev), in any case.
bool InvisibleVideoDriverName(std::string name);

// Parses the process environment again. Only for tests that change variables between cases; not safe
// while other threads read Env().
void ReloadEnv();

}  // namespace plat
