#pragma once
// The preview of the profile and rider pages: a front-end display racer (a rider on a bike, wearing
// the chosen skins) on the menu world, lit by a fixed light set and turning slowly inside a frame of
// the page. It is made when a page is entered and destroyed when the page is left.
#include <cstdint>

#include "game/core/maths/MathTypes.h"
#include "game/world/race/BikeDrawBlock.h"

namespace kes {

class Profile;
struct RiderInstance;

// The skin lists' indices of the profile's skins (0 when a checksum is 0 or matches none).
uint32_t RiderSkinIndex(const Profile& profile);
uint32_t BikeSkinIndex(const Profile& profile);

// Makes the preview racer and its lights (replacing one that is left). Without the menu world there
// is no ground to make it on, and nothing is shown.
void CreatePreviewRacer(uint32_t riderSkin, uint32_t bikeSkin);
void DestroyPreviewRacer();
void SetPreviewSkins(uint32_t riderSkin, uint32_t bikeSkin);

// The picture the preview turns in, in pixels of the 640 x 480 menu.
struct PreviewFrame {
    int32_t left, top, width, height;
};
// Turns the racer by the step and places it inside the frame, sized so that it stays inside at every
// turn; called each step after the scene objects' updates (the page's update).
void PosePreviewRacer(const PreviewFrame& frame, uint32_t ms);

// How far the drawn racer (its bike's parts and the rider posed on it, or the rider mesh's own
// bounds without its instance) reaches, in the bike's own frame (side, forward, up): the middle of
// its bounding box, the radius of the box's footprint about the up axis and the box's half height.
struct RacerExtent {
    Vec3 middle{};
    float across = 0, halfHeight = 0;
};
RacerExtent MeasurePreviewRacer(const BikeDrawBlock& block, RiderInstance* rider);
// Draws it over the page (the page's draw callback).
void DrawPreviewRacer();

}  // namespace kes
