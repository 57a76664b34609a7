#include "tools/contentgen/worlds/TrickFeatures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugins/object/ObjectRecords.h"
#include "plugins/shared/ChunkBitmap.h"
#include "tools/contentgen/meshkit/MeshKit.h"

namespace tools::worlds {

namespace {

using meshkit::KitMaterial;
using meshkit::KitMesh;
using meshkit::P3;

constexpr float kPi = 3.14159265f;

// The features' texture: 256 x 256, its top 160 rows five boards of planking (two tones, grain
// along the boards, dark gaps between them, a nail at each end), then 64 rows of the darker frame
// wood of the sides and back, then the lip's 32 rows of race orange with a white stripe.
constexpr int kSide = 256;
constexpr int kBoards = 5, kBoardRows = 32, kFrameTop = 160, kLipTop = 224;
constexpr const char* kTextureName = "rampwood.bmp";

uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ 0x2545f491u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Grain: value noise 8 cells across and 64 along the boards, wrapping, so nothing finer than
// 4 texels across them.
float Grain(int x, int y) {
    const float u = static_cast<float>(x) / kSide * 8.0f, v = static_cast<float>(y) / kSide * 64.0f;
    const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
    const float fu = u - static_cast<float>(u0), fv = v - static_cast<float>(v0);
    auto at = [](int i, int j) { return static_cast<float>(Hash(static_cast<uint32_t>(i % 8), static_cast<uint32_t>(j % 64)) & 0xFFFF) / 65535.0f; };
    const float a = at(u0, v0) + (at(u0 + 1, v0) - at(u0, v0)) * fu;
    const float b = at(u0, v0 + 1) + (at(u0 + 1, v0 + 1) - at(u0, v0 + 1)) * fu;
    return a + (b - a) * fv;
}

qv::Dib WoodTexture() {
    qv::Dib dib;
    dib.header.width = dib.header.height = kSide;
    dib.header.bitCount = 24;
    dib.header.sizeImage = kSide * kSide * 3;
    dib.pixels.resize(dib.header.sizeImage);
    for (int y = 0; y < kSide; ++y) {  // y from the top
        for (int x = 0; x < kSide; ++x) {
            float r, g, b;
            if (y < kFrameTop) {
                const int board = y / kBoardRows, inBoard = y % kBoardRows;
                // #a0703f and #8a5a30 by turns, the grain darkening each by up to a fifth.
                const bool light = board % 2 == 0;
                const float shade = 1.0f - 0.2f * Grain(x, y);
                r = (light ? 160.0f : 138.0f) * shade, g = (light ? 112.0f : 90.0f) * shade, b = (light ? 63.0f : 48.0f) * shade;
                const bool gap = inBoard < 2;
                const bool nail = (x % 128 >= 8 && x % 128 < 12) && inBoard >= 14 && inBoard < 18;
                if (gap) r *= 0.45f, g *= 0.45f, b *= 0.45f;
                if (nail) r = g = b = 70.0f;
            } else if (y < kLipTop) {
                // #6b4424 with a coarser grain.
                const float shade = 1.0f - 0.25f * Grain(x / 2, y);
                r = 107.0f * shade, g = 68.0f * shade, b = 36.0f * shade;
            } else {
                // #f28c1a, a white stripe through the middle.
                const bool stripe = y >= kLipTop + 13 && y < kLipTop + 19;
                r = stripe ? 240.0f : 242.0f, g = stripe ? 240.0f : 140.0f, b = stripe ? 236.0f : 26.0f;
            }
            uint8_t* p = &dib.pixels[(static_cast<size_t>(kSide - 1 - y) * kSide + static_cast<size_t>(x)) * 3];
            p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        }
    }
    return dib;
}

// A rectangle of the texture: texels x0..x1, y0..y1 from the top.
meshkit::UvRect Area(int y0, int y1) { return meshkit::Texels(0, y0, kSide, y1, kSide); }
const meshkit::UvRect kFrameArea = Area(kFrameTop, kLipTop), kLipArea = Area(kLipTop, kSide);
meshkit::UvRect BoardArea(size_t i) {
    const int y0 = static_cast<int>(i % kBoards) * kBoardRows;
    return Area(y0, y0 + kBoardRows);
}

// A flat quad with vertices of its own (so that it is lit flat), wound so that its front faces
// `outward`: the game keeps the faces of a collision object and meets only their front sides. a-b
// runs along the texture's u, b-c along its v.
void Quad(KitMesh& m, P3 a, P3 b, P3 c, P3 d, P3 outward, const meshkit::UvRect& area) {
    const uint32_t v[4] = {m.Vertex(a), m.Vertex(b), m.Vertex(c), m.Vertex(d)};
    const uint32_t t[4] = {m.Uv(area.u0, area.v1), m.Uv(area.u1, area.v1), m.Uv(area.u1, area.v0), m.Uv(area.u0, area.v0)};
    if (meshkit::Dot(plat::Cross(b - a, c - a), outward) >= 0) {
        m.Triangle({v[0], v[1], v[2]}, {t[0], t[1], t[2]}, 0);
        m.Triangle({v[0], v[2], v[3]}, {t[0], t[2], t[3]}, 0);
    } else {
        m.Triangle({v[0], v[2], v[1]}, {t[0], t[2], t[1]}, 0);
        m.Triangle({v[0], v[3], v[2]}, {t[0], t[3], t[2]}, 0);
    }
}

// The deck is sunk this far under the ground at its entry, so that no step shows where the ground
// under a ramp falls away a little.
constexpr float kSunk = 0.3f;

// The deck's planks: fractions of its length from entry to lip; the last, narrow one is the lip.
constexpr float kPlanks[] = {0.0f, 0.22f, 0.42f, 0.58f, 0.72f, 0.84f, 0.94f, 1.0f};

}  // namespace

const char* TrickFeatureFileName(TrickFeature kind) { return kind == TrickFeature::LaunchRamp ? "ramp.jm5" : "kicker.jm5"; }

TrickFeatureShape ShapeOf(TrickFeature kind) {
    // A launch ramp as wide as most of the ridden surface, a kicker short and steep.
    return kind == TrickFeature::LaunchRamp ? TrickFeatureShape{30.0f, 30.0f, 3.0f} : TrickFeatureShape{13.0f, 14.0f, 3.4f};
}

float DeckHeight(const TrickFeatureShape& shape, float t) {
    return -kSunk + (shape.height + kSunk) * (0.3f * t + 0.7f * t * t);
}

std::vector<uint8_t> TrickFeatureMesh(TrickFeature kind, std::string* error) {
    const TrickFeatureShape s = ShapeOf(kind);
    KitMesh m;
    const float hw = s.width / 2, hl = s.length / 2;
    auto y = [&](float t) { return -hl + s.length * t; };
    constexpr size_t kCount = std::size(kPlanks) - 1;
    for (size_t i = 0; i < kCount; ++i) {
        const float t0 = kPlanks[i], t1 = kPlanks[i + 1];
        const float y0 = y(t0), y1 = y(t1), z0 = DeckHeight(s, t0), z1 = DeckHeight(s, t1);
        const P3 up = meshkit::Unit(P3{0, -(z1 - z0), y1 - y0});
        Quad(m, {-hw, y0, z0}, {hw, y0, z0}, {hw, y1, z1}, {-hw, y1, z1}, up, i + 1 == kCount ? kLipArea : BoardArea(i));
        // The sides, from the ground (or the sunk entry) up to the deck.
        const float b0 = std::min(0.0f, z0), b1 = std::min(0.0f, z1);
        Quad(m, {hw, y0, b0}, {hw, y1, b1}, {hw, y1, z1}, {hw, y0, z0}, {1, 0, 0}, kFrameArea);
        Quad(m, {-hw, y1, b1}, {-hw, y0, b0}, {-hw, y0, z0}, {-hw, y1, z1}, {-1, 0, 0}, kFrameArea);
    }
    // The back under the lip.
    Quad(m, {hw, hl, 0}, {-hw, hl, 0}, {-hw, hl, s.height}, {hw, hl, s.height}, {0, 1, 0}, kFrameArea);
    return meshkit::ExportJMesh5({m}, {KitMaterial{kTextureName, "", {1, 1, 1}}}, 1.0f, error);
}

namespace {

// Loads a feature's mesh as a new type with the collision flag, as an author adds it with "Add Obj"
// and ticks the collision box; its 0-based type index, or -1.
int32_t AddFeatureType(qv::ObjectPlugin& objects, TrickFeature kind, const std::string& folder, std::string* error) {
    const std::vector<uint8_t> mesh = TrickFeatureMesh(kind, error);
    if (mesh.empty()) return -1;
    // The texture beside the mesh, where the editor looks for the pictures a mesh names.
    const std::vector<uint8_t> wood = qv::EncodeBmp(WoodTexture());
    std::ofstream(std::filesystem::path(folder) / kTextureName, std::ios::binary)
        .write(reinterpret_cast<const char*>(wood.data()), static_cast<std::streamsize>(wood.size()));
    const std::string file = (std::filesystem::path(folder) / TrickFeatureFileName(kind)).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(mesh.data()), static_cast<std::streamsize>(mesh.size()));
    uint32_t index = 0;
    objects.host->AddMeshFromFile(file.c_str(), &index);
    if (index == 0 || static_cast<int32_t>(index) != objects.host->GetMeshCount()) {
        *error = std::string("the feature mesh ") + TrickFeatureFileName(kind) + " was refused";
        return -1;
    }
    objects.types.resize(index);
    objects.types.back() = qv::ObjectTypeInfo{};
    objects.SetTypeFlag(index - 1, qv::kObjectCollision, true);
    return static_cast<int32_t>(index - 1);
}

// Places a feature with its middle at (x, y), its deck rising toward (dx, dy). Which way a turn
// about z goes is the object transform's business: the turn is checked and taken the other way
// when the mesh's y does not come out along the heading.
void PlaceFeature(qv::ObjectPlugin& objects, uint32_t type, const ShapedGround& ground, float x, float y, float dx, float dy) {
    const int32_t i = objects.AppendInstance(type, x, y, HeightAtKnot(ground, x, y));
    qv::ObjectInstance& in = objects.instances[static_cast<size_t>(i)];
    const float angle = std::atan2(-dx, dy);
    in.rotZ = angle;
    objects.PutOnGround(in);
    const qv::Matrix4 m = qv::InstanceTransform(in, false);
    if (m.m[4] * dx + m.m[5] * dy < 0.9f) in.rotZ = -angle;
}

}  // namespace

