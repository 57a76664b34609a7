#include "game/world/physics/BikeBody.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "game/core/maths/VecLanes.h"
#include "game/core/maths/VecMath.h"
#include "game/world/physics/BikeTables.h"
#include "game/world/physics/ResponseCurves.h"

namespace kes {

namespace {

// Start positions and heights beyond this are brought back: at twice the world scale a float keeps
// well under a unit of precision here, and nothing can overflow to infinity.
constexpr float kWorldLimit = 1.0e5f;

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct ParticleSetup {
    float radius;
    Vec3 position;
};

// Rear wheel, front wheel, rear top, front top, before scaling and placing.
const ParticleSetup kParticles[4] = {
    {1.2f, {0.0f, 0.0f, 0.0f}},
    {1.2f, {0.0f, 10.0f, 0.0f}},
    {0.5f, {0.0f, 0.0f, 7.0f}},
    {0.5f, {0.0f, 10.0f, 7.0f}},
};

// levels[i] = Clamp(FiniteOr(levels[i], 0), -1, 1) for the five analog levels, the first four in SSE
// lanes: a value that is not finite becomes +0 by a mask, and for a finite value the clamp's two tests
// are minps against 1 (1 when above, the value itself otherwise) and maxps against -1.
void ClampAnalogLevels(float levels[5]) {
    const __m128 raw = _mm_loadu_ps(levels);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 finite = _mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), raw), infinity), raw);
    _mm_storeu_ps(levels, _mm_max_ps(_mm_min_ps(finite, _mm_set1_ps(1.0f)), _mm_set1_ps(-1.0f)));
    levels[4] = Clamp(FiniteOr(levels[4], 0.0f), -1.0f, 1.0f);
}

}  // namespace

BikeParams SanitizeBikeParams(const BikeParams& in) {
    BikeParams out = in;
    const BikeParams defaults;
    out.driveBlendFloor = Clamp(FiniteOr(in.driveBlendFloor, defaults.driveBlendFloor), 0.0f, 1.0f);
    out.engineClass = Clamp(FiniteOr(in.engineClass, defaults.engineClass), 0.0f, 1.0f);
    // Top speed 70 + 80 x factor: a factor below -0.875 would give a top speed of zero or less and
    // divide the speed ratio by it.
    out.topSpeedFactor = Clamp(FiniteOr(in.topSpeedFactor, defaults.topSpeedFactor), 0.0f, 2.0f);
    out.airControl = Clamp(FiniteOr(in.airControl, defaults.airControl), 0.0f, 2.0f);
    SurfaceProperties& s = out.surface;
    s.rollDrag = Clamp(FiniteOr(s.rollDrag, 0.001f), 0.0f, 1.0f);
    s.sideDrag = Clamp(FiniteOr(s.sideDrag, 0.1f), 0.0f, 1.0f);
    s.grip = Clamp(FiniteOr(s.grip, 0.7f), 0.0f, 1.0f);
    s.roughness = Clamp(FiniteOr(s.roughness, 0.0f), 0.0f, 2.0f);
    s.sink = Clamp(FiniteOr(s.sink, 0.0f), 0.0f, 10.0f);
    return out;
}

BikeBody::BikeBody(const BikeEnvironment& environment, const BikeParams& newParams, int32_t newControlClass,
                   const Vec3& startPosition, const Vec3& startHeading)
    : env(environment) {
    body.timeStep = 0.01f;
    holdControls = 1;
    controlClass = newControlClass;
    FillBikeCurves();
    worldUp = {0.0f, 0.0f, 1.0f};
    groundNormal = worldUp;
    for (int i = 0; i < 9; ++i) {
        controls[i] = 0;
    }
    controls[kControlGiveUp] = 0;
    body.gravity = {0.0f, 0.0f, -60.0f};
    scale = 0.5f;
    invScale = 2.0f;
    body.particleCount = bike::kParticles;
    body.springCount = bike::kSprings;
    body.Allocate();
    Vec3 start = startPosition;
    if (env.ground != nullptr) InitRoute(&start);
    Reset(start, startHeading, newParams);
}

