// Loading and freeing the front end's resources.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/loop/FrameLoop.h"
#include "game/app/movie/MoviePlayer.h"
#include "game/core/audio/AudioSystem.h"
#include "game/core/camera/Camera.h"
#include "game/core/cdaudio/CdAudio.h"
#include "game/core/config/Config.h"
#include "game/core/image/BitmapCache.h"
#include "game/core/input/Input.h"
#include "game/core/mixer/Mixer.h"
#include "game/core/render/RenderInterface.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/menu/MenuInternal.h"
#include "game/frontend/profile/Profile.h"
#include "game/frontend/worlds/WorldList.h"
#include "platform/sys/CrtRand.h"
#include "platform/sys/EventLog.h"

namespace kes {

namespace {

// Index in the profile's key map of the first screenshot key. The second key sits 32 further on,
// so BindGrabKeys reads slots 16 and 48.
constexpr uint32_t kScreenshotSlot = 16;
// The loading notice is drawn over this many whole frames before the world list is built.
constexpr uint32_t kNoticeFrames = 10;
// The localised text line shown as the loading notice.
constexpr int kLoadingNoticeLine = 173;

// Texture name, colour picture and alpha picture of one font. Fonts 1 and 2 share an alpha
// picture, and so do fonts 5 and 6.
struct FontFiles {
    const char* name;
    const char* image;
    const char* alpha;
};
// Entry i fills FrontEnd().fonts[i]; the header counts these as fonts 1-6.
constexpr FontFiles kFonts[kFontCount] = {
    {"Fonts 1", "FrontEnd\\Fonts\\font16x18.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp"},
    {"Fonts 2", "FrontEnd\\Fonts\\font16x18grey.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp"},
    {"Fonts 3", "FrontEnd\\Fonts\\big font outline.bmp", "FrontEnd\\Fonts\\big font outline_a.bmp"},
    {"Fonts 4", "FrontEnd\\Fonts\\little font outline.bmp", "FrontEnd\\Fonts\\little font outline_a.bmp"},
    {"Fonts 5", "FrontEnd\\Fonts\\Fonts8gray.bmp", "FrontEnd\\Fonts\\Fonts8A.BMP"},
    {"Fonts 6", "FrontEnd\\Fonts\\Fonts8.BMP", "FrontEnd\\Fonts\\Fonts8A.BMP"},
};

// The one record FrontEnd() returns. FrontEndLoad fills it and FrontEndFree sets it back to nulls
// and zeros.
FrontEndResources g_frontEnd;
// The eight menu key bindings. The input system is handed their addresses, so they stay here until
// FrontEndFree removes them.
InputBinding g_bindings[8];
// The two screenshot bindings, kept static for the same reason as g_bindings.
InputBinding g_grab[2];

// A texture from a picture of the data pack with its alpha picture; 0 when the picture is missing.
uint32_t LoadTexture(RenderInterface* r, const char* name, const char* image, const char* alpha) {
    // A missing picture or a null renderer gives handle 0, which drawing skips.
    ImageRecord* picture = LoadBitmapFromCache(image);
    if (!picture || !r) {
        FreeImage(picture);
        return 0;
    }
    uint32_t handle = 0;
    // If texture creation fails, the result is 0. The alpha picture is applied only when a real
    // handle came back.
    if (r->CreateTextureFromImage(name, picture, &handle, 1) != 0) return 0;
    if (handle)
        if (ImageRecord* mask = LoadBitmapFromCache(alpha)) r->UpdateTexture(handle, mask, 1);
    return handle;
}

// Works like LoadTexture but makes a 2D surface. The picture is freed only when no surface was
// made from it.
Surface2D* LoadSurface(RenderInterface* r, const char* name) {
    ImageRecord* picture = LoadBitmapFromCache(name);
    if (!picture || !r) {
        FreeImage(picture);
        return nullptr;
    }
    Surface2D* surface = r->CreateSurfaceFromImage(picture);
    if (!surface) FreeImage(picture);
    return surface;
}

// Presents straight away, so the picture is seen while loading keeps working between frames. A
// null surface or renderer shows nothing.
void ShowWholeScreen(Surface2D* surface) {
    RenderInterface* r = g_frontEnd.render;
    if (!r || !surface) return;
    r->BlitToScreen(surface, nullptr, nullptr);
    RenderPresent();
}

// Removes both bindings before adding them again, so rebinding after a key change leaves no
// doubled binding. With no profile, both are bound to key 0.
void BindGrabKeys() {
    for (InputBinding& b : g_grab) InputRemoveBinding(&b);
    for (uint32_t i = 0; i < 2; ++i) {
        g_grab[i] = {kBindWord | kBindOnDown, GrabRequestFlag(),
                     g_frontEnd.profile ? g_frontEnd.profile->GetKey(kScreenshotSlot + 32 * i) : 0u, nullptr};
        InputAddBinding(&g_grab[i]);
    }
}

}  // namespace

FrontEndResources& FrontEnd() { return g_frontEnd; }

void RebindGrabKeys() { BindGrabKeys(); }

// Only slots 1-6 have names; slot 0 and anything above 6 give null. Language only matters for slot
// 4, and any language other than 1-3 gets the default tutorial picture.
const char* BackgroundName(uint32_t slot, uint32_t language) {
    switch (slot) {
    case 1: return "FrontEnd\\back01.bmp";
    case 2: return "FrontEnd\\back02.bmp";
    case 3: return "FrontEnd\\back03.bmp";
    case 4:
        switch (language) {
        case 1: return "FrontEnd\\tutorial menu spanish.bmp";
        case 2: return "FrontEnd\\tutorial menu french.bmp";
        case 3: return "FrontEnd\\tutorial menu german.bmp";
        default: return "FrontEnd\\tutorial menu.bmp";
        }
    case 5: return "FrontEnd\\score screen solo player.bmp";
    case 6: return "FrontEnd\\score screen multiplayer.bmp";
    default: return nullptr;
    }
}

// The order follows the MenuSound enum. An index of kMenuSoundCount or more gives null.
const char* MenuSoundName(uint32_t sound) {
    static const char* const kNames[kMenuSoundCount] = {
        "FrontEnd\\SOUND\\click on.wav", "FrontEnd\\SOUND\\click off.wav", "FrontEnd\\SOUND\\change option.wav",
        "FrontEnd\\SOUND\\menu rev.wav", "FrontEnd\\SOUND\\type.wav",      "FrontEnd\\SOUND\\done.wav",
        "FrontEnd\\SOUND\\back.wav",
    };
    return sound < kMenuSoundCount ? kNames[sound] : nullptr;
}

// A slot of 16 or more, or an empty slot, does nothing. Stopping and rewinding first makes a
// repeated click restart the sound instead of being ignored.
void PlayFrontEndSound(uint32_t sound, uint32_t frequency) {
    SoundVoice* voice = sound < kFrontEndSoundSlots ? g_frontEnd.sounds[sound] : nullptr;
    if (!voice) return;
    voice->Stop();
    voice->SetPlayPosition(0);
    // A frequency of 0 leaves the voice's frequency as it already stands.
    if (frequency) voice->SetFrequency(frequency);
    voice->Play(0);
}

// Cycles through the eight slots. FrontEndLoad leaves loadingCycle at 1, so the first call shows
// slot 1 and moves on to 2; after slot 7 it wraps to 0. A null slot shows nothing but still
// advances.
void ShowNextLoadingScreen() {
    ShowWholeScreen(g_frontEnd.loadingScreens[g_frontEnd.loadingCycle % kLoadingScreenCount]);
    g_frontEnd.loadingCycle = (g_frontEnd.loadingCycle + 1) % kLoadingScreenCount;
}

void FrontEndLoad(RenderInterface* render, const FrontEndPaths& paths) {
    FrontEndResources& fe = g_frontEnd;
    // The player's own levels are kept for the way out; the game's saved volumes hold from the first
    // sound on (the intro movies included).
    MixerSaveVolumes();
    // The config holds percentages; for example, 80 becomes a gain of 0.8.
    MixerSetVolume(kMixerMusic, static_cast<float>(g_Config.musicVolume) * 0.01f);
    MixerSetVolume(kMixerEffects, static_cast<float>(g_Config.effectsVolume) * 0.01f);
    fe.render = render;

    // The start-up movies; Escape skips each. A request to end skips the rest of start-up: the other
    // movies and the loading, which also looks between its items (FrontEndFree takes back what was done).
    CdStop();
    // After each movie a pending end request returns at once, leaving every resource below empty.
    for (const char* movie : {"Pellwyn.bik", "Halvex.bik", "Intro.bik"}) {
        PlayMovie(movie);
        if (ProgramEndRequested()) return;
    }
    plat::LogEvent("loading front end");

    // Loading screens in a shuffled order; the first is shown at once.
    std::string names[kLoadingScreenCount];
    // This produces "loading screen1.bmp" to "loading screen8.bmp", which are then shuffled.
    for (uint32_t i = 0; i < kLoadingScreenCount; ++i) names[i] = "loading screen" + std::to_string(i + 1) + ".bmp";
    plat::CrtShuffle(names);
    // The first shuffled screen is loaded and shown before the other seven, so something is on
    // screen while they load.
    fe.loadingScreens[0] = LoadSurface(render, names[0].c_str());
    ShowWholeScreen(fe.loadingScreens[0]);
    // Starting the cycle at 1 makes the next shown screen a different one from the screen already
    // up.
    fe.loadingCycle = 1;
    for (uint32_t i = 1; i < kLoadingScreenCount; ++i) {
        // An early return leaves the later slots null; drawing and FrontEndFree both skip nulls.
        if (ProgramEndRequested()) return;
        fe.loadingScreens[i] = LoadSurface(render, names[i].c_str());
    }

    if (ProgramEndRequested()) return;
    fe.cursor = LoadTexture(render, "Cursor", "FrontEnd\\mcursor.bmp", "FrontEnd\\mcursorA.bmp");
    for (uint32_t i = 0; i < kButtonTextureCount; ++i) {
        if (ProgramEndRequested()) return;
        char image[64], alpha[64];
        // %02u numbers the pictures 01 to 16 for i = 0..15.
        std::snprintf(image, sizeof image, "FrontEnd\\Buttons\\256buttons%02u.bmp", i + 1);
        std::snprintf(alpha, sizeof alpha, "FrontEnd\\Buttons\\256buttons%02u-a.bmp", i + 1);
        // The picture's path doubles as the texture's name.
        fe.buttons[i] = LoadTexture(render, image, image, alpha);
    }
    for (uint32_t i = 0; i < kFontCount; ++i) {
        if (ProgramEndRequested()) return;
        fe.fonts[i] = LoadTexture(render, kFonts[i].name, kFonts[i].image, kFonts[i].alpha);
    }
    // Slot 0 is not loaded here; it is kept for the in-race menu's frozen race picture.
    for (uint32_t slot = 1; slot < kBackgroundSlots; ++slot) {
        if (ProgramEndRequested()) return;
        fe.backgrounds[slot] = LoadSurface(render, BackgroundName(slot, g_Config.language));
    }
    // The menu sounds, only when the sound manager exists; without it the menus are silent.
    if (AudioSystem* audio = TheAudioSystem()) {
        for (uint32_t i = 0; i < kMenuSoundCount; ++i) {
            if (ProgramEndRequested()) return;
            // Only the first kMenuSoundCount slots are filled; the rest stay null.
            fe.sounds[i] = audio->LoadSoundFromPack(MenuSoundName(i), 0);
        }
        SetMenuSoundHook(PlayFrontEndSound);
    }

    // On failure the pointer is nulled, so FrontEndFree does not destroy a camera that was never
    // made.
    if (CreateCamera(&fe.camera, "Menu Camera", nullptr) == 0 && fe.camera) {
        SetCameraFov(fe.camera, 60.0f);
        SetActiveCamera(fe.camera);
    } else {
        fe.camera = nullptr;
    }

    MenuKeys& k = MenuKeyWords();
    const struct {
        uint32_t code;
        uint32_t* word;
    } keys[8] = {{256, &k.mouse}, {1, &k.esc},     {0xC8, &k.up},    {0xD0, &k.down},
                 {0xCB, &k.left}, {0xCD, &k.right}, {0x1C, &k.enter}, {0xD3, &k.del}};
    for (uint32_t i = 0; i < 8; ++i) {
        // Each binding reacts to both down and up, so its word follows the key: 1 while held, 0
        // once released.
        g_bindings[i] = {kBindWord | kBindOnDown | kBindOnUp, keys[i].word, keys[i].code, nullptr};
        InputAddBinding(&g_bindings[i]);
    }

    // The current profile: the last one used, or a new one.
    if (ProgramEndRequested()) return;
    EnterProfilesFolder(paths.dataFolder);
    fe.profile = std::make_unique<Profile>();
    // The config text may lack a terminator, so strnlen keeps the name inside the buffer.
    const std::string last(g_Config.text.data(), strnlen(g_Config.text.data(), g_Config.text.size()));
    // Any non-zero result from Load throws away the half-loaded profile and starts with a fresh
    // one.
    if (fe.profile->Load(last) != 0) fe.profile = std::make_unique<Profile>();

    // Each frame redraws background 1 and the notice centred at (320, 220) in font 3, for
    // kNoticeFrames frames.
    for (uint32_t frame = 0; frame < kNoticeFrames; ++frame) {
        if (ProgramEndRequested()) return;
        BeginFrameRenderStates();
        if (render && fe.backgrounds[1]) render->BlitToScreen(fe.backgrounds[1], nullptr, nullptr);
        SetMenuState2D();
        DrawMenuText(nullptr, 320, 220, GetText(kLoadingNoticeLine), 3, true, 44);
        EndFrame();
    }

    BuildWorldList(paths.trackPack, paths.tracksFolder, render);
    // This comes last because the keys are read from the profile loaded above.
    BindGrabKeys();
}

void FrontEndFree() {
    FrontEndResources& fe = g_frontEnd;
    RenderInterface* r = fe.render;
    CdStop();
    // The player's own levels come back only once the music has stopped: the music player sets its
    // stream's gain from the music volume each time it feeds it, on a thread of its own, and a feeding
    // between the restore and the stop would play music saved at 0 % at full volume as the game closes.
    CdSettle();
    MixerRestoreVolumes();
    FreeWorldList(r);
    LeaveMenuPage();
    for (InputBinding& b : g_bindings) InputRemoveBinding(&b);
    for (InputBinding& b : g_grab) InputRemoveBinding(&b);
    // Clears the records so a later FrontEndLoad starts from empty screenshot bindings.
    std::memset(g_grab, 0, sizeof g_grab);
    if (fe.camera) {
        // The active camera is unset only while it is still this one; a camera chosen elsewhere
        // stays active.
        if (ActiveCamera() == fe.camera) SetActiveCamera(nullptr);
        DestroyCamera(fe.camera);
    }
    fe.camera = nullptr;
    fe.profile.reset();
    // The hook is removed before the voices are deleted, so no menu sound can reach a freed voice.
    SetMenuSoundHook(nullptr);
    for (SoundVoice*& v : fe.sounds) {
        delete v;
        v = nullptr;
    }
    // Releasing also sets each handle to 0, so a second FrontEndFree releases nothing twice.
    auto release = [&](uint32_t& handle) {
        if (handle && r) r->ReleaseTexture(handle);
        handle = 0;
    };
    for (uint32_t& h : fe.buttons) release(h);
    for (uint32_t& h : fe.fonts) release(h);
    auto freeSurface = [&](Surface2D*& s) {
        if (s && r) r->FreeSurface(s);
        s = nullptr;
    };
    for (Surface2D*& s : fe.backgrounds) freeSurface(s);
    for (Surface2D*& s : fe.loadingScreens) freeSurface(s);
    release(fe.cursor);
    // With the renderer cleared, ShowWholeScreen does nothing until the next FrontEndLoad.
    fe.render = nullptr;
}

}  // namespace kes
