// The race branch of the game flow with scripted screens: which pages, movies, statistics and
// season totals each kind of race leads to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/loop/FrameLoop.h"
#include "game/core/config/Config.h"
#include "game/frontend/flow/FlowMovies.h"
#include "game/frontend/flow/GameFlow.h"
#include "game/frontend/flow/ResultHelpers.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/Pages.h"
#include "game/frontend/pages/results/ResultsText.h"
#include "game/frontend/profile/Profile.h"
#include "game/frontend/worlds/WorldList.h"
#include "game/core/loadstop/LoadStop.h"
#include "game/world/chunk/WorldTypes.h"
#include "game/world/file/WorldFile.h"
#include "game/world/session/RaceSession.h"
#include "platform/sys/CrtRand.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

// How one scripted race goes.
struct RaceScript {
    // What the fake RaceStart hands back; a negative value, as -5 and -3 in the tests below, makes
    // the branch skip the run loop and RaceEnd for that race, leaving no results.
    int32_t start = 0;         // what RaceStart returns
    uint32_t outcome = kOutcomeRun;
    uint32_t playerPlace = 1;
    uint32_t playerScore = 0;  // timed worlds
    // What the fake run loop returns; 3 lets the results follow, while 1, as the tests use it,
    // ends the branch: no results page, no statistics scored and, in a championship, no further
    // race.
    int quitCode = 3;
    bool endsGame = false;     // the game is asked to end during the race (a signal, the window closed)
};

// Shared through g_rec between the fake services, which are plain function pointers and cannot
// capture, and the fixture that scripts and checks them.
struct Recorder {
    std::deque<RaceScript> races;
    std::vector<int> pages;          // each page the menu loop ran on
    std::vector<std::string> blocks; // the results block shown on it
    std::vector<std::string> movies;
    int runLoops = 0, raceEnds = 0;
    std::deque<int> menuCodes;       // menu loop codes; 3 when the list is empty
    RaceScript current;
};
// Points at the fixture's rec_ only between SetUp and TearDown; the fakes dereference it
// unchecked, so they must not be called outside a test.
Recorder* g_rec = nullptr;

// Records the page and the results block the flow set before handing control to the menu, then
// returns the next scripted code, falling back to 3 once the queue is used up.
int FakeMenuLoop() {
    g_rec->pages.push_back(CurrentMenuPage());
    g_rec->blocks.push_back(ResultsBlockShown());
    if (g_rec->menuCodes.empty()) return 3;
    const int code = g_rec->menuCodes.front();
    g_rec->menuCodes.pop_front();
    return code;
}

// Takes the next scripted race into current, so the run loop and RaceEnd of the same race read the
// same script; an empty queue gives a default race (start 0, run, first place).
int32_t FakeRaceStart(RenderInterface*, const WorldRecord*, RacerDesc* descs, uint32_t players, uint32_t) {
    EXPECT_EQ(players, 1u);
    EXPECT_EQ(descs[0].kind, kRacerLocal);
    EXPECT_NE(descs[0].input, nullptr);
    g_rec->current = g_rec->races.empty() ? RaceScript{} : g_rec->races.front();
    if (!g_rec->races.empty()) g_rec->races.pop_front();
    return g_rec->current.start;
}

// Stands in for the race itself: it may raise the quit request as a signal would, and it sets the
// outcome the flow reads afterwards.
int FakeRunLoop() {
    ++g_rec->runLoops;
    EXPECT_EQ(Flow().inRace, 1u);
    if (g_rec->current.endsGame) RequestProgramQuit();
    Flow().RaceOutcome = g_rec->current.outcome;
    return g_rec->current.quitCode;
}

