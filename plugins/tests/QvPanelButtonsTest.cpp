// Every button of every plug-in panel pressed in the real QV, headless, from an input script: each press
// is made with the pointer on the panel as drawn (the click the GUI sees, carried out after the frame),
// and each file chooser, message box or dialog it opens is answered once with Cancel and once with a
// real file or value, made here by our own generators. QV must neither abort nor hang, must refuse
// no dialog for being opened inside a frame, and every answer the script gives must be asked for; the
// world it saves is then read by the game's own world reader, which must find what the buttons did.
// A world made from scratch in one session is raced by the real game with computer riders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/audio/AudioSystem.h"
#include "game/core/config/Config.h"
#include "game/frontend/flow/tests/FlowProgram.h"
#include "game/world/file/tests/WorldTestSupport.h"
#include "game/world/aitrack/AiTrack.h"
#include "game/world/info/WorldTextures.h"
#include "game/world/landscape/Landscape.h"
#include "game/world/maps/CameraZones.h"
#include "game/world/maps/LightMap.h"
#include "game/world/maps/PhysMap.h"
#include "game/world/objects/PlacedObjects.h"
#include "game/world/sky/Sky.h"
#include "game/world/soundmap/SoundMap.h"
#include "platform/audio/AudioOutput.h"
#include "platform/bytes/ByteIO.h"
#include "plugins/object/ObjectRecords.h"
#include "plugins/shared/ChunkBitmap.h"
#include "plugins/shared/MeshImage.h"
#include "plugins/tests/WorldBytes.h"

namespace fs = std::filesystem;

namespace {

using qvtest::ChunkOf;
using qvtest::ReadFile;

// An input script built in order: each step at its own frame, with the frames it needs to act.
class Script {
public:
    // A toolbar or menu command; the panel it opens is drawn by the frame after next.
    Script& Command(int id) {
        Add("command " + std::to_string(id));
        frame_ += 2;
        return *this;
    }
    // A panel control pressed with the pointer, the answers for what it opens queued first: "files
    // PATH" (or "files" to cancel), "box ok|cancel|yes|no", "dialog type ID TEXT", "dialog click ID".
    Script& Press(int id, const std::vector<std::string>& answers = {}) {
        for (const std::string& a : answers) Add(a);
        Add("press " + std::to_string(id));
        frame_ += 4;  // a turn of the wheel when the panel must scroll, down, up, and the click done
        return *this;
    }
    // A line of the script as it stands (the pointer, the mouse, a key, a typed text), then `frames` more.
    Script& Raw(const std::string& line, int frames = 1) {
        Add(line);
        frame_ += frames;
        return *this;
    }
    // A click into a viewport at window pixel (x, y).
    Script& ClickAt(int x, int y) {
        return Raw("at " + std::to_string(x) + " " + std::to_string(y), 0).Raw("mouse 0 down").Raw("mouse 0 up");
    }
    // Viewport 1 (top left) turned into a top-down view of the world's middle at two pixels a unit
    // through its menu, and the select tool chosen (F6): a click there places or picks what the panel's
    // tool makes.
    Script& TopDownView() {
        Raw("at 200 200", 0).Raw("popup 40054", 0).Raw("mouse 1 down").Raw("mouse 1 up", 2);
        Raw("popup 40097", 0).Raw("mouse 1 down").Raw("mouse 1 up", 2);
        return Raw("key F6 down").Raw("key F6 up");
    }
    // A check box pressed twice: on and off again (or the other way round).
    Script& Toggle(int id) { return Press(id).Press(id); }
    // Saves the world as `name` and leaves.
    Script& SaveAndExit(const std::string& name) {
        Add("files " + name);
        Add("command 40094");
        frame_ += 2;
        Add("command 40018");
        frame_ += 2;
        return *this;
    }
    const std::string& Text() const { return text_; }
    int Frames() const { return frame_; }

private:
    void Add(const std::string& line) { text_ += std::to_string(frame_) + " " + line + "\n"; }
    int frame_ = 2;
    std::string text_;
};

const std::string kCancelFile = "files";
const std::string kCancelDialog = "dialog click 2";

std::string ReadText(const fs::path& p) {
    const std::vector<uint8_t> bytes = ReadFile(p);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit picture whose pixel (column c, row r counted from the bottom) is rgb(c, r) as 0xRRGGBB.
qv::Dib RgbPicture(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& rgb) {
    qv::Dib d;
    d.header.width = width;
    d.header.height = height;
    d.header.bitCount = 24;
    const uint32_t row = qv::RowBytes(width, 24);
    d.header.sizeImage = row * static_cast<uint32_t>(height);
    d.pixels.assign(d.header.sizeImage, 0);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            const uint32_t v = rgb(c, r);
            uint8_t* p = &d.pixels[static_cast<size_t>(r) * row + static_cast<size_t>(c) * 3];
            p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
        }
    return d;
}

// An 8-bit grey picture whose pixel (c, r) is level(c, r).
qv::Dib GreyPicture(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& level) {
    qv::Dib d = qv::GreyBitmap(width, height, 0);
    const uint32_t row = qv::RowBytes(width, 8);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) d.pixels[static_cast<size_t>(r) * row + static_cast<size_t>(c)] = level(c, r);
    return d;
}

