// A screen mode put in force after the display came up at 640 x 480: the frames' viewport, the
// camera's projection and the window all take the new size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/loop/FrameLoop.h"
#include "game/core/camera/Camera.h"
#include "game/core/config/Config.h"
#include "game/core/display/Display.h"
#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"
#include "game/core/objects/Objects.h"
#include "platform/sys/EventLog.h"

namespace kes {
namespace {

const float kWorldBox[6] = {-4100, -4100, -2000, 8100, 8100, 7000};

struct Mode {
    uint32_t width, height;
};

class DisplaySizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        ASSERT_EQ(InitObjects(0, 1, 1, 1, kWorldBox), 0);
        g_Config.displayDriver.fill(0);  // the primary display: a window unless full screen is asked for
        plat::SetEventLogFile(log_);
    }
    void TearDown() override {
        plat::SetEventLogFile("");
        std::remove(log_.c_str());
        FreeObjects();
    }
    // A quad over the whole screen at depth z.
    static void Cover(uint32_t width, uint32_t height, float z, uint32_t colour) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const ScreenVertex v[4] = {{0, 0, z, 1, colour, 0xFF000000, 0, 0}, {w, 0, z, 1, colour, 0xFF000000, 0, 0},
                                   {w, h, z, 1, colour, 0xFF000000, 0, 0}, {0, h, z, 1, colour, 0xFF000000, 0, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        RenderDrawIndexed(plat::rs::kTriangleList, 4, v, 6, indices, 0);
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Puts the mode in force as the display page does and checks the frame at that size.
    void CheckMode(const Mode& m, bool windowed);
    const std::string log_ = ::testing::TempDir() + "display_size_events.txt";
};

// Where a point of the camera's space lands on the screen (x, y in pixels).
std::pair<float, float> OnScreen(const ViewRecord& view, float x, float ahead, float up) {
    const Vec4 point{x, ahead, up, 1.0f};
    Vec4 s;
    Vec4MulMat4(view.viewProjectionScreen, &point, &s);
    return {s.x / s.w, s.z / s.w};
}

// In a window any size is a mode; full screen, the modes of the headless screen (1024 x 768 at most).
const struct Screen {
    const char* name;
    uint32_t flags;
    std::vector<Mode> modes;
} kScreens[] = {
    {"in a window", 0, {{800, 600}, {1280, 1024}, {1024, 768}, {640, 480}}},
    {"full screen", kDeviceFullScreen, {{800, 600}, {1024, 768}, {640, 480}}},
};

TEST_F(DisplaySizeTest, TheSceneCoversEveryModeAndAWindowTakesItsSize) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        ASSERT_EQ(DisplayInit(screen.flags | kDeviceHidden | kDeviceNoVsync), 0);
        SceneCamera* camera = nullptr;
        ASSERT_EQ(CreateCamera(&camera, "Main Camera", nullptr), 0);
        for (const Mode& m : screen.modes) CheckMode(m, screen.flags == 0);
        DestroyCamera(camera);
        DisplayShutdown();
        DeviceShutdown();
    }
}

void DisplaySizeTest::CheckMode(const Mode& m, bool windowed) {
    SCOPED_TRACE(std::to_string(m.width) + " x " + std::to_string(m.height));
    ASSERT_EQ(SetDisplayMode(m.width, m.height, 32), 0);
    ASSERT_EQ(ApplyDisplaySize(m.width, m.height), 0);
    EXPECT_EQ(ScreenWidth(), m.width);
    EXPECT_EQ(ScreenHeight(), m.height);

    // A red quad, the depth cleared, a green one behind where the red stood: the green covers the
    // whole screen, so drawing and the depth clear both reach every corner.
    RenderBeginScene();
    Cover(m.width, m.height, 0.2f, 0xFFFF0000);
    RenderClearDepth();
    Cover(m.width, m.height, 0.8f, 0xFF00FF00);
    RenderEndScene();
    const std::vector<uint8_t> frame = RenderReadBackBuffer();
    ASSERT_EQ(frame.size(), static_cast<size_t>(m.width) * m.height * 4);
    const auto green = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * m.width + x) * 4];
        return p[0] < 20 && p[1] > 235 && p[2] < 20;
    };
    const std::pair<uint32_t, uint32_t> corners[] = {
        {0, 0}, {m.width - 1, 0}, {0, m.height - 1}, {m.width - 1, m.height - 1}, {m.width / 2, m.height / 2}};
    for (auto [x, y] : corners) EXPECT_TRUE(green(x, y)) << "pixel " << x << ", " << y;

    // The camera's view spans the screen: straight ahead at its centre, the edge of its field of
    // view at the right edge; its vertical field follows the screen's shape.
    ViewRecord view{};
    ASSERT_EQ(ApplyCameraView(&view), 0);
    EXPECT_EQ(view.screenWidth, m.width);
    EXPECT_EQ(view.screenHeight, m.height);
    const auto [cx, cy] = OnScreen(view, 0, 10, 0);
    EXPECT_NEAR(cx, m.width / 2.0f, 0.5f);
    EXPECT_NEAR(cy, m.height / 2.0f, 0.5f);
    const float edge = 10.0f * std::tan(view.fov / 2.0f);
    EXPECT_NEAR(OnScreen(view, edge, 10, 0).first, static_cast<float>(m.width), 0.5f);
    EXPECT_NEAR(OnScreen(view, 0, 10, edge * m.height / m.width).second, 0.0f, 0.5f);

    // The window takes the mode's size; full screen it keeps the screen's. The event log says which.
    uint32_t windowWidth = 0, windowHeight = 0;
    ASSERT_TRUE(DisplayWindowSize(&windowWidth, &windowHeight));
    if (windowed) {
        EXPECT_EQ(windowWidth, m.width);
        EXPECT_EQ(windowHeight, m.height);
    }
    EXPECT_EQ(Events().back(), "window " + std::to_string(windowWidth) + " x " + std::to_string(windowHeight));
}

}  // namespace
}  // namespace kes
