// The event-log lines of riders coming off their bikes and getting back on.
#include <array>
#include <cstdio>

#include "game/frontend/race/Race.h"
#include "game/frontend/race/RaceState.h"
#include "game/world/racer/Racer.h"
#include "platform/sys/EventLog.h"

namespace kes {

namespace {

struct FallWatch {
    std::array<const RacerRecord*, kMaxRaceRacers> racers{};
    std::array<bool, kMaxRaceRacers> riding{};
    uint32_t raceMs = 0;
} g_watch;

}  // namespace

void LogRacerFalls(uint32_t step) {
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
            continue;
        }
        if (!r || !r->bike || riding == g_watch.riding[k]) continue;
        g_watch.riding[k] = riding;
        const Vec3& at = r->bike->centre;
        char line[128];
        std::snprintf(line, sizeof line, "racer %u kind %d %s %u %.0f %.0f %.0f", k, static_cast<int>(r->kind),
                      riding ? "rides" : "falls", g_watch.raceMs, static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
        plat::LogEvent(line);
    }
}

}  // namespace kes
