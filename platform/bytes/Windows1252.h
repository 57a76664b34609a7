#pragma once
// The 8-bit texts of worlds, language files and plug-ins are Windows-1252; what the screen shows and the
// file system names are UTF-8. These convert between the two. Every byte has a character: the five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control codes of the same
// number, as the system's own converter has them, so any 8-bit text comes back byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The character (Unicode code point) of a Windows-1252 byte.
char32_t Windows1252Character(unsigned char byte);
// The byte of a character, or -1 when Windows-1252 has none (the terminating zero has none either).
int Windows1252Byte(char32_t character);
inline bool HoldsInWindows1252(char32_t character) { return Windows1252Byte(character) >= 0; }

std::string Windows1252ToUtf8(std::string_view text);
// Null when the text is not valid UTF-8 or holds a character Windows-1252 has no byte for.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);
// The same, with '?' for each character (or each byte of broken UTF-8) that has no byte.
std::string Utf8ToWindows1252OrMark(std::string_view text);

bool IsValidUtf8(std::string_view text);
// The number of characters of valid UTF-8 (bytes of broken sequences count one each).
size_t Utf8Length(std::string_view text);
// The first `characters` characters of the text, never cutting one in two.
std::string_view Utf8Prefix(std::string_view text, size_t characters);

}  // namespace plat
