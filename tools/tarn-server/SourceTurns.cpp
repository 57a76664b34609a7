#include "tools/tarn-server/SourceTurns.h"

namespace tarnserver {

SourceTurns::Turn::Turn(SourceTurns& turns, uint32_t source, size_t requestBytes)
    : turns_(turns), source_(source), large_(requestBytes > kLargeRequestBytes) {
    // Always the source's turn first, then the large requests' one, so that no two wait on each other.
    turns_.Take(source_);
    if (large_) turns_.Take(kLargeRequests);
}

SourceTurns::Turn::~Turn() {
    if (large_) turns_.Give(kLargeRequests);
    turns_.Give(source_);
}

void SourceTurns::Take(uint64_t key) {
    std::unique_lock<std::mutex> hold(lock_);
    Source& mine = sources_[key];
    ++mine.waiting;
    mine.released.wait(hold, [&] { return !mine.working; });
    --mine.waiting;
    mine.working = true;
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

}  // namespace tarnserver
