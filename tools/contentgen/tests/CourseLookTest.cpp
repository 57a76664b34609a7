// How the default worlds look through the game's own renderer (racelab --render real with the
// generated bike and rider models): each race world from the chase camera at the start and in the
// middle of a lap, and from high above. The pictures stay under the build folder
// (tests/course_look_<world>_{start,midlap,overview}.png) for a person to look at. On the lap worlds
// the track is painted at its own width: from the chase camera the land shows on both sides of the
// track ahead of the bike, and from above the track is a narrow band.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/contentgen/worlds/GroundTextures.h"
#include "tools/contentgen/worlds/WorldBuilder.h"
#include "tools/contentgen/worlds/WorldRecipes.h"
#include "tools/racelab/tests/RacelabRun.h"
#include "tools/racelab/tests/RacelabShot.h"

namespace fs = std::filesystem;

namespace tools::worlds {
namespace {

using Chroma = std::array<double, 3>;

Chroma ChromaOf(double r, double g, double b) {
    const double sum = std::max(r + g + b, 1e-6);
    return {r / sum, g / sum, b / sum};
}

double Distance(const Chroma& a, const Chroma& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Tells the track's paint from the land's in a picture. The track's colour is read from a box of
// the picture known to show track; the land's is its texture colour under the same light (the
// light's tint worked out from the track's texture colour and what the picture shows of it).
class PaintSorter {
public:
    PaintSorter(const WorldRecipe& recipe, const test::Picture& pic, int x0, int x1, int y0, int y1) {
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += pic.At(x, y)[c];
        track_ = ChromaOf(sum[0], sum[1], sum[2]);
        const Rgb t = ShadeColour(recipe.track, 0.5f), l = ShadeColour(recipe.land, 0.5f);
        const Chroma tc = ChromaOf(t.r, t.g, t.b), lc = ChromaOf(l.r, l.g, l.b);
        land_ = ChromaOf(lc[0] * track_[0] / tc[0], lc[1] * track_[1] / tc[1], lc[2] * track_[2] / tc[2]);
    }
    bool IsTrack(const uint8_t* p) const {
        const Chroma c = ChromaOf(p[0], p[1], p[2]);
        return Distance(c, track_) < Distance(c, land_);
    }
    // The share of track pixels in a box.
    double TrackShare(const test::Picture& pic, int x0, int x1, int y0, int y1) const {
        int track = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) track += IsTrack(pic.At(x, y)) ? 1 : 0;
        return all ? static_cast<double>(track) / all : 0.0;
    }
    double Contrast() const { return Distance(track_, land_); }
    std::string Describe() const {
        char text[160];
        std::snprintf(text, sizeof text, "track colour %.3f %.3f %.3f, land colour %.3f %.3f %.3f", track_[0], track_[1], track_[2], land_[0],
                      land_[1], land_[2]);
        return text;
    }

private:
    Chroma track_{}, land_{};
};

class CourseLook : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        recipe = &DefaultWorlds()[GetParam()];
        if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
        name = recipe->fileName.substr(0, recipe->fileName.find('.'));
        world = test::OwnPath("course_look_", name) + ".wld";
        std::string error;
        const std::vector<uint8_t> bytes = BuildWorld(*recipe, &error, nullptr);
        ASSERT_FALSE(bytes.empty()) << error;
        std::ofstream(world, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        if (!world.empty()) fs::remove(world);
    }

    // The picture racelab draws after `seconds` of the race, kept as course_look_<world>_<what>.png.
    test::Picture Grab(const std::string& what, const std::string& riders, double seconds, bool overview) {
        const std::string shot = test::OwnPath("course_look_", name + "_" + what) + ".ppm";
        const test::LabRun run = test::Racelab("'" + world + "' --computers " + riders + " --laps 3 --max-seconds " + std::to_string(seconds) +
                                                   " --render real --data '" + test::DefaultContentFolder().string() + "' --shot '" + shot + "'" +
                                                   (overview ? " --overview" : ""),
                                               "SDL_VIDEODRIVER=offscreen GRAVELON_HEADLESS=1 GRAVELON_FRAME_MS=10");
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.out;
        test::Picture pic = test::ReadShot(shot, "course_look_" + name + "_" + what + ".png");
        fs::remove(shot);
        return pic;
    }

