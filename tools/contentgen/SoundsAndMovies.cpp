// Generated sounds, music tracks and movies: 22050 Hz mono 16-bit waves synthesised from tones and
// noise; music as loops of bass, drums and a lead; movies as fly-overs of the default worlds with
// music, or as titled cards with a moving bar and spoken-style tones (four language tracks for the
// tutorials), encoded by FFmpeg.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <random>

#include "platform/bytes/ByteIO.h"
#include "platform/media/MovieEncoder.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/LanguageFiles.h"
#include "tools/contentgen/ScratchFolder.h"
#include "tools/contentgen/movies/FlyOvers.h"
#include "tools/contentgen/movies/MovieCards.h"
#include "tools/contentgen/text/TextLines.h"

namespace tools {
namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

std::vector<uint8_t> Wave(const std::vector<float>& samples) {
    plat::ByteWriter w;
    w.Bytes("RIFF", 4);
    w.U32(static_cast<uint32_t>(36 + samples.size() * 2));
    w.Bytes("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1);
    w.U16(1);
    w.U32(kRate);
    w.U32(kRate * 2);
    w.U16(2);
    w.U16(16);
    w.Bytes("data", 4);
    w.U32(static_cast<uint32_t>(samples.size() * 2));
    for (float s : samples) {
        const float c = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
        w.U16(static_cast<uint16_t>(static_cast<int16_t>(c * 32000.0f)));
    }
    return w.Data();
}

// A tone with an exponential decay (a click, a beep).
std::vector<float> Beep(double hz, double seconds, double decay, double level) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>(level * std::exp(-t * decay) * std::sin(kTwoPi * hz * t));
    }
    return s;
}

void Append(std::vector<float>& a, const std::vector<float>& b) { a.insert(a.end(), b.begin(), b.end()); }

// A loop of bass, drums and a lead over a four-chord pattern.
std::vector<float> MusicLoop(int variant, double seconds) {
    const double bpm = 100 + 20 * variant;
    const double beat = 60.0 / bpm;
    const double roots[4][4] = {{55.0, 43.65, 49.0, 41.2}, {65.4, 49.0, 58.3, 43.65}, {49.0, 61.7, 55.0, 41.2}};
    const int scale[8] = {0, 3, 5, 7, 10, 12, 10, 7};
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    std::mt19937 rng(static_cast<uint32_t>(7 + variant));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int b = static_cast<int>(t / beat);
        const double inBeat = t - b * beat;
        const double root = roots[variant % 3][(b / 4) % 4];
        double v = 0.25 * std::sin(kTwoPi * root * t) + 0.1 * std::sin(kTwoPi * root * 2 * t);  // bass
        if (b % 2 == 0) v += 0.5 * std::exp(-inBeat * 30) * std::sin(kTwoPi * (60 + 80 * std::exp(-inBeat * 40)) * t);
        else v += 0.15 * std::exp(-inBeat * 40) * noise(rng);  // kick, then snare
        const int step = static_cast<int>(t / (beat / 2));
        const double lead = root * 4 * std::pow(2.0, scale[(step * 3 + variant) % 8] / 12.0);
        const double inStep = t - step * beat / 2;
        v += 0.12 * std::exp(-inStep * 6) * (std::sin(kTwoPi * lead * t) > 0 ? 1 : -1) * 0.5;
        s[i] = static_cast<float>(v * 0.8);
    }
    return s;
}

// The frames of a movie, B, G, R, A a pixel, and its sound tracks.
struct MoviePictures {
    std::vector<std::vector<uint8_t>> frames;  // one picture for every frame, or one for all of them
    bool bar = false;                          // a bar crossing the picture as the movie plays
    std::vector<float> music;                  // the sound of every track; empty: spoken-style tones
    int tracks = 1;
};

