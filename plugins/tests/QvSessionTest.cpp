// Whole editing sessions of the QV program, run headless from input scripts: each plug-in's panel
// is used through its controls, the world is saved, opened again in a new QV and saved once more;
// both files must carry the same chunks, with the values typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bytes/ByteIO.h"
#include "plugins/object/ObjectRecords.h"
#include "plugins/shared/ChunkBitmap.h"
#include "plugins/tests/WorldBytes.h"

namespace fs = std::filesystem;

namespace {

using qvtest::ChunkOf;
using qvtest::ReadFile;

class QvSession : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") / ("qvsession_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "plugins");
        const qv::Dib light = qv::GreyBitmap(512, 512, 128);
        const std::vector<uint8_t> bmp = qv::EncodeBmp(light);
        std::ofstream(dir / "light.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    }
    void TearDown() override {
        if (!HasFailure() && !std::getenv("KEEP_SESSION")) fs::remove_all(dir);
    }
    // The plug-in libraries QV finds in its plug-in folder; their toolbar commands are 8000, 8001 ...
    // in file-name order.
    void UsePlugins(std::initializer_list<const char*> names) {
        for (const char* name : names) fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    }
    void UseFivePlugins() { UsePlugins({"info.qv", "password.qv", "physics.qv", "shadow.qv", "texture.qv"}); }
    // Runs QV in the folder with the script; the exit status.
    int Run(const std::string& name, const std::string& script, const std::string& args = "") {
        std::ofstream(dir / (name + ".txt")) << script;
        const std::string command = "cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen "
            "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_FRAME_MS=20 "
            "GRAVELON_QUIT_AFTER_FRAMES=60 GRAVELON_INPUT=" + name + ".txt '" + QV_PROGRAM + "' --plugins plugins "
            "--screenshot '" + GRAVELON_BINARY_DIR + "/tests/qv_session_" + name + ".bmp' " + args + " > " + name + ".log 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream logFile(dir / (name + ".log"));
        log = std::string((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
    std::string log;
};

// The rows of the Info panel's track name field at 800 x 600, a name of two lines.
constexpr int kNameTop = 110, kNameBottom = 145;

// Pixel (x, y) of a 24-bit bottom-up BMP as 0xRRGGBB.
uint32_t Pixel(const std::vector<uint8_t>& bmp, int x, int y) {
    const uint32_t offset = plat::LoadU32(&bmp[10]);
    const int32_t w = plat::LoadI32(&bmp[18]), h = plat::LoadI32(&bmp[22]);
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const size_t at = offset + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3;
    return (uint32_t{bmp[at + 2]} << 16) | (uint32_t{bmp[at + 1]} << 8) | bmp[at];
}

TEST_F(QvSession, TheTextureBrowserShowsAndPicksThePluginsTextures) {
    UseFivePlugins();
    // A red overlay texture for Info; viewport 1 (top left) locked to the texture view through its
    // properties (popup command 40040), then Info chosen from the view's menu, then its texture clicked.
    qv::Dib red;
    red.header.width = red.header.height = 64;
    red.header.bitCount = 24;
    red.header.sizeImage = 64 * 64 * 3;
    for (int i = 0; i < 64 * 64; ++i) red.pixels.insert(red.pixels.end(), {0, 0, 255});
    const std::vector<uint8_t> bmp = qv::EncodeBmp(red);
    std::ofstream(dir / "red.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    const std::string script =
        "2 command 8000\n3 files " + (dir / "red.bmp").string() + "\n3 click 1009\n"
        "5 at 100 150\n5 popup 40040\n"
        "5 dialog select 1001 4\n5 dialog select 1007 0\n5 dialog click 1012\n5 dialog click 1\n"
        "5 mouse 1 down\n6 mouse 1 up\n"
        "8 popup 60006\n8 mouse 1 down\n9 mouse 1 up\n"
        "11 key F6 down\n12 key F6 up\n"  // the Select tool
        "13 at 15 65\n13 mouse 0 down\n14 mouse 0 up\n";
    ASSERT_EQ(Run("texture", script), 0) << log;
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_texture.bmp");
    ASSERT_GT(shot.size(), 54u) << log;
    // The thumbnail of the red texture sits at the top left of the locked viewport, in a red frame.
    int red_pixels = 0;
    for (int y = 40; y < 120; ++y)
        for (int x = 0; x < 80; ++x)
            if ((Pixel(shot, x, y) & 0xFF0000) >= 0xC00000 && (Pixel(shot, x, y) & 0xFFFF) < 0x4040) ++red_pixels;
    EXPECT_GT(red_pixels, 900) << log;
    // The clicked texture is selected: a red frame 4 pixels outside the thumbnail (right edge x 39),
    // with the background between them.
    int frame = 0;
    for (int y = 56; y < 80; ++y) frame += (Pixel(shot, 39, y) & 0xFF0000) >= 0xC00000 && (Pixel(shot, 37, y) & 0xFF0000) < 0x400000;
    EXPECT_EQ(frame, 24) << log;
}

TEST_F(QvSession, EveryPanelUsedSavedAndReopenedWithItsLock) {
    // Toolbar commands: 8000 Info, 8001 Password, 8002 Physics, 8003 Shadow, 8004 Texture (file-name order).
    UseFivePlugins();
    const std::string edit =
        "2 command 8000\n"
        "3 focus 1004\n3 type Red Hill\n"
        "4 focus 1011\n4 type 300\n"
        "5 click 1007\n"  // SuperCross
        "6 command 8002\n7 click 1009\n"
        "8 command 8003\n9 click 1007\n"
        "10 files " + (dir / "light.bmp").string() + "\n10 click 1001\n"
        "11 command 8001\n12 focus 1004\n12 type Secret\n"
        "13 files w.wld\n14 command 40094\n"
        "16 command 40018\n";
    ASSERT_EQ(Run("edit", edit), 0) << log;
    const std::vector<uint8_t> first = ReadFile(dir / "w.wld");
    ASSERT_FALSE(first.empty()) << log;
    const std::vector<uint8_t> tinf = ChunkOf(first, "TINF");
    ASSERT_GT(tinf.size(), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tinf[28])), "Red Hill");
    EXPECT_EQ(plat::LoadU32(&tinf[28 + 256 + 4 + 1]), 255u);  // sun red typed as 300
    EXPECT_EQ(plat::LoadU32(&tinf[24]), 1u);                   // SuperCross
    EXPECT_EQ(plat::LoadU32(&ChunkOf(first, "PHYS")[4]), 1u);  // tile maps
    EXPECT_EQ(ChunkOf(first, "LMAP").size(), 12u + 2 * (40 + 1024 + 512 * 512));
    EXPECT_EQ(ChunkOf(first, "-*..")[4], 255 - 'S');

    // Opened again with the right password and saved under another name: the same chunks.
    const std::string reopen = "1 dialog type 1044 Secret\n1 dialog click 1\n3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("reopen", reopen, "w.wld"), 0) << log;
    const std::vector<uint8_t> second = ReadFile(dir / "w2.wld");
    for (uint32_t tag : {qv::FourCC("TINF"), qv::FourCC("PHYS"), qv::FourCC("LMAP"), qv::FourCC("-*..")})
        EXPECT_EQ(ChunkOf(second, tag), ChunkOf(first, tag)) << std::hex << tag;

    // A wrong password: the world is refused and what is saved is a new world.
    const std::string wrong = "1 dialog type 1044 secret\n1 dialog click 1\n3 files w3.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("wrong", wrong, "w.wld"), 0) << log;
    EXPECT_NE(log.find("Wrong password"), std::string::npos) << log;
    const std::vector<uint8_t> third = ReadFile(dir / "w3.wld");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ChunkOf(third, "TINF")[28])), "A track");
    EXPECT_EQ(ChunkOf(third, "-*..")[4], 0);
}

