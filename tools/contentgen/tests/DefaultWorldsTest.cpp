// The default worlds: each made through the editor's plug-ins, opened again in the real QV program
// with every chunk kept byte for byte, given the game's own chunks (water, fence, collision mesh,
// bonus pickup), loaded by the game with its start line on the ground facing along the course and
// every chunk taken, raced by eight computer riders for three laps in the real racelab program, seen
// from the chase camera at the start, and listed by the game's world list from the track pack with
// its identifier, kind and names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tools/racelab/tests/RacelabRun.h"
#include "game/core/objects/Objects.h"
#include "game/world/session/RaceSession.h"
#include "game/frontend/worlds/WorldList.h"
#include "game/world/aitrack/AiTrack.h"
#include "game/world/collision/CollisionMeshes.h"
#include "game/world/dynamic/DynamicObjects.h"
#include "game/world/fence/Fences.h"
#include "game/world/maps/CameraZones.h"
#include "game/world/objects/PlacedObjects.h"
#include "game/world/soundmap/SoundMap.h"
#include "game/world/water/Water.h"
#include "game/world/chunk/TableRender.h"
#include "game/world/file/WorldFile.h"
#include "game/world/ground/LandscapeGround.h"
#include "editor/plugin/PluginApi.h"
#include "platform/bytes/ByteIO.h"
#include "tools/contentgen/ContentGen.h"
#include "tools/contentgen/EditorWorlds.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/contentgen/worlds/GameChunks.h"
#include "tools/contentgen/worlds/WorldBuilder.h"
#include "tools/contentgen/worlds/WorldScenery.h"

namespace fs = std::filesystem;

namespace tools::worlds {
namespace {

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Chunk {
    uint32_t tag;
    std::vector<uint8_t> body;
};

// The chunks inside the outer one, each checked to lie inside the file (a damaged one ends the list
// with the tag 0).
std::vector<Chunk> Chunks(const std::vector<uint8_t>& world) {
    std::vector<Chunk> out;
    if (world.size() < 8 || plat::LoadU32(&world[0]) != qv::FourCC("QVED")) return out;
    size_t at = 8;
    while (at + 8 <= world.size()) {
        const uint32_t size = plat::LoadU32(&world[at + 4]);
        if (size > world.size() - at - 8) {
            out.push_back({0, {}});
            break;
        }
        out.push_back({plat::LoadU32(&world[at]), std::vector<uint8_t>(world.begin() + static_cast<long>(at) + 8,
                                                                        world.begin() + static_cast<long>(at + 8 + size))});
        at += 8 + size;
    }
    return out;
}


class DefaultWorld : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        recipe = &DefaultWorlds()[GetParam()];
        dir = fs::path(GRAVELON_BINARY_DIR) / "tests" / "default_worlds" / (recipe->fileName + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        bytes = BuildWorld(*recipe, &error, &editorBytes);
        ASSERT_FALSE(bytes.empty()) << error;
        path = dir / recipe->fileName;
        WriteAll(path, bytes);
    }
    void TearDown() override {
        if (!HasFailure() && !std::getenv("KEEP_WORLDS")) fs::remove_all(dir);
    }
    const WorldRecipe* recipe = nullptr;
    fs::path dir, path;
    std::vector<uint8_t> bytes;        // the world file
    std::vector<uint8_t> editorBytes;  // as the editor saved it, before the game's own chunks
};

std::string WorldName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name = DefaultWorlds()[info.param].fileName;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

TEST_P(DefaultWorld, EveryChunkComesFromItsPluginThenTheGamesOwnFollow) {
    auto tagsOf = [](const std::vector<uint8_t>& file) {
        std::vector<uint32_t> tags;
        for (const Chunk& c : Chunks(file)) tags.push_back(c.tag);
        return tags;
    };
    // The editor's own three, then one per plug-in in load order: track cameras (only with a course),
    // info, landscape, AI track (only with a course), objects, password, physics, light map, sky and
    // the sound map.
    auto tag = [](const char* t) { return plat::LoadU32(reinterpret_cast<const uint8_t*>(t)); };
    std::vector<uint32_t> expected;
    for (const char* t : {"QVED", "VWPR", "FOG "}) expected.push_back(tag(t));
    if (recipe->loop) expected.push_back(qv::FourCC("CAMR"));
    for (const char* t : {"TINF", "SLND"}) expected.push_back(tag(t));
    if (recipe->loop) expected.push_back(qv::FourCC("AITK"));
    for (const char* t : {"OBJT", "-*..", "PHYS", "LMAP", "SKY.", "SNDM"}) expected.push_back(tag(t));
    EXPECT_EQ(tagsOf(editorBytes), expected);
    // Then the game's: the pond's water and fence, the collision meshes and, with a course, the bonus.
    for (const char* t : {"WATR", "FENC", "COLL"}) expected.push_back(tag(t));
    if (recipe->loop) expected.push_back(qv::FourCC("DYNO"));
    EXPECT_EQ(tagsOf(bytes), expected);
    ASSERT_GT(bytes.size(), editorBytes.size());
    EXPECT_TRUE(std::equal(editorBytes.begin() + 8, editorBytes.end(), bytes.begin() + 8)) << "the editor's chunks stay as saved";
    EXPECT_EQ(plat::LoadU32(&bytes[4]), bytes.size() - 8);
}

TEST_P(DefaultWorld, ReopenedInQvEveryChunkIsKeptByteForByte) {
    // QV with all eleven plug-ins opens the world and saves it again under another name.
    fs::create_directories(dir / "plugins");
    for (const char* name : {"camera.qv", "info.qv", "landscape.qv", "morvik.qv", "object.qv", "password.qv", "physics.qv",
                             "shadow.qv", "sky.qv", "tessil.qv", "texture.qv"})
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    std::ofstream(dir / "script.txt") << "2 files again.wld\n3 command 40094\n5 command 40018\n";
    // QV is given the world as the editor saved it: it refuses the game's own chunks.
    const fs::path saved = dir / ("editor_" + recipe->fileName);
    WriteAll(saved, editorBytes);
    const test::LabRun qv = test::RunCommand("cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                         "ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_FRAME_MS=20 GRAVELON_QUIT_AFTER_FRAMES=60 "
                         "GRAVELON_INPUT=script.txt '" + QV_PROGRAM + "' --plugins plugins '" + saved.string() + "'");
    ASSERT_EQ(qv.exitCode, 0) << qv.out;
    const std::vector<uint8_t> again = ReadAll(dir / "again.wld");
    ASSERT_FALSE(again.empty()) << qv.out;
    const std::vector<Chunk> first = Chunks(editorBytes), second = Chunks(again);
    ASSERT_EQ(first.size(), second.size()) << qv.out;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].tag, first[i].tag);
        EXPECT_TRUE(second[i].body == first[i].body) << std::hex << first[i].tag << " changed on the way through QV";
    }
}

