// racelab --places on the default worlds as contentgen makes them: seven computer riders ride two laps,
// and in the last second before each rider's final crossing every place it was shown lies within one
// of its rank by finishing time. A rider on the last stretch before the line is ahead of everyone on
// the same lap, not behind them. Eight riders: at every sample each place is one rider's, and from
// its finish on each rider is shown the place it finished in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/contentgen/worlds/WorldBuilder.h"
#include "tools/contentgen/worlds/WorldRecipes.h"
#include "tools/racelab/tests/RacelabRun.h"

namespace tools {
namespace {

struct PlaceSample {
    double seconds = 0;
    std::vector<int> places;  // racer 0 first
};

// The "t=SECONDS places=P0,P1,..." lines of racelab's output.
std::vector<PlaceSample> PlaceSamples(const std::string& out) {
    std::vector<PlaceSample> samples;
    const std::regex line(R"((?:^|\n)t=(\d+\.\d\d) places=([0-9,]+))");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i) {
        PlaceSample s;
        s.seconds = std::stod((*i)[1]);
        std::stringstream places((*i)[2]);
        for (std::string p; std::getline(places, p, ',');) s.places.push_back(std::stoi(p));
        samples.push_back(s);
    }
    return samples;
}

// Each racer's finishing time in ms from its report line, racer 0 first.
std::vector<int> FinishTimes(const std::string& out) {
    std::map<int, int> byRacer;
    const std::regex line(R"(\nracer (\d+) computer laps=\d+ crashes=\d+ finish=(\d+))");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
        byRacer[std::stoi((*i)[1])] = std::stoi((*i)[2]);
    std::vector<int> times;
    for (const auto& [racer, ms] : byRacer) times.push_back(ms);
    return times;
}

// Runs racelab with `args` on the default world of that file name, written where only this test
// looks; the world is removed again.
test::LabRun RaceOnDefaultWorld(const std::string& fileName, const std::string& args) {
    const worlds::WorldRecipe* recipe = nullptr;
    for (const worlds::WorldRecipe& r : worlds::DefaultWorlds())
        if (r.fileName == fileName) recipe = &r;
    if (!recipe) return {-1, "no default world " + fileName};
    std::string error;
    const std::vector<uint8_t> bytes = worlds::BuildWorld(*recipe, &error);
    if (bytes.empty()) return {-1, error};
    const std::string world = test::OwnPath("racelab_places_", recipe->fileName);
    std::ofstream(world, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    test::LabRun run = test::Racelab("'" + world + "' " + args);
    std::remove(world.c_str());
    return run;
}

class RacelabPlaces : public ::testing::TestWithParam<const char*> {};

TEST_P(RacelabPlaces, ARidersPlaceBeforeItsLastCrossingIsItsFinishingRank) {
    const test::LabRun run = RaceOnDefaultWorld(GetParam(), "--computers 7 --laps 2 --no-camera --places");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<int> finish = FinishTimes(run.out);
    ASSERT_EQ(finish.size(), 7u) << run.out;
    const std::vector<PlaceSample> samples = PlaceSamples(run.out);
    ASSERT_FALSE(samples.empty()) << run.out;
    // Four samples a simulated second, every racer's place in each.
    EXPECT_DOUBLE_EQ(samples[0].seconds, 0.25);
    EXPECT_NEAR(static_cast<double>(samples.size()), *std::max_element(finish.begin(), finish.end()) / 250.0, 2.0);
    int checked = 0;
    for (size_t racer = 0; racer < finish.size(); ++racer) {
        const int rank = 1 + static_cast<int>(std::count_if(finish.begin(), finish.end(), [&](int t) { return t < finish[racer]; }));
        for (const PlaceSample& s : samples) {
            ASSERT_EQ(s.places.size(), finish.size()) << "at " << s.seconds;
            const double before = finish[racer] / 1000.0 - s.seconds;
            if (before <= 0 || before > 1.0) continue;
            ++checked;
            EXPECT_LE(std::abs(s.places[racer] - rank), 1)
                << "racer " << racer << " (finished " << rank << ") shown " << s.places[racer] << " at " << s.seconds << " s";
        }
    }
    EXPECT_GE(checked, 7 * 3);
}

INSTANTIATE_TEST_SUITE_P(DefaultWorlds, RacelabPlaces, ::testing::Values("redvalley.wld", "pineridge.wld", "arenanorth.wld"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             const std::string name = p.param;
                             return name.substr(0, name.find('.'));
                         });

struct WorldAndSeed {
    const char* world;
    int seed;
};
void PrintTo(const WorldAndSeed& p, std::ostream* os) { *os << p.world << " seed " << p.seed; }

class RacelabFinishers : public ::testing::TestWithParam<WorldAndSeed> {};

TEST_P(RacelabFinishers, EveryPlaceIsOneRidersAndAFinisherKeepsItsPlace) {
    constexpr int kRiders = 8;
    const test::LabRun run = RaceOnDefaultWorld(
        GetParam().world, "--computers 8 --laps 2 --seed " + std::to_string(GetParam().seed) + " --no-camera --places");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<int> finish = FinishTimes(run.out);
    ASSERT_EQ(finish.size(), static_cast<size_t>(kRiders)) << run.out;
    const std::vector<PlaceSample> samples = PlaceSamples(run.out);
    ASSERT_GT(samples.size(), 100u) << run.out;
    // Each rider's place from its finish on: the first one shown then, and every later one the same.
    std::vector<int> kept(kRiders, 0);
    int afterFinish = 0;
    for (const PlaceSample& s : samples) {
        ASSERT_EQ(s.places.size(), static_cast<size_t>(kRiders)) << "at " << s.seconds;
        std::vector<int> sorted = s.places;
        std::sort(sorted.begin(), sorted.end());
        for (int p = 1; p <= kRiders; ++p)
            ASSERT_EQ(sorted[static_cast<size_t>(p - 1)], p) << "places one to eight, one rider each, at " << s.seconds << " s";
        const int ms = static_cast<int>(std::lround(s.seconds * 1000.0));
        for (int r = 0; r < kRiders; ++r) {
            if (ms < finish[static_cast<size_t>(r)]) continue;
            ++afterFinish;
            int& place = kept[static_cast<size_t>(r)];
            if (place == 0) place = s.places[static_cast<size_t>(r)];
            EXPECT_EQ(s.places[static_cast<size_t>(r)], place)
                << "rider " << r << " finished at " << finish[static_cast<size_t>(r)] << " ms, shown at " << s.seconds << " s";
        }
    }
    EXPECT_GT(afterFinish, kRiders * 4) << "samples after a finish";
    // The places kept follow the order of the finishes (the race ends with the last finish, so the
    // last riders through may have no sample after theirs).
    for (int a = 0; a < kRiders; ++a)
        for (int b = 0; b < kRiders; ++b)
            if (finish[static_cast<size_t>(a)] < finish[static_cast<size_t>(b)] && kept[static_cast<size_t>(b)] != 0) {
                EXPECT_LT(kept[static_cast<size_t>(a)], kept[static_cast<size_t>(b)])
                    << "rider " << a << " finished before rider " << b;
            }
}

INSTANTIATE_TEST_SUITE_P(DefaultWorlds, RacelabFinishers,
                         ::testing::Values(WorldAndSeed{"redvalley.wld", 1}, WorldAndSeed{"redvalley.wld", 2},
                                           WorldAndSeed{"redvalley.wld", 3}, WorldAndSeed{"pineridge.wld", 1},
                                           WorldAndSeed{"pineridge.wld", 2}, WorldAndSeed{"pineridge.wld", 3},
                                           WorldAndSeed{"harbourhall.wld", 1}, WorldAndSeed{"harbourhall.wld", 2},
                                           WorldAndSeed{"harbourhall.wld", 3}),
                         [](const ::testing::TestParamInfo<WorldAndSeed>& p) {
                             const std::string name = p.param.world;
                             return name.substr(0, name.find('.')) + "Seed" + std::to_string(p.param.seed);
                         });

}  // namespace
}  // namespace tools
