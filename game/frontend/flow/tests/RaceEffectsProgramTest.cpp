// What a race sounds like and throws up, in the real program, headless: the game writes its mix to a
// wave file in step with its frames (GRAVELON_MIX_FILE), the event log names every voice started and
// the particles of each race, and screen grabs with particles on and off are compared behind the bike.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "tools/contentgen/worldfx/WorldFxSounds.h"

namespace kes::testing {
namespace {

constexpr int kGiveUp = 201;   // Page Up
constexpr int kMixRate = 22050;

// The mix as the game wrote it: 16-bit stereo samples.
struct Mix {
    std::vector<int16_t> samples;
    int channels = 0;

    // False unless the file is a RIFF wave of 16-bit samples. The data chunk's size is written only
    // as the file is finished: the samples are read to the end of the file.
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
    // The mix as one channel at a `step`-th of its rate: the sum of `step` samples of every channel.
    std::vector<float> Mono(size_t step) const {
        const size_t width = step * static_cast<size_t>(std::max(channels, 1));
        std::vector<float> out(samples.size() / width);
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t k = 0; k < width; ++k) out[i] += samples[i * width + k];
        return out;
    }
    // How much of the mix, at its best place, is the wave `sound` (mono at the mix's rate): the
    // largest normalised cross-correlation of the two at a quarter of the rate, 0 to 1; and, in
    // `elsewhere`, the largest more than half a second away from that place, what the rest of the mix
    // has in common with the sound. Neither depends on the sound's level in the mix, nor on where the
    // mix holds it.
    double Likeness(const std::vector<int16_t>& sound, double* elsewhere) const {
        constexpr size_t kStep = 4;
        const std::vector<float> mix = Mono(kStep);
        std::vector<float> wave(sound.size() / kStep);
        for (size_t i = 0; i < wave.size(); ++i)
            for (size_t k = 0; k < kStep; ++k) wave[i] += sound[i * kStep + k];
        double waveEnergy = 0.0;
        for (float w : wave) waveEnergy += static_cast<double>(w) * w;
        *elsewhere = 0.0;
        if (wave.empty() || mix.size() < wave.size() || waveEnergy <= 0.0) return 0.0;
        // The energy of the mix before each place, for the energy of every window in one subtraction.
        std::vector<double> before(mix.size() + 1, 0.0);
        for (size_t i = 0; i < mix.size(); ++i) before[i + 1] = before[i] + static_cast<double>(mix[i]) * mix[i];
        // Windows quieter than a sample level of 30 all through hold nothing to compare.
        const double quiet = 30.0 * 30.0 * kStep * kStep * static_cast<double>(wave.size());
        std::vector<double> likeness(mix.size() - wave.size() + 1, 0.0);
        for (size_t at = 0; at < likeness.size(); ++at) {
            const double energy = before[at + wave.size()] - before[at];
            if (energy < quiet) continue;
            const float* m = mix.data() + at;
            float dot = 0.0f;
            for (size_t i = 0; i < wave.size(); ++i) dot += m[i] * wave[i];
            likeness[at] = static_cast<double>(dot) / std::sqrt(energy * waveEnergy);
        }
        const size_t best = static_cast<size_t>(std::max_element(likeness.begin(), likeness.end()) - likeness.begin());
        const size_t away = kMixRate / 2 / kStep;
        for (size_t at = 0; at < likeness.size(); ++at)
            if (at + away < best || at > best + away) *elsewhere = std::max(*elsewhere, likeness[at]);
        return likeness[best];
    }
    // The level (root mean square) of each tenth of a second from `fromMs` to `toMs` of the mix.
    std::vector<double> Levels(size_t fromMs = 0, size_t toMs = SIZE_MAX) const {
        std::vector<double> out;
        const size_t perMs = static_cast<size_t>(kMixRate / 1000 * std::max(channels, 1));
        const size_t window = 100 * perMs, end = toMs == SIZE_MAX ? samples.size() : std::min(samples.size(), toMs * perMs);
        for (size_t at = fromMs * perMs; at + window <= end; at += window) {
            double sum = 0.0;
            for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
            out.push_back(std::sqrt(sum / static_cast<double>(window)));
        }
        return out;
    }
};

class RaceEffectsProgram : public FlowProgram {
protected:
    // The variable that has the game write its mix to mix.wav in the game folder, mixed in step with
    // its frames: each frame's time of sound follows the last, whatever the machine's speed.
    std::string MixInStep() {
        fs::remove(folder_ / "mix.wav");
        return "GRAVELON_MIX_FILE='" + (folder_ / "mix.wav").string() + "'";
    }
    // The particle budget word 2 throws up the most particles; a word beyond 2 none.
    void Settings(uint32_t music, uint32_t effects, uint32_t particles = 2) {
        ConfigRecord config;
        config.raceOption1 = 0;  // no computer riders: the engine heard is the player's
        config.gameMode = 0;
        config.musicVolume = music;
        config.effectsVolume = effects;
        config.raceStartOption = particles;
        // Settings saved before on this device: the start-up measurement keeps their detail words.
        config.deviceChanged = 0;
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

// Music at 0 % reaches the mix not at all; at 100 % it is heard in every tenth of a second of the
// menu, from its first frame on (the effects are at 0 %: nothing else is heard). The mix is written
// in step with the menu's frames and holds each of them whatever the machine's speed: the file
// OpenAL Soft writes at the wall clock's pace ends where its writer had got to as the device closed,
// on a loaded machine before the menu's music.
TEST_F(RaceEffectsProgram, SavedMusicVolumeHoldsFromTheFirstFrame) {
    constexpr uint32_t kMenuFrames = 100;
    AddMusic();
    for (uint32_t music : {0u, 100u}) {
        SCOPED_TRACE(music);
        Settings(music, 0);
        ASSERT_EQ(Run("", "", kMenuFrames, MixInStep()), 0) << output_;
        Mix mix;
        ASSERT_TRUE(mix.Load(folder_ / "mix.wav")) << output_;
        ASSERT_EQ(mix.samples.size(), static_cast<size_t>(kMenuFrames) * kFrameMs * kMixRate / 1000 * 2)
            << "every frame's time of sound";
        if (music == 0) {
            EXPECT_EQ(mix.Peak(), 0) << "no music at 0 %";
        } else {
            const std::vector<double> levels = mix.Levels();
            ASSERT_FALSE(levels.empty());
            EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 1000.0)
                << "the menu's music at 100 % from its first tenth of a second: " << levels.front();
        }
    }
}

// One race on a world from the command line, in practice, without computer riders: the start passed
// with Return, the throttle held from before "go" (or never), a grab at speed, then (or not) the
// rider gives up. The run ends after its frames, leaving the race (its particle count is logged as it
// ends); its mix is written in step with the frames.
constexpr int kGrabTick = 1400, kGiveUpTick = 1800, kEndTick = 2600;

class RaceEffectsRace : public RaceEffectsProgram {
protected:
    int RunRace(const std::string& world, bool throttle, bool giveUp, uint32_t particles = 2) {
        Settings(0, 100, particles);
        std::string script = Press(20, kReturn);
        if (throttle) script += Key(300, kThrottle, true);
        script += Press(kGrabTick, kGrab);
        if (giveUp) script += Key(kGiveUpTick, kGiveUp, true) + Key(kGiveUpTick + 100, kGiveUp, false);
        // The grab is the one picture looked at: the other frames are worked out but not drawn.
        return Run(script, "'" + (folder_ / "Tracks" / world).string() + "'", FrameOf(kEndTick),
                   MixInStep() + " GRAVELON_DRAW_GRABS_ONLY=1");
    }
    // Keeps a grab of the run in the build folder to look at, and reads it.
    bool KeepGrab(const std::string& grab, const std::string& kept, ScreenGrab* out) {
        fs::create_directories(keep_);
        std::error_code error;
        fs::copy_file(userData_ / "Grabs" / grab, keep_ / kept, fs::copy_options::overwrite_existing, error);
        return out->Load(userData_ / "Grabs" / grab);
    }
    // The crash cry the event log names ("voice IKOffBike\crashing<n>.wav"), or -1.
    int CryPlayed() const {
        for (const std::string& e : Events()) {
            const size_t at = e.find("crashing");
            if (e.rfind("voice ", 0) == 0 && at != std::string::npos) return std::atoi(e.c_str() + at + 8) - 1;
        }
        return -1;
    }
    const fs::path keep_ = fs::path(GRAVELON_BINARY_DIR) / "race_effects";
};

bool Black(const Rgb& c) { return c[0] + c[1] + c[2] < 30; }
bool Light(const Rgb& c) {
    return std::min({c[0], c[1], c[2]}) > 150 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 40;
}

// On a default world, the same race with the particle budget word saved at 2 and beyond 2 (none):
// with particles, the engine's voices, the crashed rider's cry as he gives up and his body's knocks
// on the ground in the event log, with the particles the race threw up; the grab at speed on the dirt
// shows the light trail of dust and exhaust behind the bike, none on the dirt beside it. Without, the
// player's choice holds over the start-up measurement: no particles, and no trail in the same grab.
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
    ScreenGrab dust;
    ASSERT_TRUE(KeepGrab("PIC0000.BMP", "dust.bmp", &dust));