TEST_P(DefaultWorld, ItsShippedEditorVersionIsEditedInQvAndRacedAgainThroughThePackTool) {
    // contentgen leaves the editor's version of the world beside the track pack.
    const fs::path shipped = test::DefaultContentFolder() / kEditorWorldsFolder / recipe->fileName;
    ASSERT_EQ(ReadAll(shipped), editorBytes) << shipped;
    // A track maker opens it in QV (all eleven plug-ins; 8001 is Info), saves it as it is, then
    // renames the track and saves it again.
    fs::create_directories(dir / "plugins");
    for (const char* name : {"camera.qv", "info.qv", "landscape.qv", "morvik.qv", "object.qv", "password.qv", "physics.qv",
                             "shadow.qv", "sky.qv", "tessil.qv", "texture.qv"})
        fs::copy_file(fs::path(QV_PLUGIN_DIR) / name, dir / "plugins" / name);
    std::ofstream(dir / "edit.txt") << "2 files same.wld\n2 command 40094\n3 command 8001\n4 focus 1004\n4 type Edited Hill\n"
                                       "5 files edited.wld\n5 command 40094\n7 command 40018\n";
    const test::LabRun qv = test::RunCommand("cd '" + dir.string() + "' && GRAVELON_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                         "ALSOFT_DRIVERS=null GRAVELON_REGISTRY=registry GRAVELON_FRAME_MS=20 GRAVELON_QUIT_AFTER_FRAMES=60 "
                         "GRAVELON_INPUT=edit.txt '" + QV_PROGRAM + "' --plugins plugins '" + shipped.string() + "'");
    ASSERT_EQ(qv.exitCode, 0) << qv.out;
    EXPECT_EQ(qv.out.find("Security Breach"), std::string::npos) << qv.out;
    ASSERT_EQ(ReadAll(dir / "same.wld"), editorBytes) << qv.out;
    const std::vector<uint8_t> edited = ReadAll(dir / "edited.wld");
    ASSERT_FALSE(edited.empty()) << qv.out;
    ASSERT_NE(edited, editorBytes) << "the new name is saved";

    // The README's way back: the pack's worlds extracted, the game's chunks of the world given to the
    // edited one written over it, the folder packed again.
    const std::string packtool = "'" + GRAVELON_BINARY_DIR + "/bin/packtool' ";
    const fs::path tracks = dir / "tracks", game = tracks / recipe->fileName;
    const test::LabRun extracted = test::RunCommand(packtool + "extract '" + (test::DefaultContentFolder() / "Tracks.dat").string() +
                                                    "' '" + tracks.string() + "'");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.out;
    const std::vector<uint8_t> shippedGame = ReadAll(game);
    ASSERT_EQ(shippedGame, bytes) << "the pack holds the game's version of the world";
    // Saved unchanged, the step gives back the shipped game world byte for byte.
    const test::LabRun same = test::RunCommand(packtool + "gameworld '" + (dir / "same.wld").string() + "' '" + game.string() + "' '" +
                                               (dir / "same_game.wld").string() + "'");
    ASSERT_EQ(same.exitCode, 0) << same.out;
    EXPECT_EQ(ReadAll(dir / "same_game.wld"), shippedGame);
    const test::LabRun back = test::RunCommand(packtool + "gameworld '" + (dir / "edited.wld").string() + "' '" + game.string() + "' '" +
                                               game.string() + "'");
    ASSERT_EQ(back.exitCode, 0) << back.out;
    const test::LabRun pack = test::RunCommand(packtool + "create '" + (dir / "Tracks.dat").string() + "' --root '" +
                                               tracks.string() + "' '" + tracks.string() + "'");
    ASSERT_EQ(pack.exitCode, 0) << pack.out;
    const test::LabRun out = test::RunCommand(packtool + "extract '" + (dir / "Tracks.dat").string() + "' '" + (dir / "out").string() + "'");
    ASSERT_EQ(out.exitCode, 0) << out.out;
    const fs::path raced = dir / "out" / recipe->fileName;
    const std::vector<uint8_t> racedBytes = ReadAll(raced);
    // The editor's chunks as edited, then the game's own exactly as shipped.
    ASSERT_GT(racedBytes.size(), edited.size());
    EXPECT_TRUE(std::equal(edited.begin() + 8, edited.end(), racedBytes.begin() + 8));
    std::vector<Chunk> gameOnly, shippedOnly;
    for (const Chunk& c : Chunks(racedBytes))
        if (c.tag == qv::FourCC("WATR") || c.tag == qv::FourCC("FENC") || c.tag == qv::FourCC("COLL") || c.tag == qv::FourCC("DYNO"))
            gameOnly.push_back(c);
    for (const Chunk& c : Chunks(bytes))
        if (c.tag == qv::FourCC("WATR") || c.tag == qv::FourCC("FENC") || c.tag == qv::FourCC("COLL") || c.tag == qv::FourCC("DYNO"))
            shippedOnly.push_back(c);
    ASSERT_EQ(gameOnly.size(), recipe->loop ? 4u : 3u);
    ASSERT_EQ(gameOnly.size(), shippedOnly.size());
    for (size_t i = 0; i < gameOnly.size(); ++i) {
        EXPECT_EQ(gameOnly[i].tag, shippedOnly[i].tag);
        EXPECT_TRUE(gameOnly[i].body == shippedOnly[i].body);
    }

    // The game loads it with its new name, the pond, its fence and the pickup, and two computer riders
    // race a lap on it.
    const float box[6] = {-20000, -20000, -20000, 20000, 20000, 20000};
    kes::InitObjects(0, 1, 1, 1, box);
    kes::TableRender render;
    kes::WorldListEntry entry;
    entry.name = raced.string();
    ASSERT_EQ(kes::WorldLoadEntry(entry, &render, nullptr), 0);
    EXPECT_EQ(kes::WaterAreas().size(), 1u);
    EXPECT_FALSE(kes::FenceGroups().empty());
    EXPECT_GE(kes::FindCollisionMesh(kBonusMeshName), 0);
    if (recipe->loop) {
        EXPECT_FALSE(kes::DynamicRecords().empty());
    }
    kes::WorldUnload();
    if (!recipe->loop) return;
    const test::LabRun race = test::RunCommand("GRAVELON_FRAME_MS=10 '" + GRAVELON_BINARY_DIR + "/bin/racelab' '" + raced.string() + "' --computers 2 --laps 1");
    ASSERT_EQ(race.exitCode, 0) << race.out;
    const std::regex finished("racer [01] computer laps=[1-9]");
    EXPECT_EQ(std::distance(std::sregex_iterator(race.out.begin(), race.out.end(), finished), std::sregex_iterator()), 2) << race.out;
}

