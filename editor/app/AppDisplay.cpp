#include "editor/app/AppDisplay.h"

#include <SDL.h>
#include <unistd.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "editor/app/EditorApp.h"
#include "editor/app/Resources.h"
#include "editor/app/ScreenshotFile.h"
#include "editor/core/SignalEnd.h"
#include "editor/render/FontAtlas.h"
#include "editor/render/Framework.h"
#include "editor/render/GfxDisplayBackend.h"
#include "editor/render/GfxRenderDevice.h"
#include "platform/bytes/ByteIO.h"
#include "platform/dialogs/AfterFrame.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/dialogs/Modal.h"
#include "platform/fs/FailedWrites.h"
#include "platform/fs/FileReplace.h"
#include "platform/input/KeyTaps.h"
#include "platform/input/ScriptSyntax.h"
#include "editor/msgbox/EditorMessageBox.h"
#include "platform/sys/Env.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Termination.h"

namespace qv {

namespace {

// Draws nothing: stands in while the GL device is not there yet or no longer.
class NullDevice final : public RenderDevice {
public:
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetTexture(uint32_t) override {}
    void SetStageTexture(uint32_t, uint32_t) override {}
    void DrawIndexed(uint32_t, const ScreenVertex*, uint32_t, const uint16_t*, uint32_t) override {}
    void SetClip(const PixelRect&) override {}
    void Clear(const PixelRect&) override {}
    void BeginScene() override {}
    void EndScene() override {}
};

constexpr float kToolbarHeight = 28.0f;
constexpr ImU32 kViewportBorder = IM_COL32(128, 128, 128, 255);
constexpr float kStatusHeight = 22.0f;

class Display {
public:
    Display(const AppOptions& options) : options_(options) {}
    ~Display() { Close(); }

    // The rendering layer's start: the display is enumerated from the modes the system reports and the
    // device chosen before the window opens. A failure shows the framework's box with the "exit" ending.
    bool Open() {
        std::vector<std::array<int, 3>> modes;
        int desktopBits = 0;
        std::string error = "the video system cannot start";
        uint32_t code = static_cast<uint32_t>(kFwNoLibrary);
        if (ReadSystemDisplay(&modes, &desktopBits)) {
            error = "no display mode to draw a window with";
            code = ChooseWindowedDisplay("OpenGL", modes, desktopBits, &drivers_, &choice_);
        }
        if (code == 0) code = OpenWindow(&error);
        if (code != 0) {
            std::fprintf(stderr, "QV: no display (%s)\n", error.c_str());
            ShowFrameworkError(code, 1);
            return false;
        }
        const DisplayDriverInfo& driver = drivers_[static_cast<size_t>(choice_.driver)];
        plat::LogEvent("display " + driver.description + ", " + driver.devices[static_cast<size_t>(choice_.device)].name +
                       ", windowed at " + std::to_string(desktopBits) + " bits");
        return true;
    }

    // The window and its GL device for the chosen display; 0 or the framework code of what failed.
    uint32_t OpenWindow(std::string* error) {
        plat::GfxConfig config;
        config.title = "QV";
        config.windowWidth = config.renderWidth = options_.width;
        config.windowHeight = config.renderHeight = options_.height;
        config.hidden = options_.hidden;
        config.swapInterval = 0;
        config.keepAspect = false;  // the render target follows the window's size
        gfx_ = plat::GfxDevice::Create(config, error);
        if (!gfx_) return FrameworkCodeFor(*error);
        window_ = SDL_GL_GetCurrentWindow();
        // A window larger than the screen is made as large as the screen allows: the editor is laid
        // out for the size it got, its menu and toolbar on the screen.
        int shownWidth = 0, shownHeight = 0;
        gfx_->WindowSize(&shownWidth, &shownHeight);
        WindowResized(shownWidth, shownHeight);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        ImGui::StyleColorsClassic();
        // Boxes and lists drawn over the viewports hide what lies beneath them: neither the viewports'
        // labels and lines nor the sky show through a question or a chooser.
        plat::gui::MakeBoxesOpaque();
        plat::gui::UseDialogLook(kEditorDialogFontFile);
        ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext());
        ImGui_ImplOpenGL3_Init("#version 330 core");
        imgui_ = true;
        return 0;
    }

