#pragma once
// What the siege benchmarks watch while clients press the tarn-server program:
// newcomers from addresses never seen before asking for something real, and the
// game's own online search of a game hosted on the directory, run by two driver
// processes of the game.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/tarn/TarnServerProgram.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/tarn-server/ServerFraming.h"

namespace tarnbench {

constexpr auto kSearchEvery = std::chrono::seconds(5);
constexpr int kNewcomerPatienceMs = 10000;

// The i-th address of a group: 127.G.N.1 to 127.G.N.250 for N = 0, 1, ...
inline std::string AddressOf(int group, int i) {
  return "127." + std::to_string(group) + "." + std::to_string(i / 250) + "." +
         std::to_string(1 + i % 250);
}

// The game's own online search, run by a second game while a first hosts
// "SiegeRace" on the directory.
class HostedGameSearch {
public:
  explicit HostedGameSearch(uint16_t directoryPort)
      : online_("online 127.0.0.1:" + std::to_string(directoryPort) +
                " 25000 20000") {} // the game's timings

  // Hosts the game and waits until a search lists it.
  bool Host() {
    if (!host_.Started() || !guest_.Started() ||
        host_.Command(online_) != "ok" || guest_.Command(online_) != "ok")
      return false;
    if (host_.Command("host Host SiegeRace").rfind("port ", 0) != 0)
      return false;
    // The host publishes its players just after; the search lists the game once
    // they are there.
    for (int tries = 0; tries < 40; ++tries) {
      if (SearchFinds())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Searches again and again until stopped.
  void Run(const std::atomic<bool> &stop) {
    while (!stop) {
      const auto next = std::chrono::steady_clock::now() + kSearchEvery;
      const bool found = SearchFinds();
      if (stop)
        break; // a search cut short by the end of the siege does not count
      ++searches_;
      found_ += found;
      while (!stop && std::chrono::steady_clock::now() < next)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  int Searches() const { return searches_; }
  int Found() const { return found_; }

private:
  // One search of the eight directories, to its end (the game's own time-outs
  // bound it).
  bool SearchFinds() {
    if (guest_.Command("search") != "ok")
      return false;
    const std::string found = guest_.WaitFor(
        "found",
        [](const std::string &reply) { return reply.rfind("found 0", 0) != 0; },
        180000);
    const bool listed = found.rfind("found 1 ", 0) == 0 &&
                        found.find(" SiegeRace/") != std::string::npos;
    if (!listed)
      std::fprintf(stderr, "a search did not list the hosted game: %.200s\n",
                   found.c_str()); // the start: a long list is cut
    return listed;
  }

  const std::string online_;
  kes::test::DriverProcess host_, guest_;
  std::atomic<int> searches_{0}, found_{0};
};

// One newcomer from `source`: the time from connect to its complete reply, -1
// when it was not served.
inline double Newcomer(const std::string &source, uint16_t port,
                       const std::vector<uint8_t> &request, size_t typeAt,
                       uint8_t replyType) {
  const auto start = std::chrono::steady_clock::now();
  const int handle =
      tarnbench::ConnectFromWithin(source, port, kNewcomerPatienceMs);
  if (handle < 0) {
    std::fprintf(stderr, "newcomer %s could not connect\n", source.c_str());
    return -1;
  }
  const int leftMs =
      kNewcomerPatienceMs -
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
  const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = std::max(leftMs, 1),
                                          .readTimeoutMs = std::max(leftMs, 1)};
  std::vector<uint8_t> reply;
  const bool served = tarnserver::WriteFramed(handle, request) &&
                      tarnserver::ReadFramed(handle, reply, wait) &&
                      reply.size() > typeAt && reply[typeAt] == replyType;
  ::close(handle);
  const double ms = std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  if (!served)
    std::fprintf(stderr, "newcomer %s got no reply (%zu bytes after %.0f ms)\n",
                 source.c_str(), reply.size(), ms);
  return served ? ms : -1;
}

} // namespace tarnbench