class GameWorld : public DefaultWorld {
protected:
    void SetUp() override {
        DefaultWorld::SetUp();
        if (HasFatalFailure()) return;
        const float box[6] = {-20000, -20000, -20000, 20000, 20000, 20000};
        kes::InitObjects(0, 1, 1, 1, box);
        kes::WorldListEntry entry;
        entry.name = path.string();
        ASSERT_EQ(kes::WorldLoadEntry(entry, &render, nullptr), 0);
    }
    void TearDown() override {
        kes::WorldUnload();
        DefaultWorld::TearDown();
    }
    kes::TableRender render;
};

TEST_P(GameWorld, StartPosesStandOnTheGroundFacingAlongTheCourse) {
    const kes::GroundQuery& ground = kes::WorldGround();
    if (!recipe->loop) {
        // The menu world: the machine measurement's racer starts over (10, 50).
        EXPECT_GT(ground.HeightAt(10, 50), 1.0f);
        EXPECT_LT(std::fabs(ground.HeightAt(10, 50) - ground.HeightAt(30, 70)), 5.0f);
        return;
    }
    ASSERT_GT(kes::GetAiGateCount(), 3);
    const kes::AiGate* start = kes::GetStartGate();
    ASSERT_NE(start, nullptr);
    const kes::AiGate* next = kes::GetAiGate((start->waypoint + 1) % (kes::GetAiWaypointMax() + 1), 0);
    ASSERT_NE(next, nullptr);
    float ax = next->reference.x - start->reference.x, ay = next->reference.y - start->reference.y;
    const float along = std::hypot(ax, ay);
    ax /= along, ay /= along;
    kes::Vec3 previous{};
    for (int i = 0; i < 8; ++i) {
        kes::Vec3 position{}, heading{};
        kes::GetStartPose(i, 8, &position, &heading);
        EXPECT_GT(heading.x * ax + heading.y * ay, 0.95f) << i;
        // Within the ridden surface: flat across, so every rider stands level on it.
        const float side = std::fabs((position.x - start->reference.x) * ay - (position.y - start->reference.y) * ax);
        EXPECT_LT(side, 36.0f) << i;
        const float h = ground.HeightAt(position.x, position.y);
        EXPECT_NEAR(h, ground.HeightAt(start->reference.x, start->reference.y), 3.0f) << i;
        EXPECT_TRUE(kes::IsOnTrack(position.x, position.y)) << i;
        // The ground under the bike, from wheel to wheel and across it, lies level.
        for (const float d : {-3.0f, 3.0f}) {
            EXPECT_NEAR(ground.HeightAt(position.x + ax * d, position.y + ay * d), h, 0.5f) << i;
            EXPECT_NEAR(ground.HeightAt(position.x - ay * d, position.y + ax * d), h, 0.5f) << i;
        }
        // Eight racers side by side with room between them: a bike's solid spheres reach 1.6 from its
        // middle line, and a racer knocking its neighbour at the start pushes it about.
        if (i > 0) {
            EXPECT_GE(std::hypot(position.x - previous.x, position.y - previous.y), 4.0f) << i;
        }
        previous = position;
    }
}

