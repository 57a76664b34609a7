/*
 * Keeps one process-wide stop query. LoadStopRequested asks it and answers false when none is
 * installed.
 */
#include "game/core/loadstop/LoadStop.h"

namespace kes {
namespace {

LoadStopQuery g_query = nullptr;

}  // namespace

LoadStopQuery SetLoadStop(LoadStopQuery query) {
    const LoadStopQuery old = g_query;
    g_query = query;
    return old;
}

bool LoadStopRequested() { return g_query && g_query(); }

}  // namespace kes
