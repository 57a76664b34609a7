/*
 * Plugs the bike and rider models into the racers' hook table. Each racer made while connected
 * gets a heap RacerRider (a model instance plus an animation adapter) and carries it as a void*
 * handle. CreateRider and FreeRider own that handle's lifetime. AdvanceClock runs on every pose
 * pass to copy the drawn bike's pose into the instance and move its clock, and the pose and draw
 * hooks reach the same instance through RacerRiderInstance. LoadRacerModels loads the rider, then
 * the bikes, and connects only after both succeed; FreeRacerModels disconnects before freeing.
 */
#include "game/world/racermodels/RacerModels.h"

#include <memory>
#include <new>

#include "game/core/loadstop/LoadStop.h"
#include "game/world/models/BikeModels.h"
#include "game/world/models/RiderBlend.h"
#include "game/world/models/RiderModel.h"
#include "game/world/racer/Racer.h"
#include "game/world/rider/RiderBody.h"
#include "game/world/tricks/Tricks.h"

namespace kes {

namespace {

// The bike body drives tricks through the rider instance's animation fields.
class InstanceAnimation : public RiderAnimation {
public:
    // The adapter keeps a reference, so it is only usable while the wrapped RiderInstance lives;
    // both sit in the same RacerRider.
    explicit InstanceAnimation(RiderInstance& rider) : rider_(rider) {}
    bool IsRiderAnimStopped() const override { return kes::IsRiderAnimStopped(rider_); }
    void StartRiderAnim(uint32_t animation) override { kes::StartRiderAnim(rider_, animation); }
    void StopRiderAnim() override { kes::StopRiderAnim(rider_); }
    float AnimProgress() const override { return rider_.animProgress; }
    // Clear means both the animation id and its progress are zero, the two fields ClearAnimValues
    // resets.
    bool AnimValuesClear() const override { return rider_.anim == 0 && rider_.animProgress == 0.0f; }
    void ClearAnimValues() override {
        rider_.anim = 0;
        rider_.animProgress = 0.0f;
    }

private:
    RiderInstance& rider_;
};

// The object behind a racer's void* rider pointer; AsRider only casts, so every handle passed in
// must come from CreateRider.
struct RacerRider {
    std::unique_ptr<RiderInstance> instance;
    std::unique_ptr<InstanceAnimation> animation;
};

RacerRider* AsRider(void* rider) { return static_cast<RacerRider*>(rider); }

// Returns null on any failed allocation; until the final release the unique_ptr deletes the
// partial RacerRider on early returns, and afterwards the caller owns it and frees it through
// FreeRider.
void* CreateRider(int32_t riderSkin) {
    auto rider = std::unique_ptr<RacerRider>(new (std::nothrow) RacerRider());
    if (!rider) return nullptr;
    rider->instance = CreateRiderInstance(TheRiderModel(), static_cast<uint32_t>(riderSkin));
    if (!rider->instance) return nullptr;
    rider->instance->poseOn = 1;
    rider->animation.reset(new (std::nothrow) InstanceAnimation(*rider->instance));
    if (!rider->animation) {
        // The instance goes back to the model explicitly, as in FreeRider, before the handle is
        // dropped.
        FreeRiderInstance(TheRiderModel(), rider->instance);
        return nullptr;
    }
    return rider.release();
}

void FreeRider(void* rider) {
    RacerRider* r = AsRider(rider);
    // A null handle does nothing, so racers made without a rider are freed the same way.
    if (!r) return;
    FreeRiderInstance(TheRiderModel(), r->instance);
    delete r;
}

RiderAnimation* RiderAnimationOf(void* rider) { return RacerRiderAnimation(rider); }

// The pose values follow the drawn bike; a running animation moves on with the clock. This is the
// pose pass of every frame, so the animation's progress (which times the bike's tricks) never
// depends on whether the racer is drawn.
void AdvanceClock(SectorObject*, uint32_t ms, RacerRecord* racer) {
    RiderInstance* rider = racer ? RacerRiderInstance(racer->rider) : nullptr;
    // A racer made while disconnected has no rider and is skipped, as is one without a bike.
    if (!rider || !racer->bike) return;
    rider->poseX = racer->drawn.pose[0];
    rider->poseY = racer->drawn.pose[1];
    rider->poseZ = racer->drawn.pose[3];
    rider->poseSteer = RiderSteerValue(*racer->bike);
    AdvanceRiderClock(*rider, ms);
    // The clock moves on every call, but the mesh is replayed only while an animation is set: in
    // the test, 66 frames of 10 ms give animClock 660 and progress 6 of animation 1's 12 frame
    // periods.
    if (rider->anim != 0) PlayRiderAnim(TheRiderModel(), *rider);
}

void PlaceRider(BikeDrawBlock* block) {
    BikePartMatrices parts;
    ComputeBikeParts(*block, &parts);
    // The rider is placed on the bike's body part matrix; the test compares all 16 entries.
    block->riderMatrix = parts.body;
}

// The crash starts the rider body from the riding pose: the skeleton's nodes in bike-body space.
bool RiderNodes(RacerRecord* racer, Vec3 out[13]) {
    RiderInstance* rider = RacerRiderInstance(racer->rider);
    RiderModel& model = TheRiderModel();
    if (!rider || !model.mesh) return false;
    // A null renderer poses the skeleton in the bike's riderMatrix space without drawing anything.
    UpdateRiderPose(model, *rider, racer->bikeModel.riderMatrix, nullptr);
    for (uint32_t i = 0; i < kRiderParticleCount; ++i) out[i] = GetRiderNodePosition(model, i, *rider);
    return true;
}

void UpdatePose(void* rider, const Matrix4& riderMatrix, RenderInterface* renderer) {
    RiderInstance* instance = RacerRiderInstance(rider);
    if (instance) UpdateRiderPose(TheRiderModel(), *instance, riderMatrix, renderer);
}

void DrawCrashed(RiderBody* body, void* rider, RenderInterface* renderer) {
    RiderInstance* instance = RacerRiderInstance(rider);
    // Nothing is drawn until the crash body's arrays are allocated.
    if (!instance || !body || !body->Ready()) return;
    Vec3 particles[kRiderParticleCount];
    for (uint32_t i = 0; i < kRiderParticleCount; ++i) particles[i] = body->body.particles[i].position;
    DrawRider(TheRiderModel(), particles, *instance, renderer);
}

void DrawBikeModel(BikeDrawBlock* block, RenderInterface* renderer, const char* label, const Vec3& eye) {
    DrawBike(TheBikeModels(), *block, renderer, label, eye);
}

// Each hook is the model's routine when the model is there, else empty.
void SetModelHooks(bool bike, bool rider) {
    // Passing false for both empties all nine hooks, which DisconnectRacerModels relies on.
    RacerHookTable& h = RacerHooks();
    h.drawBike = bike ? DrawBikeModel : nullptr;
    h.placeRider = bike ? PlaceRider : nullptr;
    h.createRider = rider ? CreateRider : nullptr;
    h.freeRider = rider ? FreeRider : nullptr;
    h.riderAnimation = rider ? RiderAnimationOf : nullptr;
    h.advanceRiderClock = rider ? AdvanceClock : nullptr;
    h.riderNodes = rider ? RiderNodes : nullptr;
    h.updateRiderPose = rider ? UpdatePose : nullptr;
    h.drawRider = rider ? DrawCrashed : nullptr;
}

}  // namespace

// Null handles give null, so a racer's rider pointer can be passed unchecked.
RiderInstance* RacerRiderInstance(void* rider) { return rider ? AsRider(rider)->instance.get() : nullptr; }
RiderAnimation* RacerRiderAnimation(void* rider) { return rider ? AsRider(rider)->animation.get() : nullptr; }

// A non-null bike renderer and a non-null rider mesh stand for loaded models.
void ConnectRacerModels() { SetModelHooks(TheBikeModels().renderer != nullptr, TheRiderModel().mesh != nullptr); }

void DisconnectRacerModels() { SetModelHooks(false, false); }

bool LoadRacerModels(RenderInterface* renderer) {
    // The && chain short-circuits: a failed rider load or a stop request skips the bike load, and
    // hooks connect only when both loads return 0.
    const bool loaded = LoadRider(TheRiderModel(), renderer) == 0 && !LoadStopRequested() &&
                        LoadBikeModels(TheBikeModels(), renderer, true) == 0;
    if (loaded) ConnectRacerModels();
    return loaded;
}

void FreeRacerModels() {
    // The hooks are emptied first so nothing reaches the models through them while they are freed.
    DisconnectRacerModels();
    FreeBikeModels(TheBikeModels());
    FreeRider(TheRiderModel());
}

}  // namespace kes