// Every gate lies across the course at its full width on the ground, so that the start line holds
// the grid and a computer rider's lane across a gate is as wide as the gate.
TEST_P(GameWorld, EveryGateLiesAcrossTheCourseAtItsFullWidth) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w) {
        const kes::AiGate* gate = kes::GetAiGate(w, 0);
        const kes::AiGate* next = kes::GetAiGate(w == kes::GetAiWaypointMax() ? 0 : w + 1, 0);
        ASSERT_NE(gate, nullptr) << w;
        ASSERT_NE(next, nullptr) << w;
        const float ex = gate->endB.x - gate->endA.x, ey = gate->endB.y - gate->endA.y, width = std::hypot(ex, ey);
        EXPECT_NEAR(width, gate->radius + gate->second, 0.5f) << "gate " << w;
        const float cx = next->reference.x - gate->reference.x, cy = next->reference.y - gate->reference.y;
        EXPECT_LT(std::fabs(ex * cx + ey * cy) / (width * std::hypot(cx, cy)), 0.2f) << "gate " << w << " across the course";
    }
}

// The AI track guides the computer riders: speed limits where the course turns tightly and before
// the jumps, the stunt flag on the gates over the jumps, and an on-track map that holds the course
// and not the land beside it.
TEST_P(GameWorld, TheAiTrackCarriesDrivingHintsAndAnOnTrackMap) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    const GroundRecipe shape = GroundFor(*recipe);
    const bool jumps = std::any_of(shape.bumps.begin(), shape.bumps.end(), [](const CourseBump& b) { return b.height >= kJumpHeight; });
    int limited = 0, stunts = 0;
    for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w) {
        const kes::AiGate* gate = kes::GetAiGate(w, 0);
        ASSERT_NE(gate, nullptr) << w;
        if (gate->speedLimit != 0) {
            ++limited;
            EXPECT_GE(gate->speedLimit, 40) << w;
        }
        if (gate->trickFlag != 0) ++stunts;
        EXPECT_TRUE(kes::IsOnTrack(gate->reference.x, gate->reference.y)) << w;
        // 150 units to the side of the gate is off the track.
        const float ax = gate->endB.x - gate->endA.x, ay = gate->endB.y - gate->endA.y, len = std::hypot(ax, ay);
        ASSERT_GT(len, 1.0f);
        const float ox = gate->reference.x + ax / len * 150, oy = gate->reference.y + ay / len * 150;
        float nearest = 1e9f;  // from another stretch of the course
        for (int32_t v = 0; v <= kes::GetAiWaypointMax(); ++v)
            if (const kes::AiGate* g = kes::GetAiGate(v, 0)) nearest = std::min(nearest, std::hypot(g->reference.x - ox, g->reference.y - oy));
        if (nearest > 120) {
            EXPECT_FALSE(kes::IsOnTrack(ox, oy)) << w;
        }
    }
    EXPECT_GT(limited, 0);
    if (jumps) {
        EXPECT_GT(stunts, 0);
    } else {
        EXPECT_EQ(stunts, 0);
    }
}

// Where a rider cannot put a heading off the course right, the gates lead it along the centre line
// (aim mode 1, the gate's own point, instead of a lane point of its own): over each jump, where no
// rider turns in the air over a stunt gate, and on the way to the start line, which is crossed
// rather than passed within a radius. The whoops are ridden at 80 at most, slow enough that they do
// not throw the bikes off the ground.
TEST_P(GameWorld, TheGatesHoldTheRidersToTheCentreOverJumpsAndToTheStartLine) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    const kes::AiGate* start = kes::GetStartGate();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->aimMode, kes::kAimReference);
    const kes::AiGate* before = kes::GetAiGate(kes::GetAiWaypointMax(), 0);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->aimMode, kes::kAimReference) << "the gate before the start line";
    const CourseLine course(LoopControls(*recipe->loop));
    auto along = [&](const kes::Vec3& p) {
        const CourseSample* best = &course.Samples().front();
        for (const CourseSample& c : course.Samples())
            if (std::hypot(c.x - p.x, c.y - p.y) < std::hypot(best->x - p.x, best->y - p.y)) best = &c;
        return best->s;
    };
    const GroundRecipe shape = GroundFor(*recipe);
    int whoopsGates = 0;
    for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w) {
        const kes::AiGate* gate = kes::GetAiGate(w, 0);
        ASSERT_NE(gate, nullptr);
        if (gate->trickFlag != 0) {
            EXPECT_EQ(gate->aimMode, kes::kAimReference) << "stunt gate " << w;
        }
        const float s = along(gate->reference);
        for (const CourseBump& b : shape.bumps) {
            if (b.height >= kJumpHeight || s < b.at - b.length / 2 || s > b.at + b.length / 2) continue;
            ++whoopsGates;
            EXPECT_GT(gate->speedLimit, 0) << "gate " << w << " over the whoops";
            EXPECT_LE(gate->speedLimit, 80) << "gate " << w << " over the whoops";
        }
    }
    const bool whoops = std::any_of(shape.bumps.begin(), shape.bumps.end(), [](const CourseBump& b) { return b.height < kJumpHeight; });
    EXPECT_EQ(whoopsGates > 0, whoops);
}

