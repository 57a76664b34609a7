// Movies written by the encoder and read back through a bounded window: frames, pictures, the chosen
// sound track, and damaged input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/MediaDecoder.h"
#include "platform/media/MovieEncoder.h"

namespace plat {
namespace {

std::string Scratch(const char* name) {
    // Uses TEST_TMPDIR when it is set, and /tmp/ otherwise.
    const char* dir = std::getenv("TEST_TMPDIR");
    return std::string(dir ? dir : "/tmp/") + name;
}

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

// Frame n is a solid grey of level 20 n; sound track t is a tone of amplitude 3000 (t + 1).
MovieSpec TestMovie() {
    // 8 frames at 10 fps make 0.8 s of movie, carrying three sound tracks.
    MovieSpec recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.fps = 10;
    recipe.frames = 8;
    recipe.soundTracks = 3;
    recipe.draw = [](int n, uint8_t* px, int pitch) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = px + y * pitch + x * 4;
                // Blue, green and red all get 20 n + 40, so frame 3 is grey 100 and frame 7 is
                // grey 180.
                p[0] = p[1] = p[2] = static_cast<uint8_t>(20 * n + 40);
                p[3] = 255;
            }
    };
    recipe.sound = [](int t, int64_t first, int16_t* s, int count) {
        // Track 0 peaks at 3000 and track 2 at 9000, which gives the 3:1 level ratio checked
        // below.
        for (int i = 0; i < count; ++i) s[i] = static_cast<int16_t>(3000 * (t + 1) * std::sin((first + i) * 0.15));
    };
    return recipe;
}

// Counts what the decoder reads and checks it never asks past the window.
class CountingReader : public MediaReader {
public:
    explicit CountingReader(std::unique_ptr<MediaReader> inner) : inner_(std::move(inner)) {}
    int Read(uint8_t* out, int n) override {
        const int got = inner_->Read(out, n);
        if (got > 0) bytes += got;
        // Any read that leaves the position past the window's size marks the window as overrun.
        if (inner_->Position() > inner_->Size()) outside = true;
        return got;
    }
    bool Seek(int64_t p) override {
        // A seek before 0 or past the end is recorded even when the inner reader refuses it.
        if (p < 0 || p > inner_->Size()) outside = true;
        return inner_->Seek(p);
    }
    int64_t Position() const override { return inner_->Position(); }
    int64_t Size() const override { return inner_->Size(); }
    // The counters are static because the decoder owns and destroys the reader, and the test reads
    // them after that; each run resets them.
    static inline int64_t bytes = 0;
    static inline bool outside = false;

private:
    std::unique_ptr<MediaReader> inner_;
};

class MediaDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test runs from sharing a file.
        const std::string movie = Scratch(("media_movie_" + std::to_string(::getpid()) + ".avi").c_str());
        ASSERT_TRUE(EncodeMovie(movie, TestMovie()));
        bytes = ReadAll(movie);
        ASSERT_GT(bytes.size(), 1000u);
        // The movie between two blocks of other bytes, as in a pack.
        pack = Scratch(("media_pack_" + std::to_string(::getpid()) + ".bin").c_str());
        std::ofstream out(pack, std::ios::binary);
        // 4096 bytes of 0xEE on each side, so a window starting at 4096 with the movie's length
        // covers exactly the movie.
        const std::vector<char> sentinel(4096, '\xEE');
        out.write(sentinel.data(), 4096);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(sentinel.data(), 4096);
        // Only the packed copy stays on disk; the movie's bytes remain in memory in bytes.
        std::remove(movie.c_str());
    }
    void TearDown() override { std::remove(pack.c_str()); }

    std::vector<uint8_t> bytes;
    std::string pack;
};

TEST_F(MediaDecoderTest, DecodesEveryFrameInsideItsWindowWithTheChosenTrack) {
    std::vector<double> levels;
    // Track 7 does not exist among the three, so it is expected to play track 0.
    for (int track : {0, 2, 7}) {
        CountingReader::bytes = 0;
        CountingReader::outside = false;
        auto window = FileWindowReader::Open(pack, 4096, static_cast<int64_t>(bytes.size()));
        ASSERT_NE(window, nullptr);
        auto d = MediaDecoder::Open(std::make_unique<CountingReader>(std::move(window)), MediaKind::Movie, track, true,
                                    22050);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Width(), 64);
        EXPECT_EQ(d->Height(), 48);
        EXPECT_EQ(d->FrameCount(), 8);
        EXPECT_NEAR(d->FrameRate(), 10.0, 0.01);
        EXPECT_EQ(d->AudioStreamCount(), 3);
        EXPECT_EQ(d->AudioTrack(), track == 7 ? 0 : track);  // a missing track falls back to the first
        std::vector<uint8_t> px(64 * 48 * 4);
        std::vector<int16_t> all, some;
        int frames = 0;
        while (d->NextFrame(px.data(), 64 * 4)) {
            // The middle of the picture holds the frame's grey (MPEG-4 loses a little).
            EXPECT_NEAR(px[(24 * 64 + 32) * 4 + 1], 20 * frames + 40, 6) << frames;
            ++frames;
            d->TakeAudio(&some);
            all.insert(all.end(), some.begin(), some.end());
        }
        // Sound decoded while flushing after the last picture is collected here.
        d->TakeAudio(&some);
        all.insert(all.end(), some.begin(), some.end());
        EXPECT_EQ(frames, 8);
        EXPECT_FALSE(CountingReader::outside);
        // Reading at most twice the movie's size bounds how much FFmpeg may reread while seeking.
        EXPECT_LE(CountingReader::bytes, static_cast<int64_t>(bytes.size()) * 2);
        double sum = 0;
        for (int16_t s : all) sum += double(s) * s;
        ASSERT_FALSE(all.empty());
        // The track's level is the root of the mean square of all its samples.
        levels.push_back(std::sqrt(sum / all.size()));
    }
    EXPECT_NEAR(levels[1] / levels[0], 3.0, 0.1);
    // Track 7 fell back to track 0, so its level matches track 0's.
    EXPECT_NEAR(levels[2] / levels[0], 1.0, 0.05);
}