// Writes a row per racer: the player at the scripted place, the others in row order around it.
void FakeRaceEnd(ResultRow* rows) {
    ++g_rec->raceEnds;
    // The row count comes from the flow's own state, so the fake fills exactly the rows the flow
    // uses, for example four with the fixture's settings.
    const uint32_t n = RowsInUse(Flow());
    uint32_t next = 1;
    for (uint32_t i = 0; i < n; ++i) {
        if (i == 0) {
            rows[0].place = g_rec->current.playerPlace;
            rows[0].score = g_rec->current.playerScore;
        } else {
            // Skips the player's place so places stay unique: with playerPlace 2 and four rows,
            // the rows get 2, 1, 3, 4.
            if (next == g_rec->current.playerPlace) ++next;
            rows[i].place = next++;
        }
        // Distinct lap times, one per row, so no two racers tie on best lap.
        rows[i].bestLap = 60000 + i;
    }
}

// Installed as the flow's movie player, so movies are only named, never played.
void RecordMovie(const char* name) { g_rec->movies.push_back(name); }

class GameFlowBranch : public ::testing::Test {
protected:
    void SetUp() override {
        rec_ = Recorder{};
        g_rec = &rec_;
        // Named by process id so that test processes running side by side get separate folders;
        // remove_all clears what an earlier run left.
        folder_ = fs::path(::testing::TempDir()) / ("flow_branch_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_EQ(EnterProfilesFolder(folder_.string()), 0);
        FrontEnd().profile = std::make_unique<Profile>();
        FrontEnd().profile->SetName("TESTER");
        g_WorldList.clear();
        // Identifiers 101 to 105 get kinds 0, 0, 1, 2, 2; the tests pick worlds by these numbers,
        // 103 as the kind 1 world and 105 as a kind 2 world.
        const uint32_t kinds[] = {0, 0, 1, 2, 2};
        for (uint32_t i = 0; i < 5; ++i) {
            WorldRecord w;
            w.identifier = 101 + i;
            w.kind = kinds[i];
            w.name = w.nameText = "World" + std::to_string(i);
            w.description = {"A", "B"};
            if (i == 4) w.description = {"A", "B", "C", "D", "2"};
            g_WorldList.push_back(w);
        }
        InstallResultsPages();
        // From here on RunRaceBranch and RunMenuTurn call the fakes above instead of the real
        // menu, race and results code.
        FlowServices() = GameFlowServices{FakeMenuLoop, FakeRaceStart, FakeRunLoop, FakeRaceEnd};
        // The previous player and the config are kept so TearDown can put them back for other
        // tests.
        previousMovies_ = SetFlowMoviePlayer(RecordMovie);
        ResetMovieCycles();
        savedConfig_ = g_Config;
        g_Config.gameMode = 1;
        // A raceOption1 of 3 gives the four racers the first test expects; 250 gives the eight-row
        // cap.
        g_Config.raceOption1 = 3;
        g_Config.raceOption4 = 7;
        Flow() = GameFlowState{};
        // A fixed seed makes any random choice in the flow the same on every run.
        plat::CrtSrand(42);
    }
    // Also called mid-test by the looping tests, followed by SetUp, so each case starts from a
    // fresh profile, world list, config and flow state; the quit request is cleared so it cannot
    // leak into the next case.
    void TearDown() override {
        ResetFlowServices();
        SetFlowMoviePlayer(previousMovies_);
        g_Config = savedConfig_;
        FrontEnd().profile.reset();
        g_WorldList.clear();
        Flow() = GameFlowState{};
        LeaveMenuPage();
        ClearProgramQuit();
        g_rec = nullptr;
        fs::remove_all(folder_);
    }
    // A single race on the world with the given identifier.
    int SingleRace(uint32_t identifier) {
        // Family 1 is a single race, as against kFamilyChampionship; -1 means no world given on
        // the command line.
        Flow().worldFamily = 1;
        Flow().chosenWorld = identifier;
        return RunRaceBranch(nullptr, -1);
    }
    float Stat(uint32_t i) const { return FrontEnd().profile->GetStat(i); }

    Recorder rec_;
    fs::path folder_;
    MoviePlayFn previousMovies_ = nullptr;
    ConfigRecord savedConfig_;
};

TEST_F(GameFlowBranch, WinningALapRaceShowsTimesRecordsStatisticsAndSavesTheProfile) {
    rec_.races = {{0, kOutcomeRun, 1}};
    EXPECT_EQ(SingleRace(103), 3);  // kind 1
    EXPECT_EQ(rec_.pages, (std::vector<int>{16}));
    EXPECT_EQ(CurrentMenuPage(), 0);
    EXPECT_EQ(rec_.movies, (std::vector<std::string>{"GameOver\\bikeflat.bik"}));
    EXPECT_EQ(Flow().racerCount, 4u);
    // Points are kept tenfold: 40 here is the 4 that statistic 5 and the saved profile show.
    EXPECT_EQ(Flow().raceResults[0].points, 40u) << "a winner among four gets 4 points";
    EXPECT_FLOAT_EQ(Stat(3), 1.0f);  // races started of kind 1
    EXPECT_FLOAT_EQ(Stat(4), 1.0f);  // races that earned points
    EXPECT_FLOAT_EQ(Stat(5), 4.0f);  // points
    EXPECT_NE(rec_.blocks[0].find(" 1  TESTER"), std::string::npos) << rec_.blocks[0];
    // Saved under the folder SetUp entered; loading it back below checks that the statistic
    // reached the file, not just memory.
    EXPECT_TRUE(fs::exists(folder_ / "Profiles" / "TESTER.prf"));
    Profile saved;
    ASSERT_EQ(saved.Load("TESTER"), 0);
    EXPECT_FLOAT_EQ(saved.GetStat(5), 4.0f);
}

TEST_F(GameFlowBranch, OutcomesAndModesDecideWhatFollowsASingleRace) {
    struct Case {
        const char* what;
        uint32_t world;
        uint32_t mode;
        RaceScript race;
        std::vector<int> pages;
        std::vector<std::string> movies;
        int runLoops;
        float started, scored;  // stats 3k and 3k + 2
    } cases[] = {
        {"last place scores nothing", 101, 1, {0, kOutcomeRun, 4}, {16}, {"GameOver\\bikeflat.bik"}, 1, 1, 0},
        {"retired: the slump movie, no results", 101, 1, {0, kOutcomeRetired, 4}, {}, {"Rewards\\slump.bik"}, 1, 1, 0},
        {"practice mode: no results, no statistics", 101, 0, {0, kOutcomeRun, 1}, {}, {"GameOver\\bikeflat.bik"}, 1, 0, 0},
        {"point mode: no results, no statistics", 102, 2, {0, kOutcomeRun, 1}, {}, {"GameOver\\bikeflat.bik"}, 1, 0, 0},
        {"the world fails to load: nothing but the start", 101, 1, {-5, kOutcomeRun, 1}, {}, {}, 0, 1, 0},
        {"an unknown world: skipped", 999, 1, {0, kOutcomeRun, 1}, {}, {}, 0, 0, 0},
        {"the player left the game", 101, 1, {0, kOutcomeRun, 1, 0, 1}, {}, {"GameOver\\bikeflat.bik"}, 1, 1, 0},
    };
    // World 101 and 102 are kind 0, so started and scored are statistics 0 and 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_Config.gameMode = c.mode;
        rec_.races = {c.race};
        SingleRace(c.world);
        EXPECT_EQ(rec_.pages, c.pages);
        EXPECT_EQ(rec_.movies, c.movies);
        EXPECT_EQ(rec_.runLoops, c.runLoops);
        EXPECT_EQ(rec_.raceEnds, c.runLoops) << "RaceEnd only after a run";
        EXPECT_FLOAT_EQ(Stat(0), c.started);
        EXPECT_FLOAT_EQ(Stat(2), c.scored);
        EXPECT_EQ(CurrentMenuPage(), 0);
    }
}