    bool LapWorld() const { return recipe->kind != kKindFreeStyle; }

    const WorldRecipe* recipe = nullptr;
    std::string name, world;
};

TEST_P(CourseLook, FromTheChaseCameraTheLandShowsOnBothSidesOfTheTrackAhead) {
    const test::Picture start = Grab("start", "8", 0.5, false);
    ASSERT_GT(start.w, 0);
    // Half a lap in, a lone rider: nothing stands between the camera and the course ahead.
    const test::Picture pic = Grab("midlap", "1", 30.0, false);
    ASSERT_GT(pic.w, 0);
    if (!LapWorld()) GTEST_SKIP() << "a trick world's course runs between ramps and walls";
    // The bottom strip beside the bike is track; from there the land's colour under the same light.
    const int w = pic.w, h = pic.h;
    const PaintSorter paint(*recipe, pic, w / 8, 7 * w / 8, 9 * h / 10, h);
    ASSERT_GT(paint.Contrast(), 0.03) << "the track and the land look alike";
    ASSERT_GT(paint.TrackShare(pic, w / 8, 7 * w / 8, 9 * h / 10, h), 0.8);
    // Rows a little ahead of the bike: land at both edges of the picture, track across its middle.
    // A band of track many times the course's width would fill these rows from edge to edge.
    int framed = 0;
    std::string rows;  // the track's share at the left edge, across the middle and at the right edge
    for (int y = 2 * h / 5; y < 3 * h / 5; ++y) {
        const bool landLeft = paint.TrackShare(pic, 0, w / 10, y, y + 1) < 0.3;
        const bool landRight = paint.TrackShare(pic, w - w / 10, w, y, y + 1) < 0.3;
        const bool trackMiddle = paint.TrackShare(pic, 3 * w / 10, 7 * w / 10, y, y + 1) > 0.6;
        if (landLeft && landRight && trackMiddle) ++framed;
        rows += std::to_string(y) + ": " + std::to_string(paint.TrackShare(pic, 0, w / 10, y, y + 1)) + " " +
                std::to_string(paint.TrackShare(pic, 3 * w / 10, 7 * w / 10, y, y + 1)) + " " +
                std::to_string(paint.TrackShare(pic, w - w / 10, w, y, y + 1)) + "\n";
    }
    EXPECT_GE(framed, h / 20) << "course_look_" << name << "_midlap.png, " << paint.Describe() << "\n" << rows;
}

TEST_P(CourseLook, FromAboveTheTrackIsANarrowBand) {
    const test::Picture pic = Grab("overview", "8", 0.5, true);
    ASSERT_GT(pic.w, 0);
    if (!LapWorld()) GTEST_SKIP() << "a trick world's course runs between ramps and walls";
    // The camera looks down on the first rider, who stands on the track in the middle. The track
    // covers a few hundredths of the picture; a band five times the course's width, a fifth of it.
    const int w = pic.w, h = pic.h;
    const PaintSorter paint(*recipe, pic, w / 2 - 3, w / 2 + 3, h / 2 - 3, h / 2 + 3);
    const double share = paint.TrackShare(pic, 0, w, 0, h);
    EXPECT_GT(share, 0.02) << "course_look_" << name << "_overview.png";
    EXPECT_LT(share, 0.1) << "course_look_" << name << "_overview.png, " << paint.Describe();
}

std::string WorldName(const ::testing::TestParamInfo<size_t>& info) {
    std::string n = DefaultWorlds()[info.param].fileName;
    n = n.substr(0, n.find('.'));
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Every, CourseLook, ::testing::Range<size_t>(0, DefaultWorlds().size()), WorldName);

}  // namespace
}  // namespace tools::worlds