TEST_F(MediaDecoderTest, SoundOnlyDecoding) {
    // Without video, DecodeAudio drives the reading; sound track 1 is chosen.
    auto d = MediaDecoder::Open(std::make_unique<MemoryReader>(bytes.data(), bytes.size()), MediaKind::Movie, 1, false,
                                44100);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->HasVideo());
    size_t frames = 0;
    std::vector<int16_t> s;
    // Loops until the stream is spent and nothing waits.
    while (d->DecodeAudio(4096)) {
        d->TakeAudio(&s);
        frames += s.size() / 2;
    }
    // 0.8 s resampled to 44100 Hz.
    EXPECT_NEAR(static_cast<double>(frames), 0.8 * 44100, 200);
}

TEST_F(MediaDecoderTest, DamagedInputIsRefusedOrEndsEarly) {
    // Windows that do not fit the file are refused before any decoding.
    EXPECT_EQ(FileWindowReader::Open(pack, 4096, static_cast<int64_t>(bytes.size()) + 8192), nullptr);
    EXPECT_EQ(FileWindowReader::Open(pack, -1, 10), nullptr);
    EXPECT_EQ(FileWindowReader::Open(Scratch("none.bin"), 0, -1), nullptr);
    // Not a movie at all.
    const std::vector<uint8_t> junk(5000, 0xEE);
    EXPECT_EQ(MediaDecoder::Open(std::make_unique<MemoryReader>(junk.data(), junk.size()), MediaKind::Movie, 0, true,
                                 22050),
              nullptr);
    // A length of zero gives the decoder no bytes at all.
    EXPECT_EQ(MediaDecoder::Open(std::make_unique<MemoryReader>(junk.data(), 0), MediaKind::Movie, 0, true, 22050),
              nullptr);
    // Cut short or scribbled over: whatever opens ends without a fault.
    std::vector<uint8_t> damaged = bytes;
    // Every 97th byte from 600 on is flipped, which leaves the start of the file intact so it may
    // still open.
    for (size_t i = 600; i < damaged.size(); i += 97) damaged[i] ^= 0x5A;
    // Cutting at 300 bytes may leave too little to open, which the loop skips.
    for (size_t cut : {size_t{300}, bytes.size() / 2, bytes.size()}) {
        auto d =
            MediaDecoder::Open(std::make_unique<MemoryReader>(damaged.data(), cut), MediaKind::Movie, 0, true, 22050);
        if (!d) continue;
        std::vector<uint8_t> px(static_cast<size_t>(d->Width()) * d->Height() * 4);
        int frames = 0;
        while (frames < 100 && d->NextFrame(px.data(), d->Width() * 4)) ++frames;
        EXPECT_LT(frames, 100);
    }
}

// A plain 16-bit mono PCM wave of one second of a tone.
std::vector<uint8_t> ToneWave() {
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back(static_cast<uint8_t>(v)); w.push_back(static_cast<uint8_t>(v >> 8)); };
    // 22050 mono frames at 22050 Hz make one second.
    const uint32_t frames = 22050;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: the 36 header bytes that follow plus 2
    // bytes for each frame.
    u32(36 + frames * 2);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    // The byte rate is 22050 frames × 2 bytes; block align 2 and 16 bits follow.
    u32(44100);
    u16(2);
    u16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
    return w;
}

// Every "FMP4" tag (the stream's handler and its picture format) renamed, so the video is another codec.
std::vector<uint8_t> WithVideoTag(std::vector<uint8_t> movie, const char* tag) {
    // Every match is replaced, so both the handler tag and the picture format change together.
    for (size_t i = 0; i + 4 <= movie.size(); ++i)
        if (std::memcmp(&movie[i], "FMP4", 4) == 0) std::memcpy(&movie[i], tag, 4);
    return movie;
}

TEST_F(MediaDecoderTest, EachKindOpensOnlyItsOwnContainersAndCodecs) {
    const std::vector<uint8_t> wave = ToneWave();
    const std::vector<uint8_t> motionJpeg = WithVideoTag(bytes, "MJPG");
    const struct {
        const char* what;
        const std::vector<uint8_t>& data;
        MediaKind kind;
        bool opens;
    } cases[] = {
        {"our movie as a movie", bytes, MediaKind::Movie, true},
        {"our movie as music", bytes, MediaKind::Music, false},
        {"a wave as music", wave, MediaKind::Music, true},
        {"a wave as a movie", wave, MediaKind::Movie, false},
        {"an AVI of another video codec", motionJpeg, MediaKind::Movie, false},
    };
    for (const auto& c : cases) {
        auto d = MediaDecoder::Open(std::make_unique<MemoryReader>(c.data.data(), c.data.size()), c.kind, 0,
                                    c.kind == MediaKind::Movie, 22050);
        EXPECT_EQ(d != nullptr, c.opens) << c.what;
    }
}

}  // namespace
}  // namespace plat
