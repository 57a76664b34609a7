#pragma once
// The contact routine of a racer's scene object: what the bike does when one of its collision
// spheres touches a solid of the world (a collision-mesh solid, a fence panel, a box face or a kept
// mesh face) or another object's sphere. The landscape itself is handled by the step.
//
// The racer's spheres: 0-3 sit on particles 0-3, sphere 4 (the large one) only sounds a crash into
// another object, 5 and 6 lie on the diagonal from particle 0 to 3 and 7 and 8 on the one from 1 to 2
// (the first of each pair nearer the wheel).
#include <cstdint>

#include "game/core/objects/Objects.h"
#include "game/world/chunk/ContactSubject.h"
#include "game/world/physics/BikeBody.h"

namespace kes {

constexpr uint32_t kBikeSphereCount = 9;
constexpr float kBikeDiagonalRadius = 1.6f;
constexpr uint32_t kCrashedRiderTag = 0x13456780;

// The surface a wheel takes from a world solid.
constexpr uint32_t kContactSurfaceCode = 999;

// The crashed rider whose sphere a bike's sphere touches: whether its body's contacts are still off
// (the pause after its crash) and whether it is the bike's own rider.
struct TouchedRider {
    bool contactsOff = false;
    bool ownRider = false;
};

// Handles one event (2 and 3: a SurfaceContact; 4: a ContactInfo) for the bike; 1 for every event.
// objectPosition is the position of the racer's scene object (the spheres' centres are relative to
// it), objectPrevious its position before its last move (the spheres' previous centres, kept in
// their unused words, are relative to that; null: the object has not moved). A crashed rider pushes
// at a fifth of the force, and not at all while its contacts are off: on the diagonal spheres only
// when it is the bike's own rider. rider (event 4 with a crashed rider; may be null) says which.
int32_t OnBikeContact(BikeBody& bike, const Vec3& objectPosition, uint32_t event, void* info,
                      const TouchedRider* rider = nullptr, const Vec3* objectPrevious = nullptr);

// Places the nine spheres on the bike's particles relative to its centre (the racer's scene object
// stands at the centre).
void PlaceBikeSpheres(const BikeBody& bike, ObjectSphere out[kBikeSphereCount]);

}  // namespace kes
