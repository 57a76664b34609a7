#pragma once
// Geometry of the progress along the AI track.
#include <xmmintrin.h>

#include <cstdint>

#include "game/core/maths/MathTypes.h"

namespace kes {

struct AiGate;

// True when p lies strictly inside the quadrilateral a-b-c-d in the x-y plane (on an edge is
// outside). The corners may run either way round.
bool PointInQuad(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

// The waypoint of the next gate from a lap progress as BikeBody::LapProgress gives it (what a
// network stamp carries below its laps): the stretch its whole part names, counted on from the start
// gate, below 1 the first; a value beyond the last waypoint is the last stretch, toward the start
// gate. In the points mode (gameMode 2) the whole part is the next track point's number, 0 when it is
// not below the count of track points; without a start gate, the whole part itself, 0 when it is not
// below the track's gate count.
int32_t WaypointFromLapProgress(float lapProgress, int32_t gameMode);

// The four edges a-b, b-c, c-d, d-a of a quadrilateral in SSE lanes, one edge a lane: the x and y of
// the corner each starts from, its x extent and its y extent negated, as the side test takes them.
struct QuadEdges {
    __m128 fromX, fromY, ex, minusEy;
};

// What the progress of a bike needs of the gates around it, worked out again only when its gate, its
// lane, the track or the thread's rounding mode changes: a bike stays at one gate for hundreds of
// steps. The gates are those of the current waypoint and lane, of the previous waypoint and of the
// one before (lane 0 of each), and lane 0 of the current waypoint.
struct RouteStretch {
    QuadEdges ahead;   // between the gate and the previous gate (valid when both are there)
    QuadEdges behind;  // between the previous gate and the one before (valid when both are there)
    const AiGate* gate = nullptr;
    const AiGate* previous = nullptr;
    const AiGate* before = nullptr;
    // The progress runs from previous to lane 0 of the waypoint: (fromX, fromY) + t (ux, uy), measured
    // when both gates are there and apart.
    float fromX = 0.0f, fromY = 0.0f, ux = 0.0f, uy = 0.0f, lengthSquared = 0.0f;
    bool measurable = false;
    // The key: the waypoint and lane, the track's generation and the rounding mode (RoundingMode in
    // BikeProgress.cpp, from the sums of one and the probe's other values).
    int32_t waypoint = -1;
    int32_t lane = -1;
    uint32_t generation = 0;
    uint32_t rounding = 0;
    float one = 1.0f;
};

}  // namespace kes
