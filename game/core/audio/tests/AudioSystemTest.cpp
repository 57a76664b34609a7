// The sound manager heard through the loopback device: distance volume, pan, the audible limit with
// eviction and resumption, duplicates and the loaders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/core/audio/AudioSystem.h"
#include "game/core/config/Config.h"
#include "game/core/pack/PackFile.h"
#include "platform/audio/AudioGains.h"
#include "platform/audio/AudioOutput.h"
#include "platform/bytes/ByteIO.h"

namespace kes {
namespace {

// Shared by the loopback device and the test tone.
constexpr int kRate = 22050;

// One second of mono 16-bit sine: 22050 samples of amplitude 12000 with a step of 0.1 radian, so a
// period of about 63 samples, near 351 Hz at this rate; the format gives 2 bytes per frame and
// 44100 bytes per second.
WaveData Tone() {
    WaveData w;
    w.name = "tone";
    w.format = WaveFormat{1, 1, kRate, kRate * 2, 2, 16, 0};
    plat::ByteWriter out;
    // Going through int16_t first keeps the two's complement pattern of negative samples when they
    // are written as unsigned 16-bit words.
    for (int i = 0; i < kRate; ++i) out.U16(static_cast<uint16_t>(static_cast<int16_t>(12000.0 * std::sin(i * 0.1))));
    w.samples = out.Data();
    return w;
}

struct Level {
    double left = 0, right = 0;
    // Root mean square of the two channel levels; with both channels equal it is that level, so it
    // measures loudness regardless of pan.
    double Both() const { return std::sqrt((left * left + right * right) / 2); }
};

class AudioSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loopback output lets the test pull mixed frames itself through Render instead of a real
        // device.
        plat::SetAudioLoopbackForTests(kRate);
        // The effects gain and the swap flag are process-wide, and tests change both, so each test
        // starts from gain 1 and no swap.
        plat::SetEffectsGain(1.0f);
        g_Config.swapStereo = 0;
        audio = std::make_unique<AudioSystem>();
        // Opening must succeed, since without an open device MakeVoice returns null and every test
        // body would have nothing to play.
        ASSERT_EQ(audio->Open(nullptr, 0, kPrimaryFormat22k16Stereo), 0);
        Matrix4 identity{};
        // Only the diagonal is set, so the listener sits at the origin unturned; the tests place
        // voices ahead on +y and to the sides on ±x.
        identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
        audio->SetListenerMatrix(&identity);
    }
    void TearDown() override {
        audio.reset();
        plat::SetAudioLoopbackForTests(0);
        g_Config.swapStereo = 0;
    }

    // The level of what plays now, after the mixer's gain ramps settled.
    Level Hear() {
        // Room for 4096 interleaved stereo frames, left at even indices and right at odd ones; the
        // first render of 1024 frames reuses it and is thrown away.
        std::vector<int16_t> mix(4096 * 2);
        audio->Output()->Render(mix.data(), 1024);
        audio->Output()->Render(mix.data(), 4096);
        Level l;
        for (size_t i = 0; i < 4096; ++i) {
            // Sums of squares per channel, divided by the frame count and rooted below to give
            // each channel's RMS amplitude.
            l.left += double(mix[2 * i]) * mix[2 * i];
            l.right += double(mix[2 * i + 1]) * mix[2 * i + 1];
        }
        l.left = std::sqrt(l.left / 4096);
        l.right = std::sqrt(l.right / 4096);
        return l;
    }

    SoundVoice* VoiceAt(float x, float y, int32_t volume = 0, uint32_t priority = 0) {
        SoundVoice* v = audio->MakeVoice(tone, priority);
        // EXPECT rather than ASSERT, since a gtest fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(v, nullptr);
        // z stays 0 so the voice lies in the listener's plane and x, y alone set its side and
        // distance.
        const Vec3 p{x, y, 0};
        v->SetPosition(&p);
        v->SetVolume(volume);
        return v;
    }

