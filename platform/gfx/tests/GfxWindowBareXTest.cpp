// The device's window on a bare X server (Xvfb, no window manager), as the game's window in a window
// mode and QV's: after the window takes another size, the first frame shown covers the window as it
// now is, neither cut at the old size nor shifted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "game/frontend/flow/tests/BareXServer.h"
#include "platform/gfx/GfxDevice.h"

namespace plat {
namespace {

using kes::testing::BareXServer;

// An environment variable set for the test's time and put back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// How the window is brought to a size: as the game's window takes a mode's size (render target first,
// then the window fitted to it and centred), or as QV's follows the size it is given (window first).
struct Resize {
    int width, height;
    bool fitToFrame;
    uint32_t colour;  // the frame shown at that size, one colour all over (0xRRGGBB)
};

// The pixels of the window that are not the frame's colour (0xRRGGBB); -1 while the screen does not
// show the frame yet (none of its colour in the window), or the window is not there.
int PixelsUnlikeTheFrame(BareXServer& x, const std::string& title, uint32_t colour, int* width, int* height) {
    int left = 0, top = 0;
    uint32_t sw = 0, sh = 0;
    std::vector<uint8_t> rgba;
    if (!x.FindWindow(title, &left, &top, width, height) || !x.Grab(&sw, &sh, &rgba)) return -1;
    int like = 0, unlike = 0;
    for (int y = std::max(top, 0); y < std::min(top + *height, static_cast<int>(sh)); ++y)
        for (int xx = std::max(left, 0); xx < std::min(left + *width, static_cast<int>(sw)); ++xx) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * sw + static_cast<size_t>(xx)) * 4];
            const uint32_t rgb = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
            ++(rgb == colour ? like : unlike);
        }
    return like > 0 ? unlike : -1;
}

// A frame of one colour (0xRRGGBB) all over the render target, shown, then read once it has reached the
// screen: the window's pixels that are not that colour (-1 when the frame never showed), and the
// window's size on the X server.
int ShowFrame(GfxDevice& dev, BareXServer& x, const char* title, uint32_t colour, int* width, int* height) {
    dev.ClearColour({0, 0, dev.RenderWidth(), dev.RenderHeight()}, 0xFF000000u | colour);
    dev.Present();
    int unlike = -1;
    for (int attempt = 0; attempt < 200 && unlike < 0; ++attempt) {
        unlike = PixelsUnlikeTheFrame(x, title, colour, width, height);
        if (unlike < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return unlike;
}

// The device's window of that title and size (its frame the same size), on the display DISPLAY names.
std::unique_ptr<GfxDevice> MakeWindow(const char* title, int width, int height, std::string* error) {
    GfxConfig config;
    config.title = title;
    config.windowWidth = config.renderWidth = width;
    config.windowHeight = config.renderHeight = height;
    config.swapInterval = 0;
    return GfxDevice::Create(config, error);
}
constexpr const char* kTitle = "GfxWindowOnBareX";

// Each test's own bare X server, to which the test process's SDL video goes once it is started.
class GfxWindowOnBareX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kes::testing::OnPath("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no bare X server";
    }
    // The server with a screen of that size; false with the reason when it does not come up.
    bool StartScreen(int width, int height, std::string* why) {
        if (!x_.Start(width, height, why)) return false;
        driver_.emplace("SDL_VIDEODRIVER", "x11");
        display_.emplace("DISPLAY", x_.Name());
        return true;
    }

    BareXServer x_;

private:
    std::optional<ScopedVariable> driver_, display_;
};

TEST_F(GfxWindowOnBareX, TheFirstFrameAfterAResizeCoversTheWindowAsItNowIs) {
    std::string why;
    ASSERT_TRUE(StartScreen(1024, 768, &why)) << why;
    std::string error;
    std::unique_ptr<GfxDevice> dev = MakeWindow(kTitle, 320, 240, &error);
    ASSERT_TRUE(dev) << error;
    const Resize resizes[] = {
        {400, 300, true, 0xC03020},  {256, 192, true, 0x30A040},  {480, 360, false, 0xE0C040},
        {200, 150, false, 0x8040C0}, {640, 480, true, 0x40C0C0}, {320, 240, true, 0x204080},
    };
    for (const Resize& r : resizes) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height) + (r.fitToFrame ? " fitted" : " given"));
        if (r.fitToFrame) {
            ASSERT_TRUE(dev->SetRenderSize(r.width, r.height));
            dev->FitWindowToFrame(r.width, r.height);
        } else {
            dev->SetWindowSize(r.width, r.height);
            ASSERT_TRUE(dev->SetRenderSize(r.width, r.height));
        }
        // One frame shown: read once it has reached the screen.
        int width = 0, height = 0;
        const int unlike = ShowFrame(*dev, x_, kTitle, r.colour, &width, &height);
        ASSERT_GE(unlike, 0) << "the frame never reached the screen";
        EXPECT_EQ(width, r.width) << "the window's width on the X server";
        EXPECT_EQ(height, r.height) << "the window's height on the X server";
        EXPECT_EQ(unlike, 0) << "of " << width * height << " pixels of the window, " << unlike
                             << " do not show the frame: drawn for another size than the window has";
    }
}

