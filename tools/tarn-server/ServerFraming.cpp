/*
 * Reads and writes whole length-prefixed messages on a blocking socket. ReadFramed first waits up
 * to the idle time-out for the next message to start. It then reads the 4-byte prefix and the body
 * under one shared read deadline, calling WaitReadable before every recv so that a peer that
 * stalls mid-message is dropped once the deadline passes. WriteFramed builds the prefix and the
 * body into one buffer and sends it in a single call, either through the server or directly.
 */
#include "tools/tarn-server/ServerFraming.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "Tarn/api/TMsgSocket.h"
#include "tools/loopback/LoopbackServer.h"

namespace tarnserver {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until the handle has something to read (or has closed) by the deadline; none: no limit.
bool WaitReadable(int handle, bool limited, SteadyClock::time_point deadline) {
    for (;;) {
        int wait = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) return false;
            // The wait is capped at 1,000,000 ms so it fits poll's int argument; after each wake
            // the loop works out the time left again.
            wait = static_cast<int>(std::min<long long>(left.count(), 1000000));
        }
        pollfd one{handle, POLLIN, 0};
        const int ready = ::poll(&one, 1, wait);
        if (ready > 0) return true;
        // EINTR goes round again. A poll that times out returns 0 and also loops, and the next
        // pass then returns false because no time is left.
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Reads exactly `length` bytes, appending them, by the deadline.
bool ReadAppend(int handle, std::vector<uint8_t>& out, size_t length, bool limited, SteadyClock::time_point deadline) {
    uint8_t chunk[16384];
    while (length > 0) {
        if (!WaitReadable(handle, limited, deadline)) return false;
        const ssize_t n = ::recv(handle, chunk, std::min(length, sizeof chunk), 0);
        // EAGAIN goes back to WaitReadable rather than failing. An n of 0 means the peer closed
        // the connection.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        out.insert(out.end(), chunk, chunk + n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadFramed(int handle, std::vector<uint8_t>& body, const ConnectionPolicy& policy) {
    const auto now = SteadyClock::now();
    if (policy.idleTimeoutMs > 0 &&
        !WaitReadable(handle, true, now + std::chrono::milliseconds(policy.idleTimeoutMs)))
        return false;
    const bool limited = policy.readTimeoutMs > 0;
    // The deadline is taken after the idle wait, so the read time-out runs from the message's
    // first byte.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(policy.readTimeoutMs, 0));
    std::vector<uint8_t> prefix;
    if (!ReadAppend(handle, prefix, 4, limited, deadline)) return false;
    // The library's rule turns the prefix into a body length. A negative result means the stream
    // cannot go on.
    const long length = TarnAPI::TMsgSocket::BodyLengthFor(4, prefix.data());
    if (length < 0) return false;
    body.clear();
    return ReadAppend(handle, body, static_cast<size_t>(length), limited, deadline);
}

void ApplySendTimeout(int handle, const ConnectionPolicy& policy) {
    if (policy.readTimeoutMs <= 0) return;
    // For example, 10000 ms gives {10, 0} and 2500 ms gives {2, 500000}.
    timeval limit{policy.readTimeoutMs / 1000, (policy.readTimeoutMs % 1000) * 1000};
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool WriteFramed(int handle, const std::vector<uint8_t>& body, tools::LoopbackServer* server) {
    // The total counts the prefix itself: a 6-byte body gives 10, written little-endian as 0A 00
    // 00 00.
    const uint32_t total = static_cast<uint32_t>(body.size()) + 4;
    std::vector<uint8_t> whole(body.size() + 4);
    for (int i = 0; i < 4; ++i) whole[i] = static_cast<uint8_t>(total >> (8 * i));
    std::copy(body.begin(), body.end(), whole.begin() + 4);
    return server ? server->Send(handle, whole.data(), whole.size())
                  : tools::LoopbackServer::WriteAll(handle, whole.data(), whole.size());
}

}  // namespace tarnserver
