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
//   tarn.slow_reader_newcomers_whole / tarn.slow_reader_newcomers
//       a directory of 1,500 games listing their riders (a listing of about
//       1.6 MB) while 10 addresses open 500 connections a second between them,
//       each sending a listing of that directory and never reading its reply
//       (each is let go when the server ends it, or after 10 s): every second a
//       newcomer from an address never seen before lists the directory, and
//       counts when its listing comes whole, all 1,500 games (goal: 40 of 40)
//   tarn.slow_reader_searches_found / tarn.slow_reader_searches
//       meanwhile the game's own online search of a hosted game, as above
//       (goal: all)
//   tarn.slow_reader_small_newcomers_whole / tarn.slow_reader_small_newcomers
//   tarn.slow_reader_small_searches_found / tarn.slow_reader_small_searches
//       the same with 1,500 games as the game publishes them, its players and
//       their most (a listing of about 84 kB, two parts): the reply of a
//       connection that never reads fits the system's buffers whole, and
//       newcomers' listings wait between their parts beside theirs
// GRAVELON_FLOOD_SECONDS and GRAVELON_SIEGE_SECONDS shorten the floods and the
// siege for a quick check; the figures printed by default are for 60 s and 45
// s. With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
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

constexpr int kSlowReaderEntries = 1500;
// The riders listed with each game of the larger directory.
constexpr size_t kRiderBytes = 1000;

// Publishes kSlowReaderEntries games into Dir_1, 30 from each of addresses of
// group 9, each with a "Riders" object of `riderBytes` (none for 0); returns
// those accepted.
int PublishGames(uint16_t port, size_t riderBytes) {
  const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000,
                                          .readTimeoutMs = 30000};
  int accepted = 0;
  for (int address = 0; address * 30 < kSlowReaderEntries; ++address) {
    const int handle =
        tarnbench::ConnectFromWithin(tarnbench::AddressOf(9, address), port, 10000);
    if (handle < 0)
      continue;
    for (int i = address * 30; i < std::min(kSlowReaderEntries, address * 30 + 30); ++i) {
      TarnMsg::SMsgDirG2AddService add(true);
      add.SetPath(u"/Gravelon/Dir_1");
      add.SetName(u"Kestrun");
      add.SetNetAddress(std::string{static_cast<char>(0x60 + i / 256), static_cast<char>(i % 256), 10, 0, 9,
                                    static_cast<char>(address)});
      add.SetDisplayName(u"Race " + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i % 10));
      TarnCommon::DataObjectSet objects;
      objects.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
      objects.insert(TarnCommon::DataObject("NbPlayers", std::string(1, '\x01')));
      // The riders' names and figures, as a busy game lists them: a listing of about 1.6 MB.
      if (riderBytes)
        objects.insert(TarnCommon::DataObject("Riders", std::string(riderBytes, 'r')));
      add.SetDataObjects(objects);
      add.SetLifespan(0);
      Body reply;
      if (!tarnserver::WriteFramed(handle, tarnbench::Packed(add)) ||
          !tarnserver::ReadFramed(handle, reply, wait))
        break;
      accepted += reply.size() >= 7 && reply[5] == 0 && reply[6] == 0;
    }
    ::close(handle);
  }
  return accepted;
}

// A listing of Dir_1 with every field, as the game's search asks for it.
Body DirectoryListing() {
  TarnMsg::SMsgDirG2GetEntity get(false, true);
  get.SetPath(u"/Gravelon/Dir_1");
  get.SetFieldMask(0x07030F72);
  return tarnbench::Packed(get);
}

