// The tarn-server program under abuse, each client speaking from an address of its own in 127.0.0.0/8.
//   tarn.abused_query_median_ms / tarn.abused_query_p99_ms
//       a game's search of a directory holding a few games (connect, query, every reply), while seven
//       addresses, sixteen connections each, send the costliest requests they may without pause: a
//       full directory of the costliest entries listed with every field and types that differ each
//       time, its contents, a search through it that matches nothing, a count of as many names as a
//       request may list, and renewals that keep changing the searched directory, so that its reply
//       is made anew for nearly every search
//       (goal: p99 at most 50 ms)
//   tarn.quiet_query_median_ms / tarn.quiet_query_p99_ms
//       the same search of the same server with nobody abusing it, for comparison
//   tarn.full_server_rss_mb
//       the server's resident memory once 250 addresses have published all they may, every entry in
//       its costliest form, and the directories have been listed
//   tarn.memory_budget_mb
//       the budget the server states for its entries and kept replies (--memory-budget-mb)
// With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/TarnServerProgram.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/DirectoryStore.h"
#include "tools/tarn-server/ServerFraming.h"

namespace {

using namespace TarnMsg;
using tarnserver::Body;
using Clock = std::chrono::steady_clock;

// The tarn-server program on 127.0.0.1, ended when its standard input closes.
class ServerProcess {
public:
    ServerProcess()
        : process_("tarn-server", {"--bind", "127.0.0.1", "--dir-port", "0", "--until-stdin-closes"}, "directory ") {
        if (process_.Started()) port_ = static_cast<uint16_t>(std::stoi(process_.FirstLine().substr(10)));
    }
    uint16_t Port() const { return port_; }
    // Resident memory in MB.
    double ResidentMb() const { return tarnbench::ProcessMemoryMb(process_.Pid(), "VmRSS"); }

private:
    kes::test::DriverProcess process_;
    uint16_t port_ = 0;
};

int ConnectFrom(const std::string& source, uint16_t port) {
    return tools::LoopbackServer::ConnectFrom(source.c_str(), port);
}

Body Packed(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

// Sends a request and reads its replies up to the last part; false when the connection failed.
bool Exchange(int handle, const Body& request) {
    static const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000, .readTimeoutMs = 30000};
    if (!tarnserver::WriteFramed(handle, request)) return false;
    for (Body reply;;) {
        if (!tarnserver::ReadFramed(handle, reply, wait) || reply.size() < 4) return false;
        // Listings in parts carry the sequence byte after the status: its high bit marks the last.
        const bool inParts = reply[3] == SMsgDirG2MultiEntityReply::kType ||
                             reply[3] == SMsgDirG2GetDirectoryContentsReply::kType;
        if (!inParts || (reply.size() > 7 && (reply[7] & 0x80))) return true;
    }
}

std::u16string DirectoryPath(int number) { return u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + number)); }

// The costliest entry the limits let through: the longest texts, and either as many objects as fit or
// one object of the largest data.
Body CostliestAdd(int directory, int index, bool manyObjects) {
    SMsgDirG2AddService add(true);
    add.SetPath(DirectoryPath(directory));
    add.SetName(u"Kestrun" + std::u16string(tarnserver::kMaxTextLength - 7, u'n'));
    std::string address(tarnserver::kMaxTextLength, 'a');
    const std::string number = std::to_string(index);
    address.replace(0, number.size(), number);
    add.SetNetAddress(address);
    add.SetDisplayName(std::u16string(tarnserver::kMaxTextLength, u'd'));
    add.SetLifespan(0);
    TarnCommon::DataObjectSet objects;
    if (manyObjects) {
        for (size_t i = 0; i < tarnserver::kMaxObjectBytes / (tarnserver::kObjectOverhead + 1); ++i)
            objects.insert(TarnCommon::DataObject(std::string(1, static_cast<char>('a' + i)), ""));
    } else {
        objects.insert(TarnCommon::DataObject(
            "t", std::string(tarnserver::kMaxObjectBytes - tarnserver::kObjectOverhead - 1, 'x')));
    }
    add.SetDataObjects(objects);
    return Packed(add);
}