// The instances of an "OBJT" chunk body: {x, y, scale, type, flags} each.
struct PlacedAt {
    float x, y, scale;
    uint32_t type, flags;
};
std::vector<PlacedAt> Instances(const std::vector<uint8_t>& objt) {
    size_t at = 8 + plat::LoadU32(&objt[4]);     // past the texture list
    at += 8 + plat::LoadU32(&objt[at + 4]) + 4;  // past the mesh list and the show word
    const uint32_t n = plat::LoadU32(&objt[at]);
    std::vector<PlacedAt> out;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = &objt[at + 4 + i * 60 + 4];
        out.push_back({plat::LoadF32(r), plat::LoadF32(r + 4), plat::LoadF32(r + 24), plat::LoadU32(r + 32), plat::LoadU32(r + 48)});
    }
    return out;
}

TEST_F(QvSession, ObjectsArePlacedSelectedWithTheMouseDeletedAndKept) {
    UsePlugins({"object.qv"});
    const std::vector<uint8_t> mesh = qv::MarkerMeshImage();
    std::ofstream(dir / "rock.jm5", std::ios::binary).write(reinterpret_cast<const char*>(mesh.data()), static_cast<std::streamsize>(mesh.size()));
    // Two rocks typed into place; viewport 1 turned to a top-down view of the world's middle
    // (500, 500), two pixels a unit, so the first rock (at the middle) lies under window pixel
    // (142, 181); the select tool (F6) picks it there and "Delete" removes it.
    const std::string edit =
        "2 command 8000\n3 files rock.jm5\n3 click 1000\n"
        "4 click 1004\n5 focus 1005\n5 type 500\n6 focus 1006\n6 type 500\n7 click 1023\n"
        "8 click 1004\n9 focus 1005\n9 type 440\n10 focus 1006\n10 type 560\n11 focus 1008\n11 type 2.5\n"
        "12 at 200 200\n12 popup 40054\n12 mouse 1 down\n13 mouse 1 up\n"
        "15 popup 40097\n15 mouse 1 down\n16 mouse 1 up\n"
        "18 key F6 down\n19 key F6 up\n"
        "20 at 142 181\n20 mouse 0 down\n21 mouse 0 up\n"
        "23 click 1020\n"
        "25 files w.wld\n26 command 40094\n28 command 40018\n";
    ASSERT_EQ(Run("objects", edit), 0) << log;
    const std::vector<uint8_t> first = ReadFile(dir / "w.wld");
    const std::vector<uint8_t> objt = ChunkOf(first, "OBJT");
    ASSERT_GT(objt.size(), 100u) << log;
    const std::vector<PlacedAt> placed = Instances(objt);
    ASSERT_EQ(placed.size(), 3u) << log;
    EXPECT_EQ(placed[0].x, -1500.0f);
    EXPECT_EQ(placed[2].x, 440.0f);
    EXPECT_EQ(placed[2].y, 560.0f);
    EXPECT_EQ(placed[2].scale, 2.5f);
    EXPECT_EQ(placed[2].type, 1u);
    EXPECT_EQ(placed[2].flags, 3u);  // not aligned, and the collision of its type

    const std::string reopen = "3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("objects_again", reopen, "w.wld"), 0) << log;
    EXPECT_EQ(ChunkOf(ReadFile(dir / "w2.wld"), "OBJT"), objt);
}