void BikeBody::Reset(const Vec3& position, const Vec3& heading, const BikeParams& newParams) {
    resnap = 1;
    params = SanitizeBikeParams(newParams);
    surface = params.surface;
    topSpeed = topSpeedNow = 70.0f + 80.0f * params.topSpeedFactor;
    if (body.particles == nullptr || body.springs == nullptr) {
        riding = 0;
        return;
    }

    for (int i = 0; i < 4; ++i) {
        Particle& p = body.particles[i];
        p.mass = 1.0f;
        p.radius = kParticles[i].radius;
        p.position = kParticles[i].position;
        p.fixed = 0;
    }
    for (uint32_t i = 0; i < bike::kClasses; ++i) {
        body.classes[i] = bike::kClassSetup[i];
    }
    for (uint32_t i = 0; i < bike::kSprings; ++i) {
        Spring& s = body.springs[i];
        s.a = bike::kSpringSetup[i].a;
        s.b = bike::kSpringSetup[i].b;
        s.springClass = bike::kSpringSetup[i].springClass;
        s.limitOnly = bike::kSpringSetup[i].limit ? 1 : 0;
        s.minLength = bike::kLimitMinLength;
        s.maxLength = bike::kLimitMaxLength;
        s.enabled = 1;
        s.restFromPose = 1;
        s.lastForce = 0.0f;
        s.lastForce2 = 0.0f;
    }
    body.timeStep = 0.005f;
    body.Reset();

    for (float& d : wheelDrag) d = 1.0f;
    brakeLevel = 0.0f;
    for (float& a : analogLevels) a = 1.0f;
    speed = speedRatio150 = absSpeedRatio150 = speedRatio = absSpeedRatio = 0.0f;
    slideStart = rearClearance = riderLean = riderCrouch = throttleLevel = 0.0f;
    meanVelocity = acceleration = {0.0f, 0.0f, 0.0f};
    leanAngle = leanTarget = leanLastError = 0.0f;
    leanTracking = 0;
    steerAngle = steerRate = 0.0f;
    slide = 0;
    wheelieAxis = {0.0f, 0.0f, 0.0f};
    airSteps = 0;
    assistHeight = airHeight = airPitchError = airRollError = 0.0f;
    assistFromCentre = 0;
    airSteerFresh = 1;
    hopCooldown = 0;
    hopStarted = 0;
    noseUpHold = 0;
    for (int i = 0; i < 4; ++i) {
        postureTargets[i] = 0.0f;
        pose[i] = 0.0f;
    }
    sideCounter = forwardCounter = 0.0f;
    contactBits = lastContactBits = 0;
    contactSteps = 0;
    airborneLatch = 0;
    riding = 1;
    groundCountdown = 0;
    holdFirstStep = 1;
    // A computer bike that fell for passing no gate would fall again at once with the old count.
    stuckSteps = 0;
    throttleWasHeld = 0;
    groundNormal = worldUp;

    // Placing: scale to the world, then move the centre onto the position.
    const Vec3 target = {Clamp(FiniteOr(position.x, 0.0f), -kWorldLimit, kWorldLimit),
                         Clamp(FiniteOr(position.y, 0.0f), -kWorldLimit, kWorldLimit),
                         Clamp(FiniteOr(position.z, 0.0f), -kWorldLimit, kWorldLimit)};
    Vec3 sum = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        Particle& p = body.particles[i];
        Vec3Scale(&p.position, &p.position, scale);
        Vec3Add(&sum, &p.position, &sum);
    }
    Vec3Scale(&sum, &sum, 0.25f);
    for (int i = 0; i < 4; ++i) {
        Particle& p = body.particles[i];
        p.position.x += target.x - sum.x;
        p.position.y += target.y - sum.y;
        p.position.z += target.z - sum.z;
        p.contactTimer = 0;
        p.contactNormal = worldUp;
    }
    centre = target;
    FrameAndContactStage();
    contactBits = lastContactBits = 0;
    meanVelocity = acceleration = {0.0f, 0.0f, 0.0f};

    // Turn about the vertical onto the heading. Only the heading's direction on the ground counts;
    // a heading with none (zero or straight up) keeps the bike facing +y.
    Vec3 flatHeading = {FiniteOr(heading.x, 0.0f), FiniteOr(heading.y, 0.0f), 0.0f};
    ClampVectorLength(&flatHeading, 1.0f);
    Vec3Normalize(&flatHeading);
    if (flatHeading.x != 0.0f || flatHeading.y != 0.0f) {
        float angle = std::acos(Clamp(Vec3Dot(&forward, &flatHeading), -1.0f, 1.0f));
        Vec3 cross;
        Vec3Cross(&forward, &flatHeading, &cross);
        if (cross.z < 0.0f) {
            angle = -angle;
        }
        RotateAbout(worldUp, angle);
        FrameAndContactStage();
        contactBits = lastContactBits = 0;
        meanVelocity = acceleration = {0.0f, 0.0f, 0.0f};
    }
    // A bike put in its place has not ridden there: the next step's look for a crossing of the
    // start line starts from here, not from where the rear wheel was before (the origin of a new
    // bike, or the place of its fall).
    rearBeforeStep = body.particles[0].position;
    riding = 1;
}

