#pragma once
// Reads a program's command line one argument at a time for the tools. Numbers are taken whole ("12x",
// "", " 5" and values out of range are refused, never read as 0 or cut short), and the first problem met
// is kept as one line that names its cause: the unknown switch, the switch without its value, or the
// value that is no number or out of range. The program prints that line before its usage.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// A whole decimal number from first to last, nothing before or after it.
inline bool ParseWholeNumber(const std::string& text, long long first, long long last, long long* value) {
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+')) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno || end != text.c_str() + text.size() || parsed < first || parsed > last) return false;
    *value = parsed;
    return true;
}

// A finite decimal number (a fraction allowed) from first to last, nothing before or after it.
inline bool ParseDecimalNumber(const std::string& text, double first, double last, double* value) {
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+' || text[0] == '.'))
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno || end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < first || parsed > last)
        return false;
    *value = parsed;
    return true;
}

class SwitchReader {
public:
    explicit SwitchReader(std::vector<std::string> args) : args_(std::move(args)) {}

    // Whether an argument is left to read and nothing was refused so far.
    bool More() const { return next_ < args_.size() && problem_.empty(); }

    // The next argument; it is the switch the value readers below name.
    const std::string& Take() {
        current_ = args_[next_++];
        return current_;
    }

    // The value after the switch just taken.
    bool TakeValue(std::string* value) {
        if (next_ >= args_.size()) return Refuse(current_ + " needs a value after it");
        *value = args_[next_++];
        return true;
    }

    // A whole number from first to last after the switch just taken.
    template <typename T>
    bool TakeWhole(T* value, long long first, long long last) {
        std::string text;
        long long parsed = 0;
        if (!TakeValue(&text)) return false;
        if (!ParseWholeNumber(text, first, last, &parsed))
            return Refuse(current_ + " needs a whole number from " + std::to_string(first) + " to " +
                          std::to_string(last) + ", not \"" + text + "\"");
        *value = static_cast<T>(parsed);
        return true;
    }

    // A decimal number from first to last after the switch just taken; unit names what it counts.
    bool TakeDecimal(double* value, double first, double last, const std::string& unit) {
        std::string text;
        if (!TakeValue(&text)) return false;
        if (!ParseDecimalNumber(text, first, last, value))
            return Refuse(current_ + " needs a number of " + unit + " from " + Shortest(first) + " to " +
                          Shortest(last) + ", not \"" + text + "\"");
        return true;
    }

    // The argument just taken is no switch the program knows.
    bool RefuseUnknown() {
        return Refuse(current_.size() > 1 && current_[0] == '-' ? "unknown switch \"" + current_ + "\""
                                                                 : "unexpected argument \"" + current_ + "\"");
    }

    // Any other cause; the first one given is kept. Always false, so that a reader can return it.
    bool Refuse(const std::string& why) {
        if (problem_.empty()) problem_ = why;
        return false;
    }

    // Empty while the command line is good.
    const std::string& Problem() const { return problem_; }

private:
    static std::string Shortest(double v) {
        std::string text = std::to_string(v);
        while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
            const bool point = text.back() == '.';
            text.pop_back();
            if (point) break;
        }
        return text;
    }

    std::vector<std::string> args_;
    size_t next_ = 0;
    std::string current_;
    std::string problem_;
};

}  // namespace plat
