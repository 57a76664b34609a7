// What a race sounds like and throws up, in the real program, headless: OpenAL Soft writes the mix
// to a wave file (its file output, chosen by a configuration file), the event log names every voice
// started and the particles of each race, and screen grabs with particles on and off are compared
// behind the bike.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {

constexpr int kThrottle = 54;  // right Shift
constexpr int kGiveUp = 201;   // Page Up
constexpr int kReturn = 28;
constexpr int kGrab = 88;      // F12
constexpr int kMixRate = 22050;

// The mix as OpenAL Soft's file output wrote it: 16-bit stereo samples.
struct Mix {
    std::vector<int16_t> samples;
    int channels = 0;

    // False unless the file is a RIFF wave of 16-bit samples. The data chunk's size is written only
    // when the device closes: the samples run to the end of the file.
    bool Load(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
            return false;
        int bits = 0;
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const uint32_t size = plat::LoadU32(bytes.data() + at + 4);
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 8 + 16 <= bytes.size()) {
                channels = plat::LoadU16(bytes.data() + at + 10);
                bits = plat::LoadU16(bytes.data() + at + 22);
            } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                if (bits != 16 || channels < 1) return false;
                const size_t count = (bytes.size() - at - 8) / 2;
                samples.resize(count);
                std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
                return true;
            }
            at += 8 + size + (size & 1);
        }
        return false;
    }
    // The largest sample.
    int Peak() const {
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    }
    // The level (root mean square) of each tenth of a second.
    std::vector<double> Levels() const {
        std::vector<double> out;
        const size_t window = static_cast<size_t>(kMixRate / 10 * std::max(channels, 1));
        for (size_t at = 0; at + window <= samples.size(); at += window) {
            double sum = 0.0;
            for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
            out.push_back(std::sqrt(sum / static_cast<double>(window)));
        }
        return out;
    }
};

