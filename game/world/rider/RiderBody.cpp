#include "game/world/rider/RiderBody.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/world/chunk/ContactSubject.h"
#include "game/world/rider/RiderTables.h"
#include "platform/sys/CrtRand.h"

namespace kes {

namespace {

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

const float kMasses[kRiderParticles] = {4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

using rider::kJoints;
using rider::kLimitClass;
using rider::kSpringSetup;
using rider::kStructuralClass;

const SpringClass kClasses[2] = {{400.0f, 35.0f, 10.0f}, {225.0f, 47.0f, 4.0f}};

constexpr float kEaseStep = 0.02f;

float LawOfCosines(float l1, float l2, float c) {
    return std::sqrt(std::max(0.0f, l1 * l1 + l2 * l2 - 2.0f * l1 * l2 * c));
}

// A random fraction 0..1 from the simulation's generator (the rider's jitter changes how a race plays).
float SimFraction() { return static_cast<float>(plat::SimRand()) / 32767.0f; }

// The ground's normals under the particles that are under it (normals[i] for under[i]), asked four
// at a time; a last request of three repeats its first particle, fewer are asked one by one (four
// at a time cost less than three alone, not less than two).
void GroundNormals(const GroundQuery& ground, const Particle* p, const float* heights, const bool* under,
                   Vec3* normals) {
    uint32_t asked[kRiderParticles];
    uint32_t count = 0;
    for (uint32_t i = 0; i < kRiderParticles; ++i)
        if (under[i]) asked[count++] = i;
    uint32_t k = 0;
    for (; k + 3 <= count; k += 4) {
        const uint32_t lanes[4] = {asked[k], asked[k + 1], asked[k + 2], asked[k + 3 < count ? k + 3 : k]};
        float x[4], y[4], h[4];
        Vec3 n[4];
        for (uint32_t j = 0; j < 4; ++j) {
            x[j] = p[lanes[j]].position.x;
            y[j] = p[lanes[j]].position.y;
            h[j] = heights[lanes[j]];
        }
        ground.NormalsAt(x, y, h, n);
        for (uint32_t j = 0; j < 4 && k + j < count; ++j) normals[lanes[j]] = n[j];
    }
    for (; k < count; ++k) {
        const uint32_t i = asked[k];
        ground.NormalAt(p[i].position.x, p[i].position.y, heights[i], &normals[i]);
    }
}

void Pain(const RiderBody& rider, const Vec3& at) {
    if (RiderSounds().pain) RiderSounds().pain(rider.soundOwner, at);
}

}  // namespace

const Vec3 kRiderRestShape[kRiderParticles] = {
    {0, 0, 0},   {6, 0, 0},   {3, 0, -7},  {-3, 0, 0},   {-6, 0, 0},  {9, 0, 0}, {12, 0, 0},
    {1, 0, -10}, {-1, 0, -13}, {5, 0, -10}, {7, 0, -13}, {3, 0, 0},   {3, 0, 3},
};

const float kRiderCrashLengths[kRiderEasedSprings] = {1.1276f,  1.22669f, 1.29815f, 0.76662f, 0.82217f, 0.71184f,
                                                       0.73918f, 1.69039f, 1.88072f, 1.79497f, 1.84097f};

RiderSoundHooks& RiderSounds() {
    static RiderSoundHooks hooks;
    return hooks;
}

RiderBody::RiderBody() {
    body.timeStep = kRiderTimeStep;
    body.particleCount = kRiderParticles;
    body.springCount = kRiderSprings;
    body.gravity = {0.0f, 0.0f, kRiderGravity};
    body.classes[kStructuralClass] = kClasses[0];
    body.classes[kLimitClass] = kClasses[1];
    body.Allocate();
    for (uint32_t j = 0; j < kRiderJoints; ++j) joints[j] = kJoints[j];
    if (!Ready()) return;
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        Particle& p = body.particles[i];
        p.mass = kMasses[i];
        p.radius = 1.0f;
        p.position = kRiderRestShape[i];
        p.contactNormal = {0.0f, 0.0f, 1.0f};
    }
    for (uint32_t s = 0; s < kRiderSprings; ++s) {
        Spring& sp = body.springs[s];
        sp.a = kSpringSetup[s].a;
        sp.b = kSpringSetup[s].b;
        sp.limitOnly = kSpringSetup[s].limit ? 1 : 0;
        sp.springClass = kSpringSetup[s].limit ? kLimitClass : kStructuralClass;
        sp.enabled = kSpringSetup[s].limit ? 0 : 1;
        // A limit spring's lengths are set by the joint it guards; the others rest as posed.
        sp.restFromPose = kSpringSetup[s].limit ? 0 : 1;
    }
    body.Reset();
}

Vec3 RiderBody::Centroid() const {
    Vec3 sum = {0, 0, 0};
    for (uint32_t i = 0; i < kRiderParticles; ++i) sum = Add(sum, body.particles[i].position);
    return Mul(sum, 1.0f / kRiderParticles);
}

Vec3 RiderBody::MeanVelocity() const {
    Vec3 sum = {0, 0, 0};
    for (uint32_t i = 0; i < kRiderParticles; ++i) sum = Add(sum, body.particles[i].velocity);
    return Mul(sum, 1.0f / kRiderParticles);
}

bool RiderBody::Finite() const {
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        const Particle& p = body.particles[i];
        const float v[6] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z};
        for (float f : v)
            if (!std::isfinite(f)) return false;
    }
    return true;
}

