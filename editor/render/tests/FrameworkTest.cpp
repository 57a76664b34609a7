/*
 * Tests the framework's error texts and message boxes, and how reported display modes become
 * driver and device lists and then a display choice. The message tests read the boxes back through
 * plat::MessagesShown, so each block clears that record first. The display tests feed mode triples
 * of width, height and bits straight to EnumerateDisplay or ChooseWindowedDisplay and check the
 * kept modes, the chosen mode and the result codes.
 */
#include <gtest/gtest.h>

#include "editor/render/Framework.h"
#include "platform/dialogs/Modal.h"

namespace qv {
namespace {

// Each framework code has a fixed text, and any code outside the table gets the generic text, as
// the last case shows.
TEST(Framework, EveryCodeHasItsMessageAndTheBoxItsEnding) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    for (const Case& c : {Case{0x8007000E, "Not enough memory!"}, Case{0x82000004, "No 3D Device"},
                          Case{0x8200000B, "Nonzerorefcount"}, Case{0x8200000C, "No render target"},
                          Case{0x82000007, "No primary"},
                          Case{0x8200000E, "Generic application error.\n\nEnable debug output for detailed information."},
                          Case{0x12345678, "Generic application error.\n\nEnable debug output for detailed information."}})
        EXPECT_EQ(FrameworkMessage(c.code), c.text) << std::hex << c.code;
    // Cleared so that the three boxes below are shown[0] to shown[2].
    plat::ClearMessagesShown();
    // The second argument picks the box's ending: 1 adds the exit line, 2 the software-rasterizer
    // line, and 0 adds nothing.
    ShowFrameworkError(0x82000005, 1);
    ShowFrameworkError(0x82000005, 2);
    ShowFrameworkError(0x82000005, 0);
    const auto& shown = plat::MessagesShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "No ZBuffer\n\nThis sample will now exit.");
    // The 0xF0 mask keeps only the icon bits of the box flags.
    EXPECT_EQ(shown[0].flags & 0xF0, plat::MB_ICONERROR);
    EXPECT_EQ(shown[1].text, "No ZBuffer\n\nSwitching to software rasterizer.");
    EXPECT_EQ(shown[2].text, "No ZBuffer");
    EXPECT_EQ(shown[2].caption, "QV");
    // A failure text from making the GL context maps to a framework code.
    EXPECT_EQ(FrameworkCodeFor("context: no GL 3.3"), static_cast<uint32_t>(kFwNo3DDevice));
}

TEST(Framework, EnumerationKeepsUsableModesWithStableIds) {
    // Three modes are reported with a 32-bit desktop; the 8-bit one is dropped, so two modes are
    // kept.
    const auto drivers = EnumerateDisplay("llvmpipe", {{800, 600, 8}, {1024, 768, 32}, {640, 480, 16}}, 32);
    ASSERT_EQ(drivers.size(), 1u);
    const DisplayDeviceInfo& d = drivers[0].devices[0];
    ASSERT_EQ(d.modes.size(), 2u) << "8-bit modes are never kept";
    EXPECT_EQ(d.modes[d.chosenMode].text, "640 x 480 x 16");
    EXPECT_TRUE(d.canRenderWindowed);
    // The id comes from the device name: the same name gives the same id and a different name a
    // different one.
    EXPECT_EQ(d.id, StableDeviceId("llvmpipe"));
    EXPECT_NE(d.id, StableDeviceId("llvmpipe2"));

    DisplayChoice choice;
    // The second argument is a flag word: 0 allows windowed use, 2 gives a full-screen choice, and
    // 1 finds no compatible device in this list.
    EXPECT_EQ(ChooseDisplay(drivers, 0, &choice), 0u);
    EXPECT_TRUE(choice.windowed);
    EXPECT_EQ(ChooseDisplay(drivers, 2, &choice), 0u);
    EXPECT_FALSE(choice.windowed) << "bit 1 leaves out the windowed passes";
    EXPECT_EQ(ChooseDisplay(drivers, 1, &choice), static_cast<uint32_t>(kFwNoCompatibleDevice));

    EXPECT_TRUE(EnumerateDisplay("x", {{640, 480, 8}}, 8).empty()) << "only 8-bit modes: no device";
    // An empty driver list is an enumeration failure, not a missing device.
    EXPECT_EQ(ChooseDisplay({}, 0, &choice), static_cast<uint32_t>(kFwEnumerationFailed));
}

// The editor's start from what the system reports: it draws in a window, so it needs a kept mode of the
// desktop's depth; without any kept mode there is no device at all.
TEST(Framework, TheEditorsWindowNeedsAModeOfTheDesktopsDepth) {
    using Modes = std::vector<std::array<int, 3>>;
    // One start case: its label, the reported modes, the desktop's bits (0 for unreadable), the
    // expected code and, on success, the text of the chosen mode.
    struct Case {
        const char* what;
        Modes modes;
        int desktopBits;
        uint32_t code;
        const char* chosenMode;  // the device's chosen mode when the choice succeeds
    };
    const Case cases[] = {
        {"desktop mode among others", {{1024, 768, 24}, {640, 480, 16}, {800, 600, 24}}, 24, 0, "640 x 480 x 16"},
        {"a 16-bit desktop", {{800, 600, 16}}, 16, 0, "800 x 600 x 16"},
        {"no mode of the desktop's depth", {{640, 480, 32}, {800, 600, 32}}, 16, kFwNeeds16Bit, nullptr},
        {"an 8-bit desktop", {{640, 480, 8}, {640, 480, 16}}, 8, kFwNeeds16Bit, nullptr},
        {"the desktop unreadable", {{640, 480, 32}}, 0, kFwNeeds16Bit, nullptr},
        {"only 8-bit modes", {{640, 480, 8}, {800, 600, 8}}, 8, kFwEnumerationFailed, nullptr},
        {"no modes at all", {}, 32, kFwEnumerationFailed, nullptr},
    };
    // Each case gets fresh drivers and choice, so nothing from an earlier case carries over.
    for (const Case& c : cases) {
        std::vector<DisplayDriverInfo> drivers;
        DisplayChoice choice;
        EXPECT_EQ(ChooseWindowedDisplay("OpenGL", c.modes, c.desktopBits, &drivers, &choice), c.code) << c.what;
        // A failing case leaves nothing to inspect in the driver list.
        if (c.code != 0) continue;
        ASSERT_EQ(choice.driver, 0) << c.what;
        ASSERT_EQ(choice.device, 0) << c.what;
        const DisplayDeviceInfo& device = drivers[0].devices[0];
        EXPECT_TRUE(choice.windowed && device.windowed) << c.what;
        EXPECT_EQ(device.name, "OpenGL");
        // choice.mode indexes the device's kept modes, so the text checks the mode actually
        // picked.
        EXPECT_EQ(device.modes[static_cast<size_t>(choice.mode)].text, c.chosenMode) << c.what;
    }
    // The framework's box for the failures says what is wrong and that the editor ends.
    plat::ClearMessagesShown();
    // With ending 1 the 16-bit message ends with the exit line.
    ShowFrameworkError(kFwNeeds16Bit, 1);
    ASSERT_EQ(plat::MessagesShown().size(), 1u);
    EXPECT_EQ(plat::MessagesShown()[0].text,
              "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your "
              "desktop settings accordingly.\n\nThis sample will now exit.");
}

}  // namespace
}  // namespace qv
