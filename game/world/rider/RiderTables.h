#pragma once
// The crashed rider's fixed spring and joint tables, shared by its set-up and its step, and the rule
// by which a joint turns its limit spring on and off.
#include <cstdint>

#include "game/world/rider/RiderBody.h"

namespace kes::rider {

struct SpringSetup {
    uint32_t a, b;
    bool limit;
};

constexpr SpringSetup kSpringSetup[kRiderSprings] = {
    {0, 1, false},  {1, 2, false},  {2, 0, false},  {0, 3, false},  {3, 4, false},  {1, 5, false},
    {5, 6, false},  {2, 7, false},  {7, 8, false},  {2, 9, false},  {9, 10, false}, {3, 1, true},
    {4, 0, true},   {5, 0, true},   {1, 6, true},   {1, 7, true},   {2, 8, true},   {0, 9, true},
    {2, 10, true},  {11, 0, false}, {11, 1, false}, {11, 2, false}, {11, 12, false}, {12, 2, true},
    {7, 9, true},
};

constexpr RiderJoint kJoints[kRiderJoints] = {
    {1, 0, 3, 11, 0, 3, -0.6f, 0},    {0, 3, 4, 12, 3, 4, -0.9f, 0},   {0, 1, 5, 13, 0, 5, -0.6f, 0},
    {1, 5, 6, 14, 5, 6, -0.9f, 0},    {1, 2, 7, 15, 1, 7, -0.975f, 0}, {2, 7, 8, 16, 7, 8, -0.95f, 0},
    {0, 2, 9, 17, 2, 9, -0.975f, 0},  {2, 9, 10, 18, 9, 10, -0.95f, 0}, {12, 11, 2, 23, 22, 21, -0.8f, 0},
    {7, 2, 9, 24, 7, 9, 0.7f, 0},
};

// Spring classes: the body's own springs, and the joint-limit springs.
constexpr uint32_t kStructuralClass = 0;
constexpr uint32_t kLimitClass = 1;

// The joint kJoint's rule for its limit spring, given the distance between the joint's ends (their
// exact root): below the length it holds (the bent length while the joint is still bent, else the
// limit), the spring is enabled and holds the ends at that length; otherwise it is disabled, and a
// bent joint opened past its limit is bent no longer. Returns whether the spring is enabled, with
// the length it holds.
template <uint32_t kJoint>
inline bool HoldJoint(RiderBody& rider, Spring& s, float distance, float* held) {
    const float limit = rider.joints[kJoint].limitLength;
    const float hold = rider.bent[kJoint] ? rider.bentLength[kJoint] : limit;
    *held = hold;
    if (distance < hold) {
        s.enabled = 1;
        s.minLength = s.maxLength = hold;
        return true;
    }
    s.enabled = 0;
    if (rider.bent[kJoint] && distance > limit) rider.bent[kJoint] = 0;
    return false;
}

}  // namespace kes::rider
