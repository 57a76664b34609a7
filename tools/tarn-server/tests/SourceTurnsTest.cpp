// Requests taking turns: one at a time per address, and one large request at a time among every
// address, while ordinary requests of different addresses go on side by side.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/DirectoryServer.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/SourceTurns.h"

namespace {

using tarnserver::SourceTurns;

struct TurnCase {
    const char* what;
    bool sameAddress;
    size_t requestBytes;
    int mostAtOnce;  // requests at work together at most: all four, or one
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.what; }

class SourceTurnsAtOnce : public ::testing::TestWithParam<TurnCase> {};

// Four requests arrive together; each, once at work, stays at work until all four have been at work
// together or every other request not yet done waits for its turn (none of those can join it then).
// Those allowed together all get there; those that take turns never overlap.
TEST_P(SourceTurnsAtOnce, OnlyAllowedRequestsWorkTogether) {
    const TurnCase& c = GetParam();
    constexpr int kRequests = 4;
    SourceTurns turns;
    std::atomic<int> working{0}, most{0}, done{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.emplace_back([&, i] {
            SourceTurns::Turn turn(turns, c.sameAddress ? 0x7F000002u : 0x7F000002u + i, c.requestBytes);
            const int now = ++working;
            int seen = most.load();
            while (seen < now && !most.compare_exchange_weak(seen, now)) {
            }
            const auto othersWait = [&] {
                return static_cast<int>(turns.Waiting()) + done.load() + 1 >= kRequests;
            };
            // Bounded, for a fault that lets neither happen.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (most.load() < kRequests && !othersWait() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --working;
            ++done;
        });
    }
    for (std::thread& request : requests) request.join();
    EXPECT_EQ(most.load(), c.mostAtOnce);
}

INSTANTIATE_TEST_SUITE_P(
    SourceTurns, SourceTurnsAtOnce,
    ::testing::Values(
        TurnCase{"OrdinaryRequestsOfDifferentAddressesWorkTogether", false, 200, 4},
        TurnCase{"RequestsOfOneAddressTakeTurns", true, 200, 1},
        TurnCase{"LargeRequestsOfDifferentAddressesTakeTurns", false, SourceTurns::kLargeRequestBytes + 1, 1},
        TurnCase{"ARequestAtTheLargeSizeIsOrdinary", false, SourceTurns::kLargeRequestBytes, 4}),
    [](const ::testing::TestParamInfo<TurnCase>& param) { return std::string(param.param.what); });

// A request waiting for its turn, of its address or of the large requests, stops waiting once its
// connection is shut down and the waiting are woken, as when the server gives it up for a newcomer;
// the turns go on working for the others.
TEST(SourceTurns, AWaitingRequestOfAConnectionShutDownStopsWaiting) {
    for (const size_t requestBytes : {size_t{200}, SourceTurns::kLargeRequestBytes + 1}) {
        SCOPED_TRACE(requestBytes);
        SourceTurns turns;
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::atomic<int> held{-1};
        auto holder = std::make_unique<SourceTurns::Turn>(turns, 0x7F000002u, requestBytes);
        // The same address, or for a large request another one: either way it must wait.
        const uint32_t waiterSource = requestBytes > SourceTurns::kLargeRequestBytes ? 0x7F000003u : 0x7F000002u;
        std::thread waiter([&] {
            SourceTurns::Turn turn(turns, waiterSource, requestBytes, pair[0]);
            held = turn.Held();
        });
        for (int waits = 0; turns.Waiting() == 0 && held.load() < 0 && waits < 5000; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(turns.Waiting(), 1u);
        EXPECT_EQ(held.load(), -1) << "it did not wait";
        ::shutdown(pair[0], SHUT_RDWR);
        turns.WakeAll();
        for (int waits = 0; held.load() < 0 && waits < 5000; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(held.load(), 0) << "it went on waiting, or had the turn of a request still at work";
        holder.reset();
        waiter.join();
        // The turns are free again.
        SourceTurns::Turn next(turns, waiterSource, requestBytes);
        EXPECT_TRUE(next.Held());
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A server whose requests wait for the large requests' turn, wired as the tarn servers are: while the
// turn is held elsewhere, each newcomer gives up a waiting connection, and that connection's handler
// ends at once, so that newcomers three times the cap are all let in; once the turn is free, the last
// ones are served.
TEST(SourceTurns, ConnectionsGivenUpWhileWaitingForTheirTurnEndAtOnce) {
    SourceTurns turns;
    std::mutex lock;
    std::condition_variable changed;
    size_t waiting = 0, ended = 0;
    tools::LoopbackServer* self = nullptr;
    tools::LoopbackServer server([&](int handle) {
        char byte;
        if (tools::LoopbackServer::ReadExactly(handle, &byte, 1)) {
            const tools::LoopbackServer::Answering answering(*self, handle);  // as the servers answer
            {
                std::lock_guard<std::mutex> hold(lock);
                ++waiting;
                changed.notify_all();
            }
            // Every request large, from an address of its own: they wait for the large requests' turn.
            SourceTurns::Turn turn(turns, static_cast<uint32_t>(handle), SourceTurns::kLargeRequestBytes + 1, handle);
            if (turn.Held()) tools::LoopbackServer::WriteAll(handle, &byte, 1);
        }
        std::lock_guard<std::mutex> hold(lock);
        ++ended;
        changed.notify_all();
    });
    self = &server;
    ASSERT_TRUE(server.Ok());
    server.SetConnectionCaps(2, 0);
    server.SetGiveUpListener([&] { turns.WakeAll(); });
    auto waitFor = [&](auto state) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), state);
    };

    auto held = std::make_unique<SourceTurns::Turn>(turns, 0x7F000001u, SourceTurns::kLargeRequestBytes + 1);
    std::vector<int> handles;
    for (size_t n = 1; n <= 8; ++n) {
        handles.push_back(tools::LoopbackServer::ConnectFrom(("127.0.11." + std::to_string(n)).c_str(), server.Port()));
        ASSERT_GE(handles.back(), 0);
        ASSERT_TRUE(tools::LoopbackServer::WriteAll(handles.back(), "r", 1));
        ASSERT_TRUE(waitFor([&] { return waiting == n; })) << "connection " << n << " was not let in";
        ASSERT_TRUE(waitFor([&] { return ended == std::max<size_t>(n, 2) - 2; }))
            << "a connection given up went on waiting, after connection " << n;
    }
    held.reset();
    for (size_t last : {6, 7}) {
        pollfd one{handles[last], POLLIN, 0};
        char echoed = 0;
        EXPECT_TRUE(::poll(&one, 1, 10000) == 1 && ::recv(handles[last], &echoed, 1, 0) == 1 && echoed == 'r')
            << "connection " << last + 1 << " was not served";
    }
    server.Stop();
    for (int handle : handles) ::close(handle);
}

// The directory server takes the large requests' shared turn for a request over the large size, and
// only for one.
TEST(SourceTurns, TheDirectoryServerTakesTheLargeTurnByTheRequestsSize) {
    tarnserver::DirectoryStore store;
    tarnserver::DirectoryServer server(store);
    ASSERT_TRUE(server.Ok());
    const int handle = tools::LoopbackServer::ConnectFrom("127.0.0.1", server.Port());
    ASSERT_GE(handle, 0);
    tarnserver::ConnectionPolicy wait;
    wait.idleTimeoutMs = wait.readTimeoutMs = 10000;
    size_t expected = 0;
    // Each a listing request padded to the size, which the server answers as a bad request.
    for (const size_t bytes : {size_t{200}, SourceTurns::kLargeRequestBytes, SourceTurns::kLargeRequestBytes + 1,
                               size_t{120000}}) {
        SCOPED_TRACE(bytes);
        std::vector<uint8_t> request(bytes, 0);
        request[0] = 5;
        request[1] = 2;
        request[3] = 102;
        std::vector<uint8_t> reply;
        ASSERT_TRUE(tarnserver::WriteFramed(handle, request));
        ASSERT_TRUE(tarnserver::ReadFramed(handle, reply, wait));
        expected += bytes > SourceTurns::kLargeRequestBytes;
        EXPECT_EQ(server.LargeRequestTurns(), expected);
    }
    ::close(handle);
}

}  // namespace
