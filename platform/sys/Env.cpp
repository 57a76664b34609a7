/*
 * Reads the program's settings from environment variables into one EnvSettings. ParseEnv takes a
 * lookup function, so it can run over any source of variables. Env parses the real environment on
 * its first call, under call_once, and returns the stored result from then on; ReloadEnv parses it
 * again. Numbers and endpoints that do not parse are left unset, and a message for each goes into
 * errors, which RefuseBadEnv prints.
 */
#include "platform/sys/Env.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

// A whole, non-negative decimal number that fits an int; anything else is listed in errors and ignored.
std::optional<int> ParseCount(const char* name, const char* text, std::vector<std::string>* errors) {
    if (!text || !*text) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // The INT_MAX check is needed because long may be wider than int. errno catches values too
    // large even for long.
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > INT_MAX) {
        errors->push_back(std::string(name) + "=\"" + text + "\" is not a whole number from 0 to " +
                          std::to_string(INT_MAX));
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<std::string> ParsePath(const char* text) {
    // A variable set to an empty string counts as unset.
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

// "address:port" with a dotted IPv4 address and a port from 1 to 65534 (the port after it must exist too).
std::optional<NetEndpoint> ParseEndpoint(const char* name, const char* text, std::vector<std::string>* errors) {
    if (!text || !*text) return std::nullopt;
    const std::string value(text);
    const size_t colon = value.rfind(':');
    unsigned a, b, c, d, port;
    char rest;
    if (colon != std::string::npos &&
        std::sscanf(value.c_str(), "%3u.%3u.%3u.%3u:%5u%c", &a, &b, &c, &d, &port, &rest) == 5 && a < 256 &&
        b < 256 && c < 256 && d < 256 && port >= 1 && port <= 65534)
        return NetEndpoint{value.substr(0, colon), static_cast<uint16_t>(port)};
    errors->push_back(std::string(name) + "=\"" + value + "\" is not an IPv4 address and a port (a.b.c.d:port)");
    return std::nullopt;
}

// SDL_VIDEODRIVER may list several drivers; the first one that works is used, so only a list that holds
// nothing but invisible drivers counts.
bool InvisibleVideoDriver(const char* text) {
    // An unset or empty SDL_VIDEODRIVER does not count as invisible.
    if (!text || !*text) return false;
    for (const std::string& name : VideoDriverList(text))
        if (!InvisibleVideoDriverName(name)) return false;
    return true;
}

const char* ProcessLookup(const char* name) { return std::getenv(name); }

EnvSettings& Storage() {
    static EnvSettings settings;
    return settings;
}
std::once_flag g_parsed;

}  // namespace

std::vector<std::string> VideoDriverList(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    // Because the loop runs while start <= size, a trailing comma yields an empty last name.
    // "offscreen," gives {"offscreen", ""}, and the empty name is not invisible, so that list is
    // not treated as headless.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool InvisibleVideoDriverName(std::string name) {
    // Lower-casing first makes the match ignore case.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

EnvSettings ParseEnv(const char* (*lookup)(const char* name)) {
    EnvSettings s;
    s.registryFile = ParsePath(lookup("GRAVELON_REGISTRY"));
    const char* headless = lookup("GRAVELON_HEADLESS");
    // Headless when GRAVELON_HEADLESS is set to anything other than "0", or when every listed
    // video driver is invisible.
    s.headless = (headless && *headless && std::string(headless) != "0") ||
                 InvisibleVideoDriver(lookup("SDL_VIDEODRIVER"));
    const char* boxWindow = lookup("GRAVELON_BOX_WINDOW");
    // The box window is on by default; only the exact value "0" turns it off.
    s.boxWindow = !(boxWindow && std::string(boxWindow) == "0");
    s.quitAfterFrames =
        ParseCount("GRAVELON_QUIT_AFTER_FRAMES", lookup("GRAVELON_QUIT_AFTER_FRAMES"), &s.errors);
    s.frameMs = ParseCount("GRAVELON_FRAME_MS", lookup("GRAVELON_FRAME_MS"), &s.errors);
    s.inputScript = ParsePath(lookup("GRAVELON_INPUT"));
    s.eventLog = ParsePath(lookup("GRAVELON_EVENT_LOG"));
    s.holdAtEvent = ParsePath(lookup("GRAVELON_HOLD_AT_EVENT"));
    s.seed = ParseCount("GRAVELON_SEED", lookup("GRAVELON_SEED"), &s.errors);
    s.mixFile = ParsePath(lookup("GRAVELON_MIX_FILE"));
    const char* grabsOnly = lookup("GRAVELON_DRAW_GRABS_ONLY");
    // The reverse of boxWindow: off unless the variable is set and not "0".
    s.drawGrabsOnly = grabsOnly && *grabsOnly && std::string(grabsOnly) != "0";
    s.netListen = ParseEndpoint("GRAVELON_NET", lookup("GRAVELON_NET"), &s.errors);
    s.netSearch = ParseEndpoint("GRAVELON_NET_SEARCH", lookup("GRAVELON_NET_SEARCH"), &s.errors);
    return s;
}

const EnvSettings& Env() {
    std::call_once(g_parsed, [] { Storage() = ParseEnv(ProcessLookup); });
    return Storage();
}

// Prints each error prefixed with the program's name, and returns true when there was at least
// one.
bool RefuseBadEnv(const char* program) {
    for (const std::string& error : Env().errors) std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return !Env().errors.empty();
}

void ReloadEnv() {
    // Calling Env first uses up the once-flag, so a later first call to Env cannot parse again
    // over the result stored here.
    Env();
    Storage() = ParseEnv(ProcessLookup);
}

}  // namespace plat