    // Built with the fixture, before SetUp runs, and used as the sample source of every voice
    // VoiceAt makes.
    WaveData tone = Tone();
    std::unique_ptr<AudioSystem> audio;
};

TEST_F(AudioSystemTest, DistanceDecidesVolume) {
    // Straight ahead of the listener (pan 0), between the default distances 20 and 200.
    const float halfway = std::sqrt((20.0f * 20.0f + 200.0f * 200.0f) / 2.0f);
    struct Case {
        const char* what;
        float distance;
        int32_t volume;
        int32_t bufferVolume;  // applied, hundredths of a decibel; or silent
        bool silent;
    };
    // At or inside the minimum the applied volume is 0.3 of the voice's own: -1000 gives -300,
    // -2000 gives -600; at 200 and beyond, or with a volume under -5000, the voice is keyed at
    // -5000 and silent.
    const Case cases[] = {
        {"at the minimum, full volume", 20.0f, 0, 0, false},
        {"at the minimum, -1000", 20.0f, -1000, -300, false},
        {"inside the minimum, -2000", 5.0f, -2000, -600, false},
        {"halfway in squared distance", halfway, 0, -1500, false},
        {"halfway, its own volume too", halfway, -4000, -2100, false},
        {"just beyond the minimum, -4000", 20.5f, -4000, -1200, false},
        {"at the maximum", 200.0f, 0, 0, true},
        {"beyond the maximum", 250.0f, 0, 0, true},
        {"volume below -5000", 1.0f, -5001, 0, true},
    };
    // Set from the first case, full volume at the minimum with an applied volume of 0, so every
    // later level is measured against it in decibels.
    double reference = 0;
    for (const Case& c : cases) {
        SoundVoice* v = VoiceAt(0, c.distance, c.volume);
        v->Play(1);
        audio->Update();
        const Level l = Hear();
        if (reference == 0) reference = l.Both();
        if (c.silent) {
            // Silent voices carry the key -5000 and must render more than 60 dB below the
            // reference.
            EXPECT_EQ(v->Key(), -5000) << c.what;
            EXPECT_LT(l.Both(), reference * 0.001) << c.what;
        } else {
            EXPECT_NEAR(v->BufferVolume(), c.bufferVolume, 1) << c.what;
            // The measured level must match the applied volume within 0.3 dB: -1500 hundredths is
            // -15 dB, an amplitude ratio of about 0.178.
            EXPECT_NEAR(20 * std::log10(l.Both() / reference), c.bufferVolume / 100.0, 0.3) << c.what;
            // Straight ahead means pan 0, so both channels must lie within 5 % of each other.
            EXPECT_NEAR(l.left, l.right, l.left * 0.05) << c.what;
        }
        delete v;
        // Deleting and then updating leaves no voice behind to add to the next case's level.
        audio->Update();
    }
    // A near-silent reference would make every decibel ratio above meaningless.
    EXPECT_GT(reference, 1000.0);
}

TEST_F(AudioSystemTest, OnlyHeardVoicesHoldOutputSources) {
    // More voices than the device has sources: every one loads, duplicates too, and only the few
    // that are heard hold a source; a voice that ends gives its source back.
    std::vector<std::unique_ptr<SoundVoice>> voices;
    for (int i = 0; i < 300; ++i) {
        // Odd indices duplicate the voice made just before, giving 150 made voices and 150
        // duplicates; back() is read only when i is odd, when the vector is never empty.
        voices.emplace_back(i % 2 ? voices.back()->Duplicate(0) : audio->MakeVoice(tone, 0));
        ASSERT_NE(voices.back(), nullptr) << i;
        // Loading and duplicating bind no output source; a source is only taken at an update, for
        // a voice that plays.
        EXPECT_FALSE(voices.back()->HasSource());
    }
    for (auto& v : voices) v->Play(1);
    audio->Update();
    size_t bound = 0;
    for (auto& v : voices) bound += v->HasSource() ? 1 : 0;
    // All voices sit at the same place at full volume and are equally audible, so the number
    // holding a source equals the audible limit.
    EXPECT_EQ(bound, audio->AudibleLimit());
    EXPECT_GT(Hear().Both(), 1000.0);
    for (auto& v : voices) v->Stop();
    audio->Update();
    for (auto& v : voices) EXPECT_FALSE(v->HasSource());
    // A rewind asked for before the voice has a source applies when it starts.
    voices[0]->SetPlayPosition(100);
    voices[0]->Play(0);
    audio->Update();
    EXPECT_TRUE(voices[0]->HasSource());
    EXPECT_EQ(voices[0]->IsPlaying(1), 1);
}

