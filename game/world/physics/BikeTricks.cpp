// Tricks of a bike: the request window, the start with its refusals, the balance game while a
// trick runs, the points of finished tricks and the landing score of the rotation turned in the air.
#include <cmath>

#include "game/core/maths/VecMath.h"
#include "game/world/physics/BikeBody.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

// A request starts its trick this many steps later: RequestTrick opens the window, and
// UpdateTricks raises trickStart when it counts down to zero.
constexpr int32_t kTrickWindowSteps = 30;
// Points of a finished trick reach trickPoints on the 30th step after its animation ends.
constexpr int32_t kScoreDelaySteps = 30;
// In the air, airCounter restarts at this value and the axes are compared each time it has counted
// down to 1.
constexpr int32_t kAirSample = 20;
// After a landing, airCounter counts up from here to -1, 49 steps, before the turn is judged and a
// score can be awarded.
constexpr int32_t kLandingHold = -50;
// One full revolution of one axis adds this much, so a flip, which turns two of the three axes,
// raises airTurn by about 0.9, from 1.0 to 1.9.
constexpr float kTurnPerRevolution = 0.45f;
// An airTurn under this (less than 0.25 beyond its starting 1.0) is dropped when the landing hold
// ends.
constexpr float kMinAwardTurn = 1.25f;
constexpr uint32_t kMessageMs = 2000;

}  // namespace

void BikeBody::RequestTrick(uint32_t trick) {
    trickRequest = trick;
    const bool riderFree = riderAnim == nullptr || riderAnim->AnimValuesClear();
    // Only the first request opens the window; a later one only replaces trickRequest, so
    // StartTrick looks up the last one.
    if (trick != 0 && riderFree && trickWindow == 0) trickWindow = kTrickWindowSteps;
}

uint32_t BikeBody::StartTrick() {
    const TrickInfo* info = GetTrickInfo(trickRequest);
    uint32_t animation = 0;
    // A request with no entry counts as an any-time balance trick of mode 1 with no animation.
    uint32_t balanceMode = 1;
    trickUsesBalance = 1;
    trickKind = kTrickAnyTime;
    if (info != nullptr) {
        animation = info->animation;
        trickKind = info->kind;
        balanceMode = info->balanceMode;
        trickUsesBalance = info->usesBalance;
    }
    const bool wheelDown = contactBits != 0;
    const bool computer = controlClass == kClassComputer || controlClass == kClassInert;
    if (trickKind == kTrickAirOnly && wheelDown) {
        animation = 0;
    } else if (trickKind == kTrickNotSlowOnGround && wheelDown && speed < 50.0f) {
        animation = 0;
    } else if (trickUsesBalance && params.airAssist == 0 && !computer) {
        animation = 0;
    } else if (balanceMode == 2 && params.airAssist != 2) {
        animation = 0;
    }
    // Reached even when a refusal above has set the animation to 0.
    trickBalance.Start(balanceMode);
    return animation;
}

void BikeBody::UpdateTricks() {
    const auto animStopped = [this] { return riderAnim == nullptr || riderAnim->IsRiderAnimStopped(); };
    if (trickWindow > 0 && --trickWindow == 0) trickStart = 1;
    if (trickScoreDelay > 0) {
        // Balance tricks add the balance game's score, others a flat 10.
        if (trickScoreDelay == 1) trickPoints += trickUsesBalance ? trickBalance.score : 10.0f;
        --trickScoreDelay;
    }
    if (trickStart) {
        if (animStopped()) {
            trickAnim = StartTrick();
            if (riderAnim != nullptr) riderAnim->StartRiderAnim(trickAnim);
            if (trickAnim != 0 && env.events != nullptr) env.events->OnCheer();
        } else {
            // A start that finds the rider's animation still running is dropped, not delayed.
            trickAnim = 0;
        }
        trickStart = 0;
    }
    // The flags first: the animation is asked (through the racer's model) only when one is set.
    if (trickAnim != 0 && animStopped()) {
        trickRequest = 0;
        if (riderAnim != nullptr) {
            riderAnim->StopRiderAnim();
            riderAnim->ClearAnimValues();
        }
        trickAnim = 0;
        // A rider who fell off during the trick gets no delay and so no points.
        if (riding) trickScoreDelay = kScoreDelaySteps;
    }
    // A request with no window, no pending score and no animation left is stale.
    if (trickRequest != 0 && trickWindow == 0 && trickScoreDelay == 0 && animStopped()) trickRequest = 0;
    trickState[0] = trickAnim;
    trickState[1] = trickRequest;
}