    void Close() {
        for (auto& [id, cursor] : cursors_) SDL_FreeCursor(cursor);
        cursors_.clear();
        if (viewCursor_) SDL_FreeCursor(viewCursor_);
        viewCursor_ = nullptr;
        if (imgui_) {
            plat::SetModalRunner(nullptr);
            plat::SetPopupRunner(nullptr);
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
            imgui_ = false;
        }
    }

    plat::GfxDevice* gfx() { return gfx_.get(); }

    void Attach(EditorApp* app) {
        app_ = app;
        if (!imgui_) return;
        // A modal dialog or popup menu draws frames of its own until it ends; the editor's windows under
        // it take no input meanwhile, as an owner window is disabled under its modal dialog.
        plat::SetModalRunner([this](plat::Dialog& d) {
            ++modalDepth_;
            plat::LogEvent("dialog " + d.Title());
            while (!d.Ended() && !Ending()) Frame([&] { plat::gui::DrawDialogWindow(d, 120, 100); });
            --modalDepth_;
        });
        plat::SetPopupRunner([this](plat::Menu& menu) {
            int chosen = 0;
            bool opened = false, done = false;
            ++modalDepth_;
            while (!done && !Ending()) {
                Frame([&] {
                    if (!opened) {
                        ImGui::OpenPopup("##viewportpopup");
                        opened = true;
                    }
                    if (ImGui::BeginPopup("##viewportpopup")) {
                        chosen = plat::gui::DrawMenuItems(menu);
                        if (chosen) ImGui::CloseCurrentPopup();
                        ImGui::EndPopup();
                    } else {
                        done = true;
                    }
                    if (chosen) done = true;
                });
            }
            --modalDepth_;
            return chosen;
        });
    }

    // The editor is to end: asked by its Exit command or by a signal.
    bool Ending() const { return app_->QuitRequested() || plat::TerminationRequested(); }

    // One frame: input, the editor's windows, viewports, and the overlay (a modal dialog or popup).
    template <class Overlay>
    void Frame(Overlay&& overlay) {
        PollEvents();
        const int painted = [&] {
            if (overlayShown_) app_->viewports().InvalidatePlugin(-1);  // wipe what the overlay left
            app_->viewports().Tick();
            return app_->PaintViewports();
        }();
        (void)painted;
        EndIfSignalledBetweenSteps();
        if (imgui_) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(static_cast<float>(options_.width), static_cast<float>(options_.height));
            io.DisplayFramebufferScale = ImVec2(1, 1);
            if (!scriptPointer_) {
                // The GUI sees the pointer where the window's events last put it. The back end asks the
                // system once a frame, and only while the window has the mouse or keyboard focus, which a
                // window without a window manager may never get: it then saw the pointer on the panel
                // long after it had moved into a viewport.
                io.MousePos = pointerInside_ ? ImVec2(static_cast<float>(eventPointerX_), static_cast<float>(eventPointerY_))
                                             : ImVec2(-FLT_MAX, -FLT_MAX);
            } else {
                // A script that places the pointer is the mouse the GUI sees.
                io.MousePos = ImVec2(static_cast<float>(pointerX_), static_cast<float>(pointerY_));
                for (int i = 0; i < 3; ++i) io.MouseDown[i] = scriptButtons_[i];
                io.MouseWheel += scriptWheel_;
                scriptWheel_ = 0;
            }
            HideUnmovedPointerAfterPopup(io);
            ImGui::NewFrame();
            DrawWindows();
            overlay();
            overlayShown_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) || modalDepth_ > 0;
            NotePopupClosed(io);
            ImGui::Render();
            // Into the render target, over the viewports; the back end keeps its own GL state.
            gfx_->Flush();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            EndIfSignalledBetweenSteps();
        }
        if (gfx_) gfx_->Present();
        EndIfSignalledBetweenSteps();
        ++frames_;
        // Counted in every frame, a modal dialog's too: a run asked to end after so many frames never
        // waits for an answer that no one gives.
        if (options_.quitAfterFrames >= 0 && frames_ >= options_.quitAfterFrames) app_->RequestQuit();
        // What the user did during the frame (menus, toolbar, panel, dialogs, viewport menus) is carried
        // out now that the frame is finished: it may open a modal dialog, whose frames begin here.
        if (modalDepth_ == 0 && closeAsked_) {
            closeAsked_ = false;
            plat::gui::AfterFrame([this] { app_->OnCommand(kCmdExit); });
        }
        if (plat::TerminationRequested()) plat::gui::ClearAfterFrame();
        else plat::gui::RunAfterFrame();
    }

    int Frames() const { return frames_; }
    // The window's size as the editor is laid out for it now.
    int Width() const { return options_.width; }
    int Height() const { return options_.height; }
    // Start-up is over: the frame loop waits for input.
    void Started() { startingUp_ = false; }
    int modalDepth_ = 0;

