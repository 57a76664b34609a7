#pragma once
// The ramps and kickers of the timed trick worlds: wooden wedges with a curved, planked deck and an
// orange lip (a texture of their own), made as JMESH5 images the object plug-in loads like mesh
// files with their texture beside them, placed through it with the
// collision flag set so that the game keeps their faces and the bikes ride up their decks and fly.
// A launch ramp stands on the course before each jump, its lip at the jump's foot, so that the
// riders fly over the jump and land on its far side; one more stands straight ahead of the start;
// kickers stand on the open floor inside the course.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/object/ObjectPlugin.h"
#include "tools/contentgen/worlds/WorldRecipes.h"

namespace tools::worlds {

enum class TrickFeature { LaunchRamp, Kicker };

// The mesh's file name; the editor names a mesh loaded from a file after it ("ramp", "kicker").
const char* TrickFeatureFileName(TrickFeature kind);

// The shape of a feature in its own frame: x across, y the way the riders go over it, z up; the
// deck rises from the ground at y = -length / 2 to the lip, height high, at y = +length / 2.
struct TrickFeatureShape {
    float length, width, height;
};
TrickFeatureShape ShapeOf(TrickFeature kind);

// The deck's height over the ground at fraction t (0 at the entry, 1 at the lip): a curve that
// starts nearly flat and steepens toward the lip.
float DeckHeight(const TrickFeatureShape& shape, float t);

// The launch ramp straight ahead of the start stands this far along the start's heading (its middle).
inline constexpr float kStartRampDistance = 170.0f;

std::vector<uint8_t> TrickFeatureMesh(TrickFeature kind, std::string* error);

// Loads the two meshes from meshFolder (written there first), makes them collision types and places
// the features of a timed trick world. start: where the riders line up.
bool PlaceTrickFeatures(qv::ObjectPlugin& objects, const CourseLine& course, const ShapedGround& ground,
                        const std::vector<CourseBump>& bumps, const CourseSample& start, const std::string& meshFolder,
                        std::string* error);

}  // namespace tools::worlds