// Publishes `count` costliest entries from one address into the directory (0: spread over the eight
// by their number); returns those accepted.
int Publish(uint16_t port, const std::string& source, int directory, int first, int count) {
    const int handle = ConnectFrom(source, port);
    if (handle < 0) return 0;
    int accepted = 0;
    static const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000, .readTimeoutMs = 30000};
    for (int i = 0; i < count; ++i) {
        Body reply;
        const int into = directory ? directory : 1 + (first + i) % 8;
        if (!tarnserver::WriteFramed(handle, CostliestAdd(into, first + i, i % 2 == 0)) ||
            !tarnserver::ReadFramed(handle, reply, wait))
            break;
        accepted += reply.size() >= 7 && reply[5] == 0 && reply[6] == 0;
    }
    ::close(handle);
    return accepted;
}

Body GameSearch(int directory) {
    SMsgDirG2GetEntity get(false, true);
    get.SetPath(DirectoryPath(directory));
    get.SetFieldMask(0x07030F72);
    return Packed(get);
}

Body GameAdd(int index, uint32_t lifespan) {
    SMsgDirG2AddService add(true);
    add.SetPath(DirectoryPath(5));
    add.SetName(u"Kestrun");
    add.SetNetAddress(std::string("\x65\x9a\x0a\x00\x00", 5) + static_cast<char>(index));
    add.SetDisplayName(u"Sunday race " + std::u16string(1, char16_t(u'A' + index)));
    add.SetLifespan(lifespan);
    TarnCommon::DataObjectSet objects;
    objects.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
    objects.insert(TarnCommon::DataObject("NbPlayers", std::string(1, '\x03')));
    add.SetDataObjects(objects);
    return Packed(add);
}

