// The options menu, display, sound and in-race pages run step by step in the test process.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/config/Config.h"
#include "game/core/display/DeviceList.h"
#include "game/core/mixer/Mixer.h"
#include "game/core/render/RenderInterface.h"
#include "game/frontend/pages/options/DisplayPage.h"
#include "game/frontend/pages/options/tests/PageTestSupport.h"
#include "game/world/session/RaceSession.h"
#include "platform/registry/RegistryStore.h"

namespace kes {
namespace {

using testing::PageTest;

// Counts how often the textures are given up to be built again.
class CountingRenderer : public RenderInterface {
public:
    // Counts every call and reports success, so the display tests can tell how many times the page
    // asked for the device textures to be rebuilt.
    int32_t ReleaseDeviceTextures() override {
        ++releases;
        return 0;
    }
    int releases = 0;
};

// The record starts with screenWidth 0, so when no Config value is stored a test expecting a
// written width fails instead of matching a value the record already held.
ConfigRecord StoredSettings() {
    plat::RegistryStore store = plat::RegistryStore::Default();
    plat::RegValue value;
    ConfigRecord record;
    record.screenWidth = 0;
    if (store.QueryValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kConfigKey), kConfigValueName, value) ==
        plat::RegStatus::Ok)
        ParseConfigRecord(value.data, record);
    return record;
}

// Display page items.
enum : uint32_t {
    // Indices into the display page's item table as Item() and Click() take them; each L or R item
    // is the arrow beside the choice it steps.
    kCancel = 1, kOk = 2, kMode = 3, kBright1 = 4, kBright2 = 5, kDistance = 6, kLandscape = 7, kEffects = 8,
    kMip = 9, kEffectsL = 10, kEffectsR = 11, kMipL = 12, kMipR = 13, kBilinear = 14, kBilinearL = 15,
    kBilinearR = 16, kLandscapeL = 17, kLandscapeR = 18, kDetail = 19, kDetailL = 20, kDetailR = 21,
};

class DisplayPageTest : public PageTest {
protected:
    // Three 16-bit modes with every feature give the mode slider a list to index, and the mode
    // switch is replaced by one that records each request and refuses the width held in
    // refusedWidth.
    void SetUp() override {
        PageTest::SetUp();
        plat::GfxFeatures all;
        all.zBuffer = all.gouraud = all.perspective = all.chromaKey = all.alphaBlend = all.bilinear = all.trilinear =
            all.mipMapping = true;
        ASSERT_EQ(EnumerateDevicesFrom({{640, 480, 16}, {800, 600, 16}, {1024, 768, 16}}, 16, nullptr, &all), 0);
        SetMenuRenderer(&renderer_);
        // The lambda captures nothing so it can stand as a DisplayModeSwitch, which is why the
        // switches it records and the width it refuses are static members.
        old_ = SetDisplayModeSwitch([](uint32_t w, uint32_t h, uint32_t b) -> int32_t {
            switches.push_back({w, h, b});
            return w == refusedWidth ? -1 : 0;
        });
        // Cleared after installing, since the static list and width outlive each test and would
        // carry the previous test's switches.
        switches.clear();
        refusedWidth = 0;
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, putting back the switch that SetUp replaced before the
        // device list is freed.
        SetDisplayModeSwitch(old_);
        SetMenuRenderer(nullptr);
        FreeDeviceList();
        PageTest::TearDown();
    }
    // The mode slider's index of a mode, or -1.
    static float ModeIndex(uint32_t w, uint32_t h, uint32_t b) {
        DeviceEntry* device = nullptr;
        GetSelectedDevice(nullptr, &device);
        int i = 0;
        for (ModeEntry* m = device ? device->modes : nullptr; m; m = m->next, ++i)
            if (m->width == w && m->height == h && m->bitsPerPixel == b) return static_cast<float>(i);
        return -1;
    }
    struct Mode {
        uint32_t w, h, b;
    };
    static inline std::vector<Mode> switches;
    static inline uint32_t refusedWidth = 0;
    CountingRenderer renderer_;
    DisplayModeSwitch old_ = nullptr;
};

