// What one login costs the tarn-server program: its processor time (user and system, every thread, from
// /proc) over a run of logins of one kind, each on a connection of its own from one of 250 addresses
// in 127.0.0.0/8, divided by their count. The kinds:
//   tarn.login_cpu_ms_failed
//       a normal failed login: a name that is no account, sealed as a player's game seals it
//   tarn.login_cpu_ms_oversized_key
//       the same login whose encrypted session key holds 54 ElGamal blocks (6,916 bytes) where a session
//       key needs one; the same bytes sent again and again
//   tarn.login_cpu_ms_oversized_data
//       a login whose data fills the largest message (a user name of about 65,000 characters)
//   tarn.login_cpu_oversized_ratio
//       the larger of the two oversized costs over the normal failed login's (goal: at most 3)
//   tarn.login_cpu_ms_failed_at_account
//       a failed login at a name that is an account of the server (one of 100, each from 250 addresses
//       as above, never as far as a refusal), as the normal failed login is at names that are none
//   tarn.login_cpu_account_ratio
//       that cost over the normal failed login's (goal: about 1, so that what a failed login costs does
//       not tell whether its name is an account)
//   tarn.login_failed_median_us_account / tarn.login_failed_median_us_no_account
//       the median time from sending a failed login to its answer, at names that are accounts and at
//       names that are none, 400 of each in turn from one client (goal: within a few per cent)
// GRAVELON_LOGINS sets the logins of each kind (default 1,000). With --figures prints the figures;
// otherwise runs as Google Benchmark.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/identity/LoginMessages.h"
#include "Tarn/msg/RawMsg.h"
#include "bench/common/BenchMain.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/tarn-server/tests/AccountsFile.h"

namespace {

using TarnIdentity::Bytes;

int LoginsOfEachKind() {
    const char* text = std::getenv("GRAVELON_LOGINS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 1000;
}

// The processor time the process has used, in milliseconds; -1 when unread.
double ProcessorMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The fields after the command's name, which is in parentheses and may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A login whose session key and data are sealed as the game seals them, with the key or the data
// replaced when given.
Bytes Login(tarnserver::ServerKeys& keys, const std::u16string& user, const Bytes* encryptedKey = nullptr) {
    Bytes packed = tarnbench::LoginRequest(keys, user, u"guess");
    if (!encryptedKey) return packed;
    TarnIdentity::LoginRequest request;
    TarnIdentity::UnpackLoginRequest(packed.data(), packed.size(), request);
    request.encryptedKey = *encryptedKey;
    return TarnIdentity::PackLoginRequest(request);
}

// A session key sealed in 54 blocks: 54 pieces of the largest plaintext a block holds.
Bytes OversizedKey(tarnserver::ServerKeys& keys) {
    const size_t oneBlock = keys.auth1.EncryptedLength(1);
    size_t piece = 1;
    while (keys.auth1.EncryptedLength(piece + 1) == oneBlock) ++piece;
    const Bytes plain(54 * piece, 0x5A);
    return keys.auth1.GetPublicKey()->Encrypt(plain.data(), plain.size());
}

// The longest user name whose login fits the largest message.
Bytes LargestLogin(tarnserver::ServerKeys& keys) {
    for (size_t length = 65535;; length -= 64) {
        Bytes login = Login(keys, std::u16string(length, u'x'));
        if (login.size() <= TarnMsg::kMaxMessageLength) return login;
    }
}

// Sends `requests` (in turn, `count` in all) from 250 addresses on 4 client threads; the server's
// processor time per login in ms, or -1 when a login was not refused as a failure.
double CostPerLogin(const tarnbench::TarnServerProgram& server, const std::vector<Bytes>& requests, int count,
                    int group) {
    std::atomic<int> next{0}, unexpected{0};
    const double before = ProcessorMs(server.Pid());
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            for (int i; (i = next++) < count;) {
                const std::string source = "127." + std::to_string(group) + ".0." + std::to_string(1 + i % 250);
                const int status = tarnbench::LoginStatus(server.LoginPort(), source, requests[i % requests.size()]);
                unexpected += status != -1 && status != -1500 && status != -1502;
            }
        });
    for (std::thread& client : clients) client.join();
    const double after = ProcessorMs(server.Pid());
    if (unexpected) {
        std::fprintf(stderr, "%d logins were not refused as failures\n", unexpected.load());
        return -1;
    }
    return before < 0 || after < 0 ? -1 : (after - before) / count;
}