// Runs QV in `dir` (its plug-ins in `dir`/plugins) with the script, a few frames longer than the
// script; the exit status, and QV's output in `log`. The run must show no sign of a script and an
// editor gone apart, nor of a dialog opened inside a frame.
int RunQv(const fs::path& dir, const std::string& name, const Script& script, std::string* log, const std::string& world = "") {
    std::ofstream(dir / (name + ".txt")) << script.Text();
    const std::string command = "cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen "
        "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_FRAME_MS=20 "
        "GRAVELON_QUIT_AFTER_FRAMES=" + std::to_string(script.Frames() + 20) + " GRAVELON_INPUT=" + name + ".txt '" +
        QV_PROGRAM + "' --plugins plugins --screenshot '" + GRAVELON_BINARY_DIR + "/tests/qv_buttons_" + name +
        ".bmp' " + world + " > " + name + ".log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logFile(dir / (name + ".log"));
    *log = std::string((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    for (const char* fault : {"never asked for", "no drawn control", "no control", "in the middle of a GUI frame"})
        EXPECT_EQ(log->find(fault), std::string::npos) << fault << "\n" << *log;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class QvPanelButtons : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") / ("qv_buttons_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                              "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "plugins");
    }
    void TearDown() override {
        kes::WorldUnload();
        kes::test::DestroyAllTextureContainers();
        kes::g_Config = kes::ConfigRecord();
        if (!HasFailure() && !std::getenv("KEEP_SESSION")) fs::remove_all(dir);
    }
    // The plug-in libraries QV finds in its folder; their toolbar commands are 8000, 8001 ... in
    // file-name order.
    void UsePlugins(std::initializer_list<const char*> names) {
        for (const char* name : names) fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    }
    // Runs QV in the folder with the script; the exit status.
    int Run(const std::string& name, const Script& script, const std::string& world = "") {
        return RunQv(dir, name, script, &log, world);
    }
    // The saved world read by the game's world reader.
    void GameLoads(const std::string& world) {
        const std::vector<uint8_t> bytes = ReadFile(dir / world);
        ASSERT_GT(bytes.size(), 8u) << log;
        ASSERT_EQ(kes::test::LoadBytes(bytes, &render, "qv_buttons"), 0) << log;
    }
    void Write(const std::string& name, const qv::Dib& picture) { WriteBytes(dir / name, qv::EncodeBmp(picture)); }

    fs::path dir;
    std::string log;
    kes::test::RecordingRender render;
};

// ---- the landscape

// Ids of the landscape panel.
enum : int {
    kImportAscii = 1001, kImportDisp = 1002, kCenterAscii = 1003, kCenterDisp = 1004, kAddCenter = 1005, kAddTileable = 1006,
    kTileCenter = 1007, kExport = 1008, kActivate = 1010, kSolid = 1011, kWireframe = 1012, kKnots = 1013, kFlatten = 1018,
    kRem = 1022, kRemAll = 1023, kLod = 1024, kBrush = 1026, kMultiTexturing = 1031, kSize = 1032, kUp = 1033, kDown = 1034,
    kLeft = 1035, kRight = 1036, kWraparound = 1037,
};
constexpr int kWhole = 721, kCenter = 145;
// The centre imprint's middle block starts at knot 288 on both axes; its ramps reach one block further.
constexpr int kCenterFirst = 288, kRampFirst = kCenterFirst - kCenter, kRampEnd = kCenterFirst + 2 * kCenter;

// The whole world's heights, the same seen from both ends of each row and column, so that the
// wraparound the import applies at the borders changes none of them.
int WholeHeight(int c, int r) {
    const int dc = std::min(c, kWhole - 1 - c), dr = std::min(r, kWhole - 1 - r);
    return 20 + (3 * dc + 5 * dr) % 200;
}
constexpr int kCenterHeight = 250;

// The heights a landscape text file lists, one knot a line, row by row.
std::vector<float> ExportedHeights(const std::string& text) {
    std::istringstream in(text);
    std::vector<float> out;
    bool knots = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Knots", 0) == 0) knots = true;
        else if (knots && !line.empty()) out.push_back(std::stof(line));
    }
    return out;
}

std::string AsciiLandscape(int side, const std::function<int(int, int)>& height) {
    std::string text = "Landscape from the test\n\nKnots " + std::to_string(side) + " " + std::to_string(side) + "\n";
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) text += std::to_string(height(c, r)) + "\n";
    return text;
}

TEST_F(QvPanelButtons, LandscapeImportsExportsCentresSizesAndTextures) {
    UsePlugins({"landscape.qv"});
    std::ofstream(dir / "whole.txt") << AsciiLandscape(kWhole, WholeHeight);
    std::ofstream(dir / "center.txt") << AsciiLandscape(kCenter, [](int, int) { return kCenterHeight; });
    Write("whole.bmp", RgbPicture(kWhole, kWhole, [](int32_t c, int32_t r) { return static_cast<uint32_t>(WholeHeight(c, r)) << 16; }));
    Write("center.bmp", RgbPicture(kCenter, kCenter, [](int32_t, int32_t) { return uint32_t{kCenterHeight} << 16; }));
    // The centre texture: 2041 x 2041 in 256 greys, cut into 64 pieces of 255; the tileable one 255 x 255.
    Write("rock.bmp", GreyPicture(2041, 2041, [](int32_t c, int32_t r) { return static_cast<uint8_t>(40 + 2 * (c / 255) + r / 255); }));
    Write("tile.bmp", GreyPicture(255, 255, [](int32_t c, int32_t r) { return static_cast<uint8_t>((c ^ r) & 0xFF); }));

    Script s;
    s.Command(8000);
    // The landscape of a new world: erasing it is asked (cancelled, then done); pressed again it is made anew.
    s.Press(kActivate, {"box cancel"}).Press(kActivate, {"box ok"}).Press(kActivate);
    for (int id : {kSolid, kWireframe, kKnots, kLod, kBrush}) s.Toggle(id);
    s.Press(kFlatten, {"box cancel"}).Press(kFlatten, {"box ok"}).Press(kWraparound);
    // The whole world from text: the chooser cancelled, then the file with its question cancelled, then
    // taken; exported (cancelled, then written) to be compared.
    s.Press(kImportAscii, {kCancelFile}).Press(kImportAscii, {"files whole.txt", "box cancel"});
    s.Press(kImportAscii, {"files whole.txt", "box ok"});
    s.Press(kExport, {kCancelFile}).Press(kExport, {"files whole_back.txt"});
    s.Press(kCenterAscii, {kCancelFile}).Press(kCenterAscii, {"files center.txt", "box cancel"});
    s.Press(kCenterAscii, {"files center.txt", "box ok"}).Press(kExport, {"files center_back.txt"});
    // From displacement maps, with their maximum height: cancelled at each question, then given 255 so
    // that a height is the red level.
    s.Press(kImportDisp, {kCancelFile}).Press(kImportDisp, {"files whole.bmp", "box cancel"});
    s.Press(kImportDisp, {"files whole.bmp", "box ok", kCancelDialog});
    s.Press(kImportDisp, {"files whole.bmp", "box ok", "dialog type 1001 255", "dialog click 1"});
    s.Press(kCenterDisp, {kCancelFile}).Press(kCenterDisp, {"files center.bmp", "box ok", kCancelDialog});
    s.Press(kCenterDisp, {"files center.bmp", "box ok", "dialog type 1001 255", "dialog click 1"});
    // The land's size: cancelled, then 2000 x 3000 units round the middle.
    s.Press(kSize, {kCancelDialog});
    s.Press(kSize, {"dialog type 1001 -1000", "dialog type 1002 1000", "dialog type 1003 -1500", "dialog type 1004 1500",
                    "dialog click 1"});
    // Textures: the centre picture cut into 64, the tileable frame round it, tiling, turning; removed
    // (the instances kept, then all of them), and made again for the world saved.
    s.Press(kAddCenter, {kCancelFile}).Press(kAddCenter, {"files rock.bmp"});
    s.Press(kAddTileable, {kCancelFile}).Press(kAddTileable, {"files tile.bmp"});
    s.Toggle(kMultiTexturing).Toggle(kTileCenter);
    for (int id : {kUp, kDown, kLeft, kRight}) s.Press(id);
    s.Press(kRem, {"box no"}).Press(kRemAll, {"box yes"});
    s.Press(kAddCenter, {"files rock.bmp"}).Press(kAddTileable, {"files tile.bmp"});
    s.SaveAndExit("w.wld");
    ASSERT_EQ(Run("landscape", s), 0) << log;

    // The exports: the text heights as imported, then with the centre block imprinted.
    const std::vector<float> back = ExportedHeights(ReadText(dir / "whole_back.txt"));
    ASSERT_EQ(back.size(), size_t{kWhole} * kWhole) << log;
    for (int r = 0; r < kWhole; ++r)
        for (int c = 0; c < kWhole; ++c) ASSERT_EQ(back[static_cast<size_t>(r) * kWhole + c], WholeHeight(c, r)) << c << "," << r;
    const std::vector<float> centred = ExportedHeights(ReadText(dir / "center_back.txt"));
    ASSERT_EQ(centred.size(), size_t{kWhole} * kWhole);
    EXPECT_EQ(centred[360 * kWhole + 360], kCenterHeight);
    EXPECT_EQ(centred[0], WholeHeight(0, 0));

    // The game's ground: the displacement map's red levels as heights, the centre block imprinted, the
    // land 2000 x 3000, and the 64 centre pieces with the tileable frame on its cells.
    GameLoads("w.wld");
    ASSERT_TRUE(kes::LandscapePresent());
    const kes::Landscape& land = kes::CurrentLandscape();
    ASSERT_EQ(land.w, static_cast<uint32_t>(kWhole));
    ASSERT_EQ(land.h, static_cast<uint32_t>(kWhole));
    EXPECT_EQ(land.bounds.minX, -1000.0f);
    EXPECT_EQ(land.bounds.maxX, 1000.0f);
    EXPECT_EQ(land.bounds.minY, -1500.0f);
    EXPECT_EQ(land.bounds.maxY, 1500.0f);
    const auto inside = [](int i, int first, int end) { return i >= first && i < end; };
    for (int r = 0; r < kWhole; ++r)
        for (int c = 0; c < kWhole; ++c) {
            const float h = land.heights[static_cast<size_t>(r) * kWhole + static_cast<size_t>(c)];
            const bool centreBlock = inside(c, kCenterFirst, kCenterFirst + kCenter) && inside(r, kCenterFirst, kCenterFirst + kCenter);
            const bool ramps = inside(c, kRampFirst, kRampEnd) && inside(r, kRampFirst, kRampEnd);
            if (centreBlock) {
                ASSERT_EQ(h, kCenterHeight) << c << "," << r;
            } else if (!ramps) {
                ASSERT_EQ(h, WholeHeight(c, r)) << c << "," << r;
            }
        }
    EXPECT_EQ(land.textureCount, 65u);
    // 40 x 40 cells of 18 knots: the pieces on the 8 x 8 cells from (16, 16), the frame on the rest.
    std::vector<uint32_t> centre;
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t c = 0; c < 40; ++c) {
            const uint32_t t = land.tileGrid[r * 40 + c];
            EXPECT_NE(t, 0u) << c << "," << r;
            if (c >= 16 && c < 24 && r >= 16 && r < 24) centre.push_back(t);
            else EXPECT_EQ(t, land.tileGrid[0]) << c << "," << r;
        }
    std::sort(centre.begin(), centre.end());
    EXPECT_EQ(std::unique(centre.begin(), centre.end()) - centre.begin(), 64);
    EXPECT_EQ(std::count(centre.begin(), centre.end(), land.tileGrid[0]), 0);
}

