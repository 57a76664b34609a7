// The wave decoders: good files, damaged files, and the record's format rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/core/audio/WaveLoad.h"
#include "platform/bytes/ByteIO.h"

namespace kes {
namespace {

// The defaults describe a valid mono 16-bit PCM wave at 22050 Hz with 64 data bytes; each test
// case changes one field.
struct WaveSpec {
    uint16_t tag = 1, channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t dataBytes = 64;
    int64_t dataSizeField = -1;  // -1: the real size
    // When set, a LIST chunk holding only its INFO tag comes before the format chunk, and the
    // decoder must skip it.
    bool listChunk = false;
    bool extensible = false;  // WAVE_FORMAT_EXTENSIBLE, tag as its sub-format
};

// Builds a wave in memory: RIFF header, optional LIST, format chunk, then a data chunk filled with
// 0, 1, 2, ...; the defaults give 12 + 24 + 8 + 64 = 108 bytes.
std::vector<uint8_t> MakeWave(const WaveSpec& s) {
    plat::ByteWriter w;
    w.Bytes("RIFF", 4);
    w.U32(0);
    w.Bytes("WAVE", 4);
    if (s.listChunk) {
        w.Bytes("LIST", 4);
        w.U32(4);
        w.Bytes("INFO", 4);
    }
    w.Bytes("fmt ", 4);
    // 40 = 16 base bytes + 2 for the extension size + 22 of extension (valid bits 2, channel mask
    // 4, sub-format 16).
    w.U32(s.extensible ? 40 : 16);
    w.U16(s.extensible ? 0xFFFE : s.tag);
    w.U16(s.channels);
    w.U32(s.rate);
    // For the defaults 22050 × 1 × 16 / 8 = 44100 bytes per second, and a block of 2 bytes.
    w.U32(s.rate * s.channels * s.bits / 8);
    w.U16(static_cast<uint16_t>(s.channels * s.bits / 8));
    w.U16(s.bits);
    if (s.extensible) {
        w.U16(22);
        w.U16(s.bits);
        w.U32(4);  // front centre
        // The tag fills the first two bytes of the 16-byte sub-format and the fixed 14-byte table
        // fills the rest, so only the tag differs between the PCM and float cases.
        w.U16(s.tag);
        const uint8_t guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        w.Bytes(guid, sizeof guid);
    }
    w.Bytes("data", 4);
    // Only the data chunk's size field can be made to lie; the RIFF size is always patched to the
    // real length.
    w.U32(s.dataSizeField < 0 ? s.dataBytes : static_cast<uint32_t>(s.dataSizeField));
    for (uint32_t i = 0; i < s.dataBytes; ++i) w.U8(static_cast<uint8_t>(i));
    // Patched at offset 4 once the length is known: the total minus the 8 bytes of the RIFF
    // header.
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    return w.Data();
}

TEST(WaveLoad, DecodesGoodAndRefusesDamagedWaves) {
    struct Case {
        const char* what;
        WaveSpec recipe;
        size_t cut;  // bytes cut from the end
        int32_t result;
    };
    WaveSpec good;
    WaveSpec list = good;
    list.listChunk = true;
    WaveSpec stereo8 = good;
    stereo8.channels = 2;
    stereo8.bits = 8;
    WaveSpec past = good;
    past.dataSizeField = 100000;
    WaveSpec adpcm = good;
    adpcm.tag = 2;
    WaveSpec noChannels = good;
    noChannels.channels = 0;
    WaveSpec noRate = good;
    noRate.rate = 0;
    WaveSpec extensiblePcm = good;
    extensiblePcm.extensible = true;
    WaveSpec extensibleFloat = extensiblePcm;
    extensibleFloat.tag = 3;
    // In the 108-byte default file, cutting 10 leaves 54 of the 64 sample bytes, and cutting 64 +
    // 8 + 10 = 82 leaves 26: the 12-byte RIFF header, the 8-byte format header and 6 of its 16
    // bytes.
    const Case cases[] = {
        {"mono 16-bit", good, 0, 0},
        {"a LIST chunk before the format", list, 0, 0},
        {"stereo 8-bit", stereo8, 0, 0},
        {"truncated in the samples", good, 10, qv::kWaveDataShort},
        {"truncated in the format", good, 64 + 8 + 10, qv::kWaveCannotRead},
        {"data size past the file", past, 0, qv::kWaveDataShort},
        {"not PCM", adpcm, 0, qv::kWaveNotWave},
        {"zero channels", noChannels, 0, qv::kWaveNotWave},
        {"zero rate", noRate, 0, qv::kWaveNotWave},
        {"extensible PCM", extensiblePcm, 0, 0},
        {"extensible float", extensibleFloat, 0, qv::kWaveNotWave},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = MakeWave(c.recipe);
        // The cut comes after the RIFF size was patched, so the header still claims the uncut
        // length.
        bytes.resize(bytes.size() - c.cut);
        WaveData wave;
        EXPECT_EQ(DecodeWave(bytes.data(), bytes.size(), &wave), c.result) << c.what;
        if (c.result == 0) {
            // A good wave keeps exactly the data chunk's bytes, whatever its format.
            EXPECT_EQ(wave.samples.size(), c.recipe.dataBytes) << c.what;
        }
    }
    WaveData wave;
    // No input at all counts as not a wave, not as unreadable.
    EXPECT_EQ(DecodeWave(nullptr, 0, &wave), qv::kWaveNotWave);
    EXPECT_EQ(DecodeWaveFile("/nonexistent/folder/none.wav", &wave), qv::kWaveCannotOpen);
}

// Builds a record: a 64-byte name, five 32-bit header words with the size field third, a 16-byte
// format, the 16-bit mark, then the sample bytes; with 40 samples that is 64 + 20 + 16 + 2 + 40 =
// 142 bytes.
std::vector<uint8_t> MakeRecord(uint16_t mark, uint32_t bytes, uint32_t sizeField, uint16_t channels = 2) {
    plat::ByteWriter w;
    // The rest of the array is zero, so the name is terminated within its 64 bytes.
    char name[64] = "engine";
    w.Bytes(name, 64);
    w.U32(20);
    w.U32(0xE2);
    w.U32(sizeField);
    w.U32(0);
    w.U32(0);
    w.U16(1);
    w.U16(channels);
    w.U32(44100);
    w.U32(44100u * 2 * channels);
    w.U16(static_cast<uint16_t>(2 * channels));
    w.U16(16);
    w.U16(mark);
    for (uint32_t i = 0; i < bytes; ++i) w.U8(1);
    return w.Data();
}

TEST(WaveLoad, RecordFormatRuleAndDamage) {
    WaveData wave;
    size_t consumed = 0;
    auto marked = MakeRecord(18, 40, 40);
    // Mark 18 lets the record's own format stand, here stereo at 44100 Hz, and the whole record is
    // consumed.
    ASSERT_EQ(DecodeWaveRecord(marked.data(), marked.size(), &wave, &consumed), 0);
    EXPECT_EQ(consumed, marked.size());
    EXPECT_EQ(wave.name, "engine");
    EXPECT_EQ(wave.format.channels, 2);
    EXPECT_EQ(wave.format.samplesPerSec, 44100u);

    // Without the mark the samples play as mono 16-bit at 22100 Hz (not 22050).
    auto unmarked = MakeRecord(0, 40, 40);
    ASSERT_EQ(DecodeWaveRecord(unmarked.data(), unmarked.size(), &wave, &consumed), 0);
    EXPECT_EQ(wave.format.channels, 1);
    EXPECT_EQ(wave.format.samplesPerSec, 22100u);
    // 22100 Hz × 2 bytes per mono 16-bit frame = 44200.
    EXPECT_EQ(wave.format.avgBytesPerSec, 44200u);
    EXPECT_EQ(wave.format.blockAlign, 2);

    auto past = MakeRecord(18, 40, 41);
    // A size field of 41 against 40 sample bytes runs past the record and fails with 1.
    EXPECT_EQ(DecodeWaveRecord(past.data(), past.size(), &wave, &consumed), 1);
    auto noChannels = MakeRecord(18, 40, 40, 0);
    EXPECT_EQ(DecodeWaveRecord(noChannels.data(), noChannels.size(), &wave, &consumed), 1);
    // 101 bytes stop one byte short of the 102-byte header that ends with the mark, so even the
    // header is incomplete.
    EXPECT_EQ(DecodeWaveRecord(marked.data(), 101, &wave, &consumed), 1);
}

}  // namespace
}  // namespace kes