    fs::remove_all(userData_ / "Grabs");
    ASSERT_EQ(RunRace("Default.wld", true, false, 3), 0) << output_;
    EXPECT_EQ(EventsWith("particles 0", ""), 1) << "no particles: " << EventText();
    ScreenGrab clear;
    ASSERT_TRUE(KeepGrab("PIC0000.BMP", "no_dust.bmp", &clear));

    EXPECT_GT(dust.Count(290, 280, 350, 440, Light), 1500) << "the trail behind the bike";
    EXPECT_LT(dust.Count(380, 300, 540, 420, Light), 50) << "the dirt beside it";
    EXPECT_LT(clear.Count(290, 280, 350, 440, Light), 100) << "no trail without particles";
}

// The rider gives up at the gate of a default world, throttle and brake held: the crash cry the event
// log names is heard in the mix, its first quarter of a second found whole at one place and nowhere
// else (the engine and the other voices have little in common with it). The mix is written in step
// with the frames and holds every one of them: the file OpenAL Soft writes at the wall clock's pace
// ends where its writer had got to as the device closed, on a fast run or a loaded machine before the
// cry, which comes late in the run.
TEST_F(RaceEffectsRace, ACrashCryIsHeardInTheMix) {
    constexpr int kBrake = 157;  // right Ctrl
    constexpr int kEnd = 1400;
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("Default.wld", &error)) << error;
    Settings(0, 100, 3);
    const std::string script = Press(20, kReturn) + Key(300, kThrottle, true) + Key(300, kBrake, true) +
                               Key(900, kGiveUp, true) + Key(1000, kGiveUp, false);
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "Default.wld").string() + "'", FrameOf(kEnd),
                  MixInStep() + " GRAVELON_DRAW_GRABS_ONLY=1"),
              0)
        << output_;
    const int cry = CryPlayed();
    ASSERT_GE(cry, 0) << EventText();
    Mix mix;
    ASSERT_TRUE(mix.Load(folder_ / "mix.wav"));
    ASSERT_EQ(mix.samples.size(), static_cast<size_t>(FrameOf(kEnd)) * kFrameMs * kMixRate / 1000 * 2)
        << "every frame's time of sound";
    fs::create_directories(keep_);
    fs::copy_file(folder_ / "mix.wav", keep_ / "crash.wav", fs::copy_options::overwrite_existing);
    std::vector<int16_t> start = tools::CrashCry(cry);
    start.resize(std::min<size_t>(start.size(), kMixRate / 4));
    double elsewhere = 0.0;
    const double heard = mix.Likeness(start, &elsewhere);
    EXPECT_GT(heard, 0.4) << "the cry; elsewhere " << elsewhere << "; " << EventText();
    EXPECT_LT(elsewhere, heard - 0.2) << "the rest of the mix";
}