TEST_F(QvSession, AnAiTrackIsDrawnWithTheMouseEditedAndKept) {
    UsePlugins({"morvik.qv"});
    // Viewport 1 turned top-down at two pixels a unit; "Add Point" presses lay a loop of three nodes
    // (closed by pressing on the first again), "Set Start" takes the second, the select tool picks the
    // third, drags it 10 pixels right and gives it a top speed and a stunt.
    const std::string edit =
        "2 command 8000\n3 click 1001\n"
        "4 at 200 200\n4 popup 40054\n4 mouse 1 down\n5 mouse 1 up\n"
        "7 popup 40097\n7 mouse 1 down\n8 mouse 1 up\n"
        "10 key F6 down\n11 key F6 up\n"
        "12 click 1003\n"
        "13 at 100 100\n13 mouse 0 down\n14 mouse 0 up\n"
        "15 at 200 100\n15 mouse 0 down\n16 mouse 0 up\n"
        "17 at 150 180\n17 mouse 0 down\n18 mouse 0 up\n"
        "19 at 100 100\n19 mouse 0 down\n20 mouse 0 up\n"
        "21 click 1003\n22 click 1004\n"
        "23 at 200 100\n23 mouse 0 down\n24 mouse 0 up\n"
        "25 click 1004\n"
        "26 at 150 180\n26 mouse 0 down\n27 move 10 0\n28 move 0 0\n29 mouse 0 up\n"
        "31 focus 1006\n31 type 80\n32 click 1007\n"
        "34 files w.wld\n35 command 40094\n37 command 40018\n";
    ASSERT_EQ(Run("track", edit), 0) << log;
    const std::vector<uint8_t> aitk = ChunkOf(ReadFile(dir / "w.wld"), "AITK");
    ASSERT_EQ(aitk.size(), 12u + 3 * 64 + 4) << log;
    EXPECT_EQ(plat::LoadU32(&aitk[4]), 3u);
    EXPECT_EQ(plat::LoadU32(&aitk[8]), 1u);  // the start
    auto node = [&](int i) { return &aitk[12 + 64 * static_cast<size_t>(i) + 4]; };
    EXPECT_EQ(plat::LoadF32(node(1)) - plat::LoadF32(node(0)), 50.0f);
    EXPECT_EQ(plat::LoadF32(node(2)) - plat::LoadF32(node(0)), 30.0f);  // 25, then dragged by 5
    EXPECT_EQ(plat::LoadU32(node(2) + 56), 0u);                           // linked back to the first
    // Numbered from the start: 1 -> 2 -> 0; speed 80 and the stunt on the third.
    EXPECT_EQ(plat::LoadU32(node(2) + 52), 0x50010001u);
    EXPECT_EQ(plat::LoadU32(node(0) + 52) & 0xFF, 2u);
    // The panel is open at the end: the edge lines (dark green) and links (dark red) show in viewport 1.
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_track.bmp");
    ASSERT_GT(shot.size(), 54u);
    int green = 0, red = 0;
    for (int y = 60; y < 300; ++y)
        for (int x = 0; x < 280; ++x) {
            const uint32_t p = Pixel(shot, x, y);
            green += p == 0x007F00;
            red += p == 0x7F0000;
        }
    EXPECT_GT(green, 200) << log;
    EXPECT_GT(red, 100) << log;

    const std::string reopen = "3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("track_again", reopen, "w.wld"), 0) << log;
    EXPECT_EQ(ChunkOf(ReadFile(dir / "w2.wld"), "AITK"), aitk);
}

TEST_F(QvSession, ACameraAndItsZoneArePlacedWithTheMouseAndKept) {
    UsePlugins({"camera.qv"});
    // Viewport 1 top-down at two pixels a unit: a camera at window (100, 100), its zone pressed at
    // (60, 60) and dragged 40 pixels right and down, then its settings typed.
    const std::string edit =
        "2 command 8000\n3 click 1009\n"
        "4 at 200 200\n4 popup 40054\n4 mouse 1 down\n5 mouse 1 up\n"
        "7 popup 40097\n7 mouse 1 down\n8 mouse 1 up\n"
        "10 key F6 down\n11 key F6 up\n"
        "12 click 1008\n"
        "13 at 100 100\n13 mouse 0 down\n14 mouse 0 up\n"
        "15 at 60 60\n15 mouse 0 down\n16 move 40 40\n17 move 0 0\n18 mouse 0 up\n"
        "19 click 1008\n"
        "20 focus 1015\n20 type 25\n21 focus 1016\n21 type 0.5\n22 click 1024\n"
        "24 files w.wld\n25 command 40094\n27 command 40018\n";
    ASSERT_EQ(Run("camera", edit), 0) << log;
    const std::vector<uint8_t> camr = ChunkOf(ReadFile(dir / "w.wld"), "CAMR");
    ASSERT_EQ(camr.size(), 8u + 68) << log;
    const uint8_t* c = &camr[8];
    EXPECT_EQ(plat::LoadF32(c) - plat::LoadF32(c + 16), 20.0f);       // x - x1
    EXPECT_EQ(plat::LoadF32(c + 4) - plat::LoadF32(c + 20), 0.0f);    // y - y1
    EXPECT_EQ(plat::LoadF32(c + 24) - plat::LoadF32(c + 16), 20.0f);  // x2 - x1
    EXPECT_EQ(plat::LoadF32(c + 28) - plat::LoadF32(c + 20), 20.0f);  // y2 - y1
    EXPECT_EQ(plat::LoadF32(c + 8), 25.0f);                           // no landscape: z = Z inc
    EXPECT_EQ(plat::LoadF32(c + 12), 25.0f);
    EXPECT_EQ(plat::LoadF32(c + 32), 0.5f);
    EXPECT_EQ(plat::LoadU32(c + 40), 1u);
    EXPECT_EQ(plat::LoadF32(c + 60), 0.1f);
    EXPECT_EQ(plat::LoadF32(c + 64), 90.0f);
    // The selected camera's marker and zone show in red in viewport 1.
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_camera.bmp");
    ASSERT_GT(shot.size(), 54u);
    int red = 0;
    for (int y = 50; y < 300; ++y)
        for (int x = 0; x < 280; ++x) red += Pixel(shot, x, y) == 0xFF0000;
    EXPECT_GT(red, 100) << log;

    const std::string reopen = "3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("camera_again", reopen, "w.wld"), 0) << log;
    EXPECT_EQ(ChunkOf(ReadFile(dir / "w2.wld"), "CAMR"), camr);
}

