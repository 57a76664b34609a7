// Movie playback: the pack's directory, decoding through the media layer, frames into a 2D surface
// shown full screen, the sound through a streaming source, and the movie's own event loop.
#include "game/app/movie/MoviePlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "game/app/loop/FrameLoop.h"
#include "game/core/config/Config.h"
#include "game/core/datapack/MoviePackDirectory.h"
#include "game/core/display/Display.h"
#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/pack/PackFile.h"
#include "platform/audio/AudioGains.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/bytes/AsciiCase.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/input/InputDevices.h"
#include "platform/media/MediaDecoder.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Env.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Termination.h"

namespace kes {
namespace {

constexpr uint32_t kDikEscape = 1;

// Directory of the open pack. The path is kept so that each PlayMovie call can open a read window
// into the same file at an entry's offset. `open` stays false until OpenMoviePack has read the
// whole directory.
struct MoviePack {
    std::string path;
    std::vector<MoviePackEntry> entries;
    bool open = false;
};

MoviePack g_pack;
// When set, PlayMovie passes each movie's reader through this wrapper before it builds the
// decoder.
MovieReaderWrapper g_wrapper;
// Called with the index of each frame as it is shown: 0 for the first frame, then 1, 2 and so on.
std::function<void(int)> g_frameObserver;

// The movie's sound, queued as it is decoded.
class MovieSound {
public:
    // The source exists only when there is an audio output and the source it makes is valid.
    // Without one, every method below returns early and Pause only records the state.
    explicit MovieSound(int rate) : rate_(rate) {
        if (plat::CurrentAudioOutput()) source_ = std::make_unique<plat::AudioSource>();
        if (source_ && !source_->Valid()) source_.reset();
        if (source_) source_->SetPan(0);
    }
    // Stops the source, then frees the buffers it reports as processed.
    ~MovieSound() {
        if (!source_) return;
        source_->Stop();
        while (const uint32_t b = source_->UnqueueProcessed()) plat::FreeAudioBuffer(b);
    }
    // Buffers already played are reclaimed before each new chunk, so only pending sound stays
    // allocated. The byte count is twice the sample count because samples are 16-bit.
    void Add(const std::vector<int16_t>& samples) {
        if (!source_ || samples.empty()) return;
        while (const uint32_t b = source_->UnqueueProcessed()) plat::FreeAudioBuffer(b);
        const uint32_t b = plat::MakeAudioBuffer(samples.data(), samples.size() * 2, 2, 16, rate_);
        if (!b) return;
        // The gain is set again for every chunk, so a change to the effects volume during the
        // movie is heard from the next chunk on.
        source_->SetGain(plat::EffectsGain() * plat::kStreamLevel);
        source_->Queue(b);
        // Restarts playback after the queue ran dry, but never while paused. Pause(false) resumes
        // it instead.
        if (!paused_ && !source_->IsPlaying()) source_->Play(false);
    }
    void Pause(bool on) {
        // Recorded even without a source, so Add cannot start playback while the movie is paused.
        paused_ = on;
        if (!source_) return;
        if (on) source_->Pause();
        else source_->Resume();
    }

private:
    int rate_;
    bool paused_ = false;
    std::unique_ptr<plat::AudioSource> source_;
};

// Clears the whole render area to opaque black and presents it, two times over, so the screen
// shown both before and after the first movie frame is black. Does nothing without a display.
void ClearScreenTwice() {
    plat::GfxDevice* gfx = DisplayGfx();
    if (!gfx) return;
    uint32_t w = 0, h = 0;
    GetRenderSize(&w, &h);
    for (int i = 0; i < 2; ++i) {
        gfx->ClearColour(plat::GfxRect{0, 0, static_cast<int>(w), static_cast<int>(h)}, 0xFF000000u);
        RenderPresent();
    }
}

// Decodes the next frame into the surface and shows it; false after the last frame.
bool CopyMovieFrame(plat::MediaDecoder& decoder, Surface2D* surface, MovieSound& sound, std::vector<int16_t>& pcm) {
    // Without a surface (no display), the frame is decoded into a scratch buffer, so decoding and
    // sound still advance frame by frame.
    SDL_ShowCursor(SDL_DISABLE);
    uint8_t* pixels = surface ? plat::GfxDevice::SurfacePixels(surface->surface) : nullptr;
    std::vector<uint8_t> scratch;
    if (!pixels) {
        scratch.resize(static_cast<size_t>(decoder.Width()) * static_cast<size_t>(decoder.Height()) * 4);
        pixels = scratch.data();
    }
    const bool got = decoder.NextFrame(pixels, decoder.Width() * 4);
    // Audio is taken and queued before the result is checked, so sound decoded along with the end
    // of the stream still plays.
    decoder.TakeAudio(&pcm);
    sound.Add(pcm);
    if (!got) return false;
    if (surface && DisplayGfx()) {
        // The decoder gives blue, green, red, alpha; the surface holds red, green, blue, alpha.
        const size_t count = static_cast<size_t>(decoder.Width()) * static_cast<size_t>(decoder.Height());
        // Swaps bytes 0 and 2 of every 4-byte pixel in place.
        for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
        DisplayGfx()->SurfaceChanged(surface->surface);
        uint32_t w = 0, h = 0;
        GetRenderSize(&w, &h);
        float dest[4];
        MovieScreenRect(decoder.Width(), decoder.Height(), w, h, dest);
        BlitToScreen(surface, nullptr, dest);
        RenderPresent();
        // The grab key works during a movie as on any other screen.
        if (*GrabRequestFlag()) {
            SaveScreenshot();
            *GrabRequestFlag() = 0;
        }
    }
    return true;
}

}  // namespace

// Fills dest with fractions of the screen, as left, top, right, bottom. Zero or negative sizes
// leave the full screen, 0,0,1,1. Example: a 640x480 movie (1.333) on 1920x1080 (1.778) is
// narrower, so width = 0.75 and dest = 0.125, 0, 0.875, 1.
void MovieScreenRect(int movieWidth, int movieHeight, uint32_t screenWidth, uint32_t screenHeight, float dest[4]) {
    dest[0] = dest[1] = 0.0f;
    dest[2] = dest[3] = 1.0f;
    if (movieWidth <= 0 || movieHeight <= 0 || screenWidth == 0 || screenHeight == 0) return;
    // A movie wider than the screen fills its width with bars above and below; a narrower one its height
    // with bars at the sides.
    const double movieAspect = static_cast<double>(movieWidth) / movieHeight;
    const double screenAspect = static_cast<double>(screenWidth) / screenHeight;
    if (movieAspect > screenAspect) {
        const float height = static_cast<float>(screenAspect / movieAspect);
        dest[1] = (1.0f - height) / 2.0f;
        dest[3] = dest[1] + height;
    } else {
        const float width = static_cast<float>(movieAspect / screenAspect);
        dest[0] = (1.0f - width) / 2.0f;
        dest[2] = dest[0] + width;
    }
}

// Any earlier pack is closed first, so on failure no pack is open. Entries are stored only after
// the whole directory has been read.
int OpenMoviePack(const char* path) {
    CloseMoviePack();
    if (!path) return -1;
    PackFile pack(path, "rb", 0);
    if (!pack.IsOpen()) return -1;
    std::vector<MoviePackEntry> entries;
    if (ReadMoviePackDirectory(pack, &entries) != 0) return -1;
    g_pack.path = path;
    g_pack.entries = std::move(entries);
    g_pack.open = true;
    return 0;
}

void CloseMoviePack() { g_pack = MoviePack{}; }

bool MoviePackOpen() { return g_pack.open; }

uint32_t MoviePackCount() { return static_cast<uint32_t>(g_pack.entries.size()); }

// Null for an index past the last entry.
const char* MoviePackName(uint32_t i) { return i < g_pack.entries.size() ? g_pack.entries[i].name : nullptr; }

// Only names whose first four characters are "Tuto", in any case, get a language track. Shorter
// names compare whole and fail. Language 2 maps to track 3 and 3 to 2. Other names and other
// languages give 0.
int MovieSoundTrack(const char* name, uint32_t language) {
    if (!name || !plat::EqualNoCase(std::string_view(name).substr(0, std::min<size_t>(4, std::strlen(name))), "Tuto")) return 0;
    switch (language) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

void SetMovieReaderWrapper(MovieReaderWrapper wrapper) { g_wrapper = std::move(wrapper); }

void SetMovieFrameObserver(std::function<void(int)> observer) { g_frameObserver = std::move(observer); }

// With no pack, no name or no matching entry, the default result comes back untouched. From the
// ClearScreenTwice call on, the end is CannotOpen until the first frame has been shown.
MovieResult PlayMovie(const char* name) {
    MovieResult result;
    if (!g_pack.open || !name) return result;
    const MoviePackEntry* entry = FindMoviePackEntry(g_pack.entries, name);
    if (!entry) return result;
    result.end = MovieEnd::CannotOpen;
    ClearScreenTwice();
    const int track = MovieSoundTrack(name, g_Config.language);
    std::unique_ptr<plat::MediaReader> reader = plat::FileWindowReader::Open(g_pack.path, entry->offset, entry->size);
    if (!reader) return result;
    if (g_wrapper) reader = g_wrapper(std::move(reader));
    // Falls back to 22050 when there is no audio output or it reports no positive rate.
    const int rate = plat::CurrentAudioOutput() ? plat::CurrentAudioOutput()->Rate() : 22050;
    auto decoder = plat::MediaDecoder::Open(std::move(reader), plat::MediaKind::Movie, track, true,
                                            rate > 0 ? rate : 22050);
    if (!decoder || !decoder->HasVideo()) return result;
    plat::LogEvent(std::string("movie ") + name);
    result.width = decoder->Width();
    result.height = decoder->Height();
    result.frameCount = decoder->FrameCount();
    result.soundTrack = decoder->AudioTrack();

    Surface2D* surface = DisplayGfx() ? CreateSurface(static_cast<uint32_t>(result.width),
                                                      static_cast<uint32_t>(result.height))
                                      : nullptr;
    MovieSound sound(rate > 0 ? rate : 22050);
    std::vector<int16_t> pcm;
    // Escape from scripted input arrives through the key bindings; from the keyboard as a key event.
    uint32_t escape = 0;
    // The binding holds the address of the local `escape`. Every path after this point reaches
    // InputRemoveBinding before returning.
    const InputBinding escapeBinding{kBindWord | kBindOnDown, &escape, kDikEscape, nullptr};
    InputAddBinding(&escapeBinding);
    // Advances once per pass of the loop, including passes that only wait, so scripted input keeps
    // its own frame count during the movie.
    uint32_t scriptFrame = FrameNumber();

    // A stream without a frame rate is timed at 25 frames a second, which is 40 ms a frame.
    const double frameMs = 1000.0 / (decoder->FrameRate() > 0 ? decoder->FrameRate() : 25.0);
    // Runs with a fixed frame time (GRAVELON_FRAME_MS) show a frame every pass, without waiting.
    const bool fixedTime = plat::Env().frameMs.has_value();
    // Frame n is due at clockStart + n * frameMs. For example, at 25 fps with 3 frames shown, the
    // next is due 120 ms after the start.
    uint32_t clockStart = plat::TickMs();
    uint32_t pausedAt = 0;
    bool paused = false;

    CheckWindowFocus();
    result.end = MovieEnd::LastFrame;
    if (!CopyMovieFrame(*decoder, surface, sound, pcm)) {
        result.end = MovieEnd::CannotOpen;
    } else {
        if (g_frameObserver) g_frameObserver(0);
        ++result.framesShown;
        for (;;) {
            SDL_Event e;
            bool stop = false;
            while (!stop && SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT ||
                    (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                    // The request stays pending: the game leaves once the movie has ended.
                    RequestProgramQuit();
                } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
                    escape = 1;
                } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                                         e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
                    CheckWindowFocus();
                } else if (e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP) {
                    // Presses during the movie are its own, but a key or button pressed before it and
                    // let go now is up again: kept down, its next press would read as no change and
                    // be lost.
                    plat::InputDeviceEvent(e);
                }
            }
            // A signal to end stops the movie, and the game leaves after it.
            if (plat::TerminationRequested()) RequestProgramQuit();
            InputScriptFrame(++scriptFrame);
            InputPoll();
            // Checked before escape, so a quit request wins when both arrive in the same pass.
            if (ProgramQuitRequested()) {
                result.end = MovieEnd::Quit;
                break;
            }
            if (escape) {
                result.end = MovieEnd::Escape;
                break;
            }
            // Without the focus, the sound pauses and the time is noted. The loop then waits up to
            // 100 ms for an event and goes round again, so focus changes and quit requests are
            // still handled while no frame is shown.
            if (!WindowHasFocus()) {
                if (!paused) {
                    paused = true;
                    pausedAt = plat::TickMs();
                    sound.Pause(true);
                }
                SDL_WaitEventTimeout(nullptr, 100);
                continue;
            }
            if (paused) {
                paused = false;
                // Moves the start forward by the time spent away, so the movie carries on from
                // where it stopped instead of racing through the overdue frames.
                clockStart += plat::TickMs() - pausedAt;
                sound.Pause(false);
            }
            if (!fixedTime) {
                const double due = clockStart + result.framesShown * frameMs;
                const uint32_t now = plat::TickMs();
                if (static_cast<double>(now) < due) {
                    // The added millisecond stops the truncated wait from ending just before the
                    // frame is due.
                    SDL_WaitEventTimeout(nullptr, static_cast<int>(due - static_cast<double>(now)) + 1);
                    continue;
                }
            }
            // The end of the stream leaves the result at LastFrame.
            if (!CopyMovieFrame(*decoder, surface, sound, pcm)) break;
            if (g_frameObserver) g_frameObserver(result.framesShown);
            ++result.framesShown;
        }
    }
    InputRemoveBinding(&escapeBinding);
    if (surface) FreeSurface(surface);
    // The cursor is shown again on every way out, after CopyMovieFrame hid it for each frame.
    SDL_ShowCursor(SDL_ENABLE);
    return result;
}

}  // namespace kes