TEST_F(DisplayPageTest, BrightnessActsAtOnceAndCancelPutsItBack) {
    SetMenuPage(2);
    // 70.6 reaches the live settings as 70: the slider's value is cut to its whole part, not
    // rounded.
    Item(kBright1).value = 70.6f;
    Step();
    EXPECT_EQ(g_Config.displaySlider1, 70u) << "the live settings follow the slider";
    EXPECT_EQ(renderer_.releases, 1);
    // A step with the slider unmoved must not release the textures again.
    Step();
    EXPECT_EQ(renderer_.releases, 1) << "only a change rebuilds the textures";
    EXPECT_STREQ(Item(kBright1).text, " 70 %");
    Item(kDistance).value = 20;
    // Cancel restores the brightness held on entering the page and drops the distance change,
    // which never left the working copy.
    Click(kCancel);
    EXPECT_EQ(g_Config.displaySlider1, 50u);
    EXPECT_EQ(g_Config.drawDistance, 70u) << "the working copy is dropped";
    EXPECT_EQ(renderer_.releases, 2) << "rebuilt once on the move and once on cancel";
    EXPECT_EQ(CurrentMenuPage(), 1);
}

TEST_F(DisplayPageTest, ARefusedModeKeepsThePlayerOnThePageWithTheOldMode) {
    SetMenuPage(2);
    EXPECT_EQ(Item(kMode).value, ModeIndex(640, 480, 16));
    const float bigger = ModeIndex(800, 600, 16);
    ASSERT_GE(bigger, 0);
    // Half a step past 800 x 600 must still pick 800 x 600, so the mode is taken from the whole
    // part of the slider's value.
    Item(kMode).value = bigger + 0.5f;
    Item(kDistance).value = 33;
    Step();
    // The refused switch must be followed by a switch back to the mode in force, with the page
    // kept and the working copy not applied.
    refusedWidth = 800;
    Click(kOk);
    EXPECT_EQ(CurrentMenuPage(), 2);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].w, 800u);
    EXPECT_EQ(switches[1].w, 640u) << "back to the mode in force";
    EXPECT_EQ(g_Config.screenWidth, 640u);
    EXPECT_EQ(g_Config.drawDistance, 70u) << "nothing taken from the working copy yet";

    // With the refusal lifted, the same OK applies the mode and the working copy together and
    // writes them to the store.
    refusedWidth = 0;
    Click(kOk);
    EXPECT_EQ(CurrentMenuPage(), 1);
    EXPECT_EQ(g_Config.screenWidth, 800u);
    EXPECT_EQ(g_Config.screenHeight, 600u);
    EXPECT_EQ(g_Config.drawDistance, 33u);
    const ConfigRecord stored = StoredSettings();
    EXPECT_EQ(stored.screenWidth, 800u) << "leaving the page writes the settings";
    EXPECT_EQ(stored.drawDistance, 33u);
}

TEST_F(DisplayPageTest, ArrowsWrapOrStopAtTheEnds) {
    const struct {
        uint32_t ConfigRecord::*field;
        uint32_t start, item, expected, shownItem, shownText;
    } kCases[] = {
        {&ConfigRecord::raceStartOption, 0, kEffectsL, 2, kEffects, 39},
        {&ConfigRecord::raceStartOption, 2, kEffectsR, 0, kEffects, 37},
        {&ConfigRecord::raceStartOption, 1, kEffectsR, 2, kEffects, 39},
        {&ConfigRecord::landscapeDetail, 0, kLandscapeL, 0, kLandscape, 155},
        {&ConfigRecord::landscapeDetail, 2, kLandscapeR, 2, kLandscape, 157},
        {&ConfigRecord::landscapeDetail, 1, kLandscapeL, 0, kLandscape, 155},
        {&ConfigRecord::textureDetail, 0, kDetailL, 0, kDetail, 158},
        {&ConfigRecord::textureDetail, 1, kDetailR, 1, kDetail, 159},
        {&ConfigRecord::textureDetail, 0, kDetailR, 1, kDetail, 159},
        {&ConfigRecord::mipMapping, 0, kMipL, 1, kMip, 175},
        {&ConfigRecord::mipMapping, 1, kMipR, 0, kMip, 174},
        {&ConfigRecord::bilinear, 1, kBilinearL, 0, kBilinear, 150},
        {&ConfigRecord::bilinear, 0, kBilinearR, 1, kBilinear, 149},
    };
    // Effects wraps (0 left gives 2, 2 right gives 0), landscape and texture detail stop at their
    // ends, and mipmapping and filtering flip between two states; shownText is the label the page
    // shows at once.
    for (const auto& c : kCases) {
        // Reset for each case so the previous case's OK leaves nothing in the live settings.
        g_Config = ConfigRecord{};
        g_Config.*c.field = c.start;
        SetMenuPage(2);
        Click(c.item);
        EXPECT_EQ(Item(c.shownItem).label, c.shownText) << "item " << c.item << " from " << c.start;
        EXPECT_EQ(g_Config.*c.field, c.start) << "the live settings wait for OK";
        Click(kOk);
        EXPECT_EQ(g_Config.*c.field, c.expected) << "item " << c.item << " from " << c.start;
    }
}