TEST_F(QvSession, TheSkyIsLoadedPreviewedAndKept) {
    UsePlugins({"sky.qv"});
    qv::Dib dusk;
    dusk.header.width = dusk.header.height = 64;
    dusk.header.bitCount = 24;
    dusk.header.sizeImage = 64 * 64 * 3;
    for (int i = 0; i < 64 * 64; ++i) dusk.pixels.insert(dusk.pixels.end(), {0x6B, 0xB0, 0xF3});  // #f3b06b
    const std::vector<uint8_t> bmp = qv::EncodeBmp(dusk);
    std::ofstream(dir / "dusk.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    const std::string edit = "2 command 8000\n3 files dusk.bmp\n3 click 1001\n"
                             "6 files w.wld\n7 command 40094\n9 command 40018\n";
    ASSERT_EQ(Run("sky", edit), 0) << log;
    const std::vector<uint8_t> sky = ChunkOf(ReadFile(dir / "w.wld"), "SKY.");
    ASSERT_GT(sky.size(), 60u) << log;
    EXPECT_EQ(plat::LoadU32(&sky[0]), 100u);
    EXPECT_EQ(plat::LoadU32(&sky[8]), 0u);          // overhead: the loaded picture, texture 1
    EXPECT_EQ(plat::LoadU32(&sky[48 + 8]), 1u);     // one texture
    EXPECT_EQ(plat::LoadU32(&sky[4]), 0xFFFFFFFFu);  // no wall
    // The perspective viewports show the dusk picture behind the scene.
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_sky.bmp");
    ASSERT_GT(shot.size(), 54u);
    int dusky = 0;
    for (int y = 50; y < 570; y += 2)
        for (int x = 0; x < 570; x += 2) {
            const uint32_t p = Pixel(shot, x, y);
            dusky += ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) < 0xD0 && (p & 0xFF) < 0x90;
        }
    EXPECT_GT(dusky, 1000) << log;

    const std::string reopen = "3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("sky_again", reopen, "w.wld"), 0) << log;
    EXPECT_EQ(ChunkOf(ReadFile(dir / "w2.wld"), "SKY."), sky);
}

TEST_F(QvSession, SoundEmittersArePlacedSizedAndKept) {
    UsePlugins({"tessil.qv"});
    // A wave added; viewport 1 top-down at two pixels a unit; "Add" pressed at window (140, 180), the
    // inner radius dragged 10 rows, the outer from there 30 more; then the volume typed.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0};
    wav.insert(wav.end(), 8, 0x10);
    std::ofstream(dir / "bird.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    const std::string edit =
        "2 command 8000\n3 click 1001\n4 files bird.wav\n4 click 1003\n"
        "5 at 200 200\n5 popup 40054\n5 mouse 1 down\n6 mouse 1 up\n"
        "8 popup 40097\n8 mouse 1 down\n9 mouse 1 up\n"
        "11 key F6 down\n12 key F6 up\n"
        "13 click 1006\n"
        "14 at 140 180\n14 mouse 0 down\n15 move 0 10\n16 move 0 0\n17 mouse 0 up\n"
        "18 at 140 190\n18 mouse 0 down\n19 move 0 30\n20 move 0 0\n21 mouse 0 up\n"
        "22 click 1006\n23 focus 1010\n23 type 0.5\n"
        "25 files w.wld\n26 command 40094\n28 command 40018\n";
    ASSERT_EQ(Run("sound", edit), 0) << log;
    const std::vector<uint8_t> sndm = ChunkOf(ReadFile(dir / "w.wld"), "SNDM");
    ASSERT_GT(sndm.size(), 16u) << log;
    const size_t list = 8 + plat::LoadU32(&sndm[8]);
    EXPECT_EQ(plat::LoadU32(&sndm[12]), 1u);  // one wave
    ASSERT_EQ(plat::LoadU32(&sndm[4 + list]), 1u) << log;
    const uint8_t* e = &sndm[4 + list + 4];
    EXPECT_EQ(plat::LoadF32(e + 12), 10.0f);  // inner radius: the rows dragged
    EXPECT_EQ(plat::LoadF32(e + 16), 40.0f);  // outer: 10 + 30 rows from the centre
    EXPECT_EQ(plat::LoadF32(e + 24), 0.5f);
    EXPECT_EQ(plat::LoadU32(e + 48), 44100u);
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_sound.bmp");
    ASSERT_GT(shot.size(), 54u);
    int rings = 0;
    for (int y = 50; y < 300; ++y)
        for (int x = 0; x < 280; ++x) rings += Pixel(shot, x, y) == 0xFFFFFF || Pixel(shot, x, y) == 0x7F7F7F;
    EXPECT_GT(rings, 100) << log;

    const std::string reopen = "3 files w2.wld\n4 command 40094\n6 command 40018\n";
    ASSERT_EQ(Run("sound_again", reopen, "w.wld"), 0) << log;
    EXPECT_EQ(ChunkOf(ReadFile(dir / "w2.wld"), "SNDM"), sndm);
}

}  // namespace

