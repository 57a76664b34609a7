/*
 * Converts between Windows-1252 bytes and UTF-8 using one table for bytes 0x80..0x9F and one
 * strict UTF-8 decoder. Decode is shared by the narrowing, validating, counting and prefix
 * functions, so they all agree on what a broken sequence is. Functions that must keep going after
 * a broken sequence step over one byte; those that must refuse stop there. Windows1252Byte inverts
 * Windows1252Character for every byte except zero, so any zero-free 8-bit text survives a trip
 * through UTF-8 byte for byte.
 */
#include "platform/bytes/Windows1252.h"

#include <cstdint>

namespace plat {

namespace {

// Bytes 0x80..0x9F; the rest of the code page is the same as the first 256 Unicode characters.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Zero is refused first, since it would otherwise pass the c < 0x80 test. Other ASCII characters
// and 0xA0..0xFF map to themselves. Anything else is searched for in kHigh, where index i gives
// byte 0x80 + i, so U+20AC becomes 0x80 while U+0080 itself has no byte.
int Windows1252Byte(char32_t c) {
    if (c == 0) return -1;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

namespace {

// One to three bytes are enough here: every character passed in comes from Windows1252Character,
// so it is either a byte value or a kHigh entry, and all of those are below U+10000.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the character at text[at]; its length in *length, 0 for a broken sequence (an overlong form,
// a surrogate, a value past U+10FFFF, a missing or stray continuation byte).
char32_t Decode(std::string_view text, size_t at, size_t* length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    *length = 0;
    if (first < 0x80) {
        *length = 1;
        return first;
    }
    size_t need;
    char32_t c;
    // The lead byte fixes how many continuation bytes follow and supplies the top bits. For 0xC3
    // 0xA9, need is 1 and c starts as 3, then becomes (3 << 6) | 0x29 = U+00E9.
    if ((first & 0xE0) == 0xC0) need = 1, c = first & 0x1F;
    else if ((first & 0xF0) == 0xE0) need = 2, c = first & 0x0F;
    else if ((first & 0xF8) == 0xF0) need = 3, c = first & 0x07;
    else return 0;
    if (at + need >= text.size()) return 0;
    for (size_t i = 1; i <= need; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // For 0xC0 0xAF, c comes out as 0x2F, which is below the 0x80 least value for two bytes, so
    // the sequence is refused as overlong.
    if (c < kLeast[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *length = need + 1;
    return c;
}

}  // namespace

char32_t Windows1252Character(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char b : text) AppendUtf8(out, Windows1252Character(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        // A zero byte decodes with length 1 but has no Windows-1252 byte, so any text holding one
        // is refused.
        const int b = Windows1252Byte(Decode(text, at, &length));
        if (length == 0 || b < 0) return std::nullopt;
        out += static_cast<char>(b);
        at += length;
    }
    return out;
}

std::string Utf8ToWindows1252OrMark(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        const int b = Windows1252Byte(Decode(text, at, &length));
        out += b >= 0 && length ? static_cast<char>(b) : '?';
        at += length ? length : 1;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        Decode(text, at, &length);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        size_t length = 0;
        Decode(text, at, &length);
        // Broken bytes advance one at a time, exactly as in Utf8Prefix, so a prefix of
        // Utf8Length(text) characters is the whole text.
        at += length ? length : 1;
    }
    return count;
}

std::string_view Utf8Prefix(std::string_view text, size_t characters) {
    size_t at = 0;
    for (size_t n = 0; n < characters && at < text.size(); ++n) {
        size_t length = 0;
        Decode(text, at, &length);
        at += length ? length : 1;
    }
    return text.substr(0, at);
}

}  // namespace plat