private:
    // Between the steps of a frame's drawing. Inside a dialog a command is under way, which ends first
    // (the dialog's loop looks between frames), unless the dialog is one of start-up (the welcome box,
    // a box about a plug-in or the world being read), where nothing is being written.
    void EndIfSignalledBetweenSteps() {
        if (modalDepth_ == 0 || startingUp_) EndIfSignalled();
    }

    // A list dropped down, a menu or a popup closed by the pointer's click leaves the pointer over what
    // lay beneath it: a row of a list there would be lit as the pointer's (brighter than the row chosen),
    // and the second press of a double click on the choice would choose that row too. What lies beneath
    // sees no pointer, lit or pressed, until the pointer moves.
    void HideUnmovedPointerAfterPopup(ImGuiIO& io) {
        if (!pointerAfterPopup_) return;
        if (io.MousePos.x != pointerAfterPopup_->x || io.MousePos.y != pointerAfterPopup_->y) {
            pointerAfterPopup_.reset();
            return;
        }
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    // Where the pointer stood when a popup open at the last frame's end closed during this one.
    void NotePopupClosed(const ImGuiIO& io) {
        const bool open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        if (popupOpen_ && !open && ImGui::IsMousePosValid(&io.MousePos)) pointerAfterPopup_ = io.MousePos;
        popupOpen_ = open;
    }

    void DrawWindows() {
        // Under a modal dialog the windows are drawn as they are but take no input.
        const bool owned = modalDepth_ > 0;
        if (owned) {
            ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
            ImGui::BeginDisabled();
        }
        float menuHeight = 0;
        if (int c = plat::gui::DrawMenuBar(app_->menu, &menuHeight)) PostCommand(c);
        if (int c = plat::gui::DrawToolbar(app_->toolbar, app_->toolbarLabels, 0, menuHeight, kToolbarHeight))
            PostCommand(c);
        const int top = static_cast<int>(menuHeight + kToolbarHeight);
        const int bottom = options_.height - static_cast<int>(kStatusHeight);
        if (top != top_ || bottom != bottom_) {
            top_ = top;
            bottom_ = bottom;
            app_->Resize(options_.width, options_.height, top, bottom);
        }
        plat::gui::DrawStatusBar(app_->status, 0, static_cast<float>(bottom), static_cast<float>(options_.width),
                                 kStatusHeight);
        // A line round each viewport keeps two views of the same kind from reading as one picture.
        ImDrawList* under = ImGui::GetBackgroundDrawList();
        for (const PixelRect& v : app_->layout().viewports)
            if (v.right - v.left > 2 && v.bottom - v.top > 2)
                under->AddRect(ImVec2(static_cast<float>(v.left) + 0.5f, static_cast<float>(v.top) + 0.5f),
                               ImVec2(static_cast<float>(v.right) - 0.5f, static_cast<float>(v.bottom) - 0.5f),
                               kViewportBorder);
        const PixelRect& p = app_->layout().panel;
        // The panel's place is painted every frame, with no plug-in's panel in it too: the viewports are
        // repainted only when they change, and a box closed over that place left its picture there.
        ImVec4 empty = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        empty.w = 1.0f;
        under->AddRectFilled(ImVec2(static_cast<float>(p.left), static_cast<float>(p.top)),
                             ImVec2(static_cast<float>(p.right), static_cast<float>(p.bottom)), ImGui::GetColorU32(empty));
        if (app_->panel)
            plat::gui::DrawPanelWindow(*app_->panel, static_cast<float>(p.left), static_cast<float>(p.top),
                                       static_cast<float>(p.right - p.left), static_cast<float>(p.bottom - p.top));
        // A panel is on the screen from its first frame: the moment a run's pointer can reach it.
        if (app_->panel && app_->panelsMade != panelLogged_) {
            plat::LogEvent("panel " + app_->panel->Title());
            panelLogged_ = app_->panelsMade;
        }
        if (owned) {
            ImGui::EndDisabled();
            ImGui::PopStyleVar();
        }
    }

    // A menu or toolbar command (negative: function key n), carried out after the frame.
    void PostCommand(int c) {
        plat::gui::AfterFrame([this, c] {
            if (c < 0) app_->OnFunctionKey(-c);
            else app_->OnCommand(c);
        });
    }
    void PostPopup(int viewport) {
        if (viewport >= 0) plat::gui::AfterFrame([this, viewport] { app_->viewports()[viewport].ShowPopup(); });
    }

    // The render target takes the window's new size; the next frame lays the bars, the viewports and
    // the panel out again.
    void WindowResized(int width, int height) {
        if (width <= 0 || height <= 0 || (width == options_.width && height == options_.height)) return;
        options_.width = width;
        options_.height = height;
        if (gfx_) gfx_->SetRenderSize(width, height);
        top_ = bottom_ = -1;
    }

    void PollEvents() {
        for (SDL_Event& held : keyTaps_.StartFrame())
            if (imgui_) ImGui_ImplSDL2_ProcessEvent(&held);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (imgui_ && keyTaps_.Admit(e)) ImGui_ImplSDL2_ProcessEvent(&e);
            switch (e.type) {
                case SDL_QUIT:
                    closeAsked_ = true;  // the close box asks as Exit does, once no dialog is open
                    break;
                case SDL_KEYDOWN:
                    // The accelerators: taken here and given to nothing else.
                    if (modalDepth_ == 0 && e.key.keysym.scancode >= SDL_SCANCODE_F1 &&
                        e.key.keysym.scancode <= SDL_SCANCODE_F6)
                        PostCommand(-(1 + (e.key.keysym.scancode - SDL_SCANCODE_F1)));
                    app_->keys().KeyDown(e.key.keysym.scancode & 0xFF);
                    break;
                case SDL_KEYUP:
                    app_->keys().KeyUp(e.key.keysym.scancode & 0xFF);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) app_->mouse().LoseInput();
                    if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointerInside_ = false;
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) WindowResized(e.window.data1, e.window.data2);
                    break;
                case SDL_MOUSEMOTION:
                    app_->mouse().AddMotion(e.motion.xrel, e.motion.yrel);
                    PointerAt(e.motion.x, e.motion.y);
                    ShowCursorAt(e.motion.x, e.motion.y);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                    const int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                    app_->mouse().SetButton(index, down);
                    PointerAt(e.button.x, e.button.y);
                    if (!down || modalDepth_ > 0) break;
                    const SDL_Keymod mod = SDL_GetModState();
                    if (PressIntoViewport(index, e.button.x, e.button.y, (mod & KMOD_SHIFT) ? 4 : 0, (mod & KMOD_CTRL) ? 8 : 0) &&
                        index == 0)
                        SDL_CaptureMouse(SDL_TRUE);
                    break;
                }
                default:
                    break;
            }
        }
    }

    static SDL_Cursor* MakeCursor(const plat::Cursor& c) {
        if (c.image.Empty()) return nullptr;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(c.image.rgba.data()), c.image.width,
                                                                  c.image.height, 32, c.image.width * 4,
                                                                  SDL_PIXELFORMAT_RGBA32);
        SDL_Cursor* made = surface ? SDL_CreateColorCursor(surface, c.hotX, c.hotY) : nullptr;
        if (surface) SDL_FreeSurface(surface);
        return made;
    }

    // The navigation cursor of the tool over a viewport, a locked view's own cursor over its viewport,
    // the arrow elsewhere. ImGui leaves the cursor alone (ImGuiConfigFlags_NoMouseCursorChange) so that
    // the choice made here stays.
    void ShowCursorAt(int x, int y) {
        if (!imgui_) return;
        const SDL_Keymod mod = SDL_GetModState();
        QvCursor view = nullptr;
        const int id = ImGui::GetIO().WantCaptureMouse
                           ? 0
                           : app_->CursorAt(x, y, (mod & KMOD_SHIFT) ? 4 : 0, (mod & KMOD_CTRL) ? 8 : 0, &view);
        if (id == shownCursor_ && view == shownView_) return;
        shownCursor_ = id;
        shownView_ = view;
        SDL_Cursor* cursor = nullptr;
        SDL_Cursor* previousView = viewCursor_;
        viewCursor_ = nullptr;
        if (view) {
            // The view's cursor is made each time it is shown: the view owns the picture and may change it.
            viewCursor_ = MakeCursor(*reinterpret_cast<const plat::Cursor*>(view));
            cursor = viewCursor_;
        } else if (id > 0) {
            auto found = cursors_.find(id);
            if (found == cursors_.end()) found = cursors_.emplace(id, MakeCursor(NavigationCursor(id))).first;
            cursor = found->second;
        }
        SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
        if (previousView) SDL_FreeCursor(previousView);  // no longer the current one
    }