TEST_P(GameWorld, TheGameTakesEveryChunk) {
    // Track cameras watching the whole course, one zone per stretch.
    if (recipe->loop) {
        ASSERT_EQ(kes::CameraZoneCount(), 8u);
        const kes::AiGate* start = kes::GetStartGate();
        ASSERT_NE(start, nullptr);
        for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w) {
            const kes::AiGate* gate = kes::GetAiGate(w, 0);
            if (!gate) continue;
            kes::Vec3 eye{};
            EXPECT_GE(kes::CameraZoneContains(gate->reference, -1, &eye), 0) << "gate " << w << " is in no camera's zone";
        }
    } else {
        EXPECT_EQ(kes::CameraZoneCount(), 0u);
    }
    // The sound map's emitters and their waves, read as the game reads the chunk.
    {
        std::vector<uint8_t> sndm;
        for (const Chunk& c : Chunks(bytes))
            if (c.tag == qv::FourCC("SNDM")) sndm = c.body;
        ASSERT_GT(sndm.size(), 20u);
        const uint32_t listBytes = plat::LoadU32(&sndm[8]);
        ASSERT_LE(size_t{12} + listBytes + 4, sndm.size());
        const uint32_t waves = plat::LoadU32(&sndm[12]);
        const uint32_t emitters = plat::LoadU32(&sndm[12 + listBytes]);
        EXPECT_GE(waves, 2u);
        EXPECT_GE(emitters, 2u);
        EXPECT_EQ(sndm.size(), size_t{12} + listBytes + 4 + size_t{emitters} * kes::kSoundEmitterBytes);
        for (uint32_t e = 0; e < emitters; ++e) {
            const int32_t wave = static_cast<int32_t>(plat::LoadU32(&sndm[12 + listBytes + 4 + e * 60 + 20]));
            EXPECT_TRUE(wave >= 0 && wave < static_cast<int32_t>(waves)) << "emitter " << e;
        }
    }
    // The sky: the overhead layer and a horizon backdrop, two pictures of the sky's own list.
    {
        std::vector<uint8_t> sky;
        for (const Chunk& c : Chunks(bytes))
            if (c.tag == qv::FourCC("SKY.")) sky = c.body;
        ASSERT_GT(sky.size(), 60u);
        EXPECT_EQ(plat::LoadU32(&sky[0]), 100u);
        const int32_t wall = static_cast<int32_t>(plat::LoadU32(&sky[4])), overhead = static_cast<int32_t>(plat::LoadU32(&sky[8]));
        const uint32_t textures = plat::LoadU32(&sky[48 + 8]);
        EXPECT_GE(wall, 0) << "no horizon backdrop";
        EXPECT_GE(overhead, 0);
        EXPECT_NE(wall, overhead);
        EXPECT_LT(static_cast<uint32_t>(std::max(wall, overhead)), textures);
    }
    // The pond holds water and a fence stands round it, clear of the course.
    ASSERT_EQ(kes::WaterAreas().size(), 1u);
    const kes::WaterArea& pond = kes::WaterAreas()[0];
    const float px = (pond.minX + pond.maxX) / 2, py = (pond.minY + pond.maxY) / 2;
    float surface = 0;
    EXPECT_TRUE(kes::WaterQuery(px, py, &surface));
    EXPECT_GT(surface, kes::WorldGround().HeightAt(px, py) - 4.0f);
    // The nearest AI gate to a point.
    auto courseDistance = [](float x, float y) {
        float d = 1e9f;
        for (int32_t w = 0; w <= kes::GetAiWaypointMax(); ++w)
            if (const kes::AiGate* gate = kes::GetAiGate(w, 0)) d = std::min(d, std::hypot(gate->reference.x - x, gate->reference.y - y));
        return d;
    };
    EXPECT_GT(courseDistance(px, py), 200.0f);
    ASSERT_FALSE(kes::FenceGroups().empty());
    for (const kes::FenceGroup& g : kes::FenceGroups()) {
        EXPECT_GT(courseDistance(g.minX, g.minY), 120.0f);
        EXPECT_GT(courseDistance(g.maxX, g.maxY), 120.0f);
        EXPECT_LT(std::hypot((g.minX + g.maxX) / 2 - px, (g.minY + g.maxY) / 2 - py), 150.0f);
    }
    // The bonus pickup: a placed crate over the course that the dynamic objects make a pickup of
    // points, its collision sphere found by its mesh's name.
    const int32_t mesh = kes::FindCollisionMesh(kBonusMeshName);
    ASSERT_GE(mesh, 0);
    EXPECT_EQ(kes::GetCollisionSphereCount(mesh), 1);
    if (!recipe->loop) return;
    // One pickup a third of the lap on; on a timed trick world one more high over each jump.
    const GroundRecipe shape = GroundFor(*recipe);
    const size_t jumps = static_cast<size_t>(
        std::count_if(shape.bumps.begin(), shape.bumps.end(), [](const CourseBump& b) { return b.height >= kJumpHeight; }));
    ASSERT_EQ(kes::DynamicRecords().size(), recipe->kind == kKindFreeStyle ? 1 + jumps : 1u);
    for (size_t i = 0; i < kes::DynamicRecords().size(); ++i) {
        const kes::DynamicRecord& bonus = *kes::DynamicRecords()[i];
        EXPECT_EQ(bonus.behaviour, kes::kBonus);
        EXPECT_EQ(bonus.mode, 1);
        EXPECT_EQ(bonus.amount, kBonusPoints);
        kes::PlacedObjectRecord crate{};
        ASSERT_TRUE(kes::PlacedObjectCopy(bonus.objectId, &crate, nullptr) ||
                    std::any_of(kes::DynamicObjects().begin(), kes::DynamicObjects().end(),
                                [&](const auto& d) { return d->instance.id == bonus.objectId && (crate = d->instance, true); }));
        EXPECT_LT(courseDistance(crate.position.x, crate.position.y), 70.0f) << "over the course";
        const float lift = crate.position.z + crate.heightOffset - kes::WorldGround().HeightAt(crate.position.x, crate.position.y);
        if (i > 0) {
            EXPECT_NEAR(lift, kHighBonusLift, 0.5f) << "on the high line";
        }
        const kes::Mesh* crateMesh = kes::ObjectTypeMesh(crate.type);
        ASSERT_NE(crateMesh, nullptr);
        EXPECT_STREQ(crateMesh->name, kBonusMeshName);
    }
}