// The costliest requests, in turn; the listing asks for other types each time so that no reply kept
// for an earlier one serves it.
class Abuser {
public:
    Abuser(uint16_t port, std::string source, int seed) : port_(port), source_(std::move(source)), turn_(seed) {}
    void Run(const std::atomic<bool>& stop) {
        int handle = -1;
        while (!stop) {
            if (handle < 0) handle = ConnectFrom(source_, port_);
            if (handle < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (!Exchange(handle, Next())) {
                ::close(handle);
                handle = -1;
            }
        }
        if (handle >= 0) ::close(handle);
    }

private:
    Body Next() {
        ++turn_;
        switch (turn_ % 5) {
        case 0: {
            SMsgDirG2GetEntity get(false, true);
            get.SetPath(DirectoryPath(1));
            get.SetFieldMask(0xFFFFFFFF & ~DirField::kDataList);
            // As many types as a request may ask for: the one the entries hold, and others never asked before.
            get.AddRequestedType("t");
            for (int i = 1; i < 16; ++i) get.AddRequestedType("u" + std::to_string(turn_ * 16 + i));
            return Packed(get);
        }
        case 1: {
            SMsgDirG2GetDirectoryContents contents;
            contents.SetPath(DirectoryPath(1));
            return Packed(contents);
        }
        case 2: {
            SMsgDirG2FindService find(true);
            find.SetPath(DirectoryPath(1));
            find.SetDisplayName(u"nothing like it " + std::u16string(1, char16_t(u'A' + turn_ % 26)));
            find.SetFieldMask(0x07030F72);
            return Packed(find);
        }
        case 3: {
            SMsgDirG2GetNumEntities count;
            for (int i = 0; i < 16; ++i) count.AddRequest(i < 8 ? DirectoryPath(1 + i) : DirectoryPath(1 + i - 8), i < 8 ? 1 : 0);
            return Packed(count);
        }
        default: {
            // Changes the directory the game searches, so that its reply is made anew each time.
            SMsgDirG2RenewEntity renew(true);
            renew.SetPath(DirectoryPath(5));
            renew.SetName(u"Kestrun");
            renew.SetNetAddress(source_);
            renew.SetLifespan(600);
            return Packed(renew);
        }
        }
    }

    const uint16_t port_;
    const std::string source_;
    long turn_;
};

struct AbuseFigures {
    double median = -1, p99 = -1;
};

// The game's search, 300 times, while `addresses` abuse the server (none: the same server left alone).
AbuseFigures MeasureSearches(int addresses) {
    ServerProcess server;
    if (!server.Port()) return {};
    const uint16_t port = server.Port();
    // A full directory of the costliest entries, from 32 addresses, and three games where the game
    // searches.
    int full = 0;
    for (int source = 1; source <= 32 && full < 1000; ++source)
        full += Publish(port, "127.0.4." + std::to_string(source), 1, source * 100, std::min(32, 1000 - full));
    if (full != 1000) {
        std::fprintf(stderr, "only %d entries in the full directory\n", full);
        return {};
    }
    const int game = ConnectFrom("127.0.0.1", port);
    for (int i = 0; i < 3 && game >= 0; ++i) Exchange(game, GameAdd(i, 600));
    if (game >= 0) ::close(game);
    std::vector<std::unique_ptr<Abuser>> abusers;
    for (int address = 1; address <= addresses; ++address) {
        // Each abusing address publishes the entry whose renewals change the game's directory.
        const std::string source = "127.0.5." + std::to_string(address);
        SMsgDirG2AddService own(true);
        own.SetPath(DirectoryPath(5));
        own.SetName(u"Kestrun");
        own.SetNetAddress(source);
        const int handle = ConnectFrom(source, port);
        if (handle < 0 || !Exchange(handle, Packed(own))) {
            std::fprintf(stderr, "%s could not publish\n", source.c_str());
            return {};
        }
        ::close(handle);
        for (int connection = 0; connection < 16; ++connection)
            abusers.push_back(std::make_unique<Abuser>(port, source, connection));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& abuser : abusers) threads.emplace_back([&stop, &abuser] { abuser->Run(stop); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> times;
    const Body search = GameSearch(5);
    for (int i = 0; i < 300; ++i) {
        const auto t0 = Clock::now();
        const int handle = ConnectFrom("127.0.0.1", port);
        const bool ok = handle >= 0 && Exchange(handle, search);
        if (handle >= 0) ::close(handle);
        if (!ok) break;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    if (times.size() != 300) {
        std::fprintf(stderr, "search %zu failed under abuse\n", times.size() + 1);
        return {};
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

double MeasureFullServer() {
    ServerProcess server;
    if (!server.Port()) return -1;
    int published = 0;
    for (int address = 0; address < 250; ++address) {
        const std::string source = "127.0.6." + std::to_string(address + 1);
        published += Publish(server.Port(), source, 0, address * 32, 32);
    }
    const tarnserver::StoreLimits limits;
    if (published != static_cast<int>(8 * limits.entriesPerDirectory)) {
        std::fprintf(stderr, "%d entries published of %zu\n", published, 8 * limits.entriesPerDirectory);
        return -1;
    }
    for (int directory = 1; directory <= 8; ++directory) {
        const int handle = ConnectFrom("127.0.0.1", server.Port());
        if (handle < 0 || !Exchange(handle, GameSearch(directory))) {
            std::fprintf(stderr, "the listing of a full directory failed\n");
            return -1;
        }
        ::close(handle);
    }
    return server.ResidentMb();
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const AbuseFigures quiet = MeasureSearches(0);
    const AbuseFigures abused = MeasureSearches(7);
    if (quiet.p99 < 0 || abused.p99 < 0) return 1;
    const double resident = MeasureFullServer();
    if (resident < 0) return 1;
    std::printf("tarn.quiet_query_median_ms: %.2f\n", quiet.median);
    std::printf("tarn.quiet_query_p99_ms: %.2f\n", quiet.p99);
    std::printf("tarn.abused_query_median_ms: %.2f\n", abused.median);
    std::printf("tarn.abused_query_p99_ms: %.2f\n", abused.p99);
    std::printf("tarn.full_server_rss_mb: %.1f\n", resident);
    std::printf("tarn.memory_budget_mb: %zu\n", tarnserver::StoreLimits{}.memoryBudget >> 20);
    return 0;
}

void BM_SearchUnderAbuse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MeasureSearches(7).p99);
}
BENCHMARK(BM_SearchUnderAbuse)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
