// The real program walked through the front end's pages with the mouse and the keys, a screen grab
// of every page kept in the build folder's walk_screens/ to look at; the grabs are checked by region
// where panels are made of several pictures and where the championship page's lists meet.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "game/app/loop/tests/ScreenGrab.h"
#include "game/frontend/flow/tests/FlowProgram.h"

namespace kes::testing {
namespace {


// A button's centre from its item corner: menu buttons are 172 x 39, bottom buttons 98 x 39.
std::string ClickMenuButton(int tick, int x, int y) { return Click(tick, x + 86, y + 20); }
std::string ClickBottomButton(int tick, int x, int y) { return Click(tick, x + 49, y + 20); }

// The grey frame the panels are drawn with; their insides are dark, the texts over them white or
// yellow, the landscape behind them blue, green or brown.
bool Frame(const Rgb& c) {
    return c[0] > 110 && c[0] < 235 && std::abs(c[0] - c[1]) < 16 && std::abs(c[1] - c[2]) < 16;
}

struct WalkGrab {
    const char* page;
    int tick;
};

TEST_F(FlowProgram, FrontEndWalkShowsEveryPageWhole) {
    UseDefaultTrackPack();
    std::vector<WalkGrab> grabs;
    std::string script;
    auto grab = [&](int tick, const char* page) {
        script += Press(tick, kGrab);
        grabs.push_back({page, tick});
    };
    grab(20, "main");
    script += "# options: the profile page comes first\n" + ClickMenuButton(60, 364, 329);
    grab(100, "profile");
    script += "# a new profile: the rider page, its name box being typed in\n" + ClickMenuButton(140, 460, 115);
    grab(180, "rider");
    script += Click(220, 483, 162);
    grab(260, "rider_name_entry");
    script += Char(280, 13) + ClickBottomButton(320, 507, 413) + ClickBottomButton(360, 507, 413);
    grab(400, "options");
    script += ClickMenuButton(440, 222, 175);
    grab(480, "controls");
    script += ClickBottomButton(520, 507, 413) + ClickMenuButton(560, 222, 233);
    grab(600, "display");
    script += ClickBottomButton(640, 507, 413) + ClickMenuButton(680, 222, 294);
    grab(720, "sound");
    script += ClickBottomButton(760, 514, 423) + ClickBottomButton(800, 374, 413);
    script += "# a motocross race: the world page, Return to the bike set-up\n" + ClickMenuButton(840, 109, 210);
    grab(880, "world");
    script += Press(920, kReturn);
    grab(960, "bike_setup");
    script += ClickBottomButton(1000, 391, 419) + ClickBottomButton(1040, 399, 413);
    script += "# the championship: every world chosen\n" + ClickMenuButton(1080, 109, 329);
    grab(1120, "championship");
    script += ClickBottomButton(1160, 399, 359);
    grab(1200, "championship_all_chosen");
    script += ClickBottomButton(1240, 399, 413);
    script += "# the tutorial spots\n" + ClickMenuButton(1280, 364, 289);
    grab(1320, "tutorial");
    script += ClickBottomButton(1360, 527, 433);
    script += "# the local network's game list and the host page\n" + ClickMenuButton(1400, 364, 210);
    grab(1440, "game_list");
    script += ClickMenuButton(1480, 395, 130);
    grab(1520, "host");
    script += ClickBottomButton(1560, 300, 413) + ClickBottomButton(1600, 518, 413);
    script += "# Quit\n" + ClickBottomButton(1640, 269, 424);
    const int code = Run(script, "", FrameOf(1800));
    ASSERT_EQ(code, 0) << output_ << "\nevents: " << EventText();
    const std::vector<int> pages = EventsOf("page");
    for (int page : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page << ": " << EventText();

    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "walk_screens";
    fs::create_directories(keep);
    std::vector<ScreenGrab> shots(grabs.size());
    for (size_t i = 0; i < grabs.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PIC%04zu.BMP", i);
        ASSERT_TRUE(shots[i].Load(userData_ / "Grabs" / name)) << grabs[i].page << "\n" << output_;
        fs::copy_file(userData_ / "Grabs" / name, keep / (std::string(grabs[i].page) + ".bmp"),
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(shots[i].width, 640u);
    }
    auto shot = [&](const char* page) -> const ScreenGrab& {
        for (size_t i = 0; i < grabs.size(); ++i)
            if (std::string(grabs[i].page) == page) return shots[i];
        return shots[0];
    };
    // The world page's heading panel (two pictures meeting at x = 200) shows no frame where they
    // meet, above and below its text.
    const ScreenGrab& world = shot("world");
    EXPECT_EQ(world.Count(197, 22, 204, 33, Frame) + world.Count(197, 57, 204, 66, Frame), 0) << "heading seam";
    EXPECT_GT(world.Count(28, 18, 372, 70, Frame), 300) << "the panel keeps its outer frame";
    // The controls list (four pictures meeting at x = 179 and y = 253) likewise, beside its rows.
    const ScreenGrab& controls = shot("controls");
    EXPECT_EQ(controls.Count(176, 122, 183, 139, Frame), 0) << "vertical seam of the key list";
    EXPECT_EQ(controls.Count(38, 250, 50, 257, Frame), 0) << "horizontal seam of the key list";
    // The championship page: the chosen list stands beside the available one; the available list's
    // right frame stays in sight along its whole height.
    for (const char* page : {"championship", "championship_all_chosen"}) {
        const ScreenGrab& champ = shot(page);
        EXPECT_GT(champ.Count(181, 262, 187, 430, Frame), 150) << page << ": the available list's right frame";
    }
}

// Esc on each of the three start-up movies.
std::string SkipStartUpMovies() {
    constexpr int kEscape = 1;
    std::string script = "# Esc skips each of the three intro movies\n";
    for (int frame : {2, 4, 6}) script += At(frame, "key " + std::to_string(kEscape) + " down") +
                                          At(frame + 1, "key " + std::to_string(kEscape) + " up");
    return script;
}

// The run's first screen grab, loaded and kept in the build folder's walk_screens/ under keepName.
bool LoadAndKeepGrab(const fs::path& userData, const char* keepName, ScreenGrab* grab) {
    const fs::path taken = userData / "Grabs" / "PIC0000.BMP";
    if (!grab->Load(taken)) return false;
    const fs::path keep = fs::path(GRAVELON_BINARY_DIR) / "walk_screens";
    fs::create_directories(keep);
    fs::copy_file(taken, keep / keepName, fs::copy_options::overwrite_existing);
    return true;
}

// A tutorial movie (320 x 240) grabbed while it plays fills the whole 640 x 480 screen: its card colour
// reaches every corner, its title stands in the middle and its crossing bar in the lower part.
TEST_F(FlowProgram, MovieGrabFillsTheScreen) {
    AddMoviePack();
    StoreSettings(ConfigRecord{});
    std::string script = SkipStartUpMovies();
    script += "# the tutorial page's first spot, its movie grabbed while it plays\n" +
              ClickMenuButton(40, 364, 289) + Click(80, 188, 138) + Press(140, kGrab);
    script += "# back to the main page once it has ended, and Quit\n" + Click(400, 576, 452) +
              ClickBottomButton(440, 269, 424);
    ASSERT_EQ(Run(script, "", FrameOf(600)), 0) << output_ << "\nevents: " << EventText();
    ASSERT_NE(EventText().find("movie Tutorial\\basiccntrl.bik"), std::string::npos) << EventText();

    ScreenGrab movie;
    ASSERT_TRUE(LoadAndKeepGrab(userData_, "tutorial_movie.bmp", &movie)) << output_;
    ASSERT_EQ(movie.width, 640u);
    ASSERT_EQ(movie.height, 480u);
    const auto black = [](const Rgb& c) { return std::max({c[0], c[1], c[2]}) < 12; };
    EXPECT_EQ(movie.Count(0, 0, 640, 480, black), 0) << "no part of the screen left black";
    for (const auto& [x, y] : {std::pair{0, 0}, {600, 0}, {0, 440}, {600, 440}})
        EXPECT_EQ(movie.Count(x, y, x + 40, y + 40, black), 0) << "the corner at " << x << ", " << y;
    // The bar (at rows 180-195 of 240, from x = 20) is drawn twice as large: rows 360-391.
    const auto bar = [](const Rgb& c) { return c[0] > 200 && c[1] > 100 && c[1] < 180 && c[2] < 90; };
    EXPECT_GT(movie.Count(44, 364, 60, 388, bar), 16 * 24 * 3 / 4) << "the bar where the scaled movie has it";
    // The card's title in white across its middle, and nothing white near its top or bottom edge.
    const auto white = [](const Rgb& c) { return c[0] > 215 && c[1] > 215 && c[2] > 215; };
    EXPECT_GT(movie.Count(80, 190, 560, 290, white), 1500) << "the tutorial's title";
    EXPECT_EQ(movie.Count(0, 0, 640, 140, white) + movie.Count(0, 400, 640, 480, white), 0);
}

// The closing movie is a fly-over of a default world, drawn by the game's renderer when the content
// was made: grabbed while it plays after Quit, it shows the world, lit ground (dirt and grass, redder
// than blue) along the bottom, sky or hills above it, and no black. (The start-up movies play before
// the player's grab keys are bound, so the closing one is the fly-over a player can grab.)
TEST_F(FlowProgram, ClosingFlyOverGrabShowsAWorld) {
    AddMoviePack();
    StoreSettings(ConfigRecord{});
    std::string script = SkipStartUpMovies();
    script += "# Quit on the main page, the closing movie grabbed a second into it\n" + ClickBottomButton(240, 269, 424) +
              At(FrameOf(240) + 30, "key " + std::to_string(kGrab) + " down") +
              At(FrameOf(240) + 31, "key " + std::to_string(kGrab) + " up");
    ASSERT_EQ(Run(script, "", FrameOf(800)), 0) << output_ << "\nevents: " << EventText();
    ASSERT_NE(EventText().find("movie outro.bik"), std::string::npos) << EventText();

    ScreenGrab outro;
    ASSERT_TRUE(LoadAndKeepGrab(userData_, "closing_movie.bmp", &outro)) << output_ << "\nevents: " << EventText();
    ASSERT_EQ(outro.width, 640u);
    ASSERT_EQ(outro.height, 480u);
    const auto black = [](const Rgb& c) { return std::max({c[0], c[1], c[2]}) < 16; };
    const auto ground = [](const Rgb& c) { return c[0] > c[2] + 15 && c[0] + c[1] + c[2] > 120; };
    EXPECT_LT(outro.Count(0, 0, 640, 480, black), 640 * 480 / 20) << "black";
    EXPECT_GT(outro.Count(0, 400, 640, 480, ground), 640 * 80 * 3 / 4) << "the ground below";
    // Not a flat card: the top rows (sky, hills) and the bottom rows (the ground) differ.
    const auto mean = [&](int top, int bottom) {
        std::array<double, 3> sum{};
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += outro.At(x, y)[c];
        for (double& v : sum) v /= 640.0 * (bottom - top);
        return sum;
    };
    const auto top = mean(0, 60), bottom = mean(420, 480);
    EXPECT_GT(std::abs(top[0] - bottom[0]) + std::abs(top[1] - bottom[1]) + std::abs(top[2] - bottom[2]), 60.0)
        << "the same colour at the top and the bottom";
}

}  // namespace
}  // namespace kes::testing