TEST_F(GameFlowBranch, TimedWorldShowsTheOpponentsFirstAndScoresAfter) {
    // playerScore 50000 on the kind 2 world 105; kind 2 keeps its statistics at 6, 7 and 8.
    rec_.races = {{0, kOutcomeRun, 1, 50000}};
    SingleRace(105);  // kind 2, scale 2
    EXPECT_EQ(rec_.pages, (std::vector<int>{17, 18}));
    EXPECT_NE(rec_.blocks[0].find("---------   -.-"), std::string::npos) << "the player's row on the opponents page";
    EXPECT_EQ(Flow().raceResults[0].points, 100u);
    EXPECT_EQ(Flow().resultOrder[0], 0u) << "the best score first";
    EXPECT_FLOAT_EQ(Stat(6), 1.0f);
    EXPECT_FLOAT_EQ(Stat(7), 1.0f);
    // 100 tenfold points become 10 in statistic 8.
    EXPECT_FLOAT_EQ(Stat(8), 10.0f);
}

TEST_F(GameFlowBranch, CommandLineRaceShowsNoResults) {
    rec_.races = {{0, kOutcomeRun, 1}};
    // World 0 given on the command line: the race counts as started but scores and shows nothing.
    EXPECT_EQ(RunRaceBranch(nullptr, 0), 3);
    EXPECT_TRUE(rec_.pages.empty());
    EXPECT_EQ(rec_.runLoops, 1);
    EXPECT_FLOAT_EQ(Stat(0), 1.0f);
    EXPECT_FLOAT_EQ(Stat(2), 0.0f);
    EXPECT_EQ(CurrentMenuPage(), 0);
}

