// Any bytes as UTF-8 and as Windows-1252: the conversions never read past the text, an 8-bit text comes
// back byte for byte, and what is refused or marked is so consistently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/bytes/Windows1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto narrow = plat::Utf8ToWindows1252(text);
    const std::string marked = plat::Utf8ToWindows1252OrMark(text);
    if (narrow && (*narrow != marked || !plat::IsValidUtf8(text))) std::abort();
    if (plat::Utf8Prefix(text, plat::Utf8Length(text)).size() != size) std::abort();
    // As an 8-bit text (without zeros, as texts are), it comes back unchanged through UTF-8.
    if (text.find('\0') == std::string_view::npos) {
        const std::string shown = plat::Windows1252ToUtf8(text);
        if (!plat::IsValidUtf8(shown) || plat::Utf8ToWindows1252(shown) != std::string(text)) std::abort();
    }
    return 0;
}
