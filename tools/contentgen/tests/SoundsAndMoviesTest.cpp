// The generated sounds, music and movies load through the game's own readers: every wave decodes,
// the music folder gives its track table, and every movie of the movie pack decodes to its last frame
// inside its window, the tutorials with four sound tracks; the intro and the outro show a world, the
// cards their titles. They are read from the build's default
// content, which the generator made (and which another test makes again, byte for byte).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/core/audio/WaveLoad.h"
#include "game/core/cdaudio/MusicPlayer.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/datapack/MoviePackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "platform/media/MediaDecoder.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/movies/MovieCards.h"
#include "tools/contentgen/tests/DefaultContent.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tools {
namespace {

namespace fs = std::filesystem;

TEST(GeneratedSoundsAndMovies, LoadThroughTheGamesReaders) {
    const fs::path out = test::DefaultContentFolder();

    ASSERT_EQ(kes::MakeLoadCache((out / "Kestrun.dat").c_str()), 1);
    for (const char* name : {"FrontEnd\\SOUND\\click on.wav", "FrontEnd\\SOUND\\menu rev.wav", "ColSounds\\1-2-3.wav",
                             "ColSounds\\Start.wav", "score.wav"}) {
        uint32_t size = 0;
        void* bytes = kes::LoadFile(name, nullptr, &size);
        ASSERT_NE(bytes, nullptr) << name;
        kes::WaveData wave;
        EXPECT_EQ(kes::DecodeWave(static_cast<const uint8_t*>(bytes), size, &wave), 0) << name;
        EXPECT_EQ(wave.format.samplesPerSec, 22050u) << name;
        EXPECT_EQ(wave.format.channels, 1) << name;
        EXPECT_EQ(wave.format.bitsPerSample, 16) << name;
        std::free(bytes);
    }
    kes::FreeLoadCache();

    const std::vector<kes::CdTrackEntry> music = kes::ScanMusicFolder((out / "Music").string());
    ASSERT_GE(music.size(), 2u);
    EXPECT_EQ(kes::MsfToMilliseconds(music[0].length) / 1000, 60u);

    const std::string moviePack = (out / "kestrun" / "Movies.dat").string();
    kes::PackFile pack(moviePack.c_str(), "rb", 0);
    std::vector<kes::MoviePackEntry> entries;
    ASSERT_EQ(kes::ReadMoviePackDirectory(pack, &entries), 0);
    EXPECT_EQ(entries.size(), 5u + 12u + 13u + 40u + 10u);
    for (const char* name : {"Pellwyn.bik", "Halvex.bik", "Intro.bik", "outro.bik", "Tutorial\\help.bik",
                             "Podium\\PNCH_3RD_SOND.bik", "Rewards\\slump.bik", "GameOver\\windsurf.bik"})
        EXPECT_NE(kes::FindMoviePackEntry(entries, name), nullptr) << name;
    std::vector<uint8_t> pixels(320 * 240 * 4);
    for (const kes::MoviePackEntry& e : entries) {
        auto d = plat::MediaDecoder::Open(plat::FileWindowReader::Open(moviePack, e.offset, e.size),
                                          plat::MediaKind::Movie, 0, true, 22050);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->Width(), 320) << e.name;
        EXPECT_EQ(d->AudioStreamCount(), std::string(e.name).rfind("Tutorial\\", 0) == 0 ? 4 : 1) << e.name;
        int frames = 0;
        while (d->NextFrame(pixels.data(), 320 * 4)) ++frames;
        EXPECT_EQ(frames, d->FrameCount()) << e.name;
        const std::string name = e.name;
        const bool flyOver = name == "Intro.bik" || name == "outro.bik" || name.rfind("GameOver\\", 0) == 0;
        EXPECT_EQ(frames, flyOver ? 50 : 30) << e.name;
    }
}