std::vector<uint8_t> EncodeFrames(const std::string& scratch, const MoviePictures& movie, int frameCount,
                                  std::string* error) {
    plat::MovieSpec recipe;
    recipe.width = kFlyOverWidth;
    recipe.height = kFlyOverHeight;
    recipe.fps = kFlyOverFps;
    recipe.frames = frameCount;
    recipe.soundTracks = movie.tracks;
    recipe.draw = [&movie, frameCount](int n, uint8_t* px, int pitch) {
        const std::vector<uint8_t>& picture = movie.frames[std::min<size_t>(static_cast<size_t>(n), movie.frames.size() - 1)];
        for (int y = 0; y < kFlyOverHeight; ++y)
            std::copy_n(&picture[static_cast<size_t>(y) * kFlyOverWidth * 4], kFlyOverWidth * 4, px + y * pitch);
        if (!movie.bar) return;
        // The bar fills from the left as the card plays, in race orange.
        const int end = 20 + (280 * n) / (frameCount > 1 ? frameCount - 1 : 1);
        for (int y = 180; y < 196; ++y)
            for (int x = 20; x < end; ++x) {
                uint8_t* p = px + y * pitch + x * 4;
                p[0] = 26, p[1] = 140, p[2] = 242, p[3] = 255;
            }
    };
    recipe.sound = [&movie](int track, int64_t first, int16_t* s, int count) {
        for (int i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(first + i);
            if (!movie.music.empty()) {
                s[i] = static_cast<int16_t>(at < movie.music.size() ? std::clamp(movie.music[at], -1.0f, 1.0f) * 20000.0f : 0.0f);
                continue;
            }
            // A spoken-style sequence of short tones, pitched by the track.
            const double t = static_cast<double>(at) / kRate;
            const int syllable = static_cast<int>(t * 5);
            const double hz = 180 + 40 * track + 30 * ((syllable * 7 + track) % 5);
            const double env = std::sin(3.14159 * std::fmod(t * 5, 1.0));
            s[i] = static_cast<int16_t>(6000 * env * std::sin(kTwoPi * hz * t));
        }
    };
    if (!plat::EncodeMovie(scratch, recipe)) {
        *error = "the movie encoder failed";
        return {};
    }
    std::ifstream in(scratch, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(scratch.c_str());
    return bytes;
}

// What a movie of the pack shows: a titled card, or a fly-over.
struct MovieRecipe {
    std::string title;  // the card's title
    uint32_t rgb = 0;   // the card's colour
    int tracks = 1;
    int flyOver = -1;   // an index into kFlyOvers instead of a card
};

// Five seconds each: the intro follows a rider of a lap race from behind, the outro turns round a
// rider of another world; the finish movies take turns with three more, two of them on the trick
// worlds.
constexpr int kFlyOverFrames = 5 * kFlyOverFps;
const FlyOverShot kFlyOvers[] = {
    {.world = 0, .seed = 3, .leadInMs = 1500},
    {.world = 1, .orbitDistance = 45.0f, .orbitPitch = 0.35f, .orbitTurn = 0.5f, .seed = 5, .leadInMs = 4000},
    {.world = 4, .orbitDistance = 40.0f, .orbitPitch = 0.45f, .orbitTurn = -0.6f, .seed = 2, .leadInMs = 3000},
    {.world = 5, .orbitDistance = 40.0f, .orbitPitch = 0.5f, .orbitTurn = 0.5f, .seed = 4, .leadInMs = 5000},
    {.world = 2, .orbitDistance = 35.0f, .orbitPitch = 0.3f, .orbitTurn = 0.4f, .seed = 6, .leadInMs = 6000},
};
constexpr int kFinishFlyOvers[] = {2, 3, 4};

// The words of the cards in the game's four languages (Latin-1): the podium places and the rewards'
// praise. The retired card says the in-race menu's word for giving up (text line 56).
struct CardWords {
    const char* places[3];
    const char* wellDone;
};
constexpr CardWords kCardWords[4] = {
    {{"1ST", "2ND", "3RD"}, "WELL DONE!"},
    {{"1.\xBA", "2.\xBA", "3.\xBA"}, "\xA1" "BIEN HECHO!"},
    {{"1ER", "2E", "3E"}, "BRAVO !"},
    {{"1.", "2.", "3."}, "GUT GEMACHT!"},
};
constexpr int kRetiredText = 56;
// Cards last three seconds.
constexpr int kCardFrames = 3 * kFlyOverFps;

}  // namespace

bool AddSounds(PackContent& pack, std::string* error) {
    struct Sound {
        const char* name;
        std::vector<float> samples;
    };
    std::vector<float> countdown = Beep(660, 0.25, 8, 0.7);
    std::vector<float> gap(static_cast<size_t>(0.75 * kRate), 0.0f);
    std::vector<float> three;
    for (int i = 0; i < 3; ++i) {
        Append(three, countdown);
        Append(three, gap);
    }
    const Sound sounds[] = {
        {"ColSounds\\1-2-3.wav", three},
        {"ColSounds\\Start.wav", Beep(990, 0.6, 4, 0.8)},
        {"score.wav", Beep(1500, 0.3, 10, 0.6)},
    };
    for (const Sound& s : sounds)
        if (!pack.Add(s.name, Wave(s.samples), error)) return false;
    return true;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MusicTracks() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tracks;
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Music/Track%02d.wav", i + 1);
        tracks.emplace_back(name, Wave(MusicLoop(i, 60.0)));
    }
    return tracks;
}

