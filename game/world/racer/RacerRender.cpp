// Drawing a racer and the race camera's key bindings.
#include "game/core/camera/Camera.h"
#include "game/core/input/Input.h"
#include "game/world/landscape/Landscape.h"
#include "game/world/lights/Lights.h"
#include "game/world/maps/LightMap.h"
#include "game/world/racer/Racer.h"

namespace kes {

namespace {

// Key words that the registered bindings write into. RaceCamKeys hands this out, and
// UnregisterRacerBindings resets it to a default-constructed value.
RaceCameraKeys g_keys;
constexpr uint32_t kLatched = kBindWord | kBindOnDown;
// kHeldKey is kLatched plus kBindOnUp, so these bindings also react when the key is released.
constexpr uint32_t kHeldKey = kBindWord | kBindOnDown | kBindOnUp;
// The bindings are passed to InputAddBinding by address, so they live here for the whole program,
// and UnregisterRacerBindings removes them by the same addresses.
InputBinding g_bindings[9] = {};
bool g_registered = false;

// Entry i here must match entry i of kRaceCameraBindings. i must be below 9.
uint32_t* KeyWord(uint32_t i) {
    uint32_t* words[9] = {&g_keys.nextMode, &g_keys.yawLeft, &g_keys.yawRight, &g_keys.pitchUp, &g_keys.pitchDown,
                          &g_keys.zoomIn,   &g_keys.zoomOut, &g_keys.centre,  &g_keys.freeOrbit};
    return words[i];
}

}  // namespace

// The order pairs each code with KeyWord(i): entry 0 goes to nextMode, entry 8 to freeOrbit.
const RaceCameraBinding kRaceCameraBindings[9] = {
    {0x52, kLatched}, {0x4B, kHeldKey}, {0x4D, kHeldKey}, {0x48, kHeldKey}, {0x50, kHeldKey},
    {0x4E, kHeldKey}, {0x4A, kHeldKey}, {0x4C, kLatched}, {0x9C, kLatched},
};

RaceCameraKeys& RaceCamKeys() { return g_keys; }

int32_t RegisterRacerBindings() {
    // A second call adds no duplicate bindings and still returns 0.
    if (g_registered) return 0;
    for (uint32_t i = 0; i < 9; ++i) {
        g_bindings[i] = InputBinding{kRaceCameraBindings[i].flags, KeyWord(i), kRaceCameraBindings[i].code, nullptr};
        InputAddBinding(&g_bindings[i]);
    }
    g_registered = true;
    return 0;
}

int32_t UnregisterRacerBindings() {
    if (!g_registered) return 0;
    for (uint32_t i = 0; i < 9; ++i) InputRemoveBinding(&g_bindings[i]);
    g_registered = false;
    // Clears any key word left set, so the next registration starts with every word at its
    // default.
    g_keys = RaceCameraKeys();
    return 0;
}

RacerSunlight::RacerSunlight(float x, float y) {
    // Without a light map, or without an object named "Sun", no light's intensity is changed.
    if (!LightMapPresent()) return;
    SectorObject* sun = nullptr;
    if (FindObject("Sun", &sun) != 0 || !sun) return;
    // Only a light of the scene's table is changed, whatever else may carry the name.
    for (uint32_t i = 0; Light* l = GetLight(i); ++i) {
        if (l->object != sun) continue;
        light_ = l;
        // Kept so the destructor can put the intensity back.
        saved_ = l->intensity;
        // The sample is scaled by 1/255: a sample of 255 gives 1.0, and 128 gives about 0.502.
        SetLightIntensity(l, static_cast<float>(LightMapSample(x, y)) * 0.003921569f);
        return;
    }
}

RacerSunlight::~RacerSunlight() {
    if (light_) SetLightIntensity(light_, saved_);
}

void RenderRacer(SectorObject* object, ViewRecord* view) {
    RacerRecord* racer = static_cast<RacerRecord*>(object->user);
    if (!racer || !racer->bike) return;
    // The frame is computed before the view and culling checks, so it is updated even when the
    // racer is not drawn. Inert bikes skip it.
    if (racer->bike->controlClass != kClassInert) ComputeBikeFrame(racer);
    if (!view) return;
    // The racer is culled when its position lies more than 5 units behind any view plane, that is,
    // when the signed distance is below -5.
    for (const Plane& pl : view->planes) {
        if (pl.nx * object->position.x + pl.ny * object->position.y + pl.nz * object->position.z + pl.d < -5.0f)
            return;
    }
    const RacerHookTable& h = RacerHooks();
    {
        // Scoped so the sun's intensity is restored right after the bike and rider are drawn,
        // before the dynamic light is added.
        const RacerSunlight light(object->position.x, object->position.y);
        if (RaceContext().followed == racer) DrawCourseMarks(*racer, *view);
        if (h.drawBike)
            h.drawBike(&racer->bikeModel, view->renderer,
                       racer->bike->controlClass == kClassNetwork ? racer->name : nullptr, view->position);
        // The rider's pose is updated only while crashed[0] is zero.
        if (!racer->crashed[0] && racer->rider && h.updateRiderPose)
            h.updateRiderPose(racer->rider, racer->bikeModel.riderMatrix, view->renderer);
    }
    const Vec3 c = racer->bike->centre;
    // The light sits 3 units along +x from the bike's centre, with 5.0 as its last argument.
    LandscapeAddDynamicLight(static_cast<uint32_t>(racer->netPlayer), {c.x + 3.0f, c.y, c.z}, 5.0f);
}

}  // namespace kes