// True when a 4-byte word of some chunk body (aligned within its chunk) holds an infinity or a NaN
// (0xFFFFFFFF, the usual "none" of an index, is let through); *where names the chunk and offset.
// The world's id (an integer drawn at random, in the info chunk after its empty texture list and its
// activated flag) may take any bits and is not looked at.
bool SavedNonFinite(const std::vector<uint8_t>& world, std::string* where) {
    constexpr size_t kInfoWorldId = 20;
    size_t at = 8;
    while (at + 8 <= world.size()) {
        const uint32_t size = plat::LoadU32(&world[at + 4]);
        if (at + 8 + size > world.size()) break;
        const bool info = std::memcmp(&world[at], "TINF", 4) == 0;
        for (size_t i = 0; i + 4 <= size; i += 4) {
            if (info && i == kInfoWorldId) continue;
            const uint32_t bits = plat::LoadU32(&world[at + 8 + i]);
            if ((bits & 0x7F800000u) == 0x7F800000u && bits != 0xFFFFFFFFu) {
                *where = std::string(reinterpret_cast<const char*>(&world[at]), 4) + " + " + std::to_string(i);
                return true;
            }
        }
        at += 8 + size;
    }
    return false;
}

TEST_F(QvSession, NumbersBeyondAFloatAreRefusedInEveryPanelAndNeverSaved) {
    // Toolbar commands: 8000 Camera, 8001 Info, 8002 Landscape, 8003 Object, 8004 Sound. Viewport 1 is
    // turned top-down and the select tool chosen, so that a click there places a camera or an emitter
    // (their fields take input only then). 1e39 is a number, but none a float can hold.
    UsePlugins({"camera.qv", "info.qv", "landscape.qv", "object.qv", "tessil.qv"});
    const std::string edit =
        "2 at 150 150\n2 popup 40097\n2 mouse 1 down\n3 mouse 1 up\n4 key F6 down\n5 key F6 up\n"
        "6 command 8000\n7 click 1009\n7 click 1008\n8 at 150 150\n8 mouse 0 down\n9 mouse 0 up\n"
        "12 focus 1015\n12 type 1e39\n"                                 // camera: Z inc
        "13 command 8001\n14 focus 1024\n14 type 1e39\n"                // info: sun intensity
        "15 command 8002\n16 click 1026\n17 focus 1027\n17 type 1e39\n"  // landscape: brush radius
        "18 dialog type 1001 1e39\n18 dialog click 1\n18 dialog close\n19 click 1032\n"  // the Size dialog
        "20 dialog type 1002 -1e9\n20 dialog click 1\n20 dialog close\n21 click 1032\n"
        "22 command 8003\n23 focus 1012\n23 type 1e39\n"                // object: rotation variance
        "24 command 8004\n25 click 1001\n25 click 1006\n26 at 120 120\n26 mouse 0 down\n27 mouse 0 up\n"
        "29 focus 1011\n29 type 1e39\n"                                 // sound: X
        "30 files w.wld\n30 command 40094\n32 command 40018\n";
    ASSERT_EQ(Run("beyond_float", edit), 0) << log;
    for (const char* refusal : {"Camera Plugin: Not a number: 1e39", "Info: Not a number: 1e39", "Landscape: Not a number: 1e39",
                                "Object: Not a number: 1e39", "Sound: Not a number: 1e39",
                                "New Landscape Size: Not a number: X Min 1e39",
                                "New Landscape Size: Every maximum must be greater than its minimum."})
        EXPECT_NE(log.find(refusal), std::string::npos) << refusal << "\n" << log;
    const std::vector<uint8_t> saved = ReadFile(dir / "w.wld");
    for (uint32_t tag : {qv::FourCC("CAMR"), qv::FourCC("TINF"), qv::FourCC("SLND"), qv::FourCC("OBJT"), qv::FourCC("SNDM")})
        EXPECT_FALSE(ChunkOf(saved, tag).empty()) << std::hex << tag << "\n" << log;
    std::string where;
    EXPECT_FALSE(SavedNonFinite(saved, &where)) << where;
}

