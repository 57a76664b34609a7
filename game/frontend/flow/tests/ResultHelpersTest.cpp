// The result helpers: points tables, the sorts, the shuffles' promises and timed-world scoring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/frontend/flow/ResultHelpers.h"
#include "game/world/session/RaceSession.h"
#include "platform/sys/CrtRand.h"

namespace kes {
namespace {

// One expectation per row: the finishing place, the size of the field, and the points expected, in
// tenths. The test multiplies the returned points by 10 before comparing, so {2, 8, 60} requires 6
// points for second of eight.
struct PointsCase {
    uint32_t place, racers, tenths;
};

// Each case is checked two ways: through ScoreRacePoints, with the place put in row 0 of a flow,
// and directly through RacePointsFor.
TEST(ResultHelpers, RacePointsByPlaceAndFieldSize) {
    const PointsCase cases[] = {
        {1, 8, 100}, {2, 8, 60}, {3, 8, 30}, {4, 8, 0}, {8, 8, 0}, {3, 3, 0}, {2, 3, 10},
        {1, 2, 10},  {1, 1, 0},  {1, 5, 60}, {0, 8, 0},  // no place (a racer that never got one) scores nothing
        {9, 8, 0},   {1, 9, 0},  {1, 0, 0},
    };
    for (const PointsCase& c : cases) {
        GameFlowState flow;
        // The clamp keeps the flow valid for the field sizes 9 and 0. Those cases then skip the
        // flow check at the next `if` and are checked only through RacePointsFor.
        flow.racerCount = std::clamp<uint32_t>(c.racers, 1, 8);
        // Row 0 is overwritten just below, so only its place comes from the case.
        for (uint32_t i = 0; i < kResultRows; ++i) flow.raceResults[i].place = i + 2;  // others behind
        flow.raceResults[0].place = c.place;
        if (c.racers >= 1 && c.racers <= 8) {
            ScoreRacePoints(flow);
            EXPECT_EQ(flow.raceResults[0].points, c.tenths) << "place " << c.place << " of " << c.racers;
        }
        EXPECT_EQ(RacePointsFor(c.place, c.racers) * 10, c.tenths) << "place " << c.place << " of " << c.racers;
    }
}

// First the table of CupPointsFor. Then the standings path: SortBySeasonPoints ranks rows by
// season points, from most to least, into resultOrder. AwardCupPoints then pays by that order.
// Season {30, 100, 0, 60} gives the order 1, 3, 0, 2. Row 0 is third of four and gets 50, the same
// tenths as the {3, 4, 50} case.
TEST(ResultHelpers, CupPointsFollowTheStandingsOrder) {
    const PointsCase cases[] = {{1, 8, 500}, {5, 8, 50}, {4, 6, 50}, {2, 2, 0}, {1, 2, 50}, {6, 8, 0}, {3, 4, 50}};
    for (const PointsCase& c : cases) EXPECT_EQ(CupPointsFor(c.place, c.racers) * 10, c.tenths);

    GameFlowState flow;
    flow.racerCount = 4;
    const uint32_t season[] = {30, 100, 0, 60};
    for (uint32_t i = 0; i < 4; ++i) flow.seasonResults[i].points = season[i];
    SortBySeasonPoints(flow);
    EXPECT_EQ((std::vector<uint32_t>(flow.resultOrder, flow.resultOrder + 4)), (std::vector<uint32_t>{1, 3, 0, 2}));
    AwardCupPoints(flow);
    EXPECT_EQ(flow.cupResults[1].points, 200u);
    EXPECT_EQ(flow.cupResults[3].points, 100u);
    EXPECT_EQ(flow.cupResults[0].points, 50u);
    EXPECT_EQ(flow.cupResults[2].points, 0u);
}

// With racerCount 5 only rows 0 to 4 are ranked. Rows 5 to 7 keep their own indexes despite scores
// of 999. By place {3, 1, 5, 2, 4} the order is 1, 3, 0, 4, 2. By score {50, 70, 50, 10, 90} it is
// 4, 1, 0, 2, 3: rows 0 and 2 tie at 50 and stay in row order.
TEST(ResultHelpers, SortsOrderOnlyTheRowsInUseAndKeepTiesInRowOrder) {
    GameFlowState flow;
    flow.racerCount = 5;
    const uint32_t places[] = {3, 1, 5, 2, 4, 0, 0, 0};
    const uint32_t scores[] = {50, 70, 50, 10, 90, 999, 999, 999};
    for (uint32_t i = 0; i < 8; ++i) flow.raceResults[i].place = places[i], flow.raceResults[i].score = scores[i];
    SortByPlace(flow);
    EXPECT_EQ((std::vector<uint32_t>(flow.resultOrder, flow.resultOrder + 8)),
              (std::vector<uint32_t>{1, 3, 0, 4, 2, 5, 6, 7}));
    SortByScore(flow);
    EXPECT_EQ((std::vector<uint32_t>(flow.resultOrder, flow.resultOrder + 8)),
              (std::vector<uint32_t>{4, 1, 0, 2, 3, 5, 6, 7}));
}

// Place 0 sorts after every real place. Unplaced rows keep their row order among themselves,
// giving 2, 0, 1, 3.
TEST(ResultHelpers, RowsWithoutAPlaceAreListedLast) {
    GameFlowState flow;
    flow.racerCount = 4;
    const uint32_t places[] = {2, 0, 1, 0};  // rows 1 and 3: riders the race did not create
    for (uint32_t i = 0; i < 4; ++i) flow.raceResults[i].place = places[i];
    SortByPlace(flow);
    EXPECT_EQ((std::vector<uint32_t>(flow.resultOrder, flow.resultOrder + 4)), (std::vector<uint32_t>{2, 0, 1, 3}));
    ScoreRacePoints(flow);
    EXPECT_EQ(flow.raceResults[1].points, 0u);
}

// RowsInUse caps the count at 8. Every helper then stays inside the eight-row tables, and the
// retired player in row 0 takes place 8, the last of the capped field.
TEST(ResultHelpers, ARacerCountAboveEightNeverReachesPastTheTables) {
    GameFlowState flow;
    flow.racerCount = 200;  // a damaged settings word
    EXPECT_EQ(RowsInUse(flow), 8u);
    ShuffleRetiredPlaces(flow);
    ScoreRacePoints(flow);
    AwardCupPoints(flow);
    SortByPlace(flow);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_LT(flow.resultOrder[i], 8u);
    EXPECT_EQ(flow.raceResults[0].place, 8u);
}

// For each field size from 1 to 8, row 0 gets place n, and the other rows get 1 to n-1, each
// exactly once. For n = 1 both sets are empty.
TEST(ResultHelpers, RetiredPlayerIsLastAndTheOthersShareTheRestForEveryFieldSize) {
    // Three seeds, so the promise does not rest on a single sequence of draws.
    for (uint32_t seed : {1u, 7u, 12345u}) {
        plat::CrtSrand(seed);
        for (uint32_t n = 1; n <= 8; ++n) {
            GameFlowState flow;
            flow.racerCount = n;
            ShuffleRetiredPlaces(flow);
            EXPECT_EQ(flow.raceResults[0].place, n);
            std::set<uint32_t> others;
            for (uint32_t i = 1; i < n; ++i) others.insert(flow.raceResults[i].place);
            std::set<uint32_t> expected;
            for (uint32_t p = 1; p < n; ++p) expected.insert(p);
            EXPECT_EQ(others, expected) << "n " << n;
            ScoreRacePoints(flow);
            EXPECT_EQ(flow.raceResults[0].points, 0u) << "a retired player earns no race points";
        }
    }
}

// Only the first six entries may be permuted; entries 6 and 7 must keep their own indexes.
TEST(ResultHelpers, ShuffledOrderIsAPermutationOfTheRowsInUse) {
    plat::CrtSrand(3);
    bool moved = false;
    for (int round = 0; round < 20; ++round) {
        GameFlowState flow;
        flow.racerCount = 6;
        ShuffleResultOrder(flow);
        std::vector<uint32_t> first(flow.resultOrder, flow.resultOrder + 6);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(flow.resultOrder[6], 6u);
        EXPECT_EQ(flow.resultOrder[7], 7u);
        // Across 20 rounds from seed 3, at least one order must differ from the identity.
        // Otherwise a shuffle that never moved anything would pass.
        moved = moved || flow.resultOrder[0] != 0 || flow.resultOrder[1] != 1;
    }
    EXPECT_TRUE(moved);
}

// Old names and points in all three tables are cleared. Row 0 is left without a name. Rows 1 to 7
// get the same name in every table, and seven different names in all.
TEST(ResultHelpers, DefaultNamesFillRowsOneToSevenOfEveryTableAndClearTheRest) {
    GameFlowState flow;
    flow.raceResults[0].points = 99;
    flow.seasonResults[3].points = 40;
    flow.cupResults[0].name = "stale";
    SetDefaultRiderNames(flow);
    EXPECT_EQ(flow.raceResults[0].name, nullptr);
    EXPECT_EQ(flow.cupResults[0].name, nullptr);
    EXPECT_EQ(flow.raceResults[0].points, 0u);
    EXPECT_EQ(flow.seasonResults[3].points, 0u);
    std::set<std::string> names;
    for (uint32_t i = 1; i < 8; ++i) {
        ASSERT_NE(flow.raceResults[i].name, nullptr);
        EXPECT_STREQ(flow.raceResults[i].name, flow.seasonResults[i].name);
        EXPECT_STREQ(flow.raceResults[i].name, flow.cupResults[i].name);
        names.insert(flow.raceResults[i].name);
    }
    EXPECT_EQ(names.size(), 7u) << "distinct riders";
    // The set is as large as the list only if kDefaultRiderNames holds no duplicate.
    std::set<std::string> all(kDefaultRiderNames, kDefaultRiderNames + kDefaultRiderNameCount);
    EXPECT_EQ(all.size(), kDefaultRiderNameCount);
}

// One expectation: score, scale, minutes, and the points expected, in tenths.
struct TimedCase {
    uint32_t score;
    double scale;
    uint32_t minutes;
    uint32_t tenths;
};

// Zero minutes or a tiny score give 0. Large scores stop at 100, even 4000000000 over one minute.
// Scale 2.0 lifts 1000 over 7 minutes from 19 to 28.
TEST(ResultHelpers, TimedPointsStayWithinZeroToAHundred) {
    const TimedCase cases[] = {
        {1000, 1.0, 7, 19}, {100, 1.0, 7, 2},  {50000, 1.0, 7, 100}, {7, 1.0, 7, 0},  {3, 1.0, 7, 0},
        {0, 1.0, 7, 0},     {1000, 1.0, 0, 0}, {1000, 2.0, 7, 28},   {4000000000u, 1.0, 1, 100},
    };
    for (const TimedCase& c : cases)
        EXPECT_EQ(TimedPoints(c.score, c.scale, c.minutes), c.tenths) << c.score << " x " << c.scale << " / " << c.minutes;
}

// WorldScoreScale reads the fifth description field. It falls back to 1.0 when there are fewer
// fields, or when the fifth is zero, negative, NaN or not a number. A sixth field is ignored, and
// a null world also gives 1.0.
TEST(ResultHelpers, TheScaleIsTheDescriptionsFifthField) {
    struct Case {
        std::vector<std::string> description;
        double scale;
    } cases[] = {
        {{"A", "B"}, 1.0},
        {{"A", "B", "C", "D", "2.5"}, 2.5},
        {{"A", "B", "C", "D", "0"}, 1.0},
        {{"A", "B", "C", "D", "-3"}, 1.0},
        {{"A", "B", "C", "D", "nan"}, 1.0},
        {{"A", "B", "C", "D", "words"}, 1.0},
        {{"A", "B", "C", "D", "4", "9"}, 4.0},
    };
    for (const Case& c : cases) {
        WorldRecord w;
        w.description = c.description;
        EXPECT_DOUBLE_EQ(WorldScoreScale(&w), c.scale);
    }
    EXPECT_DOUBLE_EQ(WorldScoreScale(nullptr), 1.0);
}

TEST(ResultHelpers, OpponentScoresAreRepeatableAndNeverWrapBelowZero) {
    WorldRecord plain, tiny;
    tiny.description = {"A", "B", "C", "D", "1000"};  // k = 1.3: the formula can go negative
    for (float experience : {0.0f, 3000.0f}) {
        GameFlowState one, two;
        one.racerCount = two.racerCount = 8;
        // Reseeding before each call makes both calls consume the same draws, so every row must
        // match.
        plat::CrtSrand(11);
        MakeOpponentScores(&plain, 7, experience, one);
        plat::CrtSrand(11);
        MakeOpponentScores(&plain, 7, experience, two);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(one.raceResults[i].score, two.raceResults[i].score);
            // At most T x (2.5p + k + 450 + the top of a): a sane range, not a wrapped word.
            EXPECT_GT(one.raceResults[i].score, 0u);
            EXPECT_LT(one.raceResults[i].score, 7u * 12000u);
        }
    }
    // Under the large scale, 29 seeds must all stay below 7 x 8000. A result below zero turned
    // unsigned would be far above that bound.
    for (uint32_t seed = 1; seed < 30; ++seed) {
        GameFlowState flow;
        flow.racerCount = 8;
        plat::CrtSrand(seed);
        MakeOpponentScores(&tiny, 7, 0.0f, flow);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_LT(flow.raceResults[i].score, 7u * 8000u);
    }
}

TEST(ResultHelpers, OpponentScoreMatchesTheFormulaForKnownDraws) {
    // With the generator's first three draws after seed 5 the first row follows the formula.
    plat::CrtSrand(5);
    // These are the generator's first three draws after seed 5, each mapped to hundredths from 0
    // to 0.99.
    const double r1 = (plat::CrtRand() % 100) / 100.0, r2 = (plat::CrtRand() % 100) / 100.0,
                 r3 = (plat::CrtRand() % 100) / 100.0;
    const double base = 1300.0;
    const double a = (6000.0 - base - 450.0) * std::pow(r1, 1.0 / 0.03);
    const double c = base + r2 * 900.0 - 450.0 + a;
    const auto expected = static_cast<uint32_t>(7.0 * (c - (base - 1050.0) * std::pow(r3, 5.0)));
    GameFlowState flow;
    flow.racerCount = 1;
    // Reseeding so that MakeOpponentScores takes the same three draws. The null world and
    // racerCount 1 confine it to row 0 at the default scale.
    plat::CrtSrand(5);
    MakeOpponentScores(nullptr, 7, 0.0f, flow);
    EXPECT_EQ(flow.raceResults[0].score, expected);
}

// Truncation drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and values
// beyond the int32 range give INT32_MIN.
TEST(ResultHelpers, TruncationTowardZero) {
    EXPECT_EQ(TruncateToInt(2.9), 2);
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(TruncateToInt(std::nan("")), INT32_MIN);
    EXPECT_EQ(TruncateToInt(1e20), INT32_MIN);
    EXPECT_EQ(TruncateToInt(-1e20), INT32_MIN);
}

}  // namespace
}  // namespace kes
