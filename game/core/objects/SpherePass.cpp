// The sphere pass: a mover meets the other objects of its sector list sphere against sphere, and its
// contact routine hears of every pair that touches. The pass is this walk, in this order:
//
//   for each object b of the list, from its head: the mover itself, objects without spheres and
//   objects met before in the same pass are passed over. An object with more than one sphere takes
//   part only when its position lies within the mover's bounding radius plus one mover sphere's
//   radius of that sphere's centre. Then each mover sphere i, in index order, is tested against each
//   solid sphere j of b, in index order: they touch when the squared distance of their centres is not
//   above the square of the sum of their radii.
//
// A contact routine may move, reshape, create or destroy objects: the walk goes on with the objects as
// they are then, along the list's links. The bounds of SphereBounds.h skip only pairs the tests would
// reject, so they change nothing in the contacts or their order.
//
// A mover whose routine keeps every object in place (contactKeepsPlaces) reads the list from a
// snapshot instead, with the objects' offsets side by side so that four are checked against its far
// bound at a time, and tests each of its spheres against four of the other party's at a time. Any
// other mover walks the links and measures its bounds again after every contact.
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"
#include "game/core/objects/ObjectSystem.h"
#include "game/core/objects/SphereBounds.h"

namespace kes {
namespace objects {
namespace {

static_assert(kMaxObjects % 4 == 0, "the snapshot is read four members at a time");

constexpr Vec3 kAtPosition{0.0f, 0.0f, 0.0f};

// The stamp of a new pass. When the count wraps around, the stamps are cleared first: one left from
// 2^32 passes before would pass for the new one's.
uint32_t NextStamp() {
    if (++g_objects.stamp == 0) {
        for (uint32_t i = 0; g_objects.pool && i < kMaxObjects; ++i) g_objects.pool[i].visitStamp = 0;
        g_objects.stamp = 1;
    }
    return g_objects.stamp;
}

// Tells the mover's routine that its sphere i touches b's sphere j, the direction and offset worked out.
void TellContact(SectorObject* a, uint32_t i, ObjectSphere* sa, SectorObject* b, uint32_t j, const Vec3& offset,
                 const Vec3& direction) {
    ContactInfo info{i, sa, offset, direction, b, &b->spheres[j], j};
    if (a->contact) a->contact(kContactObject, &info, a->contactUser);
}

// The contact of the mover's sphere i with b's sphere j, d running from the first's centre to the
// second's: the direction is d scaled to unit length (d itself when that cannot be done), the offset
// the direction times the mover sphere's radius.
void ReportContact(SectorObject* a, uint32_t i, ObjectSphere* sa, SectorObject* b, uint32_t j, const Vec3& d) {
    Vec3 unit = d;
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) Vec3Normalize(&unit);
    TellContact(a, i, sa, b, j, {unit.x * sa->radius, unit.y * sa->radius, unit.z * sa->radius}, unit);
}

// ---- Along the links, for any mover.

// The near test of an object with more than one sphere.
bool NearAnySphere(const SectorObject* a, const SectorObject* b) {
    for (uint32_t i = 0; i < a->sphereCount; ++i) {
        const ObjectSphere& s = a->spheres[i];
        const float dx = b->offset[0] - (a->offset[0] + s.centre.x);
        const float dy = b->offset[1] - (a->offset[1] + s.centre.y);
        const float dz = b->offset[2] - (a->offset[2] + s.centre.z);
        const float reach = a->boundingRadius + s.radius;
        if (dx * dx + dy * dy + dz * dz <= reach * reach) return true;
    }
    return false;
}

int CollideAlongLinks(SectorObject* a, uint32_t stamp) {
    float aReach = MoverReach(a);
    FarBound far = MakeFarBound(a, NearReach(a, aReach), g_objects.largestOffset);
    for (SectorObject* b = *SectorHead(a); b; b = b->sectorNext) {
        if (b == a || b->sphereCount == 0 || b->visitStamp == stamp) continue;
        b->visitStamp = stamp;
        if (a->sphereCount == 0) continue;
        if (b->sphereCount > 1 && (far.Beyond(b) || !NearAnySphere(a, b))) continue;
        float bReach = SolidReach(b);
        if (BeyondReach(a, kAtPosition, b, aReach + bReach)) continue;
        for (uint32_t i = 0; i < a->sphereCount; ++i) {
            ObjectSphere* sa = &a->spheres[i];
            const float largest = LargestMagnitude(b, LargestMagnitude(a, 0.0f));
            if (BeyondReachFrom(SpherePlace(a, *sa), sa->radius, b, bReach, largest)) continue;
            for (uint32_t j = 0; j < b->sphereCount; ++j) {
                const ObjectSphere& sb = b->spheres[j];
                if (sb.flags & kSphereNotSolid) continue;
                const Vec3 place = SpherePlace(b, sb);
                const Vec3 aAt = SpherePlace(a, *sa);
                const Vec3 d{place.x - aAt.x, place.y - aAt.y, place.z - aAt.z};
                const float reach = sa->radius + sb.radius;
                if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) continue;
                ReportContact(a, i, sa, b, j, d);
                // The routine may have moved or reshaped any object: what a snapshot holds may be out
                // of date, and the bounds are measured again.
                ++g_objects.generation;
                aReach = MoverReach(a);
                bReach = SolidReach(b);
                far = MakeFarBound(a, NearReach(a, aReach), g_objects.largestOffset);
            }
        }
    }
    return 0;
}

// ---- From the snapshot, for a mover whose routine keeps every object in place.

// The snapshot of the list at head, taken again when the generation changed since; false when the
// list is longer than the pool (the caller then walks the links).
bool TakeSnapshot(SectorObject* const* head) {
    ListSnapshot& snap = g_objects.snapshot;
    if (snap.head == head && snap.generation == g_objects.generation) return true;
    snap.generation = 0;
    snap.head = head;
    uint32_t n = 0;
    for (SectorObject* o = *head; o; o = o->sectorNext) {
        if (n == kMaxObjects) return false;
        snap.x[n] = o->offset[0];
        snap.y[n] = o->offset[1];
        snap.z[n] = o->offset[2];
        snap.sphereCount[n] = o->sphereCount;
        snap.solidReachKnown[n] = false;
        snap.members[n++] = o;
    }
    snap.count = n;
    for (uint32_t first = 0; first < n; first += 4) {
        uint8_t with = 0, many = 0;
        for (uint32_t lane = 0; lane < 4 && first + lane < n; ++lane) {
            if (snap.sphereCount[first + lane] != 0) with |= static_cast<uint8_t>(1u << lane);
            if (snap.sphereCount[first + lane] > 1) many |= static_cast<uint8_t>(1u << lane);
        }
        snap.withSpheres[first / 4] = with;
        snap.manySpheres[first / 4] = many;
    }
    snap.generation = g_objects.generation;
    return true;
}

// SolidReach of the snapshot's member k, measured once a generation.
float MemberSolidReach(ListSnapshot& snap, uint32_t k) {
    if (!snap.solidReachKnown[k]) {
        snap.solidReach[k] = SolidReach(snap.members[k]);
        snap.solidReachKnown[k] = true;
    }
    return snap.solidReach[k];
}

// (x x + y y) + z z in each lane, the order of the scalar sums.
inline __m128 SquaredLengths(__m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
}

// The lanes of a group of four that hold one of `left` entries.
inline uint32_t LanesInUse(uint32_t left) {
    return left >= 4 ? 0xFu : (1u << left) - 1u;
}

// The mover's spheres where they sit (its offset plus their centres, the sums SpherePlace makes), each
// with the square of its reach in the near test (the bounding radius plus its radius), four to a
// group. The lanes past the last sphere have a squared reach below every squared distance. Its
// MoverReach is measured on the way.
struct MoverSpheres {
    static constexpr uint32_t kHeld = 32;
    uint32_t count = 0;
    float reach = 0.0f;
    alignas(16) float x[kHeld];
    alignas(16) float y[kHeld];
    alignas(16) float z[kHeld];
    alignas(16) float nearSquared[kHeld];
    alignas(16) float radius[kHeld];

