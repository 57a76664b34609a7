// bikelab with its effects: a bike accelerating on dirt throws up dust and runs up through its
// engine bank, heard louder and higher as the engine level rises. The real program, run headless
// on the generated race sounds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/contentgen/worldfx/WorldFxSounds.h"
#include "tools/packtool/PackWriter.h"
#include "tools/bikelab/tests/LabFiles.h"

namespace tools {
namespace {

using labtest::Own;
using labtest::Slurp;

// One engine line from bikelab's standard error: the voice number after "Constant", the second it
// starts at, its level and its pitch.
struct Engine {
    int voice;
    double from, level, pitch;
};

// Runs bikelab on full throttle over flat ground; returns what it said on standard error.
std::string RunOnDirt(const std::string& extra) {
    const std::string script = Own("bikelab_effects") + ".txt", err = Own("bikelab_effects") + ".err";
    {
        std::ofstream out(script);
        // Flat ground, a start pose, a six-second run and full throttle from time 0. This gives
        // the bike time to climb through its engine bank.
        out << "ground flat\nstart 0 0 3 0\nend 6\nat 0 throttle\n";
    }
    // The rows on standard output are thrown away; only standard error, where the effect summary
    // goes, is kept. extra is pasted in unquoted.
    const std::string cmd = std::string(GRAVELON_BINARY_DIR) + "/bin/bikelab " + script + " --every 100 --effects " +
                            extra + " > /dev/null 2> " + err;
    // std::system gives the shell's wait status, which is zero only when bikelab exits with 0.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << Slurp(err);
    const std::string said = Slurp(err);
    // A failed EXPECT above does not return early, so the files are removed either way.
    std::remove(script.c_str());
    std::remove(err.c_str());
    return said;
}

TEST(BikeEffects, AcceleratingBikeThrowsDustAndRunsUpThroughItsEngineBank) {
    PackContent content;
    std::string error;
    // The race sounds are written into a real pack file, which bikelab is given with --sounds.
    ASSERT_TRUE(AddRaceSounds(content, &error)) << error;
    const std::string pack = Own("bikelab_sounds") + ".dat";
    ASSERT_TRUE(WritePack(pack, content.Entries(), &error)) << error;
    const std::string said = RunOnDirt("--sounds " + pack);
    std::remove(pack.c_str());

    unsigned dust = 0, exhaust = 0;
    std::vector<Engine> engine;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        Engine e{};
        // A particles line sets both counters, and a later one overwrites them, so the last report
        // counts.
        if (std::sscanf(line.c_str(), "bikelab: particles dust %u, exhaust %u", &dust, &exhaust) == 2) continue;
        // Only an engine line parsed in all four fields adds a voice; any other line is skipped.
        if (std::sscanf(line.c_str(), "bikelab: engine Constant%d from %lf s, level %lf, pitch %lf", &e.voice, &e.from,
                        &e.level, &e.pitch) == 4)
            engine.push_back(e);
    }
    EXPECT_GT(dust, 20u) << said;
    EXPECT_GT(exhaust, 0u) << said;
    // ASSERT stops here, because the loop below indexes the four voices.
    ASSERT_EQ(engine.size(), 4u) << said;
    for (size_t i = 0; i < engine.size(); ++i) {
        EXPECT_EQ(engine[i].voice, static_cast<int>(i) + 1) << said;
        if (i == 0) continue;
        EXPECT_GT(engine[i].from, engine[i - 1].from) << said;
        EXPECT_GT(engine[i].level, engine[i - 1].level) << said;
        // Each voice's pitch must be more than 15% above the one before: after a pitch of 1.0, the
        // next must exceed 1.15.
        EXPECT_GT(engine[i].pitch, engine[i - 1].pitch * 1.15) << said;
    }
}

// A sound pack that cannot be opened fails the run with its cause instead of running silent.
TEST(BikeEffects, ASoundPackThatCannotBeOpenedFailsTheRun) {
    const std::string script = Own("bikelab_no_sounds") + ".txt", err = Own("bikelab_no_sounds") + ".err";
    const std::string notAPack = Own("bikelab_not_a_pack") + ".dat";
    {
        std::ofstream(script) << "ground flat\nstart 0 0 3 0\nend 1\nat 0 throttle\n";
        std::ofstream(notAPack) << "not a pack at all";
    }
    const std::string missing = Own("nothere") + ".dat", folder = Own("a_folder");
    std::filesystem::create_directories(folder);
    // Each case pairs a bad pack with the start of the message it must cause. For the file that is
    // not a pack, only the prefix is fixed, since the cause follows it.
    const std::pair<std::string, std::string> cases[] = {
        {missing, "bikelab: the sound pack " + missing + " does not exist"},
        {folder, "bikelab: the sound pack " + folder + " is a folder, not a sound pack"},
        {notAPack, "bikelab: the sound pack " + notAPack + " is not a data pack: "},
    };
    for (const auto& [pack, said] : cases) {
        SCOPED_TRACE(pack);
        const std::string cmd = std::string(GRAVELON_BINARY_DIR) + "/bin/bikelab " + script + " --effects --sounds '" +
                                pack + "' > /dev/null 2> " + err;
        const int status = std::system(cmd.c_str());
        // WIFEXITED rules out a kill by a signal before the exit code is checked to be 1.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << Slurp(err);
        EXPECT_NE(Slurp(err).find(said), std::string::npos) << Slurp(err);
    }
}

TEST(BikeEffects, WithoutSoundsOnlyTheParticlesAreReported) {
    const std::string said = RunOnDirt("");
    EXPECT_NE(said.find("bikelab: particles dust "), std::string::npos) << said;
    // Without a sound pack, the word "engine" must not appear anywhere in the output.
    EXPECT_EQ(said.find("engine"), std::string::npos) << said;
}

}  // namespace
}  // namespace tools
