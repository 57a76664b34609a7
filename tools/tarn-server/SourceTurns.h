#pragma once
// Requests from one source address take turns: however many connections an address opens, one of its
// requests is at work at a time, so that a few addresses sending costly requests without pause cannot
// crowd everyone else out of the processors. A turn covers the work of making a reply (or one part of
// a long one), not the sending of it.
//
// Requests far larger than any that the servers' limits let a client need (though the protocol allows
// messages of 128 kB) also take turns with the large requests of every other address: reading one
// builds many times its bytes, megabytes for the largest, and one at a time keeps that bounded
// however many addresses send them.
//
// A request waiting for its turn stops waiting as soon as its connection is shut down (the server gave
// it up for a newcomer, or stops): the server wakes the waiting requests whenever it does that, and a
// connection given up must end at once, or the connections ending would hold their threads for as
// long as the requests ahead of them take.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace tarnserver {

class SourceTurns {
public:
    // A game's largest request within the limits (its longest texts, data objects and names) comes
    // to a few kilobytes.
    static constexpr size_t kLargeRequestBytes = 16384;

    class Turn {
    public:
        // `connection`: the handle the request came on (-1: none); its shutdown ends the wait.
        Turn(SourceTurns& turns, uint32_t source, size_t requestBytes = 0, int connection = -1);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // False when the connection was shut down before the turn came: the request is not to be worked on.
        bool Held() const { return sourceHeld_ && (largeHeld_ || !large_); }

    private:
        SourceTurns& turns_;
        const uint32_t source_;
        const bool large_;
        bool sourceHeld_ = false;
        bool largeHeld_ = false;
    };

    // Wakes every waiting request, so that those whose connections were shut down stop waiting.
    void WakeAll();
    // Turns of large requests had so far.
    size_t LargeTurns() const { return largeTurns_.load(); }
    // Requests waiting for a turn now.
    size_t Waiting();
    // Whether a request of the source has its turn now: another of its requests would wait behind it.
    bool Taken(uint32_t source);

private:
    // The sources with a request at work or waiting for their turn; large requests under a key above
    // every address.
    static constexpr uint64_t kLargeRequests = uint64_t{1} << 32;
    struct Source {
        bool working = false;
        size_t waiting = 0;
        std::condition_variable released;
    };
    // False, without the turn, when the connection is shut down first.
    bool Take(uint64_t key, int connection);
    void Give(uint64_t key);
    std::mutex lock_;
    std::map<uint64_t, Source> sources_;
    std::atomic<size_t> largeTurns_{0};
};

}  // namespace tarnserver
