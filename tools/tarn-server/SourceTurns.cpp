#include "tools/tarn-server/SourceTurns.h"

#include <poll.h>

namespace tarnserver {

namespace {

// Whether the connection has been shut down in both directions, or has failed.
bool ShutDown(int connection) {
    if (connection < 0) return false;
    pollfd one{connection, 0, 0};
    return ::poll(&one, 1, 0) == 1 && (one.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

SourceTurns::Turn::Turn(SourceTurns& turns, uint32_t source, size_t requestBytes, int connection)
    : turns_(turns), source_(source), large_(requestBytes > kLargeRequestBytes) {
    // Always the source's turn first, then the large requests' one, so that no two wait on each other.
    sourceHeld_ = turns_.Take(source_, connection);
    if (sourceHeld_ && large_) largeHeld_ = turns_.Take(kLargeRequests, connection);
    if (largeHeld_) ++turns_.largeTurns_;
}

SourceTurns::Turn::~Turn() {
    if (largeHeld_) turns_.Give(kLargeRequests);
    if (sourceHeld_) turns_.Give(source_);
}

bool SourceTurns::Take(uint64_t key, int connection) {
    std::unique_lock<std::mutex> hold(lock_);
    Source& mine = sources_[key];
    ++mine.waiting;
    bool shutDown = false;
    mine.released.wait(hold, [&] { return (shutDown = ShutDown(connection)) || !mine.working; });
    --mine.waiting;
    if (!shutDown) {
        mine.working = true;
        return true;
    }
    // Leaving without the turn: a release meant for this request goes to the next one waiting.
    if (!mine.working) {
        if (mine.waiting)
            mine.released.notify_one();
        else
            sources_.erase(key);
    }
    return false;
}

void SourceTurns::Give(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock_);
    auto mine = sources_.find(key);
    mine->second.working = false;
    if (mine->second.waiting)
        mine->second.released.notify_one();
    else
        sources_.erase(mine);
}

size_t SourceTurns::Waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    size_t waiting = 0;
    for (const auto& [key, source] : sources_) waiting += source.waiting;
    return waiting;
}

bool SourceTurns::Taken(uint32_t source) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto mine = sources_.find(source);
    return mine != sources_.end() && mine->second.working;
}

void SourceTurns::WakeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [key, source] : sources_)
        if (source.waiting) source.released.notify_all();
}

}  // namespace tarnserver
