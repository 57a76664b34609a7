/*
 * The race camera: a chase rig eases an eye and a target toward goal points, one easing step per
 * millisecond, then builds a view matrix and lifts the eye until the near plane clears the ground.
 * StartRaceCamera first flies the eye along an intro path through the gates' midpoints, then hands
 * the object's update to UpdateRaceCamera. That function reads latched keys and the hat and picks
 * a chase, orbit, on-bike or camera-zone view. It adds look-ahead and lift to the target, snaps on
 * a mode or zone change, and writes the object's matrix. All state lives in this file's globals:
 * the rig, the camera state, the followed racer and the intro path.
 */
#include "game/world/racecam/RaceCamera.h"

#include <bit>
#include <algorithm>
#include <cmath>

#include "game/core/camera/Camera.h"
#include "game/core/input/Input.h"
#include "game/core/maths/LibcMax.h"
#include "game/core/maths/VecLanes.h"
#include "game/world/maps/CameraZones.h"
#include "game/world/path/MotionPath.h"
#include "game/world/racer/Racer.h"
#include "game/world/racer/RacerTrack.h"
#include "game/world/rider/RiderBody.h"

namespace kes {

namespace {

// The one chase rig, handed out by ChaseRig(); ChaseCamStep and ChaseCamUpdate both change it in
// place.
ChaseCam g_rig;
RaceCameraState g_state;
// The followed racer, mirrored into RaceContext().followed; while null, UpdateRaceCamera does
// nothing.
RacerRecord* g_target = nullptr;
Path g_introPath;

// About five degrees: the most the chase direction turns toward behind the bike in one update.
constexpr float kMaxSwing = 0.0873f;  // radians per frame
// RigFinite treats any rig coordinate of at least this magnitude as broken, just like a NaN or an
// infinity.
constexpr float kHugeCoordinate = 3.6893488e19f;  // 2^65

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A NaN length fails the l > 1e-6f test, so NaN, infinite and near-zero vectors all give the
// fallback.
Vec3 Normalised(Vec3 v, Vec3 fallback) {
    const float l = Length(v);
    return (l > 1e-6f && std::isfinite(l)) ? Mul(v, 1.0f / l) : fallback;
}

// With no ground query the ground counts as height 0 everywhere.
float Ground(float x, float y) {
    const GroundQuery* g = RaceContext().ground;
    return g ? g->HeightAt(x, y) : 0.0f;
}

// Rows are right, forward and up, with the eye in m[12..14]. Looking along +y gives right =
// (1,0,0) and up = (0,0,1). Looking straight up or down makes the cross product zero, so right
// falls back to +x.
void BuildView(const Vec3& eye, const Vec3& target, Matrix4* m) {
    const Vec3 forward = Normalised(Sub(target, eye), {0, 1, 0});
    Vec3 right = Cross(forward, {0, 0, 1});
    right = Normalised(right, {1, 0, 0});
    const Vec3 up = Cross(right, forward);
    const Vec3 rows[3] = {right, forward, up};
    for (int r = 0; r < 3; ++r) {
        m->m[4 * r] = rows[r].x;
        m->m[4 * r + 1] = rows[r].y;
        m->m[4 * r + 2] = rows[r].z;
        m->m[4 * r + 3] = 0.0f;
    }
    m->m[12] = eye.x;
    m->m[13] = eye.y;
    m->m[14] = eye.z;
    m->m[15] = 1.0f;
}

// How far the lowest near-plane corner lies below the ground + 2.0 (0 when none does).
float NearPlaneDeficit(const Matrix4& m) {
    Vec3 corners[4];
    // When GetNearPlaneCorners returns nonzero, all four corners fall back to the eye position
    // stored in the matrix.
    if (GetNearPlaneCorners(&m, corners) != 0) {
        corners[0] = corners[1] = corners[2] = corners[3] = {m.m[12], m.m[13], m.m[14]};
    }
    // The four corners' ground heights in one request (HeightsAt gives HeightAt's values), then the
    // largest shortfall in corner order; LibcMax gives fmax's bits.
    float heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const GroundQuery* g = RaceContext().ground) {
        const float xs[4] = {corners[0].x, corners[1].x, corners[2].x, corners[3].x};
        const float ys[4] = {corners[0].y, corners[1].y, corners[2].y, corners[3].y};
        g->HeightsAt(xs, ys, heights);
    }
    float deficit = 0.0f;
    // The deficit starts at 0, so corners already above the clearance give 0. Example: ground 10
    // under a corner at z 11 gives a deficit of 10 + 2 - 11 = 1.
    for (int k = 0; k < 4; ++k) deficit = LibcMax(deficit, heights[k] + 2.0f - corners[k].z);
    return deficit;
}

// Checks only the current eye and target, not the goal points.
bool RigFinite() {
    const float v[6] = {g_rig.eye.x, g_rig.eye.y, g_rig.eye.z, g_rig.target.x, g_rig.target.y, g_rig.target.z};
    for (float f : v)
        if (!std::isfinite(f) || std::fabs(f) >= kHugeCoordinate) return false;
    return true;
}

// The drawn particle positions summed and scaled by 0.25; this is their mean when there are four.
Vec3 DrawnCentre(const RacerRecord& r) {
    Vec3 c = {0, 0, 0};
    for (const Vec3& p : r.drawn.positions) c = Add(c, p);
    return Mul(c, 0.25f);
}

// Lifts each of three eyes to 1 above the ground if it is lower, their heights in one request
// (HeightsAt gives HeightAt's values); LibcMax gives fmax's bits.
void KeepAboveGround(Vec3* first, Vec3* second, Vec3* third) {
    float heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const GroundQuery* g = RaceContext().ground) {
        // The third eye fills the fourth lane as well, and heights[3] is never read.
        const float xs[4] = {first->x, second->x, third->x, third->x};
        const float ys[4] = {first->y, second->y, third->y, third->y};
        g->HeightsAt(xs, ys, heights);
    }
    first->z = LibcMax(first->z, heights[0] + 1.0f);
    second->z = LibcMax(second->z, heights[1] + 1.0f);
    third->z = LibcMax(third->z, heights[2] + 1.0f);
}