void RiderBody::StartCrash() {
    easing = 1;
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        forceCountdown[i] = 0;
        contactForce[i] = {0, 0, 0};
        lastOverlap[i] = 0.0f;
    }
    contactPushTimer = kRiderContactPushTicks;
    const Particle* p = body.particles;
    for (uint32_t j = 0; j < kRiderJoints; ++j) {
        RiderJoint& e = joints[j];
        const float l1 = body.springs[e.segment1].restLength;
        const float l2 = body.springs[e.segment2].restLength;
        Vec3 ua = Sub(p[e.a].position, p[e.joint].position);
        Vec3 ub = Sub(p[e.b].position, p[e.joint].position);
        const float la = Length(ua), lb = Length(ub);
        const float c = (la > 0.0f && lb > 0.0f) ? Dot(ua, ub) / (la * lb) : 1.0f;
        if (c > e.cosineLimit) {
            bent[j] = 1;
            bentLength[j] = LawOfCosines(l1, l2, c);
        } else {
            bent[j] = 0;
            bentLength[j] = 0.0f;
        }
        e.limitLength = LawOfCosines(l1, l2, e.cosineLimit);
    }
}

namespace {

// One joint's pass of UpdateJointLimits. The joint's ends and limit spring come from the fixed table
// when compiling (the rider's copy differs only in its limit length), so the ten joints unroll
// without reading their indices. The arrays come in as arguments: the byte stores below could be
// the body's own pointers as far as the compiler knows.
template <uint32_t kJoint>
void UpdateJointLimit(RiderBody& rider, const Particle* p, Spring* springs) {
    constexpr RiderJoint kFixed = kJoints[kJoint];
    const float d = Length(Sub(p[kFixed.a].position, p[kFixed.b].position));
    float hold;
    rider::HoldJoint<kJoint>(rider, springs[kFixed.limitSpring], d, &hold);
}

template <uint32_t... kJoint>
void UpdateJointLimitsInOrder(RiderBody& rider, std::integer_sequence<uint32_t, kJoint...>) {
    const Particle* p = rider.body.particles;
    Spring* springs = rider.body.springs;
    (UpdateJointLimit<kJoint>(rider, p, springs), ...);
}

}  // namespace

void RiderBody::UpdateJointLimits() {
    UpdateJointLimitsInOrder(*this, std::make_integer_sequence<uint32_t, kRiderJoints>());
}

