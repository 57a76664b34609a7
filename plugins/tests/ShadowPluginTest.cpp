/*
 * Tests a plug-in that loads a 512x512 8-bit grey bitmap as map1, keeps a level-adjusted copy as
 * map2, and stores both in the world's LMAP chunk. A fixture registers one plug-in instance with
 * the fixture's editor. Each test drives that instance through panel clicks, scripted file answers
 * and direct chunk calls. It then checks the maps, status lines, message boxes and saved bytes. A
 * file answer must be scripted before the click that opens the dialog.
 */
#include "plugins/shadow/ShadowPlugin.h"

#include "PluginKit.h"
#include "common/stream/MemoryStream.h"

namespace qvtest {
namespace {

class ShadowTest : public PluginFixture {
protected:
    void Register() override {
        plugin = std::make_unique<qv::ShadowPlugin>();
        ASSERT_EQ(editor->RegisterPlugin(ModuleOf(plugin.get()), plugin.get()), 0);
    }
    // The base teardown runs before the plug-in is destroyed, so the raw pointer given to
    // RegisterPlugin stays valid while the editor is torn down.
    void TearDown() override {
        PluginFixture::TearDown();
        plugin.reset();
    }
    std::unique_ptr<qv::ShadowPlugin> plugin;
};

TEST(ShadowLevels, SecondMapLevels) {
    // Inputs 0 and 1 both map to 70, 127 to 162 and 128 to 163, while 254 and 255 are left as they
    // are; on failure the message prints the input.
    const std::pair<int, int> table[] = {{0, 70}, {1, 70}, {127, 162}, {128, 163}, {254, 254}, {255, 255}};
    for (auto [g, v] : table) EXPECT_EQ(qv::AdjustedLevel(static_cast<uint8_t>(g)), v) << g;
}

TEST_F(ShadowTest, AMapLoadedThroughThePanelSurvivesSaveAndReopen) {
    plat::Dialog& d = Panel(0);
    EXPECT_FALSE(d.IsEnabled(1001));  // "Activate" first
    // Clicking 1007 is what enables 1001, the control that opens the file.
    d.UserClick(1007);
    EXPECT_TRUE(d.IsEnabled(1001));
    qv::Dib map = qv::GreyBitmap(512, 512, 128);
    map.pixels[0] = 0;
    map.pixels[1] = 255;
    WriteBitmap("light.bmp", map);
    // The scripted answer is consumed by the file dialog that the next click opens.
    plat::ScriptNextFiles({Path("light.bmp")});
    d.UserClick(1001);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ui->status, (std::vector<std::string>{"Opening image...", "Adjusting Levels...", "Ready"}));
    ASSERT_TRUE(plugin->map2.has_value());
    // Expected values follow the level table: pixel 0 was set to 0 and becomes 70, pixel 1 was 255
    // and stays, and pixel 2 keeps the fill of 128 and becomes 163.
    EXPECT_EQ(qv::BitmapPixel(*plugin->map2, 0, 0), 70u);
    EXPECT_EQ(qv::BitmapPixel(*plugin->map2, 1, 0), 255u);
    EXPECT_EQ(qv::BitmapPixel(*plugin->map2, 2, 0), 163u);
    ASSERT_EQ(editor->world.Save(Path("w.wld")), 0);
    // Both maps are written, each as a 40-byte header, 256 four-byte colour-table entries and
    // 512*512 one-byte pixels, after 12 further bytes.
    EXPECT_EQ(ChunkOf(ReadFile(Path("w.wld")), qv::FourCC("LMAP")).size(), 12u + 2 * (40 + 1024 + 512 * 512));

