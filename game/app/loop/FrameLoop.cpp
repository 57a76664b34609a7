// The run loop, frame timing and the per-frame drawing states.
#include "game/app/loop/FrameLoop.h"

#include <SDL.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "game/core/camera/Camera.h"
#include "game/core/config/Config.h"
#include "game/core/display/Display.h"
#include "game/app/loop/Screenshot.h"
#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/input/TypedCharacters.h"
#include "game/core/objects/Objects.h"
#include "game/core/render/RenderInterface.h"
#include "game/core/sprite/Sprites.h"
#include "game/net/NetGame.h"
#include "game/world/lights/Lights.h"
#include "game/world/lights/ObjectPrelight.h"
#include "platform/gfx/GfxStates.h"
#include "platform/input/InputDevices.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Env.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Fpu.h"
#include "platform/sys/Termination.h"

namespace kes {
namespace {

// Frames are never shorter than this, so that whole-millisecond timing keeps working.
constexpr uint32_t kMinFrameMs = 5;

// All the loop's state lives in the single g_frame below: the frame timer, the fps counters, the
// pause and grab flags that input bindings write through the pointers handed out further down, the
// quit flags, the installed callbacks and hooks, the renderer, and the screen size last applied.
struct FrameState {
    uint32_t previous = 0;
    bool timerStarted = false;
    uint32_t frames = 0;
    // Milliseconds summed since the frames-per-second figure was last worked out; each rollover
    // keeps the part over 1000.
    uint32_t accumulated = 0;
    float framesPerSecond = 0.0f;
    uint32_t paused = 0;
    uint32_t pauseRequest = 0;
    uint32_t grabRequest = 0;
    // Starting at -1 makes the first CheckWindowFocus always see a change, so input activity and
    // the timer are set at least once.
    int hasFocus = -1;  // unknown until the first test
    bool quit = false;
    int quitCode = 0;
    bool programQuit = false;
    FrameStepCallback callback1 = nullptr;
    FrameStepCallback callback2 = nullptr;
    FrameDrawCallback callback3 = nullptr;
    FrameDrawCallback callback4 = nullptr;
    bool objectsDrawn = true;
    bool slowMotion = false;
    RenderInterface* renderer = nullptr;
    std::string grabsFolder;
    std::string lastGrab;
    FrameSoundHooks sound;
    // Null means plat::TickMs; see Now below.
    uint32_t (*clock)() = nullptr;
    bool (*focusQuery)() = nullptr;
    uint32_t frameNumber = 0;
    uint32_t presented = 0;
    uint32_t screenWidth = 640;
    uint32_t screenHeight = 480;
    int32_t viewport = -1;
    // Counts FpuPrecisionBegin calls not yet ended; rounding holds its object only while this is
    // above zero.
    int fpuNesting = 0;
    std::optional<plat::TowardZeroRounding> rounding;
};

FrameState g_frame;

uint32_t Now() {
    return g_frame.clock ? g_frame.clock() : plat::TickMs();
}

// Without a renderer every state change is dropped, so callers need not test for one.
void SetState(uint32_t state, uint32_t value) {
    if (g_frame.renderer) g_frame.renderer->SetState(state, value);
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        RequestProgramQuit();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: RequestProgramQuit(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: CheckWindowFocus(); break;
        case SDL_WINDOWEVENT_MOVED: RenderWindowMoved(e.window.data1, e.window.data2); break;
        default: break;
        }
        break;
    case SDL_TEXTINPUT:
        TypedText().PushUtf8(e.text.text);
        break;
    case SDL_KEYDOWN:
        // The control characters a text field needs arrive as keys, not as text.
        switch (e.key.keysym.sym) {
        // These pushes are the ASCII control codes 8, 9, 13 and 27; the key still goes on to the
        // input devices below.
        case SDLK_BACKSPACE: TypedText().Push(8); break;
        case SDLK_TAB: TypedText().Push(9); break;
        case SDLK_RETURN: TypedText().Push(13); break;
        case SDLK_ESCAPE: TypedText().Push(27); break;
        default: break;
        }
        plat::InputDeviceEvent(e);
        break;
    default:
        plat::InputDeviceEvent(e);
        break;
    }
}

// Cuts the elapsed time into steps of at most kFrameStepMs, in order: 25 ms runs steps of 10, 10
// and 5. Each step advances the network clock, then callback 1, the scene objects and callback 2.
void RunSteps(uint32_t elapsed) {
    while (elapsed > 0) {
        const uint32_t step = elapsed > kFrameStepMs ? kFrameStepMs : elapsed;
        elapsed -= step;
        NetAdvanceClock(step);
        if (g_frame.callback1) g_frame.callback1(step);
        UpdateObjects(step, 0);
        if (g_frame.callback2) g_frame.callback2(step);
    }
}

}  // namespace

