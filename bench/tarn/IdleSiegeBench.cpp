// The tarn-server program while idle connections try to hold every place it has (128 on each port),
// each holder speaking from an address of its own in 127.0.0.0/8:
//   tarn.idle_siege_directory_*   128 addresses hold one connection each to the directory
//   tarn.idle_siege_login_*       256 addresses try to hold two each to the login role
// A holder says nothing but one small request shortly before the server's silence limit would close
// its connection, and connects again at once whenever the server drops it, as an attacker would. Each
// siege lasts 2 minutes (GRAVELON_SIEGE_SECONDS shortens it for a quick check; the figures printed by
// default are for 2 minutes). Meanwhile, every 2 s a newcomer from an address never seen before
// connects and asks for something real:
//   ..._newcomer_median_ms / ..._newcomer_worst_ms
//       from its connect to its complete reply, over the newcomers served
//   ..._newcomers_unserved
//       newcomers refused, dropped, or without a reply after 10 s
//       (goal: every newcomer served within 2 s: none unserved, the worst under 2000 ms)
//   ..._searches_found / ..._searches
//       a game hosted on the directory before the siege keeps itself listed by the game's own
//       renewals, while another game runs the game's own online search over and over: the searches
//       that listed the hosted game, of those made (goal: all of them)
//   ..._reconnects
//       connections the holders made again after the server had dropped one of theirs
// With --figures prints the figures; otherwise runs as Google Benchmark.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/identity/LoginMessages.h"
#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/SiegeProbes.h"
#include "bench/tarn/TarnServerProgram.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/ServerFraming.h"

namespace {

using tarnbench::AddressOf;
using tarnbench::HostedGameSearch;
using tarnbench::Newcomer;
using Clock = std::chrono::steady_clock;
using Body = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The server's silence limit by default; holders speak again a little before it.
constexpr auto kSilenceLimit = 60s;
constexpr auto kNewcomerEvery = 2s;

std::chrono::seconds SiegeLength() {
    const char* text = std::getenv("GRAVELON_SIEGE_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 120);
}

// Connections held from many addresses by one thread: each renewed with `renewal` a random while
// before the silence limit, and made again at once when the server drops it.
class IdleHolders {
public:
    IdleHolders(uint16_t port, int addresses, int perAddress, Body renewal)
        : port_(port), renewal_(std::move(renewal)) {
        for (int i = 0; i < addresses; ++i)
            for (int k = 0; k < perAddress; ++k) holders_.push_back({AddressOf(2, i)});
        thread_ = std::thread([this] { Run(); });
    }
    ~IdleHolders() {
        stop_ = true;
        thread_.join();
        for (Holder& holder : holders_)
            if (holder.handle >= 0) ::close(holder.handle);
    }
    size_t Held() const { return held_; }
    size_t Reconnects() const { return reconnects_; }

private:
    struct Holder {
        std::string source;
        int handle = -1;
        bool connecting = false;
        bool everHeld = false;
        Clock::time_point renewAt{};
    };

    Clock::time_point NextRenewal(Clock::time_point now) {
        // From 15 to 5 s before the limit, so that the holders do not all speak at once.
        const auto earliest = std::chrono::duration_cast<std::chrono::milliseconds>(kSilenceLimit - 15s);
        std::uniform_int_distribution<long> ms(earliest.count(), earliest.count() + 10000);
        return now + std::chrono::milliseconds(ms(random_));
    }

    void Drop(Holder& holder) {
        ::close(holder.handle);
        holder.handle = -1;
    }

    void Run() {
        std::vector<pollfd> polled;
        std::vector<Holder*> owners;
        while (!stop_) {
            for (Holder& holder : holders_) {
                if (holder.handle >= 0) continue;
                holder.handle = tools::LoopbackServer::ConnectFrom(holder.source.c_str(), port_, true);
                holder.connecting = holder.handle >= 0;
                if (holder.everHeld && holder.handle >= 0) ++reconnects_;
            }
            polled.clear();
            owners.clear();
            Clock::time_point soonest = Clock::now() + 100ms;
            size_t held = 0;
            for (Holder& holder : holders_) {
                if (holder.handle < 0) continue;
                polled.push_back({holder.handle, static_cast<short>(holder.connecting ? POLLOUT : POLLIN), 0});
                owners.push_back(&holder);
                if (!holder.connecting) {
                    ++held;
                    soonest = std::min(soonest, holder.renewAt);
                }
            }
            held_ = held;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now());
            if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait.count(), 0))) < 0)
                continue;
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < polled.size(); ++i) {
                Holder& holder = *owners[i];
                if (holder.connecting) {
                    if (!polled[i].revents) continue;
                    if (!tarnbench::ConnectionMade(holder.handle)) {
                        Drop(holder);
                        continue;
                    }
                    holder.connecting = false;
                    holder.everHeld = true;
                    holder.renewAt = NextRenewal(now);
                    continue;
                }
                if (polled[i].revents) {
                    // Replies to renewals are read and forgotten; the end of the stream is a drop.
                    char sink[4096];
                    ssize_t n;
                    while ((n = ::recv(holder.handle, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                    }
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        Drop(holder);
                        continue;
                    }
                }
                if (holder.renewAt <= now) {
                    tarnserver::WriteFramed(holder.handle, renewal_);
                    holder.renewAt = NextRenewal(now);
                }
            }
        }
    }

    const uint16_t port_;
    const Body renewal_;
    std::vector<Holder> holders_;
    std::mt19937 random_{20261214};
    std::atomic<size_t> held_{0};
    std::atomic<size_t> reconnects_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct SiegeFigures {
    double medianMs = -1, worstMs = -1;
    int unserved = 0, searches = 0, found = 0;
    size_t reconnects = 0;
};

