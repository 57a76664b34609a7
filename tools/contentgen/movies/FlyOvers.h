#pragma once
// Fly-overs for the generated movies: computer riders racing on a default world, drawn frame by frame
// through the game's own display device and renderer (the race lab's race), seen from the chase
// camera of the first rider or from the orbit camera turning slowly round it.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct FlyOverShot {
    uint32_t world = 0;        // which race world of the track pack, in its directory order
    // The orbit camera round the first rider instead of its chase camera: its distance (0: the chase
    // camera), its height as an angle above the ground and how fast it turns (radians a second).
    float orbitDistance = 0.0f;
    float orbitPitch = 0.0f;
    float orbitTurn = 0.0f;
    uint32_t seed = 1;
    uint32_t leadInMs = 0;     // race time before the first frame: the riders off the line
};

// The frames' size and rate: the race lab draws at this size; a frame every 100 ms of race time.
constexpr int kFlyOverWidth = 320, kFlyOverHeight = 240, kFlyOverFps = 10;

// Races the shot and keeps `frames` pictures (B, G, R, A a pixel, top row first, as the movie encoder
// takes them). The track pack "Tracks.dat" and the data pack "Kestrun.dat" (bike and rider models)
// are read from folder. False (with *error) when the world cannot be raced or drawn.
bool RenderFlyOver(const std::string& folder, const FlyOverShot& shot, int frames,
                   std::vector<std::vector<uint8_t>>* pictures, std::string* error);

}  // namespace tools
