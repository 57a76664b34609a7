// The screen mode chosen on the display page, in the real program over two runs that share their
// settings store: the window takes the mode's size, and the second run draws and grabs at the mode
// the first one saved; a saved mode the screen cannot give leaves the game at 640 x 480 x 16 and says
// so.
#include <cstdio>
#include <string>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {


// Grab number `n` of the runs, loaded and kept in the build folder's walk_screens/ under keepName.
bool KeepGrab(const fs::path& userData, int n, const std::string& keepName, ScreenGrab* grab) {
    char name[32];
    std::snprintf(name, sizeof name, "PIC%04d.BMP", n);
    if (!grab->Load(userData / "Grabs" / name)) return false;
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "walk_screens";
    fs::create_directories(keep);
    fs::copy_file(userData / "Grabs" / name, keep / keepName, fs::copy_options::overwrite_existing);
    return true;
}

bool Has(const std::vector<std::string>& events, const std::string& line) {
    return std::find(events.begin(), events.end(), line) != events.end();
}

TEST_F(FlowProgram, TheModeSavedOnTheDisplayPageIsTheOneAfterARestart) {
    UseDefaultTrackPack();
    // Options (the profile page first, then its OK), the display page, its mode slider dragged from
    // 640 x 480 x 16 (the first of the six modes the headless screen offers) to the fourth,
    // 800 x 600 x 32, and OK; back to the main page, a grab, and Quit.
    std::string script = Click(40, 450, 349) + Click(80, 556, 432) + Click(120, 308, 253);
    const int drag = FrameOf(160);
    script += At(drag, "move -1000 -1000") + At(drag + 1, "move 91 209") + At(drag + 2, "mouse 0 down") +
              At(drag + 3, "move 89 0") + At(drag + 4, "mouse 0 up");
    script += Click(200, 556, 433) + Click(240, 423, 432) + Press(280, kGrab) + Click(320, 318, 444);
    ASSERT_EQ(Run(script, "", FrameOf(500)), 0) << output_ << "\nevents: " << EventText();
    ConfigRecord saved;
    ASSERT_TRUE(SettingsStored(&saved));
    ASSERT_EQ(saved.screenWidth, 800u) << EventText();
    ASSERT_EQ(saved.screenHeight, 600u);
    ASSERT_EQ(saved.bitsPerPixel, 32u);
    EXPECT_TRUE(Has(Events(), "display 640 x 480 x 16")) << "the first run starts at 640 x 480: " << EventText();
    EXPECT_TRUE(Has(Events(), "window 800 x 600")) << "the window takes the chosen mode's size: " << EventText();

    // Started again: the main page at once in the saved mode.
    ASSERT_EQ(Run(Press(20, kGrab) + Click(60, 318, 444), "", FrameOf(200)), 0) << output_ << "\nevents: " << EventText();
    EXPECT_TRUE(Has(Events(), "display 800 x 600 x 32")) << EventText();
    EXPECT_TRUE(Has(Events(), "window 800 x 600")) << EventText();
    ScreenGrab first, second;
    ASSERT_TRUE(KeepGrab(userData_, 0, "mode_saved_first_run.bmp", &first)) << output_;
    ASSERT_TRUE(KeepGrab(userData_, 1, "mode_saved_second_run.bmp", &second)) << output_;
    EXPECT_EQ(first.width, 800u) << "the display page's OK switched the mode";
    EXPECT_EQ(second.width, 800u);
    EXPECT_EQ(second.height, 600u);
    // The whole main page, scaled up: its Quit button at the bottom, orange, where 640 x 480 puts it.
    const auto orange = [](const Rgb& c) { return c[0] > 200 && c[1] > 90 && c[1] < 190 && c[2] < 110; };
    EXPECT_GT(second.Count(275 * 5 / 4, 428 * 5 / 4, 362 * 5 / 4, 460 * 5 / 4, orange), 87 * 32 * 25 / 16 / 4);
    ASSERT_TRUE(SettingsStored(&saved));
    EXPECT_EQ(saved.screenWidth, 800u) << "the mode stays saved";
}

TEST_F(FlowProgram, ASavedModeTheScreenCannotGiveKeeps640x480AndSaysSo) {
    struct Case {
        const char* what;
        uint32_t width, height, bits;
    } cases[] = {
        {"a wide screen mode the display page never offers", 1280, 720, 32},
        {"a damaged record", 3, 2, 16},
    };
    for (const Case& c : cases) {
        ConfigRecord config;
        config.screenWidth = c.width;
        config.screenHeight = c.height;
        config.bitsPerPixel = c.bits;
        StoreSettings(config);
        fs::remove_all(userData_ / "Grabs");
        ASSERT_EQ(Run(Press(20, kGrab) + Click(60, 318, 444), "", FrameOf(200)), 0) << c.what << "\n" << output_;
        EXPECT_NE(output_.find("cannot be used here: the game runs at 640 x 480 x 16"), std::string::npos)
            << c.what << "\n" << output_;
        EXPECT_TRUE(Has(Events(), "display 640 x 480 x 16")) << c.what << ": " << EventText();
        ScreenGrab grab;
        ASSERT_TRUE(KeepGrab(userData_, 0, "mode_refused.bmp", &grab)) << c.what << "\n" << output_;
        EXPECT_EQ(grab.width, 640u) << c.what;
        EXPECT_EQ(grab.height, 480u) << c.what;
        ConfigRecord saved;
        ASSERT_TRUE(SettingsStored(&saved));
        EXPECT_EQ(saved.screenWidth, 640u) << c.what << ": the settings hold the mode in force";
        EXPECT_EQ(saved.screenHeight, 480u) << c.what;
        EXPECT_EQ(saved.bitsPerPixel, 16u) << c.what;
    }
}

}  // namespace
}  // namespace kes::testing
