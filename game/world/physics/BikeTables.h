#pragma once
// The bike's fixed spring table and spring classes, shared by its set-up (BikeBody::Reset) and its
// own pass over them (BikeStep.cpp).
#include <cstdint>

#include "game/world/physics/ParticleBody.h"

namespace kes::bike {

constexpr uint32_t kParticles = 4;
constexpr uint32_t kSprings = 8;
constexpr uint32_t kClasses = 5;

struct SpringSetup {
    uint32_t a, b, springClass;
    bool limit;
};

// Particles: rear wheel, front wheel, rear top, front top.
constexpr SpringSetup kSpringSetup[kSprings] = {
    {0, 1, 0, false},  // wheelbase
    {2, 3, 0, false},  // top
    {0, 2, 1, false},  // rear suspension
    {1, 3, 4, false},  // front suspension
    {0, 3, 2, false},  // diagonal
    {1, 2, 2, false},  // diagonal
    {0, 2, 3, true},   // rear suspension travel limits
    {1, 3, 3, true},   // front suspension travel limits
};

constexpr SpringClass kClassSetup[kClasses] = {
    {1000.0f, 25.0f, 1.0f},  // frame
    {40.0f, 10.0f, 1.0f},    // rear suspension
    {1000.0f, 25.0f, 1.0f},  // diagonals
    {1000.0f, 25.0f, 1.0f},  // suspension limits
    {40.0f, 5.0f, 1.0f},     // front suspension
};

// The travel of a suspension limit spring, in the simulation's scale.
constexpr float kLimitMinLength = 4.5f;
constexpr float kLimitMaxLength = 8.0f;

}  // namespace kes::bike
