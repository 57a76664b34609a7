// Dialogs drawn through Dear ImGui on the offscreen video driver: a click on a drawn control reaches the
// procedure as the same notification a script gives, but only once the frame is finished, so that the
// procedure may open a modal dialog (whose frames would otherwise begin inside the unfinished one); a
// modal request made inside a frame is refused loudly; what was queued for a dialog that is gone is
// dropped; the colour swatch lands on screen; and Escape in a dropped-down list closes the list only.
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/AfterFrame.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/dialogs/Modal.h"
#include "platform/gfx/GfxDevice.h"

namespace plat {
namespace {

constexpr int kWidth = 400, kHeight = 300;

// The window and GL context of the shared back end, which the editor draws its dialogs into too.
class ImGuiFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ClearScripts();
        gui::ClearAfterFrame();
        plat::GfxConfig config;
        config.windowWidth = config.renderWidth = kWidth;
        config.windowHeight = config.renderHeight = kHeight;
        config.hidden = true;
        std::string error;
        gfx = plat::GfxDevice::Create(config, &error);
        ASSERT_NE(gfx, nullptr) << error;
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext());
        ImGui_ImplOpenGL3_Init("#version 330 core");
    }
    void TearDown() override {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        gfx.reset();
        EXPECT_EQ(gui::PendingAfterFrame(), 0u);
        EXPECT_EQ(PendingScripts(), 0u);
    }

    // One frame of `dialog` with the pointer at the centre of control `id` and the left button as
    // given, and the key (an ImGuiKey) held when one is given; the frame's actions are run after it, as
    // the editor does. Returns the frame's pixels.
    std::vector<uint8_t> Frame(Dialog& dialog, int id, bool down, int key = -1) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kWidth, kHeight);
        for (int k : {ImGuiKey_Escape, ImGuiKey_Enter}) io.KeysDown[io.KeyMap[k]] = k == key;
        if (const Control* c = dialog.Find(id); c && c->drawn[2] > c->drawn[0]) {
            io.MousePos = ImVec2((c->drawn[0] + c->drawn[2]) / 2, (c->drawn[1] + c->drawn[3]) / 2);
            io.MouseDown[0] = down;
        }
        ImGui::NewFrame();
        gui::DrawDialogWindow(dialog, 20, 20);
        ImGui::Render();
        gfx->ClearColour({0, 0, kWidth, kHeight}, 0xFF000000u);
        gfx->Flush();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        std::vector<uint8_t> pixels = gfx->ReadFrame();  // top row first
        gfx->Present();
        gui::RunAfterFrame();
        return pixels;
    }
    // Drawn once to place the controls, then control `id` pressed and released with the pointer.
    void ClickDrawn(Dialog& dialog, int id) {
        Frame(dialog, -1, false);
        Frame(dialog, id, false);
        Frame(dialog, id, true);
        Frame(dialog, id, false);
    }

    std::unique_ptr<plat::GfxDevice> gfx;
};

DialogTemplate FogTemplate() {
    return {"Fog Setting",
            300,
            200,
            {{ControlKind::Static, -1, "Color", 10, 10, 60, 16},
             {ControlKind::Picture, 1021, "", 80, 10, 40, 40},
             {ControlKind::Trackbar, 1022, "", 10, 60, 200, 20},
             {ControlKind::Edit, 1013, "1.0", 10, 90, 100, 20},
             {ControlKind::Button, kIdOk, "OK", 10, 130, 80, 24}}};
}