// At the gate of a default world, once in the light map's full sun and once in its deep shadow (the
// racers' light map only: the ground keeps the same light in both): the countdown's digit shows the
// world around it, the racer standing in front of the camera is darker in the shadow; then the camera
// zoomed out and raised over the world sees sky above the far ground, and no black band between them.
TEST_F(RaceEffectsRace, ADefaultWorldSeenAtTheGateInSunAndShadowAndFromHigh) {
    constexpr int kCountdownTick = 380, kHighTick = 840;
    std::string error;
    ASSERT_TRUE(AddDefaultWorld("Default.wld", &error)) << error;
    const std::vector<uint8_t> shipped = WorldBytes("Default.wld");
    // Keypad 0 twice, from the camera zone's view to the orbit view; keypad minus (zoom out) held to
    // the farthest, keypad 8 (up) for about a third of a right angle; then the grab.
    const std::string script = Press(20, kReturn) + Press(kCountdownTick, kGrab) + Press(476, 82) + Press(492, 82) +
                               Key(516, 74, true) + Key(516, 72, true) + Key(544, 72, false) + Key(796, 74, false) +
                               Press(kHighTick, kGrab);
    ScreenGrab countdown[2], high;
    for (int shadow = 0; shadow < 2; ++shadow) {
        SCOPED_TRACE(shadow);
        std::vector<uint8_t> world = shipped;
        WorldWriter light;
        LightMapData map;
        map.hasMap1 = true;
        map.map1 = DibPicture::Grey(64, 64, shadow ? 60 : 255);
        light.LightMap(map);
        AppendChunks(&world, light);
        WriteWorld("Lit.wld", world);
        Settings(0, 0, 3);
        fs::remove_all(userData_ / "Grabs");
        ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / "Lit.wld").string() + "'", FrameOf(kHighTick + 20)), 0)
            << output_;
        ASSERT_TRUE(KeepGrab("PIC0000.BMP", shadow ? "gate_shadow.bmp" : "gate_sun.bmp", &countdown[shadow])) << output_;
        if (!shadow) {
            ASSERT_TRUE(KeepGrab("PIC0001.BMP", "high_camera.bmp", &high)) << output_;
        }
    }
    const auto yellow = [](const Rgb& c) { return c[0] > 200 && c[1] > 170 && c[2] < 90; };
    const auto dirt = [](const Rgb& c) { return c[0] > 80 && c[0] < 200 && c[0] > c[1] + 20 && c[1] > c[2] + 10; };
    for (const ScreenGrab& g : countdown) {
        EXPECT_GT(g.Count(240, 180, 400, 300, yellow), 1500) << "the countdown's digit in the middle";
        EXPECT_LT(g.Count(240, 180, 400, 300, Black), 1500) << "the digit's box";
        EXPECT_GT(g.Count(240, 180, 400, 300, dirt), 8000) << "the track behind the digit";
    }
    // The grabs differ in the racer only (the bike and rider stand in the middle, in front of the
    // camera), which is darker in the shadow.
    long sun = 0, shade = 0;
    int inRacer = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb a = countdown[0].At(x, y), b = countdown[1].At(x, y);
            if (a == b) continue;
            if (x < 280 || x >= 360 || y < 120 || y >= 290) {
                ++elsewhere;
                continue;
            }
            ++inRacer;
            sun += a[0] + a[1] + a[2];
            shade += b[0] + b[1] + b[2];
        }
    EXPECT_GT(inRacer, 300) << "the racer lit by the light map";
    EXPECT_EQ(elsewhere, 0) << "the rest of the world the same";
    EXPECT_LT(shade, sun * 85 / 100) << "sun " << sun << ", shadow " << shade;

    // Between the HUD's corners: sky at the top, ground at the bottom, nothing black above the rider.
    const auto sky = [](const Rgb& c) { return c[2] > 150 && c[2] >= c[0] + 20; };
    EXPECT_GT(high.Count(180, 0, 520, 30, sky), 340 * 30 / 2) << "the sky at the top";
    EXPECT_GT(high.Count(180, 420, 520, 480, [&](const Rgb& c) { return !Black(c) && !sky(c); }), 340 * 60 * 9 / 10)
        << "the ground at the bottom";
    EXPECT_EQ(high.Count(180, 0, 520, 200, Black), 0) << "a black band";
}

