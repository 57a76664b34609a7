#pragma once
// Requests from one source address take turns: however many connections an address opens, one of its
// requests is at work at a time, so that a few addresses sending costly requests without pause cannot
// crowd everyone else out of the processors. A turn covers the work of making a reply (or one part of
// a long one), not the sending of it.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace tarnserver {

class SourceTurns {
public:
    class Turn {
    public:
        Turn(SourceTurns& turns, uint32_t source);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        SourceTurns& turns_;
        const uint32_t source_;
    };

private:
    // The sources with a request at work or waiting for their turn.
    struct Source {
        bool working = false;
        size_t waiting = 0;
        std::condition_variable released;
    };
    std::mutex lock_;
    std::map<uint32_t, Source> sources_;
};

}  // namespace tarnserver
