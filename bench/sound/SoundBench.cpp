// Sound and movies:
//   audio.update_us_64_voices: one sound-manager update with 64 live looping voices around the
//     listener, on OpenAL's null device (goal: under 50 us);
//   movie.decode_fps_640x480: pictures a second decoding a generated 640 x 480 movie with sound on one
//     core, and movie.decode_vs_frame_rate, that figure over the movie's own frame rate (goal: 10 or more).
#include "bench/common/BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/core/audio/AudioSystem.h"
#include "platform/bytes/ByteIO.h"
#include "platform/media/MediaDecoder.h"
#include "platform/media/MovieEncoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMovieFps = 25;
constexpr int kMovieFrames = 100;

// Owns the audio system and its 64 voices. The destructor body deletes every voice before the
// audio system is destroyed, because members are destroyed only after that body runs.
struct Voices {
    std::unique_ptr<kes::AudioSystem> audio;
    std::vector<kes::SoundVoice*> voices;
    float angle = 0;

    Voices() {
        audio = std::make_unique<kes::AudioSystem>();
        // Without a device neither the figures nor the benchmark can run, so the whole process
        // exits.
        if (audio->Open(nullptr, 0, kes::kPrimaryFormat22k16Stereo) != 0) {
            std::fprintf(stderr, "no sound device\n");
            std::exit(1);
        }
        kes::WaveData wave;
        wave.name = "engine";
        wave.format = kes::WaveFormat{1, 1, 22050, 44100, 2, 16, 0};
        plat::ByteWriter w;
        // One second of sound at 22050 Hz: a sine of amplitude 8000 advancing 0.1 radian per
        // sample, so about 63 samples per period. Each signed sample is stored as its 16-bit
        // pattern.
        for (int i = 0; i < 22050; ++i) w.U16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
        wave.samples = w.Data();
        kes::SoundVoice* first = audio->MakeVoice(wave, 1);
        voices.push_back(first);
        while (voices.size() < 64) voices.push_back(first->Duplicate(static_cast<uint32_t>(voices.size() % 5)));
        for (size_t i = 0; i < voices.size(); ++i) {
            // The voices lie on a spiral: voice i sits at 0.4·i radians and radius 10 + 3·i, so
            // voice 63 is at radius 199.
            const float a = static_cast<float>(i) * 0.4f, r = 10.0f + static_cast<float>(i) * 3.0f;
            const kes::Vec3 p{r * std::cos(a), r * std::sin(a), 0.0f};
            voices[i]->SetPosition(&p);
            voices[i]->Play(1);
        }
        // One step places the listener and runs a first update before any measured one.
        Step();
    }
    ~Voices() {
        for (kes::SoundVoice* v : voices) delete v;
    }
    // The listener turns a little every frame, so pans, volumes and the choice of voices change.
    void Step() {
        // At 0.05 radian per step the listener turns fully in about 126 steps. m[0], m[1], m[4]
        // and m[5] rotate about z, and m[12] moves it along x between -20 and 20.
        angle += 0.05f;
        kes::Matrix4 m{};
        m.m[0] = std::cos(angle);
        m.m[1] = std::sin(angle);
        m.m[4] = -std::sin(angle);
        m.m[5] = std::cos(angle);
        m.m[10] = 1.0f;
        m.m[12] = 20.0f * std::cos(angle);
        m.m[15] = 1.0f;
        audio->SetListenerMatrix(&m);
        audio->Update();
    }
};

// The first call encodes the movie. Later calls return the cached path without writing it again.
std::string MoviePath() {
    static std::string path;
    if (!path.empty()) return path;
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp ? tmp : "/tmp") + "/sound_bench_movie.avi";
    plat::MovieSpec recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.fps = kMovieFps;
    recipe.frames = kMovieFrames;
    recipe.soundTracks = 1;
    // Each pixel takes four bytes, and rows are `pitch` apart. The channels shift with frame
    // number n, so no two pictures are the same.
    recipe.draw = [](int n, uint8_t* px, int pitch) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = px + y * pitch + x * 4;
                p[0] = static_cast<uint8_t>(x + n * 4);
                p[1] = static_cast<uint8_t>(y + n * 2);
                p[2] = static_cast<uint8_t>((x ^ y) + n);
                p[3] = 255;
            }
    };
    // Samples are indexed from the absolute position `first`, so the sine runs on unbroken across
    // calls.
    recipe.sound = [](int, int64_t first, int16_t* s, int count) {
        for (int i = 0; i < count; ++i) s[i] = static_cast<int16_t>(6000 * std::sin((first + i) * 0.07));
    };
    if (!plat::EncodeMovie(path, recipe)) {
        std::fprintf(stderr, "cannot write the movie\n");
        std::exit(1);
    }
    return path;
}

// Seconds to decode every picture and its sound once.
double DecodeMovieOnce() {
    // The timing includes opening the decoder, not only the pictures.
    const auto start = Clock::now();
    auto d = plat::MediaDecoder::Open(plat::FileWindowReader::Open(MoviePath(), 0, -1), plat::MediaKind::Movie, 0,
                                      true, 22050);
    if (!d) std::exit(1);
    std::vector<uint8_t> px(640 * 480 * 4);
    std::vector<int16_t> pcm;
    int frames = 0;
    // Audio is taken after every picture, so decoding the sound counts too.
    while (d->NextFrame(px.data(), 640 * 4)) {
        d->TakeAudio(&pcm);
        ++frames;
    }
    // A short decode would inflate the rate, so any frame count other than 100 ends the program.
    if (frames != kMovieFrames) std::exit(1);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_AudioUpdate64(benchmark::State& state) {
    Voices v;
    for (auto _ : state) v.Step();
}
BENCHMARK(BM_AudioUpdate64);

void BM_MovieDecode640(benchmark::State& state) {
    MoviePath();
    for (auto _ : state) benchmark::DoNotOptimize(DecodeMovieOnce());
    // Each iteration decodes all 100 pictures, reported as a rate per second.
    state.counters["fps"] = benchmark::Counter(kMovieFrames * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecode640)->Unit(benchmark::kMillisecond);

int PrintFigures() {
    {
        Voices v;
        // 200 warm-up steps come first, then the mean of 5000 timed steps in microseconds.
        for (int i = 0; i < 200; ++i) v.Step();
        const int runs = 5000;
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i) v.Step();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
        std::printf("audio.update_us_64_voices: %.2f\n", us);
    }
    double best = 1e9;
    // The fastest of three decodes counts. A best of 0.5 s gives 200 fps, which is 8 times the
    // movie's 25.
    for (int i = 0; i < 3; ++i) best = std::min(best, DecodeMovieOnce());
    const double fps = kMovieFrames / best;
    std::printf("movie.decode_fps_640x480: %.1f\n", fps);
    std::printf("movie.decode_vs_frame_rate: %.1f\n", fps / kMovieFps);
    std::remove(MoviePath().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks run on machines without a sound card: OpenAL's null device stands in.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return bench::RunBenchmarkProgram(argc, argv, PrintFigures);
}
