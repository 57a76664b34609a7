/*
 * Tests the text table against real data packs: each test writes its language files into a
 * temporary pack with the pack tool, opens that pack as the game's load cache, then loads a
 * language and reads lines back by id. SetUp names the pack after the process id and the test
 * name, so each test has its own file. TearDown frees the table and the cache before removing the
 * file, so no test sees text left by another.
 */
#include "game/core/text/TextTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/core/datapack/DataPack.h"
#include "tools/packtool/PackWriter.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

// Copies the characters as raw bytes, so CR, LF and high bytes reach the pack unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Puts the given language files in a data pack and opens it as the game's data pack.
class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() /
                 ("gravelon-text-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat"))
                    .string();
    }
    void TearDown() override {
        FreeTextTable();
        FreeLoadCache();
        fs::remove(path_);
    }
    void UsePack(const std::vector<tools::PackInput>& files) {
        std::string error;
        ASSERT_TRUE(tools::WritePack(path_, files, &error)) << error;
        // The pack must be written before it can be opened; MakeLoadCache returning 1 is what
        // counts as opened here.
        ASSERT_EQ(MakeLoadCache(path_.c_str()), 1);
    }
    void UseEnglish(const std::string& text) { UsePack({{"LOCALIZE\\ENGLISH.TXT", Bytes(text), false}}); }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        // Walks ids 1..GetTextLineCount(), so the empty line left after a final CR appears as ""
        // in the expected lists.
        for (int i = 1; i <= GetTextLineCount(); ++i) lines.emplace_back(GetText(i));
        return lines;
    }

    std::string path_;
};

TEST_F(TextTableTest, FourLanguagesByIndex) {
    UsePack({
        {"LOCALIZE\\ENGLISH.TXT", Bytes("Race\r\n"), false},
        {"LOCALIZE\\SPANISH.TXT", Bytes("Carrera\r\n"), true},
        {"LOCALIZE\\FRANCAIS.TXT", Bytes("Course\r\n"), false},
        {"LOCALIZE\\DEUTCH.TXT", Bytes("Rennen\r\n"), false},
    });
    const char* expected[] = {"Race", "Carrera", "Course", "Rennen"};
    for (int language = 0; language < 4; ++language) {
        ASSERT_EQ(LoadTextTable(language), 0);
        EXPECT_EQ(GetLanguage(), language);
        EXPECT_STREQ(GetText(1), expected[language]);
    }
    // Any other index loads English and is kept as 0.
    ASSERT_EQ(LoadTextTable(7), 0);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_STREQ(GetText(1), "Race");
    // A negative index is also outside 0..3, so it gets the same English fallback as 7.
    ASSERT_EQ(LoadTextTable(-2), 0);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_EQ(FreeTextTable(), 0);
    // Once the table is freed, every id gives "".
    EXPECT_STREQ(GetText(1), "");
}

TEST_F(TextTableTest, GlyphTableOverAllBytes) {
    const std::pair<int, int> letters[] = {
        {0xA1, 128}, {0xC1, 129}, {0xE1, 130}, {0xE4, 131}, {0xE9, 132}, {0xE8, 133}, {0xEA, 134},
        {0xF3, 135}, {0xF6, 136}, {0xFA, 137}, {0xFC, 138}, {0xF1, 139}, {0xBF, 140}, {0xDF, 141},
        {0xD1, 142}, {0xCD, 144}, {0xC9, 145}, {0xD3, 146}, {0xDA, 147}, {0xC4, 148}, {0xCB, 149},
        {0xD6, 150}, {0xCE, 151}, {0xE0, 152}, {0xE2, 153}, {0xED, 154}, {0xEE, 155}, {0xE7, 156},
        {0xFB, 157}, {0x84, 158}, {0xF4, 159}, {0xF2, 160}, {0xF9, 161}, {0xC8, 162}, {0xDC, 163},
    };
    int expected[256];
    // The baseline: bytes below 0x80 map to themselves and every higher byte to 32. The letter
    // pairs then overwrite the bytes the font carries.
    for (int b = 0; b < 256; ++b) expected[b] = b < 0x80 ? b : 32;
    for (const auto& [byte, glyph] : letters) expected[byte] = glyph;
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(MapTextChar(static_cast<uint8_t>(b)), expected[b]) << "byte " << b;
    }
}

