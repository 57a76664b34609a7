// Progress of a bike along the AI track: the current gate, laps at the start/finish gate, the
// progress measure for the position display, the last positions on the track for resets and the
// angle from the heading to the aim.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "game/core/maths/VecMath.h"
#include "game/world/aitrack/AiTrack.h"
#include "game/world/physics/BikeBody.h"
#include "game/world/physics/BikeProgress.h"
#include "game/world/race/RaceRacers.h"
#include "platform/sys/CrtRand.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr int32_t kStuckLimit = 3000;
constexpr float kTrackPointReach = 30.0f;
// Where the last stretch of a lap counts: above every other stretch of a route of up to 99 waypoints.
constexpr int32_t kLastStretch = 99;

bool IsSteeredByComputer(int32_t controlClass) {
    return controlClass == kClassComputer || controlClass == kClassInert;
}

float Cross2(const Vec3& a, const Vec3& b) { return a.x * b.y - a.y * b.x; }

int32_t WrapDown(int32_t waypoint, int32_t max) { return waypoint < 0 ? max : waypoint; }

// The point a computer rider aims at on a gate: a random fraction 0.3..0.7 of the way from the first
// end point to the second.
Vec3 LanePoint(const AiGate& gate) {
    const float f = 0.3f + 0.4f * static_cast<float>(plat::SimRand()) / 32767.0f;
    return {gate.endB.x * f + gate.endA.x * (1.0f - f), gate.endB.y * f + gate.endA.y * (1.0f - f),
            gate.endB.z * f + gate.endA.z * (1.0f - f)};
}

// The start gate is passed when the rear wheel crossed its line during the last step. A gate of no
// length has no line: the rear wheel passing within its radius counts instead.
bool CrossedStartLine(const AiGate& gate, const Vec3& rearNow, const Vec3& rearBefore) {
    Vec3 e, now, before;
    Vec3Sub(&gate.endB, &gate.endA, &e);
    if (e.x == 0.0f && e.y == 0.0f) {
        const float dx = rearNow.x - gate.reference.x, dy = rearNow.y - gate.reference.y;
        return dx * dx + dy * dy < gate.radius * gate.radius;
    }
    Vec3Sub(&rearNow, &gate.endA, &now);
    Vec3Sub(&rearBefore, &gate.endA, &before);
    const float a = Cross2(e, now), b = Cross2(e, before);
    return a == 0.0f || b == 0.0f || (a < 0.0f) != (b < 0.0f);
}

float FlatDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Unit direction on the ground plane from a to b, zero when they coincide there.
Vec3 FlatDirection(const Vec3& a, const Vec3& b) {
    Vec3 d = {b.x - a.x, b.y - a.y, 0.0f};
    Vec3Normalize(&d);
    return d;
}

}  // namespace

namespace {

// x and y of two corners in SSE lanes: (first.x, first.y, second.x, second.y), through the 64-bit
// lane type, which may alias floats.
inline __m128 LoadFlatPair(const Vec3& first, const Vec3& second) {
    const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&first.x));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&second.x));
}

// The edges of a-b-c-d for the side test below: the corners' x and y in lanes a b c d, and each edge's
// extent to the next corner (b c d a) in x and negated in y.
inline QuadEdges EdgesOf(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const __m128 ab = LoadFlatPair(a, b), cd = LoadFlatPair(c, d);
    QuadEdges e;
    e.fromX = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));  // a b c d
    e.fromY = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 toX = _mm_shuffle_ps(e.fromX, e.fromX, _MM_SHUFFLE(0, 3, 2, 1));  // b c d a
    const __m128 toY = _mm_shuffle_ps(e.fromY, e.fromY, _MM_SHUFFLE(0, 3, 2, 1));
    e.ex = _mm_sub_ps(toX, e.fromX);
    e.minusEy = _mm_xor_ps(_mm_sub_ps(toY, e.fromY), _mm_set1_ps(-0.0f));
    return e;
}