TEST_F(DisplayPageTest, InARaceTheModeAndDetailItemsAreInert) {
    Flow().inRace = 1;
    SetMenuPage(2);
    const std::vector<uint32_t> fixed = {kMode, kLandscape, kMip, kMipL, kMipR, kLandscapeL, kLandscapeR, kDetail,
                                         kDetailL, kDetailR};
    // Walks every item up to the end marker: the listed ones must be hidden in a race and every
    // other one shown.
    for (uint32_t i = 1; Item(i).type != kItemEnd; ++i) {
        const bool expectInert = std::find(fixed.begin(), fixed.end(), i) != fixed.end();
        EXPECT_EQ((Item(i).flags & kItemHidden) != 0, expectInert) << "item " << i;
    }
    // In a race, Cancel returns to the in-race menu instead of the options menu.
    Click(kCancel);
    EXPECT_EQ(CurrentMenuPage(), static_cast<int32_t>(kInRaceMenuPage));
    Flow().inRace = 0;
    SetMenuPage(2);
    EXPECT_EQ(Item(kMode).flags & kItemHidden, 0u) << "live again in the front end";
}

TEST_F(DisplayPageTest, WithoutAModeListTheModeStays) {
    FreeDeviceList();
    SetMenuPage(2);
    // With no device list the mode item is hidden and its slider has a range of 0, so a value
    // written to it later switches nothing.
    EXPECT_NE(Item(kMode).flags & kItemHidden, 0u);
    EXPECT_EQ(Item(kMode).maximum, 0.0f);
    Item(kMode).value = 3;
    Step();
    Click(kOk);
    EXPECT_TRUE(switches.empty());
    EXPECT_EQ(g_Config.screenWidth, 640u);
    EXPECT_EQ(CurrentMenuPage(), 1);
}

TEST_F(DisplayPageTest, AnIndexPastTheListFallsBackToTheFirstMode) {
    SetMenuPage(2);
    // 1000 lies past the three modes: the slider falls back to index 0 and shows the first mode's
    // name.
    Item(kMode).value = 1000;
    Step();
    EXPECT_EQ(Item(kMode).value, 0.0f);
    DeviceEntry* device = nullptr;
    GetSelectedDevice(nullptr, &device);
    ASSERT_TRUE(device && device->modes);
    EXPECT_STREQ(Item(kMode).text, device->modes->name);
}

TEST_F(PageTest, EitherVolumeSliderSetsBothMixerLines) {
    SetMenuPage(3);
    EXPECT_EQ(Item(3).value, 100.0f);
    EXPECT_EQ(Item(4).value, 60.0f);
    // Item 3 is the effects slider and item 4 the music slider; 40.7 is stored as 40, giving a
    // saved gain of 0.40.
    Item(3).value = 40.7f;
    Step();
    EXPECT_EQ(g_Config.effectsVolume, 40u);
    MixerSaveVolumes();
    EXPECT_FLOAT_EQ(MixerSavedLevel(kMixerEffects), 0.40f);
    EXPECT_FLOAT_EQ(MixerSavedLevel(kMixerMusic), 0.60f);
    EXPECT_STREQ(Item(3).text, " 40 %");
    // Moving only the music slider leaves the effects gain at 0.40, since each step sets both
    // mixer lines from the settings.
    Item(4).value = 0;
    Step();
    MixerSaveVolumes();
    EXPECT_FLOAT_EQ(MixerSavedLevel(kMixerMusic), 0.0f);
    EXPECT_FLOAT_EQ(MixerSavedLevel(kMixerEffects), 0.40f);
}

