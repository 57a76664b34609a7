// The editor application without a display: layout, commands, tools and toolbar, the editor's dialogs
// driven by control id, the welcome dialog and its registry value, the plug-in panel, the end order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "editor/app/EditorApp.h"
#include "editor/app/Resources.h"
#include "editor/viewport/tests/FakePlugin.h"
#include "platform/bytes/ByteIO.h"
#include "platform/dialogs/Modal.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sys/Env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The arguments, as the expectations bear out, are the window's width, the top and bottom of the
// area under the bars, and the maximised viewport (-1 for none). At width 800 the panel starts at
// 571; the 571 columns left split 285 + 286, and the rows 40..578 split 269 + 269.
TEST(EditorLayout, PanelAndGridShareTheWindow) {
    EditorLayout l = ComputeLayout(800, 40, 578, -1);
    EXPECT_EQ(l.panel, (PixelRect{571, 40, 800, 578}));
    EXPECT_EQ(l.viewports[0], (PixelRect{0, 40, 285, 309}));
    EXPECT_EQ(l.viewports[1], (PixelRect{285, 40, 571, 309})) << "the right column takes the odd pixel";
    EXPECT_EQ(l.viewports[2], (PixelRect{0, 309, 285, 578}));
    EXPECT_EQ(l.viewports[3], (PixelRect{285, 309, 571, 578}));
    l = ComputeLayout(800, 40, 579, -1);
    EXPECT_EQ(l.viewports[0].bottom - l.viewports[0].top, 269);
    EXPECT_EQ(l.viewports[2].bottom - l.viewports[2].top, 270) << "the bottom row takes the odd pixel";
    // Maximising viewport 2 gives it the whole area left of the panel and collapses every other
    // viewport to zero width.
    l = ComputeLayout(800, 40, 578, 2);
    EXPECT_EQ(l.viewports[2], (PixelRect{0, 40, 571, 578}));
    EXPECT_EQ(l.viewports[0].right - l.viewports[0].left, 0);
    // At width 100 the panel's start falls at or below zero, so the viewport area has no columns
    // left.
    l = ComputeLayout(100, 40, 20, -1);
    EXPECT_EQ(l.viewports[3].right, 0) << "a window narrower than the panel leaves no viewport area";
}

// A fake plug-in that opens a dialog panel and records, in the shared static `order`, when it is
// reset and detached.
class PanelPlugin : public FakePlugin {
public:
    PanelPlugin() : FakePlugin("PANL", "Panel") {}
    // Fails with -1 when the host finds no template 101 for this module, so tests that open the
    // panel register it before Start.
    int32_t Activate() override {
        dialog = host->CreatePluginDialog(host->module, 101, &PanelPlugin::Proc);
        return dialog ? 0 : -1;
    }
    int32_t Deactivate() override {
        if (dialog) host->DestroyPluginDialog(dialog);
        dialog = nullptr;
        return 0;
    }
    int32_t Detach() override {
        order.push_back("detach");
        return 0;
    }
    int32_t ResetWorld() override {
        order.push_back("reset");
        return 0;
    }
    // Records the control id of each WM_COMMAND (its wParam's low word), which the panel test
    // compares with the button clicked.
    static intptr_t Proc(QvWnd, uint32_t msg, uintptr_t w, intptr_t) {
        if (msg == plat::WM_COMMAND) received.push_back(plat::LowWord(w));
        return 1;
    }
    QvWnd dialog = nullptr;
    // Static because the static Proc and OrderView's instance both write to them; SetUp clears
    // them so no test sees another's entries.
    static inline std::vector<int> received;
    static inline std::vector<std::string> order;
};

// Create hands out the same nested instance each time; its Destroy logs into PanelPlugin::order so
// view teardown can be ordered against reset and detach.
class OrderView : public FakeView {
public:
    PluginView* Create(Viewport*) override { return &instanceView; }
    class Instance : public FakeView {
    public:
        int32_t Destroy() override {
            PanelPlugin::order.push_back("view destroyed");
            return 0;
        }
    } instanceView;
};