// Each setter returns the callback it replaces, so a caller can put it back when it is done.
FrameStepCallback SetFrameCallback1(FrameStepCallback cb) { auto old = g_frame.callback1; g_frame.callback1 = cb; return old; }
FrameStepCallback SetFrameCallback2(FrameStepCallback cb) { auto old = g_frame.callback2; g_frame.callback2 = cb; return old; }
FrameDrawCallback SetFrameCallback3(FrameDrawCallback cb) { auto old = g_frame.callback3; g_frame.callback3 = cb; return old; }
bool SetSceneObjectsDrawn(bool drawn) { return std::exchange(g_frame.objectsDrawn, drawn); }
FrameDrawCallback SetFrameCallback4(FrameDrawCallback cb) { auto old = g_frame.callback4; g_frame.callback4 = cb; return old; }

// The code set here is what RunLoop returns once it sees quit; the return value is always 0.
int RequestQuit(int code) {
    g_frame.quit = true;
    g_frame.quitCode = code;
    return 0;
}

bool QuitRequested() {
    return g_frame.quit;
}

// While the program is quitting, quit stays set, so every enclosing RunLoop also ends.
void ClearQuitRequest() {
    if (!g_frame.programQuit) g_frame.quit = false;
}

void RequestProgramQuit() {
    g_frame.programQuit = true;
    RequestQuit(1);
}

bool ProgramQuitRequested() {
    return g_frame.programQuit;
}

bool ProgramEndRequested() {
    // A termination signal is folded into programQuit, which then stays set until
    // ClearProgramQuit.
    if (plat::TerminationRequested()) g_frame.programQuit = true;
    return g_frame.programQuit;
}

void ClearProgramQuit() {
    g_frame.programQuit = false;
    g_frame.quit = false;
}

// The next tick measures from now, so time spent outside frames is not simulated. The argument is
// unused.
int ResetFrameTimer(int) {
    g_frame.previous = Now();
    g_frame.timerStarted = true;
    return 0;
}

bool WindowHasFocus() {
    return g_frame.hasFocus == 1;
}

void CheckWindowFocus() {
    // Headless runs have nobody to give the window the focus: they always have it. So do runs that end
    // themselves after a number of frames: no one may be there to give it, and a wait for it would
    // never reach that end.
    const plat::EnvSettings& env = plat::Env();
    const bool focused = g_frame.focusQuery ? g_frame.focusQuery()
                                            : env.headless || env.quitAfterFrames || SDL_GetKeyboardFocus() != nullptr;
    // Nothing is done unless the focus actually changed.
    if ((focused ? 1 : 0) == g_frame.hasFocus) return;
    g_frame.hasFocus = focused ? 1 : 0;
    InputSetActive(focused ? 1 : 0);
    // Time spent without the focus must not arrive as one long elapsed interval when the focus
    // comes back.
    ResetFrameTimer(0);
}

int RunLoop() {
    // Drops a quit left over from an earlier loop; a program quit is kept and answered at once.
    g_frame.quit = false;
    if (g_frame.programQuit) return 1;
    const auto& env = plat::Env();
    CheckWindowFocus();
    while (!g_frame.quit) {
        // A signal to end leaves the game in order, as closing its window does.
        if (plat::TerminationRequested()) RequestProgramQuit();
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        // Quitting here skips the tick, so no frame runs after a close event.
        if (g_frame.quit) break;
        if (!WindowHasFocus()) {
            // Without the focus no frame ticks: the loop sleeps up to 100 ms for one event, so it
            // neither spins nor advances frameNumber.
            if (SDL_WaitEventTimeout(&e, 100)) HandleEvent(e);
            continue;
        }
        const uint32_t start = plat::TickMs();
        FrameTick();
        // frameNumber counts across every loop since start-up, not just this one.
        if (env.quitAfterFrames && static_cast<int64_t>(g_frame.frameNumber) >= *env.quitAfterFrames) RequestQuit(1);
        // A fixed frame time still keeps a network game near real time: a peer whose frames ran unpaced
        // would live through its whole race while another peer is still loading the world.
        if (!g_frame.clock && (!env.frameMs || NetGetMode() != 0)) {
            const uint32_t spent = plat::TickMs() - start;
            // Pads a short frame up to kMinFrameMs: a frame that took 2 ms waits 3 more.
            if (spent < kMinFrameMs) SDL_Delay(kMinFrameMs - spent);
        }
    }
    return g_frame.quitCode;
}

