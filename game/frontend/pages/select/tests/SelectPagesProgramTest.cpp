// The choosing pages run by the real program, headless, operated by GRAVELON_INPUT scripts of clicks
// at the pages' item positions; the event log of pages, the words printed by the stand-in pages,
// the profile files and the screen grabs (checked by region) show what the player did.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/profile/Profile.h"
#include "game/frontend/worlds/tests/WorldFiles.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/contentgen/ContentGen.h"
#include "tools/packtool/PackWriter.h"
#include "game/app/startup/tests/UserDataHome.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

namespace fs = std::filesystem;
using namespace kes::testing;

// A script of clicks, keys and typed characters, one action every few frames. The pointer moves
// relatively: it is first pushed into the top left corner, then moved to the target.
class Script {
public:
    Script& Click(int x, int y) {
        Line("move -1000 -1000");
        Line("move " + std::to_string(x) + " " + std::to_string(y));
        Line("mouse 0 down");
        frame_ += 1;
        Line("mouse 0 up");
        frame_ += 4;
        return *this;
    }
    // Presses at (x, y), moves by dx and lets go there.
    Script& Drag(int x, int y, int dx) {
        Line("move -1000 -1000");
        Line("move " + std::to_string(x) + " " + std::to_string(y));
        Line("mouse 0 down");
        Line("move " + std::to_string(dx) + " 0");
        Line("mouse 0 up");
        frame_ += 4;
        return *this;
    }
    Script& Key(const std::string& name) {
        Line("key " + name + " down");
        Line("key " + name + " up");
        frame_ += 4;
        return *this;
    }
    Script& Type(const std::string& text) {
        for (unsigned char c : text) Line("char " + std::to_string(c));
        frame_ += 3;
        return *this;
    }
    // Every character in one frame, as a fast typist's burst arrives between two frames.
    Script& TypeInOneFrame(const std::string& text) {
        for (unsigned char c : text) text_ << frame_ << " char " << int(c) << "\n";
        frame_ += 3;
        return *this;
    }
    // Frames in which nothing happens (a burst of characters reaches the text entry one a frame).
    Script& Pause(int frames) {
        frame_ += frames;
        return *this;
    }
    Script& Grab() {
        Line("move -1000 -1000");  // the pointer out of the checked regions
        Key("F12");
        return *this;
    }
    std::string Text() const { return text_.str(); }

private:
    void Line(const std::string& event) { text_ << frame_++ << " " << event << "\n"; }
    std::ostringstream text_;
    int frame_ = 5;
};

// Click points: the centres of the items' pictures at their 640 x 480 positions.
struct At {
    int x, y;
};
At Bottom(int x, int y) { return {x + 49, y + 19}; }
At MenuButton(int x, int y) { return {x + 86, y + 19}; }
At Arrow(int x, int y) { return {x + 16, y + 17}; }
At ListRow(int x, int y, int row) { return {x + 60, y + 15 + 14 * (row - 1) + 7}; }       // small list
At LargeListRow(int x, int y, int row) { return {x + 70, y + 70 + 20 * (row - 1) + 10}; }  // profile list

const At kMainFamily1 = MenuButton(109, 210), kMainFamily2 = MenuButton(109, 249), kMainFamily3 = MenuButton(109, 289), kMainChampionship = MenuButton(109, 329),
         kMainOptions = MenuButton(364, 329), kMainTutorials = MenuButton(364, 289), kMainQuit = Bottom(269, 424);
const At kProfileOk = Bottom(507, 413), kProfileNew = MenuButton(460, 115), kProfileDelete = MenuButton(460, 163),
         kProfileEdit = MenuButton(460, 299);
const At kRiderOk = Bottom(507, 413), kRiderCancel = Bottom(374, 413), kRiderName = {378 + 105, 125 + 37},
         kRiderSkinRight = Arrow(572, 253), kBikeSkinLeft = Arrow(364, 321);
const At kWorldOk = Bottom(518, 413), kWorldModeRight = Arrow(592, 254), kWorldModeLeft = Arrow(384, 251);
const At kChampAdd = Arrow(145, 440), kChampRemove = Arrow(194, 440), kChampOk = Bottom(518, 413),
         kChampAddAll = Bottom(399, 359);
const At kFirstMovie = {167 + 12, 119 + 8};

// Every grab of these pages is a whole 640 x 480 screen.
struct Grab : testing::ScreenGrab {
    bool Load(const fs::path& p) { return ScreenGrab::Load(p) && width == 640 && height == 480; }
};