// Each test gets a folder named by process id and a registry file inside it, picked up through
// GRAVELON_REGISTRY once ReloadEnv rereads the environment.
class App : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qvapp_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("GRAVELON_REGISTRY", (dir / "registry").c_str(), 1);
        plat::ReloadEnv();
        plat::ClearScripts();
        plat::ClearMessagesShown();
        PanelPlugin::received.clear();
        PanelPlugin::order.clear();
    }
    void TearDown() override {
        // The editor is destroyed before its folder is removed and the registry setting is
        // dropped.
        app.reset();
        fs::remove_all(dir);
        unsetenv("GRAVELON_REGISTRY");
        plat::ReloadEnv();
        // Any dialog, message box or file script queued but never consumed fails the test.
        EXPECT_EQ(plat::PendingScripts(), 0u);
    }
    // Registers the plug-ins and starts the editor (the welcome dialog answered by `welcome`, if given).
    void Start(std::function<void(plat::Dialog&)> welcome = nullptr) {
        app = std::make_unique<EditorApp>(&device, 800, 600);
        // The module handle is the plug-in's own address, the same key RegisterDialogTemplate
        // takes, so CreatePluginDialog(host->module, 101) finds a template registered for
        // &panelPlugin.
        app->editor().RegisterPlugin(reinterpret_cast<QvModule>(&land), &land);
        app->editor().RegisterPlugin(reinterpret_cast<QvModule>(&panelPlugin), &panelPlugin);
        app->Resize(800, 600, 40, 578);
        // Queued before StartWithRegistered, since start-up is where the welcome dialog comes up.
        if (welcome) plat::ScriptNextDialog(welcome);
        ASSERT_TRUE(app->StartWithRegistered());
        // Registered only after start-up, so its codes hold just what later commands broadcast.
        app->editor().bus.Register(&world);
    }
    // A nonzero DialogOnce under the editor's machine key keeps the welcome dialog away; most
    // tests store 1 first so start-up shows nothing.
    void SetDialogOnce(uint32_t value) {
        uint8_t b[4];
        plat::StoreU32(b, value);
        plat::RegistryStore::Default().SetValue(plat::RegKeyPath(plat::kHKeyLocalMachine, kEditorKey), "DialogOnce",
                                                plat::REG_DWORD, b);
    }

    fs::path dir;
    RecordingDevice device;
    FakePlugin land{"SLND", "Landscape"};
    PanelPlugin panelPlugin;
    RecordingPort world{"world listener", kKindWorld};
    std::unique_ptr<EditorApp> app;
};