// A timed trick world is closed all round: beyond the bowl's floor the walls rise too steeply for a
// bike, in every direction; and the half-pipe lies sunk in its middle.
TEST_P(GameWorld, ATrickWorldIsWalledInAndHasAHalfPipe) {
    if (recipe->kind != kKindFreeStyle || !recipe->loop) GTEST_SKIP() << "not a timed trick world";
    const kes::GroundQuery& ground = kes::WorldGround();
    // The bowl is an ellipse round the course's reach along x and y.
    const float rx = LoopReach(*recipe->loop, true), ry = LoopReach(*recipe->loop, false), reach = std::max(rx, ry);
    for (int k = 0; k < 16; ++k) {
        const float a = 2 * 3.14159265f * static_cast<float>(k) / 16;
        auto at = [&](float r) { return ground.HeightAt(500 + r * rx / reach * std::cos(a), 500 + r * ry / reach * std::sin(a)); };
        const float floor = at(reach * 0.5f);
        const float foot = at(reach + kBowlFloorMargin + 30), top = at(reach + kBowlFloorMargin + kBowlWallRun - 30);
        EXPECT_GT(top - foot, 150.0f) << k;
        EXPECT_GT(at(reach + kBowlFloorMargin + kBowlWallRun + 100) - floor, kBowlWallHeight - 40) << k;
    }
    const float bottom = ground.HeightAt(kHalfPipeCentre.x, kHalfPipeCentre.y);
    const float lip = ground.HeightAt(kHalfPipeCentre.x, kHalfPipeCentre.y + kHalfPipeHalfWidth + 5);
    EXPECT_GT(lip - bottom, kHalfPipeDepth - 4);
}

// One racer's report line as racelab prints it.
struct RacerReport {
    int crashes = 0, tricks = 0;
    std::vector<int> lapTimes;
};

std::vector<RacerReport> RacerReports(const std::string& out) {
    std::vector<RacerReport> reports;
    std::regex line("racer [0-9]+ computer laps=([0-9]+) crashes=([0-9]+) finish=[0-9]+ laptimes=([0-9,]*) tricks=([0-9]+) offtrack=");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        RacerReport r;
        r.crashes = std::stoi((*it)[2]);
        r.tricks = std::stoi((*it)[4]);
        const std::string laps = (*it)[3];
        for (size_t at = 0; at < laps.size();) {
            const size_t comma = laps.find(',', at);
            r.lapTimes.push_back(std::stoi(laps.substr(at, comma - at)));
            at = comma == std::string::npos ? laps.size() : comma + 1;
        }
        reports.push_back(r);
    }
    return reports;
}

