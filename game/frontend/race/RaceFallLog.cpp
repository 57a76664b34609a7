// The event-log lines of riders coming off their bikes, getting back on, coming down from jumps and
// scoring tricks.
#include <array>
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
    uint32_t raceMs = 0;
} g_watch;

}  // namespace

void LogRacerEvents(uint32_t step) {
    // The clock runs from "go"; a new race (its phase back before "go") starts it again.
    if (RacePhase() < kPhaseGo) g_watch.raceMs = 0;
    else g_watch.raceMs += step;
    for (uint32_t k = 0; k < kMaxRaceRacers; ++k) {
        const RacerRecord* r = g_RaceRacers[k];
        const bool riding = r && r->bike && r->bike->riding != 0;
        // A racer new in its slot is taken as it is, without a line.
        if (r != g_watch.racers[k]) {
            g_watch.racers[k] = r;
            g_watch.riding[k] = riding;
            g_watch.score[k] = r && r->bike ? r->bike->scoreTarget : 0.0f;
            g_watch.airMs[k] = 0;
            continue;
        }
        if (!r || !r->bike) continue;
        const Vec3& at = r->bike->centre;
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
}

}  // namespace kes