bool Bright(const std::array<int, 3>& c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; }
// Font 3 letters are light yellow, those of the small fonts light grey.
bool Lettering(const std::array<int, 3>& c) { return c[0] > 180 && c[1] > 160; }
bool Orange(const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 100 && c[1] < 200 && c[2] < 110; }
bool Coloured(const std::array<int, 3>& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 40;
}
bool PreviewGreen(const std::array<int, 3>& c) { return c[1] > 150 && c[0] < 80 && c[2] < 80; }

// A 16 x 16 picture of 24 bits, all one green, as a world stores its preview.
std::vector<uint8_t> GreenPreview() {
    std::vector<uint8_t> b;
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    Put32(&b, 40);
    Put32(&b, 16);
    Put32(&b, 16);
    u16(1);
    u16(24);
    Put32(&b, 0);
    Put32(&b, 16 * 16 * 3);
    for (int i = 0; i < 4; ++i) Put32(&b, 0);
    for (int i = 0; i < 16 * 16; ++i) b.insert(b.end(), {20, 210, 20});
    return b;
}

std::vector<uint8_t> WorldWithPreview(uint32_t id, uint32_t kind, const std::string& name) {
    std::vector<uint8_t> info = InfoChunkBody(id, kind, name, "ONE\rDEUX\rTROIS FR\rVIER");
    info.resize(info.size() - 4);
    Put32(&info, 1);
    const std::vector<uint8_t> picture = GreenPreview();
    info.insert(info.end(), picture.begin(), picture.end());
    return WorldFile({{Tag("HEAD"), {9, 9, 9, 9}}, {Tag("TINF"), info}});
}

class SelectPagesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::path(GRAVELON_BINARY_DIR) / "tests" / "select_pages" / test;
        userData_ = kes::testing_support::UseDataHomeOf(folder_);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Tracks");
        std::string error;
        ASSERT_TRUE(tools::test::CopyDefaultDataPack(folder_ / "Kestrun.dat", &error)) << error;
        ASSERT_TRUE(tools::WritePack((folder_ / "Tracks.dat").string(),
                                     {{"_select.wld", SimpleWorld(9, 0, "MENU"), false},
                                      {"a.wld", SimpleWorld(1001, 0, "VALLEE"), false},
                                      {"b.wld", WorldWithPreview(1002, 0, "CRETE@CRESTA@CRETE FR"), false},
                                      {"c.wld", SimpleWorld(1003, 0, "DUNE"), false},
                                      {"d.wld", SimpleWorld(2002, 1, "STADE"), false},
                                      {"e.wld", SimpleWorld(2003, 1, "ARENE"), false},
                                      {"f.wld", SimpleWorld(3001, 2, "CARRIERE"), false},
                                      {"g.wld", SimpleWorld(4001, 2, "BONUS"), false}},
                                     &error))
            << error;
        fs::copy_file(fs::path(GRAVELON_BINARY_DIR) / "test-programs" / "SelectPagesProgram", folder_ / "SelectPagesProgram");
    }

    // Profiles saved before the run, as the program finds them in its profiles folder.
    void SaveProfile(const char* name, uint32_t unlocks = 0) {
        fs::create_directories(userData_);
        ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
        Profile p;
        p.SetName(name);
        p.settings[kSettingUnlocks - kProfileFirstSetting] = unlocks;
        ASSERT_EQ(p.Save(name), 0);
    }

    int Run(const Script& script, std::string* output) {
        std::ofstream(folder_ / "input.txt") << script.Text();
        const std::string command = "GRAVELON_QUIT_AFTER_FRAMES=3000 GRAVELON_FRAME_MS=10 GRAVELON_HEADLESS=1 GRAVELON_SEED=5 "
                                    "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GRAVELON_INPUT='" +
                                    (folder_ / "input.txt").string() + "' GRAVELON_REGISTRY='" +
                                    (folder_ / "registry.store").string() + "' GRAVELON_EVENT_LOG='" +
                                    (folder_ / "events.txt").string() + "' timeout --foreground 300 '" +
                                    (folder_ / "SelectPagesProgram").string() + "' /NOCONFIG /WINDOW > '" +
                                    (folder_ / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream log(folder_ / "out.txt");
        output->assign(std::istreambuf_iterator<char>(log), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> PagesEntered() const {
        std::ifstream in(folder_ / "events.txt");
        std::vector<std::string> pages;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("page ", 0) == 0) pages.push_back(line.substr(5));
        return pages;
    }

    Grab LoadGrab(int number) const {
        char name[16];
        std::snprintf(name, sizeof name, "PIC%04d.BMP", number);
        Grab g;
        EXPECT_TRUE(g.Load(userData_ / "Grabs" / name)) << name;
        return g;
    }

    fs::path Profiles() const { return userData_ / "Profiles"; }
    fs::path folder_;
    fs::path userData_;  // the runs' profiles, replays and grabs
};

using Pages = std::vector<std::string>;

TEST_F(SelectPagesProgram, FirstRunMakesAProfileChoosesAWorldAndBuildsAChampionship) {
    Script s;
    s.Click(kMainFamily1.x, kMainFamily1.y);  // through the profile page, the first time
    s.Grab();                                 // 0: the empty profile page
    s.Click(kProfileNew.x, kProfileNew.y);
    s.Click(kRiderName.x, kRiderName.y);
    s.Type(std::string(8, '\b') + "Ann Rider X1Z\r");  // the thirteenth character is refused
    s.Click(kRiderSkinRight.x, kRiderSkinRight.y).Click(kRiderSkinRight.x, kRiderSkinRight.y);
    s.Click(kBikeSkinLeft.x, kBikeSkinLeft.y);
    s.Grab();  // 1: the rider page
    s.Click(kRiderOk.x, kRiderOk.y);
    s.Grab();  // 2: the profile page with the new profile
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("DOWN");                    // the second world, with a preview
    s.Drag(387 + 8 + 30 + 10, 95 + 36 + 8, 55);  // laps 4 -> 6
    s.Click(kWorldModeRight.x, kWorldModeRight.y).Click(kWorldModeLeft.x, kWorldModeLeft.y);
    s.Grab();  // 3: the world page
    s.Key("RETURN");
    s.Key("ESC");
    s.Click(kMainChampionship.x, kMainChampionship.y);  // straight on now
    for (int i = 0; i < 4; ++i) s.Click(kChampAdd.x, kChampAdd.y);
    s.Click(kChampOk.x, kChampOk.y);  // four: refused
    s.Click(kChampAdd.x, kChampAdd.y);
    s.Click(ListRow(187, 252, 2).x, ListRow(187, 252, 2).y);
    s.Click(kChampRemove.x, kChampRemove.y);
    s.Key("RETURN");  // four again: refused
    s.Click(kChampAddAll.x, kChampAddAll.y);
    s.Grab();  // 4: the championship page
    s.Click(kChampOk.x, kChampOk.y);
    s.Key("ESC");
    s.Click(kMainTutorials.x, kMainTutorials.y);
    s.Click(kFirstMovie.x, kFirstMovie.y);  // no movie pack: the movie counts as ended
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "6", "5", "7", "11", "0", "12", "11", "0", "14", "0"})) << out;
    EXPECT_NE(out.find("select: loop ended with 1 on page 0"), std::string::npos) << out;
    EXPECT_NE(out.find("select: bike family 1 world 1002 kind 0 selected 1 laps 6 time 7 points 10 riders 7 mode 1 "
                       "championship\n"),
              std::string::npos)
        << out;
    // Add took 1001, 1002, 1003, 2002 and 2003; the second chosen (1002) went back to the available
    // list and add all appended what was left there: 1002 and 3001 (4001 is locked).
    EXPECT_NE(out.find("select: bike family 4 world 1001 kind 0 selected 1 laps 6 time 7 points 10 riders 7 mode 1 "
                       "championship 1001 1003 2002 2003 1002 3001\n"),
              std::string::npos)
        << out;

    // The profile: its file, its name cut to twelve characters, the skins chosen with the arrows.
    const fs::path file = Profiles() / "Ann_Rider_X1.prf";
    ASSERT_TRUE(fs::exists(file)) << out;
    EXPECT_EQ(fs::file_size(file), 12u + kProfileFileOverhead);
    ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
    Profile saved;
    ASSERT_EQ(saved.Load("Ann Rider X1"), 0);
    EXPECT_STREQ(saved.GetName(), "Ann Rider X1");
    uint32_t riderSkin = 0, riderCount = 0, bikeSkin = 0, bikeCount = 0;
    const size_t at = out.find("select: profile 'Ann Rider X1' rider skin ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "select: profile 'Ann Rider X1' rider skin %u of %u bike skin %u of %u",
                          &riderSkin, &riderCount, &bikeSkin, &bikeCount),
              4)
        << out;
    ASSERT_GT(riderCount, 0u);
    ASSERT_GT(bikeCount, 0u);
    EXPECT_EQ(riderSkin, 2 % riderCount);
    EXPECT_EQ(bikeSkin, bikeCount - 1);
    EXPECT_NE(out.find("settings 'Ann Rider X1'"), std::string::npos) << "the last profile is remembered\n" << out;

    // The grabs, by region.
    const Grab emptyProfiles = LoadGrab(0), rider = LoadGrab(1), profiles = LoadGrab(2), world = LoadGrab(3),
               championship = LoadGrab(4);
    EXPECT_GT(rider.Count(390, 170, 580, 195, Lettering), 80) << "the typed name in the name box";
    EXPECT_GT(rider.Count(60, 140, 300, 375, Coloured), 1500) << "the rider and bike in the preview frame";
    EXPECT_GT(profiles.Count(30, 182, 180, 202, Lettering), 80) << "the new profile's row in the list";
    EXPECT_GT(profiles.Count(238, 80, 440, 248, Coloured), 800) << "the highlighted profile's rider and bike";
    EXPECT_EQ(emptyProfiles.Count(30, 182, 180, 202, Lettering), 0) << "an empty list";
    EXPECT_GT(profiles.Count(231, 250, 420, 275, Lettering), 100) << "the profile's name over its statistics";
    EXPECT_GT(profiles.Count(231, 300, 440, 440, Bright), 300) << "the statistics block";
    EXPECT_GT(world.Count(100, 95, 265, 228, PreviewGreen), 15000) << "the chosen world's preview";
    EXPECT_GT(world.Count(99, 267, 230, 300, Bright), 100) << "the world names";
    EXPECT_GT(world.Count(300, 318, 480, 336, Bright), 60) << "the description in French";
    EXPECT_GT(world.Count(520, 430, 610, 466, Orange), 1000) << "the ok button";
    EXPECT_GT(championship.Count(200, 267, 330, 360, Bright), 250) << "the chosen list's six names";
    EXPECT_EQ(championship.Count(60, 267, 180, 360, Bright), 0) << "nothing left to choose";
}