TEST_F(AudioSystemTest, PanFollowsSideAndSwapFlag) {
    struct Case {
        float x;
        uint32_t swap;
        bool rightLouder;
    };
    // x = 10 lies to the right and plays right unless swapped; x = -10 plays left unless swapped.
    const Case cases[] = {{10, 0, true}, {-10, 0, false}, {10, 1, false}, {-10, 1, true}};
    for (const Case& c : cases) {
        g_Config.swapStereo = c.swap;
        SoundVoice* v = VoiceAt(c.x, 0);
        v->Play(1);
        audio->Update();
        // y = 0 puts the voice exactly to the side, so the pan is full, ±10000; its sign flips
        // when exactly one of "right side" and "swap" holds.
        EXPECT_EQ(v->Pan(), (c.x > 0) != (c.swap != 0) ? 10000 : -10000);
        const Level l = Hear();
        // A factor of 4 in amplitude is about 12 dB between channels.
        if (c.rightLouder) EXPECT_GT(l.right, l.left * 4) << c.x << " " << c.swap;
        else EXPECT_GT(l.left, l.right * 4) << c.x << " " << c.swap;
        // Deleted each round so only one voice is heard per case.
        delete v;
    }
    // At the listener itself there is no side: the middle.
    SoundVoice* v = VoiceAt(0, 0);
    v->Play(1);
    audio->Update();
    EXPECT_EQ(v->Pan(), 0);
    delete v;
}

TEST_F(AudioSystemTest, ThirteenVoicesKeepTheTwelveLoudest) {
    // All inside the minimum distance at full volume: the key is 20 x priority.
    std::vector<SoundVoice*> voices;
    for (uint32_t p = 1; p <= 13; ++p) {
        // Distance 10 is inside the default minimum of 20, so only the priority tells the voices
        // apart.
        voices.push_back(VoiceAt(0, 10, 0, p));
        voices.back()->Play(1);
    }
    audio->Update();
    for (uint32_t p = 1; p <= 13; ++p) {
        EXPECT_EQ(voices[p - 1]->Key(), static_cast<int32_t>(20 * p));
        // Priority 1 has the lowest key, 20, and is the one dropped; keys 40 to 260 keep playing.
        EXPECT_EQ(voices[p - 1]->IsPlaying(1), p == 1 ? 0 : 1) << p;
    }
    // The dropped voice is marked evicted rather than stopped, which is what lets it resume.
    EXPECT_TRUE(voices[0]->Evicted());
    EXPECT_GT(Hear().Both(), 1000.0);

    // The loudest walks out of hearing: the evicted looping voice comes back.
    const Vec3 far{0, 500, 0};
    // 500 is past the default maximum of 200, so this voice's key falls to -5000 and its place
    // frees.
    voices[12]->SetPosition(&far);
    audio->Update();
    // Checks follow two updates, so the resumption may lag the update that silences the far voice
    // by one.
    audio->Update();
    EXPECT_EQ(voices[12]->IsPlaying(1), 0);
    EXPECT_EQ(voices[0]->IsPlaying(1), 1);
    EXPECT_FALSE(voices[0]->Evicted());
    for (SoundVoice* v : voices) delete v;
    // Deleting a voice also removes it from the system's count.
    EXPECT_EQ(audio->VoiceCount(), 0u);
}