TEST_F(QvSession, FilesTheLoadersCannotUseAreNamedWithTheReason) {
    // Toolbar commands: 8000 Landscape, 8001 Object, 8002 Sky, 8003 Sound. Each loader is given a file
    // that is no such file at all, one cut short, and one of the kind but unusable there.
    UsePlugins({"landscape.qv", "object.qv", "sky.qv", "tessil.qv"});
    auto write = [&](const char* name, std::vector<uint8_t> bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::string words = "these are words, not a picture, a mesh or a sound";
    for (const char* name : {"words.bmp", "words.jm5", "words.wav"}) write(name, {words.begin(), words.end()});
    qv::Dib oblong = qv::GreyBitmap(64, 48, 90);
    std::vector<uint8_t> bmp = qv::EncodeBmp(oblong);
    write("oblong.bmp", bmp);
    bmp.resize(300);
    write("cut.bmp", bmp);
    std::vector<uint8_t> mesh = qv::MarkerMeshImage();
    write("oblong.jm5", qv::EncodeBmp(oblong));  // a picture under a mesh's name
    mesh.resize(mesh.size() / 2);
    write("cut.jm5", mesh);
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 64, 0, 0, 0};
    wav.insert(wav.end(), 8, 0x10);
    write("cut.wav", wav);       // its data says 64 bytes, 8 follow
    wav[20] = 3;                 // floating-point samples
    wav[40] = 8;
    write("float.wav", wav);
    // A good displacement map after the bad ones: only then is giving up the landscape asked.
    write("good.bmp", qv::EncodeBmp(qv::GreyBitmap(721, 721, 100)));
    std::string edit = "2 command 8000\n";
    int frame = 3;
    auto step = [&](const std::string& what) { edit += std::to_string(frame++) + " " + what + "\n"; };
    auto load = [&](const char* file, int button) {
        edit += std::to_string(frame) + " files " + file + "\n" + std::to_string(frame) + " click " + std::to_string(button) + "\n";
        ++frame;
    };
    for (const char* file : {"words.bmp", "cut.bmp", "oblong.bmp"}) load(file, 1002);
    load("good.bmp", 1002);
    step("command 8001");
    for (const char* file : {"words.jm5", "cut.jm5", "oblong.jm5"}) load(file, 1000);
    step("command 8002");
    for (const char* file : {"words.bmp", "cut.bmp", "oblong.bmp"}) load(file, 1001);
    step("command 8003");
    step("click 1001");
    for (const char* file : {"words.wav", "cut.wav", "float.wav"}) load(file, 1003);
    edit += std::to_string(frame + 1) + " command 40018\n";
    ASSERT_EQ(Run("loaders", edit), 0) << log;

    const std::pair<const char*, const char*> boxes[] = {
        {"Error", "words.bmp\nis not a bitmap"}, {"Error", "cut.bmp\nis damaged, cut short"},
        {"Error", "oblong.bmp\nBitmap must be 721x721\nSelected bitmap is 64x48"},
        {"Load Mesh", "words.jm5\nis not an object mesh"}, {"Load Mesh", "cut.jm5\nis not an object mesh"},
        {"Load Mesh", "oblong.jm5\nis not an object mesh"},
        {"Load Texture", "words.bmp\nis not a bitmap"}, {"Load Texture", "cut.bmp\nis damaged, cut short"},
        {"Texture Error !: Texture", "oblong.bmp\n\nNot square !"},
        {"Load Wave", "words.wav\nis not a PCM wave file"}, {"Load Wave", "cut.wav\nis cut short"},
        {"Load Wave", "float.wav\nis not a PCM wave file"}};
    for (const auto& [caption, text] : boxes) {
        // Headless, a box shows as "caption: text" on the error stream; the file is named by its path.
        const std::string box = std::string(caption) + (caption[0] == 'T' ? " : " : ": ") + (dir / text).string();
        EXPECT_NE(log.find(box), std::string::npos) << box << "\n" << log;
    }
    // The question comes once, after the good map, not before the bad ones.
    const size_t erase = log.find("Erase Landscape ?");
    EXPECT_NE(erase, std::string::npos) << log;
    EXPECT_EQ(log.find("Erase Landscape ?", erase + 1), std::string::npos) << log;
    EXPECT_GT(erase, log.find("oblong.bmp\nBitmap must be")) << log;
}

// The chunks of a saved world, each with its 8-byte head, in file order.
std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& world) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 8; at + 8 <= world.size();) {
        const size_t end = at + 8 + plat::LoadU32(&world[at + 4]);
        if (end > world.size()) break;
        out.emplace_back(world.begin() + static_cast<long>(at), world.begin() + static_cast<long>(end));
        at = end;
    }
    return out;
}

TEST_F(QvSession, ExitAsksOnlyAfterAChangeAndAForeignChunkIsNamed) {
    UseFivePlugins();
    const std::string question = "The world has changes that are not saved.";
    ASSERT_EQ(Run("untouched", "3 command 40018\n"), 0) << log;
    EXPECT_EQ(log.find(question), std::string::npos) << log;
    ASSERT_EQ(Run("saved", "2 command 8000\n3 focus 1004\n3 type Red Hill\n4 files w.wld\n4 command 40094\n6 command 40018\n"), 0)
        << log;
    EXPECT_EQ(log.find(question), std::string::npos) << log;

    // The same world with its chunks in another order, as another program may write it: opened and
    // left, it is not changed.
    const std::vector<uint8_t> saved = ReadFile(dir / "w.wld");
    std::vector<std::vector<uint8_t>> chunks = Chunks(saved);
    ASSERT_GT(chunks.size(), 5u);
    std::reverse(chunks.begin() + 3, chunks.end());  // the editor's own three first, the plug-ins' reversed
    std::vector<uint8_t> reordered(saved.begin(), saved.begin() + 8);
    for (const auto& c : chunks) reordered.insert(reordered.end(), c.begin(), c.end());
    ASSERT_EQ(reordered.size(), saved.size());
    std::ofstream(dir / "other.wld", std::ios::binary).write(reinterpret_cast<const char*>(reordered.data()), static_cast<std::streamsize>(reordered.size()));
    ASSERT_EQ(Run("opened", "3 command 40018\n", "other.wld"), 0) << log;
    EXPECT_EQ(log.find("Open Error"), std::string::npos) << log;
    EXPECT_EQ(log.find(question), std::string::npos) << log;
    // A change asks (headless, the box's default answer quits).
    ASSERT_EQ(Run("changed", "2 command 8000\n3 focus 1004\n3 type Blue Hill\n5 command 40018\n", "other.wld"), 0) << log;
    EXPECT_NE(log.find(question), std::string::npos) << log;

    // A chunk no plug-in owns: the box keeps its words, the error stream names the chunk.
    std::vector<uint8_t> foreign = saved;
    const uint8_t extra[12] = {'W', 'A', 'T', 'R', 4, 0, 0, 0, 1, 2, 3, 4};
    foreign.insert(foreign.end(), std::begin(extra), std::end(extra));
    plat::StoreU32(&foreign[4], static_cast<uint32_t>(foreign.size() - 8));
    std::ofstream(dir / "foreign.wld", std::ios::binary).write(reinterpret_cast<const char*>(foreign.data()), static_cast<std::streamsize>(foreign.size()));
    ASSERT_EQ(Run("foreign", "3 command 40018\n", "foreign.wld"), 0) << log;
    EXPECT_NE(log.find("Security Breach: You are not allowed to edit this file!!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("no plug-in owns the chunk \"WATR\" at byte " + std::to_string(saved.size())), std::string::npos) << log;
}