void RiderBody::Tick() {
    if (!Ready()) return;
    // Most ticks no contact force is counting down: one look at all the counters, which the pass
    // below would leave as they are, then.
    int32_t anyCountdown = 0;
    for (int32_t countdown : forceCountdown) anyCountdown |= countdown;
    if (anyCountdown != 0) {
        for (uint32_t i = 0; i < kRiderParticles; ++i) {
            if (forceCountdown[i] > 0) --forceCountdown[i];
            if (forceCountdown[i] != 0) body.AddForce(i, contactForce[i].x, contactForce[i].y, contactForce[i].z);
        }
    }
    if (ground) {
        for (uint32_t i = 0; i < 2; ++i) {
            Particle& p = body.particles[i];
            float surfaceHeight = 0.0f;
            if (ground->WaterAt(p.position.x, p.position.y, &surfaceHeight) && surfaceHeight > p.position.z) {
                inWater = 1;
                p.velocity = Mul(p.velocity, 0.98f);
            }
        }
    }
    if (contactPushTimer > 0) --contactPushTimer;
    if (easing) {
        bool arrived = true;
        for (uint32_t s = 0; s < kRiderEasedSprings; ++s) {
            float& rest = body.springs[s].restLength;
            const float diff = kRiderCrashLengths[s] - rest;
            if (std::fabs(diff) <= kEaseStep) {
                rest = kRiderCrashLengths[s];
            } else {
                rest += diff > 0.0f ? kEaseStep : -kEaseStep;
                arrived = false;
            }
        }
        if (arrived) easing = 0;
    }
    // The joint limits and the body's step in one pass; the easing above touches none of what the
    // joint limits read or write.
    StepBody();
    --groundDivider;
    if (groundDivider < 0) groundDivider = 10;
    if (groundDivider == 0) GroundContact();
}

void RiderBody::GroundContact() {
    if (!ground) return;
    inWater = 0;
    Particle* const p = body.particles;
    // The ground's heights under all the particles first, four at a time: the queries are pure, and
    // nothing below moves a particle across the ground (only its height changes).
    float groundHeights[kRiderParticles];
    for (uint32_t i = 0; i + 4 <= kRiderParticles; i += 4) {
        const float x[4] = {p[i].position.x, p[i + 1].position.x, p[i + 2].position.x, p[i + 3].position.x};
        const float y[4] = {p[i].position.y, p[i + 1].position.y, p[i + 2].position.y, p[i + 3].position.y};
        ground->HeightsAt(x, y, groundHeights + i);
    }
    for (uint32_t i = kRiderParticles / 4 * 4; i < kRiderParticles; ++i) {
        groundHeights[i] = ground->HeightAt(p[i].position.x, p[i].position.y);
    }
    // Each particle's level and whether it is under it, in order (the levels draw random numbers, and
    // a cry of pain sees the particles before it already put on the ground); then the ground's push on
    // those under it, which reads and writes only their own normal and velocity.
    bool under[kRiderParticles];
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        Particle& q = p[i];
        under[i] = false;
        if (q.contactTimer > 0 && --q.contactTimer == 0) q.contactNormal = {0.0f, 0.0f, 1.0f};
        float level = groundHeights[i];
        const uint32_t s = ground->SurfaceAt(q.position.x, q.position.y);
        if (s < 145) {
            level += Length(q.velocity) * SimFraction() / 50.0f + 0.5f;
        } else {
            if (i < 2 && q.position.z < level) {
                q.velocity = Mul(q.velocity, 0.98f);
                inWater = 1;
            }
            level -= static_cast<float>(s - 144) / 111.0f * 10.0f;
        }
        if (q.position.z >= level) continue;
        if (!inWater) Pain(*this, q.position);
        q.contactTimer = kRiderContactTicks;
        q.position.z = level;
        if (i < 3) bodyContactCountdown = 0;
        under[i] = true;
    }
    Vec3 normals[kRiderParticles];
    GroundNormals(*ground, p, groundHeights, under, normals);
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        if (!under[i]) continue;
        Particle& q = p[i];
        const Vec3 n = normals[i];
        q.contactNormal = n;
        // Only the motion into the ground is taken away (a particle at rest, or one already leaving
        // the ground, keeps its velocity): the stronger the head-on share of the speed, the more.
        const float speed = Length(q.velocity);
        const float into = Dot(n, q.velocity);
        if (speed > 0.0f && into < 0.0f) {
            const float share = std::fabs(into / speed);
            const float k = share * share * share * into;
            q.velocity = Sub(q.velocity, Mul(n, i < 3 ? k * 0.7f : k));
        }
        const float v = Length(q.velocity);
        q.velocity = Mul(q.velocity, 0.94f + 0.03f * std::min(v / 100.0f, 1.0f));
    }
    LimitVelocities(25.0f, 0.0f);
}

