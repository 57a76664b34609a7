/*
 * Converts text between single-byte Windows-1252 and UTF-16 one character at a time, stopping at
 * the first zero. Characters that have no Windows-1252 byte become '?'. The buffer forms write
 * into caller storage whose capacity counts the terminator, and they end the text they write with
 * a zero.
 */
#include "Tarn/common/TextConvert.h"

#include <cstdint>

#include "platform/bytes/Windows1252.h"

namespace TarnCommon {

namespace {

char16_t ToWide(unsigned char c) { return static_cast<char16_t>(plat::Windows1252Character(c)); }

char ToNarrow(char16_t w) {
    // A negative result means the character has no byte, so such characters do not survive a round
    // trip.
    const int b = plat::Windows1252Byte(w);
    return b >= 0 ? static_cast<char>(b) : '?';
}

}  // namespace

std::u16string NarrowToWide(const std::string& narrow) {
    std::u16string out;
    out.reserve(narrow.size());
    for (char c : narrow) {
        if (c == '\0') break;  // the text ends at its terminating zero
        out.push_back(ToWide(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string WideToNarrow(const std::u16string& wide) {
    std::string out;
    out.reserve(wide.size());
    for (char16_t w : wide) {
        if (w == 0) break;
        out.push_back(ToNarrow(w));
    }
    return out;
}

char16_t* NarrowToWideBuffer(char16_t* buffer, const char* text, size_t capacity) {
    if (!buffer) return nullptr;
    if (capacity == 0) return buffer;
    buffer[0] = 0;
    if (!text) return buffer;
    size_t i = 0;
    // Capacity counts the terminator: "hello" with capacity 4 gives "hel" and a zero.
    for (; text[i] != '\0' && i + 1 < capacity; ++i) buffer[i] = ToWide(static_cast<unsigned char>(text[i]));
    buffer[i] = 0;
    return buffer;
}

char* WideToNarrowBuffer(char* buffer, const char16_t* text, size_t capacity) {
    if (!buffer) return nullptr;
    if (capacity == 0) return buffer;
    buffer[0] = '\0';
    if (!text) return buffer;
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i) buffer[i] = ToNarrow(text[i]);
    buffer[i] = '\0';
    return buffer;
}

}  // namespace TarnCommon