// A new profile's name box holds "PILOTE" (the default name): six Backspaces empty it.
const std::string kClearDefaultName(6, '\b');

// A new profile made on the profile page and named on the rider page (nothing typed: the default
// name kept), then ok.
void NewProfile(Script& s, const std::string& typed) {
    s.Click(kProfileNew.x, kProfileNew.y);
    if (!typed.empty()) s.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName + typed + "\r");
    s.Click(kRiderOk.x, kRiderOk.y);
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesIn(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The event log's pages and profile refusals, in order.
std::vector<std::string> PageAndProfileEvents(const fs::path& log) {
    std::ifstream in(log);
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("page ", 0) == 0 || line.rfind("profile ", 0) == 0) events.push_back(line);
    return events;
}

// Profiles are edited, renamed, deleted and made anew, and no profile's files are ever deleted or
// written over by another: a new profile named away from the default name another player kept
// leaves that profile alone, and a name whose file is another profile's (the same name, or one that
// gives the same file) or a name without a letter or digit (blanks only) is refused on the rider
// page, which stays open. The second run also types a burst of 36 characters within one frame into
// the name box, which keeps the first twelve in order.
TEST_F(SelectPagesProgram, ProfilesAreEditedRenamedAndDeleted) {
    SaveProfile("Ann");
    SaveProfile("Bob");
    Script s;
    s.Click(kMainOptions.x, kMainOptions.y);  // the options, through the profile page the first time
    s.Click(LargeListRow(10, 112, 2).x, LargeListRow(10, 112, 2).y);
    s.Click(kProfileEdit.x, kProfileEdit.y);
    s.Click(kRiderName.x, kRiderName.y);
    s.Type("\b\b\bRob\r");
    s.Click(kRiderOk.x, kRiderOk.y);
    s.Grab();  // 0: Ann and Rob
    s.Click(LargeListRow(10, 112, 1).x, LargeListRow(10, 112, 1).y);
    s.Click(kProfileDelete.x, kProfileDelete.y);
    s.Grab();  // 1: Rob alone
    NewProfile(s, "");  // the default name kept
    NewProfile(s, "Bob");  // free again: Bob's file went with the rename to Rob
    NewProfile(s, "Jos\xe8");
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "6", "5", "6", "5", "6", "5", "6", "5", "1", "0"})) << out;
    EXPECT_TRUE(fs::exists(Profiles() / "Rob.prf"));
    EXPECT_FALSE(fs::exists(Profiles() / "Ann.prf"));
    EXPECT_NE(out.find("select: profile 'Jos"), std::string::npos) << out;
    EXPECT_GT(LoadGrab(0).Count(30, 202, 180, 222, Lettering), 30) << "Rob, second";
    const Grab alone = LoadGrab(1);
    EXPECT_GT(alone.Count(30, 182, 180, 202, Lettering), 30) << "Rob, first";
    EXPECT_EQ(alone.Count(30, 202, 180, 222, Lettering), 0) << "nothing below";
    // Each new profile was saved twice on leaving the rider page (its file and its backup alike) and
    // by nobody since: the default-named one is still there, untouched by the naming of the next.
    ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
    const auto before = FilesIn(Profiles());
    for (const std::string name : {"PILOTE", "Bob", "Jos_"}) {
        Profile p;
        EXPECT_EQ(p.Load(name), 0) << name;
        ASSERT_EQ(before.count(name + ".prf") + before.count(name + ".bak"), 2u) << name;
        EXPECT_EQ(before.at(name + ".prf"), before.at(name + ".bak")) << name;
    }

    // The second run: the same names again, refused; then the burst.
    fs::remove(folder_ / "events.txt");
    Script again;
    again.Click(kMainOptions.x, kMainOptions.y);
    NewProfile(again, "Bob");  // refused: the page stays
    again.Grab();              // 2: the refusal under the name box
    again.Click(kRiderName.x, kRiderName.y).Type("\bb");
    again.Grab();              // 3: the name typed again, the refusal gone
    again.Type("\r");
    again.Click(kRiderCancel.x, kRiderCancel.y);
    again.Click(kProfileNew.x, kProfileNew.y);
    again.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName + "Jos\xe9\r");
    again.Key("RETURN");  // refused: "José" gives the file of "Josè"
    again.Click(kRiderCancel.x, kRiderCancel.y);
    again.Click(kProfileNew.x, kProfileNew.y);
    again.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName + "   \r");
    again.Key("RETURN");  // refused: blanks only, no letter or digit
    again.Grab();         // 4: that refusal under the name box
    again.Click(kRiderCancel.x, kRiderCancel.y);
    again.Click(kProfileNew.x, kProfileNew.y);
    again.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName);
    again.TypeInOneFrame("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").Type("\r").Pause(40);
    again.Grab();  // 5: twelve of them in the name box, no refusal
    again.Click(kRiderOk.x, kRiderOk.y);
    again.Click(kProfileOk.x, kProfileOk.y);
    again.Key("ESC");
    again.Click(kMainQuit.x, kMainQuit.y);
    ASSERT_EQ(Run(again, &out), 0) << out;
    EXPECT_EQ(PageAndProfileEvents(folder_ / "events.txt"),
              (std::vector<std::string>{"page 0", "page 5", "page 6", "profile name taken", "page 5", "page 6",
                                        "profile name taken", "page 5", "page 6", "profile name unreadable",
                                        "page 5", "page 6", "page 5", "page 1", "page 0"}))
        << out;
    auto after = FilesIn(Profiles());
    EXPECT_EQ(after.count("ABCDEFGHIJKL.prf"), 1u) << "the first twelve characters, in order";
    EXPECT_NE(out.find("select: profile 'ABCDEFGHIJKL' "), std::string::npos) << out;
    after.erase("ABCDEFGHIJKL.prf");
    after.erase("ABCDEFGHIJKL.bak");
    EXPECT_TRUE(after == before) << "the refused names wrote nothing";
    const Grab refused = LoadGrab(2), retyped = LoadGrab(3), blank = LoadGrab(4), burst = LoadGrab(5);
    // Under the name box lies the evening sky, light: the refusal's letters show by their dark outline.
    const auto dark = [](const std::array<int, 3>& c) { return std::max({c[0], c[1], c[2]}) < 80; };
    EXPECT_GT(refused.Count(380, 206, 590, 226, dark), 150) << "the refusal under the name box";
    EXPECT_EQ(retyped.Count(380, 206, 590, 226, dark), 0) << "the refusal went once the name was edited";
    EXPECT_GT(blank.Count(380, 206, 590, 226, dark), 150) << "the blank name's refusal under the name box";
    EXPECT_EQ(burst.Count(380, 206, 590, 226, dark), 0) << "no refusal for a free name";
    EXPECT_GT(burst.Count(390, 170, 580, 195, Lettering), 120) << "the twelve characters in the name box";
}

