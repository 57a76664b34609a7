#include "tools/contentgen/worlds/WorldBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "editor/core/Editor.h"
#include "plugins/camera/CameraPlugin.h"
#include "plugins/info/InfoPlugin.h"
#include "plugins/landscape/LandscapePlugin.h"
#include "plugins/morvik/TrackPlugin.h"
#include "plugins/object/ObjectPlugin.h"
#include "plugins/password/PasswordPlugin.h"
#include "plugins/physics/PhysicsPlugin.h"
#include "plugins/shared/ChunkBitmap.h"
#include "plugins/shadow/ShadowPlugin.h"
#include "plugins/sky/SkyPlugin.h"
#include "plugins/tessil/SoundPlugin.h"
#include "tools/contentgen/ScratchFolder.h"
#include "tools/contentgen/worlds/CoursePaint.h"
#include "tools/contentgen/worlds/GameChunks.h"
#include "tools/contentgen/worlds/GroundShape.h"
#include "tools/contentgen/worlds/WorldAmbience.h"
#include "tools/contentgen/worlds/WorldPreview.h"
#include "tools/contentgen/worlds/WorldScenery.h"

namespace tools::worlds {

namespace {

// How the gates' driving hints are chosen (speeds in km/h, distances in world units). The speed a
// rider can hold through a turn grows with the root of its radius; turns wider than kFreeTurnRadius
// need no limit.
constexpr float kTurnSpeedPerRootUnit = 5.0f;
constexpr float kSlowest = 45.0f;
constexpr float kFreeTurnRadius = 600.0f;
constexpr float kTightTurnRadius = 150.0f;
// A gate looks this far behind and ahead of itself for the tightest turn.
constexpr float kHintBehind = 20.0f, kHintAhead = 120.0f;
// The run-up to a jump is held to kJumpSpeed over its last kJumpApproach units; the stunt flag
// reaches kJumpFlight beyond the jump's far foot.
constexpr float kJumpApproach = 120.0f, kJumpSpeed = 90.0f, kJumpFlight = 60.0f;
// Whoops (bumps lower than a jump) are ridden at kWhoopsSpeed from kWhoopsApproach before the first
// one to the last one's far foot: faster, they throw the bikes off the ground.
constexpr float kWhoopsApproach = 60.0f, kWhoopsSpeed = 80.0f;
// Hint byte 1 at 1: a computer rider aims at the gate's own point, on the centre line, instead of a
// lane point of its own drawn across the gate. The riders are held to the centre line where a
// heading off the course cannot be put right: over a jump's run-up and flight (no rider turns in the
// air over a stunt gate) and on the way to the start line (crossed, not passed within a radius: a
// rider steering for a lane point on it would turn ever harder as it closes in).
constexpr uint32_t kHintAimAtGate = 1u << 8;
// The gates this far before the start line lead the riders to its middle.
constexpr float kStartApproach = 90.0f;

// The game keeps 511 landscape textures; the land's own takes one.
constexpr uint32_t kMaxPaintedCells = 500;

// The on-track map's cells lie within this distance of the centre line.
constexpr float kOnTrackHalfWidth = 54.0f;

// The plug-ins that store chunks, owned here and registered with the editor in the order the
// editor loads their libraries (file-name order), so the chunks fall in the order an edit in the
// editor itself would save them.
struct PluginSet {
    qv::CameraPlugin camera;
    qv::InfoPlugin info;
    qv::LandscapePlugin landscape;
    qv::TrackPlugin track;
    qv::ObjectPlugin object;
    qv::PasswordPlugin password;
    qv::PhysicsPlugin physics;
    qv::ShadowPlugin shadow;
    qv::SkyPlugin sky;
    qv::SoundPlugin sound;