TEST_F(PageTest, SoundChoicesToggleAndTheOkButtonGoesBack) {
    g_Config.hardware3DSound = 1;
    SetMenuPage(3);
    // Labels 117 and 118 are the two 3D sound texts and 119 and 120 the two stereo texts; item 6
    // steps 3D sound, and items 9 and 10 step the stereo choice.
    EXPECT_EQ(Item(5).label, 118u);
    EXPECT_EQ(Item(8).label, 119u);
    EXPECT_NE(Item(1).flags & kItemHidden, 0u) << "no cancel on this page";
    Click(6);
    EXPECT_EQ(g_Config.hardware3DSound, 0u);
    EXPECT_EQ(Item(5).label, 117u);
    Click(10);
    EXPECT_EQ(g_Config.swapStereo, 1u);
    EXPECT_EQ(Item(8).label, 120u);
    Click(9);
    EXPECT_EQ(g_Config.swapStereo, 0u);
    Press(&MenuKeys::esc);
    EXPECT_EQ(CurrentMenuPage(), 1);
    Flow().inRace = 1;
    // In a race, OK (item 2) returns to the in-race menu instead of the options menu.
    SetMenuPage(3);
    Click(2);
    EXPECT_EQ(CurrentMenuPage(), static_cast<int32_t>(kInRaceMenuPage));
}

TEST_F(PageTest, OptionsMenuLeadsToItsPagesAndWritesTheSettingsOnTheWayOut) {
    const struct {
        uint32_t item, page;
    } kCases[] = {{2, 4}, {3, 2}, {4, 3}, {1, 5}};
    for (const auto& c : kCases) {
        SetMenuPage(1);
        Click(c.item);
        EXPECT_EQ(CurrentMenuPage(), static_cast<int32_t>(c.page)) << "item " << c.item;
    }
    EXPECT_EQ(Flow().returnPage, 1) << "the profile page comes back here";
    g_Config.musicVolume = 12;
    SetMenuPage(1);
    // Esc from the options menu goes to page 0, and leaving writes the settings, so the music
    // volume of 12 is read back from the store.
    Press(&MenuKeys::esc);
    EXPECT_EQ(CurrentMenuPage(), 0);
    EXPECT_EQ(StoredSettings().musicVolume, 12u);
}

TEST_F(PageTest, InRaceMenuAloneByWorldFamily) {
    const struct {
        uint32_t family;
        bool quitLive;
    } kCases[] = {{kFamilyChampionship, true}, {1, false}, {3, false}};
    for (const auto& c : kCases) {
        Flow().worldFamily = c.family;
        SetMenuPage(kInRaceMenuPage);
        EXPECT_EQ((Item(3).flags & kItemHidden) == 0, c.quitLive) << "family " << c.family;
        EXPECT_EQ(Item(3).label, 57u);
        EXPECT_EQ(Item(2).flags & kItemHidden, 0u);
    }
}

TEST_F(PageTest, InRaceMenuRetireContinueAndQuit) {
    // Esc continues: it asks for the loop to end while leaving the race phase at 8 and the outcome
    // at run.
    SetRacePhase(8, 1);
    SetMenuPage(kInRaceMenuPage);
    Press(&MenuKeys::esc);
    EXPECT_TRUE(QuitRequested()) << "Esc continues the race";
    EXPECT_EQ(Flow().RaceOutcome, kOutcomeRun);
    EXPECT_EQ(RacePhase(), 8u);
    // Cleared after each check so the next one sees only its own quit request.
    ClearQuitRequest();

    // Retire (item 2) moves the race to phase 11 and records the race as retired.
    Click(2);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(RacePhase(), 11u);
    EXPECT_EQ(Flow().RaceOutcome, kOutcomeRetired);
    ClearQuitRequest();

    // The flow is reset so that only the championship family set next decides whether the quit
    // item (3) is live.
    Flow() = GameFlowState{};
    Flow().worldFamily = kFamilyChampionship;
    SetMenuPage(kInRaceMenuPage);
    Click(3);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(Flow().RaceOutcome, kOutcomeSessionLost);
    ClearQuitRequest();

    const struct {
        uint32_t item, page;
    } kDoors[] = {{4, 2}, {5, 3}, {6, 4}};
    // Items 4, 5 and 6 open the display, sound and controls pages without ending the race loop.
    for (const auto& d : kDoors) {
        SetMenuPage(kInRaceMenuPage);
        Click(d.item);
        EXPECT_EQ(CurrentMenuPage(), static_cast<int32_t>(d.page));
        EXPECT_FALSE(QuitRequested());
    }
}

}  // namespace
}  // namespace kes
