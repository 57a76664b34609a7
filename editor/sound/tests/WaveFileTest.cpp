/*
 * Tests the RIFF wave reader and writer, the wave record kept in plug-ins, and sound buffers made
 * from a parsed wave. Two builders make wave files in memory: Wav writes plain PCM with a chunk to
 * skip before "fmt ", and WavExtensible writes a WAVE_FORMAT_EXTENSIBLE head with each checked
 * field settable. The reader table runs both through ParseWave and checks its result codes. The
 * record tests check the byte layout at fixed offsets and a byte-identical rewrite, and the file
 * test goes through disk, including a symbolic link and a missing folder.
 */
#include "editor/sound/SoundSystem.h"
#include "editor/sound/WaveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// A PCM wave at 22050 Hz whose "fmt " chunk declares fmtSize bytes; the "data" chunk declares
// declared bytes but holds dataBytes, so a larger declared size gives a short data chunk.
std::vector<uint8_t> Wav(uint16_t channels, uint16_t bits, uint32_t dataBytes, uint32_t declared, uint16_t fmtSize = 16,
                         uint16_t tag = 1, bool withData = true) {
    plat::ByteWriter w;
    w.Bytes("RIFF", 4);
    w.U32(0);
    w.Bytes("WAVE", 4);
    // The chunk declares 3 bytes but 4 follow: the reader must skip 3 plus the pad byte of an odd
    // size, 4 in all, to land on "fmt ".
    w.Bytes("LIST", 4);  // a chunk to step over
    w.U32(3);
    w.Bytes("abc\0", 4);
    w.Bytes("fmt ", 4);
    w.U32(fmtSize);
    const size_t start = w.Size();
    w.U16(tag);
    w.U16(channels);
    w.U32(22050);
    w.U32(22050u * channels * bits / 8);
    w.U16(static_cast<uint16_t>(channels * bits / 8));
    w.U16(bits);
    while (w.Size() - start < fmtSize) w.U8(0);
    if (withData) {
        w.Bytes("data", 4);
        w.U32(declared);
        for (uint32_t i = 0; i < dataBytes; ++i) w.U8(static_cast<uint8_t>(i));
    }
    // The RIFF size counts everything after its own 8-byte header.
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    return w.Take();
}

// WAVE_FORMAT_EXTENSIBLE: the 18-byte head, then valid bits, speaker mask and the sub-format GUID, whose
// first two bytes name the encoding (1 = PCM, 3 = float).
std::vector<uint8_t> WavExtensible(uint16_t bits, uint16_t validBits, uint16_t subFormat, uint16_t extra = 22,
                                   uint32_t fmtSize = 40, uint8_t guidTail = 0x71) {
    plat::ByteWriter w;
    w.Bytes("RIFF", 4);
    w.U32(0);
    w.Bytes("WAVE", 4);
    w.Bytes("fmt ", 4);
    w.U32(fmtSize);
    const size_t start = w.Size();
    // The format tag marking the extensible layout.
    w.U16(0xFFFE);
    w.U16(2);
    w.U32(44100);
    w.U32(44100u * 2 * bits / 8);
    w.U16(static_cast<uint16_t>(2 * bits / 8));
    w.U16(bits);
    // The extra-size field, which the reader requires to be at least 22.
    w.U16(extra);
    w.U16(validBits);
    w.U32(3);  // front left and right
    w.U16(subFormat);
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, guidTail};
    w.Bytes(rest, sizeof rest);
    while (w.Size() - start < fmtSize) w.U8(0);
    w.Bytes("data", 4);
    w.U32(8);
    for (uint8_t i = 0; i < 8; ++i) w.U8(i);
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    std::vector<uint8_t> bytes = w.Take();
    // 20 is the 12-byte RIFF head plus the 8-byte chunk head, so the cut removes the format bytes
    // past the declared fmtSize.
    if (fmtSize < 40) {
        // A format chunk that says it is shorter than the extensible head: the head's tail is cut out.
        bytes.erase(bytes.begin() + 20 + fmtSize, bytes.begin() + 20 + 40);
        // Only the low byte of the RIFF size is patched; these files are small enough for that
        // byte to hold the whole size.
        bytes[4] = static_cast<uint8_t>(bytes.size() - 8);
    }
    return bytes;
}

