// The tarn-server program while clients send listings that ask for thousands of
// data types, each client speaking from an address of its own in 127.0.0.0/8:
//   tarn.listing_flood_16383_rss_mb / tarn.listing_flood_131064_rss_mb
//       the server's peak resident memory (VmHWM) while 128 addresses, one
//       connection each, send listings of 16,383 bytes (5,447 two-byte types)
//       for 60 s, each connection ended and made again after every reply; then
//       a fresh server the same way with listings of 131,064 bytes, the largest
//       message (goal: under 96 MB each)
//   tarn.listing_flood_16383_answered / tarn.listing_flood_131064_answered
//       the listings answered, to show how hard they pressed
//   tarn.listing_siege_newcomers_served / tarn.listing_siege_newcomers
//       while 10 addresses hold 16 connections each (160, more than the
//       server's 128) sending the largest listings and connecting again at once
//       whenever the server drops one, for 45 s: every 2 s a newcomer from an
//       address never seen before asks for a count, and is served when its
//       reply comes within 10 s (goal: at least 9 in 10 served)
//   tarn.listing_siege_searches_found / tarn.listing_siege_searches
//       meanwhile a game hosted on the directory keeps itself listed, and
//       another game runs the game's own online search over and over: the
//       searches that listed the hosted game (goal: all)
// GRAVELON_FLOOD_SECONDS and GRAVELON_SIEGE_SECONDS shorten the floods and the
// siege for a quick check; the figures printed by default are for 60 s and 45
// s. With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/FloodClients.h"
#include "bench/tarn/SiegeProbes.h"
#include "bench/tarn/TarnServerProgram.h"

namespace {

using Body = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

std::chrono::seconds SecondsFrom(const char *variable, int otherwise) {
  const char *text = std::getenv(variable);
  const int seconds = text ? std::atoi(text) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : otherwise);
}

// Clients flooding one port from `addresses` addresses of group `group`,
// `perAddress` connections each, until the object is destroyed.
class Flooders {
public:
  Flooders(uint16_t port, int group, int addresses, int perAddress,
           const Body &listing, bool reconnectEach)
      : requests_{listing} {
    for (int address = 0; address < addresses; ++address)
      for (int k = 0; k < perAddress; ++k)
        clients_.emplace_back(tarnbench::Flood,
                              tarnbench::AddressOf(group, address), port,
                              std::cref(requests_), true, reconnectEach,
                              std::cref(stop_), std::ref(answered_));
  }
  ~Flooders() { Stop(); }
  long Stop() {
    stop_ = true;
    for (std::thread &client : clients_)
      if (client.joinable())
        client.join();
    return answered_;
  }

private:
  const std::vector<Body> requests_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0};
  std::vector<std::thread> clients_;
};

struct FloodFigures {
  double peakMb = -1;
  long answered = 0;
};

// 128 addresses x 1 sending listings of at most `bytes`, reconnecting after
// each reply.
FloodFigures FloodWithListings(size_t bytes) {
  tarnbench::TarnServerProgram server;
  if (!server.Started())
    return {};
  const Body listing = tarnbench::ListingOfAtMost(bytes);
  if (listing.size() != bytes)
    std::fprintf(stderr, "the listing holds %zu bytes, not %zu\n",
                 listing.size(), bytes);
  Flooders flooders(server.DirectoryPort(), 6, 128, 1, listing, true);
  std::this_thread::sleep_for(SecondsFrom("GRAVELON_FLOOD_SECONDS", 60));
  FloodFigures figures;
  figures.answered = flooders.Stop();
  figures.peakMb = server.MemoryMb("VmHWM");
  return figures;
}

struct SiegeFigures {
  int newcomers = 0, served = 0, searches = 0, found = 0;
};

SiegeFigures SiegeWithLargestListings() {
  tarnbench::TarnServerProgram server;
  if (!server.Started())
    return {};
  tarnbench::HostedGameSearch game(server.DirectoryPort());
  if (!game.Host()) {
    std::fprintf(stderr,
                 "the hosted game was never found, even before the siege\n");
    return {};
  }
  TarnMsg::SMsgDirG2GetNumEntities count;
  count.AddRequest(u"/Gravelon/Dir_1", 1);
  const Body request = tarnbench::Packed(count);

  Flooders flooders(server.DirectoryPort(), 7, 10, 16,
                    tarnbench::ListingOfAtMost(TarnMsg::kMaxMessageLength),
                    false);
  std::atomic<bool> stop{false};
  std::thread searching([&] { game.Run(stop); });
  SiegeFigures figures;
  const auto end = Clock::now() + SecondsFrom("GRAVELON_SIEGE_SECONDS", 45);
  for (int i = 0; Clock::now() < end; ++i) {
    const auto next = Clock::now() + std::chrono::seconds(2);
    ++figures.newcomers;
    figures.served +=
        tarnbench::Newcomer(tarnbench::AddressOf(8, i), server.DirectoryPort(),
                            request, 3,
                            TarnMsg::SMsgDirG2GetNumEntitiesReply::kType) >= 0;
    std::this_thread::sleep_until(next);
  }
  stop = true;
  searching.join();
  flooders.Stop();
  figures.searches = game.Searches();
  figures.found = game.Found();
  return figures;
}

int Figures() {
  signal(SIGPIPE, SIG_IGN);
  for (const size_t bytes :
       {size_t{16383}, size_t{TarnMsg::kMaxMessageLength - 4}}) {
    const FloodFigures flood = FloodWithListings(bytes);
    if (flood.peakMb < 0 || flood.answered == 0) {
      std::fprintf(stderr, "the flood of %zu-byte listings was not answered\n",
                   bytes);
      return 1;
    }
    std::printf("tarn.listing_flood_%zu_rss_mb: %.1f\n", bytes, flood.peakMb);
    std::printf("tarn.listing_flood_%zu_answered: %ld\n", bytes,
                flood.answered);
    std::fflush(stdout);
  }
  const SiegeFigures siege = SiegeWithLargestListings();
  if (siege.searches == 0)
    return 1;
  std::printf("tarn.listing_siege_newcomers_served: %d\n", siege.served);
  std::printf("tarn.listing_siege_newcomers: %d\n", siege.newcomers);
  std::printf("tarn.listing_siege_searches_found: %d\n", siege.found);
  std::printf("tarn.listing_siege_searches: %d\n", siege.searches);
  return 0;
}

void BM_ListingFlood(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        FloodWithListings(static_cast<size_t>(state.range(0))).peakMb);
}
BENCHMARK(BM_ListingFlood)
    ->Arg(16383)
    ->Arg(TarnMsg::kMaxMessageLength - 4)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_ListingSiege(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(SiegeWithLargestListings().served);
}
BENCHMARK(BM_ListingSiege)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  return bench::RunBenchmarkProgram(argc, argv, Figures);
}