// ---- what the panels write

// The bytes of a file and which file it is (its inode): a file replaced by another, even with the same
// bytes, is no longer the user's.
std::pair<std::vector<uint8_t>, ino_t> IdentityOf(const fs::path& p) {
    struct stat st {};
    return {ReadFile(p), ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0};
}

// The landscape's Export, the AI track's Dump and the physics' Save Pal replace an existing file only
// after a yes to the question, scripted chooser answers and names typed into the chooser alike, and never a world (the one open included) nor a
// file of another kind: each is refused with a box saying why. A name typed without the extension
// gets it in lower case, so that the question protects the file of that name. Unanswered, the
// question is no and the refusal is printed.
TEST_F(QvPanelButtons, ExportsDumpsAndPalettesReplaceOnlyWhatTheUserMeans) {
    enum : int { kTrackActivate = 1001, kDump = 1014 };
    enum : int { kSavePal = 1003 };
    UsePlugins({"landscape.qv", "morvik.qv", "physics.qv"});
    Script make;
    make.SaveAndExit("w.wld");
    ASSERT_EQ(Run("make", make), 0) << log;
    fs::copy_file(dir / "w.wld", dir / "other.wld");
    std::ofstream(dir / "notes.txt") << "the user's notes\n";
    std::ofstream(dir / "old.txt") << "an old export\n";
    WriteBytes(dir / "colours.act", std::vector<uint8_t>(768, 7));
    std::map<std::string, std::pair<std::vector<uint8_t>, ino_t>> before;
    for (const char* name : {"w.wld", "other.wld", "notes.txt", "colours.act"}) before[name] = IdentityOf(dir / name);
    const auto expectKept = [&] {
        for (const auto& [name, identity] : before) EXPECT_EQ(IdentityOf(dir / name), identity) << name;
    };

    // Answered: each refusal with OK, each question with no, but old.txt's with yes.
    Script s;
    s.Command(8000);
    s.Press(kExport, {"files w.wld", "box ok"}).Press(kExport, {"files other.wld", "box ok"});
    s.Press(kExport, {"files colours.act", "box ok"}).Press(kExport, {"files notes.txt", "box no"});
    s.Press(kExport, {"files notes", "box no"}).Press(kExport, {"files old.txt", "box yes"});
    // The same through the chooser's window: the name typed and OK clicked; refused or answered no, the
    // chooser stays open for another name (closed here by the script's end: cancelled).
    const auto typed = [](const char* name, const char* answer) {
        return std::vector<std::string>{std::string("dialog type 102 ") + name, "dialog click 1", answer};
    };
    s.Press(kExport, typed("w.wld", "box ok")).Press(kExport, typed("notes.txt", "box no"));
    s.Command(8001).Press(kTrackActivate);
    s.Press(kDump, {"files w.wld", "box ok"}).Press(kDump, {"files notes.txt", "box no"});
    s.Command(8002);
    s.Press(kSavePal, {"files w.wld", "box ok"}).Press(kSavePal, {"files notes.txt", "box ok"});
    s.Press(kSavePal, {"files colours.act", "box no"}).Press(kSavePal, {"files colours", "box no"});
    ASSERT_EQ(Run("answered", s, "w.wld"), 0) << log;
    expectKept();
    EXPECT_EQ(ExportedHeights(ReadText(dir / "old.txt")).size(), size_t{kWhole} * kWhole) << "replaced after the yes";
    // The files of the test and QV's, and no other: no "notes.TXT", no "colours.ACT".
    std::set<std::string> names = {"w.wld", "other.wld", "notes.txt", "old.txt", "colours.act", "plugins", "registry", "registry.lock"};
    for (const char* run : {"make", "answered"}) names.insert({std::string(run) + ".txt", std::string(run) + ".log"});
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, names);

    // Unanswered: what each says is printed, and nothing is written.
    Script quiet;
    quiet.Command(8000).Press(kExport, {"files w.wld"}).Press(kExport, {"files notes"});
    quiet.Command(8002).Press(kSavePal, {"files notes.txt"}).Press(kSavePal, {"files colours.act"});
    ASSERT_EQ(Run("quiet", quiet, "w.wld"), 0) << log;
    expectKept();
    for (const char* said : {"Export landscape ...: w.wld cannot be replaced: it is not a text file.\n",
                             "Export landscape ...: notes.txt already exists.\nDo you want to replace it?\n",
                             "Save: notes.txt cannot be replaced: it is not a palette.\n",
                             "Save: colours.act already exists.\nDo you want to replace it?\n"})
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
}