// On a world without sounds of its own: the engine is heard through the race, and it is louder with
// the throttle held (the bike at speed) than with the engine revving freely at the gate. The mix is
// written in step with the frames, so the same stretch of the race is compared in both runs: from
// the grab at speed to the end, every tenth of a second heard and the median louder.
TEST_F(RaceEffectsRace, EngineIsLouderWithTheThrottleHeld) {
    AddWorld("Oval.wld", 401, 0, "Ovale");
    std::vector<double> median;
    for (bool throttle : {true, false}) {
        SCOPED_TRACE(throttle);
        ASSERT_EQ(RunRace("Oval.wld", throttle, false), 0) << output_;
        Mix mix;
        ASSERT_TRUE(mix.Load(folder_ / "mix.wav"));
        fs::create_directories(keep_);
        fs::copy_file(folder_ / "mix.wav", keep_ / (throttle ? "throttle.wav" : "idle.wav"),
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(mix.samples.size(), static_cast<size_t>(FrameOf(kEndTick)) * kFrameMs * kMixRate / 1000 * 2)
            << "every frame's time of sound";
        std::vector<double> levels = mix.Levels(static_cast<size_t>(FrameOf(kGrabTick)) * kFrameMs,
                                                static_cast<size_t>(FrameOf(kEndTick)) * kFrameMs);
        ASSERT_GT(levels.size(), 100u);
        EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 50.0) << "the engine heard all through";
        std::sort(levels.begin(), levels.end());
        median.push_back(levels[levels.size() / 2]);
    }
    EXPECT_GT(median[0], 1.15 * median[1]) << "the median level with and without the throttle";
}