public:
    // The events of a script due by this frame, applied as the user's own: commands and the panel's
    // controls (used by id) wait for the end of the frame like menu choices and clicks, answers are
    // queued for the next chooser, box, popup or modal dialog.
    void PlayScript(const std::vector<plat::ScriptEvent>& events, size_t* next, int frame) {
        if (pressing_) {
            // The pointer's press of the last frame comes up: the drawn control takes it as a click.
            pressing_ = false;
            scriptButtons_[0] = false;
            app_->mouse().SetButton(0, false);
        }
        if (pressFor_ >= 0) PressControl(pressFor_);
        using Kind = plat::ScriptEvent::Kind;
        std::vector<std::function<void(plat::Dialog&)>> steps;
        auto flushDialog = [&] {
            if (steps.empty()) return;
            plat::ScriptNextDialog([taken = std::move(steps)](plat::Dialog& d) {
                for (const auto& step : taken) step(d);
            });
            steps.clear();
        };
        while (*next < events.size() && events[*next].frame <= static_cast<uint32_t>(frame)) {
            const plat::ScriptEvent& e = events[(*next)++];
            switch (e.kind) {
                case Kind::Key:
                    if (e.a && e.index >= 0x3B && e.index <= 0x40) PostCommand(-static_cast<int>(e.index - 0x3B + 1));
                    if (e.a) app_->keys().KeyDown(static_cast<uint8_t>(e.index));
                    else app_->keys().KeyUp(static_cast<uint8_t>(e.index));
                    break;
                case Kind::At:
                    pointerX_ = e.a;
                    pointerY_ = e.b;
                    scriptPointer_ = true;
                    break;
                case Kind::MouseMove: app_->mouse().AddMotion(e.a, e.b); break;
                case Kind::MouseButton:
                    app_->mouse().SetButton(static_cast<int>(e.index), e.a != 0);
                    if (e.index < 3) scriptButtons_[e.index] = e.a != 0;
                    if (e.a && e.index < 2) PressIntoViewport(static_cast<int>(e.index), pointerX_, pointerY_, 0, 0);
                    break;
                case Kind::Command: PostCommand(static_cast<int>(e.index)); break;
                case Kind::Press: PressControl(static_cast<int>(e.index)); break;
                case Kind::Click:
                    PostToPanel([id = static_cast<int>(e.index)](plat::Dialog* d) {
                        if (!d || !d->UserClick(id)) std::fprintf(stderr, "QV: script: no control %d to click\n", id);
                    });
                    break;
                case Kind::Select:
                    PostToPanel([id = static_cast<int>(e.index), item = e.a](plat::Dialog* d) {
                        if (!d || !d->UserSelect(id, item))
                            std::fprintf(stderr, "QV: script: no control %d with an item %d to select\n", id, item);
                    });
                    break;
                case Kind::Focus:
                    PostToPanel([id = static_cast<int>(e.index)](plat::Dialog* d) {
                        if (d) d->UserSetFocus(id);
                    });
                    break;
                case Kind::Type:
                    PostToPanel([text = e.texts.empty() ? std::string() : e.texts[0]](plat::Dialog* d) {
                        if (!d)
                            std::fprintf(stderr, "QV: script: no panel open to type into\n");
                        else if (!d->UserType(d->Focus(), text))
                            std::fprintf(stderr, "QV: script: cannot type \"%s\": %s\n", text.c_str(),
                                         d->WhyTypingIsRefused(d->Focus(), text).c_str());
                    });
                    break;
                case Kind::Files: plat::ScriptNextFiles(e.texts); break;
                case Kind::Box: plat::ScriptNextMessageBox(e.a); break;
                case Kind::Popup: plat::ScriptNextPopup(static_cast<int>(e.index)); break;
                case Kind::DialogClick: {
                    const int id = static_cast<int>(e.index);
                    steps.push_back([id](plat::Dialog& d) { d.UserClick(id); });
                    break;
                }
                case Kind::DialogType: {
                    const int id = static_cast<int>(e.index);
                    const std::string text = e.texts.empty() ? "" : e.texts[0];
                    steps.push_back([id, text](plat::Dialog& d) { d.UserType(id, text); });
                    break;
                }
                case Kind::DialogSelect: {
                    const int id = static_cast<int>(e.index), item = e.a;
                    steps.push_back([id, item](plat::Dialog& d) { d.UserSelect(id, item); });
                    break;
                }
                case Kind::DialogClose: steps.push_back([](plat::Dialog& d) { d.UserClose(); }); break;
                default: break;
            }
        }
        flushDialog();
    }

    int ViewportAt(int x, int y) const {
        for (int i = 0; i < 4; ++i) {
            const PixelRect& r = app_->layout().viewports[i];
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
        }
        return -1;
    }
    // A press of button `index` (0 left, 1 right) at window pixel (x, y) given to the viewport under it,
    // unless a GUI window or menu lies there; whether a viewport took it. The left button starts the
    // viewport's tool, the right one opens its menu after the frame. Pointer and script presses both
    // come here.
    bool PressIntoViewport(int index, int x, int y, uint32_t shift, uint32_t control) {
        const int i = ViewportAt(x, y);
        if (i < 0 || index > 1 || (imgui_ && plat::gui::GuiTakesPressAt(static_cast<float>(x), static_cast<float>(y))))
            return false;
        const PixelRect& r = app_->layout().viewports[i];
        if (index == 0) app_->viewports()[i].MouseDown(x - r.left, y - r.top, shift, control);
        else PostPopup(i);
        return true;
    }
    void PointerAt(int x, int y) {
        eventPointerX_ = x;
        eventPointerY_ = y;
        pointerInside_ = true;
    }

    // The panel's control pressed with the pointer where it was last drawn, and released the next
    // frame. A control the panel shows only when scrolled is first brought into view with the mouse
    // wheel over the panel, a frame a turn, as a user does.
    void PressControl(int id) {
        pressFor_ = -1;
        const plat::Control* c = app_->panel ? app_->panel->Find(id) : nullptr;
        if (!c || c->drawn[2] <= c->drawn[0] || !c->visible) {
            std::fprintf(stderr, "QV: script: no drawn control %d to press\n", id);
            return;
        }
        const PixelRect& p = app_->layout().panel;
        scriptPointer_ = true;
        const bool above = c->drawn[1] < static_cast<float>(p.top), below = c->drawn[3] > static_cast<float>(p.bottom);
        if ((above || below) && wheelTurns_ < 50) {
            ++wheelTurns_;
            pointerX_ = (p.left + p.right) / 2;
            pointerY_ = (p.top + p.bottom) / 2;
            scriptWheel_ = below ? -1.0f : 1.0f;
            pressFor_ = id;
            return;
        }
        wheelTurns_ = 0;
        pointerX_ = static_cast<int>((c->drawn[0] + c->drawn[2]) / 2);
        pointerY_ = static_cast<int>((c->drawn[1] + c->drawn[3]) / 2);
        scriptButtons_[0] = true;
        pressing_ = true;
        app_->mouse().SetButton(0, true);
    }

    // A scripted use of the panel, carried out after the frame on the panel open by then (null when none).
    void PostToPanel(std::function<void(plat::Dialog*)> use) {
        plat::gui::AfterFrame([this, use = std::move(use)] { use(app_->panel.get()); });
    }

