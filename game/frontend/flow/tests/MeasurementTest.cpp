// The detail settings the machine measurement derives.
#include <gtest/gtest.h>

#include "game/app/loop/FrameLoop.h"
#include "game/core/config/Config.h"
#include "game/core/config/ConfigRecord.h"
#include "game/frontend/flow/Measurement.h"

namespace kes {
namespace {

// Checks how the machine measurement turns its two readings into detail settings and where those
// settings are stored. DetailFromMeasurement maps the triangle count drawn to a draw distance and
// a particle budget, and the video memory size to texture detail, landscape detail and trilinear
// filtering. ApplyDetailSettings then writes them into a ConfigRecord. MeasureMachine, run with a
// quit already requested, must return zero and leave the global configuration as it was.
TEST(Measurement, DrawDistanceFromTheTrianglesDrawn) {
    const struct {
        uint64_t triangles;
        uint32_t distance, budget;
    } cases[] = {
        {0, 0, 0},       {85714, 0, 0},   {85715, 1, 0},    {150000, 10, 0},   {650000, 80, 2},
        {435715, 50, 1}, {792858, 100, 2}, {1000000000, 100, 2},
    };
    for (const auto& c : cases) {
        // Memory is held at zero so only the triangle count moves the two results; 85714 and 85715
        // bracket the step from distance 0 to 1.
        const DetailSettings d = DetailFromMeasurement(c.triangles, 0);
        EXPECT_EQ(d.drawDistance, c.distance) << c.triangles;
        EXPECT_EQ(d.particleBudget, c.budget) << c.triangles;
    }
}

TEST(Measurement, TextureAndLandscapeDetailFromVideoMemory) {
    const struct {
        uint64_t memory;
        uint32_t texture, landscape, trilinear;
    } cases[] = {
        {0, 0, 1, 0},        {1, 0, 0, 0},        {8388607, 0, 0, 0},   {8388608, 1, 1, 0},
        {16777215, 1, 1, 0}, {16777216, 1, 2, 1}, {1ull << 34, 1, 2, 1},
    };
    for (const auto& c : cases) {
        // The triangle count is fixed so only memory varies; 8388608 (8 MiB) and 16777216 (16 MiB)
        // each start a new step.
        const DetailSettings d = DetailFromMeasurement(150000, c.memory);
        EXPECT_EQ(d.textureDetail, c.texture) << c.memory;
        EXPECT_EQ(d.landscapeDetail, c.landscape) << c.memory;
        EXPECT_EQ(d.trilinear, c.trilinear) << c.memory;
    }
}

TEST(Measurement, SettingsGoToTheirWords) {
    ConfigRecord config;
    ApplyDetailSettings(DetailFromMeasurement(650000, 8388608), &config);
    EXPECT_EQ(config.drawDistance, 80u);
    // The particle budget lands in the raceStartOption word.
    EXPECT_EQ(config.raceStartOption, 2u);
    EXPECT_EQ(config.textureDetail, 1u);
    EXPECT_EQ(config.landscapeDetail, 1u);
    EXPECT_EQ(config.trilinear, 0u);
}

// A measurement cut short by a request to end (here before its first frame) says nothing of the machine:
// the settings stay as they were, and new settings still count as new, so the next start measures again.
TEST(Measurement, OneCutShortLeavesTheSettingsAsTheyWere) {
    const ConfigRecord saved = g_Config;
    // Runs with deviceChanged both set and clear, to show the flag itself survives either way.
    for (const uint32_t deviceChanged : {1u, 0u}) {
        SCOPED_TRACE(deviceChanged);
        g_Config = ConfigRecord{};
        g_Config.deviceChanged = deviceChanged;
        g_Config.drawDistance = 33;
        g_Config.raceStartOption = 1;
        g_Config.textureDetail = 1;
        g_Config.landscapeDetail = 2;
        g_Config.trilinear = 1;
        const ConfigRecord before = g_Config;
        RequestProgramQuit();
        EXPECT_EQ(MeasureMachine(nullptr), 0u);
        // Cleared at once so the request does not outlast this test.
        ClearProgramQuit();
        EXPECT_EQ(g_Config.deviceChanged, before.deviceChanged);
        EXPECT_EQ(g_Config.drawDistance, before.drawDistance);
        EXPECT_EQ(g_Config.raceStartOption, before.raceStartOption);
        EXPECT_EQ(g_Config.textureDetail, before.textureDetail);
        EXPECT_EQ(g_Config.landscapeDetail, before.landscapeDetail);
        EXPECT_EQ(g_Config.trilinear, before.trilinear);
    }
    g_Config = saved;
}

}  // namespace
}  // namespace kes