// The viewports' insides at 800 x 600 (2 x 2 grid left of the panel, between toolbar and status bar).
struct Area {
    int left, top, right, bottom;
};
constexpr Area kViewportAreas[4] = {{4, 54, 281, 307}, {289, 54, 566, 307}, {4, 316, 281, 574}, {289, 316, 566, 574}};
// The colour of an empty view.
constexpr uint32_t kBackground = 0x3C4452;

TEST_F(QvSession, ANewWorldShowsFourNamedEmptyViewsUntilItIsChanged) {
    // Every plug-in is there, so each would draw its part of the new world (sky, bare ground).
    const char* names[] = {"camera", "info", "landscape", "morvik", "object", "password",
                           "physics", "shadow", "sky", "tessil", "texture"};
    for (const char* name : names) UsePlugins({(std::string(name) + ".qv").c_str()});
    ASSERT_EQ(Run("empty", "30 command 0\n"), 0) << log;
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_empty.bmp");
    ASSERT_GT(shot.size(), 54u) << log;
    for (const Area& a : kViewportAreas) {
        int background = 0, text = 0, other = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) {
                const uint32_t p = Pixel(shot, x, y);
                const bool light = (p >> 16) > 0x90 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) > 0x90;
                if (p == kBackground) ++background;
                else if (light) ++text;
                else ++other;
            }
        const int all = (a.right - a.left) * (a.bottom - a.top);
        EXPECT_GT(background, all * 97 / 100) << a.left << "," << a.top << " " << log;
        // The view's name, light on the background, in the middle rows and nowhere else.
        EXPECT_GT(text, 25) << a.left << "," << a.top;
        int midText = 0;
        const int mid = (a.top + a.bottom) / 2;
        for (int y = mid - 12; y < mid + 12; ++y)
            for (int x = a.left; x < a.right; ++x) {
                const uint32_t p = Pixel(shot, x, y);
                midText += (p >> 16) > 0x90 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) > 0x90;
            }
        EXPECT_EQ(midText, text) << a.left << "," << a.top;
        EXPECT_LT(other, all / 50) << a.left << "," << a.top;
    }
    // Once saved, the world is a world: the plug-ins draw it (the sky above the horizon).
    ASSERT_EQ(Run("empty_saved", "2 files w.wld\n3 command 40094\n"), 0) << log;
    const std::vector<uint8_t> saved = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_empty_saved.bmp");
    ASSERT_GT(saved.size(), 54u) << log;
    int background = 0, sky = 0;
    for (int y = 54; y < 307; ++y)
        for (int x = 4; x < 281; ++x) {
            const uint32_t p = Pixel(saved, x, y);
            background += p == kBackground;
            sky += (p & 0xFF) > 0xC0 && (p & 0xFF) > (p >> 16) + 0x20;
        }
    EXPECT_EQ(background, 0) << log;
    EXPECT_GT(sky, 5000) << log;
}

// How many pixels of an area of the screenshot `match`.
int Count(const std::vector<uint8_t>& shot, const Area& a, const std::function<bool(uint32_t)>& match) {
    int n = 0;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x) n += match(Pixel(shot, x, y));
    return n;
}
bool IsSky(uint32_t p) { return (p & 0xFF) > 0xC0 && (p & 0xFF) > (p >> 16) + 0x20; }

TEST_F(QvSession, AfterAResetOrAnActivationTheViewportsDrawTheWorldAndTakeTheMouseAtOnce) {
    UsePlugins({"landscape.qv", "sky.qv"});  // toolbar commands 8000 and 8001
    struct Case {
        const char* name;
        std::string script;
    };
    // A reset (File > Reset), the landscape's Activate (its erase question answered), and a reset
    // followed by a drag of the Rotate tool (F3) down across the top left viewport.
    const Case cases[] = {
        {"reset", "2 command 40001\n"},
        {"activate", "2 command 8000\n4 box ok\n4 press 1010\n"},
        {"reset_drag", "2 command 40001\n4 key F3 down\n5 key F3 up\n6 at 140 180\n6 mouse 0 down\n7 move 0 120\n8 move 0 0\n"
                       "9 mouse 0 up\n"},
    };
    std::vector<std::vector<uint8_t>> shots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(std::string("drawn_") + c.name, c.script), 0) << log;
        shots.push_back(ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_drawn_" + c.name + ".bmp"));
        ASSERT_GT(shots.back().size(), 54u) << log;
        for (const Area& a : kViewportAreas) {
            EXPECT_EQ(Count(shots.back(), a, [](uint32_t p) { return p == kBackground; }), 0) << a.left << "," << a.top << log;
        }
        // The sky above the horizon of the top views ("Front" and "Left").
        EXPECT_GT(Count(shots.back(), kViewportAreas[1], IsSky), 5000) << log;
    }
    // The drag turned the top left view and no other.
    const std::vector<uint8_t>& still = shots[0];
    const std::vector<uint8_t>& turned = shots[2];
    EXPECT_GT(Count(turned, kViewportAreas[0], IsSky) - Count(still, kViewportAreas[0], IsSky), 3000) << log;
    for (int i = 1; i < 4; ++i) {
        const Area& a = kViewportAreas[i];
        int differing = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) differing += Pixel(still, x, y) != Pixel(turned, x, y);
        EXPECT_EQ(differing, 0) << i;
    }
}

TEST_F(QvSession, EveryPanelIsPicturedAt800x600) {
    // Each plug-in's panel on its own, as a track maker first sees it; the pictures stay in the build
    // folder (tests/qv_session_panel_NAME.bmp) to be looked at.
    const char* names[] = {"camera", "info", "landscape", "morvik", "object", "password",
                           "physics", "shadow", "sky", "tessil", "texture"};
    for (const char* name : names) UsePlugins({(std::string(name) + ".qv").c_str()});
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string run = std::string("panel_") + names[i];
        ASSERT_EQ(Run(run, "2 command " + std::to_string(8000 + i) + "\n"), 0) << log;
        const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_" + run + ".bmp");
        ASSERT_GT(shot.size(), 54u) << run;
        EXPECT_EQ(plat::LoadI32(&shot[18]), 800);
        // The panel (right of x 571) shows bright text and frames on its dark ground.
        int bright = 0;
        for (int y = 60; y < 570; ++y)
            for (int x = 575; x < 795; ++x) bright += (Pixel(shot, x, y) & 0xFF) > 0xA0;
        EXPECT_GT(bright, 50) << run;
    }
}