TEST_F(AudioSystemTest, HardwareThreeDHoldsEight) {
    EXPECT_EQ(audio->SetHardware3D(0), -1);
    EXPECT_EQ(audio->SetHardware3D(1), 0);
    std::vector<SoundVoice*> voices;
    for (uint32_t p = 1; p <= 9; ++p) {
        voices.push_back(VoiceAt(0, 10, 0, p));
        voices.back()->Play(1);
    }
    audio->Update();
    int playing = 0;
    for (SoundVoice* v : voices) playing += v->IsPlaying(1);
    // With hardware 3D on only eight of the nine play; keys run 20 to 180 as before, and priority
    // 1, the lowest, is left out.
    EXPECT_EQ(playing, 8);
    EXPECT_EQ(voices[0]->IsPlaying(1), 0);
    for (SoundVoice* v : voices) delete v;
}

TEST_F(AudioSystemTest, StopAndPlayRequests) {
    SoundVoice* v = VoiceAt(0, 10);
    // A new voice is stopped cleanly by the first update.
    EXPECT_EQ(v->StopRequest(), 0x7FFFFFFF);
    audio->Update();
    EXPECT_EQ(v->StopRequest(), 0);
    EXPECT_EQ(v->IsPlaying(1), 0);
    // Play after Stop in the same frame plays; Stop after Play stops.
    v->Stop();
    // Within one frame the last request wins.
    v->Play(1);
    audio->Update();
    EXPECT_EQ(v->IsPlaying(1), 1);
    v->Play(1);
    v->Stop();
    audio->Update();
    EXPECT_EQ(v->IsPlaying(1), 0);
    // Below 1.0 RMS means nothing was rendered.
    EXPECT_LT(Hear().Both(), 1.0);
    // A stopped voice stays stopped.
    audio->Update();
    EXPECT_EQ(v->IsPlaying(1), 0);
    delete v;
}

TEST_F(AudioSystemTest, LoopingVoiceOutOfHearingStartsWhenNear) {
    // 1000 is far past the default maximum of 200, so the looping voice is asked to play but gets
    // no source.
    SoundVoice* v = VoiceAt(0, 1000);
    v->Play(1);
    audio->Update();
    EXPECT_EQ(v->IsPlaying(1), 0);
    const Vec3 near{0, 10, 0};
    v->SetPosition(&near);
    // The play request is kept, and the next update starts the voice once it is in range.
    audio->Update();
    EXPECT_EQ(v->IsPlaying(1), 1);
    delete v;
}

TEST_F(AudioSystemTest, EffectsGainScalesEveryVoice) {
    SoundVoice* v = VoiceAt(0, 10);
    v->Play(1);
    audio->Update();
    const double full = Hear().Both();
    // The gain scales amplitude linearly: 0.5 halves the RMS, about -6 dB, and takes hold at the
    // next update.
    plat::SetEffectsGain(0.5f);
    audio->Update();
    EXPECT_NEAR(Hear().Both() / full, 0.5, 0.02);
    plat::SetEffectsGain(1.0f);
    delete v;
}

TEST_F(AudioSystemTest, DuplicatesShareSamples) {
    SoundVoice* v = VoiceAt(3, 4, -700, 2);
    v->SetDistances(5.0f, 50.0f);
    v->SetFrequency(11025);
    // Duplicate copies name, volume, frequency, position and distances from the source, but takes
    // its priority, here 7, from the argument.
    SoundVoice* d = v->Duplicate(7);
    ASSERT_NE(d, nullptr);
    // Both voices count as holders of one sample buffer.
    EXPECT_EQ(v->SampleShares(), 2);
    EXPECT_STREQ(d->Name(), "tone");
    EXPECT_EQ(d->Volume(), -700);
    EXPECT_EQ(d->Frequency(), 11025u);
    EXPECT_EQ(d->Position().x, 3.0f);
    EXPECT_EQ(d->MinDistance(), 5.0f);
    EXPECT_EQ(d->MaxDistance(), 50.0f);
    EXPECT_EQ(d->Priority(), 7u);
    EXPECT_EQ(audio->VoiceCount(), 2u);
    delete v;
    // The duplicate keeps the samples alive after the source is deleted, and the count drops to 1.
    EXPECT_EQ(d->SampleShares(), 1);
    // At 11025 Hz the one-second tone lasts two seconds, so this single play still sounds across
    // the 5120 frames, about 0.23 s, that Hear renders.
    d->Play(0);
    audio->Update();
    EXPECT_GT(Hear().Both(), 100.0);
    delete d;
    EXPECT_EQ(audio->VoiceCount(), 0u);
}