// PointInQuad in line for the progress below, which asks it up to three times a step. The side of
// each edge from -> to the point lies on, (p.x - from.x) * -(to.y - from.y) + (p.y - from.y) *
// (to.x - from.x), is taken for the four edges a-b, b-c, c-d, d-a at once in SSE lanes, one edge a
// lane: a lane's operations are the scalar ones, so each side comes out as the scalar form gives it.
// Inside means side0 side1 > 0, side3 side2 > 0 and side3 side0 > 0 (the three products in lanes too).
[[gnu::always_inline]] inline bool Inside(const QuadEdges& e, const Vec3& p) {
    const __m128 sides = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(p.x), e.fromX), e.minusEy),
                                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(p.y), e.fromY), e.ex));
    const __m128 left = _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(3, 3, 3, 0));   // side0 side3 side3
    const __m128 right = _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(3, 0, 2, 1));  // side1 side2 side0
    const __m128 positive = _mm_cmpgt_ps(_mm_mul_ps(left, right), _mm_setzero_ps());
    return (_mm_movemask_ps(positive) & 7) == 7;
}

[[gnu::always_inline]] inline bool InQuad(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    return Inside(EdgesOf(a, b, c, d), p);
}

// Works out the stretch of a waypoint and lane.
void MeasureStretch(RouteStretch& s, int32_t waypoint, int32_t lane, int32_t max, uint32_t generation,
                    uint32_t rounding) {
    s.waypoint = waypoint;
    s.lane = lane;
    s.generation = generation;
    s.rounding = rounding;
    const int32_t previous = WrapDown(waypoint - 1, max);
    s.gate = GetAiGate(waypoint, lane);
    s.previous = GetAiGate(previous, 0);
    s.before = GetAiGate(WrapDown(previous - 1, max), 0);
    if (s.gate != nullptr && s.previous != nullptr) {
        s.ahead = EdgesOf(s.gate->endA, s.gate->endB, s.previous->endB, s.previous->endA);
    }
    if (s.previous != nullptr && s.before != nullptr) {
        s.behind = EdgesOf(s.previous->endA, s.previous->endB, s.before->endB, s.before->endA);
    }
    const AiGate* to = GetAiGate(waypoint, 0);
    s.measurable = false;
    if (s.previous != nullptr && to != nullptr) {
        const Vec3& from = s.previous->reference;
        s.fromX = from.x;
        s.fromY = from.y;
        s.ux = to->reference.x - from.x;
        s.uy = to->reference.y - from.y;
        const float length = std::sqrt(s.ux * s.ux + s.uy * s.uy);
        // Two gates at one point give no direction to measure along: no progress rather than a
        // division by zero that would reach the ranking and the network stamp.
        s.measurable = length > 1.0e-4f;
        s.lengthSquared = length * length;
    }
}

// The thread's rounding mode, 0 to 3, from two sums: 1 plus three quarters of its last place rounds up
// to the next float or down to 1, and so does its negation, a different pair in each of the four
// modes. The 1 is read from the stretch, so that the compiler cannot work the sums out beforehand in
// a mode of its own; reading the control register instead would stall the processor.
[[gnu::always_inline]] inline uint32_t RoundingMode(const RouteStretch& s) {
    const float small = s.one * 0x1.8p-24f;  // exact
    const float up = s.one + small, down = -s.one - small;
    return (fastmath::FloatBits(up) & 1u) | (fastmath::FloatBits(down) & 1u) << 1;
}

// The stretch of a waypoint and lane: the one kept, when it belongs to them, the track has not changed
// since and the thread rounds as it did then (the edges and the progress direction are rounded
// results); otherwise it is worked out again.
[[gnu::always_inline]] inline const RouteStretch& StretchAt(RouteStretch& s, int32_t waypoint, int32_t lane,
                                                            int32_t max) {
    const uint32_t generation = GetAiTrackGeneration();
    const uint32_t rounding = RoundingMode(s);
    if (s.waypoint != waypoint || s.lane != lane || s.generation != generation || s.rounding != rounding) {
        MeasureStretch(s, waypoint, lane, max, generation, rounding);
    }
    return s;
}

// The fraction of the way along the stretch's progress direction, clamped at 1 and a tenth of it
// below 0.
float ProgressAlong(const RouteStretch& s, const Vec3& centre) {
    if (!s.measurable) return 0.0f;
    float p = ((centre.x - s.fromX) * s.ux + (centre.y - s.fromY) * s.uy) / s.lengthSquared;
    if (p > 1.0f) p = 1.0f;
    if (p < 0.0f) p /= 10.0f;
    return p;
}

}  // namespace

bool PointInQuad(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    return InQuad(p, a, b, c, d);
}