// Both the 14-byte format and the extensible format declared at 18 bytes fall below what the
// reader needs (16 and 40), the 24-bit extensible PCM passes the sub-format check but fails the
// 8-or-16-bit check, and valid bits may be fewer than the stored bits but never more.
TEST(WaveFile, ReaderTable) {
    struct Row {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t result;
    } rows[] = {
        {"16-bit stereo", Wav(2, 16, 40, 40), 0},
        {"8-bit mono", Wav(1, 8, 5, 5), 0},
        {"fmt of 14 bytes", Wav(1, 16, 4, 4, 14), qv::kWaveNotWave},
        {"not PCM", Wav(1, 16, 4, 4, 18, 2), qv::kWaveNotWave},
        {"no data chunk", Wav(1, 16, 0, 0, 16, 1, false), qv::kWaveNotWave},
        {"data shorter than declared", Wav(1, 16, 4, 400), qv::kWaveDataShort},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, qv::kWaveNotWave},
        {"extensible PCM 16-bit", WavExtensible(16, 16, 1), 0},
        {"extensible PCM 8-bit", WavExtensible(8, 8, 1), 0},
        {"extensible PCM of 12 valid bits in 16", WavExtensible(16, 12, 1), 0},
        {"extensible PCM 24-bit", WavExtensible(24, 24, 1), qv::kWaveNotWave},
        {"extensible float", WavExtensible(16, 16, 3), qv::kWaveNotWave},
        {"extensible GUID not PCM's", WavExtensible(16, 16, 1, 22, 40, 0x72), qv::kWaveNotWave},
        {"extensible with an extra size below 22", WavExtensible(16, 16, 1, 20), qv::kWaveNotWave},
        {"extensible with more valid bits than stored", WavExtensible(16, 17, 1), qv::kWaveNotWave},
        {"extensible format chunk of 18 bytes", WavExtensible(16, 16, 1, 22, 18), qv::kWaveNotWave},
    };
    for (const Row& r : rows) {
        qv::WaveData wave;
        EXPECT_EQ(qv::ParseWave(r.bytes.data(), r.bytes.size(), &wave), r.result) << r.label;
        if (r.result == 0) {
            EXPECT_EQ(wave.format.formatTag, 1) << r.label;  // stored as plain PCM
        }
    }
    // An extensible head cut inside its GUID: the file ends there.
    std::vector<uint8_t> cut = WavExtensible(16, 16, 1);
    // 50 bytes keep the 18-byte head, valid bits and speaker mask (24 bytes) plus 6 GUID bytes;
    // the chunk still declares 40, so the format is found, but taking the 16 GUID bytes fails and
    // the reader reports kWaveCannotRead.
    cut.resize(20 + 30);
    qv::WaveData wave;
    EXPECT_EQ(qv::ParseWave(cut.data(), cut.size(), &wave), qv::kWaveCannotRead);
}

TEST(WaveFile, RecordRoundTripKeepsSamplesAndEndsAtTheRecord) {
    qv::WaveData wave;
    auto bytes = Wav(2, 16, 40, 40);
    ASSERT_EQ(qv::ParseWave(bytes.data(), bytes.size(), &wave), 0);
    wave.name = "engine.idle";
    plat::ByteWriter out;
    qv::WriteWaveRecord(out, wave);
    // 102 is the record head: 64 name bytes, 20 description bytes and 18 format bytes, followed
    // here by the 40 sample bytes.
    ASSERT_EQ(out.Size(), 102u + 40);
    EXPECT_EQ(plat::LoadU32(out.Data().data() + 64), 20u);
    // 0xE2 is the default description flags of WaveData.
    EXPECT_EQ(plat::LoadU32(out.Data().data() + 68), 0xE2u);
    EXPECT_EQ(plat::LoadU32(out.Data().data() + 72), 40u);
    EXPECT_EQ(plat::LoadU32(out.Data().data() + 80), 0u);  // the pointer bytes
    // Four bytes past the record show that the reader stops at the record's end.
    out.U32(0x99);
    plat::ByteReader in(out.Data().data(), out.Size());
    qv::WaveData back;
    ASSERT_EQ(qv::ReadWaveRecord(in, &back), 0);
    EXPECT_EQ(in.Remaining(), 4u);
    EXPECT_EQ(back.samples, wave.samples);
    EXPECT_EQ(back.name, "engine.idle");
    EXPECT_EQ(back.format.channels, 2);

    std::vector<uint8_t> bad = out.Data();
    // A byte count far beyond what remains makes the reader fail with 1 instead of taking bytes
    // past the buffer.
    plat::StoreU32(bad.data() + 72, 0x7FFFFFFF);
    plat::ByteReader badIn(bad.data(), bad.size());
    EXPECT_EQ(qv::ReadWaveRecord(badIn, &back), 1);
}