TEST_F(AudioSystemTest, LoadsFilesAndRecordsAndRefusesDamage) {
    // TEST_TMPDIR when set, else /tmp/; the process id in the names keeps parallel runs from
    // sharing files.
    const std::string dir = std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp/";
    const std::string wav = dir + "audio_tone_" + std::to_string(::getpid()) + ".wav";
    ASSERT_EQ(qv::WriteWaveFile(wav, tone), 0);
    SoundVoice* v = audio->LoadSoundFile(wav.c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Format().samplesPerSec, static_cast<uint32_t>(kRate));
    delete v;
    // A missing file yields no voice rather than a silent one.
    EXPECT_EQ(audio->LoadSoundFile((dir + "none.wav").c_str()), nullptr);
    EXPECT_EQ(audio->LoadSoundFromPack("none.wav"), nullptr);

    // A record, then a record whose size runs past its chunk.
    const std::string recPath = dir + "audio_tone_" + std::to_string(::getpid()) + ".rec";
    plat::ByteWriter w;
    qv::WriteWaveRecord(w, tone);
    FILE* f = std::fopen(recPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(w.Data().data(), 1, w.Size(), f);
    std::fclose(f);
    {
        PackFile stream(recPath.c_str(), "rb", 0);
        // Given the record's exact byte count, the whole record loads under its stored name.
        SoundVoice* r = audio->LoadSoundFromStream(stream, static_cast<uint32_t>(w.Size()));
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->Name(), "tone");
        delete r;
    }
    {
        PackFile stream(recPath.c_str(), "rb", 0);
        // One byte less than the record's size leaves its recorded size running past the chunk,
        // and loading is refused.
        EXPECT_EQ(audio->LoadSoundFromStream(stream, static_cast<uint32_t>(w.Size() - 1)), nullptr);
    }
    std::remove(wav.c_str());
    std::remove(recPath.c_str());
}

TEST(AudioSystemOpen, RefusesUnknownDeviceAndFormat) {
    AudioSystem audio;
    ASSERT_FALSE(audio.Devices().empty());
    // The first listed device carries no identifier, while the null device at the end is opened by
    // its own.
    EXPECT_FALSE(audio.Devices()[0].hasGuid);
    Guid unknown{};
    unknown[0] = 0x42;
    // An identifier that matches no listed device, and each of the two primary formats below, all
    // give kAudioInvalidParam.
    EXPECT_EQ(audio.Open(&unknown, 0, kPrimaryFormat22k16Stereo), kAudioInvalidParam);
    EXPECT_EQ(audio.Open(nullptr, 0, 0x5011), kAudioInvalidParam);
    EXPECT_EQ(audio.Open(nullptr, 0, 0x3013), kAudioInvalidParam);
    // Without an open device nothing loads: the game runs silent.
    WaveData w = Tone();
    EXPECT_EQ(audio.MakeVoice(w, 0), nullptr);
    // The null device, by its own identifier.
    EXPECT_EQ(audio.Open(&audio.Devices().back().guid, 0, kPrimaryFormat22k16Stereo), 0);
    // After a successful open the same wave makes a voice.
    EXPECT_NE(audio.MakeVoice(w, 0), nullptr);
}

}  // namespace
}  // namespace kes