class RaceEffectsProgram : public FlowProgram {
protected:
    // The variables that make OpenAL Soft write its mix to mix.wav in the game folder.
    std::string WaveOutput() {
        std::ofstream(folder_ / "alsoft.conf") << "[general]\ndrivers = wave\nsample-type = int16\nchannels = stereo\n"
                                                  "frequency = " << kMixRate << "\ndither = false\n[wave]\nfile = "
                                               << (folder_ / "mix.wav").string() << "\n";
        fs::remove(folder_ / "mix.wav");
        return "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + (folder_ / "alsoft.conf").string() + "'";
    }
    void Settings(uint32_t music, uint32_t effects, bool particles) {
        ConfigRecord config;
        config.raceOption1 = 0;  // no computer riders: the engine heard is the player's
        config.gameMode = 0;
        config.musicVolume = music;
        config.effectsVolume = effects;
        config.raceStartOption = particles ? 2 : 3;
        // The sound settings of the device the run plays on (the default one): settings stored for
        // another device are put back to their defaults at start-up.
        config.soundDevice = Guid{};
        StoreSettings(config);
    }
    // Events whose text starts with `prefix` and holds `part`.
    int EventsWith(const std::string& prefix, const std::string& part) const {
        int n = 0;
        for (const std::string& e : Events()) n += e.rfind(prefix, 0) == 0 && e.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// Music at 0 % reaches the mix not at all, at 100 % it does, from the menu's first frames (the
// effects are at 0 %: nothing else is heard).
TEST_F(RaceEffectsProgram, SavedMusicVolumeHoldsFromTheFirstFrame) {
    AddMusic();
    for (uint32_t music : {0u, 100u}) {
        SCOPED_TRACE(music);
        Settings(music, 0, true);
        ASSERT_EQ(Run("", "", 100, WaveOutput()), 0) << output_;
        Mix mix;
        ASSERT_TRUE(mix.Load(folder_ / "mix.wav")) << output_;
        ASSERT_GT(mix.samples.size(), 0u);
        if (music == 0)
            EXPECT_EQ(mix.Peak(), 0) << "no music at 0 %";
        else
            EXPECT_GT(mix.Peak(), 1000) << "the menu's music at 100 %";
    }
}

// One race on a world from the command line, in practice, without computer riders: the start passed
// with Return, the throttle held from before "go" (or never), a grab at speed, then (or not) the
// rider gives up. The run ends after its frames, leaving the race (its particle count is logged as it ends).
constexpr int kGrabTick = 1400, kGiveUpTick = 1800, kEndTick = 2600;

class RaceEffectsRace : public RaceEffectsProgram {
protected:
    int RunRace(const std::string& world, bool throttle, bool giveUp) {
        Settings(0, 100, true);
        std::string script = Press(20, kReturn);
        if (throttle) script += Key(300, kThrottle, true);
        script += Press(kGrabTick, kGrab);
        if (giveUp) script += Key(kGiveUpTick, kGiveUp, true) + Key(kGiveUpTick + 100, kGiveUp, false);
        return Run(script, "'" + (folder_ / "Tracks" / world).string() + "'", FrameOf(kEndTick), WaveOutput());
    }
    const fs::path keep_ = fs::path(GRAVELON_BINARY_DIR) / "race_effects";
};

// On a default world: the engine's voices, the crashed rider's cry as he gives up and his body's
// knocks on the ground in the event log, with the particles the race threw up; the grab at speed on
// the dirt shows the light trail of dust and exhaust behind the bike, none on the dirt beside it.
TEST_F(RaceEffectsRace, DefaultWorldRaceSoundsItsVoicesAndThrowsUpDust) {
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("Default.wld", &error)) << error;
    ASSERT_EQ(RunRace("Default.wld", true, true), 0) << output_;
    EXPECT_GT(EventsWith("voice ", "Tickover") + EventsWith("voice ", "Constant"), 0) << EventText();
    EXPECT_GT(EventsWith("voice ", "IKOffBike"), 0) << "a crash cry: " << EventText();
    EXPECT_GT(EventsWith("voice ", "IKImpact"), 0) << "an impact: " << EventText();
    EXPECT_EQ(EventsWith("particles ", ""), 1) << EventText();
    EXPECT_EQ(EventsWith("particles 0", ""), 0) << "dust and exhaust: " << EventText();
    Mix mix;
    ASSERT_TRUE(mix.Load(folder_ / "mix.wav"));
    EXPECT_GT(mix.Peak(), 1000) << "the race heard";

    fs::create_directories(keep_);
    fs::copy_file(userData_ / "Grabs" / "PIC0000.BMP", keep_ / "dust.bmp", fs::copy_options::overwrite_existing);
    ScreenGrab grab;
    ASSERT_TRUE(grab.Load(userData_ / "Grabs" / "PIC0000.BMP"));
    const auto light = [](const Rgb& c) {
        return std::min({c[0], c[1], c[2]}) > 150 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 40;
    };
    EXPECT_GT(grab.Count(290, 280, 350, 440, light), 1500) << "the trail behind the bike";
    EXPECT_LT(grab.Count(380, 300, 540, 420, light), 50) << "the dirt beside it";
}

// On a world without sounds of its own: the engine is heard through the race, and most of what is
// heard is louder with the throttle held (the bike at speed) than with the engine revving freely at
// the gate.
TEST_F(RaceEffectsRace, EngineIsLouderWithTheThrottleHeld) {
    AddWorld("Oval.wld", 401, 0, "Ovale");
    std::vector<double> loudest;
    for (bool throttle : {true, false}) {
        SCOPED_TRACE(throttle);
        ASSERT_EQ(RunRace("Oval.wld", throttle, false), 0) << output_;
        Mix mix;
        ASSERT_TRUE(mix.Load(folder_ / "mix.wav"));
        fs::create_directories(keep_);
        fs::copy_file(folder_ / "mix.wav", keep_ / (throttle ? "throttle.wav" : "idle.wav"),
                      fs::copy_options::overwrite_existing);
        std::vector<double> levels = mix.Levels();
        std::erase_if(levels, [](double l) { return l < 50.0; });
        ASSERT_GT(levels.size(), 10u) << "the race heard";
        std::sort(levels.begin(), levels.end());
        loudest.push_back(levels[levels.size() / 2]);
    }
    EXPECT_GT(loudest[0], 1.15 * loudest[1]) << "the median level of what was heard, with and without the throttle";
}

}  // namespace
}  // namespace kes::testing
