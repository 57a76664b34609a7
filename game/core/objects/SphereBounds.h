#pragma once
// Bounds for the sphere pass: how far an object's spheres reach from its position, and tests that
// reject a pair of objects, or a sphere and an object, when their spheres cannot touch. Each bound
// only rejects what the exact sphere-against-sphere test would reject, so contacts and their order do
// not depend on them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/core/objects/Objects.h"

namespace kes::objects {

// Read as unsigned integers, the bits of floats that are neither negative nor NaN keep their order, and
// those of a NaN or of a float with the sign bit lie above the bits of infinity: the largest bits give
// the largest value, or tell that some value is unfit for a bound (-0 too, which only costs the skip).
constexpr uint32_t kInfinityBits = 0x7F800000u;

inline uint32_t Larger(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// The reaches below only let pairs be skipped that the exact tests would reject, so any value not below
// the farthest sphere's sqrt(x*x + y*y + z*z) + radius serves, and NaN skips nothing. They are NaN when
// a centre or radius is NaN (the exact tests let NaN pass) or a radius is negative (the exact tests then
// square a negative sum, which no bound covers).

// How far the object's solid spheres (the only ones that can be the other party of a contact) reach
// from its position: the farthest one's reach, as it is tested sphere by sphere against each of the
// mover's spheres.
inline float SolidReach(const SectorObject* o) {
    float reach = 0.0f;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < o->sphereCount; ++i) {
        const ObjectSphere& s = o->spheres[i];
        if (s.flags & kSphereNotSolid) continue;
        const float squared = s.centre.x * s.centre.x + s.centre.y * s.centre.y + s.centre.z * s.centre.z;
        largest = Larger(largest, Larger(std::bit_cast<uint32_t>(squared), std::bit_cast<uint32_t>(s.radius)));
        const float r = std::sqrt(squared) + s.radius;
        reach = r > reach ? r : reach;
    }
    return largest > kInfinityBits ? std::numeric_limits<float>::quiet_NaN() : reach;
}

// A bound on how far all the mover's spheres reach from its position, for the coarse tests of whole
// objects: the square root of the largest squared centre distance plus the largest radius is not below
// any sphere's reach, as the square root and the sum never get smaller when an operand grows, in every
// rounding mode, and it takes one square root instead of one per sphere. The solid spheres and the
// others are bounded apart, so that a large not-solid sphere near the position (a racer's) does not
// lend its radius to the solid ones farther out.
struct MoverReachMeasure {
    uint32_t solidSquared = 0, solidRadius = 0, otherSquared = 0, otherRadius = 0;

    void Add(const ObjectSphere& s) {
        const uint32_t squared =
            std::bit_cast<uint32_t>(s.centre.x * s.centre.x + s.centre.y * s.centre.y + s.centre.z * s.centre.z);
        const uint32_t radius = std::bit_cast<uint32_t>(s.radius);
        if (s.flags & kSphereNotSolid) {
            otherSquared = Larger(otherSquared, squared);
            otherRadius = Larger(otherRadius, radius);
        } else {
            solidSquared = Larger(solidSquared, squared);
            solidRadius = Larger(solidRadius, radius);
        }
    }