float BikeBody::TrackProgress() {
    lastPosition = centre;
    if (!hasRoute) {
        onTrack = IsOnTrack(centre.x, centre.y) ? 1u : 0u;
        if (onTrack) lastGatePassed = currentGate;
        return 0.0f;
    }
    onRoute = 0;

    if (env.gameMode == 2) {
        const uint32_t count = GetTrackPointCount();
        if (count == 0) return 0.0f;
        if (currentGate < 0 || static_cast<uint32_t>(currentGate) >= count) currentGate = 0;
        const TrackPoint* points = GetTrackPoints();
        const Vec3 point = {points[currentGate].x, points[currentGate].y, points[currentGate].z};
        aimPoint = point;
        const float d = FlatDistance(centre, point);
        progress = std::fmin(std::fmax(1.0f - d / 4000.0f, 0.0f), 1.0f);
        if (d < kTrackPointReach) {
            if (static_cast<uint32_t>(++currentGate) >= count) {
                currentGate = 0;
                ++laps;
                if (env.events) env.events->OnLap();
            }
            passedGate = 1;
            const TrackPoint& next = points[currentGate];
            aimPoint = {next.x, next.y, next.z};
        }
    } else {
        const int32_t max = GetAiWaypointMax();
        if (currentGate < 0 || currentGate > max) currentGate = 0;
        const bool computer = IsSteeredByComputer(controlClass);
        if (lane < 0 || lane >= GetAiLaneCount(currentGate)) lane = 0;
        // A bike held behind the gate (before "go", or once the time is up) waits; it is not stuck.
        // Counted there, a long intro made every computer rider fall at its start spot.
        if (controlClass == kClassComputer && !holdControls && ++stuckSteps > kStuckLimit) riding = 0;

        // A computer bike passes its own lane of the waypoint, any other rider any lane. The
        // quadrilaterals and the gates come from the stretch, except another rider's lanes.
        const RouteStretch& here = StretchAt(stretch, currentGate, lane, max);
        const AiGate* start = GetStartGate();
        const int32_t firstLane = computer ? lane : 0;
        const int32_t endLane = computer ? lane + 1 : GetAiLaneCount(currentGate);
        const Vec3& rear = body.particles[0].position;
        bool advanced = false;
        for (int32_t l = firstLane; l < endLane; ++l) {
            const AiGate* gate = computer ? here.gate : GetAiGate(currentGate, l);
            if (gate == nullptr) continue;
            if (!onRoute && here.previous != nullptr) {
                onRoute = computer ? Inside(here.ahead, centre)
                                   : InQuad(centre, gate->endA, gate->endB, here.previous->endB, here.previous->endA);
                if (!onRoute) onRoute = here.before != nullptr && Inside(here.behind, centre);
            }
            bool passed;
            if (gate == start) {
                const AiGate* nextGate = GetAiGate(currentGate + 1 > max ? 0 : currentGate + 1, 0);
                const bool nearNext = nextGate != nullptr &&
                                      InQuad(centre, nextGate->endA, nextGate->endB, gate->endB, gate->endA);
                passed = CrossedStartLine(*gate, rear, rearBeforeStep) && (onRoute || nearNext);
            } else {
                const float reach = computer ? gate->radius : 2.0f * gate->radius;
                passed = FlatDistance(centre, gate->reference) < reach;
            }
            if (!passed) continue;
            if (gate == start) {
                // Only a whole lap counts: a bike that reached the start gate without riding the
                // route since its last lap (standing at the grid with the start gate as its next
                // gate, its gate moved by a reset or a track read again) crosses the line for
                // nothing, and rides on from there to its next whole lap.
                if (gatesSinceLap >= max) {
                    ++laps;
                    if (env.events) env.events->OnLap();
                }
                gatesSinceLap = 0;
            } else {
                ++gatesSinceLap;
            }
            currentGate = currentGate + 1 > max ? 0 : currentGate + 1;
            const int32_t lanes = GetAiLaneCount(currentGate);
            lane = lanes < 2 ? 0 : plat::SimRand() % lanes;
            const AiGate* aimGate = GetAiGate(currentGate, lane);
            if (aimGate != nullptr) aimPoint = computer ? LanePoint(*aimGate) : aimGate->reference;
            stuckSteps = 0;
            passedGate = 1;
            advanced = true;
            break;
        }

        // Progress runs from the previous waypoint's gate to the current one (lane 0 of each), the
        // same measure for every rider whatever lane it aims at.
        progress = ProgressAlong(advanced ? StretchAt(stretch, currentGate, lane, max) : here, centre);
    }

    onTrack = IsOnTrack(centre.x, centre.y) ? 1u : 0u;
    if (onTrack) {
        lastOnTrack = centre;
        lastGatePassed = currentGate;
        if (onRoute) {
            resetPosition = centre;
            resetGate = currentGate;
        }
    }

    const Vec3 heading = FlatDirection({0.0f, 0.0f, 0.0f}, forward);
    const Vec3 toAim = FlatDirection(centre, aimPoint);
    float dot = Vec3Dot(&heading, &toAim);
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    const float angle = std::acos(dot) * kRadToDeg;
    return Cross2(toAim, heading) < 0.0f ? -angle : angle;
}