// Raises an eye until the line from the point it looks at to it clears the ground by 1 at thirty-two
// places along the way (heights four at a time): after a fall on a steep slope the rider can lie
// beyond a crest or below the hillside the chase eye stands over, and a lower eye would look into the
// hill from up close. The places lie close enough that a crest between two of them stays under the line.
void KeepSightAboveGround(const Vec3& from, Vec3* eye) {
    // Eight groups of four give 32 samples at fractions 1/33 to 32/33. No fraction is 0 or 1, so
    // the division below never divides by zero.
    constexpr int kGroups = 8;
    const GroundQuery* g = RaceContext().ground;
    if (!g) return;
    for (int group = 0; group < kGroups; ++group) {
        float along[4], xs[4], ys[4], heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            along[k] = static_cast<float>(1 + group * 4 + k) / static_cast<float>(kGroups * 4 + 1);
            xs[k] = from.x + (eye->x - from.x) * along[k];
            ys[k] = from.y + (eye->y - from.y) * along[k];
        }
        g->HeightsAt(xs, ys, heights);
        // At a fraction t of the way the line is at from.z + t (eye.z - from.z): the eye height that
        // puts it 1 above the ground there.
        for (int k = 0; k < 4; ++k) {
            // Example: from.z = 0 and ground 5 at t = 0.5 give needed = (6 - 0) / 0.5 = 12, which
            // puts the line at 6 there, 1 above the ground. A NaN height makes needed non-finite,
            // and that sample is skipped.
            const float needed = from.z + (heights[k] + 1.0f - from.z) / along[k];
            if (std::isfinite(needed)) eye->z = LibcMax(eye->z, needed);
        }
    }
}

