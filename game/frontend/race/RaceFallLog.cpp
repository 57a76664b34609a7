// The event-log lines of riders coming off their bikes, getting back on, coming down from jumps and
// scoring tricks, and of where each racer stands at "go".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "game/frontend/race/Race.h"
#include "game/frontend/race/RaceState.h"
#include "game/world/racer/Racer.h"
#include "platform/sys/EventLog.h"

namespace kes {

namespace {

// Flights at least this long are jumps.
constexpr uint32_t kJumpMs = 400;

struct FallWatch {
    std::array<const RacerRecord*, kMaxRaceRacers> racers{};
    std::array<bool, kMaxRaceRacers> riding{};
    std::array<float, kMaxRaceRacers> score{};
    std::array<uint32_t, kMaxRaceRacers> airMs{};
    // Where each racer stood as the race started (or when first seen in its slot), and the farthest
    // along the ground its bike has been from there since, until "go".
    std::array<Vec3, kMaxRaceRacers> from{};
    std::array<float, kMaxRaceRacers> farthest{};
    uint32_t raceMs = 0;
    bool goLogged = false;
} g_watch;

// The distance along the ground. A bike placed at its start settles onto its wheels, a little up or
// down: that is no move.
float GroundDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// At "go": every racer's place, and how far along the ground its bike was ever moved from where it
// stood as the race started while it waited behind the gate.
void LogRacersAtGo() {
    for (uint32_t k = 0; k < kMaxRaceRacers; ++k) {
        const RacerRecord* r = g_watch.racers[k];
        if (!r || !r->bike) continue;
        const Vec3& at = r->bike->centre;
        char line[128];
        std::snprintf(line, sizeof line, "racer %u kind %d goes %.0f %.0f %.0f %.2f", k, static_cast<int>(r->kind),
                      static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                      static_cast<double>(g_watch.farthest[k]));
        plat::LogEvent(line);
    }
}

void TakeRacer(uint32_t k, const RacerRecord* r) {
    const bool hasBike = r && r->bike;
    g_watch.racers[k] = r;
    g_watch.riding[k] = hasBike && r->bike->riding != 0;
    g_watch.score[k] = hasBike ? r->bike->scoreTarget : 0.0f;
    g_watch.airMs[k] = 0;
    g_watch.from[k] = hasBike ? r->bike->centre : Vec3{};
    g_watch.farthest[k] = 0.0f;
}

}  // namespace

void WatchNewRace() {
    for (uint32_t k = 0; k < kMaxRaceRacers; ++k) TakeRacer(k, g_RaceRacers[k]);
    g_watch.raceMs = 0;
    g_watch.goLogged = false;
}

void LogRacerEvents(uint32_t step) {
    // The clock runs from "go"; a new race (its phase back before "go") starts it again.
    const bool waiting = RacePhase() < kPhaseGo;
    if (waiting) g_watch.raceMs = 0;
    else g_watch.raceMs += step;
    if (waiting) g_watch.goLogged = false;
    for (uint32_t k = 0; k < kMaxRaceRacers; ++k) {
        const RacerRecord* r = g_RaceRacers[k];
        const bool riding = r && r->bike && r->bike->riding != 0;
        // A racer new in its slot is taken as it is, without a line.
        if (r != g_watch.racers[k]) {
            TakeRacer(k, r);
            continue;
        }
        if (!r || !r->bike) continue;
        const Vec3& at = r->bike->centre;
        if (waiting) g_watch.farthest[k] = std::max(g_watch.farthest[k], GroundDistance(at, g_watch.from[k]));
        char line[128];
        // A flight long enough to be a jump (not a hop over a bump) is logged as the bike comes down.
        if (riding && r->bike->contactBits == 0) {
            g_watch.airMs[k] += step;
        } else {
            if (riding && g_watch.airMs[k] >= kJumpMs) {
                std::snprintf(line, sizeof line, "racer %u kind %d lands %u %.0f %.0f %.0f %u", k, static_cast<int>(r->kind),
                              g_watch.raceMs, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                              g_watch.airMs[k]);
                plat::LogEvent(line);
            }
            g_watch.airMs[k] = 0;
        }
        // Only landed tricks raise a bike's score: the points of each, where the bike came down.
        if (r->bike->scoreTarget > g_watch.score[k]) {
            std::snprintf(line, sizeof line, "racer %u kind %d scores %.0f %u %.0f %.0f %.0f", k, static_cast<int>(r->kind),
                          static_cast<double>(r->bike->scoreTarget - g_watch.score[k]), g_watch.raceMs,
                          static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
            plat::LogEvent(line);
        }
        g_watch.score[k] = r->bike->scoreTarget;
        if (riding == g_watch.riding[k]) continue;
        g_watch.riding[k] = riding;
        std::snprintf(line, sizeof line, "racer %u kind %d %s %u %.0f %.0f %.0f", k, static_cast<int>(r->kind),
                      riding ? "rides" : "falls", g_watch.raceMs, static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
        plat::LogEvent(line);
    }
    if (!waiting && !g_watch.goLogged) {
        g_watch.goLogged = true;
        LogRacersAtGo();
    }
}

}  // namespace kes
