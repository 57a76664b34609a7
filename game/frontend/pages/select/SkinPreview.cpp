#include "game/frontend/pages/select/SkinPreview.h"

#include <algorithm>
#include <cmath>

#include "game/app/loop/FrameLoop.h"
#include "game/core/camera/Camera.h"
#include "game/core/maths/MatMath.h"
#include "game/core/objects/Objects.h"
#include "game/core/render/RenderInterface.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/profile/Profile.h"
#include "game/world/skins/SkinList.h"
#include "game/world/ground/LandscapeGround.h"
#include "game/world/lights/Lights.h"
#include "game/world/models/BikeModels.h"
#include "game/world/models/RiderModel.h"
#include "game/world/path/Vec3Ops.h"
#include "game/world/race/RaceRacers.h"
#include "game/world/racer/Racer.h"
#include "game/world/racermodels/RacerModels.h"
#include "platform/gfx/GfxStates.h"

namespace kes {

namespace {

// The menu camera sits at the origin looking along +y with a 60 degree field across the screen: the
// racer stands kDistance in front of it, where a 640-pixel width spans 2 x kDistance x tan 30.
constexpr float kDistance = 10.0f;
constexpr float kTanHalfField = 0.57735027f;
constexpr float kHalfWidth = kDistance * kTanHalfField;
// The racer keeps this many pixels from its frame's edges.
constexpr float kMargin = 6.0f;
constexpr float kTurnPerMs = 0.0008f;  // radians: a turn in about eight seconds

struct Preview {
    RacerRecord* racer = nullptr;
    const GroundQuery* savedGround = nullptr;
    ObjectDrawFn draw = nullptr;
    ObjectUpdateFn update = nullptr;
    Light* lights[2] = {};
    float angle = 0.0f;
} g_preview;

uint32_t IndexOf(const SkinList* skins, uint32_t checksum) {
    return skins && checksum != 0 ? skins->FindChecksum(checksum) : 0;
}

void AddLights() {
    LightDesc ambient;
    ambient.name = "Preview Ambient";
    ambient.type = kLightAmbient;
    ambient.intensity = 0.5f;
    LightDesc key;
    key.name = "Preview Key";
    key.type = kLightPoint;
    key.position = {-200.0f, -300.0f, 400.0f};
    key.direction = {0.4f, 0.6f, -0.7f};
    key.red = 255, key.green = 240, key.blue = 220;
    key.intensity = 1.0f;
    key.innerRange = key.outerRange = 10000.0f;
    AddLight(ambient, &g_preview.lights[0]);
    AddLight(key, &g_preview.lights[1]);
}

}  // namespace

uint32_t RiderSkinIndex(const Profile& profile) { return IndexOf(TheRiderModel().skins.get(), profile.GetRiderSkin()); }
uint32_t BikeSkinIndex(const Profile& profile) { return IndexOf(TheBikeModels().skins.get(), profile.GetBikeSkin()); }

void CreatePreviewRacer(uint32_t riderSkin, uint32_t bikeSkin) {
    DestroyPreviewRacer();
    RacerDesc desc;
    desc.kind = kRacerMenu;
    desc.riderSkin = static_cast<int32_t>(riderSkin);
    desc.bikeSkin = static_cast<int32_t>(bikeSkin);
    desc.startX = 10.0f;
    desc.startY = 50.0f;
    desc.startHeading = {1.0f, 0.0f, 0.0f};
    // The racer stands on the menu world's ground while the page shows it.
    g_preview.savedGround = RaceContext().ground;
    RaceContext().ground = &WorldGround();
    g_preview.racer = CreateRacer(&desc);
    if (!g_preview.racer || !g_preview.racer->object) {
        if (g_preview.racer) DestroyRacer(g_preview.racer);
        g_preview.racer = nullptr;
        RaceContext().ground = g_preview.savedGround;
        return;
    }
    // The page draws it over its own pictures, not the scene under them, and steps it itself: the
    // scene's own step would move it a second time in every frame.
    g_preview.draw = g_preview.racer->object->draw;
    g_preview.racer->object->draw = nullptr;
    g_preview.update = g_preview.racer->object->update;
    g_preview.racer->object->update = nullptr;
    SetPreviewSkins(riderSkin, bikeSkin);
    RaceContext().menuResnap = 1;
    g_preview.angle = 0.0f;
    AddLights();
}

void DrawPreviewRacer() {
    RenderInterface* r = MenuRenderer();
    if (!g_preview.racer || !g_preview.draw || !r) return;
    ViewRecord view{};
    view.renderer = r;
    SetFrameCamera(&view);
    r->SetState(kStateImmediateBlend, 0);
    r->SetState(plat::rs::kSrcBlend, 2);
    r->SetState(plat::rs::kDestBlend, 1);
    r->SetState(plat::rs::kZEnable, 1);
    r->SetState(plat::rs::kZWriteEnable, 1);
    r->SetState(plat::rs::kZFunc, 4);
    r->ClearDepth();
    g_preview.draw(g_preview.racer->object, &view);
    r->FlushTranslucent();
    SetMenuState2D();
}

void DestroyPreviewRacer() {
    if (g_preview.racer) {
        g_preview.racer->object->draw = g_preview.draw;
        g_preview.racer->object->update = g_preview.update;
        DestroyRacer(g_preview.racer);
        RaceContext().ground = g_preview.savedGround;
    }
    g_preview.racer = nullptr;
    for (Light*& light : g_preview.lights) {
        if (light) RemoveLight(light);
        light = nullptr;
    }
}

void SetPreviewSkins(uint32_t riderSkin, uint32_t bikeSkin) {
    if (!g_preview.racer) return;
    g_preview.racer->riderSkin = static_cast<int32_t>(riderSkin);
    g_preview.racer->bikeModel.bikeSkin = static_cast<int32_t>(bikeSkin);
}

void PosePreviewRacer(const PreviewFrame& frame, uint32_t ms) {
    RacerRecord* racer = g_preview.racer;
    if (!racer || !racer->object || !racer->object->node) return;
    g_preview.angle = std::fmod(g_preview.angle + kTurnPerMs * static_cast<float>(ms), 6.2831853f);
    // The display controller poses the bike and its rider standing about the origin.
    if (g_preview.update) g_preview.update(racer->object, ms, racer->object->user);
    // The racer turns about the middle of what is drawn of it, and is sized so that, seen from the
    // camera at any turn, all of it stays inside the frame: its extent across the turning axis may
    // come towards the camera, which makes it look larger.
    const RacerExtent extent = MeasurePreviewRacer(racer->bikeModel, RacerRiderInstance(racer->rider));
    const float halfWidth = static_cast<float>(frame.width) / 2.0f - kMargin;
    const float halfHeight = static_cast<float>(frame.height) / 2.0f - kMargin;
    const float pixelsAcross = 320.0f / kTanHalfField;  // pixels per unit, times the depth
    float scale = 0.0f;
    if (extent.across > 0.0f && extent.halfHeight > 0.0f && halfWidth > 0.0f && halfHeight > 0.0f) {
        const float byWidth = halfWidth * kDistance / (extent.across * (pixelsAcross + halfWidth));
        const float byHeight =
            halfHeight * kDistance / (extent.halfHeight * pixelsAcross + halfHeight * extent.across);
        scale = std::min(byWidth, byHeight);
    }
    const float perPixel = kHalfWidth / 320.0f;
    const float centreX = static_cast<float>(frame.left) + static_cast<float>(frame.width) / 2.0f;
    const float centreY = static_cast<float>(frame.top) + static_cast<float>(frame.height) / 2.0f;
    const Vec3 middle = TransformPoint(racer->bikeModel.bikeMatrix, extent.middle);
    Matrix4 toMiddle, turn, size, move;
    MatTranslation(&toMiddle, -middle.x, -middle.y, -middle.z);
    MatRotationZ(&turn, g_preview.angle);
    MatUniformScale(&size, scale);
    MatTranslation(&move, (centreX - 320.0f) * perPixel, kDistance, (240.0f - centreY) * perPixel);
    const Matrix4 display = Then(Then(Then(toMiddle, turn), size), move);
    // The racer's place (by which the view keeps or culls it) is the frame's.
    racer->bikeModel.bikeMatrix = Then(racer->bikeModel.bikeMatrix, display);
    racer->bikeModel.riderMatrix = Then(racer->bikeModel.riderMatrix, display);
    racer->object->position = {move.m[12], move.m[13], move.m[14]};
}

RacerExtent MeasurePreviewRacer(const BikeDrawBlock& block, RiderInstance* rider) {
    // The parts in the bike's own frame; the rider sits on the body, as the bike's drawing puts it.
    BikeDrawBlock own = block;
    MatIdentity(&own.bikeMatrix);
    BikePartMatrices parts;
    ComputeBikeParts(own, &parts);
    Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    auto add = [&](const Mesh* mesh, const Matrix4& place) {
        if (!mesh) return;
        float b[6];
        mesh->GetBounds(b);
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p = TransformPoint(place, {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)]});
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    };
    const BikeModelSet& bikes = TheBikeModels();
    const uint32_t body = block.bodyModel >= 0 && block.bodyModel <= 2 ? static_cast<uint32_t>(block.bodyModel) : 0;
    add(bikes.meshes[body].get(), parts.body);
    add(bikes.meshes[kBikeHandlebar].get(), parts.handlebar);
    add(bikes.meshes[kBikeFrontFork].get(), parts.frontFork);
    add(bikes.meshes[kBikeRearFork].get(), parts.rearFork);
    add(bikes.meshes[kBikeWheel].get(), parts.frontWheel);
    add(bikes.meshes[kBikeWheel].get(), parts.rearWheel);
    // The rider as posed on the bike; without its instance, the mesh's own bounds.
    RiderModel& riderModel = TheRiderModel();
    const Matrix4 seat = Then(RiderLocalMatrix(), parts.body);
    if (rider && riderModel.mesh && rider->vertices.size() >= riderModel.VertexCount()) {
        UpdateRiderPose(riderModel, *rider, parts.body, nullptr);
        for (uint32_t v = 0; v < riderModel.VertexCount(); ++v) {
            const SourceVertex& sv = rider->vertices[v];
            const Vec3 p = TransformPoint(seat, {sv.x, sv.y, sv.z});
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    } else {
        add(riderModel.mesh.get(), seat);
    }
    if (low.x > high.x) return {};
    const Vec3 middle = (low + high) * 0.5f, half = (high - low) * 0.5f;
    // The turn is about the bike's up axis: across it, the extent is the radius of the box's footprint.
    return {middle, std::sqrt(half.x * half.x + half.y * half.y), half.z};
}

}  // namespace kes