    float Reach() const {
        if (Larger(Larger(solidSquared, solidRadius), Larger(otherSquared, otherRadius)) > kInfinityBits)
            return std::numeric_limits<float>::quiet_NaN();
        const float solidReach = std::sqrt(std::bit_cast<float>(solidSquared)) + std::bit_cast<float>(solidRadius);
        const float otherReach = std::sqrt(std::bit_cast<float>(otherSquared)) + std::bit_cast<float>(otherRadius);
        return otherReach > solidReach ? otherReach : solidReach;
    }
};

inline float MoverReach(const SectorObject* o) {
    MoverReachMeasure measure;
    for (uint32_t i = 0; i < o->sphereCount; ++i) measure.Add(o->spheres[i]);
    return measure.Reach();
}

inline float LargestMagnitude(const SectorObject* o, float m) {
    for (int c = 0; c < 3; ++c) {
        const float v = std::fabs(o->offset[c]);
        if (v > m) m = v;
    }
    return m;
}

// True when the point (from + lift) lies farther than `reach` from b's position, by more than float
// rounding in the exact sphere tests could ever make up; those tests then cannot pass and are skipped.
// The rounding grows with the coordinates, so the slack does too, many times over. NaN gives false,
// leaving the decision to the exact tests.
inline bool BeyondReach(const SectorObject* a, const Vec3& lift, const SectorObject* b, float reach) {
    const float dx = b->offset[0] - (a->offset[0] + lift.x);
    const float dy = b->offset[1] - (a->offset[1] + lift.y);
    const float dz = b->offset[2] - (a->offset[2] + lift.z);
    const float slack = 1.0e-4f * (LargestMagnitude(b, LargestMagnitude(a, 0.0f)) + reach) + 1.0e-3f;
    const float limit = reach + slack;
    return dx * dx + dy * dy + dz * dz > limit * limit;
}

// BeyondReach(a, at its position, b, reach) for many b at the price of a distance: the slack is
// worked out once from the largest offset any object has had instead of the two objects' own. The
// float operations grow with the offset in every rounding mode, so this limit is never below
// BeyondReach's and a pair beyond it is beyond BeyondReach's too; a pair inside it (or anything NaN)
// is left to BeyondReach.
struct FarBound {
    bool usable = false;
    float from[3] = {};
    float squaredLimit = 0.0f;

    bool Beyond(const SectorObject* b) const {
        if (!usable) return false;
        const float dx = b->offset[0] - from[0];
        const float dy = b->offset[1] - from[1];
        const float dz = b->offset[2] - from[2];
        return dx * dx + dy * dy + dz * dz > squaredLimit;
    }
};

inline FarBound MakeFarBound(const SectorObject* a, float reach, float largestOffset) {
    FarBound f;
    // Squaring keeps the order only for limits that are not negative.
    f.usable = reach >= 0.0f;
    // The same sums as BeyondReach's, with a lift of zero.
    for (int c = 0; c < 3; ++c) f.from[c] = a->offset[c] + 0.0f;
    const float slack = 1.0e-4f * (largestOffset + reach) + 1.0e-3f;
    const float limit = reach + slack;
    f.squaredLimit = limit * limit;
    return f;
}

// BeyondReach for a point already lifted (a's offset plus the lift, the sums BeyondReach makes), with
// the two objects' largest offset magnitude worked out beforehand: the same operations, so the same
// answer, without going over the offsets again for every sphere. The reach is the mover sphere's radius
// plus b's reach; a negative radius bounds nothing (see SolidReach) and gives false.
inline bool BeyondReachFrom(const Vec3& from, float radius, const SectorObject* b, float bReach, float largestMagnitude) {
    if (!(radius >= 0.0f)) return false;
    const float reach = radius + bReach;
    const float dx = b->offset[0] - from.x;
    const float dy = b->offset[1] - from.y;
    const float dz = b->offset[2] - from.z;
    const float slack = 1.0e-4f * (largestMagnitude + reach) + 1.0e-3f;
    const float limit = reach + slack;
    return dx * dx + dy * dy + dz * dz > limit * limit;
}

// How far from a's position the near test of the sphere pass can find another object's position: a's
// reach plus its bounding radius. A negative bounding radius bounds nothing (see SolidReach): NaN.
inline float NearReach(const SectorObject* a, float aReach) {
    return a->boundingRadius >= 0.0f ? aReach + a->boundingRadius : std::numeric_limits<float>::quiet_NaN();
}

// Where a sphere of o sits: o's offset plus the sphere's centre.
inline Vec3 SpherePlace(const SectorObject* o, const ObjectSphere& s) {
    return {o->offset[0] + s.centre.x, o->offset[1] + s.centre.y, o->offset[2] + s.centre.z};
}

}  // namespace kes::objects
