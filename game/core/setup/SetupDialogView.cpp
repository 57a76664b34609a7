// The set-up dialog on screen: its own small window with Dear ImGui, shown before the main window.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "game/core/config/Config.h"
#include "game/core/display/DeviceList.h"
#include "game/core/setup/SetupDialog.h"
#include "platform/dialogs/AfterFrame.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/dialogs/Modal.h"
#include "platform/gfx/DrawableSize.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/WindowPlacement.h"
#include "platform/input/KeyTaps.h"
#include "platform/sys/Env.h"
#include "platform/sys/Termination.h"
#include "platform/sys/VideoStart.h"

namespace kes {
namespace {

SetupDialogDriver g_driver;

// Check box whose click goes through the dialog procedure.
void CheckBox(SetupDialog& dialog, const char* label, int id, int* pressed) {
    bool checked = dialog.Checked(id);
    if (!dialog.Enabled(id)) ImGui::BeginDisabled();
    if (ImGui::Checkbox(label, &checked)) *pressed = id;
    if (!dialog.Enabled(id)) ImGui::EndDisabled();
}

// Puts the next check box (its label given) beside the item before where the window is wide enough
// for it, else at the start of the next line: a window shrunk to a small screen shows every box whole.
void BesideIfItFits(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
}

// A drop-down list; a choice reports the control id and the index. Escape closes it while it is open.
template <class Items, class NameOf>
void DropDown(const char* label, int id, const Items& items, size_t selected, NameOf nameOf, bool escape, int* pressed,
              int* value) {
    if (!ImGui::BeginCombo(label, items.empty() ? "" : nameOf(items[selected]))) return;
    if (escape) ImGui::CloseCurrentPopup();
    for (size_t i = 0; i < items.size(); ++i) {
        if (ImGui::Selectable(nameOf(items[i]), i == selected)) {
            *pressed = id;
            *value = static_cast<int>(i);
        }
    }
    ImGui::EndCombo();
}

// One frame of the dialog's controls; the control the player used, with its list index. Escape closes
// an open list, and cancels the dialog only when none was open: `listOpen` says whether a list stood
// open when the frame before ended, and is kept for the next.
int DrawControls(SetupDialog& dialog, int* value, bool* listOpen) {
    int pressed = 0;
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    ImGui::TextUnformatted(" Video ");
    ImGui::Separator();
    DropDown("##device", kIdDevice, dialog.Pairs(), dialog.SelectedPair(),
             [](const DevicePair& p) { return p.name.c_str(); }, escape, &pressed, value);
    DropDown("##mode", kIdMode, dialog.Modes(), dialog.SelectedMode(),
             [](const ModeEntry* m) { return static_cast<const char*>(m->name); }, escape, &pressed, value);
    CheckBox(dialog, "Text. Perspective##set", kIdPerspective, &pressed);
    BesideIfItFits("Bilinear##set");
    CheckBox(dialog, "Bilinear##set", kIdBilinear, &pressed);
    BesideIfItFits("Trilinear##set");
    CheckBox(dialog, "Trilinear##set", kIdTrilinear, &pressed);
    BesideIfItFits("Mip Mapping##set");
    CheckBox(dialog, "Mip Mapping##set", kIdMipMapping, &pressed);
    // The two rows of greyed boxes only show what the device offers; each says so first.
    ImGui::TextDisabled("Device has:");
    BesideIfItFits("Z Buffer");
    CheckBox(dialog, "Z Buffer", kIdHasZBuffer, &pressed);
    BesideIfItFits("Gouraud");
    CheckBox(dialog, "Gouraud", kIdHasGouraud, &pressed);
    BesideIfItFits("Text. Perspective");
    CheckBox(dialog, "Text. Perspective", kIdHasPerspective, &pressed);
    BesideIfItFits("Chroma Key");
    CheckBox(dialog, "Chroma Key", kIdHasChromaKey, &pressed);
    BesideIfItFits("Alpha Blending");
    CheckBox(dialog, "Alpha Blending", kIdHasAlphaBlend, &pressed);
    ImGui::TextDisabled("Device can:");
    BesideIfItFits("Bilinear");
    CheckBox(dialog, "Bilinear", kIdCanBilinear, &pressed);
    BesideIfItFits("Trilinear");
    CheckBox(dialog, "Trilinear", kIdCanTrilinear, &pressed);
    BesideIfItFits("Mip Mapping");
    CheckBox(dialog, "Mip Mapping", kIdCanMipMapping, &pressed);
    ImGui::Spacing();
    ImGui::TextUnformatted(" Sound ");
    ImGui::Separator();
    if (!dialog.Enabled(kIdSound)) ImGui::BeginDisabled();
    DropDown("##sound", kIdSound, dialog.Sounds(), dialog.SelectedSound(),
             [](const SoundDeviceInfo& d) { return d.name.c_str(); }, escape, &pressed, value);
    if (!dialog.Enabled(kIdSound)) ImGui::EndDisabled();
    CheckBox(dialog, "Hardware mixing", kIdHwMixing, &pressed);
    BesideIfItFits("Hardware 3D");
    CheckBox(dialog, "Hardware 3D", kIdHw3D, &pressed);
    ImGui::Spacing();
    if (ImGui::Button("Let's Rock !", ImVec2(160, 0))) pressed = kIdOk;
    if (escape && !*listOpen) pressed = kIdCancel;
    *listOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    return pressed;
}

}  // namespace

void SetSetupDialogDriver(SetupDialogDriver driver) {
    g_driver = std::move(driver);
}

namespace {

// The window's size for content of that size: ImGui's padding on every side of it, whole pixels.
void FitWindowTo(ImVec2 content, int* width, int* height) {
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    *width = static_cast<int>(std::ceil(content.x + 2 * padding.x));
    *height = static_cast<int>(std::ceil(content.y + 2 * padding.y));
}

// The content's size as `measure` says for a window of width x height, in the font ImGui draws with,
// before any window exists: ImGui builds its font without one, and a frame begun for the measuring is
// never drawn.
ImVec2 MeasureWithoutWindow(int width, int height, const std::function<ImVec2(ImVec2)>& measure) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->Build();
    ImGui::NewFrame();
    const ImVec2 content = measure(io.DisplaySize);
    ImGui::EndFrame();
    return content;
}

// The dialog's own ImGui window, covering the whole SDL window; with a scroll bar only where the
// screen was too small for what it holds.
void BeginDialogWindow(ImVec2 size, bool scrolls) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("##dialog", nullptr,
                 scrolls ? ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
                         : ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
}

// A small window of its own (titled `title`) with a GL context and Dear ImGui, before the main window exists. Each frame
// draws `draw` over the whole window; the loop ends when `draw` returns non-zero or the window is
// closed (`closed` is then given). `measure`, when given, says how large the content is in the
// font ImGui draws with in a window of the size it is given (the size asked for, narrowed to the
// screen): the window is made at that size (with its padding), so that nothing of the content is cut
// off and its first frame is drawn for the size it shows. A window larger than the screen is made as
// large as the screen, all of it on the screen. False when no window could be made.
template <class Draw>
bool RunImGuiWindow(const char* title, int width, int height, Draw&& draw, int closed, int* result,
                    const std::function<ImVec2(ImVec2)>& measure = nullptr) {
    std::string why;
    if (!plat::StartVideo(&why)) {
        std::fprintf(stderr, "Dialog: no video (%s); taking the default answer\n", why.c_str());
        return false;
    }
    // A box asked for during play opens over the game's window: its context is current again afterwards.
    SDL_Window* ownerWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext ownerContext = SDL_GL_GetCurrentContext();
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGui::GetIO().IniFilename = nullptr;
    // An open list hides the labels beneath it.
    plat::gui::MakeBoxesOpaque();
    const bool shown = !plat::Env().headless;
    plat::ScreenRect screen;
    if (shown && plat::UsableScreenArea(0, &screen)) width = std::min(width, screen.width);
    if (measure) FitWindowTo(MeasureWithoutWindow(width, height, measure), &width, &height);
    const plat::ScreenRect place =
        shown ? plat::PlaceNewWindow(width, height)
              : plat::ScreenRect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    const bool scrolls = place.height < height;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow(title, place.x, place.y, place.width, place.height,
                                          SDL_WINDOW_OPENGL | (shown ? 0 : SDL_WINDOW_HIDDEN));
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "Dialog: no window (%s); taking the default answer\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        ImGui::DestroyContext(imgui);
        ImGui::SetCurrentContext(previous);
        if (ownerContext) SDL_GL_MakeCurrent(ownerWindow, ownerContext);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    plat::KeepGlDriverLoaded();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    // Every frame is drawn for the size the window's drawable has (a window manager may change it).
    plat::DrawableSize drawable(window);
    *result = 0;
    plat::KeyTaps keyTaps;  // an Escape or Return tapped between two frames still reaches the dialog
    for (int frame = 0; *result == 0; ++frame) {
        for (SDL_Event& held : keyTaps.StartFrame()) ImGui_ImplSDL2_ProcessEvent(&held);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (keyTaps.Admit(e)) ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
                *result = closed;
        }
        // A signal to end closes the window as its close box does.
        if (plat::TerminationRequested()) *result = closed;
        if (*result) break;
        // Laid out, drawn and hit-tested for the size the drawable has.
        drawable.ForNextFrame(&width, &height);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        BeginDialogWindow(ImGui::GetIO().DisplaySize, scrolls);
        const int drawn = draw(frame);
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, width, height);
        glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        *result = drawn;
        // What the user did with the dialog layer's controls during the frame.
        plat::gui::RunAfterFrame();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui);
    ImGui::SetCurrentContext(previous);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    if (ownerContext) SDL_GL_MakeCurrent(ownerWindow, ownerContext);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

}  // namespace

