/*
 * Exercises TextureTable against small generated bitmaps written to a per-test temporary folder,
 * with the editor message box replaced by a hook that records each caption and text. The cases
 * cover the size warnings, the file search order, the byte layout of records and their refusal
 * when damaged, reference counting and the revision counter.
 */
#include "editor/texture/TextureTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/msgbox/EditorMessageBox.h"
#include "editor/texture/tests/BmpBytes.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sys/Env.h"

namespace {

namespace fs = std::filesystem;

// For 8 bits or fewer, a table of 1 << bits grey entries follows the head, with i * 0x010101
// repeating i in each colour byte. Then come row * h bytes of a varying pattern.
std::vector<uint8_t> Bmp(int w, int h, int bits) {
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
    plat::ByteWriter out;
    const uint32_t row = qv::test::WriteBmpHead(out, w, h, bits, entries);
    for (uint32_t i = 0; i < entries; ++i) out.U32(i * 0x010101u);
    for (uint32_t i = 0; i < row * static_cast<uint32_t>(h); ++i) out.U8(static_cast<uint8_t>(i * 31 + 7));
    return out.Take();
}

class TextureTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process and the test, so runs and tests do not share
        // files; the hook answers Ok so no box waits.
        dir_ = fs::temp_directory_path() / ("qv_tex_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        qv::SetEditorMessageHook([this](const qv::EditorMessage& m) {
            messages.push_back(m.caption + "|" + m.text);
            return qv::MessageAnswer::Ok;
        });
    }
    void TearDown() override {
        qv::SetEditorMessageHook(nullptr);
        fs::remove_all(dir_);
    }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).string();
    }
    fs::path dir_;
    std::vector<std::string> messages;
    qv::TextureTable table;
};