private:
    AppOptions options_;
    std::unique_ptr<plat::GfxDevice> gfx_;
    std::vector<DisplayDriverInfo> drivers_;
    DisplayChoice choice_;
    SDL_Window* window_ = nullptr;
    bool imgui_ = false;
    EditorApp* app_ = nullptr;
    bool closeAsked_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    bool scriptPointer_ = false;  // the script has placed the pointer: the GUI sees its pointer and buttons
    int eventPointerX_ = 0, eventPointerY_ = 0;  // the pointer where the window's last mouse event put it
    bool pointerInside_ = false;
    bool scriptButtons_[3] = {false, false, false};
    bool pressing_ = false;       // a scripted press is released at the next frame
    int pressFor_ = -1;           // a scripted press waits for the panel to scroll its control into view
    int wheelTurns_ = 0;
    float scriptWheel_ = 0;
    int top_ = -1, bottom_ = -1;
    int frames_ = 0;
    bool overlayShown_ = false;
    bool popupOpen_ = false;                   // a popup was open at the end of the last frame
    std::optional<ImVec2> pointerAfterPopup_;  // the pointer that closed a popup and has not moved since
    plat::KeyTaps keyTaps_;  // a key tapped between two frames reaches the GUI as a press
    bool startingUp_ = true;
    uint64_t panelLogged_ = 0;  // the count of panels made when the last one's first frame was logged
    std::map<int, SDL_Cursor*> cursors_;
    int shownCursor_ = 0;
    QvCursor shownView_ = nullptr;
    SDL_Cursor* viewCursor_ = nullptr;  // the shown view cursor, made from the view's picture
};