// Red Valley, the editor's version of a default world, carries its name in the four languages in
// Windows-1252. QV shows it as its letters ("Vallée Rouge", the same pixels as the name typed in), takes
// an accented name typed in as the same bytes, refuses a name the code page cannot hold, and writes the
// world it opened and did not change byte for byte as it was.
TEST_F(QvSession, RedValleyShowsItsAccentedNameAndIsSavedUnchanged) {
    const char* names[] = {"camera", "info", "landscape", "morvik", "object", "password",
                           "physics", "shadow", "sky", "tessil", "texture"};
    for (const char* name : names) UsePlugins({(std::string(name) + ".qv").c_str()});
    const fs::path redValley = fs::path(GRAVELON_BINARY_DIR) / "content" / "EditorWorlds" / "redvalley.wld";
    fs::copy_file(redValley, dir / "redvalley.wld");
    const std::string frenchName = "Red Valley@Valle Rojo@Vall\xe9" "e Rouge@Rotes Tal";  // as the world keeps it
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&ChunkOf(ReadFile(redValley), "TINF")[28])), frenchName);

    // Opened, the Info panel shown (8001), saved under another name without a change.
    ASSERT_EQ(Run("redvalley", "2 command 8001\n4 files same.wld\n5 command 40094\n", "redvalley.wld"), 0) << log;
    EXPECT_EQ(ReadFile(dir / "same.wld"), ReadFile(redValley)) << log;

    // A new world: a Polish name is refused (its first letters are not in the code page), then the name
    // typed in UTF-8 as a keyboard gives it; and once more with a '?' where the accent was.
    const std::string typed = "Red Valley@Valle Rojo@Vall\xc3\xa9" "e Rouge@Rotes Tal";
    const std::string polish = "\xc5\x81\xc3\xb3" "d\xc5\xba";
    ASSERT_EQ(Run("redvalley_typed", "2 command 8001\n3 focus 1004\n3 type " + polish + "\n4 type " + typed +
                                         "\n5 files typed.wld\n6 command 40094\n"), 0) << log;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ChunkOf(ReadFile(dir / "typed.wld"), "TINF")[28])), frenchName) << log;
    ASSERT_EQ(Run("redvalley_marked", "2 command 8001\n3 focus 1004\n3 type Red Valley@Valle Rojo@Vall?e Rouge@Rotes Tal\n"), 0) << log;
    ASSERT_EQ(Run("redvalley_refused", "2 command 8001\n3 focus 1004\n3 type " + polish + "\n4 files refused.wld\n5 command 40094\n"), 0)
        << log;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ChunkOf(ReadFile(dir / "refused.wld"), "TINF")[28])), "A track") << log;

    // The name field's rows of the Info panel: the world's name looks exactly as the one typed in, and
    // not as the one with the '?'.
    auto nameRows = [](const std::string& run) {
        const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_" + run + ".bmp");
        std::vector<uint32_t> pixels;
        if (shot.size() < 54) return pixels;
        for (int y = kNameTop; y < kNameBottom; ++y)
            for (int x = 576; x < 795; ++x) pixels.push_back(Pixel(shot, x, y));
        return pixels;
    };
    // Pixels that differ by more than the rounding of blended grey levels.
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
                if (d > 8 || d < -8) {
                    ++count;
                    break;
                }
            }
        return count;
    };
    const std::vector<uint32_t> shown = nameRows("redvalley"), typedIn = nameRows("redvalley_typed"), marked = nameRows("redvalley_marked");
    ASSERT_EQ(shown.size(), typedIn.size());
    ASSERT_EQ(shown.size(), marked.size());
    EXPECT_EQ(differing(shown, typedIn), 0);
    EXPECT_GT(differing(shown, marked), 10);
    EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint32_t p) { return (p & 0xFF) > 0xA0; }), 100);
}

// The default worlds as the editor opens them: along the horizon of every viewport the hills stand
// against the sky, their picture's transparent sky showing the sky behind it and never a key colour.
TEST_F(QvSession, TheDefaultWorldsShowSkyAndHillsAlongTheHorizonWithoutMagenta) {
    const char* names[] = {"camera", "info", "landscape", "morvik", "object", "password",
                           "physics", "shadow", "sky", "tessil", "texture"};
    for (const char* name : names) UsePlugins({(std::string(name) + ".qv").c_str()});
    for (const char* world : {"redvalley", "pineridge"}) {
        const std::string file = std::string(world) + ".wld";
        fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "content" / "EditorWorlds" / file, dir / file);
        const std::string run = std::string("horizon_") + world;
        ASSERT_EQ(Run(run, "", file), 0) << log;
        const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_session_" + run + ".bmp");
        ASSERT_GT(shot.size(), 54u) << run;
        const int32_t w = plat::LoadI32(&shot[18]), h = plat::LoadI32(&shot[22]);
        int magenta = 0, pinkish = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = Pixel(shot, x, y);
                const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
                magenta += p == 0xFF00FF;
                // The key colour blended into the hills' edge by filtering: a light pink.
                pinkish += r > 150 && g < r - 25 && g < b - 25;
            }
        EXPECT_LT(magenta, 200) << run;
        EXPECT_LT(pinkish, 10) << run;
    }
}
