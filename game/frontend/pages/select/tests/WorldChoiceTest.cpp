/*
 * Tests which worlds the selection pages offer and how they are named. The fixture swaps the
 * global world list for a fixed one and restores it afterwards. The tests check the worlds each
 * kind and unlock mask yields, their order and indices, and names taken from the "@"-separated
 * language text. Tests outside the fixture cover the language piece lookup, a list box's clicked
 * row and keeping a selection within a list.
 */
#include "game/frontend/pages/select/WorldChoice.h"

#include <gtest/gtest.h>

#include "game/core/config/Config.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/select/SelectShared.h"
#include "game/world/session/RaceSession.h"

namespace kes {
namespace {

// A world list as the list builder leaves it: sorted by kind, then identifier, the menu world last.
class WorldChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global list is kept whole so that TearDown can put it back for later tests.
        saved_ = g_WorldList;
        g_WorldList.clear();
        // The name keeps only the first piece, "Vallee", while nameText holds every language, so
        // language 2 reads "Vallée".
        Add(1001, 0, "Vallee@Valle@Vallée");
        Add(1002, 0, "Crete");
        Add(2002, 1, "Stade");
        Add(3001, 2, "Carriere");
        // The three bonus worlds answer to unlock bits 1, 2 and 4. Bit 8 adds none of them here,
        // as the last case of the first test shows.
        Add(4001, 2, "Bonus A");
        Add(4002, 2, "Bonus B");
        Add(4003, 2, "Bonus C");
        Add(0, kSelectWorldKind, "");
    }
    void TearDown() override { g_WorldList = saved_; }
    static void Add(uint32_t id, uint32_t kind, const std::string& name) {
        WorldRecord w;
        w.identifier = id;
        w.kind = kind;
        w.nameText = name;
        // A name without "@" makes find return npos, so substr keeps the whole text.
        w.name = name.substr(0, name.find('@'));
        g_WorldList.push_back(w);
    }
    static std::vector<uint32_t> Ids(const std::vector<WorldChoice>& worlds) {
        std::vector<uint32_t> ids;
        for (const WorldChoice& w : worlds) ids.push_back(w.identifier);
        return ids;
    }
    std::vector<WorldRecord> saved_;
};

TEST_F(WorldChoiceTest, BonusWorldsAreListedOnlyWithTheirUnlockBit) {
    const struct {
        uint32_t unlocks;
        std::vector<uint32_t> timed;
    } cases[] = {
        {0, {3001}},
        {2, {3001, 4002}},
        {1 | 4, {3001, 4001, 4003}},
        {1 | 2 | 4 | 8, {3001, 4001, 4002, 4003}},
    };
    // For example, unlocks 1 | 4 = 5 lists the kind-2 world 3001 with bonus worlds 4001 and 4003,
    // and leaves out 4002.
    for (const auto& c : cases) EXPECT_EQ(Ids(WorldsOfKind(2, c.unlocks)), c.timed) << "unlocks " << c.unlocks;
}

TEST_F(WorldChoiceTest, KindsKeepListOrderAndIndices) {
    const std::vector<WorldChoice> outdoor = WorldsOfKind(0, 0);
    ASSERT_EQ(outdoor.size(), 2u);
    EXPECT_EQ(outdoor[1].index, 1u);
    EXPECT_TRUE(WorldsOfKind(5, 7).empty()) << "a family without worlds";
}

TEST_F(WorldChoiceTest, RaceableWorldsLeaveOutTheMenuWorldAndLockedBonusWorlds) {
    EXPECT_EQ(Ids(RaceableWorlds(0)), (std::vector<uint32_t>{1001, 1002, 2002, 3001}));
    // Mask 7 unlocks all three bonus worlds, so every world except the menu world is listed: 7 of
    // the 8.
    EXPECT_EQ(RaceableWorlds(7).size(), 7u);
}

TEST_F(WorldChoiceTest, NamesAreInTheSettingsLanguage) {
    // The fixture saves only the world list, so the language is restored by hand.
    const uint32_t language = g_Config.language;
    g_Config.language = 2;
    EXPECT_EQ(WorldsOfKind(0, 0)[0].name, "Vallée");
    EXPECT_EQ(WorldsOfKind(0, 0)[1].name, "Crete") << "a name in one language only";
    g_Config.language = language;
}

TEST(PieceInLanguage, PicksThePieceOrFallsBackToTheFirst) {
    const struct {
        const char* text;
        uint32_t language;
        const char* piece;
    } cases[] = {
        {"En@Es@Fr@De", 0, "En"}, {"En@Es@Fr@De", 2, "Fr"}, {"En@Es@Fr@De", 3, "De"},
        {"En@Es", 2, "En"},       {"En@@Fr", 1, "En"},      {"", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PieceInLanguage(c.text, c.language), c.piece) << c.text << " " << c.language;
}

TEST(ListSelection, ClicksChooseTheVisibleRowAndSelectionsStayInTheList) {
    MenuItem list{kItemListBox, 0, 0};
    list.firstRow = 4;
    EXPECT_EQ(ClickedListRow(list), -1) << "no press on the rows";
    list.pressRow = 3;
    EXPECT_EQ(ClickedListRow(list), 6);
    // The first call uses up the press, so a second call without a new press finds no row.
    EXPECT_EQ(ClickedListRow(list), -1) << "a press is used once";
    EXPECT_EQ(ClampSelection(-1, 4.5f), 0);
    EXPECT_EQ(ClampSelection(9, 4.5f), 4);
    EXPECT_EQ(ClampSelection(3, 0.0f), 0) << "an empty list";
}

}  // namespace
}  // namespace kes