// Each default world raced to its end with eight riders (a trick world alone, for its minute), music
// and effects at full volume, the player holding the throttle from before the start: the mix, written
// in step with the frames, never reaches full scale; Red Valley over three laps, the others over one.
class RaceHeadroom : public RaceEffectsProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(RaceHeadroom, AWholeRaceOfEightRidersWithMusicNeverReachesFullScale) {
    const std::string world = GetParam();
    std::string error;
    ASSERT_TRUE(AddDefaultWorld(world, &error, world)) << error;
    AddMusic();
    ConfigRecord config;
    config.raceOption1 = 7;
    config.raceOption2 = world == "redvalley.wld" ? 3 : 1;
    config.raceOption4 = 1;
    config.gameMode = 1;
    config.musicVolume = 100;
    config.effectsVolume = 100;
    config.deviceChanged = 0;
    config.soundDevice = Guid{};
    StoreSettings(config);
    // Return passes a trick world's opponents page; the computer riders are through well before the
    // last frame.
    const int frames = world == "redvalley.wld" ? 6600 : 3400;
    const std::string script = At(6, "key 28 down") + At(7, "key 28 up") + Key(300, kThrottle, true);
    // Only the sound is checked: the frames are worked out but not drawn.
    ASSERT_EQ(Run(script, "'" + (folder_ / "Tracks" / world).string() + "'", static_cast<uint32_t>(frames),
                  "GRAVELON_MIX_FILE='" + (folder_ / "mix.wav").string() + "' GRAVELON_DRAW_GRABS_ONLY=1"),
              0)
        << output_;
    const std::vector<int> phases = EventsOf("phase");
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), 10) << "raced to the end: " << EventText();
    Mix mix;
    ASSERT_TRUE(mix.Load(folder_ / "mix.wav"));
    EXPECT_EQ(mix.samples.size(), static_cast<size_t>(frames) * kFrameMs * kMixRate / 1000 * 2) << "every frame's mix";
    fs::create_directories(fs::path(GRAVELON_BINARY_DIR) / "race_effects");
    fs::copy_file(folder_ / "mix.wav", fs::path(GRAVELON_BINARY_DIR) / "race_effects" / ("headroom_" + world + ".wav"),
                  fs::copy_options::overwrite_existing);
    const int peak = mix.Peak();
    EXPECT_LT(peak, 32767) << "peak " << 20 * std::log10(peak / 32768.0) << " dB";
    std::printf("%s: peak %.1f dB\n", world.c_str(), 20 * std::log10(std::max(peak, 1) / 32768.0));
}

std::string WorldName(const ::testing::TestParamInfo<const char*>& world) {
    const std::string file = world.param;
    return file.substr(0, file.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Default, RaceHeadroom,
                         ::testing::Values("redvalley.wld", "pineridge.wld", "arenanorth.wld", "harbourhall.wld",
                                           "quarrybowl.wld", "chalkpit.wld"),
                         WorldName);

}  // namespace
}  // namespace kes::testing