int FrameTick() {
    SDL_ShowCursor(SDL_DISABLE);
    FpuPrecisionBegin();
    // With the system clock, the first tick after a timer reset usually measures 0 ms and returns
    // below before input or drawing, unless a fixed frame time is set.
    if (!g_frame.timerStarted) ResetFrameTimer(0);
    ++g_frame.frameNumber;
    const auto& env = plat::Env();
    const uint32_t now = Now();
    // The unsigned subtraction still gives the right difference when the 32-bit millisecond clock
    // wraps.
    uint32_t elapsed = now - g_frame.previous;
    g_frame.previous = now;
    // A fixed frame time replaces the measured one, but an installed test clock takes precedence
    // over it.
    if (env.frameMs && !g_frame.clock) elapsed = static_cast<uint32_t>(*env.frameMs);

    ++g_frame.frames;
    g_frame.accumulated += elapsed;
    // Worked example: 61 frames over 1010 ms gives about 60.4 fps, and 10 ms carry into the next
    // count. The time counted here is taken before the cap below.
    if (g_frame.accumulated > 1000) {
        g_frame.framesPerSecond = static_cast<float>(g_frame.frames) / static_cast<float>(g_frame.accumulated) * 1000.0f;
        g_frame.frames = 0;
        g_frame.accumulated -= 1000;
    }
    // The cap bounds the catch-up to 21 steps, twenty of 10 ms and one of 2 ms, after a stall.
    if (elapsed > kFrameMaxElapsedMs) elapsed = kFrameMaxElapsedMs;

    // Network games cannot pause, and a pause pressed during one is dropped rather than kept for
    // later.
    if (NetGetMode() != 0) {
        g_frame.paused = 0;
        g_frame.pauseRequest = 0;
    } else if (g_frame.pauseRequest) {
        g_frame.paused = !g_frame.paused;
        g_frame.pauseRequest = 0;
    }

    // A zero-length frame still counts in frameNumber but polls no input, simulates nothing and
    // presents nothing; the FPU nesting is closed so it stays balanced.
    if (elapsed == 0) {
        FpuPrecisionEnd();
        return 0;
    }

    InputScriptFrame(g_frame.frameNumber);
    InputPoll();
    // Characters typed since the last frame wait their turn: one a frame, as text entry takes them.
    TypedText().HandOn();

    // While paused or while any network player is in a menu, the simulation stands still, but the
    // main camera still gets the full elapsed time so it can keep moving.
    const bool held = g_frame.paused || NetAnyPlayerInMenu() != 0;
    if (!held) {
        uint32_t simulated = elapsed;
        if (g_frame.slowMotion && NetGetMode() == 0)
            simulated = static_cast<uint32_t>(plat::FloatToInt(static_cast<float>(simulated) * 0.25f));
        RunSteps(simulated);
    } else {
        SectorObject* camera = nullptr;
        if (FindObject("Main Camera", &camera) == 0 && camera && camera->update)
            camera->update(camera, elapsed, camera->user);
    }

    // A run that keeps only its logs and grabs draws just the frames it grabs (the frame is worked
    // out all the same); EndFrame turns drawing back on for whatever shows a picture next.
    if (plat::Env().drawGrabsOnly)
        if (plat::GfxDevice* gfx = DisplayGfx()) gfx->SetDrawing(g_frame.grabRequest != 0);

    // SetFrameCamera fills this record, and the renderer must already be in it.
    ViewRecord view{};
    view.renderer = g_frame.renderer;
    SetFrameCamera(&view);
    const bool haveView = ActiveCamera() != nullptr;
    if (haveView && g_frame.sound.setListener) g_frame.sound.setListener(view.world);
    BeginFrameRenderStates();
    // Without an active camera the view record is empty: the world and the objects are not drawn,
    // the overlays still are.
    if (haveView) {
        if (g_frame.callback3) g_frame.callback3(&view);
        if (g_frame.objectsDrawn) DrawObjects(&view);
    }
    // The scene drawing may have changed these states; the overlay callback 4 gets them back in a
    // known setting.
    SetState(plat::rs::kCullMode, 3);
    SetState(plat::rs::kColorKeyEnable, 0);
    SetState(kStateImmediateBlend, 0);
    if (g_frame.callback4) g_frame.callback4(&view);
    EndFrame();
    // The sound update gets the capped elapsed time, not the slowed one.
    if (g_frame.sound.update) g_frame.sound.update(elapsed);
    FpuPrecisionEnd();
    return 0;
}