int RunSetupDialog(SetupDialog& dialog, const char* title) {
    if (plat::Env().headless && !g_driver) return dialog.Command(kIdOk);
    int result = 0;
    bool listOpen = false;
    // At least 720 x 320; narrower where the screen is, the check boxes then taking more rows and the
    // window as many more as they need.
    const auto measure = [&](ImVec2 window) {
        const ImGuiStyle& style = ImGui::GetStyle();
        BeginDialogWindow(window, false);
        int value = 0;
        bool open = false;
        DrawControls(dialog, &value, &open);
        const float used = ImGui::GetCursorPosY() - style.ItemSpacing.y - style.WindowPadding.y;
        ImGui::End();
        return ImVec2(window.x - 2 * style.WindowPadding.x, std::max(window.y - 2 * style.WindowPadding.y, used));
    };
    // The window managers of the desktop give the window a title bar: it names the game rather than
    // showing an unnamed window.
    const bool shown = RunImGuiWindow(
        title && *title ? title : "Gravelon", 720, 320,
        [&](int frame) {
            int value = 0;
            int pressed = DrawControls(dialog, &value, &listOpen);
            if (g_driver) pressed = g_driver(dialog, frame, &value);
            const int ended = pressed ? dialog.Command(pressed, value) : 0;
            if (!g_driver && !ended) SDL_Delay(10);
            return ended;
        },
        -1, &result, measure);
    if (!shown) return dialog.Command(kIdOk);
    return result == -1 ? dialog.Command(kIdCancel) : result;
}

void InstallDialogRunner() {
    // The platform's dialogs (the world chooser) in a window of their own; headless runs never get here.
    plat::SetModalRunner([](plat::Dialog& d) {
        int result = 0;
        // The window holds the controls as they are laid out in the font (taller than the template
        // where a control's text needs it), its buttons at the bottom whole.
        const auto measure = [&d](ImVec2) {
            const plat::DialogLayout layout = plat::gui::LayOutForFont(d, static_cast<float>(d.Template().width));
            return ImVec2(layout.width, layout.height);
        };
        RunImGuiWindow(
            d.Title().c_str(), d.Template().width + 16, d.Template().height + 16,
            [&](int) {
                if (d.Ended()) return 1;  // by what the user did after the last frame
                plat::gui::DrawControls(d);
                if (!d.Ended()) SDL_Delay(10);
                return d.Ended() ? 1 : 0;
            },
            -1, &result, measure);
        // A closed window, or none at all, cancels the dialog.
        if (!d.Ended()) d.End(plat::kIdCancel);
    });
}

}  // namespace kes