// The record as the game's sound loader reads it, field by field at its offsets: name[64] zero-terminated,
// the 20-byte description {20, flags, data bytes, 0, unused}, WAVEFORMATEX whose last field is 18, then
// the samples. A record without that 18 would play as mono 16-bit at 22100 Hz in the game.
TEST(WaveFile, RecordHasTheLayoutTheGameReads) {
    qv::WaveData wave;
    auto bytes = Wav(2, 16, 8, 8);
    ASSERT_EQ(qv::ParseWave(bytes.data(), bytes.size(), &wave), 0);
    // 70 characters exceed the 64-byte field: 63 are kept and the last byte is the terminating
    // zero.
    wave.name = std::string(70, 'n');  // longer than the field: cut, still terminated
    plat::ByteWriter out;
    qv::WriteWaveRecord(out, wave);
    const std::vector<uint8_t>& r = out.Data();
    ASSERT_EQ(r.size(), 102u + 8);
    for (size_t i = 0; i < 63; ++i) ASSERT_EQ(r[i], 'n') << i;
    EXPECT_EQ(r[63], 0) << "zero-terminated within 64 bytes";
    struct Field {
        size_t offset, size;
        uint32_t value;
        const char* what;
    };
    // 88200 bytes per second is 22050 Hz times 2 channels times 2 bytes, and a block align of 4 is
    // one stereo frame of 16-bit samples.
    for (const Field& f : {Field{64, 4, 20, "description size"}, Field{68, 4, 0xE2, "description flags"},
                           Field{72, 4, 8, "data bytes"}, Field{76, 4, 0, "reserved"},
                           Field{84, 2, 1, "format tag PCM"}, Field{86, 2, 2, "channels"},
                           Field{88, 4, 22050, "samples per second"}, Field{92, 4, 88200, "bytes per second"},
                           Field{96, 2, 4, "block align"}, Field{98, 2, 16, "bits per sample"},
                           Field{100, 2, 18, "cbSize: the format is taken as stored"}}) {
        const uint32_t got = f.size == 4 ? plat::LoadU32(&r[f.offset]) : plat::LoadU16(&r[f.offset]);
        EXPECT_EQ(got, f.value) << f.what << " at " << f.offset;
    }
    // The samples come right after the 102-byte head; Wav wrote byte i as i.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(r[102 + i], i) << "sample byte " << i;

    // The editor reads the mark as a PCM format without extra bytes, and writes the same bytes again.
    plat::ByteReader in(r.data(), r.size());
    qv::WaveData back;
    ASSERT_EQ(qv::ReadWaveRecord(in, &back), 0);
    // Read back, the mark 18 becomes an extra size of 0, and writing again puts the mark back, so
    // the bytes match.
    EXPECT_EQ(back.format.extraSize, 0);
    EXPECT_EQ(back.format.samplesPerSec, 22050u);
    plat::ByteWriter again;
    qv::WriteWaveRecord(again, back);
    EXPECT_EQ(again.Data(), r);
}

TEST(WaveFile, FileNameAndWriteReadBack) {
    // The process id keeps the folder apart from other runs of the test.
    auto dir = std::filesystem::temp_directory_path() / ("qv_wave_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    qv::WaveData wave;
    auto bytes = Wav(1, 8, 7, 7);
    ASSERT_EQ(qv::ParseWave(bytes.data(), bytes.size(), &wave), 0);
    const std::string path = (dir / "engine.idle.wav").string();
    ASSERT_EQ(qv::WriteWaveFile(path, wave), 0);
    qv::WaveData back;
    ASSERT_EQ(qv::ReadWaveFile(path, &back), 0);
    // The name is the file's base name with only the last extension taken off.
    EXPECT_EQ(back.name, "engine.idle");
    EXPECT_EQ(back.samples, wave.samples);
    EXPECT_EQ(qv::ReadWaveFile((dir / "missing.wav").string(), &back), qv::kWaveCannotOpen);
    // Written under a name that is a link, the file the link names takes the wave and the link stays.
    const auto mine = dir / "mine.wav";
    { std::ofstream(mine) << "the user's"; }
    std::filesystem::create_symlink(mine, dir / "link.wav");
    // Writing through the link replaces the contents of the file it names, and the link itself
    // stays a link.
    ASSERT_EQ(qv::WriteWaveFile((dir / "link.wav").string(), wave), 0);
    ASSERT_EQ(qv::ReadWaveFile(mine.string(), &back), 0);
    EXPECT_EQ(back.samples, wave.samples);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
    // A path in a folder that does not exist fails with kWaveCannotWrite.
    EXPECT_EQ(qv::WriteWaveFile((dir / "no such folder" / "a.wav").string(), wave), qv::kWaveCannotWrite);
    std::filesystem::remove_all(dir);
}

TEST(SoundSystem, BuffersKeepTheirSamplesWithOrWithoutADevice) {
    qv::SoundSystem sound;
    qv::WaveData wave;
    auto bytes = Wav(1, 16, 64, 64);
    ASSERT_EQ(qv::ParseWave(bytes.data(), bytes.size(), &wave), 0);
    auto buffer = sound.Make(wave);
    EXPECT_EQ(buffer->Data().samples, wave.samples);
    // A buffer keeps its samples whether or not a sound device exists, and it is playable only
    // when one does.
    EXPECT_EQ(buffer->Playable(), sound.HasDevice());
    EXPECT_EQ(buffer->Play(true), 0);
    EXPECT_EQ(buffer->SetVolume(0), 0);
    // Play, SetVolume and Stop return 0 with or without a device, and after SetVolume(0) the gain
    // is 1.0.
    EXPECT_FLOAT_EQ(buffer->Gain(), 1.0f);
    EXPECT_EQ(buffer->Stop(), 0);
}

}  // namespace