// Another client (a window manager) gives the window a size of its own, which SDL learns only from the
// server's notice among its events: the next frame waits for SDL to hear of it and is drawn for the
// size the window has, not for the size SDL still reported.
TEST_F(GfxWindowOnBareX, AWindowResizedByAnotherClientShowsTheNextFrameAtItsNewSize) {
    std::string why;
    ASSERT_TRUE(StartScreen(1024, 768, &why)) << why;
    std::string error;
    std::unique_ptr<GfxDevice> dev = MakeWindow(kTitle, 320, 240, &error);
    ASSERT_TRUE(dev) << error;
    int width = 0, height = 0;
    ASSERT_EQ(ShowFrame(*dev, x_, kTitle, 0xC03020, &width, &height), 0) << "the window's first frame";
    // Larger, in the frame's shape: a frame drawn for the old size would leave the rest black.
    ASSERT_TRUE(x_.ResizeWindow(kTitle, 480, 360));
    const int unlike = ShowFrame(*dev, x_, kTitle, 0x30A040, &width, &height);
    ASSERT_GE(unlike, 0) << "the frame never reached the screen";
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(unlike, 0) << "of " << width * height << " pixels of the window, " << unlike
                         << " do not show the frame: drawn for the size SDL reported before the server's";
}

// On a screen smaller than the window asked for, the window is made as large as the screen with its top
// left on it, whether it is made at that size or brought to a larger frame's size later (as the game's
// window takes a mode); a window that fits is centred.
TEST_F(GfxWindowOnBareX, AWindowLargerThanTheScreenIsMadeAsLargeAsTheScreen) {
    std::string why;
    ASSERT_TRUE(StartScreen(640, 480, &why)) << why;
    constexpr const char* kBigTitle = "GfxWindowOnASmallScreen";
    std::string error;
    std::unique_ptr<GfxDevice> dev = MakeWindow(kBigTitle, 800, 600, &error);
    ASSERT_TRUE(dev) << error;
    struct Step {
        const char* what;
        int frameWidth, frameHeight;  // 0: the window as it was made
        int left, top, width, height;  // where the X server has it
    } steps[] = {
        {"made at 800 x 600", 0, 0, 0, 0, 640, 480},
        {"fitted to a frame of 320 x 240", 320, 240, 160, 120, 320, 240},
        {"fitted to a frame of 1024 x 768", 1024, 768, 0, 0, 640, 480},
        {"fitted to a frame of 800 x 400", 800, 400, 0, 40, 640, 400},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.frameWidth) {
            ASSERT_TRUE(dev->SetRenderSize(s.frameWidth, s.frameHeight));
            dev->FitWindowToFrame(s.frameWidth, s.frameHeight);
        }
        dev->ClearColour({0, 0, dev->RenderWidth(), dev->RenderHeight()}, 0xFF204080u);
        dev->Present();
        // Read until the server has the window where it is to stand: a move and a resize are two requests.
        int left = -1, top = -1, width = 0, height = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (x_.FindWindow(kBigTitle, &left, &top, &width, &height) && left == s.left && top == s.top &&
                width == s.width && height == s.height)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(left, s.left);
        EXPECT_EQ(top, s.top);
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
    }
}

}  // namespace
}  // namespace plat