TEST_F(GameFlowBranch, ChampionshipOfFiveWithARetirementAccumulatesStandings) {
    Flow().worldFamily = kFamilyChampionship;
    Flow().championship = {0, 1, 2, 0, 1};
    rec_.races = {{0, kOutcomeRun, 1}, {0, kOutcomeRetired, 1}, {0, kOutcomeRun, 2}, {0, kOutcomeRun, 1},
                  {0, kOutcomeRun, 1}};
    EXPECT_EQ(RunRaceBranch(nullptr, -1), 3);
    // Pages 16 and 19 follow each race, the last race's 19 giving way to 20, the final standings.
    EXPECT_EQ(rec_.pages, (std::vector<int>{16, 19, 16, 19, 16, 19, 16, 19, 16, 20}));
    EXPECT_EQ(CurrentMenuPage(), 0);
    // Four points for each win, two for the second place, none when retired.
    EXPECT_EQ(Flow().seasonResults[0].points, 140u);
    EXPECT_EQ(Flow().resultOrder[0], 0u);
    EXPECT_EQ(Flow().cupResults[0].points, 200u) << "champion among four";
    EXPECT_FLOAT_EQ(Stat(12), 1.0f);
    EXPECT_FLOAT_EQ(Stat(13), 1.0f);
    // The cup's 200 tenfold points are the 20 in statistic 14.
    EXPECT_FLOAT_EQ(Stat(14), 20.0f);
    EXPECT_EQ(rec_.movies, (std::vector<std::string>{"Rewards\\deliriouslyhappy.bik", "Rewards\\dropbike.bik",
                                                     "Rewards\\funkychicken.bik", "GameOver\\bikeflat.bik",
                                                     "Podium\\BOW_1ST_SOND.bik"}));
    // The retired race's results list the player last.
    EXPECT_NE(rec_.blocks[2].find(" 4  TESTER"), std::string::npos) << rec_.blocks[2];
    // blocks[9] is the block shown on page 20.
    EXPECT_NE(rec_.blocks[9].find("TESTER              14.0      20"), std::string::npos) << rec_.blocks[9];
}