TEST_F(App, WelcomeDialogFollowsDialogOnce) {
    struct Case {
        int stored;  // -1: no value
        bool shown;
    };
    // The registry file is removed before each case so the previous case's value cannot carry
    // over.
    for (const Case c : {Case{-1, true}, Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.stored);
        fs::remove(dir / "registry");
        if (c.stored >= 0) SetDialogOnce(static_cast<uint32_t>(c.stored));
        EXPECT_EQ(EditorApp::WelcomeWanted(), c.shown);
    }
    // Ticking "Dont display this box again." stores 1; the web button prints its address headless.
    fs::remove(dir / "registry");
    testing::internal::CaptureStdout();
    // 1027 ticks the box, 1023 is the web button, and 2 ends the dialog; the tick must end up
    // stored as 1.
    Start([](plat::Dialog& d) {
        d.UserClick(1027);
        d.UserClick(1023);
        d.UserClick(2);
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("open ") + kWebSiteAddress + "\n");
    EXPECT_FALSE(EditorApp::WelcomeWanted());
}

// With the default world 0..1000, viewport 0's camera stands at y = -1000.
TEST_F(App, StartShowsTheEmptyWorldInPredefinedViews) {
    SetDialogOnce(1);
    Start();
    EXPECT_EQ(app->title, "Untitled.wld");
    // "Front" for viewport 0 of the default world 0..1000.
    EXPECT_FLOAT_EQ(app->viewports()[0].Camera().position[1], -1000);
    EXPECT_EQ(app->status.text, "Ready");
    EXPECT_EQ(app->layout().panel.left, 571);
}

// Function keys, toolbar commands and a viewport's popup all choose the tool, and each leaves
// exactly one tool button checked: 7009 for Select, 7007 for Rotate, 7008 for Tilt.
TEST_F(App, ToolsFromKeysToolbarAndPopupCheckOneButton) {
    SetDialogOnce(1);
    Start();
    for (int c = 7000; c <= 7010; ++c) EXPECT_FALSE(app->toolbar.IsChecked(c)) << "no tool at start: " << c;
    app->OnFunctionKey(6);
    EXPECT_EQ(app->viewports().tool, kToolSelect);
    EXPECT_TRUE(app->toolbar.IsChecked(7009));
    app->OnCommand(kToolRotate);
    EXPECT_TRUE(app->toolbar.IsChecked(7007));
    EXPECT_FALSE(app->toolbar.IsChecked(7009));
    app->viewports()[2].OnCommand(kCmdTilt);
    EXPECT_TRUE(app->toolbar.IsChecked(7008));
    app->OnFunctionKey(5);
    EXPECT_EQ(app->viewports().tool, kToolFieldOfView);
}

// The strip holds thirteen 16-pixel cells; cells 5 and 12 sit under separators and must be blank,
// every other cell must differ from all the cells before it.
TEST(EditorResources, ToolbarStripHoldsThirteenDistinctPicturesAndCursorsTheTools) {
    const plat::Bitmap strip = ToolbarStrip();
    ASSERT_EQ(strip.width, 16 * 13);
    ASSERT_EQ(strip.height, 16);
    std::vector<plat::Bitmap> images;
    for (int i = 0; i < 13; ++i) images.push_back(strip.Cut(i, 16));
    // Counts the pixels whose top byte, the alpha, is nonzero.
    auto drawn = [](const plat::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) n += (b.Pixel(x, y) >> 24) != 0;
        return n;
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        if (i == 5 || i == 12) {
            EXPECT_EQ(drawn(images[i]), 0) << "the separators' places are empty";
            continue;
        }
        EXPECT_GT(drawn(images[i]), 10);
        for (int j = 0; j < i; ++j) EXPECT_NE(images[i].rgba, images[j].rgba) << "same picture as " << j;
    }
    EXPECT_GT(drawn(DefaultPluginBitmap()), 10);
    // Each navigation cursor is 32 pixels wide with its hot spot at x = 16; ids 0 and 192 give an
    // empty image.
    for (int id : {190, 191, 194, 197, 198}) {
        const CursorImage c = NavigationCursor(id);
        EXPECT_EQ(c.image.width, 32) << id;
        EXPECT_GT(drawn(c.image), 40) << id;
        EXPECT_EQ(c.hotX, 16);
    }
    EXPECT_TRUE(NavigationCursor(0).image.Empty());
    EXPECT_TRUE(NavigationCursor(192).image.Empty());
}

TEST_F(App, ToolbarShowsStripPicturesPluginBitmapsAndCursorsFollowTheTool) {
    SetDialogOnce(1);
    Start();
    const plat::Bitmap strip = ToolbarStrip();
    const auto& buttons = app->toolbar.Buttons();
    ASSERT_GE(buttons.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        // Separators carry command 0 and show no picture.
        if (!buttons[i].command) continue;
        const plat::Bitmap* shown = app->toolbar.ImageOf(buttons[i]);
        ASSERT_NE(shown, nullptr) << i;
        EXPECT_EQ(shown->rgba, strip.Cut(buttons[i].image, 16).rgba) << i;
    }
    // Plug-in buttons: its own bitmap, or the editor's plug-in picture when it gives none.
    plat::Bitmap own(16, 16);
    // A plug-in button shows the bitmap it passes, by address, or the editor's plug-in picture
    // when it passes null.
    app->editor().ui->AddToolbarButton(8000, reinterpret_cast<QvBitmap>(&own));
    app->editor().ui->AddToolbarButton(8001, nullptr);
    const auto& all = app->toolbar.Buttons();
    EXPECT_EQ(app->toolbar.ImageOf(all[all.size() - 2]), &own);
    EXPECT_EQ(app->toolbar.ImageOf(all.back()), &app->DefaultToolbarPicture());

    // Cursors: the arrow until a tool is chosen and outside the viewports, then the tool's.
    EXPECT_EQ(app->CursorAt(10, 50, 0, 0), 0);
    app->OnFunctionKey(1);
    EXPECT_EQ(app->CursorAt(10, 50, 0, 0), 190);
    // x = 700 lies past the panel's left edge at 571, so the arrow comes back there.
    EXPECT_EQ(app->CursorAt(700, 50, 0, 0), 0) << "over the panel";
    app->OnFunctionKey(4);
    EXPECT_EQ(app->CursorAt(300, 400, 0, 0), 198);
    app->OnFunctionKey(6);
    EXPECT_EQ(app->CursorAt(300, 400, 0, 0), 0) << "Select keeps the arrow";
}

