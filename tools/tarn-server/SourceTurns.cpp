#include "tools/tarn-server/SourceTurns.h"

namespace tarnserver {

SourceTurns::Turn::Turn(SourceTurns& turns, uint32_t source) : turns_(turns), source_(source) {
    std::unique_lock<std::mutex> hold(turns_.lock_);
    Source& mine = turns_.sources_[source_];
    ++mine.waiting;
    mine.released.wait(hold, [&] { return !mine.working; });
    --mine.waiting;
    mine.working = true;
}

SourceTurns::Turn::~Turn() {
    std::lock_guard<std::mutex> hold(turns_.lock_);
    auto mine = turns_.sources_.find(source_);
    mine->second.working = false;
    if (mine->second.waiting)
        mine->second.released.notify_one();
    else
        turns_.sources_.erase(mine);
}

}  // namespace tarnserver