TEST_F(GameFlowBranch, ChampionshipSkipsAMissingOrUnloadableWorldAndGoesOn) {
    Flow().worldFamily = kFamilyChampionship;
    Flow().championship = {0, 77, 1, 2, 0};  // 77: not in the list
    // World 77 is skipped before RaceStart, so it takes no script; the -3 script is consumed by
    // the third entry, whose load fails, and the last two races end in last place.
    rec_.races = {{0, kOutcomeRun, 1}, {-3, kOutcomeRun, 1}, {0, kOutcomeRun, 4}, {0, kOutcomeRun, 4}};
    RunRaceBranch(nullptr, -1);
    // Races 2 (missing) and 3 (fails to load) show nothing and add nothing.
    EXPECT_EQ(rec_.pages, (std::vector<int>{16, 19, 16, 19, 16, 20}));
    EXPECT_EQ(rec_.runLoops, 3);
    EXPECT_EQ(Flow().seasonResults[0].points, 40u);
    // With 4 points from the first race and none after, the other riders pass the player, so there
    // is no champion's podium movie below.
    EXPECT_NE(Flow().resultOrder[0], 0u) << "the others caught up";
    EXPECT_EQ(std::count(rec_.movies.begin(), rec_.movies.end(), "Podium\\BOW_1ST_SOND.bik"), 0);
}

TEST_F(GameFlowBranch, LeavingTheGameStopsTheChampionship) {
    Flow().worldFamily = kFamilyChampionship;
    Flow().championship = {0, 1, 2, 0, 1};
    // The second race returns 1, so the branch returns 1 and races three to five never start.
    rec_.races = {{0, kOutcomeRun, 1}, {0, kOutcomeRun, 1, 0, 1}};
    EXPECT_EQ(RunRaceBranch(nullptr, -1), 1);
    EXPECT_EQ(rec_.runLoops, 2);
    EXPECT_EQ(rec_.pages, (std::vector<int>{16, 19}));
}

// A game asked to end during a race, or before it starts, shows nothing more: no finish movie, no
// results, no page; the profile is saved.
TEST_F(GameFlowBranch, AGameAskedToEndShowsNoMovieAndNoPageAfterTheRace) {
    const struct Case {
        const char* what;
        bool championship;
        int32_t commandLineWorld;
        bool before;  // asked before the race starts
    } cases[] = {{"a single race", false, -1, false},
                 {"a race of the command line", false, 0, false},
                 {"a championship", true, -1, false},
                 {"before a single race", false, -1, true},
                 {"before a championship", true, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Flow().worldFamily = c.championship ? kFamilyChampionship : 1;
        Flow().chosenWorld = 103;
        Flow().championship = {0, 1, 2};
        // endsGame raises the quit request inside the run loop; quitCode 1 as well.
        rec_.races = {{0, kOutcomeRun, 1, 0, 1, true}};
        // Raised before the branch, the request stops RaceStart from ever being called, so the
        // scripted race stays queued.
        if (c.before) RequestProgramQuit();
        EXPECT_EQ(RunRaceBranch(nullptr, c.commandLineWorld), 1);
        EXPECT_EQ(rec_.runLoops, c.before ? 0 : 1);
        EXPECT_EQ(rec_.races.size(), c.before ? 1u : 0u) << "a race started after the request";
        EXPECT_EQ(rec_.raceEnds, rec_.runLoops);
        EXPECT_EQ(rec_.pages, std::vector<int>{});
        EXPECT_EQ(rec_.movies, std::vector<std::string>{});
        // -1 here, where the other tests end on page 0: the ended branch leaves no menu page set.
        EXPECT_EQ(CurrentMenuPage(), -1);
        EXPECT_TRUE(fs::exists(folder_ / "Profiles" / "TESTER.prf"));
    }
}

// The menu's world as the world list gives it; looking it up, the load may ask the game to end (as a
// signal coming while the world loads does).
WorldListEntry g_menuWorld;
bool g_endAsTheWorldLoads = false;
// Stands in for the world list walk: only index 0 exists, and looking it up may raise the quit
// request just as the load begins.
const WorldListEntry* WalkMenuWorld(uint32_t index) {
    if (index != 0) return nullptr;
    if (g_endAsTheWorldLoads) RequestProgramQuit();
    return &g_menuWorld;
}

// A request to end that comes while the menu's world loads leaves the load off, and the menu does not
// run on the world left half made: the game ends. Without the request the menu runs.
TEST_F(GameFlowBranch, AMenuWorldLoadLeftOffByARequestToEndRunsNoMenu) {
    g_menuWorld.name = kSelectWorldName;
    g_menuWorld.packPath = (folder_ / kSelectWorldName).string();
    {
        // The world's head and one chunk, which a load left off does not read.
        std::ofstream world(g_menuWorld.packPath, std::ios::binary);
        const uint8_t bytes[] = {'Q', 'V', 'E', 'D', 8, 0, 0, 0, 'Z', 'Z', 'Z', 'Z', 0, 0, 0, 0};
        world.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    const WorldListWalk previousWalk = SetWorldListWalk(WalkMenuWorld);
    // Makes the world load poll the quit request, so a request raised by WalkMenuWorld leaves the
    // load off.
    const LoadStopQuery previousStop = SetLoadStop(ProgramEndRequested);
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "asked to end as the world loads" : "not asked to end");
        rec_.pages.clear();
        ClearProgramQuit();
        g_endAsTheWorldLoads = end;
        // 3 is FakeMenuLoop's code with its queue empty, so the turn passes the menu's code on; 1
        // is the ended game.
        EXPECT_EQ(RunMenuTurn(nullptr, true), end ? 1 : 3);
        EXPECT_EQ(rec_.pages.size(), end ? 0u : 1u) << "menu loops run";
        EXPECT_TRUE(fs::exists(folder_ / "Profiles" / "TESTER.prf"));
    }
    // The walk and the load stop are process-wide and TearDown does not reset them, so they are
    // put back here.
    g_endAsTheWorldLoads = false;
    SetLoadStop(previousStop);
    SetWorldListWalk(previousWalk);
}

