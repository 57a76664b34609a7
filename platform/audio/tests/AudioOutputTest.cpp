// The output layer heard through the loopback device: gain, pan side and the null device list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/bytes/ByteIO.h"

namespace {

constexpr int kRate = 22050;

std::vector<int16_t> Tone(int frames) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(12000.0 * std::sin(i * 0.1));
    return s;
}

struct Level {
    double left = 0, right = 0;
};

Level Rms(plat::AudioOutput& out, int frames) {
    std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(out.Render(mix.data(), frames));
    Level l;
    for (int i = 0; i < frames; ++i) {
        l.left += double(mix[2 * size_t(i)]) * mix[2 * size_t(i)];
        l.right += double(mix[2 * size_t(i) + 1]) * mix[2 * size_t(i) + 1];
    }
    l.left = std::sqrt(l.left / frames);
    l.right = std::sqrt(l.right / frames);
    return l;
}

TEST(AudioOutput, NullDeviceIsListedHeadless) {
    // The tests run with ALSOFT_DRIVERS=null: the null device is the one output present.
    EXPECT_FALSE(plat::ListAudioDevices().empty());
    auto out = plat::AudioOutput::Open("");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(plat::CurrentAudioOutput(), out.get());
    out.reset();
    EXPECT_EQ(plat::CurrentAudioOutput(), nullptr);
}

TEST(AudioOutput, LoopbackHearsGainAndPanSide) {
    auto out = plat::AudioOutput::OpenLoopback(kRate);
    ASSERT_NE(out, nullptr);
    auto tone = Tone(kRate);
    uint32_t buffer = plat::MakeAudioBuffer(tone.data(), tone.size() * 2, 1, 16, kRate);
    ASSERT_NE(buffer, 0u);
    struct Case {
        int32_t pan;
        int32_t mb;
    };
    const Case cases[] = {{0, 0}, {0, -1500}, {10000, 0}, {-10000, 0}};
    std::vector<Level> levels;
    for (const Case& c : cases) {
        plat::AudioSource source;
        source.SetBuffer(buffer);
        source.SetPan(c.pan);
        source.SetGain(plat::MillibelsToGain(c.mb));
        source.Play(true);
        Rms(*out, 512);  // let the mixer's gain ramp settle
        levels.push_back(Rms(*out, 4096));
    }
    EXPECT_NEAR(levels[0].left, levels[0].right, levels[0].left * 0.05);
    EXPECT_NEAR(20 * std::log10(levels[1].left / levels[0].left), -15.0, 0.5);
    EXPECT_GT(levels[2].right, levels[2].left * 4);
    EXPECT_GT(levels[3].left, levels[3].right * 4);
    plat::FreeAudioBuffer(buffer);
}

// A capture mixes exactly as much as it is told time has passed, parts of a sample frame carried
// over: frames of 33 ms over a second and a half give the 33,075 sample frames of 1.5 s (and one
// more millisecond's worth of them with the last frame). A tone started after the first half
// second begins in the file at half a second's sample frame, however long the calls took.
TEST(AudioOutput, CaptureWritesTheMixWhereTheTimeGivenPutsIt) {
    const std::string path = ::testing::TempDir() + "capture_" + std::to_string(::getpid()) + ".wav";
    auto out = plat::AudioOutput::OpenCapture(path, kRate);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsCapturing());
    auto tone = Tone(kRate);
    const uint32_t buffer = plat::MakeAudioBuffer(tone.data(), tone.size() * 2, 1, 16, kRate);
    ASSERT_NE(buffer, 0u);
    {
        plat::AudioSource source;
        source.SetBuffer(buffer);
        uint32_t ms = 0;
        for (; ms + 33 <= 500; ms += 33) out->Advance(33);
        out->Advance(500 - ms);
        source.Play(true);
        for (ms = 500; ms + 33 <= 1501; ms += 33) out->Advance(33);
        out->Advance(1501 - ms);
        source.Stop();
    }
    plat::FreeAudioBuffer(buffer);
    out.reset();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    std::remove(path.c_str());
    constexpr size_t kFrames = 1501 * kRate / 1000;  // 33,097 and 0.05 of a frame
    ASSERT_EQ(file.size(), 44 + kFrames * 4);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(plat::LoadU32(file.data() + 4), 36 + kFrames * 4);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(plat::LoadU16(file.data() + 22), 2) << "stereo";
    EXPECT_EQ(plat::LoadU32(file.data() + 24), static_cast<uint32_t>(kRate));
    EXPECT_EQ(plat::LoadU16(file.data() + 34), 16) << "bits";
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(plat::LoadU32(file.data() + 40), kFrames * 4);
    // The first sample frame louder than the mixer's dither.
    size_t first = kFrames;
    for (size_t f = 0; f < kFrames && first == kFrames; ++f) {
        const int left = static_cast<int16_t>(plat::LoadU16(file.data() + 44 + f * 4));
        const int right = static_cast<int16_t>(plat::LoadU16(file.data() + 46 + f * 4));
        if (std::abs(left) > 64 || std::abs(right) > 64) first = f;
    }
    EXPECT_GE(first, static_cast<size_t>(kRate / 2));
    EXPECT_LE(first, static_cast<size_t>(kRate / 2 + 64)) << "the mixer's own ramp at most";
}

TEST(AudioOutput, NoDeviceMakesNothing) {
    EXPECT_EQ(plat::MakeAudioBuffer("ab", 2, 1, 16, kRate), 0u);
    plat::AudioSource source;
    EXPECT_FALSE(source.Valid());
    source.Play(true);
    EXPECT_FALSE(source.IsPlaying());
}

}  // namespace