// Mode 2 uses distance[1], mode 4 uses distance[2] and every other mode uses distance[0]. A
// reference is returned so that zooming edits that mode's slot.
float& ModeDistance() {
    const int32_t m = g_state.mode;
    return g_state.distance[m == 2 ? 1 : (m == 4 ? 2 : 0)];
}

// Points sit 50 above the ground at each gate's midpoint, with the start listed twice at both
// ends. The walk stops at a waypoint of 0 or below, at a missing gate, or after 101 gates.
void BuildIntroPath() {
    g_introPath = Path();
    const auto point = [](int32_t waypoint) {
        const AiGate* g = RacerGate(waypoint, 0);
        Vec3 p = Mul(Add(RacerGateEndA(g), RacerGateEndB(g)), 0.5f);
        p.z = Ground(p.x, p.y) + 50.0f;
        return p;
    };
    const Vec3 start = point(0);
    g_introPath.points = {start, start};
    int32_t w = RacerNextWaypoint(0);
    for (int guard = 0; w > 0 && guard <= 100; ++guard) {
        if (!RacerGate(w, 0)) break;
        g_introPath.points.push_back(point(w));
        w = RacerNextWaypoint(w);
    }
    g_introPath.points.push_back(start);
    g_introPath.points.push_back(start);
    RebuildPathKnots(&g_introPath);
    g_state.introPathBuilt = true;
}

// The rig's follow clamp and ground clearance run even when there is no object to receive the
// matrix.
void SetCameraMatrix(SectorObject* object) {
    Matrix4 m;
    ChaseCamUpdate(&m);
    if (object) SetObjectMatrix(object, &m);
}

// Gives the active camera only when it belongs to this object; otherwise no field of view is set.
SceneCamera* CameraOf(SectorObject* object) {
    SceneCamera* c = ActiveCamera();
    return (c && c->object == object) ? c : nullptr;
}

// Moves all four rig points by the same horizontal offset, and only for the followed racer. The
// gaps the easing works on are unchanged, so the camera does not lurch.
void ShiftRig(RacerRecord* racer, float dx, float dy) {
    if (racer != g_target) return;
    for (Vec3* v : {&g_rig.eye, &g_rig.target, &g_rig.goalEye, &g_rig.goalTarget}) {
        v->x += dx;
        v->y += dy;
    }
}

}  // namespace

ChaseCam& ChaseRig() { return g_rig; }
RaceCameraState& RaceCamState() { return g_state; }

void ChaseCamDefaults() { g_rig = ChaseCam(); }

// Eye and goal start equal, so the single step that follows moves nothing beyond what the dead
// zones allow.
void ChaseCamInit(const Vec3& eye, const Vec3& target) {
    g_rig.eye = g_rig.goalEye = eye;
    g_rig.target = g_rig.goalTarget = target;
    ChaseCamStep(1);
}

void ChaseCamSetGoal(const Vec3& eye, const Vec3& target) {
    g_rig.goalEye = eye;
    g_rig.goalTarget = target;
}