// A movie of the default movie pack decoded through the game's movie reader: its frames as R, G, B.
struct DecodedMovie {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;
    // Mean red, green, blue over [x0, x1) x [y0, y1) of a frame.
    std::array<double, 3> Mean(size_t f, int x0, int y0, int x1, int y1) const {
        std::array<double, 3> sum{};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += frames[f][(static_cast<size_t>(y) * width + x) * 3 + c];
        const double n = static_cast<double>(x1 - x0) * (y1 - y0);
        return {sum[0] / n, sum[1] / n, sum[2] / n};
    }
    // How many pixels of the region the test holds for.
    template <typename Test>
    int Count(size_t f, int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(&frames[f][(static_cast<size_t>(y) * width + x) * 3]) ? 1 : 0;
        return n;
    }
    // The spread of the brightness over the whole frame (its standard deviation).
    double Spread(size_t f) const {
        double sum = 0, squares = 0;
        const size_t n = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &frames[f][i * 3];
            const double v = (p[0] + p[1] + p[2]) / 3.0;
            sum += v, squares += v * v;
        }
        return std::sqrt(squares / n - (sum / n) * (sum / n));
    }
    // The mean per-channel difference between two frames.
    double Difference(size_t a, size_t b) const {
        double d = 0;
        for (size_t i = 0; i < frames[a].size(); ++i) d += std::abs(frames[a][i] - frames[b][i]);
        return d / static_cast<double>(frames[a].size());
    }
    // Frame f kept as a PNG under the build folder's tests/ for a person to look at.
    void Keep(size_t f, const std::string& name) const {
        const std::string png = std::string(GRAVELON_BINARY_DIR) + "/tests/" + name + ".png";
        stbi_write_png(png.c_str(), width, height, 3, frames[f].data(), width * 3);
    }
};

DecodedMovie Decode(const std::string& name) {
    const std::string moviePack = (test::DefaultContentFolder() / "kestrun" / "Movies.dat").string();
    kes::PackFile pack(moviePack.c_str(), "rb", 0);
    std::vector<kes::MoviePackEntry> entries;
    DecodedMovie movie;
    if (kes::ReadMoviePackDirectory(pack, &entries) != 0) return movie;
    const kes::MoviePackEntry* e = kes::FindMoviePackEntry(entries, name.c_str());
    if (!e) return movie;
    auto d = plat::MediaDecoder::Open(plat::FileWindowReader::Open(moviePack, e->offset, e->size),
                                      plat::MediaKind::Movie, 0, true, 22050);
    if (!d) return movie;
    movie.width = d->Width(), movie.height = d->Height();
    std::vector<uint8_t> bgra(static_cast<size_t>(movie.width) * movie.height * 4);
    while (d->NextFrame(bgra.data(), movie.width * 4)) {
        std::vector<uint8_t> rgb(static_cast<size_t>(movie.width) * movie.height * 3);
        for (size_t i = 0, o = 0; i < bgra.size(); i += 4, o += 3) rgb[o] = bgra[i + 2], rgb[o + 1] = bgra[i + 1], rgb[o + 2] = bgra[i];
        movie.frames.push_back(std::move(rgb));
    }
    return movie;
}

bool Dark(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 16; }

// The intro, the outro and the finish movies (three takes) are races on default worlds drawn by the
// game's renderer: the world fills the frame (no black, no flat card) and the picture moves; the
// intro follows a rider with the race's chase camera, the outro turns round one. A few frames of each are kept as movie_<name>_<frame>.png.
TEST(GeneratedSoundsAndMovies, TheIntroAndTheOutroAreFlyOversOfAWorld) {
    for (const char* name : {"Intro.bik", "outro.bik", "GameOver\\bikeflat.bik", "GameOver\\candybar.bik",
                             "GameOver\\cancanrearwheelie.bik"}) {
        SCOPED_TRACE(name);
        const DecodedMovie m = Decode(name);
        ASSERT_EQ(m.width, 320);
        ASSERT_EQ(m.frames.size(), 50u);
        std::string stem = std::string("movie_") + name;
        std::replace(stem.begin(), stem.end(), '\\', '_');
        stem = stem.substr(0, stem.size() - 4);
        for (size_t f : {size_t{0}, size_t{25}, size_t{49}}) {
            SCOPED_TRACE(f);
            m.Keep(f, stem + "_" + std::to_string(f));
            EXPECT_LT(m.Count(f, 0, 0, 320, 240, Dark), 320 * 240 / 20) << "black";
            EXPECT_GT(m.Spread(f), 12.0) << "a flat card";
        }
        EXPECT_GT(m.Difference(0, 25), 6.0) << "the picture stands still";
        EXPECT_GT(m.Difference(25, 49), 6.0) << "the picture stands still";
    }
    // The intro's chase camera: blue sky between the hills in the top rows, none in the bottom rows,
    // where the ground (dirt and grass, redder than blue) lies lit.
    const auto sky = [](const uint8_t* p) { return p[2] > p[0] + 25 && p[2] > 140; };
    const DecodedMovie intro = Decode("Intro.bik");
    ASSERT_EQ(intro.frames.size(), 50u);
    for (size_t f : {size_t{0}, size_t{25}, size_t{49}}) {
        SCOPED_TRACE(f);
        EXPECT_GT(intro.Count(f, 0, 0, 320, 40, sky), 320 * 40 / 10) << "sky above";
        EXPECT_EQ(intro.Count(f, 0, 200, 320, 240, sky), 0) << "sky below";
        const auto ground = intro.Mean(f, 0, 200, 320, 240);
        EXPECT_GT(ground[0], ground[2] + 15) << "the ground below";
        EXPECT_GT(ground[0] + ground[1] + ground[2], 120) << "the ground lit";
    }
}