TEST_F(ImGuiFrame, DrawnDialogTakesAClickAfterTheFrameAndShowsItsSwatch) {
    std::vector<int> clicks;
    bool insideFrame = false;
    Dialog dialog(FogTemplate(), [&](Dialog&, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (msg == WM_COMMAND && HighWord(w) == BN_CLICKED) {
            clicks.push_back(LowWord(w));
            insideFrame = insideFrame || gui::FrameOpen();
        }
        return 1;
    });
    dialog.Initialise(0);
    dialog.SetColour(1021, 0x000000FF);  // red
    dialog.SetRange(1022, 0, 3000);

    ClickDrawn(dialog, kIdOk);
    EXPECT_EQ(clicks, std::vector<int>{kIdOk});
    EXPECT_FALSE(insideFrame) << "the click reached the procedure while the frame was being built";

    const std::vector<uint8_t> pixels = Frame(dialog, -1, false);
    const Control* swatch = dialog.Find(1021);
    ASSERT_GT(swatch->drawn[2], swatch->drawn[0]);
    const int x = static_cast<int>((swatch->drawn[0] + swatch->drawn[2]) / 2);
    const int y = static_cast<int>((swatch->drawn[1] + swatch->drawn[3]) / 2);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 40);
    EXPECT_LT(p[2], 40);
}

// What a plug-in's panel button does: its procedure opens a modal dialog and then a file chooser, each
// shown by drawing frames of its own (here by the scripts that answer them, as a front end's runner
// does). Clicked on the drawn button, both open after the frame, so their frames can begin.
TEST_F(ImGuiFrame, AButtonOfADrawnDialogMayOpenAModalDialogAndAChooser) {
    std::vector<std::string> shown;
    ScriptNextDialog([&](Dialog& modal) {
        shown.push_back(modal.Title());
        ClickDrawn(modal, kIdOk);
    });
    ScriptNextDialog([&](Dialog& chooser) {
        shown.push_back(chooser.Title());
        ClickDrawn(chooser, kIdCancel);
    });
    std::vector<std::string> chosen = {"not asked"};
    intptr_t modalResult = -1;
    Dialog panel({"Panel", 200, 80, {{ControlKind::Button, 1001, "Load", 10, 10, 80, 24}}},
                 [&](Dialog&, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
                     if (msg != WM_COMMAND || LowWord(w) != 1001) return 0;
                     modalResult = RunModal({"New Landscape Size", 200, 80, {{ControlKind::Button, kIdOk, "OK", 10, 10, 60, 20}}},
                                            [](Dialog& d, uint32_t m, uintptr_t mw, intptr_t) -> intptr_t {
                                                if (m == WM_COMMAND && LowWord(mw) == kIdOk) d.End(kIdOk);
                                                return 1;
                                            });
                     FileRequest request;
                     request.title = "Load Sky";
                     chosen = OpenFileChooser(request);
                     return 1;
                 });
    panel.Initialise(0);
    testing::internal::CaptureStderr();
    ClickDrawn(panel, 1001);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, (std::vector<std::string>{"New Landscape Size", "Load Sky"}));
    EXPECT_EQ(modalResult, kIdOk);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(errors.find("refused"), std::string::npos) << errors;
}