bool PlaceTrickFeatures(qv::ObjectPlugin& objects, const CourseLine& course, const ShapedGround& ground,
                        const std::vector<CourseBump>& bumps, const CourseSample& start, const std::string& meshFolder,
                        std::string* error) {
    const int32_t ramp = AddFeatureType(objects, TrickFeature::LaunchRamp, meshFolder, error);
    const int32_t kicker = ramp < 0 ? -1 : AddFeatureType(objects, TrickFeature::Kicker, meshFolder, error);
    if (kicker < 0) return false;
    const float rampLength = ShapeOf(TrickFeature::LaunchRamp).length;
    std::vector<Point2> placed;
    // On the course before each jump: the lip at the jump's foot, facing along the course.
    for (const CourseBump& b : bumps) {
        if (b.height < kJumpHeight) continue;
        const CourseSample& at = course.At(b.at - b.length / 2 - rampLength / 2);
        PlaceFeature(objects, static_cast<uint32_t>(ramp), ground, at.x, at.y, at.hx, at.hy);
        placed.push_back({at.x, at.y});
    }
    // Straight ahead of the start, unless a jump's ramp stands near there already.
    const float sx = start.x + start.hx * kStartRampDistance, sy = start.y + start.hy * kStartRampDistance;
    if (std::none_of(placed.begin(), placed.end(), [&](const Point2& p) { return std::hypot(p.x - sx, p.y - sy) < 80.0f; })) {
        PlaceFeature(objects, static_cast<uint32_t>(ramp), ground, sx, sy, start.hx, start.hy);
        placed.push_back({sx, sy});
    }
    // Kickers on the open floor inside the course, round the half-pipe, each facing on round the ring,
    // where no scenery stands and the course is well away.
    const float cx = kHalfPipeCentre.x, cy = kHalfPipeCentre.y;
    constexpr int kKickers = 6;
    constexpr float kRing = 430.0f;
    for (int k = 0; k < kKickers; ++k) {
        const float a = 2 * kPi * (static_cast<float>(k) + 0.5f) / kKickers;
        const float x = cx + kRing * std::cos(a), y = cy + kRing * std::sin(a);
        if (DistanceAt(ground, x, y) < 150.0f) continue;
        const bool crowded = std::any_of(objects.instances.begin(), objects.instances.end(), [&](const qv::ObjectInstance& o) {
            return std::hypot(o.x - x, o.y - y) < 30.0f;
        });
        if (crowded) continue;
        PlaceFeature(objects, static_cast<uint32_t>(kicker), ground, x, y, -std::sin(a), std::cos(a));
    }
    return true;
}

}  // namespace tools::worlds
