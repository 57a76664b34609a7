/*
 * Formats and parses numbers in the C locale whatever the program's locale is. It also splits text
 * at a separator or into lines, and reads or writes whole text files. FormatC switches the calling
 * thread to one shared C locale object through a scoped guard. ParseDoubleC hands that same object
 * straight to strtod_l. Both parsers copy the view first, so the C functions see a terminated
 * string. Writing goes through WriteWholeFile, and reading through stdio with a Winprintf box when
 * the file cannot be opened.
 */
#include "plugins/shared/CText.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "plugins/shared/PluginHelpers.h"

namespace qv::shared {

namespace {

locale_t CLocale() {
    // Made once, on the first call, and then shared by every caller for the rest of the program;
    // nothing here frees it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Makes the C locale the thread's own for its lifetime.
class InCLocale {
public:
    // uselocale answers the thread's previous locale, which the destructor puts back, so the
    // switch ends when the scope ends, early return included; copying is deleted so the restore
    // happens once.
    InCLocale() : previous_(uselocale(CLocale())) {}
    ~InCLocale() { uselocale(previous_); }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatC(const char* format, ...) {
    InCLocale c;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // This first pass, with a null buffer and size 0, only counts the characters and uses up args,
    // which is why `again` was copied beforehand. Example: "%3.3f" with 1.5 gives n = 5 ("1.500"),
    // a 6-byte buffer for the terminator, then a trim to 5.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    // A negative n (a format error) or zero leaves the result empty.
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

double ParseDoubleC(std::string_view text, size_t* used) {
    const std::string copy(text);  // strtod needs a terminated text
    char* end = nullptr;
    // strtod_l takes the C locale as an argument, so '.' is the decimal point without touching the
    // thread's locale.
    const double v = strtod_l(copy.c_str(), &end, CLocale());
    const size_t n = static_cast<size_t>(end - copy.c_str());
    if (used) *used = n;
    // With no characters taken the result is forced to 0.0, and *used is 0.
    return n ? v : 0.0;
}

bool ParseIntC(std::string_view text, long* out, size_t* used) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(copy.c_str(), &end, 10);
    const size_t n = static_cast<size_t>(end - copy.c_str());
    if (used) *used = n;
    // Refuses text with no digits, values strtol clamped with ERANGE, and values outside 32 bits;
    // "3000000000" fits a 64-bit long but fails the INT32_MAX test. *out is left alone on refusal,
    // while *used still counts what strtol took.
    if (n == 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = v;
    return true;
}

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (true) {
        // An empty separator never matches, so the whole text comes back as one part. Example:
        // "a,,b" at "," gives "a", "", "b", and a trailing separator adds a final empty part; the
        // views point into text, which must outlive them.
        const size_t at = separator.empty() ? std::string_view::npos : text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

bool WriteTextFile(const std::string& path, const std::string& text) { return WriteWholeFile(path, text.data(), text.size()); }

bool ReadTextFile(const std::string& path, std::string* text) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        Winprintf("Can't open %s\n", path.c_str());
        return false;
    }
    text->clear();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text->append(buffer, n);
    std::fclose(f);
    return true;
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t from = 0;
    // Example: "a\r\nb\n" gives "a" and "b". A final LF adds no empty line, empty text gives no
    // lines, and only a CR right before a line's end is dropped.
    while (from < text.size()) {
        size_t at = text.find('\n', from);
        if (at == std::string_view::npos) at = text.size();
        std::string line(text.substr(from, at - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = at + 1;
    }
    return lines;
}

}  // namespace qv::shared