// ---- the object placer

TEST_F(QvPanelButtons, ObjectTypesAreAddedReplacedAndDeletedAndAnInstancePlaced) {
    enum : int {
        kAddType = 1000, kAddInstance = 1004, kAddPoint = 1016, kDeleteType = 1017, kDelete = 1020, kCollision = 1023,
        kAlign = 1024, kReplaceType = 1025, kGroundRef = 1026, kMovePoint = 1027, kCopyPoint = 1028, kNoShading = 1036,
        kDeleteAll = 1037, kFacing = 1040, kFilter = 1042,
    };
    UsePlugins({"object.qv"});
    WriteBytes(dir / "marker.jm5", qv::MarkerMeshImage());
    // A cube of 20 units.
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 10.0f : -10.0f, i & 2 ? 10.0f : -10.0f, i & 4 ? 20.0f : 0.0f});
    const std::vector<std::array<uint16_t, 3>> faces = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    WriteBytes(dir / "cube.jm5", qv::shared::SolidMeshImage(corners, faces, 0x8040C0));

    Script s;
    s.Command(8000);
    // Without an object type of the user's, "Add" and "Add Pt" are greyed: pressed, they do nothing.
    s.Press(kAddInstance).Press(kAddPoint);
    // Types: added (cancelled, then the marker), replaced (cancelled, then the cube), another added and
    // deleted, then the marker added again: the user's types are the cube and the marker.
    s.Press(kAddType, {kCancelFile}).Press(kAddType, {"files marker.jm5"});
    s.Press(kReplaceType, {kCancelFile}).Press(kReplaceType, {"files cube.jm5"});
    s.Press(kAddType, {"files cube.jm5"}).Press(kDeleteType).Press(kAddType, {"files marker.jm5"});
    // An instance of it, its flags and the tools tried, deleted; two more deleted together (after a
    // cancelled question); the last one kept.
    s.Press(kAddInstance);
    for (int id : {kCollision, kNoShading, kFacing}) s.Press(id);
    for (int id : {kAlign, kGroundRef, kAddPoint, kMovePoint, kCopyPoint, kFilter}) s.Toggle(id);
    s.Press(kDelete).Press(kAddInstance).Press(kAddInstance);
    s.Press(kDeleteAll, {"box cancel"}).Press(kDeleteAll, {"box yes"});
    s.Press(kAddInstance);
    s.SaveAndExit("w.wld");
    ASSERT_EQ(Run("objects", s), 0) << log;

    GameLoads("w.wld");
    // The built-in marker, the cube, the marker again; the two built-in instances and the user's one.
    ASSERT_EQ(kes::ObjectTypeCount(), 3);
    EXPECT_EQ(kes::ObjectTypeMesh(1)->vertexCount, 8u);
    EXPECT_EQ(kes::ObjectTypeMesh(2)->vertexCount, kes::ObjectTypeMesh(0)->vertexCount);
    const std::vector<kes::PlacedObject>& placed = kes::PlacedObjects();
    ASSERT_EQ(placed.size(), 3u) << log;
    const kes::PlacedObjectRecord& mine = placed[2].stored;
    EXPECT_EQ(mine.type, 2u);
    EXPECT_EQ(mine.position.x, 0.0f);
    EXPECT_EQ(mine.position.y, 0.0f);
    // Collision keeps the faces, facing turns it to the camera, no shading leaves it unlit.
    EXPECT_EQ(mine.flags & (kes::kObjectKeepFaces | kes::kObjectBillboard | kes::kObjectNotPrelit),
              kes::kObjectKeepFaces | kes::kObjectBillboard | kes::kObjectNotPrelit);
}

// ---- the info, physics, shadow and sky panels