TEST_F(App, MaximiseAndShowAll) {
    SetDialogOnce(1);
    Start();
    app->OnCommand(7003);
    EXPECT_EQ(app->viewports().maximised, 2);
    EXPECT_TRUE(app->toolbar.IsChecked(7003));
    EXPECT_EQ(app->layout().viewports[2], (PixelRect{0, 40, 571, 578}));
    app->OnCommand(kCmdShowAll);
    EXPECT_EQ(app->viewports().maximised, -1);
    EXPECT_FALSE(app->toolbar.IsChecked(7003));
    // 7000 works as a one-shot button: pressing it does not leave it checked.
    EXPECT_FALSE(app->toolbar.IsChecked(7000)) << "7000 is released at once";
    app->viewports()[1].OnCommand(kCmdMaxMin);
    EXPECT_EQ(app->viewports().maximised, 1);
    EXPECT_EQ(app->layout().viewports[1].right, 571);
}

TEST_F(App, WorldSizeDialogChecksItsFields) {
    SetDialogOnce(1);
    Start();
    // All fields emptied: nothing changes, the bounds are announced all the same.
    plat::ScriptNextDialog([](plat::Dialog& d) {
        // Fields show their values with six decimals; 1016 holds bounds[3].
        EXPECT_EQ(d.Text(1016), "1000.000000");
        for (int id = 1013; id <= 1018; ++id) d.UserType(id, "");
        d.UserClick(plat::kIdOk);
    });
    app->OnCommand(kCmdWorldSize);
    // Emptied fields leave the bounds as they were, yet the change is still announced exactly
    // once.
    ASSERT_EQ(world.codes, std::vector<uint32_t>{kMsgWorldBoundsChanged});
    EXPECT_FLOAT_EQ(app->editor().world.bounds[3], 1000);

    // Letters and a maximum below its minimum are refused; the dialog stays open until fixed.
    plat::ScriptNextDialog([](plat::Dialog& d) {
        d.UserType(1013, "abc");
        d.UserClick(plat::kIdOk);
        EXPECT_FALSE(d.Ended());
        d.UserType(1013, "2000");
        d.UserClick(plat::kIdOk);
        EXPECT_FALSE(d.Ended());
        d.UserType(1013, "-2000");
        d.UserType(1016, "3000");
        d.UserClick(plat::kIdOk);
    });
    app->OnCommand(kCmdWorldSize);
    EXPECT_EQ(plat::MessagesShown().size(), 2u);
    EXPECT_FLOAT_EQ(app->editor().world.bounds[0], -2000);
    EXPECT_FLOAT_EQ(app->editor().world.bounds[3], 3000);

    plat::ScriptNextDialog([](plat::Dialog& d) {
        d.UserType(1014, "5");
        d.UserClick(plat::kIdCancel);
    });
    app->OnCommand(kCmdWorldSize);
    EXPECT_FLOAT_EQ(app->editor().world.bounds[1], 0) << "cancel keeps the bounds";
}

TEST_F(App, EditorSettingsSetTheSensitivities) {
    SetDialogOnce(1);
    Start();
    plat::ScriptNextDialog([](plat::Dialog& d) {
        EXPECT_EQ(d.Text(1013), "1.000000");
        d.UserType(1013, "2.5");
        // An emptied field keeps its old value, 0.05 here.
        d.UserType(1014, "");
        d.UserClick(plat::kIdOk);
    });
    app->OnCommand(kCmdEditorSettings);
    EXPECT_FLOAT_EQ(app->editor().world.translationalSensitivity, 2.5f);
    EXPECT_FLOAT_EQ(app->editor().world.rotationalSensitivity, 0.05f);
}

