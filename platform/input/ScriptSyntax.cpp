/*
 * Reads input scripts line by line: ParseScript cuts the text at newlines, Split breaks each line
 * into words, and ParseLine checks the frame number and the event word and fills one ScriptEvent,
 * returning a reason string when it cannot. The first bad line empties the result. The accepted
 * events are then stably sorted by frame, so lines of one frame keep file order. CountLinesInFile
 * is the separate check that a wait event makes against a file.
 */
#include "platform/input/ScriptSyntax.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "platform/bytes/AsciiCase.h"

namespace plat {
namespace {

using Kind = ScriptEvent::Kind;

// Words are runs of anything but space, tab and CR, so CRLF lines split like LF ones. The views
// point into line, so they live only as long as the text passed in. A line of blanks gives no
// words.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The rest of the line after word n, without the blank that separates it and the line's CR.
std::string RestAfter(std::string_view line, const std::vector<std::string_view>& words, size_t n) {
    // The offset just past word n, plus one for a single separator. With "5 type  hi" the rest is
    // " hi": only the first blank is dropped, so extra leading blanks stay in the text. When word
    // n ends the line, from reaches size and the rest is empty.
    const size_t from = static_cast<size_t>(words[n].data() + words[n].size() - line.data()) + 1;
    std::string rest = from < line.size() ? std::string(line.substr(from)) : std::string();
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    return rest;
}

// Accepts only a word that is wholly a decimal integer within lo..hi inclusive. from_chars takes
// no leading '+' and skips no blanks, so "+5" and "5x" fail. On failure out is left untouched.
bool Number(std::string_view word, int64_t lo, int64_t hi, int64_t* out) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool UpDown(std::string_view word, int32_t* out) {
    if (EqualNoCase(word, "down")) *out = 1;
    else if (EqualNoCase(word, "up")) *out = 0;
    else return false;
    return true;
}

bool Is(std::string_view word, const char* name) { return EqualNoCase(word, name); }

// Fills e from the words of one line and returns null, or a fixed message that names the expected
// form. w holds at least one word, and e may be partly filled when it fails.
const char* ParseLine(std::string_view line, const std::vector<std::string_view>& w, KeyNameResolver keys,
                      ScriptEvent* e) {
    int64_t v = 0;
    // Frame 0 is rejected, so frames start at 1 and go up to the largest int32.
    if (!Number(w[0], 1, 0x7FFFFFFF, &v)) return "frame number expected";
    e->frame = static_cast<uint32_t>(v);
    if (w.size() < 2) return "event expected";
    const std::string_view kind = w[1];
    if (Is(kind, "key")) {
        if (w.size() != 4) return "key <code> down|up";
        e->kind = Kind::Key;
        // A number 1-255 is taken as the code itself. Any other word, including a number out of
        // range such as 300, goes to the resolver, and without a resolver it fails as an unknown
        // key.
        if (Number(w[2], 1, 255, &v)) e->index = static_cast<uint32_t>(v);
        else if (!keys || !keys(w[2], &e->index)) return "unknown key";
        if (!UpDown(w[3], &e->a)) return "down or up expected";
    } else if (Is(kind, "mouse") || Is(kind, "joy")) {
        const bool mouse = Is(kind, "mouse");
        if (w.size() != 4) return "button <n> down|up";
        e->kind = mouse ? Kind::MouseButton : Kind::JoyButton;
        if (!Number(w[2], 0, mouse ? 3 : 31, &v)) return "bad button";
        e->index = static_cast<uint32_t>(v);
        if (!UpDown(w[3], &e->a)) return "down or up expected";
    } else if (Is(kind, "move") || Is(kind, "at")) {
        int64_t y = 0;
        const bool at = Is(kind, "at");
        // Relative movement may be negative, while an absolute place starts at 0; both stop at
        // 100000. For example, "at -5 10" fails.
        const int64_t lo = at ? 0 : -100000;
        if (w.size() != 4 || !Number(w[2], lo, 100000, &v) || !Number(w[3], lo, 100000, &y))
            return at ? "at <x> <y>" : "move <dx> <dy>";
        e->kind = at ? Kind::At : Kind::MouseMove;
        e->a = static_cast<int32_t>(v);
        e->b = static_cast<int32_t>(y);
    } else if (Is(kind, "axis")) {
        static const char* const kAxes[4] = {"x", "y", "z", "rz"};
        if (w.size() != 4) return "axis x|y|z|rz <value>";
        e->kind = Kind::Axis;
        const auto* found = std::find_if(std::begin(kAxes), std::end(kAxes), [&](const char* a) { return Is(w[2], a); });
        if (found == std::end(kAxes)) return "unknown axis";
        // The axis index is its position in kAxes: x 0, y 1, z 2, rz 3, the same order as
        // RawInput's axes.
        e->index = static_cast<uint32_t>(found - std::begin(kAxes));
        if (!Number(w[3], -1000, 1000, &v)) return "axis value -1000..1000 expected";
        e->a = static_cast<int32_t>(v);
    } else if (Is(kind, "char")) {
        if (w.size() != 3 || !Number(w[2], 1, 255, &v)) return "char <code 1-255>";
        e->kind = Kind::Char;
        e->index = static_cast<uint32_t>(v);
    } else if (Is(kind, "pov")) {
        if (w.size() != 4 || !Number(w[2], 0, 3, &v)) return "pov <hat> <value>";
        e->kind = Kind::Pov;
        e->index = static_cast<uint32_t>(v);
        // The value is stored as it stands, so -1 for centred stays -1 in a.
        if (!Number(w[3], -1, 35999, &v)) return "pov value -1..35999 expected";
        e->a = static_cast<int32_t>(v);
    } else if (Is(kind, "command") || Is(kind, "click") || Is(kind, "press") || Is(kind, "focus") || Is(kind, "popup")) {
        if (w.size() != 3 || !Number(w[2], 0, 0xFFFF, &v)) return "<id> expected";
        e->kind = Is(kind, "command") ? Kind::Command
                  : Is(kind, "click") ? Kind::Click
                  : Is(kind, "press") ? Kind::Press
                  : Is(kind, "focus") ? Kind::Focus
                                      : Kind::Popup;
        e->index = static_cast<uint32_t>(v);
    } else if (Is(kind, "select")) {
        if (w.size() != 4 || !Number(w[2], 0, 0xFFFF, &v)) return "select <id> <item>";
        e->kind = Kind::Select;
        e->index = static_cast<uint32_t>(v);
        // The item accepts -1 below the 0-based indices.
        if (!Number(w[3], -1, 0xFFFF, &v)) return "select <id> <item>";
        e->a = static_cast<int32_t>(v);
    } else if (Is(kind, "type")) {
        e->kind = Kind::Type;
        // A type line with no text still pushes one empty string, so texts holds exactly one entry
        // for this kind.
        e->texts.push_back(w.size() > 2 ? RestAfter(line, w, 1) : std::string());
    } else if (Is(kind, "files")) {
        e->kind = Kind::Files;
        // A files line with no paths leaves texts empty.
        for (size_t i = 2; i < w.size(); ++i) e->texts.emplace_back(w[i]);
    } else if (Is(kind, "box")) {
        static const std::pair<const char*, int> kAnswers[] = {{"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};
        if (w.size() != 3) return "box <answer>";
        e->kind = Kind::Box;
        const auto* found = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&](const auto& p) { return Is(w[2], p.first); });
        // Named answers become 1, 2, 6 or 7; any other number from 1 to 11 is taken as it stands.
        if (found != std::end(kAnswers)) e->a = found->second;
        else if (Number(w[2], 1, 11, &v)) e->a = static_cast<int32_t>(v);
        else return "box answer expected";
    } else if (Is(kind, "wait")) {
        // Needs a count, a one-word file and at least one word of line. "wait 3 log.txt ready now"
        // gives a = 3 and texts {"log.txt", "ready now"}, with the inner blanks kept.
        if (w.size() < 5 || !Number(w[2], 1, 1000000, &v)) return "wait <count> <file> <line>";
        e->kind = Kind::Wait;
        e->a = static_cast<int32_t>(v);
        e->texts.emplace_back(w[3]);
        e->texts.push_back(RestAfter(line, w, 3));
    } else if (Is(kind, "dialog")) {
        if (w.size() < 3) return "dialog click|type|close";
        if (Is(w[2], "close") && w.size() == 3) {
            e->kind = Kind::DialogClose;
        } else if (Is(w[2], "select") && w.size() == 5 && Number(w[3], 0, 0xFFFF, &v)) {
            e->kind = Kind::DialogSelect;
            e->index = static_cast<uint32_t>(v);
            if (!Number(w[4], -1, 0xFFFF, &v)) return "dialog select <id> <item>";
            e->a = static_cast<int32_t>(v);
        } else if ((Is(w[2], "click") || Is(w[2], "type")) && w.size() >= 4 && Number(w[3], 0, 0xFFFF, &v)) {
            e->index = static_cast<uint32_t>(v);
            if (Is(w[2], "click")) {
                if (w.size() != 4) return "dialog click <id>";
                e->kind = Kind::DialogClick;
            } else {
                e->kind = Kind::DialogType;
                // With nothing after the id, "dialog type 7" gives one empty text.
                e->texts.push_back(w.size() > 4 ? RestAfter(line, w, 3) : std::string());
            }
        } else {
            return "dialog click <id> | type <id> <text> | select <id> <item> | close";
        }
    } else {
        return "unknown event";
    }
    return nullptr;
}

}  // namespace

// events is emptied first and again on any error, so a failure never leaves a partial list. error
// may be null.
bool ParseScript(std::string_view text, KeyNameResolver keys, std::vector<ScriptEvent>* events, std::string* error) {
    events->clear();
    size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line need not end in a newline, and a final newline adds no empty line. lineNo
        // also counts skipped lines, so reported numbers match the file.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto words = Split(line);
        // Only a first word starting with '#' marks a comment; a '#' later in a line is read as
        // part of it.
        if (words.empty() || words[0][0] == '#') continue;
        ScriptEvent e;
        if (const char* reason = ParseLine(line, words, keys, &e)) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + reason;
            events->clear();
            return false;
        }
        events->push_back(std::move(e));
    }
    // stable_sort keeps file order within a frame, which the dialog lines of one frame act in.
    std::stable_sort(events->begin(), events->end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

// Binary mode keeps the CR that is stripped below, so CRLF and LF files compare alike. A file that
// fails to open reads no lines and gives 0. Lines are compared whole, not searched within.
uint32_t CountLinesInFile(const std::string& file, std::string_view line) {
    std::ifstream in(file, std::ios::binary);
    uint32_t count = 0;
    for (std::string text; std::getline(in, text);) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        count += text == line ? 1 : 0;
    }
    return count;
}

}  // namespace plat