// The games of one listing, read to its last part within 10 s; -1 when the
// connection ended first.
int ListedGames(const std::string &source, uint16_t port, const Body &listing) {
  const int handle = tarnbench::ConnectFromWithin(source, port, tarnbench::kNewcomerPatienceMs);
  if (handle < 0)
    return -1;
  const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 10000,
                                          .readTimeoutMs = 10000};
  int games = -1;
  const auto start = Clock::now();
  int parts = 0;
  if (tarnserver::WriteFramed(handle, listing)) {
    for (Body reply; tarnserver::ReadFramed(handle, reply, wait);) {
      if (reply.size() < 4 || reply[3] != TarnMsg::SMsgDirG2MultiEntityReply::kType)
        break;
      TarnMsg::SMsgDirG2MultiEntityReply part(
          TarnMsg::SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
      games = std::max(games, 0) + static_cast<int>(part.GetEntities().size());
      ++parts;
      if (part.IsLastReply()) {
        ::close(handle);
        return games;
      }
    }
  }
  ::close(handle);
  std::fprintf(stderr, "%s: the listing ended after %d parts, %d games, %.0f ms\n", source.c_str(), parts, games,
               std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return -1;
}

// Connections from `source`, `perSecond` a second whatever becomes of them,
// each sending the request once connected and never reading; each is let go
// (reset) when the server ends it or after 10 s. Until stopped; returns the
// connections begun.
long SlowReaders(const std::string &source, uint16_t port, int perSecond,
                 const Body &request, const std::atomic<bool> &stop) {
  struct Open {
    int handle;
    bool sent;
    Clock::time_point since;
  };
  std::vector<Open> open;
  const auto every = std::chrono::microseconds(1000000 / perSecond);
  auto next = Clock::now();
  long begun = 0;
  auto let_go = [](int handle) {
    const linger reset{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(handle);
  };
  while (!stop) {
    if (Clock::now() >= next) {
      next += every;
      const int handle = tools::LoopbackServer::ConnectFrom(source.c_str(), port, true);
      if (handle >= 0) {
        open.push_back({handle, false, Clock::now()});
        ++begun;
      }
    }
    std::vector<pollfd> watched;
    for (const Open &connection : open)
      watched.push_back({connection.handle,
                         static_cast<short>(connection.sent ? POLLRDHUP : POLLOUT), 0});
    ::poll(watched.data(), watched.size(), 5);
    for (size_t i = open.size(); i-- > 0;) {
      Open &connection = open[i];
      const short events = watched[i].revents;
      bool ended = Clock::now() - connection.since > std::chrono::seconds(10) ||
                   (events & (POLLERR | POLLHUP | POLLRDHUP));
      if (!ended && !connection.sent && (events & POLLOUT)) {
        connection.sent = true;
        ended = !tarnbench::ConnectionMade(connection.handle) ||
                !tarnserver::WriteFramed(connection.handle, request);
      }
      if (ended) {
        let_go(connection.handle);
        open.erase(open.begin() + static_cast<long>(i));
      }
    }
  }
  for (const Open &connection : open)
    let_go(connection.handle);
  return begun;
}

struct SlowReaderFigures {
  int newcomers = 0, whole = 0, searches = 0, found = 0;
};

SlowReaderFigures SiegeOfSlowReaders(size_t riderBytes) {
  tarnbench::TarnServerProgram server({"--max-entries-per-directory", "2000"});
  if (!server.Started())
    return {};
  const int published = PublishGames(server.DirectoryPort(), riderBytes);
  if (published != kSlowReaderEntries) {
    std::fprintf(stderr, "%d games published of %d\n", published, kSlowReaderEntries);
    return {};
  }
  tarnbench::HostedGameSearch game(server.DirectoryPort());
  if (!game.Host()) {
    std::fprintf(stderr, "the hosted game was never found, even before the siege\n");
    return {};
  }
  const Body listing = DirectoryListing();
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<long> begun{0};
  for (int address = 0; address < 10; ++address)
    readers.emplace_back([&, address] {
      begun += SlowReaders(tarnbench::AddressOf(10, address), server.DirectoryPort(), 50, listing, stop);
    });
  const auto start = Clock::now();
  std::thread searching([&] { game.Run(stop); });
  SlowReaderFigures figures;
  for (int i = 0; i < 40; ++i) {
    const auto next = Clock::now() + std::chrono::seconds(1);
    ++figures.newcomers;
    const int games = ListedGames(tarnbench::AddressOf(11, i), server.DirectoryPort(), listing);
    // The hosted game may be listed in this directory too.
    if (games >= kSlowReaderEntries)
      ++figures.whole;
    else
      std::fprintf(stderr, "newcomer %d listed %d games\n", i, games);
    std::this_thread::sleep_until(next);
  }
  // At least two searches in all, beside the flood.
  while (game.Searches() < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  searching.join();
  for (std::thread &reader : readers)
    reader.join();
  figures.searches = game.Searches();
  figures.found = game.Found();
  std::fprintf(stderr, "%.0f connections begun a second\n",
               begun / std::chrono::duration<double>(Clock::now() - start).count());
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
  std::fflush(stdout);
  for (const auto &[name, riderBytes] :
       {std::pair{"slow_reader", kRiderBytes}, std::pair{"slow_reader_small", size_t{0}}}) {
    const SlowReaderFigures slow = SiegeOfSlowReaders(riderBytes);
    if (slow.searches == 0)
      return 1;
    std::printf("tarn.%s_newcomers_whole: %d\n", name, slow.whole);
    std::printf("tarn.%s_newcomers: %d\n", name, slow.newcomers);
    std::printf("tarn.%s_searches_found: %d\n", name, slow.found);
    std::printf("tarn.%s_searches: %d\n", name, slow.searches);
    std::fflush(stdout);
  }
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

void BM_SlowReaderSiege(benchmark::State &state) {
  for (auto _ : state) {
    const SlowReaderFigures figures =
        SiegeOfSlowReaders(static_cast<size_t>(state.range(0)));
    state.counters["newcomers_whole"] = figures.whole;
    state.counters["newcomers"] = figures.newcomers;
    state.counters["searches_found"] = figures.found;
    state.counters["searches"] = figures.searches;
  }
}
BENCHMARK(BM_SlowReaderSiege)
    ->Arg(kRiderBytes)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  return bench::RunBenchmarkProgram(argc, argv, Figures);
}
