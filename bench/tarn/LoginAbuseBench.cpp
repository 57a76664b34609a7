// The tarn-server program's login role under a flood of failed logins, each client speaking from an
// address of its own in 127.0.0.0/8.
//   tarn.failed_logins_rss_mb
//       the server's resident memory after 2,000 failed logins for unknown users whose names are as
//       long as a login's may be (255 characters; longer ones are refused unread), from 100 addresses
//       (20 each, their limit)
//   tarn.failed_logins_rss_growth_mb
//       how much that resident memory grew over the flood (goal: a few MB; the records of failures
//       are bounded in count and size whatever the names)
//   tarn.login_flood_fresh_taken / tarn.login_flood_fresh
//       after failed logins from more addresses than the server keeps records of (4,096 addresses
//       fail once each with made-up names, then 8,000 more fail until refused, at most 4 times each),
//       alice's right password at the first try from 50 addresses never seen before: the logins
//       taken (goal: at least 49 of 50)
//   tarn.login_flood_recorded_taken / tarn.login_flood_recorded
//       the same from 20 of the addresses that failed once (goal: 20 of 20)
//   tarn.login_flood_guesses_at_alice
//       then wrong passwords for alice from 100 more fresh addresses: those tried before the server
//       refused them (goal: 50, her limit from addresses she has not logged in from)
// The flood must leave a real login from another address working; the figures are not printed
// otherwise. With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/identity/LoginMessages.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/AuthServer.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"
#include "tools/tarn-server/tests/OnClients.h"

namespace {

using TarnIdentity::Bytes;

using tarnbench::LoginStatus;
using tarnserver::OnClients;

struct FloodFigures {
    double resident = -1;
    double growth = -1;
};

FloodFigures MeasureFlood() {
    tarnserver::ServerKeys keys;
    if (!keys.Load(tarnbench::KeyFolder())) return {};
    const tarnbench::TarnServerProgram server({"--account", "carol:pass"});
    if (!server.Started()) return {};
    const uint16_t port = server.LoginPort();
    // One failed login first, so that the server's own start-up allocations are behind the baseline.
    if (LoginStatus(port, "127.0.7.200", tarnbench::LoginRequest(keys, u"nobody", u"x")) != -1) return {};
    const double before = server.MemoryMb("VmRSS");
    std::u16string name(tarnserver::kLongestLoginText, u'x');
    for (int i = 0; i < 2000; ++i) {
        for (int k = 0; k < 4; ++k) name[k] = static_cast<char16_t>(u'a' + (i >> (4 * k)) % 16);
        const std::string source = "127.0.7." + std::to_string(1 + i % 100);
        if (LoginStatus(port, source, tarnbench::LoginRequest(keys, name, u"guess")) != -1) {
            std::fprintf(stderr, "failed login %d was not answered as one\n", i);
            return {};
        }
    }
    FloodFigures figures;
    figures.resident = server.MemoryMb("VmRSS");
    figures.growth = figures.resident - before;
    if (LoginStatus(port, "127.0.7.201", tarnbench::LoginRequest(keys, u"carol", u"pass")) != 0) {
        std::fprintf(stderr, "a real login failed after the flood\n");
        return {};
    }
    return figures;
}

struct LoginFloodFigures {
    int fresh = 0, freshTaken = 0, recorded = 0, recordedTaken = 0, guesses = -1;
};

std::string FloodAddress(int i) {
    return "127." + std::to_string(20 + i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
           std::to_string(1 + i % 250);
}

LoginFloodFigures LoginFlood() {
    tarnserver::ServerKeys keys;
    if (!keys.Load(tarnbench::KeyFolder())) return {};
    const tarnbench::TarnServerProgram server({"--account", "alice:right"});
    if (!server.Started()) return {};
    const uint16_t port = server.LoginPort();
    auto madeUp = [](int i, int k) {
        return u"nobody " + std::u16string{char16_t(u'A' + k), char16_t(1 + i % 60000), char16_t(1 + i / 60000)};
    };
    constexpr int kOnce = 4096, kMore = 8000;
    // The keys' random numbers are made one request at a time.
    std::mutex sealing;
    auto request = [&](const std::u16string& user, const std::u16string& password) {
        std::lock_guard<std::mutex> hold(sealing);
        return tarnbench::LoginRequest(keys, user, password);
    };
    std::atomic<int> unanswered{0};
    OnClients(kOnce, [&](int i) {
        unanswered += LoginStatus(port, FloodAddress(i), request(madeUp(i, 0), u"x")) != -1;
    });
    OnClients(kMore, [&](int i) {
        for (int k = 0; k < 4; ++k) {
            const int status = LoginStatus(port, FloodAddress(kOnce + i), request(madeUp(i, k), u"x"));
            if (status != -1) {
                unanswered += status != -1502;
                break;
            }
        }
    });
    if (unanswered) std::fprintf(stderr, "%d failed logins were not answered as failures\n", unanswered.load());
    LoginFloodFigures figures;
    for (int i = 0; i < 50; ++i, ++figures.fresh)
        figures.freshTaken += LoginStatus(port, FloodAddress(kOnce + kMore + i), tarnbench::LoginRequest(keys, u"alice", u"right")) == 0;
    for (int i = 0; i < 20; ++i, ++figures.recorded)
        figures.recordedTaken += LoginStatus(port, FloodAddress(i * 200), tarnbench::LoginRequest(keys, u"alice", u"right")) == 0;
    figures.guesses = 0;
    for (int i = 0; i < 100; ++i)
        figures.guesses +=
            LoginStatus(port, FloodAddress(kOnce + kMore + 50 + i), tarnbench::LoginRequest(keys, u"alice", u"wrong")) == -1;
    return figures;
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const FloodFigures flood = MeasureFlood();
    if (flood.resident < 0) return 1;
    std::printf("tarn.failed_logins_rss_mb: %.1f\n", flood.resident);
    std::printf("tarn.failed_logins_rss_growth_mb: %.1f\n", flood.growth);
    std::fflush(stdout);
    const LoginFloodFigures logins = LoginFlood();
    if (logins.guesses < 0) return 1;
    std::printf("tarn.login_flood_fresh_taken: %d\n", logins.freshTaken);
    std::printf("tarn.login_flood_fresh: %d\n", logins.fresh);
    std::printf("tarn.login_flood_recorded_taken: %d\n", logins.recordedTaken);
    std::printf("tarn.login_flood_recorded: %d\n", logins.recorded);
    std::printf("tarn.login_flood_guesses_at_alice: %d\n", logins.guesses);
    return 0;
}

void BM_FailedLoginFlood(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MeasureFlood().growth);
}
BENCHMARK(BM_FailedLoginFlood)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LoginFloodFromManyAddresses(benchmark::State& state) {
    for (auto _ : state) {
        const LoginFloodFigures figures = LoginFlood();
        state.counters["fresh_taken"] = figures.freshTaken;
        state.counters["recorded_taken"] = figures.recordedTaken;
        state.counters["guesses_at_alice"] = figures.guesses;
    }
}
BENCHMARK(BM_LoginFloodFromManyAddresses)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