TEST_F(TextureTableTest, ChecksWarnButStillCreate) {
    // Each expected message is the first check that fails: 512 x 512 fails width before square,
    // and 64 x 512 fails height.
    struct Row {
        int w, h;
        const char* message;
    } rows[] = {{128, 64, "Not square !"},
                {192, 192, "Not power of 2 !"},
                {512, 512, "Width greater than 256 !"},
                {64, 512, "Height greater than 256 !"},
                {64, 64, nullptr}};
    for (const Row& r : rows) {
        messages.clear();
        uint32_t handle = 0;
        std::string file = Put("t" + std::to_string(r.w) + "x" + std::to_string(r.h) + ".bmp", Bmp(r.w, r.h, 8));
        // Every size is still listed; the message names the texture by the file path given, since
        // AddFromFile lists it under that path.
        ASSERT_EQ(table.AddFromFile(file, &handle), 0);
        EXPECT_NE(handle, 0u);
        if (r.message) {
            EXPECT_EQ(messages, (std::vector<std::string>{"Texture Error !|Texture : " + file + "\n\n" + r.message}));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
}

TEST_F(TextureTableTest, FindingFiles) {
    Put("stone.bmp", Bmp(8, 8, 24));
    Put("stone.tga", Bmp(8, 8, 24));
    uint32_t h = 0;
    // One has no dot and the other resolves to a file without the .bmp extension, so both give an
    // error code.
    EXPECT_NE(table.AddFromFile((dir_ / "stone").string(), &h), 0);
    EXPECT_NE(table.AddFromFile((dir_ / "stone.tga").string(), &h), 0);
    EXPECT_EQ(table.AddFromFile((dir_ / "STONE.BMP").string(), &h), 0);
    uint32_t again = 0;
    // Find compares the listed path without regard to case, so this is the same entry with a
    // second reference.
    EXPECT_EQ(table.AddFromFile((dir_ / "stone.BMP").string(), &again), 0);
    EXPECT_EQ(again, h);  // the same name in another case is the same texture
    EXPECT_EQ(table.References(h), 2u);
    setenv("D3DPATH", dir_.c_str(), 1);
    // This is found through D3DPATH but listed as Stone.bmp, a new name, so a second entry
    // appears.
    EXPECT_EQ(table.AddFromFile("Stone.bmp", &again), 0);
    unsetenv("D3DPATH");
    EXPECT_EQ(table.LiveCount(), 2u);
}

TEST_F(TextureTableTest, RendererFoldersFromTheRegistryAreSearchedLast) {
    // Sets GRAVELON_REGISTRY to a path in the test folder and reloads the environment before any
    // registry use.
    setenv("GRAVELON_REGISTRY", (dir_ / "registry").c_str(), 1);
    plat::ReloadEnv();
    fs::create_directories(dir_ / "renderer" / "D3DIM" / "Media");
    fs::create_directories(dir_ / "renderer" / "maps");
    std::ofstream(dir_ / "renderer" / "D3DIM" / "Media" / "Leaf.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(Bmp(8, 8, 24).data()), static_cast<std::streamsize>(Bmp(8, 8, 24).size()));
    std::ofstream(dir_ / "renderer" / "maps" / "bark.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(Bmp(4, 4, 8).data()), static_cast<std::streamsize>(Bmp(4, 4, 8).size()));
    qv::TextureTable table;
    uint32_t h = 0;
    EXPECT_NE(table.AddFromFile("leaf.bmp", &h), 0) << "no registry value: not found";

    // The value as the registry keeps a text: with its terminating zero.
    const std::string folder = (dir_ / "renderer").string();
    std::vector<uint8_t> text(folder.begin(), folder.end());
    text.push_back(0);
    ASSERT_EQ(plat::RegistryStore::Default().SetValue(plat::RegKeyPath(plat::kHKeyLocalMachine, qv::kRendererKey),
                                                      qv::kRendererValue, plat::REG_SZ, text),
              plat::RegStatus::Ok);
    // The file is stored as Leaf.bmp and found as leaf.bmp in D3DIM\Media.
    EXPECT_EQ(table.AddFromFile("leaf.bmp", &h), 0) << "the renderer's media folder";
    EXPECT_EQ(table.Get(h)->colour.header.width, 8);
    EXPECT_NE(table.AddFromFile("bark.bmp", &h), 0) << "the texture path is empty";
    // The texture path goes between the renderer folder and the name, giving
    // renderer\MAPS\bark.bmp, which matches the maps folder.
    qv::SetTexturePath("MAPS\\");
    EXPECT_EQ(table.AddFromFile("bark.bmp", &h), 0) << "renderer folder, texture path, name";
    qv::SetTexturePath("");
    EXPECT_NE(table.AddFromFile("stone.bmp", &h), 0);
    unsetenv("GRAVELON_REGISTRY");
    plat::ReloadEnv();
}

TEST_F(TextureTableTest, RecordsRoundTripForSmallWidthsAndDepths) {
    // Widths 1 to 8 at 1 and 4 bits cover rows shorter than one byte and the bit and nibble order
    // of the widening.
    for (int bits : {1, 4, 8, 24}) {
        for (int w : {1, 2, 4, 8}) {
            qv::TextureTable source;
            uint32_t h = 0;
            ASSERT_EQ(source.AddFromFile(Put("r.bmp", Bmp(w, w, bits)), &h), 0) << bits << " " << w;
            plat::ByteWriter out;
            ASSERT_EQ(source.WriteRecord(h, out), 0);
            // Four extra bytes after the record show whether ReadRecord stops at the record's end.
            out.U32(0xDEADBEEF);
            qv::TextureTable target;
            plat::ByteReader in(out.Data().data(), out.Size());
            uint32_t read = 0;
            ASSERT_EQ(target.ReadRecord(in, &read), 0) << bits << " " << w;
            EXPECT_EQ(in.Remaining(), 4u) << bits << " " << w;  // the reader stops at the record's end
            plat::ByteWriter again;
            target.WriteRecord(read, again);
            // Rewriting the read entry must give the original record byte for byte.
            EXPECT_EQ(again.Data(), std::vector<uint8_t>(out.Data().begin(), out.Data().end() - 4));
            // 1- and 4-bit images are kept as 8 bits, so the record has a full colour table.
            EXPECT_EQ(target.Get(read)->colour.header.bitCount, bits <= 8 ? 8 : bits);
        }
    }
}

TEST_F(TextureTableTest, AlphaRecordForAListedTextureIsSkippedWhole) {
    uint32_t h = 0;
    ASSERT_EQ(table.AddFromFile(Put("c.bmp", Bmp(8, 8, 24)), &h), 0);
    ASSERT_EQ(table.SetAlphaFromFile(h, Put("a.bmp", Bmp(8, 8, 8))), 0);
    plat::ByteWriter out;
    table.WriteRecord(h, out);
    EXPECT_EQ(plat::LoadU32(out.Data().data()), qv::kRecordColourAlpha);
    out.U32(0x01020304);
    plat::ByteReader in(out.Data().data(), out.Size());
    uint32_t again = 0;
    // The name is listed and already has an alpha, so both bitmaps are skipped and the reference
    // count rises to 2.
    ASSERT_EQ(table.ReadRecord(in, &again), 0);
    EXPECT_EQ(again, h);
    EXPECT_EQ(in.Remaining(), 4u);
    EXPECT_EQ(table.References(h), 2u);
}

TEST_F(TextureTableTest, DamagedRecordsAreRefused) {
    uint32_t h = 0;
    ASSERT_EQ(table.AddFromFile(Put("c.bmp", Bmp(4, 4, 24)), &h), 0);
    plat::ByteWriter good;
    table.WriteRecord(h, good);
    const std::vector<uint8_t> bytes = good.Data();
    // Offsets into a 4 x 4 24-bit record: the kind is at 0 and the name at 4 to 131. The header
    // follows, with its size at 132, width at 136, bit count at 146, compression at 148 and image
    // size at 152. An image size of 0x10000000 is far above the 48 bytes needed plus 4 KiB, so the
    // header check refuses it.
    struct Row {
        const char* label;
        size_t at;
        uint32_t value;
    } rows[] = {{"kind", 0, 0x12345678},         {"header size", 132, 41},     {"width", 136, 0},
                {"huge width", 136, 0x7FFFFFFF}, {"bit count", 146, 3},       {"compressed", 148, 1},
                {"image size beyond the record", 152, 0x10000000}};
    for (const Row& r : rows) {
        std::vector<uint8_t> bad = bytes;
        if (std::string(r.label) == "bit count")
            plat::StoreU16(bad.data() + r.at, static_cast<uint16_t>(r.value));
        else
            plat::StoreU32(bad.data() + r.at, r.value);
        qv::TextureTable fresh;
        plat::ByteReader in(bad.data(), bad.size());
        uint32_t got = 0;
        EXPECT_EQ(fresh.ReadRecord(in, &got), 1) << r.label;
        EXPECT_EQ(fresh.LiveCount(), 0u) << r.label;
    }
    // The record is 4 + 128 + 40 + 48 = 220 bytes. Cuts inside the kind, the name and the header
    // fail on the reader, and 219 bytes fail ReadDib's room check.
    for (size_t cut : {size_t{3}, size_t{100}, size_t{150}, bytes.size() - 1}) {
        qv::TextureTable fresh;
        plat::ByteReader in(bytes.data(), cut);
        uint32_t got = 0;
        EXPECT_EQ(fresh.ReadRecord(in, &got), 1) << cut;
    }
}

TEST_F(TextureTableTest, LastReferenceFreesTheEntry) {
    uint32_t h = 0;
    table.AddFromFile(Put("c.bmp", Bmp(4, 4, 24)), &h);
    // With two references, the first Release leaves the entry and the second empties its slot.
    table.AddRef(h);
    table.Release(h);
    EXPECT_NE(table.Get(h), nullptr);
    table.Release(h);
    EXPECT_EQ(table.Get(h), nullptr);
}

// Whoever keeps a copy of a texture's pixels (the display) knows from the revision when to make it
// again: a texture that takes the handle of a removed one, and every change of a listed one, give a
// revision not seen before.
TEST_F(TextureTableTest, EveryNewOrChangedEntryHasANewRevision) {
    uint32_t red = 0, blue = 0;
    table.AddFromFile(Put("red.bmp", Bmp(4, 4, 24)), &red);
    const uint64_t first = table.Get(red)->revision;
    table.Release(red);
    table.AddFromFile(Put("blue.bmp", Bmp(4, 4, 24)), &blue);
    // Releasing the only reference empties slot 1, which Insert fills first.
    ASSERT_EQ(blue, red) << "the freed handle is taken again";
    std::vector<uint64_t> seen = {first, table.Get(blue)->revision};
    table.SetAlphaFromFile(blue, Put("alpha.bmp", Bmp(4, 4, 8)));
    seen.push_back(table.Get(blue)->revision);
    table.RemoveAlpha(blue);
    seen.push_back(table.Get(blue)->revision);
    qv::Dib again = table.Get(blue)->colour;
    // Whichever entry this call changes or adds, its revision comes from the table's single
    // counter, so it exceeds the earlier ones.
    table.AddFromMemory("blue.bmp", again, &blue);
    seen.push_back(table.Get(blue)->revision);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << i;
}

}  // namespace