TEST_F(QvPanelButtons, PicturesMapsLightMapAndSkyAreLoadedViewedResetAndKept) {
    // Toolbar commands: 8000 Info, 8001 Physics, 8002 Shadow, 8003 Sky.
    enum : int {
        kPicLoad = 1001, kPicView = 1002, kMotoCross = 1006, kSuperCross = 1007, kFreeStyle = 1008, kOverlayLoad = 1009,
        kSunSwatch = 1010, kAmbientSwatch = 1014, kOverlayAlpha = 1025, kOverlayDel = 1026, kRandom = 1028,
    };
    enum : int { kPhysLoad = 1001, kPhysView = 1002, kSavePal = 1003, kPhysReset = 1004, kPartLoad = 1005, kPartView = 1006,
                 kPartReset = 1008, kTileMaps = 1009 };
    enum : int { kShadowLoad = 1001, kShadowView = 1002, kShadowRemove = 1004, kShadowActivate = 1007 };
    enum : int { kLoadSky = 1001, kSkyReset = 1002 };
    UsePlugins({"info.qv", "physics.qv", "shadow.qv", "sky.qv"});
    // Left half and right half of each map differ, so that the game's samples show which was loaded.
    Write("overlay.bmp", RgbPicture(64, 64, [](int32_t, int32_t) { return 0x20C040u; }));
    Write("alpha.bmp", GreyPicture(64, 64, [](int32_t c, int32_t) { return static_cast<uint8_t>(c * 4); }));
    Write("picture.bmp", RgbPicture(320, 200, [](int32_t c, int32_t) { return c < 160 ? 0xFF0000u : 0x0000FFu; }));
    Write("phys.bmp", GreyPicture(256, 256, [](int32_t c, int32_t) { return static_cast<uint8_t>(c < 128 ? 3 : 7); }));
    Write("part.bmp", RgbPicture(512, 512, [](int32_t c, int32_t) { return c < 256 ? 0x804020u : 0x204080u; }));
    Write("light.bmp", GreyPicture(512, 512, [](int32_t c, int32_t) { return static_cast<uint8_t>(c < 256 ? 40 : 220); }));
    Write("dusk.bmp", RgbPicture(64, 64, [](int32_t, int32_t) { return 0xF3B06Bu; }));
    // The colour chooser takes its first custom colour (black: none was made) and OK.
    const std::vector<std::string> blackColour = {"dialog click 120", "dialog click 1"};

    Script s;
    s.Command(8000);
    s.Press(kRandom);
    for (int id : {kMotoCross, kSuperCross, kFreeStyle}) s.Press(id);
    s.Press(kSunSwatch, {kCancelDialog}).Press(kSunSwatch, blackColour);
    s.Press(kAmbientSwatch, {kCancelDialog}).Press(kAmbientSwatch, blackColour);
    // The overlay texture with its alpha, deleted, and loaded with it again.
    s.Press(kOverlayLoad, {kCancelFile}).Press(kOverlayLoad, {"files overlay.bmp"});
    s.Press(kOverlayAlpha, {kCancelFile}).Press(kOverlayAlpha, {"files alpha.bmp"});
    s.Press(kOverlayDel).Press(kOverlayLoad, {"files overlay.bmp"}).Press(kOverlayAlpha, {"files alpha.bmp"});
    s.Press(kPicLoad, {kCancelFile}).Press(kPicLoad, {"files picture.bmp"}).Press(kPicView, {"dialog close"});
    s.Command(8001);
    s.Press(kPhysReset).Press(kPhysLoad, {kCancelFile}).Press(kPhysLoad, {"files phys.bmp"}).Press(kPhysView, {"dialog close"});
    s.Press(kPartReset).Press(kPartLoad, {kCancelFile}).Press(kPartLoad, {"files part.bmp"}).Press(kPartView, {"dialog close"});
    s.Press(kSavePal, {kCancelFile}).Press(kSavePal, {"files palette.act"}).Press(kTileMaps);
    s.Command(8002);
    // Switched on (a new world has it off, every button greyed); the light map loaded, viewed, removed
    // and loaded again.
    s.Press(kShadowActivate).Press(kShadowLoad, {kCancelFile}).Press(kShadowLoad, {"files light.bmp"});
    s.Press(kShadowView, {"dialog close"}).Press(kShadowRemove).Press(kShadowLoad, {"files light.bmp"});
    s.Command(8003);
    s.Press(kSkyReset).Press(kLoadSky, {kCancelFile}).Press(kLoadSky, {"files dusk.bmp"});
    s.SaveAndExit("w.wld");
    ASSERT_EQ(Run("maps", s), 0) << log;
    EXPECT_EQ(fs::file_size(dir / "palette.act"), 768u);

    GameLoads("w.wld");
    // Info: free style, black sun and ambient light, one overlay texture, the picture.
    EXPECT_EQ(kes::WorldGetInfo().kind, 2u);
    EXPECT_EQ(kes::WorldGetSunColour() & 0xFFFFFF, 0u);
    EXPECT_EQ(kes::WorldGetAmbientColour() & 0xFFFFFF, 0u);
    EXPECT_EQ(kes::WorldTextureCount(), 1u);
    ASSERT_NE(kes::WorldGetPicture(), nullptr);
    EXPECT_EQ(kes::WorldGetPicture()->width, 320u);
    // The maps over the world box: the left half's values west of its middle, the right half's east.
    const kes::WorldBounds& b = kes::CurrentWorldBounds();
    const float west = b.minX + (b.maxX - b.minX) / 4, east = b.minX + 3 * (b.maxX - b.minX) / 4, y = (b.minY + b.maxY) / 2;
    ASSERT_TRUE(kes::PhysMapPresent());
    EXPECT_EQ(kes::PhysMapSample(west, y), 3);
    EXPECT_EQ(kes::PhysMapSample(east, y), 7);
    EXPECT_TRUE(kes::PhysMapWraps());
    ASSERT_TRUE(kes::PhysColourPresent());
    EXPECT_EQ(kes::PhysColourSample(west, y) & 0xFFFFFF, 0x804020u);
    EXPECT_EQ(kes::PhysColourSample(east, y) & 0xFFFFFF, 0x204080u);
    ASSERT_TRUE(kes::LightMapPresent());
    EXPECT_EQ(kes::LightMapSample(west, y), 40);
    EXPECT_EQ(kes::LightMapSample(east, y), 220);
    // The sky: the dusk picture as its layer texture.
    EXPECT_GE(kes::CurrentSky().layerTexture, 0);
    EXPECT_NE(kes::SkyTextureHandle(kes::CurrentSky().layerTexture), 0u);
}

// ---- the AI track, sound map, camera and password panels

// A short PCM wave: 8 samples of 16 bits, mono, at `rate`.
std::vector<uint8_t> Wave(uint32_t rate) {
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
    for (uint32_t v : {rate, rate * 2}) wav.insert(wav.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0});
    wav.insert(wav.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0});
    wav.insert(wav.end(), 16, 0x10);
    return wav;
}

