// racelab --places on the default worlds as contentgen makes them: seven computer riders ride two laps,
// and in the last second before each rider's final crossing every place it was shown lies within one
// of its rank by finishing time. A rider on the last stretch before the line is ahead of everyone on
// the same lap, not behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

class RacelabPlaces : public ::testing::TestWithParam<const char*> {};

TEST_P(RacelabPlaces, ARidersPlaceBeforeItsLastCrossingIsItsFinishingRank) {
    const worlds::WorldRecipe* recipe = nullptr;
    for (const worlds::WorldRecipe& r : worlds::DefaultWorlds())
        if (r.fileName == GetParam()) recipe = &r;
    ASSERT_NE(recipe, nullptr) << GetParam();
    std::string error;
    const std::vector<uint8_t> bytes = worlds::BuildWorld(*recipe, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const std::string world = test::OwnPath("racelab_places_", recipe->fileName);
    std::ofstream(world, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const test::LabRun run = test::Racelab("'" + world + "' --computers 7 --laps 2 --no-camera --places");
    std::remove(world.c_str());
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

}  // namespace
}  // namespace tools