// n = 0 jumps straight to the goals, as camera zones use. Otherwise each of n steps moves the
// point by its easing fraction of the remaining gap, unless the gap is within the dead zone.
// Example: easing 0.1 and a gap of 10 leave 9 after one step and 8.1 after two.
void ChaseCamStep(uint32_t n) {
    if (n == 0) {
        g_rig.eye = g_rig.goalEye;
        g_rig.target = g_rig.goalTarget;
        return;
    }
    // The eye and the target stay in SSE lanes (x, y, z, 0) through the steps, each lane with the
    // scalar operations; the lengths add their squares in Dot's order.
    __m128 eye = LoadLanes(g_rig.eye), target = LoadLanes(g_rig.target);
    const __m128 goalEye = LoadLanes(g_rig.goalEye), goalTarget = LoadLanes(g_rig.goalTarget);
    const __m128 eyeEasing = _mm_set1_ps(g_rig.eyeEasing), targetEasing = _mm_set1_ps(g_rig.targetEasing);
    const float eyeDeadZone = g_rig.eyeDeadZone, targetDeadZone = g_rig.targetDeadZone;
    for (uint32_t i = 0; i < n; ++i) {
        const __m128 d = _mm_sub_ps(goalEye, eye);
        if (std::sqrt(SquaredLength(d)) > eyeDeadZone) eye = _mm_add_ps(eye, _mm_mul_ps(d, eyeEasing));
        const __m128 t = _mm_sub_ps(goalTarget, target);
        if (std::sqrt(SquaredLength(t)) > targetDeadZone) target = _mm_add_ps(target, _mm_mul_ps(t, targetEasing));
    }
    StoreLanes(g_rig.eye, eye);
    StoreLanes(g_rig.target, target);
}

void ChaseCamUpdate(Matrix4* out) {
    // followMode 0 keeps the eye at fixedDistance from the target along its current direction; a
    // degenerate direction puts it on the -y side.
    if (g_rig.followMode == 0) {
        const Vec3 dir = Normalised(Sub(g_rig.eye, g_rig.target), {0, -1, 0});
        g_rig.eye = Add(g_rig.target, Mul(dir, g_rig.fixedDistance));
    } else {
        // followMode 1 moves the eye followFactor of the way to its goal, then clamps its distance
        // from the target to the enabled bounds. Both clamps test the same distance d, measured
        // before either is applied.
        g_rig.eye = Add(g_rig.eye, Mul(Sub(g_rig.goalEye, g_rig.eye), g_rig.followFactor));
        const Vec3 away = Sub(g_rig.eye, g_rig.target);
        const float d = Length(away);
        const Vec3 dir = Normalised(away, {0, -1, 0});
        if (g_rig.minSwitch && d < g_rig.minDistance) g_rig.eye = Add(g_rig.target, Mul(dir, g_rig.minDistance));
        if (g_rig.maxSwitch && d > g_rig.maxDistance) g_rig.eye = Add(g_rig.target, Mul(dir, g_rig.maxDistance));
    }
    BuildView(g_rig.eye, g_rig.target, &g_rig.view);
    // Raising the eye turns the view a little, so the corners are measured again until they clear.
    for (int pass = 0; pass < 8; ++pass) {
        const float deficit = NearPlaneDeficit(g_rig.view);
        if (deficit <= 0.0f) break;
        g_rig.eye.z += deficit + 1e-3f;
        BuildView(g_rig.eye, g_rig.target, &g_rig.view);
    }
    if (out) *out = g_rig.view;
}

// The camera mode survives a reset; everything else returns to defaults, and the wrap hook is
// reinstalled.
void ResetRaceCamera() {
    const int32_t mode = g_state.mode;
    g_state = RaceCameraState();
    g_state.mode = mode;
    g_target = nullptr;
    RaceContext().followed = nullptr;
    g_introPath = Path();
    ChaseCamDefaults();
    RacerHooks().wrapShift = ShiftRig;
}

void SetRaceCameraTarget(RacerRecord* racer) {
    g_target = racer;
    RaceContext().followed = racer;
    RacerHooks().wrapShift = ShiftRig;
}
RacerRecord* RaceCameraTarget() { return g_target; }

// Hat values are hundredths of a degree, and anything above 35900 (such as 0xFFFFFFFF) reads as
// centred. The four ranges overlap, so diagonals set two flags: h = 4500 sets out[0] and out[1].
void HatDirections(uint32_t h, bool out[4]) {
    out[0] = out[1] = out[2] = out[3] = false;
    if (h > 35900) return;  // centred
    out[0] = h < 9000 || h > 27000;
    out[1] = h > 0 && h < 18000;
    out[2] = h > 9000 && h < 27000;
    out[3] = h > 18000 && h < 35901;
}

