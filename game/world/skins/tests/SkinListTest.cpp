/*
 * Tests SkinList with a renderer that records the textures it creates, masks and releases, and
 * that frees each picture it is handed, as the list expects a texture to do. Bmp builds BMP bytes
 * in memory. Each test gets its own temporary folder and image heap, with texture detail set to
 * full size. The cases cover folder scanning with broken files, naming across lists, texture size
 * following the detail setting together with the mask, and an empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/config/Config.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/image/tests/PictureBuilder.h"
#include "game/core/render/RenderInterface.h"
#include "game/world/skins/SkinList.h"
#include "tools/packtool/PackWriter.h"

namespace kes {
namespace {

namespace fs = std::filesystem;

// Records what the list asks of the renderer; pictures are freed as a texture would free them.
class RecordingRender : public RenderInterface {
public:
    struct Made {
        std::string name;
        uint32_t width;
        uint32_t maskWidth = 0;
    };
    // Handles are positions in made counted from 1, so the first texture gets handle 1 and 0 never
    // names a texture.
    int32_t CreateTextureFromImage(const char* name, ImageRecord* image, uint32_t* out, uint32_t) override {
        made.push_back({name, image->width});
        FreeImage(image);
        *out = static_cast<uint32_t>(made.size());
        return 0;
    }
    int32_t UpdateTexture(uint32_t handle, ImageRecord* image, uint32_t) override {
        // The mask's width is stored on the texture it was applied to, so a test can check that
        // the mask and the picture share a size.
        if (handle >= 1 && handle <= made.size() && image) made[handle - 1].maskWidth = image->width;
        FreeImage(image);
        return 0;
    }
    int32_t ReleaseTexture(uint32_t handle) override {
        released.push_back(handle);
        return 0;
    }
    std::vector<Made> made;
    std::vector<uint32_t> released;
};

// Builds a square BMP of the given depth. Palettised depths get a grey table with entry 1
// replaced. The pixel bytes run from seed in steps of 7, so different seeds give different pixel
// data.
std::vector<uint8_t> Bmp(uint16_t bits, int side, uint8_t seed) {
    test::Picture p;
    p.width = side;
    p.height = side;
    p.bits = bits;
    if (bits <= 8) p.table = test::GreyTable(false), p.table[1] = 0x00FF0000;
    for (size_t i = 0; i < test::RowBytes(p) * side; ++i) p.rowsTopDown.push_back(uint8_t(seed + i * 7));
    return test::BmpFile(p);
}

// Drops the four-letter prefix and parses the rest, so "Skin12" gives 12.
uint32_t SkinNumber(const char* name) { return uint32_t(std::stoul(std::string(name).substr(4))); }

class SkinListTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateImageHeap();
        dir_ = fs::path(::testing::TempDir()) /
               ("skins_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Skins" / "Rider");
        g_Config.textureDetail = 1;
    }
    void TearDown() override {
        FreeLoadCache();
        fs::remove_all(dir_);
    }
    void Write(const fs::path& p, const std::vector<uint8_t>& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    fs::path dir_;
    RecordingRender render_;
};

TEST_F(SkinListTest, AFolderGivesItsReadablePicturesAndSkipsBrokenOnes) {
    const fs::path folder = dir_ / "Skins" / "Rider";
    Write(folder / "a.bmp", Bmp(24, 4, 1));
    Write(folder / "B.BMP", Bmp(8, 4, 2));
    Write(folder / "c.bmp", Bmp(16, 8, 3));
    auto broken = Bmp(24, 4, 4);
    // Cut to 40 bytes so that the file cannot load as a picture.
    broken.resize(40);
    Write(folder / "d.bmp", broken);
    Write(folder / "e.bmp", Bmp(24, 3, 5));  // an odd side has no half-size level
    Write(folder / "notes.txt", {1, 2});
    SkinList list(&render_, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(list.AddFolder(folder.string()), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Three of the five BMP files survive: a, B with its upper-case extension, and c.
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_NE(log.find("d.bmp skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("e.bmp skipped"), std::string::npos) << log;
    EXPECT_EQ(list.AddFolder((dir_ / "missing").string()), -1);
    // Checksums tell the skins apart and find them again.
    EXPECT_NE(list.GetChecksum(0), list.GetChecksum(1));
    EXPECT_EQ(list.FindChecksum(list.GetChecksum(2)), 2u);
    EXPECT_EQ(list.FindChecksum(0x12345678u), 0u);
}

TEST_F(SkinListTest, NamesCountOnAcrossLists) {
    const fs::path folder = dir_ / "Skins" / "Rider";
    Write(folder / "a.bmp", Bmp(24, 4, 1));
    Write(folder / "b.bmp", Bmp(24, 4, 2));
    SkinList first(&render_, nullptr);
    first.AddFolder(folder.string());
    fs::remove(folder / "b.bmp");
    SkinList second(&render_, nullptr);
    second.AddFolder(folder.string());
    ASSERT_EQ(first.Count(), 2u);
    ASSERT_EQ(second.Count(), 1u);
    // Numbers are compared with the first name because other tests may already have advanced the
    // shared counter.
    const uint32_t base = SkinNumber(first.Name(0));
    EXPECT_EQ(SkinNumber(first.Name(1)), base + 1);
    EXPECT_EQ(SkinNumber(second.Name(0)), base + 2);
}

TEST_F(SkinListTest, TexturesFollowTheDetailSettingWithTheMask) {
    std::string error;
    const std::string pack = (dir_ / "data.pak").string();
    ASSERT_TRUE(tools::WritePack(pack,
                                 {{"BIKES\\TEXTURES\\BIKET01.BMP", Bmp(24, 8, 1), false},
                                  {"BIKES\\TEXTURES\\bike-a.bmp", Bmp(8, 8, 9), false}},
                                 &error))
        << error;
    // The pack holds an 8-pixel 24-bit skin and an 8-pixel 8-bit mask. BIKET02 is not in it, so
    // adding it fails.
    ASSERT_EQ(MakeLoadCache(pack.c_str()), 1);
    SkinList list(&render_, "BIKES\\TEXTURES\\bike-a.bmp");
    EXPECT_EQ(list.AddFromPack("BIKES\\TEXTURES\\BIKET01.BMP"), 0);
    EXPECT_EQ(list.AddFromPack("BIKES\\TEXTURES\\BIKET02.BMP"), -1);
    ASSERT_EQ(list.Count(), 1u);
    const uint32_t full = list.GetTexture(0);
    ASSERT_NE(full, 0u);
    EXPECT_EQ(list.GetTexture(0), full) << "made once";
    ASSERT_EQ(render_.made.size(), 1u);
    // At detail 1, both the picture and the mask are at the full 8 pixels.
    EXPECT_EQ(render_.made[0].width, 8u);
    EXPECT_EQ(render_.made[0].maskWidth, 8u);
    EXPECT_EQ(render_.made[0].name, list.Name(0));
    g_Config.textureDetail = 0;
    // Detail 0 releases handle 1 and builds a new texture from the 4-pixel half, masked with the
    // half mask.
    const uint32_t half = list.GetTexture(0);
    EXPECT_EQ(render_.released, std::vector<uint32_t>{full});
    ASSERT_EQ(render_.made.size(), 2u);
    EXPECT_EQ(render_.made[1].width, 4u);
    EXPECT_EQ(render_.made[1].maskWidth, 4u);
    list.Clear();
    // Clear releases only the live half texture, because the full one was already released when
    // the size changed.
    EXPECT_EQ(render_.released, (std::vector<uint32_t>{full, half}));
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(SkinListTest, AnEmptyListGivesNoTexture) {
    SkinList list(&render_, nullptr);
    // FindChecksum gives 0 on an empty list, and 0 is still out of range, so no texture is
    // created.
    EXPECT_EQ(list.GetTexture(list.FindChecksum(7)), 0u);
    EXPECT_EQ(list.GetTexture(5), 0u);
    EXPECT_EQ(list.GetChecksum(0), 0u);
    EXPECT_TRUE(render_.made.empty());
}

}  // namespace
}  // namespace kes