// OK and NON on the rider page act on the first click while a name is being typed: the typing
// ends (the name kept, as Return keeps it) and the page does what was clicked. A typed "@" stays an
// at-sign: the profile's file keeps it, and the list shows the name on one row.
TEST_F(SelectPagesProgram, OkAndCancelActWhileANameIsTypedAndTheAtSignStays) {
    SaveProfile("Ann");
    Script s;
    s.Click(kMainOptions.x, kMainOptions.y);
    s.Click(kProfileNew.x, kProfileNew.y);
    s.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName + "Jo@x");
    s.Click(kRiderOk.x, kRiderOk.y);  // no Return: the click ends the typing and acts
    s.Grab();                         // 0: Ann and Jo@x in the list
    s.Click(kProfileNew.x, kProfileNew.y);
    s.Click(kRiderName.x, kRiderName.y).Type(kClearDefaultName + "Zed");
    s.Click(kRiderCancel.x, kRiderCancel.y);
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "6", "5", "6", "5", "1", "0"})) << out;
    EXPECT_TRUE(fs::exists(Profiles() / "Jo@x.prf")) << out;
    EXPECT_FALSE(fs::exists(Profiles() / "Zed.prf")) << "the cancelled profile";
    ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
    Profile saved;
    ASSERT_EQ(saved.Load("Jo@x"), 0);
    EXPECT_EQ(std::string(saved.GetName()), std::string("Jo") + char(kAtSignGlyph) + "x");
    const Grab list = LoadGrab(0);
    EXPECT_GT(list.Count(30, 202, 180, 222, Lettering), 40) << "Jo@x, second";
    EXPECT_EQ(list.Count(30, 222, 180, 242, Lettering), 0) << "nothing of it broken onto the row below";
}