void BikeBody::Step() {
    if (body.particles == nullptr || body.springs == nullptr) {
        return;
    }
    // Analog levels come from devices and the network: keep them to -1..1.
    ClampAnalogLevels(analogLevels);

    if (riding) {
        aimAngle = TrackProgress();
    }

    // Score counter.
    if (scoreShown < scoreTarget) {
        scoreShown = (scoreTarget - scoreShown > 2.0f) ? scoreShown + 2.0f : scoreTarget;
    } else if (scoreShown > scoreTarget) {
        scoreShown = (scoreShown - scoreTarget > 2.0f) ? scoreShown - 2.0f : scoreTarget;
    }

    FrameAndContactStage();
    UpdateTrickBalance();
    UpdateLandingScore();

    hopStarted = 0;
    if (holdControls || holdFirstStep) {
        for (int i = 0; i < 9; ++i) {
            controls[i] = 0;
        }
        controls[kControlBrake] = 1;
        wheelDrag[0] = wheelDrag[2] = 30.0f;
        wheelDrag[1] = wheelDrag[3] = 1.0f;
        postureTargets[3] = 1.0f;
        PostureStage();
        SteeringAndWheelStage();
    } else if (riding) {
        ControlStage();
        PostureStage();
        SteeringAndWheelStage();
    }

    UpdateTricks();
    DampingStage();
    GroundContactStage();

    // On one wheel the bike may only pitch: motion across the wheelie axis is taken out.
    if (riding && (contactBits == 1 || contactBits == 2)) {
        const float k = 1.0f - std::fabs(Vec3Dot(&wheelieAxis, &worldUp));
        for (int i = 0; i < 4; ++i) {
            Particle& p = body.particles[i];
            float d = Vec3Dot(&p.velocity, &wheelieAxis);
            if (d > 3.0f) d = 3.0f;
            if (d != 0.0f) {
                p.velocity.x -= wheelieAxis.x * k * d;
                p.velocity.y -= wheelieAxis.y * k * d;
                p.velocity.z -= wheelieAxis.z * k * d;
            }
            float fd = Vec3Dot(&p.force, &wheelieAxis);
            if (fd > 3.0f) fd = 3.0f;
            if (fd != 0.0f) {
                p.force.x -= wheelieAxis.x * k * fd;
                p.force.y -= wheelieAxis.y * k * fd;
                p.force.z -= wheelieAxis.z * k * fd;
            }
        }
    }

    rearBeforeStep = body.particles[0].position;
    StepParticles();

    throttleWasHeld = controls[kControlThrottle];
    holdFirstStep = 0;
    for (int i = 0; i < 9; ++i) {
        controls[i] = 0;
    }
}

