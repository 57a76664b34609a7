// The tarn-server program's memory while every connection it takes sends the largest requests there
// are, without pause, each client speaking from an address of its own in 127.0.0.0/8:
//   tarn.max_requests_rss_mb
//       the server's peak resident memory (VmHWM) over two floods of 20 s each (GRAVELON_FLOOD_SECONDS
//       changes it): first 128 connections to the directory, 16 from each of 8 addresses (the most one
//       address may hold), sending in turn the largest message of each costly kind a request may be:
//       a listing of a directory and a search for a game asking for as many data types as fit, a
//       game carrying as many data objects as fit, a count naming as many directories as fit; then
//       128 connections to the login role the same way, each sending logins whose user names fill
//       the largest message (goal: under 96 MB)
//   tarn.max_requests_start_rss_mb
//       its resident memory once started, for comparison
//   tarn.max_requests_answered
//       the requests answered over both floods, to show how hard they pressed
// With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "Tarn/msg/RawMsg.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/FloodClients.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/tarn-server/ServerFraming.h"

namespace {

using namespace TarnMsg;
using Body = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using tarnbench::Packed;
using tarnbench::TwoByteName;

constexpr int kAddresses = 8;
constexpr int kPerAddress = 16;

std::chrono::seconds FloodLength() {
    const char* text = std::getenv("GRAVELON_FLOOD_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 20);
}

// Fills a message with `add(i)` for i = 0, 1, ... as long as it stays within the largest message;
// `each` is the bytes one addition takes.
template <typename Message, typename Add>
Body Filled(Message& message, size_t each, Add add) {
    const size_t room = (kMaxMessageLength - Packed(message).size()) / each;
    for (size_t i = 0; i < room; ++i) add(i);
    Body packed = Packed(message);
    if (packed.size() > kMaxMessageLength) std::fprintf(stderr, "a request came out too large: %zu\n", packed.size());
    return packed;
}

// The largest requests of the kinds that cost the server the most to read.
std::vector<Body> LargestDirectoryRequests() {
    std::vector<Body> requests;
    requests.push_back(tarnbench::ListingOfAtMost(kMaxMessageLength));
    SMsgDirG2FindService find(true);
    find.SetPath(u"/Gravelon/Dir_1");
    find.SetFieldMask(0x07030F72);
    requests.push_back(Filled(find, 3, [&](size_t i) { find.AddRequestedType(TwoByteName(i)); }));
    SMsgDirG2AddService add(true);
    add.SetPath(u"/Gravelon/Dir_1");
    add.SetName(u"Kestrun");
    add.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    add.SetDisplayName(u"Largest");
    requests.push_back(
        Filled(add, 5, [&](size_t i) { add.DataObjects().insert(TarnCommon::DataObject(TwoByteName(i), "")); }));
    SMsgDirG2GetNumEntities count;
    requests.push_back(Filled(count, 4, [&](size_t i) { count.AddRequest(u"", static_cast<uint16_t>(i)); }));
    return requests;
}

// 16 connections from each of 8 addresses flooding one port for the flood's length.
// Returns the requests answered.
long FloodPort(uint16_t port, int group, const std::vector<Body>& requests, bool listings) {
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::vector<std::thread> clients;
    for (int address = 1; address <= kAddresses; ++address)
        for (int k = 0; k < kPerAddress; ++k)
            clients.emplace_back(tarnbench::Flood, "127." + std::to_string(group) + ".0." + std::to_string(address), port,
                                 std::cref(requests), listings, false, std::cref(stop), std::ref(answered));
    std::this_thread::sleep_for(FloodLength());
    stop = true;
    for (std::thread& client : clients) client.join();
    return answered;
}

struct MemoryFigures {
    double start = -1, peak = -1;
    long answered = 0;
};

MemoryFigures Measure() {
    tarnserver::ServerKeys keys;
    if (!keys.Load(tarnbench::KeyFolder())) return {};
    tarnbench::TarnServerProgram server;
    if (!server.Started()) return {};
    MemoryFigures figures;
    figures.start = server.MemoryMb("VmRSS");
    figures.answered = FloodPort(server.DirectoryPort(), 4, LargestDirectoryRequests(), true);
    if (figures.answered == 0) {
        std::fprintf(stderr, "the directory answered none of the largest requests\n");
        return {};
    }
    // The longest user name whose login fits the largest message.
    std::vector<Body> logins;
    for (size_t length = 65535; logins.empty(); length -= 256) {
        Body login = tarnbench::LoginRequest(keys, std::u16string(length, u'x'), u"guess");
        if (login.size() <= kMaxMessageLength) logins.push_back(std::move(login));
    }
    const long logged = FloodPort(server.LoginPort(), 5, logins, false);
    if (logged == 0) {
        std::fprintf(stderr, "the login role answered none of the largest logins\n");
        return {};
    }
    figures.answered += logged;
    figures.peak = server.MemoryMb("VmHWM");
    return figures;
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const MemoryFigures figures = Measure();
    if (figures.peak < 0) return 1;
    std::printf("tarn.max_requests_rss_mb: %.1f\n", figures.peak);
    std::printf("tarn.max_requests_start_rss_mb: %.1f\n", figures.start);
    std::printf("tarn.max_requests_answered: %ld\n", figures.answered);
    return 0;
}

void BM_LargestRequests(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Measure().peak);
}
BENCHMARK(BM_LargestRequests)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