void StartRaceCamera(SectorObject* object, uint32_t ms, void* user) {
    RaceContextData& race = RaceContext();
    // Phase 1 restarts the intro at -0.05, so the first increment leaves the parameter at -0.0496.
    if (race.racePhase == 1) {
        g_state.introParameter = -0.05f;
        g_state.mode = 1;
    }
    // The parameter advances a fixed amount per call, not per millisecond: going from -0.05 past
    // 0.95 takes 2500 calls.
    g_state.introParameter += 0.0004f;
    (void)ms;
    const bool keyPressed = InputAnyNewPress() != 0;
    // The intro runs only while there are more than three gates, the parameter is at most 0.95 and
    // no new key is pressed; otherwise control passes to UpdateRaceCamera.
    if (RacerGateCount() > 3 && g_state.introParameter <= 0.95f && !keyPressed) {
        // Runs once per race start: phase 2 stops this block from repeating, and it resets
        // distances, angles and the rig's start points.
        if (race.racePhase == 1) {
            race.racePhase = 2;
            g_state.mode = 1;
            g_state.distance[0] = g_state.distance[1] = g_state.distance[2] = 15.0f;
            g_state.displayTimer = 2000;
            g_state.yaw = g_state.pitch = 0.0f;
            BuildIntroPath();
            ChaseCamInit({400, 400, 50}, {200, 700, 90});
        }
        if (!g_state.introPathBuilt) BuildIntroPath();
        Vec3 eye, target;
        // The target is read 0.05 further along the path; if either evaluation fails, the previous
        // goals stay.
        if (EvalPointList(g_introPath, g_state.introParameter, &eye) &&
            EvalPointList(g_introPath, g_state.introParameter + 0.05f, &target)) {
            ChaseCamSetGoal(eye, target);
        }
        ChaseCamStep(ms);
        SetCameraMatrix(object);
        return;
    }
    // From here on the object calls UpdateRaceCamera directly, and this frame is handled by it
    // too.
    if (object) object->update = UpdateRaceCamera;
    UpdateRaceCamera(object, ms, user);
}