void SetFrameCamera(ViewRecord* view) {
    // The renderer's view-projection is updated only when the camera view was applied
    // successfully.
    if (ApplyCameraView(view) == 0 && g_frame.renderer) g_frame.renderer->viewProjection = view->viewProjectionScreen;
}

// The texture filters are derived from the config. Bilinear gives mag 2, with min 6 when
// mip-mapping and trilinear, 4 with mip-mapping alone, and 2 without it. Without bilinear, mag
// stays 1 and min is 3 with mip-mapping, else 1.
void BeginFrameRenderStates() {
    RenderInterface* r = g_frame.renderer;
    if (!r) return;
    r->BeginScene();
    r->FlushTranslucent();
    SetState(plat::rs::kShadeMode, 2);
    SetState(plat::rs::kDitherEnable, 1);
    SetState(plat::rs::kColorKeyEnable, 0);
    SetState(plat::rs::kCullMode, 3);
    SetState(plat::rs::kSrcBlend, 2);
    SetState(plat::rs::kDestBlend, 1);
    SetState(kStateImmediateBlend, 0);
    SetState(plat::rs::kAlphaBlendEnable, 0);
    SetState(plat::rs::kFillMode, 3);
    SetState(plat::rs::kTextureMapBlend, 2);
    uint32_t mag = 1, min = 1;
    const ConfigRecord& c = g_Config;
    if (c.bilinear) {
        mag = 2;
        if (c.mipMapping) min = c.trilinear ? 6 : 4;
        else min = 2;
    } else {
        min = c.mipMapping ? 3 : 1;
    }
    SetState(plat::rs::kTextureMag, mag);
    SetState(plat::rs::kTextureMin, min);
    SetState(plat::rs::kTextureAddress, 1);
    SetState(plat::rs::kTexturePerspective, c.perspective);
    SetState(plat::rs::kZEnable, 1);
    SetState(plat::rs::kZWriteEnable, 1);
    SetState(plat::rs::kZFunc, 2);
    SetState(plat::rs::kFogEnable, 0);
    r->ResetHandleTable();
}

void EndFrame() {
    RenderInterface* r = g_frame.renderer;
    if (r) r->EndScene();
    // The grab is taken between EndScene and Present, while the back buffer still holds this
    // frame.
    if (g_frame.grabRequest) {
        SaveScreenshot();
        g_frame.grabRequest = 0;
    }
    if (r) r->Present();
    // Drawing is switched back on after every frame, undoing the grabs-only setting of FrameTick.
    if (plat::GfxDevice* gfx = DisplayGfx()) gfx->SetDrawing(true);
    ++g_frame.presented;
}

void SaveScreenshot() {
    RenderInterface* r = g_frame.renderer;
    // Returning here still lets EndFrame clear the grab request, so that grab is lost rather than
    // retried.
    if (g_frame.grabsFolder.empty() || !r) return;
    BackBufferDC* dc = nullptr;
    if (r->GetBackBufferDC(&dc) != 0 || !dc) return;
    const std::string path = WriteScreenshot(g_frame.grabsFolder, dc->width, dc->height, dc->rgba);
    r->ReleaseBackBufferDC(dc);
    // lastGrab changes only when a file was written.
    if (!path.empty()) g_frame.lastGrab = path;
}

