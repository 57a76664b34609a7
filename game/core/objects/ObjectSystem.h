#pragma once
// The pool's and the sector grid's state, shared by the files of the scene-object pool (Objects.cpp
// keeps the pool and the grid, SpherePass.cpp meets the objects for sphere contacts). Not for the
// pool's users: they go through Objects.h.
#include <cstdint>

#include "game/core/objects/Objects.h"

namespace kes::objects {

// One sector list's members in list order, with their offsets and sphere counts side by side, as the
// sphere pass took them at one generation (see ObjectSystem::generation). Members are read four at a
// time; the lanes past the last member have neither bit set.
struct ListSnapshot {
    SectorObject* const* head = nullptr;
    uint64_t generation = 0;  // 0: none taken
    uint32_t count = 0;
    alignas(16) float x[kMaxObjects] = {};
    alignas(16) float y[kMaxObjects] = {};
    alignas(16) float z[kMaxObjects] = {};
    uint32_t sphereCount[kMaxObjects] = {};
    uint8_t withSpheres[kMaxObjects / 4] = {};  // per four members, a bit for each with spheres
    uint8_t manySpheres[kMaxObjects / 4] = {};  // and for each with more than one
    SectorObject* members[kMaxObjects] = {};
    // Each member's SolidReach, measured when a pass first needs it: the spheres stay as they are while
    // the generation does.
    float solidReach[kMaxObjects] = {};
    bool solidReachKnown[kMaxObjects] = {};
};

struct ObjectSystem {
    float boxMin[3] = {};
    float boxMax[3] = {};
    float size[3] = {};
    uint32_t count[3] = {};
    uint32_t highest[3] = {};
    float cell[3] = {};
    SectorObject* pool = nullptr;
    SectorObject* freeHead = nullptr;
    SectorObject* activeHead = nullptr;
    uint32_t live = 0;
    uint32_t stamp = 0;
    SectorObject** sectors = nullptr;
    // The largest |offset| component any object has had (NaN left out): a bound on every object's
    // offsets, for the sphere pass's quick rejection of far pairs.
    float largestOffset = 0.0f;
    // Counts every event after which what the sphere pass read of the objects may be out of date: an
    // offset or a sector list's links changed, a contact routine ran that may move or reshape objects,
    // or a pass began from outside the objects' own collision loop (the owners may have changed their
    // spheres since the last one). What was read at one count still holds at the same count.
    uint64_t generation = 1;
    ListSnapshot snapshot;
};

extern ObjectSystem g_objects;

inline SectorObject** SectorHead(const SectorObject* o) {
    const uint32_t index = (o->sector[2] * g_objects.count[1] + o->sector[1]) * g_objects.count[0] + o->sector[0];
    return &g_objects.sectors[index];
}

// The sphere pass of one mover, as CollideObjectsInSector runs it but without counting an entry from
// outside: for UpdateObjects' loop, which counts one for all its passes.
int CollideInLoop(SectorObject* a);

}  // namespace kes::objects