// The other movies are cards titled in white in their middle, with nothing white at their top and
// bottom edges.
TEST(GeneratedSoundsAndMovies, CardsShowTheirTitleInTheirMiddle) {
    const auto white = [](const uint8_t* p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; };
    for (const char* name : {"Pellwyn.bik", "Halvex.bik", "Tutorial\\basiccntrl.bik", "Tutorial\\help.bik",
                             "Podium\\BOW_1ST_SOND.bik", "Rewards\\slump.bik", "Rewards\\wooyeah.bik"}) {
        SCOPED_TRACE(name);
        const DecodedMovie m = Decode(name);
        ASSERT_EQ(m.frames.size(), 30u);
        std::string stem = std::string("movie_card_") + name;
        std::replace(stem.begin(), stem.end(), '\\', '_');
        m.Keep(15, stem.substr(0, stem.size() - 4));
        EXPECT_GT(m.Count(15, 40, 95, 280, 145, white), 250) << "the title's letters";
        EXPECT_EQ(m.Count(15, 0, 0, 320, 70, white), 0);
        EXPECT_EQ(m.Count(15, 0, 200, 320, 240, white), 0);
        EXPECT_EQ(m.Count(15, 0, 0, 320, 240, Dark), 0);
    }
}

// The white of a card's title: the pixels above the moving bar that are white, as a mask.
std::vector<bool> TitleMask(const std::vector<uint8_t>& pixels, int channels, int width) {
    std::vector<bool> mask;
    for (int y = 40; y < 176; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            mask.push_back(p[0] > 215 && p[1] > 215 && p[2] > 215);
        }
    return mask;
}

// How much two masks agree: the pixels in both over the pixels in either.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) both += a[i] && b[i], either += a[i] || b[i];
    return either ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

// One movie pack serves every language: its cards speak the game's, French. Each card shows the
// French title as the card maker draws it, not the English one.
TEST(GeneratedSoundsAndMovies, CardsSpeakTheGamesLanguage) {
    struct Case {
        const char* movie;
        std::string french, english;
    } cases[] = {
        {"Rewards\\slump.bik", "ABANDON", "RETIRED"},
        {"Podium\\BOW_1ST_SOND.bik", "1ER", "1ST"},
        {"Podium\\CUP_2ND_SOND.bik", "2E", "2ND"},
        {"Podium\\PNCH_3RD_SOND.bik", "3E", "3RD"},
        {"Rewards\\wooyeah.bik", "BRAVO !", "WELL DONE!"},
        {"Tutorial\\basiccntrl.bik", TutorialName(2, 0), TutorialName(0, 0)},
        {"Tutorial\\help.bik", TutorialName(2, 9), TutorialName(0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const DecodedMovie m = Decode(c.movie);
        ASSERT_EQ(m.frames.size(), 30u);
        std::string stem = std::string("movie_card_") + c.movie;
        std::replace(stem.begin(), stem.end(), '\\', '_');
        m.Keep(15, stem.substr(0, stem.size() - 4));
        const std::vector<bool> shown = TitleMask(m.frames[15], 3, m.width);
        const double french = Overlap(shown, TitleMask(TitledCard(c.french, 0x5e5a55, m.width, m.height), 4, m.width));
        const double english = Overlap(shown, TitleMask(TitledCard(c.english, 0x5e5a55, m.width, m.height), 4, m.width));
        EXPECT_GT(french, 0.6) << "the French title";
        EXPECT_GT(french, english + 0.2) << "closer to the French title than to the English one";
    }
}

}  // namespace
}  // namespace tools