// Opened in the middle of a frame, a modal request is answered at once as cancelled and said on the
// error stream; the answers a script queued are kept for the request that comes at the right time.
TEST_F(ImGuiFrame, AModalRequestInsideAFrameIsRefusedLoudly) {
    ScriptNextDialog([](Dialog& d) { d.End(kIdOk); });
    ScriptNextFiles({"/"});
    ScriptNextMessageBox(IDYES);
    testing::internal::CaptureStderr();
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ASSERT_TRUE(gui::FrameOpen());
    const intptr_t result = RunModal({"Change World Size", 100, 50, {}}, [](Dialog&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    FileRequest request;
    request.title = "Load Sky";
    const std::vector<std::string> files = OpenFileChooser(request);
    const int answer = ShowMessageBox("Erase ?", "Erase Landscape ?", MB_YESNO);
    ImGui::Render();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gui::FrameOpen());
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(answer, IDNO);
    for (const char* said : {"the dialog \"Change World Size\" was opened in the middle of a GUI frame",
                             "the file chooser \"Load Sky\" was opened", "the message box \"Erase Landscape ?\" was opened"})
        EXPECT_NE(errors.find(said), std::string::npos) << said << "\n" << errors;
    // After the frame the same requests take the queued answers.
    EXPECT_EQ(RunModal({"Change World Size", 100, 50, {}}, [](Dialog&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }),
              kIdOk);
    EXPECT_EQ(OpenFileChooser(request), std::vector<std::string>{"/"});
    EXPECT_EQ(ShowMessageBox("Erase ?", "Erase Landscape ?", MB_YESNO), IDYES);
}

// Escape while a list of the dialog is dropped down closes the list and leaves the dialog open; Enter
// then does not act on the dialog either. With the list closed, Escape closes the dialog.
TEST_F(ImGuiFrame, EscapeInADroppedDownListClosesTheListNotTheDialog) {
    std::vector<int> commands;
    Dialog dialog({"Pick", 240, 120,
                   {{ControlKind::ComboBox, 1005, "", 10, 10, 150, 80}, {ControlKind::Button, kIdOk, "OK", 10, 60, 80, 24}}},
                  [&](Dialog& d, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
                      if (msg == WM_COMMAND && HighWord(w) == BN_CLICKED) commands.push_back(LowWord(w));
                      if (msg == WM_CLOSE) d.End(kIdCancel);
                      return 1;
                  });
    dialog.Initialise(0);
    for (const char* item : {"One", "Two", "Three"}) dialog.AddString(1005, item);
    const auto listOpen = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); };

    ClickDrawn(dialog, 1005);
    ASSERT_TRUE(listOpen()) << "the list did not drop down";
    Frame(dialog, -1, false, ImGuiKey_Escape);
    Frame(dialog, -1, false);
    EXPECT_FALSE(listOpen()) << "Escape left the list open";
    EXPECT_FALSE(dialog.Ended()) << "Escape in the list closed the dialog";

    ClickDrawn(dialog, 1005);
    ASSERT_TRUE(listOpen());
    Frame(dialog, -1, false, ImGuiKey_Enter);
    Frame(dialog, -1, false);
    EXPECT_FALSE(dialog.Ended()) << "Enter in the list acted on the dialog";
    EXPECT_TRUE(commands.empty());
    Frame(dialog, -1, false, ImGuiKey_Escape);
    Frame(dialog, -1, false);
    ASSERT_FALSE(listOpen());
    Frame(dialog, 1005, false);  // the pointer over the dialog, which has the focus
    Frame(dialog, 1005, false, ImGuiKey_Escape);
    Frame(dialog, -1, false);
    EXPECT_TRUE(dialog.Ended()) << "Escape with no list open closes the dialog";
}

// A panel switched off (deleted) after a click on it and before the end of the frame gets nothing;
// the actions queued before and after it still run, in order.
TEST_F(ImGuiFrame, ActionsForADialogThatIsGoneAreDropped) {
    std::vector<std::string> done;
    auto panel = std::make_unique<Dialog>(DialogTemplate{"Panel", 100, 50, {{ControlKind::Button, 1001, "Go"}}},
                                          [&](Dialog&, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
                                              if (msg == WM_COMMAND) done.push_back("panel click");
                                              return 1;
                                          });
    gui::AfterFrame([&] { done.push_back("menu command"); });
    gui::AfterFrame(*panel, [](Dialog& d) { d.UserClick(1001); });
    gui::AfterFrame([&] { panel.reset(); });
    gui::AfterFrame([&] { done.push_back("toolbar command"); });
    Dialog* const gone = panel.get();
    gui::AfterFrame(*gone, [](Dialog& d) { d.UserClick(1001); });
    EXPECT_EQ(gui::PendingAfterFrame(), 5u);
    gui::RunAfterFrame();
    EXPECT_EQ(done, (std::vector<std::string>{"menu command", "panel click", "toolbar command"}));
}

}  // namespace
}  // namespace plat