// The profile list's part of a grab (its frame, rows, selection bar and scroll arrows): the pixels
// of two grabs that differ there.
int ListPixelsDiffering(const Grab& a, const Grab& b) {
    int differing = 0;
    for (int y = 112; y < 470; ++y)
        for (int x = 10; x < 225; ++x) differing += a.At(x, y) != b.At(x, y);
    return differing;
}

// The shown row of the profile list (0 the top one of 13) that its olive selection bar lies on, or -1.
int HighlightedListRow(const Grab& g) {
    const auto bar = [](const std::array<int, 3>& c) { return c[0] > 80 && c[0] < 100 && c[2] < 60 && c[0] > c[2] + 30; };
    for (int row = 0; row < 13; ++row) {
        const At first = LargeListRow(10, 112, row + 1);
        if (g.Count(first.x - 20, first.y - 6, first.x + 80, first.y + 6, bar) > 600) return row;
    }
    return -1;
}

// With more profiles than the list shows, scrolled down and a row highlighted above its last: a new
// profile begun and cancelled brings the page back as it was, the same rows shown and the same one
// highlighted; a new profile confirmed is the one highlighted after it (OK then makes it current), not
// the row highlighted before it was begun.
TEST_F(SelectPagesProgram, ACancelledNewProfileBringsBackTheScrolledListAndAConfirmedOneIsHighlighted) {
    for (int i = 1; i <= 16; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        SaveProfile(name);
    }
    Script s;
    s.Click(kMainOptions.x, kMainOptions.y);  // the profile page, P01 highlighted
    for (int i = 0; i < 15; ++i) s.Key("DOWN");  // P16, the list scrolled down to show it
    for (int i = 0; i < 10; ++i) s.Key("UP");    // P06, the list left where it was
    s.Grab();                                      // 0
    s.Click(kProfileNew.x, kProfileNew.y);
    s.Click(kRiderCancel.x, kRiderCancel.y);
    s.Grab();  // 1: as before the new profile
    NewProfile(s, "Zed");
    s.Grab();  // 2: Zed highlighted
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "6", "5", "6", "5", "1", "0"})) << out;
    EXPECT_NE(out.find("select: profile 'Zed' "), std::string::npos) << "the new profile is current\n" << out;
    EXPECT_NE(out.find("settings 'Zed'"), std::string::npos) << out;
    const Grab before = LoadGrab(0), cancelled = LoadGrab(1), confirmed = LoadGrab(2);
    EXPECT_EQ(HighlightedListRow(before), 2) << "P06, the list showing P04 first";
    EXPECT_EQ(ListPixelsDiffering(before, cancelled), 0) << "the list as it was before the new profile";
    EXPECT_EQ(HighlightedListRow(confirmed), 12) << "Zed, the last row, shown at the bottom of the list";
}