TEST_F(QvPanelButtons, TrackSoundsCamerasAndPasswordAreLaidDumpedReadAndKept) {
    // Toolbar commands: 8000 Camera, 8001 AI track, 8002 Password, 8003 Sound; the texture browser
    // (8004) has no panel controls: it works through its view's menu.
    enum : int { kTrackActivate = 1001, kAddPoint = 1003, kSetStart = 1004, kDelPoint = 1005, kStunt = 1007, kTight = 1008,
                 kLoadBmp = 1011, kViewBmp = 1012, kDelBmp = 1013, kDump = 1014, kRead = 1015 };
    enum : int { kSoundActivated = 1001, kWaveList = 1002, kAddWave = 1003, kReplaceWave = 1004, kDeleteWave = 1005, kAddEmitter = 1006,
                 kDeleteEmitter = 1007, kSetWave = 1008, kLoop = 1016, kOnce = 1017, kRandom = 1018, kConst = 1022,
                 kRandPitch = 1023, kTest = 1027 };
    enum : int { kKillCamera = 1002, kAddCamera = 1008, kCameraActivate = 1009, kMinOn = 1018, kMaxOn = 1020, kRangeOn = 1024 };
    enum : int { kPasswordEdit = 1004, kClearPassword = 1028 };
    UsePlugins({"camera.qv", "morvik.qv", "password.qv", "tessil.qv", "texture.qv"});
    Write("onmap.bmp", GreyPicture(256, 256, [](int32_t c, int32_t) { return static_cast<uint8_t>(c < 128 ? 255 : 0); }));
    WriteBytes(dir / "bird.wav", Wave(22050));
    WriteBytes(dir / "wind.wav", Wave(11025));

    Script s;
    s.TopDownView();
    // The AI track: a loop of three nodes laid and closed on the first, the start on the second, the
    // third a stunt; dumped, a node deleted, read back; the on-track map loaded, viewed, deleted, loaded.
    s.Command(8001).Press(kTrackActivate).Press(kAddPoint);
    s.ClickAt(100, 100).ClickAt(200, 100).ClickAt(150, 180).ClickAt(100, 100).Press(kAddPoint);
    s.Press(kSetStart).ClickAt(200, 100).Press(kSetStart);
    s.ClickAt(150, 180).Press(kStunt).Toggle(kTight);
    s.Press(kDump, {kCancelFile}).Press(kDump, {"files route.txt"}).Press(kDelPoint);
    s.Press(kRead, {kCancelFile}).Press(kRead, {"files route.txt"});
    s.Press(kLoadBmp, {kCancelFile}).Press(kLoadBmp, {"files onmap.bmp"}).Press(kViewBmp, {"dialog close"});
    s.Press(kDelBmp).Press(kLoadBmp, {"files onmap.bmp"});
    // Sounds: a wave added, replaced, deleted and added again; an emitter placed, given the wave, its
    // modes tried, deleted, and another placed.
    s.Command(8003).Press(kSoundActivated);
    const std::string firstWave = "select " + std::to_string(kWaveList) + " 0";
    s.Press(kAddWave, {kCancelFile}).Press(kAddWave, {"files bird.wav"}).Raw(firstWave, 2);
    s.Press(kReplaceWave, {kCancelFile}).Press(kReplaceWave, {"files wind.wav"});
    s.Press(kDeleteWave).Press(kAddWave, {"files bird.wav"}).Raw(firstWave, 2);
    s.Press(kAddEmitter).ClickAt(140, 180).Press(kAddEmitter).ClickAt(140, 180).Press(kSetWave);
    for (int id : {kOnce, kRandom, kLoop, kRandPitch, kConst}) s.Press(id);
    s.Toggle(kTest).Press(kDeleteEmitter).Press(kAddEmitter).ClickAt(120, 120).Press(kAddEmitter).Press(kSetWave);
    // Cameras: one placed and killed, another placed, its three limits switched on and off.
    s.Command(8000).Press(kCameraActivate).Press(kAddCamera).ClickAt(100, 100).Press(kAddCamera).Press(kKillCamera);
    s.Press(kAddCamera).ClickAt(160, 160).Press(kAddCamera);
    for (int id : {kMinOn, kMaxOn, kRangeOn}) s.Toggle(id);
    // The password typed, cleared, typed again.
    s.Command(8002).Raw("focus " + std::to_string(kPasswordEdit)).Raw("type Secret").Press(kClearPassword);
    s.Raw("focus " + std::to_string(kPasswordEdit)).Raw("type Lock", 2);
    // A letter Windows-1252 has no byte for refuses the line whole, saying so; the password stays.
    s.Raw("focus " + std::to_string(kPasswordEdit)).Raw("type \xc5\x81ock", 2);
    s.SaveAndExit("w.wld");
    ASSERT_EQ(Run("track", s), 0) << log;
    EXPECT_NE(log.find("QV: script: cannot type \"\xc5\x81ock\": the text holds a letter Windows-1252 has no byte for"),
              std::string::npos) << log;
    EXPECT_NE(ReadText(dir / "route.txt").size(), 0u);

    const std::vector<uint8_t> saved = ReadFile(dir / "w.wld");
    EXPECT_EQ(ChunkOf(saved, "-*..").at(4), 255 - 'L') << "the password's first letter, as the lock stores it";
    // The game's sound system, rendering into memory, takes the emitters' waves as the world is read.
    struct LoopbackAudio {
        LoopbackAudio() { plat::SetAudioLoopbackForTests(22050); }
        ~LoopbackAudio() {
            kes::WorldUnload();
            kes::SetTheAudioSystem(nullptr);
            plat::SetAudioLoopbackForTests(0);
        }
        kes::AudioSystem system;
    } audio;
    ASSERT_EQ(audio.system.Open(nullptr, 0, kes::kPrimaryFormat22k16Stereo), 0);
    kes::SetTheAudioSystem(&audio.system);
    GameLoads("w.wld");
    // Three gates read back from the dump, the start on the second, the stunt on the third, the map.
    kes::IndexAiWaypoints();
    ASSERT_EQ(kes::GetAiGateCount(), 3);
    EXPECT_EQ(kes::GetStartGateIndex(), 1);
    EXPECT_EQ(kes::GetAiGateByIndex(2)->trickFlag, 1);
    EXPECT_TRUE(kes::AiTrackHasBitmap());
    // One emitter sounding the bird's wave; one camera.
    ASSERT_EQ(kes::SoundEmitters().size(), 1u);
    EXPECT_EQ(kes::SoundEmitters()[0].wave, 0u);
    EXPECT_NE(kes::SoundEmitters()[0].voice, nullptr);
    EXPECT_EQ(kes::CameraZoneCount(), 1u);
    kes::FreeAiRoute();
}

// ---- the texture browser, whose commands are in its view's menu