// A name needs a letter or a digit: blanks, signs and the font's non-letter glyphs alone are refused.
TEST_F(TextTableTest, LetterOrDigitAmongGlyphs) {
    const struct {
        std::string glyphs;
        bool expected;
    } cases[] = {
        {"", false},           {"     ", false},        {"_-.@", false},       {"\x80\x8c\x9e", false},
        {"  a ", true},        {"7", true},             {"Z", true},           {"\x91", true},  // É
        {"\x8d", true},       {"--\xa3--", true},                                             // ß, Ü
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasLetterOrDigitGlyph(c.glyphs), c.expected) << "\"" << c.glyphs << "\"";
}

TEST_F(TextTableTest, LineSplitting) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF endings", "A\r\nB\r\n", {"A", "B", ""}},
        {"no final CR loses the last character", "A\rB", {"A", ""}},
        {"leading LF skipped", "\nA\r\n", {"A", ""}},
        {"LF after each CR", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three", ""}},
        {"a lone CR", "\r", {"", ""}},
        {"a file ending in CR", "A\r", {"A", ""}},
        {"empty lines", "\r\r\nX\r\n", {"", "", "X", ""}},
        {"accented letters", "caf\xE9\r\n\xBFQu\xE9?\r\n", {"caf\x84", "\x8CQu\x84?", ""}},
        {"empty file", "", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same pack path, so the previous cache is closed before the new
        // pack is opened.
        FreeLoadCache();
        UseEnglish(c.file);
        ASSERT_EQ(LoadTextTable(0), 0);
        EXPECT_EQ(Lines(), c.lines);
        // Id 0, -1 and one past the count all fall outside 1..count and give "".
        EXPECT_STREQ(GetText(0), "");
        EXPECT_STREQ(GetText(GetTextLineCount() + 1), "");
        EXPECT_STREQ(GetText(-1), "");
    }
}

TEST_F(TextTableTest, MissingFileGivesAnEmptyTable) {
    UsePack({{"LOCALIZE\\SPANISH.TXT", Bytes("Hola\r\n"), false}});
    // LoadFile prints a message for the missing file; it is captured here and discarded.
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadTextTable(0), -1);
    testing::internal::GetCapturedStdout();
    // After the failed load the table holds no lines at all, not even one empty line.
    EXPECT_EQ(GetTextLineCount(), 0);
    EXPECT_STREQ(GetText(1), "");
    // A failed load does not stop a later load of a language that is present.
    EXPECT_EQ(LoadTextTable(1), 0);
    EXPECT_STREQ(GetText(1), "Hola");
}

// A number goes into a text where its "%d" stands, without the text ever being a format: other "%"
// sequences stay as they are.
TEST_F(TextTableTest, ANumberTakesThePlaceOfItsMark) {
    UseEnglish("%d POINTS BONUS\r\nNOUVEAU CIRCUIT\r\n%s %n %d %d\r\n");
    ASSERT_EQ(LoadTextTable(0), 0);
    EXPECT_EQ(GetTextWithNumber(1, "%d EXTRA POINTS", 25), "25 POINTS BONUS");
    EXPECT_EQ(GetTextWithNumber(2, "x", 25), "NOUVEAU CIRCUIT");
    // Only the first "%d" is replaced; "%s", "%n" and the second "%d" stay literal, which shows
    // the line is never used as a format.
    EXPECT_EQ(GetTextWithNumber(3, "x", -7), "%s %n -7 %d");
    EXPECT_EQ(GetTextWithNumber(9, "%d EXTRA POINTS", 40), "40 EXTRA POINTS");
}

}  // namespace
}  // namespace kes