    void Take(const SectorObject* a) {
        count = a->sphereCount;
        MoverReachMeasure measure;
        for (uint32_t i = 0; i < count; ++i) {
            const ObjectSphere& s = a->spheres[i];
            x[i] = a->offset[0] + s.centre.x;
            y[i] = a->offset[1] + s.centre.y;
            z[i] = a->offset[2] + s.centre.z;
            const float near = a->boundingRadius + s.radius;
            nearSquared[i] = near * near;
            radius[i] = s.radius;
            measure.Add(s);
        }
        reach = measure.Reach();
        for (uint32_t i = count; i % 4 != 0; ++i) {
            x[i] = y[i] = z[i] = radius[i] = 0.0f;
            nearSquared[i] = -1.0f;
        }
    }

    // The spheres that can touch a solid sphere of the object at offset (bx, by, bz), whose spheres
    // reach bReach from it: a bit for each sphere BeyondReachFrom does not reject, four at a time, with
    // the largest offset any object has had in place of the two objects' own (a slack never below
    // theirs: the bound only rejects less).
    uint32_t SpheresWithin(float bx, float by, float bz, float bReach, float largestOffset) const {
        const __m128 px = _mm_set1_ps(bx), py = _mm_set1_ps(by), pz = _mm_set1_ps(bz);
        const __m128 otherReach = _mm_set1_ps(bReach), largest = _mm_set1_ps(largestOffset);
        uint32_t within = 0;
        for (uint32_t i = 0; i < count; i += 4) {
            const __m128 r = _mm_load_ps(radius + i);
            const __m128 reach = _mm_add_ps(r, otherReach);
            const __m128 slack = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0e-4f), _mm_add_ps(largest, reach)), _mm_set1_ps(1.0e-3f));
            const __m128 limit = _mm_add_ps(reach, slack);
            const __m128 squared = SquaredLengths(_mm_sub_ps(px, _mm_load_ps(x + i)), _mm_sub_ps(py, _mm_load_ps(y + i)),
                                                  _mm_sub_ps(pz, _mm_load_ps(z + i)));
            // A negative (or NaN) radius bounds nothing.
            const __m128 beyond = _mm_and_ps(_mm_cmpgt_ps(squared, _mm_mul_ps(limit, limit)), _mm_cmpge_ps(r, _mm_setzero_ps()));
            within |= (~static_cast<uint32_t>(_mm_movemask_ps(beyond)) & 0xFu) << i;
        }
        return count == 32 ? within : within & ((1u << count) - 1u);
    }

    // The near test of an object with more than one sphere, at offset (bx, by, bz).
    bool Near(float bx, float by, float bz) const {
        const __m128 px = _mm_set1_ps(bx), py = _mm_set1_ps(by), pz = _mm_set1_ps(bz);
        for (uint32_t i = 0; i < count; i += 4) {
            const __m128 squared = SquaredLengths(_mm_sub_ps(px, _mm_load_ps(x + i)), _mm_sub_ps(py, _mm_load_ps(y + i)),
                                                  _mm_sub_ps(pz, _mm_load_ps(z + i)));
            if (_mm_movemask_ps(_mm_cmple_ps(squared, _mm_load_ps(nearSquared + i)))) return true;
        }
        return false;
    }
};