void BikeBody::UpdateTrickBalance() {
    if (controlClass != kClassLocal || !riding || trickAnim == 0) return;
    // Once lost, the balance stays lost: a later round of the game never puts the rider back on.
    if (trickUsesBalance && !trickBalance.Update()) riding = 0;
    const bool wheelDown = contactBits != 0;
    const float animProgress = riderAnim != nullptr ? riderAnim->AnimProgress() : 0.0f;
    // Checked only in the middle of the animation, progress 0.2 to 0.8.
    const bool slowOnGround = trickKind == kTrickNotSlowOnGround && wheelDown && animProgress > 0.2f &&
                              animProgress < 0.8f && speed < 50.0f;
    const bool airTrickDown = trickKind == kTrickAirOnly && wheelDown;
    if (riding && (slowOnGround || airTrickDown)) {
        // Landing in the middle of an air trick shakes the balance three times as fast.
        if (!trickBalance.Update()) riding = 0;
        if (!trickBalance.Update()) riding = 0;
    }
}

void BikeBody::UpdateLandingScore() {
    if (controlClass != kClassLocal && controlClass != kClassReplay) return;
    // Landing assist halves trick points but not the plain 50 of a jump.
    const float f = params.landingAssist != 0 ? 0.5f : 1.0f;
    if (!riding) {
        airCounter = 0;
        trickPoints = 0.0f;
        airTurn = 0.0f;
        trickMessage = TrickMessage();
        return;
    }
    const bool wheelDown = contactBits != 0;
    const Vec3 axes[3] = {side, forward, up};
    if (!wheelDown && lastContactBits != 0) {
        airCounter = kAirSample;
        for (int i = 0; i < 3; ++i) savedAxes[i] = axes[i];
        // A bounce during the landing hold keeps the turn gathered so far instead of starting
        // again at 1.0.
        if (airTurn == 0.0f) airTurn = 1.0f;
    }
    if (airCounter > 0) {
        if (--airCounter == 1) {
            airCounter = kAirSample;
            for (int i = 0; i < 3; ++i) {
                // The table square root can leave the dot product of two opposite unit axes just
                // outside -1..1, where acos has no value.
                float d = Vec3Dot(&savedAxes[i], &axes[i]);
                d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
                // For example, a sample where forward and up each turned a quarter turn adds 2 ×
                // 0.25 × 0.45 = 0.225.
                airTurn += std::acos(d) / 6.2831855f * kTurnPerRevolution;
                savedAxes[i] = axes[i];
            }
        }
        if (wheelDown) {
            // A small turn is held at 1.0 through the landing hold, which replaces the sampling
            // countdown.
            if (airTurn < kMinAwardTurn) airTurn = 1.0f;
            airCounter = kLandingHold;
        }
    } else if (airCounter < 0) {
        if (++airCounter >= -1) {
            airCounter = 0;
            if (airTurn < kMinAwardTurn) airTurn = 0.0f;
        }
    }

    // Awarded only once the bike is down, no trick runs and the hold is over.
    if (wheelDown && trickAnim == 0 && airCounter == 0 && (airTurn != 0.0f || trickPoints != 0.0f)) {
        trickMessage.timerMs = kMessageMs;
        if (trickPoints == 0.0f) {
            trickMessage.points = 50;
            trickMessage.multiplier = airTurn;
            // For example, airTurn 1.5 alone gives 50 × 1.5 = 75.
            trickMessage.total = plat::FloatToInt(airTurn * 50.0f);
        } else if (airTurn == 0.0f) {
            trickMessage.points = plat::FloatToInt(f * trickPoints);
            trickMessage.multiplier = 1.0f;
            trickMessage.total = trickMessage.points;
        } else {
            trickMessage.points = plat::FloatToInt(f * trickPoints);
            trickMessage.multiplier = airTurn;
            // For example, 40 trick points with airTurn 1.5 and no assist give 60.
            trickMessage.total = plat::FloatToInt(f * trickPoints * airTurn);
        }
        airTurn = 0.0f;
        trickPoints = 0.0f;
        // Replays build the message too but add nothing to the score.
        if (controlClass == kClassLocal) scoreTarget += static_cast<float>(trickMessage.total);
    } else if (airTurn >= kMinAwardTurn || trickAnim != 0 || trickPoints != 0.0f) {
        trickMessage.timerMs = kMessageMs;
        const float points = trickAnim != 0 ? f * trickBalance.score : f * trickPoints;
        trickMessage.points = plat::FloatToInt(points);
        trickMessage.multiplier = airTurn;
        trickMessage.total = airTurn != 0.0f ? plat::FloatToInt(points * airTurn) : plat::FloatToInt(points);
    }
}

}  // namespace kes