void RiderBody::LimitVelocities(float maxDeviation, float scale) {
    const Vec3 mean = MeanVelocity();
    meanVelocity = mean;
    for (uint32_t i = 0; i < kRiderParticles; ++i) {
        Particle& p = body.particles[i];
        Vec3 dev = Sub(p.velocity, mean);
        const float len = Length(dev);
        if (maxDeviation >= 0.0f && len > maxDeviation) dev = Mul(dev, maxDeviation / len);
        if (scale != 0.0f) dev = Mul(dev, scale);
        p.velocity = Add(mean, dev);
    }
}

int32_t RiderBodyContact(RiderBody& rider, bool riding, const Vec3& objectPosition, uint32_t event, void* info) {
    if (!info || !rider.Ready()) return 1;
    uint32_t index = kRiderParticles;
    if (event == kContactTouch || event == kContactFace) {
        const SurfaceContact& c = *static_cast<const SurfaceContact*>(info);
        index = c.sphereIndex;
        if (index >= kRiderParticles) return 1;
        Particle& p = rider.body.particles[index];
        const float radius = c.sphere ? c.sphere->radius : p.radius;
        // The push that puts the particle's sphere just outside the surface.
        const Vec3 push = Sub(Add(c.point, Mul(c.normal, radius)), p.position);
        if (event == kContactTouch) {
            p.position = Add(p.position, push);  // the particles' second factor is 1.0
            if (Length(p.velocity) > 20.0f) Pain(rider, p.position);
            p.contactTimer = kRiderContactTicks;
            p.velocity = Mul(p.velocity, 0.98f);
        } else {
            p.contactNormal = c.normal;
            Pain(rider, p.position);
            p.position = Add(p.position, push);
            const float s = Length(p.velocity);
            p.velocity = Sub(p.velocity, Mul(c.normal, s * (riding ? 0.7f : 0.2f)));
            p.velocity = Mul(p.velocity, 0.98f);
            p.contactTimer = kRiderContactTicks;
            if (c.soundA != -1 && s > 5.0f && RiderSounds().effect) {
                const int level = std::min(static_cast<int>(s * 3000.0f / 70.0f), 3000);
                RiderSounds().effect(c.soundA, level - 3000, p.position);
            }
        }
    } else if (event == kContactObject) {
        if (rider.contactPushTimer != 0) return 1;
        const ContactInfo& c = *static_cast<const ContactInfo*>(info);
        if (!c.ownSphere || !c.other || !c.otherSphere || c.ownIndex >= kRiderParticles) return 1;
        index = c.ownIndex;
        const Vec3 own = Add(objectPosition, c.ownSphere->centre);
        const Vec3 other = Add(c.other->position, c.otherSphere->centre);
        const Vec3 d = Sub(own, other);
        const float dist = Length(d);
        const float overlap = dist - (c.ownSphere->radius + c.otherSphere->radius);
        const float change = overlap - rider.lastOverlap[index];
        rider.lastOverlap[index] = overlap;
        const Vec3 u = dist > 0.0f ? Mul(d, 1.0f / dist) : Vec3{0, 0, 0};
        rider.contactForce[index] = Mul(u, -(2000.0f * overlap + 100.0f * change));
        rider.forceCountdown[index] = kRiderContactTicks;
    }
    (void)objectPosition;
    if (index < 3) rider.bodyContactCountdown = 1;
    return 1;
}

}  // namespace kes