TEST_F(App, ScaleZBroadcastsTheFactorAndRefusesMistakes) {
    SetDialogOnce(1);
    Start();
    // Catches the height-scale broadcast; its first argument carries the factor's float bits, so
    // 2.0f arrives as 0x40000000.
    struct HeightPort : Port {
        HeightPort() : Port("heights", kKindWorld) {}
        int32_t OnMessage(Port*, uint32_t code, MsgArg arg, MsgArg) override {
            if (code == kMsgHeightScaleChanged) args.push_back(static_cast<uint32_t>(arg));
            return 0;
        }
        std::vector<uint32_t> args;
    } heights;
    app->editor().bus.Register(&heights);
    plat::ScriptNextDialog([](plat::Dialog& d) {
        EXPECT_EQ(d.Text(1020), "1.000000");
        d.UserType(1020, "abc");
        d.UserClick(plat::kIdOk);
        EXPECT_FALSE(d.Ended());
        d.UserType(1020, "2");
        d.UserClick(plat::kIdOk);
    });
    app->OnCommand(kCmdScaleZ);
    EXPECT_EQ(heights.args, std::vector<uint32_t>{0x40000000u});

    // 0 is asked about; No keeps the dialog, which is then cancelled.
    plat::ScriptNextMessageBox(plat::IDNO);
    plat::ScriptNextDialog([](plat::Dialog& d) {
        d.UserType(1020, "0");
        d.UserClick(plat::kIdOk);
        EXPECT_FALSE(d.Ended());
        d.UserClick(plat::kIdCancel);
    });
    app->OnCommand(kCmdScaleZ);
    EXPECT_EQ(heights.args.size(), 1u);
    // The bus was given this stack object's address, so it is unregistered before it goes out of
    // scope.
    app->editor().bus.Unregister(&heights);
}

// The dialog edits a copy of the fog record: Cancel must leave every byte of the world's fog
// unchanged, while OK writes back the trackbars (1022 start, 1023 end) and the colour chosen
// through 1021.
TEST_F(App, FogDialogWorksOnACopyAndFogOnToggles) {
    SetDialogOnce(1);
    Start();
    const FogRecord before = app->editor().world.fog;
    plat::ScriptNextColour(0x00123456);
    plat::ScriptNextDialog([](plat::Dialog& d) {
        EXPECT_EQ(d.Position(1022), 500);
        EXPECT_EQ(d.Position(1023), 1900);
        d.UserMoveTrackbar(1022, 100);
        d.UserClick(1021);
        EXPECT_EQ(d.Colour(1021), 0x00123456u);
        d.UserClick(plat::kIdCancel);
    });
    app->OnCommand(kCmdFogSetting);
    EXPECT_EQ(std::memcmp(&app->editor().world.fog, &before, sizeof before), 0) << "cancel drops the copy";

    plat::ScriptNextColour(0x00654321);
    plat::ScriptNextDialog([](plat::Dialog& d) {
        d.UserMoveTrackbar(1022, 100);
        d.UserMoveTrackbar(1023, 2500);
        d.UserClick(1021);
        d.UserClick(plat::kIdOk);
    });
    app->OnCommand(kCmdFogSetting);
    EXPECT_EQ(app->editor().world.fog.start, 100);
    EXPECT_EQ(app->editor().world.fog.end, 2500);
    EXPECT_EQ(app->editor().world.fog.colour, 0x00654321u);

    // Fog On flips fog.on and its menu check together.
    app->OnCommand(kCmdFogOn);
    EXPECT_EQ(app->editor().world.fog.on, 1);
    EXPECT_TRUE(app->menu.IsChecked(kCmdFogOn));
    app->OnCommand(kCmdFogOn);
    EXPECT_FALSE(app->menu.IsChecked(kCmdFogOn));
}

TEST_F(App, HelpIsPrintedHeadless) {
    SetDialogOnce(1);
    Start();
    testing::internal::CaptureStdout();
    app->OnCommand(kCmdHelp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("open ") + kHelpAddress + "\n");
}

