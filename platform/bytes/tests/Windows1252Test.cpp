#include "platform/bytes/Windows1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Windows1252, EveryByteComesBackFromUtf8Unchanged) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string shown = plat::Windows1252ToUtf8(all);
    EXPECT_TRUE(plat::IsValidUtf8(shown));
    EXPECT_EQ(plat::Utf8Length(shown), all.size());
    ASSERT_TRUE(plat::Utf8ToWindows1252(shown).has_value());
    EXPECT_EQ(*plat::Utf8ToWindows1252(shown), all);
}

TEST(Windows1252, WorldNamesReadAsTheirLetters) {
    struct Row {
        const char* narrow;
        const char* utf8;
    } rows[] = {
        {"Vall\xe9" "e Rouge", "Vall\xc3\xa9" "e Rouge"},
        {"Carri\xe8re", "Carri\xc3\xa8re"},
        {"\x80 \x9c \x8a", "\xe2\x82\xac \xc5\x93 \xc5\xa0"},  // euro, oe, S caron
        {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},  // the undefined bytes
        {"", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(plat::Windows1252ToUtf8(r.narrow), r.utf8) << r.narrow;
        EXPECT_EQ(plat::Utf8ToWindows1252(r.utf8).value_or("(none)"), r.narrow) << r.narrow;
    }
}

TEST(Windows1252, TextItCannotHoldIsRefusedOrMarked) {
    struct Row {
        const char* utf8;
        const char* marked;
    } rows[] = {
        {"\xc5\x81\xc3\xb3" "d\xc5\xba", "?\xf3" "d?"},   // a Polish name: two letters the code page lacks
        {"snow \xe2\x98\x83", "snow ?"},                 // a character of three bytes
        {"\xf0\x9f\x8f\x8d bike", "? bike"},             // one of four bytes
        {"cut \xc3", "cut ?"},                           // a sequence cut short
        {"\xc0\xaf", "??"},                              // an overlong slash
        {"\xed\xa0\x80", "???"},                         // a surrogate
        {"\x80 stray", "? stray"},                       // a continuation byte alone
        {"\xc2\x80", "?"},                               // U+0080: byte 0x80 is the euro sign
        {"\xc2\x9f", "?"},                               // U+009F: byte 0x9F is Y diaeresis
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(plat::Utf8ToWindows1252(r.utf8).has_value()) << r.utf8;
        EXPECT_EQ(plat::Utf8ToWindows1252OrMark(r.utf8), r.marked) << r.utf8;
    }
    EXPECT_FALSE(plat::IsValidUtf8("cut \xc3"));
    EXPECT_FALSE(plat::HoldsInWindows1252(U'\u0141'));
    EXPECT_TRUE(plat::HoldsInWindows1252(U'\u20ac'));
    EXPECT_FALSE(plat::HoldsInWindows1252(0));
    EXPECT_FALSE(plat::HoldsInWindows1252(char32_t{0x80}));  // a control character, not the euro sign
}

TEST(Windows1252, PrefixesCountCharactersNotBytes) {
    const std::string name = "Vall\xc3\xa9" "e";
    EXPECT_EQ(plat::Utf8Length(name), 6u);
    EXPECT_EQ(plat::Utf8Prefix(name, 5), "Vall\xc3\xa9");
    EXPECT_EQ(plat::Utf8Prefix(name, 4), "Vall");
    EXPECT_EQ(plat::Utf8Prefix(name, 10), name);
    EXPECT_EQ(plat::Utf8Prefix("\xe2\x82", 1), "\xe2");  // a broken sequence counts a byte at a time
}

}  // namespace