bool AddMovies(PackContent& pack, std::string* error) {
    if (pack.Folder().empty()) {
        *error = "the fly-overs race on the track pack: the movies are made in the folder that holds it";
        return false;
    }
    constexpr uint32_t kBlue = 0x2a62c9, kRed = 0xd8342b, kOrange = 0xf28c1a, kGreen = 0x2f9e44, kRock = 0x5e5a55,
                       kSky = 0x3a6ea5;
    // One movie pack serves every language: its cards speak the game's (the settings' French).
    const CardWords& words = kCardWords[kPictureLanguage];
    std::string retired;
    for (const TextLine& line : TextLines())
        if (line.id == kRetiredText && !EncodeFontText(line.text[kPictureLanguage], &retired, error)) return false;
    std::vector<std::pair<std::string, MovieRecipe>> movies = {
        {"Pellwyn.bik", {"PELLWYN", kBlue}}, {"Halvex.bik", {"HALVEX", kRed}},  {"Intro.bik", {"", 0, 1, 0}},
        {"outro.bik", {"", 0, 1, 1}},        {"Rewards\\slump.bik", {retired, kRock}}};
    const char* podium[] = {"BOW", "CUP", "MFLEX", "PNCH"};
    const struct {
        const char* file;
        uint32_t rgb;
    } places[] = {{"1ST", kOrange}, {"2ND", 0x8a8580}, {"3RD", 0xa0703f}};
    for (const char* p : podium)
        for (int place = 0; place < 3; ++place)
            movies.push_back({std::string("Podium\\") + p + "_" + places[place].file + "_SOND.bik",
                              {words.places[place], places[place].rgb}});
    for (const char* r : {"deliriouslyhappy", "dropbike", "funkychicken", "handinokshape", "madflamengo",
                          "shakehandsosomanner", "shrugopenhands", "wooarmsup", "wooyeah", "wooyeah2",
                          "yeahbigthumbsup", "yeahclenchedfists", "yeahthumbsup"})
        movies.push_back({std::string("Rewards\\") + r + ".bik", {words.wellDone, kGreen}});
    int finish = 0;
    for (const char* g :
         {"bikeflat", "cancanrearwheelie", "candybar", "candybar05", "CANDYBAR1HAND", "candybar03", "candybar02",
          "doublecancan", "jump01", "jump03", "jump04", "nothing01", "nothing02", "nothing03", "rearwheelie03",
          "rearwheelie01", "rearwheelie02", "reversethumbsup", "saran02", "saranwrap", "superman02", "superman04",
          "superman06", "superman07", "superman08", "superman09", "superman01", "supersuperman",
          "supermanfliplegs", "thruster01", "THRUSTER02", "thruster03", "trick02", "trick03", "trick04", "trick06",
          "turnbike90", "wheelcancan", "wheeliecancan", "windsurf"})
        movies.push_back({std::string("GameOver\\") + g + ".bik", {"", 0, 1, kFinishFlyOvers[finish++ % 3]}});
    // The tutorials have four sound tracks (English, Spanish, German, French) and the name the
    // tutorial page gives them.
    const char* tutorials[] = {"basiccntrl", "bkclass", "skill_lvl", "cntrlbk", "perfstnt",
                               "wchstunt",   "scoring", "custom",    "camera",  "help"};
    for (int i = 0; i < 10; ++i)
        movies.push_back({std::string("Tutorial\\") + tutorials[i] + ".bik", {TutorialName(kPictureLanguage, i), kSky, 4}});

    // Each movie is encoded into a file of the run's scratch folder, then read back.
    const ScratchFolder folder;
    if (!folder.Error().empty()) {
        *error = folder.Error();
        return false;
    }
    const std::string scratch = (folder.Path() / "movie.avi").string();
    // Movies that show the same share one encoding.
    std::map<std::tuple<std::string, uint32_t, int, int>, std::vector<uint8_t>> made;
    for (const auto& [name, recipe] : movies) {
        std::vector<uint8_t>& bytes = made[{recipe.title, recipe.rgb, recipe.tracks, recipe.flyOver}];
        if (bytes.empty()) {
            MoviePictures pictures;
            pictures.tracks = recipe.tracks;
            int frames = kCardFrames;
            if (recipe.flyOver >= 0) {
                frames = kFlyOverFrames;
                if (!RenderFlyOver(pack.Folder(), kFlyOvers[recipe.flyOver], frames, &pictures.frames, error)) return false;
                pictures.music = MusicLoop(recipe.flyOver % 3, static_cast<double>(frames) / kFlyOverFps);
                // The music fades out over the last second.
                for (size_t i = 0; i < static_cast<size_t>(kRate) && i < pictures.music.size(); ++i)
                    pictures.music[pictures.music.size() - 1 - i] *= static_cast<float>(i) / kRate;
            } else {
                pictures.frames.push_back(TitledCard(recipe.title, recipe.rgb, kFlyOverWidth, kFlyOverHeight));
                pictures.bar = true;
            }
            bytes = EncodeFrames(scratch, pictures, frames, error);
        }
        if (bytes.empty() || !pack.AddStored(name, bytes, error)) return false;
    }
    return true;
}

}  // namespace tools