TEST_F(QvPanelButtons, TheTextureViewsMenuAddsReplacesAndRemovesTexturesAndAlpha) {
    // Toolbar commands: 8000 Info, 8001 Texture. The browser's own menu (a right click in its view):
    enum : int { kAddTexture = 60000, kReplaceTexture = 60001, kRemoveTexture = 60002, kReplaceAlpha = 60003,
                 kRemoveAlpha = 60004, kOptions = 60005, kBrowseFirstPlugin = 60006 };
    UsePlugins({"info.qv", "texture.qv"});
    Write("red.bmp", RgbPicture(64, 64, [](int32_t, int32_t) { return 0xFF0000u; }));
    Write("blue.bmp", RgbPicture(64, 64, [](int32_t, int32_t) { return 0x0000FFu; }));
    Write("alpha.bmp", GreyPicture(64, 64, [](int32_t c, int32_t) { return static_cast<uint8_t>(c * 4); }));
    Script s;
    // A menu command of the view, with the answers for what it opens, chosen by a right click in it.
    const auto menu = [&s](int command, const std::vector<std::string>& answers = {}) {
        s.Raw("at 100 150", 0).Raw("popup " + std::to_string(command), 0);
        for (const std::string& a : answers) s.Raw(a, 0);
        s.Raw("mouse 1 down").Raw("mouse 1 up", 2);
    };
    // Viewport 1 locked to the texture browser (the second plug-in's first view) through its
    // properties, browsing the Info plug-in's list.
    s.Command(8000);
    s.Raw("at 100 150", 0).Raw("popup 40040", 0).Raw("dialog select 1001 1", 0).Raw("dialog select 1007 0", 0);
    s.Raw("dialog click 1012", 0).Raw("dialog click 1", 0).Raw("mouse 1 down").Raw("mouse 1 up", 2);
    menu(kBrowseFirstPlugin);
    menu(kAddTexture, {kCancelFile});
    menu(kAddTexture, {"files red.bmp"});
    menu(kOptions, {"dialog click 1001"});                      // Cancel
    menu(kOptions, {"dialog click 1002", "dialog click 1000"});  // names shown, OK
    // The texture picked with the select tool, then replaced, given an alpha map and rid of it, removed,
    // and added again.
    s.Raw("key F6 down").Raw("key F6 up").ClickAt(15, 65);
    menu(kReplaceTexture, {kCancelFile});
    menu(kReplaceTexture, {"files blue.bmp"});
    menu(kReplaceAlpha, {kCancelFile});
    menu(kReplaceAlpha, {"files alpha.bmp"});
    menu(kRemoveAlpha);
    menu(kRemoveTexture);
    menu(kAddTexture, {"files blue.bmp"});
    s.SaveAndExit("w.wld");
    ASSERT_EQ(Run("texture_menu", s), 0) << log;

    GameLoads("w.wld");
    EXPECT_EQ(kes::WorldTextureCount(), 1u);
    EXPECT_NE(kes::WorldTextureHandle(0), 0u);
    // The blue picture, 64 across, is what the game made its texture of.
    ASSERT_FALSE(render.createdSizes.empty());
    EXPECT_EQ(render.createdSizes.back(), 64u);
    // Info's chunk names the texture after the file it came from.
    const std::vector<uint8_t> tinf = ChunkOf(ReadFile(dir / "w.wld"), "TINF");
    EXPECT_NE(std::string(tinf.begin(), tinf.end()).find("blue"), std::string::npos);
    // The view shows the blue texture at its top left (inside the red frame of the selection), not the
    // red one removed before.
    const std::vector<uint8_t> shot = ReadFile(GRAVELON_BINARY_DIR + "/tests/qv_buttons_texture_menu.bmp");
    ASSERT_GT(shot.size(), 54u);
    const uint32_t offset = plat::LoadU32(&shot[10]), row = (800 * 3 + 3) & ~3u;
    int blue = 0, red = 0;
    for (int y = 56; y < 80; ++y)
        for (int x = 8; x < 30; ++x) {
            const uint8_t* p = &shot[offset + static_cast<size_t>(599 - y) * row + static_cast<size_t>(x) * 3];
            blue += p[0] > 200 && p[2] < 60;
            red += p[2] > 200 && p[0] < 60;
        }
    EXPECT_EQ(blue, 24 * 22);
    EXPECT_EQ(red, 0);
}

TEST_F(QvPanelButtons, AWorldWhoseAiTrackCannotBeRacedIsSaidWhenItIsSaved) {
    enum : int { kTrackActivate = 1001, kAddPoint = 1003 };
    UsePlugins({"morvik.qv"});
    // The start point alone, saved; then, in a new session, a loop laid from it and closed on it, saved.
    Script lone;
    lone.TopDownView();
    lone.Command(8000).Press(kTrackActivate).Press(kAddPoint).ClickAt(100, 100);
    lone.SaveAndExit("lone.wld");
    ASSERT_EQ(Run("unraceable", lone), 0) << log;
    ASSERT_TRUE(fs::exists(dir / "lone.wld")) << log;
    EXPECT_NE(log.find("AI Track: This world cannot be raced yet: the AI track has no point after its start point"),
              std::string::npos) << log;
    Script loop;
    loop.TopDownView();
    loop.Command(8000).Press(kTrackActivate).Press(kAddPoint).ClickAt(100, 100).ClickAt(200, 100).ClickAt(150, 180).ClickAt(100, 100);
    loop.SaveAndExit("loop.wld");
    ASSERT_EQ(Run("raceable", loop), 0) << log;
    ASSERT_TRUE(fs::exists(dir / "loop.wld")) << log;
    EXPECT_EQ(log.find("cannot be raced"), std::string::npos) << log;
    // The game finds the same on the worlds saved.
    GameLoads("lone.wld");
    kes::IndexAiWaypoints();
    EXPECT_NE(kes::AiTrackRaceProblem(), "");
    kes::WorldUnload();
    GameLoads("loop.wld");
    kes::IndexAiWaypoints();
    EXPECT_EQ(kes::GetAiGateCount(), 3);
    EXPECT_EQ(kes::AiTrackRaceProblem(), "");
    kes::FreeAiRoute();
}

// ---- a world made from scratch in QV and raced in the game

// A game folder (the game's data pack, its program, its settings) with a folder for QV beside it.
class QvWorldRaced : public kes::testing::FlowProgram {};