// Eight computer riders race three laps on five seeds: every race finishes with real laps; on a lap
// world a rider falls at most once a race on average (the AI track holds them to speeds they can turn
// at and calms the run-up to each jump); on a trick world every rider lands tricks off the jumps.
TEST_P(DefaultWorld, EightComputerRidersRaceCleanlyAndTrickOnTheJumps) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    int crashes = 0;
    std::vector<int> tricks(8, 0);
    for (int seed = 1; seed <= 5; ++seed) {
        const test::LabRun race = test::Racelab("'" + path.string() + "' --computers 8 --laps 3 --no-camera --seed " + std::to_string(seed));
        ASSERT_EQ(race.exitCode, 0) << race.out;
        const std::vector<RacerReport> riders = RacerReports(race.out);
        ASSERT_EQ(riders.size(), 8u) << race.out;
        for (size_t i = 0; i < riders.size(); ++i) {
            ASSERT_GE(riders[i].lapTimes.size(), 3u) << race.out;
            for (int lap : riders[i].lapTimes) {
                EXPECT_GT(lap, 20000) << race.out;   // a real lap, not a short cut
                EXPECT_LT(lap, 150000) << race.out;
            }
            crashes += riders[i].crashes;
            tricks[i] += riders[i].tricks;
        }
    }
    if (recipe->kind != kKindFreeStyle) {
        EXPECT_LE(crashes, 8 * 5) << "more than one fall per rider and race";
    } else {
        for (size_t i = 0; i < tricks.size(); ++i) EXPECT_GT(tricks[i], 0) << "rider " << i << " never landed a trick";
    }
}

// A computer rider alone on the course rides three laps without a fall on every seed (in racelab's
// race, at its frame time; the game's own race over the same seeds is in DefaultWorldRacesTest).
TEST_P(DefaultWorld, ALoneComputerRiderNeverFalls) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    for (int seed = 1; seed <= 20; ++seed) {
        const test::LabRun race = test::Racelab("'" + path.string() + "' --computers 1 --laps 3 --no-camera --seed " + std::to_string(seed));
        ASSERT_EQ(race.exitCode, 0) << race.out;
        const std::vector<RacerReport> riders = RacerReports(race.out);
        ASSERT_EQ(riders.size(), 1u) << race.out;
        EXPECT_EQ(riders[0].crashes, 0) << "seed " << seed << "\n" << race.out;
    }
}

TEST_P(DefaultWorld, TheStartLineIsSeenFromTheChaseCamera) {
    if (!recipe->loop) GTEST_SKIP() << "the menu world has no course";
    const fs::path shot = fs::path(GRAVELON_BINARY_DIR) / "tests" / ("start_line_" + WorldName({GetParam(), 0}) + ".ppm");
    fs::remove(shot);
    const test::LabRun race = test::RunCommand("SDL_VIDEODRIVER=offscreen GRAVELON_HEADLESS=1 GRAVELON_FRAME_MS=10 '" + GRAVELON_BINARY_DIR + "/bin/racelab' '" +
                           path.string() + "' --computers 8 --laps 1 --max-seconds 0.5 --render real --shot '" + shot.string() + "'");
    ASSERT_TRUE(race.exitCode == 0 || race.exitCode == 3) << race.out;
    const std::vector<uint8_t> ppm = ReadAll(shot);
    ASSERT_GT(ppm.size(), 320u * 240u * 3u) << race.out;
    const size_t pixels = ppm.size() - 320u * 240u * 3u;
    // The top quarter is sky (more blue than red by day, lit at dusk), the bottom quarter ground:
    // the two regions differ, and neither is one flat colour.
    auto mean = [&](int y0, int y1, int channel) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 320; ++x) sum += ppm[pixels + (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3 + static_cast<size_t>(channel)];
        return sum / ((y1 - y0) * 320);
    };
    // Neither region is one flat colour (a picture that failed to draw, or a plain clear colour).
    auto spread = [&](int y0, int y1) {
        double sum = 0, sq = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 320; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = ppm[pixels + (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3 + static_cast<size_t>(ch)];
                    sum += v, sq += v * v;
                }
        const double n = (y1 - y0) * 320.0 * 3;
        return std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n)));
    };
    EXPECT_GT(spread(0, 60), 2.0) << shot;
    EXPECT_GT(spread(180, 240), 4.0) << shot;
    // The top strip may be sky or the green hills behind the course: either differs from the dirt in
    // its three channels together.
    const double skyBlue = mean(0, 40, 2), groundBlue = mean(200, 240, 2);
    const double skyRed = mean(0, 40, 0), groundRed = mean(200, 240, 0);
    const double skyGreen = mean(0, 40, 1), groundGreen = mean(200, 240, 1);
    EXPECT_GT(std::fabs(skyBlue - groundBlue) + std::fabs(skyRed - groundRed) + std::fabs(skyGreen - groundGreen), 30.0)
        << shot;
    EXPECT_GT(skyBlue + skyRed, 60.0) << shot;
}

INSTANTIATE_TEST_SUITE_P(Every, DefaultWorld, ::testing::Range<size_t>(0, DefaultWorlds().size()), WorldName);
INSTANTIATE_TEST_SUITE_P(Every, GameWorld, ::testing::Range<size_t>(0, DefaultWorlds().size()), WorldName);