void BikeBody::StepParticlesGeneric() {
    // Integrate at twice the world scale.
    for (int i = 0; i < 4; ++i) {
        Particle& p = body.particles[i];
        Vec3Scale(&p.position, &p.position, invScale);
        Vec3Scale(&p.velocity, &p.velocity, invScale);
    }
    body.Step();
    if (BrakeStopsSlowWheels()) {
        // Holding the brake at walking pace stops the wheels outright.
        for (int i = 0; i < 2; ++i) {
            Particle& p = body.particles[i];
            if (p.contactTimer != 0 && Vec3Length(&p.velocity) < 10.0f) {
                Vec3Scale(&p.velocity, &p.velocity, 0.5f);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        Particle& p = body.particles[i];
        Vec3Scale(&p.position, &p.position, scale);
        Vec3Scale(&p.velocity, &p.velocity, scale);
    }
}

// A snapshot is read back as four rows of four floats (the positions, then the negated pose and the
// first three poses) and the last pose, trick words apart: it is written the same way, so that each
// row read takes its value from one store of the same size (the frame's last snapshot is interpolated
// right after it is taken).
static_assert(offsetof(BikeSnapshot, poseNegated) == 12 * sizeof(float) && offsetof(BikeSnapshot, pose) == 13 * sizeof(float),
              "a snapshot's positions and poses are four rows of four floats and one more");

void TakeBikeSnapshot(const BikeBody& bike, BikeSnapshot* out) {
    const Particle* particles = bike.body.particles;
    const __m128 p0 = LoadLanes(particles[0].position), p1 = LoadLanes(particles[1].position);
    const __m128 p2 = LoadLanes(particles[2].position), p3 = LoadLanes(particles[3].position);
    float* rows = &out->positions[0].x;
    // (p0x p0y p0z p1x) (p1y p1z p2x p2y) (p2z p3x p3y p3z).
    _mm_storeu_ps(rows, _mm_shuffle_ps(p0, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(rows + 4, _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(rows + 8, _mm_shuffle_ps(_mm_shuffle_ps(p2, p3, _MM_SHUFFLE(0, 0, 2, 2)), p3, _MM_SHUFFLE(2, 1, 2, 0)));
    _mm_storeu_ps(rows + 12, _mm_setr_ps(-bike.pose[0], bike.pose[0], bike.pose[1], bike.pose[2]));
    out->pose[3] = bike.pose[3];
    out->trick[0] = bike.trickState[0];
    out->trick[1] = bike.trickState[1];
}

void InterpolateBikeSnapshots(const BikeSnapshot& a, const BikeSnapshot& b, float t, BikeSnapshot* out) {
    const float u = 1.0f - t;
    // b x t + a x u for every position and pose, a row of four at a time.
    const float* rowsA = &a.positions[0].x;
    const float* rowsB = &b.positions[0].x;
    float* rowsOut = &out->positions[0].x;
    const __m128 tLanes = _mm_set1_ps(t), uLanes = _mm_set1_ps(u);
    for (int row = 0; row < 16; row += 4) {
        _mm_storeu_ps(rowsOut + row, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(rowsB + row), tLanes),
                                                _mm_mul_ps(_mm_loadu_ps(rowsA + row), uLanes)));
    }
    out->pose[3] = b.pose[3] * t + a.pose[3] * u;
    // Trick words are states, not quantities: the later snapshot's from halfway on.
    out->trick[0] = t >= 0.5f ? b.trick[0] : a.trick[0];
    out->trick[1] = t >= 0.5f ? b.trick[1] : a.trick[1];
}

}  // namespace kes
