#pragma once
// The sound output device: OpenAL Soft with one context, made current for the whole process. A device
// is opened by its name (empty: the system's default), or as a loopback device that renders only when
// asked, into memory or into a wave file: tests hear exactly what was played, with no timing involved.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The names of the output devices present, the default first. Headless (ALSOFT_DRIVERS=null) the
// list holds the null device, which plays into nothing.
std::vector<std::string> ListAudioDevices();

class AudioOutput {
public:
    // Opens a device and makes its context current; null when there is none.
    static std::unique_ptr<AudioOutput> Open(const std::string& name);
    // A loopback device rendering 16-bit stereo at the given rate; null when the library lacks it.
    static std::unique_ptr<AudioOutput> OpenLoopback(int rate);
    // A loopback device that mixes only as far as Advance says time has passed, into a 16-bit stereo
    // wave file at `path` (the sizes in its header are written as the device closes): a run at a
    // fixed frame time hears exactly what each frame played, however fast the machine runs it. Null
    // when the library lacks loopback or the file cannot be made.
    static std::unique_ptr<AudioOutput> OpenCapture(const std::string& path, int rate);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool IsLoopback() const { return loopback_; }
    int Rate() const { return rate_; }
    // Loopback only: mixes the next frames into interleaved left/right samples.
    bool Render(int16_t* samples, int frames);
    bool IsCapturing() const { return capture_ != nullptr; }
    // A capturing output mixes the next `ms` milliseconds into its file (the parts of a sample frame
    // carried to the next call); any other output does nothing.
    void Advance(uint32_t ms);
    // Ends a capture now, as closing the device would: the header gets its sizes and the file is closed;
    // later time is not mixed into it. Nothing for any other output.
    void FinishCapture();

    // Listener: position and orientation (front, top) in world units; gain over every source.
    void SetListener(const float position[3], const float front[3], const float top[3]);

private:
    AudioOutput() = default;
    void* device_ = nullptr;
    void* context_ = nullptr;
    bool loopback_ = false;
    int rate_ = 0;
    std::FILE* capture_ = nullptr;
    uint64_t capturedFrames_ = 0;
    uint64_t carriedMsFrames_ = 0;  // ms x rate not yet a whole sample frame (below 1000)
};

// The output the process has open (the last one opened and not yet closed), or null.
AudioOutput* CurrentAudioOutput();

// A test switch: while set, Open gives a loopback device whatever name it is asked for.
void SetAudioLoopbackForTests(int rate);

}  // namespace plat