    std::vector<qv::EditorPlugin*> InLoadOrder() {
        return {&camera, &info, &landscape, &track, &object, &password, &physics, &shadow, &sky, &sound};
    }
};

uint32_t AddTexture(qv::PluginHost* host, const char* name, const qv::Dib& dib) {
    uint32_t index = 0;
    host->AddTextureFromMemory(name, &dib.header, dib.pixels.data(), &index);
    return index;
}

const char* TextureName(GroundLook look) {
    switch (look) {
    case GroundLook::Grass: return "grass.bmp";
    case GroundLook::Dirt: return "dirt.bmp";
    case GroundLook::Sand: return "sand.bmp";
    case GroundLook::Rock: return "rock.bmp";
    case GroundLook::Chalk: return "chalk.bmp";
    }
    return "ground.bmp";
}

// The land texture over every cell; each cell the course crosses gets a texture of its own with
// the track painted at its width.
bool PaintGround(qv::LandscapePlugin& landscape, const WorldRecipe& recipe, const ShapedGround& ground, std::string* why) {
    const uint32_t land = AddTexture(landscape.host, TextureName(recipe.land), GroundTexture(recipe.land, recipe.seed));
    if (land == 0) {
        *why = "a ground texture was refused";
        return false;
    }
    landscape.SetCurrentTexture(land, 0, false);
    landscape.Fill(false);
    if (!recipe.loop) return true;
    const CoursePainter painter(recipe.land, recipe.seed, recipe.track, recipe.seed + 100);
    qv::LandscapeGrid& grid = landscape.grid;
    const uint32_t perX = grid.record.knotsPerCellX, perY = grid.record.knotsPerCellY;
    uint32_t painted = 0;
    for (uint32_t cy = 0; cy < grid.record.cellsY; ++cy) {
        for (uint32_t cx = 0; cx < grid.record.cellsX; ++cx) {
            // The nearest the course comes to any knot of the cell.
            float nearest = kFar;
            for (uint32_t r = cy * perY; r <= std::min(kKnots - 1, (cy + 1) * perY); ++r)
                for (uint32_t c = cx * perX; c <= std::min(kKnots - 1, (cx + 1) * perX); ++c)
                    nearest = std::min(nearest, ground.distance[size_t{r} * kKnots + c]);
            if (nearest >= kPaintReach) continue;
            if (++painted > kMaxPaintedCells) {
                *why = "the course crosses more ground cells than the game keeps textures for";
                return false;
            }
            const qv::Dib tile = painter.TileTexture(ground, KnotX(cx * perX), KnotX(cy * perY), static_cast<float>(perX) * kKnotStep);
            char name[48];
            std::snprintf(name, sizeof name, "track %02u %02u.bmp", cx, cy);
            std::vector<uint8_t> bytes = tile.colourTable;
            bytes.insert(bytes.end(), tile.pixels.begin(), tile.pixels.end());
            uint32_t index = 0;
            landscape.host->AddTextureFromMemory(name, &tile.header, bytes.data(), &index);
            if (index == 0) {
                *why = "a ground texture was refused";
                return false;
            }
            grid.cells[size_t{cy} * grid.record.cellsX + cx] = static_cast<uint16_t>(index);
        }
    }
    grid.RefreshPatchTextures();
    return true;
}

// The radius of the course's turn at each sample: the change of heading over 20 units either side.
std::vector<float> TurnRadii(const CourseLine& course) {
    const auto& samples = course.Samples();
    const size_t n = samples.size();
    const float step = course.Length() / static_cast<float>(n);
    const size_t half = std::max<size_t>(1, static_cast<size_t>(std::lround(20.0f / step)));
    std::vector<float> radius(n);
    for (size_t k = 0; k < n; ++k) {
        const CourseSample& a = samples[(k + n - half) % n];
        const CourseSample& b = samples[(k + half) % n];
        const float turn = std::acos(std::clamp(a.hx * b.hx + a.hy * b.hy, -1.0f, 1.0f));
        radius[k] = turn > 1e-4f ? 2 * static_cast<float>(half) * step / turn : 1e9f;
    }
    return radius;
}

// The driving hints of a gate at distance s along the course: a speed the riders can hold through
// the tightest turn of the next stretch, the tight-turn aim where it is tight, a calmer approach to
// each jump and the stunt flag from its take-off to its landing, where the riders are in the air.
uint32_t GateHints(const CourseLine& course, const std::vector<float>& radius, const std::vector<CourseBump>& bumps, float s) {
    const auto& samples = course.Samples();
    const size_t n = samples.size();
    const float step = course.Length() / static_cast<float>(n);
    auto sampleAt = [&](float along) {
        const long k = std::lround(along / step);
        return static_cast<size_t>(((k % static_cast<long>(n)) + static_cast<long>(n)) % static_cast<long>(n));
    };
    float tightest = 1e9f, here = 1e9f;
    for (float d = -kHintBehind; d <= kHintAhead; d += step) tightest = std::min(tightest, radius[sampleAt(s + d)]);
    for (float d = -30; d <= 30; d += step) here = std::min(here, radius[sampleAt(s + d)]);
    uint32_t hints = 0;
    float limit = 0;  // km/h, 0 for none
    auto holdTo = [&limit](float speed) { limit = limit == 0 ? speed : std::min(limit, speed); };
    if (tightest < kFreeTurnRadius) limit = std::clamp(kTurnSpeedPerRootUnit * std::sqrt(tightest), kSlowest, 250.0f);
    if (here < kTightTurnRadius) hints |= qv::kHintTight;
    const float length = course.Length();
    // Where along a bump the gate lies, wrapped round the loop: negative before its foot.
    auto along = [&](const CourseBump& b) {
        const float from = std::fmod(s - (b.at - b.length / 2) + length, length);
        return from > length / 2 ? from - length : from;
    };
    for (const CourseBump& b : bumps) {
        const float from = along(b);
        if (b.height < kJumpHeight) {
            if (from >= -kWhoopsApproach && from < b.length) holdTo(kWhoopsSpeed);
            continue;
        }
        if (from >= -kJumpApproach && from < 0) holdTo(kJumpSpeed);
        if (from >= 0 && from < b.length + kJumpFlight) hints |= qv::kHintStunt;
        if (from >= -kJumpApproach && from < b.length + kJumpFlight && (hints & qv::kHintTight) == 0) hints |= kHintAimAtGate;
    }
    return hints | static_cast<uint32_t>(std::lround(limit)) << qv::kHintSpeedShift;
}

// The on-track map as the plug-in takes it from a 256 x 256 grey picture of the world box seen from
// above, bottom row first: white where a cell's middle lies on the ridden surface.
qv::TrackMap OnTrackMap(const ShapedGround& ground, float halfWidth) {
    constexpr int32_t kSide = 256;
    qv::Dib picture = qv::GreyBitmap(kSide, kSide, 0);
    const uint32_t stride = qv::RowBytes(kSide, 8);
    const float cell = (kGroundMax - kGroundMin) / kSide;
    for (uint32_t row = 0; row < kSide; ++row) {
        for (uint32_t column = 0; column < kSide; ++column) {
            const float x = kGroundMin + (static_cast<float>(column) + 0.5f) * cell;
            const float y = kGroundMin + (static_cast<float>(row) + 0.5f) * cell;
            if (DistanceAt(ground, x, y) < halfWidth) picture.pixels[size_t{row} * stride + column] = 255;
        }
    }
    return qv::MapFromBitmap(picture);
}

// Gates along the course, the start on its straightest stretch; the start gate's place and heading.
CourseSample LayTrack(qv::TrackPlugin& plugin, const CourseLine& course, const ShapedGround& ground, const std::vector<CourseBump>& bumps) {
    const uint32_t n = GateCountFor(course.Length());
    qv::TrackGraph& g = plugin.graph;
    g.nodes.clear();
    std::vector<float> turn(n);
    std::vector<CourseSample> at(n);
    const float spacing = course.Length() / static_cast<float>(n);
    for (uint32_t k = 0; k < n; ++k) at[k] = course.At(spacing * static_cast<float>(k));
    for (uint32_t k = 0; k < n; ++k) {
        const CourseSample& a = at[(k + n - 1) % n];
        const CourseSample& b = at[(k + 1) % n];
        turn[k] = std::acos(std::clamp(a.hx * b.hx + a.hy * b.hy, -1.0f, 1.0f));  // radians over two spacings
    }
    const std::vector<float> radius = TurnRadii(course);
    for (uint32_t k = 0; k < n; ++k) {
        qv::TrackNode node;
        // At height 0, as the editor places a gate: it turns a gate's ends across the directions to
        // its neighbours in three dimensions, so that a gate at the ground's height on a crest or in
        // a hollow would stand on end, as narrow across the course as the riders lined up on it.
        // The game puts the racers on the ground below their start places itself.
        node.centre = {at[k].x, at[k].y, 0.0f};
        node.links = {static_cast<int32_t>((k + 1) % n)};
        node.leftWidth = 30.0f;   // the distance within which a rider has passed the gate
        node.rightWidth = 30.0f;
        node.hints = GateHints(course, radius, bumps, at[k].s);
        g.nodes.push_back(node);
    }
    qv::ComputeAllEdges(g);
    // Cells whose middle lies within the flat surface and half a cell's diagonal of it count as track.
    g.map = OnTrackMap(ground, kOnTrackHalfWidth);
    g.hasMap = true;
    // The start: the gate whose neighbours (three either side) turn least.
    float best = 1e9f;
    for (uint32_t k = 0; k < n; ++k) {
        float sum = 0;
        for (int j = -3; j <= 3; ++j) sum += turn[(k + n + static_cast<uint32_t>(j + static_cast<int>(n))) % n];
        if (sum < best) {
            best = sum;
            g.startNode = static_cast<int32_t>(k);
        }
    }
    // The start gate and those just before it lead the riders to the middle of the line.
    const uint32_t start = static_cast<uint32_t>(g.startNode);
    for (uint32_t back = 0; back <= static_cast<uint32_t>(kStartApproach / spacing) && back < n; ++back) {
        uint32_t& hints = g.nodes[(start + n - back) % n].hints;
        if ((hints & qv::kHintTight) == 0) hints |= kHintAimAtGate;
    }
    return at[start];
}

void FillInfo(qv::InfoPlugin& info, const WorldRecipe& recipe, const ShapedGround& ground) {
    info.info.id = recipe.id;
    info.info.type = recipe.kind;
    info.info.name = recipe.name;
    std::string comments;
    for (const std::string& line : recipe.description) comments += line + "\r\n";
    comments += recipe.scoreFactor;
    info.info.comments = comments;
    if (recipe.dusk) {
        info.info.sun[0] = 255, info.info.sun[1] = 170, info.info.sun[2] = 110;
        info.info.ambient[0] = 200, info.info.ambient[1] = 170, info.info.ambient[2] = 210;
        info.info.sunPosition[0] = -2000, info.info.sunPosition[1] = 500, info.info.sunPosition[2] = 900;
    } else {
        info.info.sun[0] = 255, info.info.sun[1] = 245, info.info.sun[2] = 225;
        info.info.sunPosition[0] = 1500, info.info.sunPosition[1] = -1500, info.info.sunPosition[2] = 2500;
    }
    info.info.picture = PreviewPicture(recipe, ground);
}

}  // namespace

uint32_t GateCountFor(float courseLength) {
    return static_cast<uint32_t>(std::clamp(std::lround(courseLength / 60.0f), 24L, 96L));
}

std::vector<uint8_t> BuildWorld(const WorldRecipe& recipe, std::string* error, std::vector<uint8_t>* editorImage) {
    std::unique_ptr<CourseLine> course;
    if (recipe.loop) course = std::make_unique<CourseLine>(LoopControls(*recipe.loop));
    const GroundRecipe shape = GroundFor(recipe);
    const ShapedGround ground = ShapeGround(course.get(), shape);

    auto plugins = std::make_unique<PluginSet>();
    auto editor = std::make_unique<qv::Editor>();
    for (qv::EditorPlugin* p : plugins->InLoadOrder()) {
        if (editor->RegisterPlugin(p, p) != 0) {
            *error = recipe.fileName + ": a plug-in was refused";
            return {};
        }
    }
    for (size_t i = 0; i < editor->PluginCount(); ++i) editor->Plugin(i)->Attach();
    editor->world.Reset(true, false);
    // The world box is the ground's own, set before anything is placed: changing it later would
    // move every placed thing with it.
    const float bounds[6] = {kGroundMin, kGroundMin, 0.0f, kGroundMax, kGroundMax, 1000.0f};
    std::copy_n(bounds, 6, editor->world.bounds);

    std::vector<uint8_t> bytes;
    plugins->landscape.ApplyWholeWorld(ground.heights);
    if (plugins->landscape.grid.heights.size() != ground.heights.size()) {
        *error = recipe.fileName + ": the landscape refused the heights";
    } else if (std::string unpainted; !PaintGround(plugins->landscape, recipe, ground, &unpainted)) {
        *error = recipe.fileName + ": " + unpainted;
    } else {
        std::optional<CourseSample> start;
        if (course) start = LayTrack(plugins->track, *course, ground, shape.bumps);
        FillInfo(plugins->info, recipe, ground);
        const Pond pond = FindPond(ground, course.get());
        // The files the builder hands the editor (meshes, waves), in a folder of their own.
        const ScratchFolder scratch;
        DressingPlan plan;
        plan.start = start ? &*start : nullptr;
        plan.keepClear = pond.centre;
        plan.keepClearRadius = kPondFence + 20;
        plan.meshFolder = scratch.Path().string();
        plan.bumps = shape.bumps;
        std::vector<uint32_t> bonusIds;
        std::string why = scratch.Error();
        if (!why.empty() ||
            !DressWorld(plugins->sky, plugins->shadow, plugins->object, recipe, course.get(), ground, plan, &bonusIds, &why) ||
            !PlaceSoundEmitters(plugins->sound, recipe, ground, pond.centre, plan.start, scratch.Path().string(), &why)) {
            *error = recipe.fileName + ": " + why;
        } else {
            if (course) PlaceTrackCameras(plugins->camera, *course, ground);
            bytes = editor->world.Image();
            if (bytes.empty()) {
                *error = recipe.fileName + ": the editor could not write the world: " + editor->world.WriteFailure();
            } else {
                if (editorImage) *editorImage = bytes;
                if (!AddGameChunks(bytes, pond, bonusIds, &why)) {
                    *error = recipe.fileName + ": " + why;
                    bytes.clear();
                }
            }
        }
    }
    editor->Shutdown();
    editor.reset();
    return bytes;
}

}  // namespace tools::worlds
