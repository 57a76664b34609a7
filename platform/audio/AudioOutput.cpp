// OpenAL Soft devices: by name, or loopback for tests.
#include "platform/audio/AudioOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>
#include <vector>

#include "platform/bytes/ByteIO.h"

namespace plat {
namespace {

// Set by each successful open, replacing any earlier one, and cleared by the destructor only when
// it still points at that output.
AudioOutput* g_current = nullptr;
// Above 0, Open ignores the name and opens a loopback device at this rate.
int g_loopbackRate = 0;

// A captured mix: 16-bit stereo, rendered a slice at a time.
constexpr uint32_t kCaptureFrameBytes = 4;
// The most frames Advance renders in one Render call; its buffer holds twice this many samples.
constexpr uint64_t kCaptureChunkFrames = 4096;

// A list of names separated by zero bytes and ended by two.
std::vector<std::string> SplitNames(const ALCchar* list) {
    // Stops at the first empty name, which is the second zero of the terminator. A null list gives
    // an empty vector.
    std::vector<std::string> names;
    while (list && *list) {
        names.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return names;
}

// The game computes every volume itself: no distance attenuation, no Doppler.
void PrepareContext() {
    // Acts on the current context, so it must run after alcMakeContextCurrent.
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    alListenerf(AL_GAIN, 1.0f);
}

}  // namespace

std::vector<std::string> ListAudioDevices() {
    // The enumerate-all extension is used when present, for the full device list. The default is
    // then moved to the front; when it is already first, or not in the list, the order stays as
    // the library gave it.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    std::vector<std::string> names =
        SplitNames(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
    const ALCchar* def = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    if (def && *def) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == def && i != 0) {
                names.erase(names.begin() + static_cast<long>(i));
                names.insert(names.begin(), def);
                break;
            }
        }
    }
    return names;
}

void SetAudioLoopbackForTests(int rate) { g_loopbackRate = rate; }

AudioOutput* CurrentAudioOutput() { return g_current; }

// A named device that fails to open falls back to the default. If context creation or activation
// fails, the device is closed before returning null.
std::unique_ptr<AudioOutput> AudioOutput::Open(const std::string& name) {
    if (g_loopbackRate > 0) return OpenLoopback(g_loopbackRate);
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!device && !name.empty()) device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput);
    out->device_ = device;
    out->context_ = context;
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    out->rate_ = rate;
    PrepareContext();
    g_current = out.get();
    return out;
}

std::unique_ptr<AudioOutput> AudioOutput::OpenLoopback(int rate) {
    // Loopback entry points are extension functions, so they are fetched by name.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!openLoopback) return nullptr;
    ALCdevice* device = openLoopback(nullptr);
    if (!device) return nullptr;
    // Stereo, signed 16-bit, the given rate and HRTF off, in a zero-terminated attribute list.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput);
    out->device_ = device;
    out->context_ = context;
    out->loopback_ = true;
    out->rate_ = rate;
    PrepareContext();
    g_current = out.get();
    return out;
}

std::unique_ptr<AudioOutput> AudioOutput::OpenCapture(const std::string& path, int rate) {
    if (rate <= 0) return nullptr;
    // The file is opened first and closed again if loopback is unavailable.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return nullptr;
    std::unique_ptr<AudioOutput> out = OpenLoopback(rate);
    if (!out) {
        std::fclose(file);
        return nullptr;
    }
    out->capture_ = file;
    // The header of a 16-bit stereo PCM wave; its two sizes stay 0 until the device closes.
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    // Byte rate is rate x 4, so 44100 gives 176400. The block align and the 16 bits per sample
    // follow, then the "data" tag whose size at offset 40 stays 0.
    StoreU32(header + 24, static_cast<uint32_t>(rate));
    StoreU32(header + 28, static_cast<uint32_t>(rate) * kCaptureFrameBytes);
    header[32] = kCaptureFrameBytes;
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    std::fwrite(header, 1, sizeof header, file);
    return out;
}

void AudioOutput::Advance(uint32_t ms) {
    if (!capture_) return;
    // The remainder below 1000 carries over. At 44100 Hz, 16 ms gives 705600: 705 frames with 600
    // carried. The next 16 ms gives 706200: 706 frames with 200 carried.
    const uint64_t parts = carriedMsFrames_ + static_cast<uint64_t>(ms) * static_cast<uint64_t>(rate_);
    uint64_t frames = parts / 1000;
    carriedMsFrames_ = parts % 1000;
    std::vector<int16_t> samples;
    while (frames > 0) {
        const int n = static_cast<int>(frames < kCaptureChunkFrames ? frames : kCaptureChunkFrames);
        samples.resize(static_cast<size_t>(n) * 2);
        // On a render failure it returns, and the rest of this call's frames are not written.
        if (!Render(samples.data(), n)) return;
        std::fwrite(samples.data(), kCaptureFrameBytes, static_cast<size_t>(n), capture_);
        capturedFrames_ += static_cast<uint64_t>(n);
        frames -= static_cast<uint64_t>(n);
    }
}

void AudioOutput::FinishCapture() {
    if (!capture_) return;
    // A wave's sizes are 32 bits: a longer capture keeps the largest it can say.
    const uint64_t bytes = capturedFrames_ * kCaptureFrameBytes;
    // Clamped so that data + 36, the RIFF size, still fits in 32 bits.
    const uint32_t data = bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(bytes);
    uint8_t size[4];
    StoreU32(size, data + 36);
    std::fseek(capture_, 4, SEEK_SET);
    std::fwrite(size, 1, 4, capture_);
    StoreU32(size, data);
    std::fseek(capture_, 40, SEEK_SET);
    std::fwrite(size, 1, 4, capture_);
    std::fclose(capture_);
    // Cleared so later calls, Advance and the destructor do nothing.
    capture_ = nullptr;
}

AudioOutput::~AudioOutput() {
    FinishCapture();
    if (g_current == this) g_current = nullptr;
    // The context is released before being destroyed, and destroyed before its device is closed.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    if (context_) alcDestroyContext(static_cast<ALCcontext*>(context_));
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// Samples must hold frames x 2 values, left and right.
bool AudioOutput::Render(int16_t* samples, int frames) {
    if (!loopback_) return false;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render) return false;
    render(static_cast<ALCdevice*>(device_), samples, frames);
    return true;
}

void AudioOutput::SetListener(const float position[3], const float front[3], const float top[3]) {
    // AL_ORIENTATION takes the "at" vector and then the "up" vector. The call sets the listener of
    // whichever context is current.
    const ALfloat orientation[6] = {front[0], front[1], front[2], top[0], top[1], top[2]};
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace plat