// In one QV session: a new world named as a lap race, a gentle height map imported, an object placed
// (where the placer puts a new one: the world's corner, off the loop), a light map loaded, an AI loop
// of eight points laid round the world's middle and closed by clicking its first point, saved. The
// saved world is then raced from the command line by the real game with three computer riders over
// two laps while the player waits off the course: a computer rider through the finish after its two
// laps brings the race to its "first through" phase (9).
TEST_F(QvWorldRaced, AWorldMadeFromScratchInQvIsRacedByComputerRidersWhoFinishTheirLaps) {
    enum : int { kName = 1004, kMotoCross = 1006 };               // the world's information
    enum : int { kAddType = 1000, kAddInstance = 1004 };          // the object placer
    enum : int { kShadowLoad = 1001, kShadowActivate = 1007 };    // the light map
    enum : int { kTrackActivate = 1001, kAddPoint = 1003 };       // the AI track
    const fs::path qvDir = folder_ / "qv";
    fs::create_directories(qvDir / "plugins");
    // Toolbar commands in file-name order: 8000 information, 8001 landscape, 8002 AI track, 8003 objects,
    // 8004 light map.
    for (const char* name : {"info.qv", "landscape.qv", "morvik.qv", "object.qv", "shadow.qv"})
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, qvDir / "plugins" / name);
    // Low rolling hills: a few units up and down over hundreds of knots.
    std::ofstream(qvDir / "hills.txt") << AsciiLandscape(kWhole, [](int c, int r) {
        return static_cast<int>(std::lround(20 + 4 * std::sin(c / 90.0) * std::cos(r / 110.0)));
    });
    WriteBytes(qvDir / "marker.jm5", qv::MarkerMeshImage());
    WriteBytes(qvDir / "light.bmp", qv::EncodeBmp(GreyPicture(512, 512, [](int32_t c, int32_t) {
                   return static_cast<uint8_t>(100 + c / 4);
               })));

    Script s;
    // A new world; viewport 1 looking down on its middle, maximised (570 x 525 pixels from (0, 48)).
    s.Raw("box ok", 0).Raw("command 40001", 2).TopDownView();
    s.Raw("at 200 200", 0).Raw("popup 40038", 0).Raw("mouse 1 down").Raw("mouse 1 up", 2);
    // Its name and kind: a lap race.
    s.Command(8000).Raw("focus " + std::to_string(kName)).Raw("type Scratch Hills", 2).Press(kMotoCross);
    s.Command(8001).Press(kImportAscii, {"files hills.txt", "box ok"});
    s.Command(8003).Press(kAddType, {"files marker.jm5"}).Press(kAddInstance);
    s.Command(8004).Press(kShadowActivate).Press(kShadowLoad, {"files light.bmp"});
    // The loop: eight points on an ellipse of 125 x 115 units round the middle, closed on the first.
    s.Command(8002).Press(kTrackActivate).Press(kAddPoint);
    constexpr int kCx = 285, kCy = 310, kRx = 250, kRy = 230;
    std::vector<std::pair<int, int>> loop;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        loop.emplace_back(kCx + static_cast<int>(std::lround(kRx * std::cos(a))), kCy + static_cast<int>(std::lround(kRy * std::sin(a))));
    }
    for (const auto& [x, y] : loop) s.ClickAt(x, y);
    s.ClickAt(loop[0].first, loop[0].second).Press(kAddPoint);
    s.SaveAndExit("built.wld");
    std::string log;
    ASSERT_EQ(RunQv(qvDir, "from_scratch", s, &log), 0) << log;
    ASSERT_TRUE(fs::exists(qvDir / "built.wld")) << log;
    EXPECT_EQ(log.find("cannot be raced"), std::string::npos) << log;

    // What the game reads of it: the hills, the object, the light map's columns, the loop of eight.
    std::vector<kes::Vec3> gates;  // each gate's own point, in the loop's order
    {
        kes::test::RecordingRender render;
        ASSERT_EQ(kes::test::LoadBytes(ReadFile(qvDir / "built.wld"), &render, "from_scratch"), 0) << log;
        ASSERT_TRUE(kes::LandscapePresent());
        const std::vector<float>& heights = kes::CurrentLandscape().heights;
        ASSERT_EQ(heights.size(), size_t{kWhole} * kWhole);
        EXPECT_EQ(*std::min_element(heights.begin(), heights.end()), 16.0f);
        EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), 24.0f);
        EXPECT_EQ(kes::ObjectTypeCount(), 2);
        ASSERT_FALSE(kes::PlacedObjects().empty());
        EXPECT_EQ(kes::PlacedObjects().back().stored.type, 1u);
        const kes::WorldBounds& b = kes::CurrentWorldBounds();
        const float y = (b.minY + b.maxY) / 2;
        ASSERT_TRUE(kes::LightMapPresent());
        EXPECT_LT(kes::LightMapSample(b.minX + 10, y), kes::LightMapSample(b.maxX - 10, y));
        kes::IndexAiWaypoints();
        EXPECT_EQ(kes::GetAiGateCount(), 8);
        for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w)
            if (const kes::AiGate* g = kes::GetAiGate(w, 0)) gates.push_back(g->reference);
        EXPECT_EQ(kes::AiTrackRaceProblem(), "");
        kes::FreeAiRoute();
        kes::WorldUnload();
        kes::test::DestroyAllTextureContainers();
    }

    fs::copy_file(qvDir / "built.wld", folder_ / "Tracks" / "built.wld");
    kes::ConfigRecord config;
    config.raceOption1 = 3;  // computer riders
    config.raceOption2 = 2;  // laps
    config.gameMode = 1;
    config.musicVolume = 0;
    StoreSettings(config);
    // The intro's camera cut short by a key. Three seconds after "go", with the computer riders
    // well away, the player rides a few lengths off the loop and brakes there, clear of the riders'
    // line, which crosses the start line where it stood.
    constexpr int kFrameMs = 100, kFrames = 600;  // the two laps are done by frame 300
    constexpr int kIntroCut = 60, kGo = kIntroCut + 72;
    using kes::testing::Hold, kes::testing::Let, kes::testing::Tap;
    constexpr int kSpace = 57, kThrottle = 54, kBrake = 157, kLeftKey = 203;
    const std::string racing = Tap(kIntroCut, kSpace) + Hold(kGo + 30, kThrottle) + Hold(kGo + 32, kLeftKey) +
                               Let(kGo + 36, kThrottle) + Let(kGo + 36, kLeftKey) + Hold(kGo + 44, kBrake);
    ASSERT_EQ(Run(racing, "'" + (folder_ / "Tracks" / "built.wld").string() + "'", kFrames,
                  "GRAVELON_FRAME_MS=" + std::to_string(kFrameMs)), 0)
        << output_ << "\nevents: " << EventText();
    const std::vector<int> phases = EventsOf("phase");
    EXPECT_NE(std::find(phases.begin(), phases.end(), 9), phases.end()) << "a rider through the finish: " << EventText();
    // Not the player's doing: it ends off the loop, away from the line between the gates.
    // ("racer K kind D ends X Y Z", kind 1 the player)
    float ex = 0, ey = 0;
    bool ended = false;
    for (const std::string& e : Events()) {
        std::istringstream in(e);
        std::string racer, kindWord, word;
        int index = 0, kind = 0;
        if (in >> racer >> index >> kindWord >> kind >> word && racer == "racer" && kind == 1 && word == "ends")
            ended = bool(in >> ex >> ey);
    }
    ASSERT_TRUE(ended) << EventText();
    ASSERT_EQ(gates.size(), 8u);
    float fromLine = 1e9f;
    for (size_t i = 0; i < gates.size(); ++i) {
        const kes::Vec3& a = gates[i];
        const kes::Vec3& b = gates[(i + 1) % gates.size()];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float t = std::clamp(((ex - a.x) * dx + (ey - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        fromLine = std::min(fromLine, std::hypot(ex - (a.x + t * dx), ey - (a.y + t * dy)));
    }
    EXPECT_GT(fromLine, 25.0f) << "the player ends at " << ex << ", " << ey << ": " << EventText();
}

}  // namespace
