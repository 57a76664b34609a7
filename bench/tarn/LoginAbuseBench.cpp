// The tarn-server program's login role under a flood of failed logins, each client speaking from an
// address of its own in 127.0.0.0/8.
//   tarn.failed_logins_rss_mb
//       the server's resident memory after 2,000 failed logins for unknown users whose names hold
//       60,000 characters each, from 100 addresses (20 each, their limit)
//   tarn.failed_logins_rss_growth_mb
//       how much that resident memory grew over the flood (goal: a few MB; the records of failures
//       are bounded in count and size whatever the names)
// The flood must leave a real login from another address working; the figures are not printed
// otherwise. With --figures prints the figures; otherwise runs as Google Benchmark.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Tarn/identity/LoginMessages.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"

namespace {

using TarnIdentity::Bytes;

// The status of the login's reply; 1 when there was none.
int LoginStatus(uint16_t port, const std::string& source, const Bytes& request) {
    const int handle = tools::LoopbackServer::ConnectFrom(source.c_str(), port);
    if (handle < 0) return 1;
    const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000, .readTimeoutMs = 30000};
    Bytes reply;
    TarnIdentity::LoginReply answer;
    const bool answered = tarnserver::WriteFramed(handle, request) && tarnserver::ReadFramed(handle, reply, wait) &&
                          TarnIdentity::UnpackLoginReply(reply.data(), reply.size(), answer);
    ::close(handle);
    return answered ? answer.status : 1;
}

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
    std::u16string name(60000, u'x');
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

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const FloodFigures flood = MeasureFlood();
    if (flood.resident < 0) return 1;
    std::printf("tarn.failed_logins_rss_mb: %.1f\n", flood.resident);
    std::printf("tarn.failed_logins_rss_growth_mb: %.1f\n", flood.growth);
    return 0;
}

void BM_FailedLoginFlood(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MeasureFlood().growth);
}
BENCHMARK(BM_FailedLoginFlood)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