float BikeBody::LapProgress() const {
    const AiGate* start = GetStartGate();
    if (env.gameMode == 2 || start == nullptr) return static_cast<float>(currentGate) + progress;
    // The gates are numbered round the route; counted from the start gate, the stretch toward the
    // start gate itself (0) is the lap's last one.
    const int32_t count = GetAiWaypointMax() + 1;
    const int32_t fromStart = ((currentGate - start->waypoint) % count + count) % count;
    return static_cast<float>(fromStart == 0 ? std::max(kLastStretch, count) : fromStart) + progress;
}

int32_t WaypointFromLapProgress(float lapProgress, int32_t gameMode) {
    const AiGate* start = GetStartGate();
    if (gameMode == 2) {
        // The number of the next track point, which may lie beyond the AI track's gates.
        const int32_t point = plat::FloatToInt(lapProgress) & 0xFFFF;
        return static_cast<uint32_t>(point) >= GetTrackPointCount() ? 0 : point;
    }
    if (start == nullptr) {
        const int32_t point = plat::FloatToInt(lapProgress) & 0xFFFF;
        return point >= GetAiGateCount() ? 0 : point;
    }
    const int32_t count = GetAiWaypointMax() + 1;
    // Just past a gate the progress toward the next is a little below 0: below 1 is still the first
    // stretch after the start gate, not the last one before it.
    int32_t fromStart = plat::FloatToInt(lapProgress);
    if (fromStart < 1) fromStart = 1;
    if (fromStart >= count) fromStart = 0;
    return (start->waypoint + fromStart) % count;
}

void BikeBody::InitRoute(Vec3* startPosition) {
    currentGate = 1;
    if (controlClass == kClassInert) currentGate = 1 + plat::SimRand() % 10;
    lane = 0;
    const AiGate* start = GetStartGate();
    const AiGate* gate = GetAiGate(currentGate, 0);
    hasRoute = 0;
    if (start != nullptr && gate != nullptr) {
        aimPoint = controlClass == kClassLocal ? gate->reference : LanePoint(*gate);
        aimPoint.z = env.ground->HeightAt(aimPoint.x, aimPoint.y) + 3.0f;
        hasRoute = 1;
    }
    if (controlClass == kClassInert) {
        startPosition->x = static_cast<float>(plat::SimRand() % 1000);
        startPosition->y = static_cast<float>(plat::SimRand() % 1000);
    }
    Vec3 onGround = *startPosition;
    onGround.z = env.ground->HeightAt(onGround.x, onGround.y) + 3.0f;
    resetPosition = lastOnTrack = onGround;
    lastGatePassed = resetGate = currentGate;
    lastPosition = *startPosition;
    stuckSteps = 0;
    passedGate = 0;
    laps = 0;
    gatesSinceLap = 0;
    progress = 0.0f;
    if (env.gameMode == 2) {
        currentGate = 0;
        const TrackPoint& first = GetTrackPoints()[0];
        aimPoint = {first.x, first.y, first.z};
    }
}

bool BikeBody::FacesAgainstCourse() const {
    if (!hasRoute) return false;
    Vec3 from;
    if (env.gameMode == 2) {
        const uint32_t count = GetTrackPointCount();
        if (count == 0 || currentGate < 0 || static_cast<uint32_t>(currentGate) >= count) return false;
        const TrackPoint& p = GetTrackPoints()[currentGate == 0 ? count - 1 : static_cast<uint32_t>(currentGate) - 1];
        from = {p.x, p.y, p.z};
    } else {
        const AiGate* gate = GetAiGate(WrapDown(currentGate - 1, GetAiWaypointMax()), 0);
        if (gate == nullptr) return false;
        from = gate->reference;
    }
    const Vec3 course = FlatDirection(from, aimPoint);
    const Vec3 heading = FlatDirection({0.0f, 0.0f, 0.0f}, forward);
    return Vec3Dot(&heading, &course) < -0.3f;
}

}  // namespace kes