// The median time from sending a login to its answer, in microseconds, of `requests` sent one after
// another from 250 addresses of the group; -1 when one was not refused as a failure.
double MedianReplyUs(uint16_t port, const std::vector<Bytes>& requests, int group) {
    std::vector<double> times;
    for (size_t i = 0; i < requests.size(); ++i) {
        const std::string source = "127." + std::to_string(group) + ".0." + std::to_string(1 + i % 250);
        const auto start = std::chrono::steady_clock::now();
        if (tarnbench::LoginStatus(port, source, requests[i]) != -1) return -1;
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

struct CostFigures {
    double failed = -1, oversizedKey = -1, oversizedData = -1, failedAtAccount = -1;
    double medianUsAccount = -1, medianUsNoAccount = -1;
    double Ratio() const { return std::max(oversizedKey, oversizedData) / failed; }
};

// A login with a wrong password at user<first> to user<first + 99>, in turn.
std::vector<Bytes> WrongPasswords(tarnserver::ServerKeys& keys, int first) {
    std::vector<Bytes> logins;
    for (int i = first; i < first + 100; ++i) {
        const std::string number = std::to_string(i);
        logins.push_back(Login(keys, u"user" + std::u16string(number.begin(), number.end())));
    }
    return logins;
}

CostFigures Measure() {
    tarnserver::ServerKeys keys;
    if (!keys.Load(tarnbench::KeyFolder())) return {};
    // user0 to user99 are accounts; user100 to user199, as long, are none.
    const tarnserver::AccountsFile accounts(100);
    const tarnbench::TarnServerProgram server({"--account", "alice:right", "--accounts", accounts.Path()});
    if (!server.Started()) return {};
    const int count = LoginsOfEachKind();
    // Normal failed logins, each for another name.
    std::vector<Bytes> failed;
    for (int i = 0; i < 100; ++i) failed.push_back(Login(keys, u"nobody " + std::u16string(1, char16_t(u'A' + i))));
    const Bytes oversizedKey = OversizedKey(keys);
    CostFigures figures;
    figures.failed = CostPerLogin(server, failed, count, 61);
    figures.oversizedKey = CostPerLogin(server, {Login(keys, u"nobody", &oversizedKey)}, count, 62);
    figures.oversizedData = CostPerLogin(server, {LargestLogin(keys)}, count, 63);
    figures.failedAtAccount = CostPerLogin(server, WrongPasswords(keys, 0), count, 64);
    // Each name 4 times from as many addresses, the two kinds in turn.
    std::vector<Bytes> atAccounts, atNoAccounts;
    for (int round = 0; round < 4; ++round) {
        const std::vector<Bytes> a = WrongPasswords(keys, 0), b = WrongPasswords(keys, 100);
        atAccounts.insert(atAccounts.end(), a.begin(), a.end());
        atNoAccounts.insert(atNoAccounts.end(), b.begin(), b.end());
    }
    std::vector<double> medians[2];
    for (int half = 0; half < 8; ++half) {
        const auto part = [half](const std::vector<Bytes>& all) {
            return std::vector<Bytes>(all.begin() + half * 50, all.begin() + (half + 1) * 50);
        };
        medians[0].push_back(MedianReplyUs(server.LoginPort(), part(atAccounts), 65 + half));
        medians[1].push_back(MedianReplyUs(server.LoginPort(), part(atNoAccounts), 75 + half));
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (*std::min_element(medians[kind].begin(), medians[kind].end()) < 0) return {};
        std::nth_element(medians[kind].begin(), medians[kind].begin() + 4, medians[kind].end());
    }
    figures.medianUsAccount = medians[0][4];
    figures.medianUsNoAccount = medians[1][4];
    return figures;
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const CostFigures figures = Measure();
    if (figures.failed <= 0 || figures.oversizedKey < 0 || figures.oversizedData < 0 || figures.failedAtAccount < 0 ||
        figures.medianUsAccount < 0)
        return 1;
    std::printf("tarn.login_cpu_ms_failed: %.3f\n", figures.failed);
    std::printf("tarn.login_cpu_ms_oversized_key: %.3f\n", figures.oversizedKey);
    std::printf("tarn.login_cpu_ms_oversized_data: %.3f\n", figures.oversizedData);
    std::printf("tarn.login_cpu_oversized_ratio: %.2f\n", figures.Ratio());
    std::printf("tarn.login_cpu_ms_failed_at_account: %.3f\n", figures.failedAtAccount);
    std::printf("tarn.login_cpu_account_ratio: %.2f\n", figures.failedAtAccount / figures.failed);
    std::printf("tarn.login_failed_median_us_account: %.0f\n", figures.medianUsAccount);
    std::printf("tarn.login_failed_median_us_no_account: %.0f\n", figures.medianUsNoAccount);
    return 0;
}

void BM_LoginCost(benchmark::State& state) {
    for (auto _ : state) {
        const CostFigures figures = Measure();
        state.counters["failed_ms"] = figures.failed;
        state.counters["oversized_key_ms"] = figures.oversizedKey;
        state.counters["oversized_data_ms"] = figures.oversizedData;
        state.counters["oversized_ratio"] = figures.Ratio();
        state.counters["account_ratio"] = figures.failedAtAccount / figures.failed;
    }
}
BENCHMARK(BM_LoginCost)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