TEST(DefaultWorlds, TheTrackPackListsTwoWorldsOfEachKindWithTheirNamesAndTheMenuWorld) {
    const PackRecipe* tracks = nullptr;
    for (const PackRecipe& r : ContentPacks())
        if (std::string(r.fileName) == "Tracks.dat") tracks = &r;
    ASSERT_NE(tracks, nullptr);
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildContentPack(*tracks, &pack, &error)) << error;
    const fs::path file = fs::path(GRAVELON_BINARY_DIR) / "tests" / ("default_tracks_" + std::to_string(::getpid()) + ".dat");
    fs::create_directories(file.parent_path());
    WriteAll(file, pack);
    ASSERT_EQ(kes::BuildWorldList(file.string(), "", nullptr), 0);
    int perKind[3] = {0, 0, 0};
    bool menu = false;
    for (const WorldRecipe& recipe : DefaultWorlds()) {
        if (recipe.fileName == kes::kSelectWorldName) continue;
        const kes::WorldRecord* w = kes::WorldIndexOf(recipe.id);
        ASSERT_NE(w, nullptr) << recipe.fileName;
        EXPECT_EQ(w->kind, recipe.kind) << recipe.fileName;
        EXPECT_EQ(w->fileName, recipe.fileName);
        EXPECT_EQ(w->name, recipe.name.substr(0, recipe.name.find('@')));
        ASSERT_GE(w->description.size(), 4u) << recipe.fileName;
        EXPECT_EQ(w->description[0], recipe.description[0]);
        ++perKind[recipe.kind];
    }
    for (uint32_t i = 0; i < kes::WorldCount(); ++i) menu = menu || kes::WorldAt(i)->kind == kes::kSelectWorldKind;
    EXPECT_TRUE(menu);
    for (int k = 0; k < 3; ++k) EXPECT_GE(perKind[k], 2) << "kind " << k;
    kes::FreeWorldList(nullptr);
    fs::remove(file);
}

// ---- the shapes the builder works from

TEST(CourseLine, SamplesEvenlyRoundTheLoop) {
    std::vector<Point2> circle;
    for (int i = 0; i < 32; ++i) circle.push_back({500 * std::cos(i * 0.19634954f), 500 * std::sin(i * 0.19634954f)});
    const CourseLine line(circle);
    EXPECT_NEAR(line.Length(), 2 * 3.14159265f * 500, 10.0f);
    const auto& s = line.Samples();
    for (size_t k = 0; k < s.size(); ++k) {
        const CourseSample& a = s[k];
        const CourseSample& b = s[(k + 1) % s.size()];
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), line.Length() / static_cast<float>(s.size()), 0.5f) << k;
        EXPECT_NEAR(std::hypot(a.hx, a.hy), 1.0f, 1e-4f);
        EXPECT_GT(a.hx * -a.y + a.hy * a.x, 0.0f) << "counter-clockwise, as the points go";
    }
}

TEST(GateCount, FollowsTheCourseLengthWithinTheGamesLimits) {
    const struct {
        float length;
        uint32_t gates;
    } cases[] = {{100, 24}, {1440, 24}, {3000, 50}, {5760, 96}, {20000, 96}};
    for (const auto& c : cases) EXPECT_EQ(GateCountFor(c.length), c.gates) << c.length;
}

TEST(ShapeGround, TheCourseIsFlatAcrossAndTheLandBeyondKeepsItsShape) {
    const CourseLine line({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    GroundRecipe recipe;
    recipe.ground = [](float x, float y, float) { return 50 + 0.05f * x + 0.03f * y; };
    const ShapedGround g = ShapeGround(&line, recipe);
    for (const CourseSample& s : line.Samples()) {
        if (static_cast<int>(s.s) % 250 != 0) continue;
        auto height = [&](float x, float y) {
            const long c = std::lround((x - kGroundMin) / kKnotStep), r = std::lround((y - kGroundMin) / kKnotStep);
            return g.heights[static_cast<size_t>(r) * kKnots + static_cast<size_t>(c)];
        };
        const float across = std::fabs(height(s.x - s.hy * 30, s.y + s.hx * 30) - height(s.x + s.hy * 30, s.y - s.hx * 30));
        EXPECT_LT(across, 0.5f) << s.s;
    }
    // Far from the course the land is its own.
    const size_t far = static_cast<size_t>(std::lround((2500 - kGroundMin) / kKnotStep)) * kKnots +
                       static_cast<size_t>(std::lround((-1500 - kGroundMin) / kKnotStep));
    EXPECT_NEAR(g.heights[far], recipe.ground(KnotX(static_cast<uint32_t>(far % kKnots)), KnotX(static_cast<uint32_t>(far / kKnots)), 0), 1e-3f);
}

TEST(GroundTexture, TilesWithoutASeam) {
    for (GroundLook look : {GroundLook::Grass, GroundLook::Dirt, GroundLook::Sand, GroundLook::Rock, GroundLook::Chalk}) {
        const qv::Dib t = GroundTexture(look, 5);
        ASSERT_EQ(t.pixels.size(), 256u * 256u * 3u);
        // Across the wrap the step is no bigger than between neighbours inside the picture.
        int wrapStep = 0, innerStep = 0;
        for (int y = 0; y < 256; ++y) {
            wrapStep = std::max(wrapStep, std::abs(t.pixels[(static_cast<size_t>(y) * 256 + 255) * 3 + 1] - t.pixels[static_cast<size_t>(y) * 256 * 3 + 1]));
            innerStep = std::max(innerStep, std::abs(t.pixels[(static_cast<size_t>(y) * 256 + 128) * 3 + 1] - t.pixels[(static_cast<size_t>(y) * 256 + 127) * 3 + 1]));
        }
        EXPECT_LE(wrapStep, innerStep + 4) << static_cast<int>(look);
    }
}

}  // namespace
}  // namespace tools::worlds