std::string LastScreenshotPath() { return g_frame.lastGrab; }
void SetGrabsFolder(const std::string& folder) { g_frame.grabsFolder = folder; }
// Bindings write the flag through this pointer; a nonzero pause request toggles the pause once at
// the next tick.
uint32_t* PauseRequestFlag() { return &g_frame.pauseRequest; }
uint32_t* GrabRequestFlag() { return &g_frame.grabRequest; }
bool FramePaused() { return g_frame.paused != 0; }
float FramesPerSecond() { return g_frame.framesPerSecond; }
uint32_t FrameNumber() { return g_frame.frameNumber; }
uint32_t FramesPresented() { return g_frame.presented; }
void SetReplaySlowMotion(bool on) { g_frame.slowMotion = on; }
void SetFrameSoundHooks(const FrameSoundHooks& hooks) { g_frame.sound = hooks; }

uint8_t TakeLastCharacter() { return TypedText().Take(); }

RenderInterface* SetFrameRenderer(RenderInterface* renderer) {
    RenderInterface* old = g_frame.renderer;
    g_frame.renderer = renderer;
    return old;
}

void SetFocusQuery(bool (*query)()) { g_frame.focusQuery = query; }

void SetFrameClock(uint32_t (*clock)()) {
    g_frame.clock = clock;
    // The next tick restarts the timer on the new clock instead of subtracting readings from two
    // different clocks.
    g_frame.timerStarted = false;
}

void FpuPrecisionBegin() {
    // Only the outermost Begin sets toward-zero rounding; inner ones just count.
    if (g_frame.fpuNesting++ == 0) g_frame.rounding.emplace();
}

void FpuPrecisionEnd() {
    // Extra End calls at zero nesting are ignored, and the rounding is undone only by the
    // outermost one.
    if (g_frame.fpuNesting > 0 && --g_frame.fpuNesting == 0) g_frame.rounding.reset();
}

int32_t DisplayInit(uint32_t flags) {
    const DeviceGuid driver = DeviceGuidFromBytes(g_Config.displayDriver.data());
    const DeviceGuid device = DeviceGuidFromBytes(g_Config.device3D.data());
    const int32_t code = DeviceInit(driver, device, 640, 480, 16, "Dovell' Gravelon", flags);
    // On failure the error is reported and returned before any viewport exists, and the renderer
    // stays unset.
    if (code != 0) {
        FrameworkError(code);
        return code;
    }
    // This viewport is made once and kept; ApplyDisplaySize resizes it rather than adding another.
    g_frame.viewport = AddViewport(0, 0, 640, 480);
    SelectViewport(g_frame.viewport);
    SetSpriteScale(640, 480);
    SetViewportSize(640, 480);
    g_frame.screenWidth = 640;
    g_frame.screenHeight = 480;
    TheRenderInterface().ResetHandleTable();
    InitSprites(&TheRenderInterface(), 256, 640, 480);
    // The scene's lights light meshes through the render interface and the placed objects once.
    LightListCreate(4096, 16);
    InstallSceneLighting();
    InstallObjectPrelight();
    // The renderer is installed last, so frames ticked before this draw nothing.
    g_frame.renderer = &TheRenderInterface();
    return 0;
}

int DisplayShutdown() {
    LightListFree();
    FreeSprites();
    // With no renderer and no viewport, later frames draw nothing and ApplyDisplaySize leaves the
    // viewport alone; the display device itself is not shut down here.
    g_frame.renderer = nullptr;
    g_frame.viewport = -1;
    return 0;
}

int ApplyDisplaySize(uint32_t width, uint32_t height) {
    // Frames are drawn in the viewport DisplayInit made; it covers the new screen, so that the scene is
    // drawn, and its depth cleared, over the whole picture.
    if (g_frame.viewport >= 0 &&
        SetViewportRect(g_frame.viewport, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)) == 0)
        SelectViewport(g_frame.viewport);
    // The sprite scale and the stored size follow the new size even when the viewport could not be
    // resized.
    SetSpriteScale(width, height);
    SetViewportSize(width, height);
    g_frame.screenWidth = width;
    g_frame.screenHeight = height;
    uint32_t windowWidth = 0, windowHeight = 0;
    if (DisplayWindowSize(&windowWidth, &windowHeight))
        plat::LogEvent("window " + std::to_string(windowWidth) + " x " + std::to_string(windowHeight));
    return 0;
}

// This is the size last applied, which is 640 x 480 before any display is set up.
uint32_t ScreenWidth() { return g_frame.screenWidth; }
uint32_t ScreenHeight() { return g_frame.screenHeight; }

}  // namespace kes