TEST_F(SelectPagesProgram, DeletingTheLastProfileOpensTheRiderPageAndCancelKeepsTheOldName) {
    SaveProfile("Solo");
    Script s;
    s.Click(kMainFamily3.x, kMainFamily3.y);
    s.Click(kProfileEdit.x, kProfileEdit.y);
    s.Click(kRiderName.x, kRiderName.y);
    s.Type("\b\b\b\bGone\r");
    s.Click(kRiderCancel.x, kRiderCancel.y);  // the name stays
    s.Click(kProfileDelete.x, kProfileDelete.y);
    s.Click(kRiderCancel.x, kRiderCancel.y);
    s.Click(kProfileOk.x, kProfileOk.y);      // no profile left: a new one
    s.Key("RETURN");                          // on to the bike page: the timed worlds
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "6", "5", "6", "5", "7", "11", "0"})) << out;
    EXPECT_FALSE(fs::exists(Profiles() / "Gone.prf"));
    EXPECT_FALSE(fs::exists(Profiles() / "Solo.prf"));
    EXPECT_TRUE(fs::is_empty(Profiles())) << "nothing written for the cancelled new profile";
    EXPECT_NE(out.find("select: bike family 3 world 3001 kind 2 selected 0"), std::string::npos)
        << "the locked bonus world is not offered\n"
        << out;
}

TEST_F(SelectPagesProgram, AFamilyWithoutWorldsCannotBeRacedAndThePointHuntHasNoRiders) {
    std::string error;
    ASSERT_TRUE(tools::WritePack((folder_ / "Tracks.dat").string(), {{"a.wld", SimpleWorld(1001, 0, "VALLEE"), false}},
                                 &error))
        << error;
    Script s;
    s.Click(kMainFamily2.x, kMainFamily2.y);  // no worlds of its kind
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("RETURN").Click(kWorldOk.x, kWorldOk.y);    // both refused
    s.Key("ESC");
    s.Click(kMainFamily1.x, kMainFamily1.y);
    s.Click(kWorldModeRight.x, kWorldModeRight.y).Click(kWorldModeRight.x, kWorldModeRight.y);
    s.Grab();  // 0: the point hunt
    s.Click(kWorldOk.x, kWorldOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "7", "0", "7", "11", "0"})) << out;
    EXPECT_NE(out.find("select: bike family 1 world 1001 kind 0 selected 0 laps 4 time 7 points 10 riders 7 mode 2 "),
              std::string::npos)
        << out;
    const Grab points = LoadGrab(0);
    // The first slider's knob shows points 10 (value 5 of 35.5); the riders slider has none.
    EXPECT_GT(points.Count(387, 95 + 36, 387 + 190, 95 + 53, Orange), 30) << "the points slider's knob";
    EXPECT_EQ(points.Count(387, 165 + 36, 387 + 190, 165 + 53, Orange), 0) << "no knob: no computer riders";
}

// The profile page writes a profile's points as people round them, the TOTAL line too: a player whose
// points of 13.0, 20.0, 1.1 and 50.0 were added up in the game (a float just below 84.1) shows the
// same statistics block as one holding a total of 84.125, which reads 84.1 however it is rounded.
TEST_F(SelectPagesProgram, TheProfileTotalIsTheRowsSumRoundedAsTheyAre) {
    fs::create_directories(userData_);
    ASSERT_EQ(EnterProfilesFolder(userData_.string()), 0);
    Profile added, exact;
    added.SetName("Ann");
    exact.SetName("Bob");
    for (const auto& [stat, points] : {std::pair{2u, 13.0f}, {5u, 20.0f}, {8u, 1.1f}, {14u, 50.0f}}) {
        const plat::TowardZeroRounding frame;  // the game adds a race's points inside a frame
        added.AddStat(stat, points);
        exact.SetStat(stat, points);
    }
    ASSERT_LT(added.GetStat(kStatColumnTotals + 2), 84.1);  // the float nearest 84.1 lies below it
    exact.SetStat(kStatColumnTotals + 2, 84.125f);
    ASSERT_EQ(added.Save("Ann"), 0);
    ASSERT_EQ(exact.Save("Bob"), 0);
    Script s;
    s.Click(kMainOptions.x, kMainOptions.y);  // the profile page, Ann highlighted
    s.Click(LargeListRow(10, 112, 1).x, LargeListRow(10, 112, 1).y);
    s.Grab();  // 0: Ann's statistics
    s.Click(LargeListRow(10, 112, 2).x, LargeListRow(10, 112, 2).y);
    s.Grab();  // 1: Bob's
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    const Grab ann = LoadGrab(0), bob = LoadGrab(1);
    // The statistics block below the profile's name: the same pixels for both.
    int differing = 0;
    for (int y = 290; y < 440; ++y)
        for (int x = 231; x < 440; ++x) differing += ann.At(x, y) != bob.At(x, y);
    EXPECT_GT(ann.Count(231, 300, 440, 440, Bright), 300) << "the statistics block";
    EXPECT_EQ(differing, 0) << "the TOTAL line reads otherwise for 84.1 added up in the game";
}