    // A fresh editor and plug-in start with no maps, so the maps checked below can only come from
    // the saved file.
    MakeEditor();
    EXPECT_FALSE(plugin->map1.has_value());
    ASSERT_EQ(editor->world.Open(Path("w.wld")), 0);
    EXPECT_EQ(plugin->activated, 1u);
    // map1 reads back as the unadjusted pixels, while map2 again carries the adjusted value.
    EXPECT_EQ(plugin->map1->pixels, map.pixels);
    EXPECT_EQ(qv::BitmapPixel(*plugin->map2, 2, 0), 163u);
}

TEST_F(ShadowTest, ARefusedFileKeepsTheMapsAlreadyThere) {
    plugin->map1 = qv::GreyBitmap(512, 512, 1);
    plugin->map2 = qv::GreyBitmap(512, 512, 2);
    plat::Dialog& d = Panel(0);
    d.UserClick(1007);
    // A 24-bit image of the right size, with its colour table removed and three bytes per pixel.
    qv::Dib wide = qv::GreyBitmap(512, 512, 0);
    wide.header.bitCount = 24;
    wide.colourTable.clear();
    wide.pixels.assign(512u * 512 * 3, 0);
    // The wrong depth and a width of 511 must both give the same error and leave the fill values 1
    // and 2 in place.
    for (const qv::Dib& bad : {wide, qv::GreyBitmap(511, 512, 0)}) {
        // Clearing first makes Boxes hold only this pass's message.
        plat::ClearMessagesShown();
        WriteBitmap("bad.bmp", bad);
        plat::ScriptNextFiles({Path("bad.bmp")});
        d.UserClick(1001);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Must be 512x512x256 grayscale BMP"});
        EXPECT_EQ(qv::BitmapPixel(*plugin->map1, 0, 0), 1u);
        EXPECT_EQ(qv::BitmapPixel(*plugin->map2, 0, 0), 2u);
    }
}

TEST_F(ShadowTest, WithoutMapsNoChunkAndDamagedChunksAreRefused) {
    // With neither map set, the plug-in reports no chunk and the saved world has no LMAP entry.
    EXPECT_EQ(plugin->HasChunk(), 0);
    ASSERT_EQ(editor->world.Save(Path("w.wld")), 0);
    EXPECT_TRUE(ChunkOf(ReadFile(Path("w.wld")), qv::FourCC("LMAP")).empty());

    plugin->map2 = qv::GreyBitmap(8, 8, 5);  // map 2 alone
    qv::MemoryStream out;
    uint32_t size = 0;
    ASSERT_EQ(plugin->SaveChunk(&out, &size), 0);
    // The reported size must match the bytes actually written.
    EXPECT_EQ(size, out.bytes().size());
    const std::vector<uint8_t> whole = out.bytes();
    EXPECT_EQ(whole[4], 0);  // no map 1
    qv::MemoryStream in(whole);
    ASSERT_EQ(plugin->LoadChunk(&in, size), 0);
    EXPECT_FALSE(plugin->map1.has_value());
    EXPECT_TRUE(plugin->map2.has_value());
    // Each truncation is passed with its own length, so the refusal comes from the chunk's
    // contents running short, not from a size mismatch.
    for (size_t cut : {size_t{2}, size_t{9}, size_t{60}, whole.size() - 1}) {
        qv::MemoryStream part(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        EXPECT_EQ(plugin->LoadChunk(&part, static_cast<uint32_t>(cut)), qv::Result(qv::kResultBadChunk)) << cut;
    }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(ShadowTest, ViewersShowTheMapsInWindowsSizedToThem) {
    qv::Dib map = qv::GreyBitmap(512, 512, 40);
    map.pixels[0] = 200;  // bottom left
    plugin->map1 = map;
    plugin->map2 = qv::GreyBitmap(512, 512, 90);
    plat::Dialog& d = Panel(0);
    d.UserClick(1007);
    ASSERT_TRUE(d.IsEnabled(1002));
    struct Seen {
        std::string title;
        int width = 0, height = 0;
        uint32_t bottomLeft = 0, topLeft = 0;
    } seen;
    // Runs inside the next dialog that opens; an ASSERT failure here returns only from the lambda.
    auto look = [&seen](plat::Dialog& v) {
        seen.title = v.Title();
        seen.width = v.Template().width;
        seen.height = v.Template().height;
        const plat::Bitmap* b = v.Image(100);
        ASSERT_NE(b, nullptr);
        // The DIB's first pixel, stored bottom-up, must appear at row 511 of the shown image: 200
        // shows as 0xFFC8C8C8, and the fill of 40 at row 0 as 0xFF282828.
        seen.bottomLeft = b->Pixel(0, 511);
        seen.topLeft = b->Pixel(0, 0);
    };
    plat::ScriptNextDialog(look);
    d.UserClick(1002);
    EXPECT_EQ(seen.title, "Shadow Bitmap Viewer");
    // The window template is the 512x512 map plus 10 in width and 30 in height.
    EXPECT_EQ(seen.width, 522);
    EXPECT_EQ(seen.height, 542);
    EXPECT_EQ(seen.bottomLeft, 0xFFC8C8C8u);
    EXPECT_EQ(seen.topLeft, 0xFF282828u);
    d.Show(1005, true);  // the hidden "View 2"
    plat::ScriptNextDialog(look);
    d.UserClick(1005);
    EXPECT_EQ(seen.title, "Shadow2 Bitmap Viewer");
    // The second viewer shows map2, whose fill of 90 is 0x5A.
    EXPECT_EQ(seen.topLeft, 0xFF5A5A5Au);
}

}  // namespace
}  // namespace qvtest