TEST_F(App, PluginButtonOpensItsPanelDrivenById) {
    SetDialogOnce(1);
    // Template 101 holds one Apply button, id 1005, for PanelPlugin::Activate to build its panel
    // from.
    plat::RegisterDialogTemplate(&panelPlugin, 101,
                                 {"Panel", 200, 100, {{plat::ControlKind::Button, 1005, "Apply", 8, 8, 80, 22}}});
    Start();
    // Plug-in buttons count from 8000 in registration order, so 8001 is the second plug-in
    // registered, PanelPlugin.
    app->OnCommand(8001);
    ASSERT_NE(app->panel, nullptr);
    EXPECT_EQ(reinterpret_cast<QvWnd>(app->panel.get()), panelPlugin.dialog);
    app->panel->UserClick(1005);
    EXPECT_EQ(PanelPlugin::received, std::vector<int>{1005});
    app->OnCommand(8000);  // another plug-in: the panel goes
    EXPECT_EQ(app->panel, nullptr);
    // The template stays registered under the fixture's address until removed, so it is dropped
    // here.
    plat::ForgetDialogTemplates(&panelPlugin);
}

TEST_F(App, LockedViewsAreDestroyedBeforeThePluginsDetach) {
    SetDialogOnce(1);
    Start();
    OrderView view;
    ASSERT_TRUE(app->viewports()[0].LockTo(&view));
    // Cleared after start-up so only Shutdown's entries are compared.
    PanelPlugin::order.clear();
    app->Shutdown();
    EXPECT_EQ(PanelPlugin::order, (std::vector<std::string>{"view destroyed", "reset", "detach"}));
}

// Exit asks only when the world has unsaved changes: a fresh world quits at once, a change
// followed by No keeps the editor running, and after Save As no question is asked.
TEST_F(App, ExitAsksOnlyWhenTheWorldHasUnsavedChanges) {
    SetDialogOnce(1);
    Start();
    app->OnCommand(kCmdExit);
    EXPECT_TRUE(app->QuitRequested()) << "a new world untouched ends without a question";
    EXPECT_TRUE(plat::MessagesShown().empty());

    // Builds a second editor in place of the first, with the world listener registered on the new
    // bus.
    Start();
    app->OnCommand(kCmdFogOn);
    plat::ScriptNextMessageBox(plat::IDNO);
    app->OnCommand(kCmdExit);
    EXPECT_FALSE(app->QuitRequested());
    ASSERT_EQ(plat::MessagesShown().size(), 1u);
    EXPECT_EQ(plat::MessagesShown()[0].caption, "QV");

    plat::ScriptNextFiles({(dir / "w").string()});
    app->OnCommand(kCmdSaveAs);
    // Cleared so that only a question raised by Exit would count.
    plat::ClearMessagesShown();
    app->OnCommand(kCmdExit);
    EXPECT_TRUE(app->QuitRequested()) << "saved: nothing to ask";
    EXPECT_TRUE(plat::MessagesShown().empty());
}

// Reset must not run again when the editor is destroyed after an explicit Shutdown.
TEST_F(App, EveryPluginResetsItsWorldOnceAtExit) {
    SetDialogOnce(1);
    Start();
    PanelPlugin::order.clear();
    app->Shutdown();
    app.reset();
    EXPECT_EQ(std::count(PanelPlugin::order.begin(), PanelPlugin::order.end(), "reset"), 1);
}

TEST_F(App, SaveAsAndOpenThroughTheChoosers) {
    SetDialogOnce(1);
    Start();
    // Save As lowers the chosen name and adds ".wld": "Track" becomes "track.wld".
    const std::string path = (dir / "Track").string();
    plat::ScriptNextFiles({path});
    app->OnCommand(kCmdSaveAs);
    ASSERT_TRUE(fs::exists(dir / "track.wld"));
    EXPECT_EQ(app->editor().world.path, (dir / "track.wld").string());

    // Opening asks first whether to reset the world; OK lets the open proceed.
    plat::ScriptNextMessageBox(plat::IDOK);  // the reset question
    plat::ScriptNextFiles({(dir / "track.wld").string()});
    app->OnCommand(kCmdOpen);
    EXPECT_EQ(app->editor().world.path, (dir / "track.wld").string());
    app->OnCommand(kCmdExit);
    EXPECT_TRUE(app->QuitRequested());
}

}  // namespace
}  // namespace qv
