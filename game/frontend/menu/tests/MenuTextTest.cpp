// The fitting of menu texts into the areas they must stay in: as they are when they fit, closer,
// smaller, cut with "...", moved sideways when centred near an edge, and broken over the lines an
// area has room for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frontend/menu/MenuTextLayout.h"

namespace kes {
namespace {

std::string Codes(const PlacedLine& line) {
    std::string s;
    for (const PlacedGlyph& g : line) s += static_cast<char>(g.code);
    return s;
}

// The line's spacing (0 for a single glyph) and size (1 for the font's own).
float AdvanceOf(const PlacedLine& line) { return line.size() > 1 ? line[1].left - line[0].left : 0.0f; }
float ScaleOf(const PlacedLine& line, const MenuFontMetrics& m) {
    return line.empty() ? 1.0f : (line[0].right - line[0].left) / static_cast<float>(m.width);
}

struct FitCase {
    const char* what;
    std::string text;
    uint32_t font;
    bool centred;
    int32_t x, y;
    MenuTextArea area;
    std::vector<std::string> lines;  // what each line shows
    float advance, scale;            // of the first line
};

TEST(MenuTextFit, LinesStayInsideTheirAreaAndReadAsWellAsTheyCan) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string forty = twenty + twenty;
    const FitCase cases[] = {
        {"a label that fits is drawn as it is", "OK", 1, false, 47, 7, {0, 0, 95, 36}, {"OK"}, 11, 1},
        {"a little too wide: closer", "ABCDEFGHIJ", 1, false, 0, 0, {0, 0, 105, 40}, {"ABCDEFGHIJ"}, 10, 1},
        {"too wide for closer: smaller", twenty, 1, false, 0, 0, {0, 0, 180, 40}, {twenty}, 10 * 180.0f / 202, 180.0f / 202},
        {"far too wide: cut at the close spacing", forty, 1, false, 0, 0, {0, 0, 180, 40}, {"ABCDEFGHIJKLMN..."}, 10, 1},
        {"trailing blanks take no room", "ABC      ", 1, false, 0, 0, {0, 0, 40, 40}, {"ABC      "}, 11, 1},
        {"centred near the left edge: moved in", "ABCDEFGHIJ", 3, true, 40, 0, {0, 0, 300, 40}, {"ABCDEFGHIJ"}, 11, 1},
        {"the small font closer", "Cuvette de la Carriere", 4, false, 8, 0, {8, 0, 139, 20}, {"Cuvette de la Carriere"},
         6 * 131.0f / 134, 131.0f / 134},
        {"a wrapping area breaks at its width", "ONE TWO THREE FOUR", 4, false, 10, 0, {0, 0, 80, 100, true},
         {"ONE TWO", "THREE", "FOUR"}, 7, 1},
        {"lines below the area are left out", "ONE@TWO@THREE@FOUR", 4, false, 10, 0, {0, 0, 200, 34},
         {"ONE", "TWO", "THREE..."}, 7, 1},
        {"empty lines at the end need no room", "ONE@@TWO@@THREE@@", 4, false, 10, 0, {0, 0, 200, 58},
         {"ONE", "", "TWO", "", "THREE"}, 7, 1},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuFontMetrics& m = MenuFontOf(c.font);
        const std::vector<PlacedLine> lines = LayOutMenuText(c.x, c.y, c.text, c.font, c.centred, 44, &c.area);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Codes(lines[i]), c.lines[i]);
            const float scale = ScaleOf(lines[i], m);
            float inkRight = 0;
            for (const PlacedGlyph& g : lines[i]) {
                EXPECT_GE(g.left, static_cast<float>(c.area.left) - 1e-3f) << i;
                if (g.code > 32) inkRight = g.left + static_cast<float>(m.inkRight) * scale;
                EXPECT_LE(g.bottom, static_cast<float>(c.area.bottom) + 1e-3f) << i;
            }
            EXPECT_LE(inkRight, static_cast<float>(c.area.right) + 1e-3f) << i;
        }
        EXPECT_NEAR(AdvanceOf(lines[0]), c.advance, 1e-3f);
        EXPECT_NEAR(ScaleOf(lines[0], m), c.scale, 1e-3f);
    }
}

// Without an area, and inside an area it fits, a text is laid out exactly as the font draws it:
// the fitting changes nothing that already fitted.
TEST(MenuTextFit, ATextThatFitsIsPlacedAsWithoutAnArea) {
    const MenuTextArea screen{0, 0, 640, 480};
    for (uint32_t font : {1u, 3u, 4u, 6u})
        for (bool centred : {false, true}) {
            const auto free = LayOutMenuText(320, 200, "RESULTATS@Ligne deux", font, centred, 44, nullptr);
            const auto fitted = LayOutMenuText(320, 200, "RESULTATS@Ligne deux", font, centred, 44, &screen);
            ASSERT_EQ(free.size(), fitted.size());
            for (size_t l = 0; l < free.size(); ++l) {
                ASSERT_EQ(free[l].size(), fitted[l].size());
                for (size_t g = 0; g < free[l].size(); ++g) {
                    EXPECT_EQ(free[l][g].left, fitted[l][g].left);
                    EXPECT_EQ(free[l][g].top, fitted[l][g].top);
                    EXPECT_EQ(free[l][g].right, fitted[l][g].right);
                }
            }
        }
}

}  // namespace
}  // namespace kes