// OK on the championship page with fewer than five worlds chosen is refused, and the page says how
// many a championship takes (between the mode's row and the buttons) until five are chosen; OK then
// goes on to the bike page.
TEST_F(SelectPagesProgram, TheChampionshipPageSaysHowManyWorldsItTakes) {
    SaveProfile("Ann");
    Script s;
    s.Click(kMainChampionship.x, kMainChampionship.y);
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Click(kChampAdd.x, kChampAdd.y).Click(kChampAdd.x, kChampAdd.y);
    s.Grab();                         // 0: two chosen, nothing refused yet
    s.Click(kChampOk.x, kChampOk.y);  // refused
    s.Grab();                         // 1: the refusal
    for (int i = 0; i < 3; ++i) s.Click(kChampAdd.x, kChampAdd.y);
    s.Grab();  // 2: five chosen, the refusal gone
    s.Click(kChampOk.x, kChampOk.y);
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "12", "11", "0"})) << out;
    EXPECT_EQ(PageAndProfileEvents(folder_ / "events.txt").size(), 5u);
    std::ifstream log(folder_ / "events.txt");
    const std::string events(std::istreambuf_iterator<char>(log), {});
    EXPECT_NE(events.find("championship needs 5 worlds, has 2\n"), std::string::npos) << events;
    const Grab before = LoadGrab(0), refused = LoadGrab(1), enough = LoadGrab(2);
    // The band's letters: light yellow, their outline dark over the sky and the hills.
    const auto dark = [](const std::array<int, 3>& c) { return std::max({c[0], c[1], c[2]}) < 80; };
    EXPECT_GT(refused.Count(386, 284, 628, 306, Lettering), 150) << "the refusal's letters";
    EXPECT_GT(refused.Count(386, 284, 628, 306, dark), 150) << "their outline";
    EXPECT_EQ(before.Count(386, 284, 628, 306, dark), 0) << "nothing said before OK";
    EXPECT_EQ(enough.Count(386, 284, 628, 306, dark), 0) << "nothing said once five are chosen";
}

TEST_F(SelectPagesProgram, AnotherUnlockWordStartsTheChampionshipListsAnew) {
    SaveProfile("Lucky", 1 | 2 | 4);
    SaveProfile("Plain");
    Script s;
    s.Click(kMainChampionship.x, kMainChampionship.y);
    s.Click(LargeListRow(10, 112, 2).x, LargeListRow(10, 112, 2).y);  // Plain
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Click(kChampAddAll.x, kChampAddAll.y);
    s.Key("ESC");
    s.Click(kMainChampionship.x, kMainChampionship.y);  // the same unlocks: the list is kept
    s.Key("RETURN");
    s.Key("ESC");
    s.Click(kMainOptions.x, kMainOptions.y);
    s.Key("RETURN");                                                  // the profile page
    s.Click(LargeListRow(10, 112, 1).x, LargeListRow(10, 112, 1).y);  // Lucky
    s.Click(kProfileOk.x, kProfileOk.y);
    s.Key("ESC");
    s.Click(kMainChampionship.x, kMainChampionship.y);
    s.Key("RETURN");  // the chosen list was emptied: refused
    s.Click(kChampAddAll.x, kChampAddAll.y);
    s.Key("RETURN");
    s.Key("ESC");
    s.Click(kMainQuit.x, kMainQuit.y);

    std::string out;
    ASSERT_EQ(Run(s, &out), 0) << out;
    EXPECT_EQ(PagesEntered(), (Pages{"0", "5", "12", "0", "12", "11", "0", "1", "5", "1", "0", "12", "11", "0"})) << out;
    const size_t first = out.find("select: bike family 4 ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("championship 1001 1002 1003 2002 2003 3001\n", first), std::string::npos) << out;
    EXPECT_NE(out.find("championship 1001 1002 1003 2002 2003 3001 4001\n", first), std::string::npos)
        << "the bonus world, and no world twice\n"
        << out;
    EXPECT_NE(out.find("select: profile 'Lucky'"), std::string::npos) << out;
}

}  // namespace
}  // namespace kes
