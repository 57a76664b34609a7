// Command-line tokens and switches.
#include "game/app/startup/CommandLine.h"

#include "platform/bytes/AsciiCase.h"

namespace kes {

// Only spaces and tabs count as blanks. A quoted token may be empty and still counts, so `"" x`
// gives an empty token first; for example `  "a b" c` yields "a b" and leaves "c".
bool NextCommandToken(std::string_view* text, std::string* token) {
    std::string_view t = *text;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (i < t.size() && blank(t[i])) ++i;
    // Only blanks, or nothing, remain: the text is emptied and the token cleared, so the caller
    // sees no stale token.
    if (i >= t.size()) {
        *text = std::string_view();
        token->clear();
        return false;
    }
    if (t[i] == '"') {
        const size_t start = i + 1;
        size_t end = t.find('"', start);
        if (end == std::string_view::npos) {
            *token = std::string(t.substr(start));
            i = t.size();
        } else {
            *token = std::string(t.substr(start, end - start));
            // Past the closing quote; a character right after it starts the next token, so `"a"b`
            // gives "a" and then "b".
            i = end + 1;
        }
    } else {
        const size_t start = i;
        while (i < t.size() && !blank(t[i])) ++i;
        *token = std::string(t.substr(start, i - start));
    }
    while (i < t.size() && blank(t[i])) ++i;
    *text = t.substr(i);
    return true;
}

// Empty quoted tokens are kept, since NextCommandToken still returns true for them.
std::vector<std::string> TokenizeCommandLine(std::string_view text) {
    std::vector<std::string> tokens;
    std::string token;
    while (NextCommandToken(&text, &token)) tokens.push_back(token);
    return tokens;
}

// Leading whitespace and one sign are skipped, digits are read up to the first non-digit, and
// nothing else is accepted: "12abc" gives 12, "x" gives 0.
int32_t AtoiLike(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i++] - '0');
        // Clamping at 2^31 keeps the int64 from overflowing on long digit runs and still allows
        // exactly -2147483648 after negation.
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    // A positive 2^31 saturates, so "99999999999" gives 2147483647 and "-99999999999" gives
    // -2147483648.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    return static_cast<int32_t>(value);
}

const char kCommandLineUsage[] =
    "usage: Kestrun [/NOCONFIG] [/WINDOW] [/NOMENU | /MENU] [/TRACKFOLDER FOLDER] [WORLD.wld]\n"
    "  WORLD.wld            race this world file at once (a timed world after its opponents' page),\n"
    "                       then open the menus; a relative name is found from the current folder\n"
    "  /NOCONFIG            no set-up dialog: the settings saved before are used\n"
    "  /WINDOW              a window instead of the full screen\n"
    "  /NOMENU              a file chooser asks for the world to race before the game opens\n"
    "  /MENU                undoes an earlier /NOMENU\n"
    "  /TRACKFOLDER FOLDER  the folder of loose worlds the world list shows beside the track pack's\n"
    "  /NOAIBIKER, /NOAVI, /AIBIKER N, /CDTRACK N, /AVIRECORD FILE, /AVISTRETCH A B, /AVIFPS N\n"
    "                       accepted with their arguments, without effect\n"
    "Switches are read without regard to case.\n";

// Starts after the program path, so a program named "-h" does not ask for the usage.
bool AsksForUsage(const std::vector<std::string>& tokens) {
    for (size_t i = 1; i < tokens.size(); ++i)
        if (plat::EqualNoCase(tokens[i], "--help") || plat::EqualNoCase(tokens[i], "-h")) return true;
    return false;
}

CommandLine ParseCommandTokens(const std::vector<std::string>& tokens) {
    CommandLine c;
    // No tokens: every field keeps its default, including an empty programPath.
    if (tokens.empty()) return c;
    c.programPath = tokens[0];
    size_t i = 1;
    // A switch at the end that lacks its argument gets an empty string, which AtoiLike reads as 0.
    auto next = [&]() -> std::string { return i < tokens.size() ? tokens[i++] : std::string(); };
    auto is = [](const std::string& token, const char* name) { return plat::EqualNoCase(token, name); };
    while (i < tokens.size()) {
        const std::string& t = tokens[i++];
        if (is(t, "/TRACKFOLDER")) {
            c.trackFolder = next();
            // A missing argument leaves the track folder as a lone backslash.
            if (c.trackFolder.empty() || c.trackFolder.back() != '\\') c.trackFolder += '\\';
        } else if (is(t, "/NOMENU")) {
            c.noMenu = true;
        } else if (is(t, "/MENU")) {
            c.noMenu = false;
        } else if (is(t, "/WINDOW")) {
            c.windowed = true;
        } else if (is(t, "/NOCONFIG")) {
            c.noConfig = true;
        } else if (is(t, "/NOAIBIKER")) {
            c.noAiBiker = true;
        } else if (is(t, "/NOAVI")) {
            c.noAvi = true;
        } else if (is(t, "/AIBIKER")) {
            // A negative number wraps to a large unsigned value and is clamped, so "-1" gives 64.
            const uint32_t n = static_cast<uint32_t>(AtoiLike(next()));
            c.aiBiker = n > 64 ? 64 : n;
        } else if (is(t, "/CDTRACK")) {
            const uint32_t n = static_cast<uint32_t>(AtoiLike(next()));
            // Here an out-of-range value gives 0 instead: "-1" and "64" both give 0.
            c.cdTrack = n >= 64 ? 0 : n;
        } else if (is(t, "/AVIRECORD")) {
            c.aviRecord = next();
        } else if (is(t, "/AVISTRETCH")) {
            c.aviStretchA = AtoiLike(next());
            c.aviStretchB = AtoiLike(next());
        } else if (is(t, "/AVIFPS")) {
            c.aviFps = AtoiLike(next());
        } else {
            // Any other token becomes the world file, and a later one replaces an earlier one.
            c.worldFile = t;
        }
    }
    return c;
}

}  // namespace kes
