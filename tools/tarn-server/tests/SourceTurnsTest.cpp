// Requests taking turns: one at a time per address, and one large request at a time among every
// address, while ordinary requests of different addresses go on side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

// Four requests arrive together; each, once at work, waits (bounded) for all four to have been at work
// together. Those allowed together all get there; those that take turns never overlap.
TEST_P(SourceTurnsAtOnce, OnlyAllowedRequestsWorkTogether) {
    const TurnCase& c = GetParam();
    constexpr int kRequests = 4;
    SourceTurns turns;
    std::atomic<int> working{0}, most{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.emplace_back([&, i] {
            SourceTurns::Turn turn(turns, c.sameAddress ? 0x7F000002u : 0x7F000002u + i, c.requestBytes);
            const int now = ++working;
            int seen = most.load();
            while (seen < now && !most.compare_exchange_weak(seen, now)) {
            }
            // Long enough for the others to join it when they may.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.mostAtOnce > 1 ? 5000 : 50);
            while (most.load() < kRequests && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --working;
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

}  // namespace
