#include "game/frontend/hud/HudRacers.h"

#include <algorithm>
#include <cmath>

namespace kes {

namespace {

// What a racer is ranked by in its order, best first: through the line (the place it finished in
// kept to the end of the race), else its completed laps and its progress. A progress that is not a
// number counts as the least, so that the order stays whole.
int Compare(const RacerRecord& a, const RacerRecord& b) {
    const bool aDone = a.finishPlace != 0, bDone = b.finishPlace != 0;
    if (aDone != bDone) return aDone ? -1 : 1;
    if (aDone) return a.finishPlace < b.finishPlace ? -1 : (a.finishPlace > b.finishPlace ? 1 : 0);
    if (a.laps != b.laps) return a.laps > b.laps ? -1 : 1;
    const float pa = std::isnan(a.progress) ? -INFINITY : a.progress;
    const float pb = std::isnan(b.progress) ? -INFINITY : b.progress;
    return pa > pb ? -1 : (pa < pb ? 1 : 0);
}

}  // namespace

MapPosition RacerMapPosition(const RacerRecord& racer, const WorldBounds& bounds) {
    const float width = bounds.maxX - bounds.minX, depth = bounds.maxY - bounds.minY;
    if (!(width > 0.0f && depth > 0.0f)) return {};
    float cx = 0.0f, cy = 0.0f;
    for (const Vec3& p : racer.drawn.positions) cx += p.x, cy += p.y;
    return {(cx / 4.0f - bounds.minX) / width, (cy / 4.0f - bounds.minY) / depth};
}

uint32_t RacerPlace(RacerRecord* const* racers, uint32_t count, const RacerRecord& racer) {
    // Racers that rank alike go in their order in the table, the slot order in which the results list
    // equal places: each place is then one racer's.
    uint32_t own = count;
    for (uint32_t i = 0; i < count; ++i)
        if (racers[i] == &racer) {
            own = i;
            break;
        }
    uint32_t place = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!racers[i] || racers[i] == &racer) continue;
        const int order = Compare(*racers[i], racer);
        if (order < 0 || (order == 0 && i < own)) ++place;
    }
    return place;
}

uint32_t FieldBestLap(RacerRecord* const* racers, uint32_t count) {
    uint32_t best = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (racers[i] && racers[i]->bestLap != 0 && (best == 0 || racers[i]->bestLap < best)) best = racers[i]->bestLap;
    return best;
}

uint32_t FinishedLaps(const RacerRecord& racer, uint32_t raceLaps) {
    // Through the finish, every lap is timed, the last one too (the lap index stops at the last slot).
    if (racer.finished || racer.finishTime != 0) return raceLaps;
    return std::min(raceLaps, racer.lapIndex);
}

uint32_t RacerCount(RacerRecord* const* racers, uint32_t count) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) n += racers[i] ? 1 : 0;
    return n;
}

}  // namespace kes