TEST_F(GameFlowBranch, AnOutOfRangeRiderCountKeepsToEightRows) {
    g_Config.raceOption1 = 250;
    rec_.races = {{0, kOutcomeRun, 1}};
    SingleRace(101);
    EXPECT_EQ(Flow().racerCount, 8u);
    // Among eight, a winner's 100 tenfold points are 10.
    EXPECT_EQ(Flow().raceResults[0].points, 100u);
}

TEST(FlowMovies, EachTableIsWalkedInTurn) {
    std::vector<std::string> played;
    // Static because the lambda below must not capture to convert to MoviePlayFn.
    static std::vector<std::string>* sink = nullptr;
    sink = &played;
    const MoviePlayFn old = SetFlowMoviePlayer([](const char* n) { sink->push_back(n); });
    ResetMovieCycles();
    // One call more than the table holds wraps back to the first movie.
    for (uint32_t i = 0; i < kFinishMovieCount + 1; ++i) PlayFinishMovie(0);
    EXPECT_EQ(played.front(), played.back());
    played.clear();
    for (uint32_t i = 0; i < 5; ++i) PlayPodiumMovie(1);
    // The argument 1 picks the second-place movies; five calls wrap after four, and place 7 plays
    // nothing.
    PlayPodiumMovie(7);  // no such place
    EXPECT_EQ(played, (std::vector<std::string>{"Podium\\BOW_2ND_SOND.bik", "Podium\\CUP_2ND_SOND.bik",
                                               "Podium\\MFLEX_2ND_SOND.bik", "Podium\\PNCH_2ND_SOND.bik",
                                               "Podium\\BOW_2ND_SOND.bik"}));
    played.clear();
    for (uint32_t i = 0; i < kRewardMovieCount + 1; ++i) PlayRewardMovie();
    // The first reward movie after ResetMovieCycles, as in the championship test, so the table
    // wrapped.
    EXPECT_EQ(played.back(), "Rewards\\deliriouslyhappy.bik");
    SetFlowMoviePlayer(old);
}

}  // namespace
}  // namespace kes