SiegeFigures Besiege(bool login, int addresses, int perAddress) {
    tarnbench::TarnServerProgram server;
    if (!server.Started()) {
        std::fprintf(stderr, "tarn-server did not start\n");
        return {};
    }
    HostedGameSearch game(server.DirectoryPort());
    if (!game.Host()) {
        std::fprintf(stderr, "the hosted game was never found, even before the siege\n");
        return {};
    }
    const uint16_t port = login ? server.LoginPort() : server.DirectoryPort();
    // The holders' small request, answered at once; the newcomers' asks for something real.
    TarnMsg::SMsgDirG2GetNumEntities count;
    count.AddRequest(u"/Gravelon/Dir_1", 1);
    const uint8_t* packed = count.Pack();
    const Body countRequest(packed, packed + count.GetDataLen());
    const Body renewal = login ? TarnIdentity::Header(TarnIdentity::kLoginRequest) : countRequest;
    const Body request = login ? TarnIdentity::Header(TarnIdentity::kKeyBlockRequest) : countRequest;
    const size_t typeAt = login ? 4 : 3;
    const uint8_t replyType = login ? TarnIdentity::kKeyBlockReply : TarnMsg::SMsgDirG2GetNumEntitiesReply::kType;

    IdleHolders holders(port, addresses, perAddress, renewal);
    const auto settle = Clock::now() + 30s;
    while (holders.Held() < 128 && Clock::now() < settle) std::this_thread::sleep_for(100ms);
    if (holders.Held() < 128) {
        std::fprintf(stderr, "the holders never held every place (%zu)\n", holders.Held());
        return {};
    }
    std::atomic<bool> stop{false};
    std::thread searching([&] { game.Run(stop); });
    SiegeFigures figures;
    std::vector<double> times;
    const auto end = Clock::now() + SiegeLength();
    for (int i = 0; Clock::now() < end; ++i) {
        const auto next = Clock::now() + kNewcomerEvery;
        const double ms = Newcomer(AddressOf(3, i), port, request, typeAt, replyType);
        if (ms < 0)
            ++figures.unserved;
        else
            times.push_back(ms);
        std::this_thread::sleep_until(next);
    }
    stop = true;
    searching.join();
    figures.searches = game.Searches();
    figures.found = game.Found();
    figures.reconnects = holders.Reconnects();
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        figures.medianMs = times[times.size() / 2];
        figures.worstMs = times.back();
    }
    return figures;
}

void Print(const char* role, const SiegeFigures& figures) {
    std::printf("tarn.idle_siege_%s_newcomer_median_ms: %.2f\n", role, figures.medianMs);
    std::printf("tarn.idle_siege_%s_newcomer_worst_ms: %.2f\n", role, figures.worstMs);
    std::printf("tarn.idle_siege_%s_newcomers_unserved: %d\n", role, figures.unserved);
    std::printf("tarn.idle_siege_%s_searches_found: %d\n", role, figures.found);
    std::printf("tarn.idle_siege_%s_searches: %d\n", role, figures.searches);
    std::printf("tarn.idle_siege_%s_reconnects: %zu\n", role, figures.reconnects);
    std::fflush(stdout);
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const SiegeFigures directory = Besiege(false, 128, 1);
    if (directory.searches == 0) return 1;
    Print("directory", directory);
    const SiegeFigures login = Besiege(true, 256, 2);
    if (login.searches == 0) return 1;
    Print("login", login);
    return 0;
}

void BM_IdleSiegeOfTheDirectory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Besiege(false, 128, 1).worstMs);
}
BENCHMARK(BM_IdleSiegeOfTheDirectory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IdleSiegeOfTheLogin(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Besiege(true, 256, 2).worstMs);
}
BENCHMARK(BM_IdleSiegeOfTheLogin)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