// The other party's solid spheres where they sit, with their radii and indices, four to a group.
struct OtherSpheres {
    static constexpr uint32_t kHeld = 32;
    uint32_t count = 0;
    alignas(16) float x[kHeld];
    alignas(16) float y[kHeld];
    alignas(16) float z[kHeld];
    alignas(16) float radius[kHeld];
    uint32_t index[kHeld];

    // False when b has more solid spheres than are held.
    bool Take(const SectorObject* b, uint32_t sphereCount) {
        count = 0;
        for (uint32_t j = 0; j < sphereCount; ++j) {
            const ObjectSphere& s = b->spheres[j];
            if (s.flags & kSphereNotSolid) continue;
            if (count == kHeld) return false;
            const Vec3 at = SpherePlace(b, s);
            x[count] = at.x;
            y[count] = at.y;
            z[count] = at.z;
            radius[count] = s.radius;
            index[count++] = j;
        }
        for (uint32_t n = count; n % 4 != 0; ++n) x[n] = y[n] = z[n] = radius[n] = 0.0f;
        return true;
    }
};

// Every mover sphere against every solid sphere of b, in that order, four of b's at a time. False when
// a contact routine changed the generation (see CollideFromSnapshot).
bool TestPairInLanes(SectorObject* a, const MoverSpheres& m, uint32_t rows, SectorObject* b, const OtherSpheres& o,
                     uint64_t generation) {
    for (; rows != 0; rows &= rows - 1) {
        const uint32_t i = static_cast<uint32_t>(std::countr_zero(rows));
        ObjectSphere* sa = &a->spheres[i];
        const __m128 ax = _mm_set1_ps(m.x[i]), ay = _mm_set1_ps(m.y[i]), az = _mm_set1_ps(m.z[i]);
        const __m128 aRadius = _mm_set1_ps(sa->radius);
        for (uint32_t first = 0; first < o.count; first += 4) {
            const __m128 dx = _mm_sub_ps(_mm_load_ps(o.x + first), ax);
            const __m128 dy = _mm_sub_ps(_mm_load_ps(o.y + first), ay);
            const __m128 dz = _mm_sub_ps(_mm_load_ps(o.z + first), az);
            const __m128 reach = _mm_add_ps(aRadius, _mm_load_ps(o.radius + first));
            const __m128 squared = SquaredLengths(dx, dy, dz);
            // Not above, so that NaN touches as in the scalar test.
            uint32_t touching = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpngt_ps(squared, _mm_mul_ps(reach, reach))));
            touching &= LanesInUse(o.count - first);
            if (touching == 0) continue;
            // ReportContact's directions and offsets, four at a time: Vec3Normalize's scaling by the
            // inverse FastSqrt length where the squared length (the same sums) is not 0.
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), FastSqrtLanes(squared));
            const __m128 asItIs = _mm_cmpeq_ps(squared, _mm_setzero_ps());
            const auto unit = [&](__m128 v) { return _mm_or_ps(_mm_and_ps(asItIs, v), _mm_andnot_ps(asItIs, _mm_mul_ps(v, inverse))); };
            const __m128 ux = unit(dx), uy = unit(dy), uz = unit(dz);
            alignas(16) float direction[3][4], offset[3][4];
            _mm_store_ps(direction[0], ux);
            _mm_store_ps(direction[1], uy);
            _mm_store_ps(direction[2], uz);
            _mm_store_ps(offset[0], _mm_mul_ps(ux, aRadius));
            _mm_store_ps(offset[1], _mm_mul_ps(uy, aRadius));
            _mm_store_ps(offset[2], _mm_mul_ps(uz, aRadius));
            for (; touching != 0; touching &= touching - 1) {
                const int lane = std::countr_zero(touching);
                TellContact(a, i, sa, b, o.index[first + lane], {offset[0][lane], offset[1][lane], offset[2][lane]},
                            {direction[0][lane], direction[1][lane], direction[2][lane]});
                if (g_objects.generation != generation) return false;
            }
        }
    }
    return true;
}