// Key names of scripts: the function keys F1 to F12 (their codes are 0x3B-0x44, 0x57, 0x58).
bool KeyByName(std::string_view name, uint32_t* code) {
    static const uint32_t kCodes[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return false;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 12) return false;
    *code = kCodes[n - 1];
    return true;
}

// "a", "a and b", "a, b and c".
std::string ListedWithAnd(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

}  // namespace

bool WriteBmp24(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string* cause) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (cause) *cause = "the picture is smaller than its size says";
        return false;
    }
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    plat::ByteWriter w;
    w.Bytes("BM", 2);
    w.U32(54 + row * static_cast<uint32_t>(height));
    w.U32(0);
    w.U32(54);
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(row * static_cast<uint32_t>(height));
    w.U32(2835);
    w.U32(2835);
    w.U32(0);
    w.U32(0);
    std::vector<uint8_t> line(row, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            line[static_cast<size_t>(x) * 3] = p[2];
            line[static_cast<size_t>(x) * 3 + 1] = p[1];
            line[static_cast<size_t>(x) * 3 + 2] = p[0];
        }
        w.Bytes(line.data(), line.size());
    }
    return plat::ReplaceFileWith(path, w.Data(), cause);
}

int RunEditor(const AppOptions& options) {
    // Start-up writes nothing: a signal ends it at once, whichever step is under way, even a step a
    // loaded machine makes longer than the watchdog waits.
    std::optional<plat::EndAtOnceOnSignal> startingUp(std::in_place, &EndIfSignalled);
    Display display(options);
    // Without a display nothing can be shown: the framework's box has said that the editor ends.
    if (!display.Open()) return 1;
    EndIfSignalled();
    NullDevice nullDevice;
    std::unique_ptr<EditorApp> app;
    std::unique_ptr<GfxRenderDevice> device;
    // The application owns the texture table the device reads, so the device is made after it.
    struct Late final : RenderDevice {
        RenderDevice* to = nullptr;
        void SetRenderState(uint32_t s, uint32_t v) override { to->SetRenderState(s, v); }
        void SetTexture(uint32_t t) override { to->SetTexture(t); }
        void SetStageTexture(uint32_t s, uint32_t t) override { to->SetStageTexture(s, t); }
        void DrawIndexed(uint32_t a, const ScreenVertex* b, uint32_t c, const uint16_t* d, uint32_t e) override {
            to->DrawIndexed(a, b, c, d, e);
        }
        void SetClip(const PixelRect& r) override { to->SetClip(r); }
        void Clear(const PixelRect& r) override { to->Clear(r); }
        void BeginScene() override { to->BeginScene(); }
        void EndScene() override { to->EndScene(); }
    } late;
    late.to = &nullDevice;
    // Laid out for the window as it was made (shrunk to a screen smaller than the size asked for).
    app = std::make_unique<EditorApp>(&late, display.Width(), display.Height());
    device = std::make_unique<GfxRenderDevice>(display.gfx(), &app->editor().textures);
    late.to = device.get();
    display.Attach(app.get());
    app->Resize(display.Width(), display.Height(), 48, display.Height() - 22);
    // The editor's own boxes go through the dialog layer too, so that scripts answer them.
    SetEditorMessageHook(ShowThroughDialogLayer);
    std::vector<plat::ScriptEvent> script;
    if (const auto& path = plat::Env().inputScript) {
        std::ifstream in(*path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (!in.is_open() || !plat::ParseScript(text, &KeyByName, &script, &error)) {
            std::fprintf(stderr, "QV: input script %s: %s\n", path->c_str(), in.is_open() ? error.c_str() : "cannot be read");
            SetEditorMessageHook(nullptr);
            return 2;
        }
    }
    EndIfSignalled();
    // Plug-ins and the welcome box: a signal while it is open closes it as cancelled.
    const bool started = app->Start(options.pluginFolder);
    EndIfSignalled();
    if (!started) {
        app.reset();
        SetEditorMessageHook(nullptr);
        return 1;
    }
    size_t nextEvent = 0;
    // The first frame's answers are there before the world given on the command line opens (its
    // password prompt, its boxes).
    display.PlayScript(script, &nextEvent, 1);
    if (!options.world.empty() && !display.Ending()) app->editor().world.Open(options.world);
    startingUp.reset();
    EndIfSignalled();
    display.Started();
    bool ready = false;
    while (!display.Ending()) {
        display.PlayScript(script, &nextEvent, display.Frames() + 1);
        display.Frame([] {});
        // Started: the first frame is on the screen and the editor waits for input.
        if (!ready) plat::LogEvent("ready");
        ready = true;
        const auto& env = plat::Env();
        if (!env.frameMs) SDL_Delay(5);  // never shorter frames than 5 ms
    }
    // Answers a script gave for dialogs, choosers or boxes that never came: the script and the editor
    // went apart, which whoever wrote the script needs to know.
    if (const size_t unused = plat::PendingScripts())
        std::fprintf(stderr, "QV: script: %zu answers were never asked for\n", unused);
    EndIfSignalled();
    int exitCode = 0;
    bool shotFailed = false;
    // A screenshot asked for and not written is a failed run: whoever asked relies on the file.
    // Asked again: the session may have saved a world, or a plug-in a file, under the picture's name.
    const std::string whyNotShot =
        options.screenshot.empty() ? std::string() : ScreenshotProblem(options.screenshot, app->editor().world.path);
    if (!whyNotShot.empty()) {
        SayScreenshotRefused(options.screenshot, whyNotShot);
        shotFailed = true;
    } else if (!options.screenshot.empty() && display.gfx()) {
        const std::vector<uint8_t> frame = display.gfx()->ReadFrame();
        std::string cause;
        if (!WriteBmp24(options.screenshot, frame, display.Width(), display.Height(), &cause)) {
            std::fprintf(stderr, "QV: the screenshot could not be written to %s: %s\n", options.screenshot.c_str(), cause.c_str());
            shotFailed = true;
        }
    }
    if (shotFailed) exitCode = 1;
    app->Shutdown();
    SetEditorMessageHook(nullptr);
    late.to = &nullDevice;
    device.reset();
    app.reset();
    // So too a save or an export that failed (its box was shown, or answered by the script, long
    // before): a script or a build step that ran QV can tell. The last line says which failed, the
    // screenshot with them when it failed too (alone, its own line above says so).
    if (std::vector<std::string> failed = plat::FailedWrites(); !failed.empty()) {
        if (shotFailed) failed.push_back("the screenshot to " + options.screenshot);
        std::fprintf(stderr, "QV: %s failed\n", ListedWithAnd(failed).c_str());
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace qv