void UpdateRaceCamera(SectorObject* object, uint32_t ms, void*) {
    RacerRecord* racer = g_target;
    if (!racer || !racer->bike) return;
    const BikeBody& bike = *racer->bike;
    RaceCameraKeys& keys = RaceCamKeys();
    const bool hudToggle = RaceContext().hudToggle && *RaceContext().hudToggle;
    // While the HUD toggle is on, the display timer counts down four times as fast.
    const int32_t timerMs = static_cast<int32_t>(hudToggle ? ms * 4 : ms);
    g_state.displayTimer = std::max(0, g_state.displayTimer - timerMs);

    // Latched keys; a rig gone non-finite starts again from the racer.
    bool snap = false;
    // Free orbit toggles mode 4 and keeps the mode it left in savedMode.
    if (keys.freeOrbit) {
        keys.freeOrbit = 0;
        if (g_state.mode == 4) {
            g_state.mode = g_state.savedMode;
        } else {
            g_state.savedMode = g_state.mode;
            g_state.mode = 4;
        }
        g_state.displayTimer = 2000;
    }
    if (keys.nextMode) {
        keys.nextMode = 0;
        // Cycles 0 → 1 → 2 → 0, or leaves free orbit for the saved mode.
        g_state.mode = g_state.mode == 4 ? g_state.savedMode : (g_state.mode + 1) % 3;
        g_state.displayTimer = 2000;
        snap = true;
    }
    keys.centre = 0;
    if (!RigFinite()) snap = true;

    // Zoom, yaw and pitch from the held keys and the hat.
    bool hat[4];
    const int32_t device = RaceContext().controlDevice;
    uint32_t pov[4];
    InputGetJoystickState(nullptr, nullptr, nullptr, pov, nullptr);
    // The hat is read only for devices 2 and 3; for others, 0xFFFFFFFF makes it read as centred.
    HatDirections((device == 2 || device == 3) ? pov[0] : 0xFFFFFFFFu, hat);
    // Yaw and pitch turn 0.002 radians per millisecond. Zoom moves the distance 0.05 per
    // millisecond within kMinZoom..kMaxZoom.
    const float step = static_cast<float>(ms) * 0.002f;
    const bool zooming = keys.zoomIn || keys.zoomOut;
    float& distance = ModeDistance();
    if (keys.zoomIn) distance = std::fmax(kMinZoom, distance - static_cast<float>(ms) * 0.05f);
    if (keys.zoomOut) distance = std::fmin(kMaxZoom, distance + static_cast<float>(ms) * 0.05f);
    if (keys.yawLeft || hat[3]) g_state.yaw += step;
    if (keys.yawRight || hat[1]) g_state.yaw -= step;
    if (keys.pitchUp || hat[0]) g_state.pitch += step;
    if (keys.pitchDown || hat[2]) g_state.pitch -= step;
    // Wraps yaw into [0, 2π), since fmod keeps the sign of a negative yaw.
    g_state.yaw = std::fmod(g_state.yaw, kTwoPi);
    if (g_state.yaw < 0.0f) g_state.yaw += kTwoPi;
    g_state.pitch = std::fmax(-kMaxPitch, std::fmin(kMaxPitch, g_state.pitch));

    // Tilt with the ground under the wheels; the eye's height; the blend onto a crashed rider.
    const bool wheelDown = (bike.contactBits & 3u) != 0;
    const Vec3 c = DrawnCentre(*racer);
    if (!racer->crashed[0]) {
        // While a wheel is down, tilt moves toward the lean, clamped to ±1, by at most 0.005 per
        // update. Otherwise it decays toward 0 by 0.0008 per update and snaps to 0 inside that
        // step.
        const float tiltTarget = std::fmax(-1.0f, std::fmin(1.0f, bike.leanAngle));
        if (wheelDown) {
            const float d = tiltTarget - g_state.tilt;
            g_state.tilt += std::fmax(-0.005f, std::fmin(0.005f, d));
        } else if (std::fabs(g_state.tilt) < 0.0008f) {
            g_state.tilt = 0.0f;
        } else {
            g_state.tilt -= g_state.tilt > 0.0f ? 0.0008f : -0.0008f;
        }
    }
    Vec3 reference = c;
    // Example: distance 15, first drawn particle at z 100 and tilt 0.2 give 7.5 + 100 - 2 = 105.5.
    float eyeHeight = g_state.distance[0] * 0.5f + racer->drawn.positions[0].z - g_state.tilt * 10.0f;
    if (!racer->crashed[0]) {
        // After a crash the weight w falls from 1 to 0 over 500 ms, because 500 × 0.002 = 1. This
        // moves the reference and eye height from the bike's centre to rider particle 2. At 250
        // ms, w = 0.5.
        g_state.crashBlend = 500.0f;
    } else {
        g_state.crashBlend = std::fmax(0.0f, g_state.crashBlend - static_cast<float>(ms));
        const float w = g_state.crashBlend * 0.002f;
        const Vec3 body = racer->riderBody ? racer->riderBody->body.particles[2].position : c;
        reference = Add(Mul(c, w), Mul(body, 1.0f - w));
        eyeHeight = eyeHeight * w + (g_state.distance[0] * 0.5f + body.z) * (1.0f - w);
    }

    // The candidate views.
    Vec3 chaseDir = Sub(g_rig.eye, reference);
    chaseDir.z = 0.0f;
    chaseDir = Normalised(chaseDir, Mul(bike.forward, -1.0f));
    if (wheelDown) {
        const Vec3 back = Normalised({-bike.forward.x, -bike.forward.y, 0.0f}, chaseDir);
        // This is the signed angle from chaseDir to straight behind the bike, from atan2 of the z
        // of their cross product and their dot product. It is clamped so the eye swings toward
        // behind by at most kMaxSwing per update.
        const float angle = std::atan2(chaseDir.x * back.y - chaseDir.y * back.x, Dot(chaseDir, back));
        const float turn = std::fmax(-kMaxSwing, std::fmin(kMaxSwing, angle));
        const float cs = std::cos(turn), sn = std::sin(turn);
        chaseDir = {chaseDir.x * cs - chaseDir.y * sn, chaseDir.x * sn + chaseDir.y * cs, 0.0f};
    }
    Vec3 chaseEye = Add(reference, Mul(chaseDir, g_state.distance[0]));
    chaseEye.z = eyeHeight;
    const float cp = std::cos(g_state.pitch), sp = std::sin(g_state.pitch);
    // Yaw 0 puts the orbit eye on the -y side of the reference, and positive pitch raises it.
    Vec3 orbitEye = Add(reference, Mul(Vec3{cp * std::sin(g_state.yaw), -cp * std::cos(g_state.yaw), sp}, g_state.distance[1]));
    Vec3 bikeEye = Add(c, Mul(bike.up, 2.0f));
    KeepAboveGround(&chaseEye, &orbitEye, &bikeEye);
    // The line-of-sight lift runs only while the rider is crashed.
    if (racer->crashed[0]) {
        KeepSightAboveGround(reference, &chaseEye);
        KeepSightAboveGround(reference, &orbitEye);
    }
    const Vec3 bikeTarget = Add(Add(c, Mul(bike.forward, 15.0f)), Mul(bike.up, 2.0f));

    if (g_state.lastMode != g_state.mode) snap = true;
    SceneCamera* camera = CameraOf(object);
    bool inZone = false;
    Vec3 goalEye = chaseEye, goalTarget = reference;
    const auto followWith = [&](float factor, int32_t minOn, float minD, int32_t maxOn, float maxD) {
        g_rig.followMode = 1;
        g_rig.followFactor = factor;
        g_rig.minSwitch = minOn;
        g_rig.minDistance = minD;
        g_rig.maxSwitch = maxOn;
        g_rig.maxDistance = maxD;
    };
    int32_t effectiveMode = g_state.mode;
    if (g_state.mode == 4) {
        g_rig.followMode = 0;
        g_rig.fixedDistance = g_state.distance[2];
        g_rig.followFactor = 0.0f;
        goalEye = g_rig.eye;
        goalTarget = reference;
    } else if (g_state.mode == 0) {
        Vec3 zoneEye;
        // Zone settings are floats; slots 2, 4 and 6 are read as integer bits. Type 0 follows with
        // factor settings[0] capped at 0.9, using min/max clamps from slots 3 to 6. Other types
        // use fixed distance settings[1]. Slot 8 sets the field of view when it lies strictly
        // between 1 and 179.
        const int32_t zone = CameraZoneContains(reference, g_state.zone, &zoneEye);
        const CameraZone* z = CameraZoneAt(zone);
        if (z) {
            inZone = true;
            if (zone != g_state.zone) snap = true;
            g_state.zone = zone;
            const uint32_t type = std::bit_cast<uint32_t>(z->settings[2]);
            if (type == 0) {
                followWith(std::fmin(z->settings[0], 0.9f), std::bit_cast<uint32_t>(z->settings[4]) != 0,
                           z->settings[3], std::bit_cast<uint32_t>(z->settings[6]) != 0, z->settings[5]);
            } else {
                g_rig.followMode = 0;
                g_rig.followFactor = 0.0f;
                g_rig.fixedDistance = z->settings[1];
            }
            if (camera && z->settings[8] > 1.0f && z->settings[8] < 179.0f) SetCameraFov(camera, z->settings[8]);
            goalEye = zoneEye;
            goalTarget = reference;
        } else {
            g_state.zone = -1;
            // Outside every zone, this update uses the chase view while the stored mode stays 0.
            effectiveMode = 1;
        }
    }
    if (effectiveMode >= 1 && effectiveMode <= 3) {
        // A follow factor of 0 with no clamps leaves the eye wherever ChaseCamStep put it when
        // ChaseCamUpdate runs.
        followWith(0.0f, 0, 0.0f, 0, 0.0f);
        if (camera) SetCameraFov(camera, 90.0f);
        goalEye = effectiveMode == 1 ? chaseEye : (effectiveMode == 2 ? orbitEye : bikeEye);
        goalTarget = effectiveMode == 3 ? bikeTarget : reference;
    }

    // Look ahead along the bike's motion and lift the target with the bike's speed and climb.
    const float fixedOrSpan = g_rig.followMode == 0 ? g_rig.fixedDistance : Length(Sub(goalEye, goalTarget));
    // Example: a span of 15 with follow factor 0 gives v = 9; spans of 6 or less give 0.
    const float v = std::fmax(0.0f, std::fmin(316.5f, fixedOrSpan * (1.0f - g_rig.followFactor) - 6.0f));
    const bool zoomPush = zooming && g_state.mode != 0;
    // Mode 1 gets no look-ahead. Velocity is capped at 50 and the push at 0.2, or 12 while zooming
    // outside mode 0. Example: v = 9 at speed 50 gives 3.6, cut to 0.2. Mode 0 keeps 95% of the
    // push; other modes drop its vertical part.
    if (g_state.mode != 1) {
        Vec3 velocity = bike.meanVelocity;
        const float speed = Length(velocity);
        if (speed > 50.0f) velocity = Mul(velocity, 50.0f / speed);
        Vec3 push = Mul(velocity, 0.008f * v);
        const float limit = zoomPush ? 12.0f : 0.2f;
        const float pushLength = Length(push);
        if (pushLength > limit) push = Mul(push, limit / pushLength);
        if (g_state.mode == 0) push = Mul(push, 0.95f);
        else push.z = 0.0f;
        goalTarget = Add(goalTarget, push);
    }
    // Example: speed 100 and v = 9 give 0.9, plus 0.02 per unit of climb.
    const float lift = std::fmin(bike.speed, 150.0f) * 0.01f * v * 0.1f + std::fmax(0.0f, bike.meanVelocity.z) * 0.02f;
    // Smoothing follows the lift by 2% of the gap per update, or 120% during a zoom push, with
    // each step clamped to ±1 (±60). Falling steps shrink to 5%, so the target rises faster than
    // it drops.
    float ds = (lift - g_state.smoothing) * (zoomPush ? 1.2f : 0.02f);
    const float dsLimit = zoomPush ? 60.0f : 1.0f;
    ds = std::fmax(-dsLimit, std::fmin(dsLimit, ds));
    if (ds < 0.0f) ds *= 0.05f;
    g_state.smoothing += ds;
    if (g_state.mode == 0) g_state.smoothing *= 0.95f;
    if (!std::isfinite(g_state.smoothing)) g_state.smoothing = 0.0f;
    goalTarget.z += g_state.smoothing;

    // A snap puts the rig on its goals, so easing starts from there instead of gliding across the
    // scene.
    if (snap || !RigFinite()) {
        g_rig.eye = goalEye;
        g_rig.target = goalTarget;
    }
    ChaseCamSetGoal(goalEye, goalTarget);
    // Zone views jump straight to the goal; all other views ease once per elapsed millisecond.
    ChaseCamStep(inZone ? 0 : ms);
    SetCameraMatrix(object);
    // Recorded last, so the next update snaps if the mode changes in between.
    g_state.lastMode = g_state.mode;
}

}  // namespace kes