// TestPairInLanes for an other party with more solid spheres than are held: one at a time.
bool TestPairOneByOne(SectorObject* a, const MoverSpheres& m, uint32_t rows, SectorObject* b, uint32_t sphereCount,
                      uint64_t generation) {
    for (; rows != 0; rows &= rows - 1) {
        const uint32_t i = static_cast<uint32_t>(std::countr_zero(rows));
        ObjectSphere* sa = &a->spheres[i];
        for (uint32_t j = 0; j < sphereCount; ++j) {
            const ObjectSphere& sb = b->spheres[j];
            if (sb.flags & kSphereNotSolid) continue;
            const Vec3 place = SpherePlace(b, sb);
            const Vec3 d{place.x - m.x[i], place.y - m.y[i], place.z - m.z[i]};
            const float reach = sa->radius + sb.radius;
            if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) continue;
            ReportContact(a, i, sa, b, j, d);
            if (g_objects.generation != generation) return false;
        }
    }
    return true;
}

// The walk for a mover whose routine keeps every object in place: nothing changes while it runs, so
// the snapshot, the mover's sphere places and its bounds hold to its end, no object can come round
// a second time (the visit marks are left alone), and the tests of four spheres can all be made
// before the first of their contacts is told. A routine that broke its word (anything that changes
// the generation) ends the pass.
int CollideFromSnapshot(SectorObject* a) {
    ListSnapshot& snap = g_objects.snapshot;
    const uint64_t generation = g_objects.generation;
    MoverSpheres m;
    m.Take(a);
    const float aReach = m.reach;
    const float largestOffset = g_objects.largestOffset;
    const FarBound far = MakeFarBound(a, NearReach(a, aReach), largestOffset);
    // The members to visit, four at a time: those with spheres, but not those with more than one
    // beyond far (far.Beyond for four members at once).
    uint8_t visit[kMaxObjects / 4];
    const uint32_t groups = (snap.count + 3) / 4;
    for (uint32_t g = 0; g < groups; ++g) visit[g] = snap.withSpheres[g];
    if (far.usable) {
        const __m128 fromX = _mm_set1_ps(far.from[0]), fromY = _mm_set1_ps(far.from[1]), fromZ = _mm_set1_ps(far.from[2]);
        const __m128 limit = _mm_set1_ps(far.squaredLimit);
        for (uint32_t g = 0; g < groups; ++g) {
            const __m128 squared = SquaredLengths(_mm_sub_ps(_mm_load_ps(snap.x + 4 * g), fromX),
                                                  _mm_sub_ps(_mm_load_ps(snap.y + 4 * g), fromY),
                                                  _mm_sub_ps(_mm_load_ps(snap.z + 4 * g), fromZ));
            const uint32_t beyond = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(squared, limit)));
            visit[g] = static_cast<uint8_t>(visit[g] & ~(beyond & snap.manySpheres[g]));
        }
    }
    OtherSpheres o;
    for (uint32_t g = 0; g < groups; ++g) {
        for (uint32_t members = visit[g]; members != 0; members &= members - 1) {
            const uint32_t k = 4 * g + static_cast<uint32_t>(std::countr_zero(members));
            SectorObject* b = snap.members[k];
            if (b == a) continue;
            const uint32_t count = snap.sphereCount[k];
            const float bReach = MemberSolidReach(snap, k);
            if (count > 1) {
                if (!m.Near(snap.x[k], snap.y[k], snap.z[k])) continue;
            } else if (BeyondReach(a, kAtPosition, b, aReach + bReach)) {
                continue;
            }
            // Only the mover's spheres that can reach b's are tested against them.
            const uint32_t rows = m.SpheresWithin(snap.x[k], snap.y[k], snap.z[k], bReach, largestOffset);
            if (rows == 0) continue;
            const bool goesOn = o.Take(b, count) ? TestPairInLanes(a, m, rows, b, o, generation)
                                                 : TestPairOneByOne(a, m, rows, b, count, generation);
            if (!goesOn) return 0;
        }
    }
    return 0;
}

}  // namespace

int CollideInLoop(SectorObject* a) {
    const uint32_t stamp = NextStamp();
    a->visitStamp = stamp;
    // Without spheres or a contact routine nothing below is observable.
    if (a->sphereCount == 0 || !a->contact) return 0;
    if (a->contactKeepsPlaces && a->sphereCount <= MoverSpheres::kHeld && TakeSnapshot(SectorHead(a)))
        return CollideFromSnapshot(a);
    return CollideAlongLinks(a, stamp);
}

}  // namespace objects

int CollideObjectsInSector(SectorObject* a) {
    // The owners may have changed their spheres since the last pass.
    ++objects::g_objects.generation;
    return objects::CollideInLoop(a);
}

}  // namespace kes
