// The tarn-server program from its launch with many accounts (an accounts file of userN:passN lines),
// on ports of its own choosing in 127.0.0.1:
//   tarn.start_first_answer_ms_5000_accounts
//       from the launch to the answer of the first login: the last account's right password, sent as
//       soon as the login port takes connections (goal: under 2,000 ms, and the answer 0)
//   tarn.start_first_answer_ms_2000_accounts
//       the same with 2,000 accounts (goal: under 5,000 ms)
//   tarn.start_sigterm_end_ms_2000_accounts
//       SIGTERM 0.5 s after the launch of a start with 2,000 accounts, to the server's end (goal: under
//       1,000 ms)
// A first answer that is not 0, or a server that does not end, prints no figures. With --figures prints
// the figures; otherwise runs as Google Benchmark.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMain.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/tests/AccountsFile.h"
#include "tools/tarn-server/tests/FreeLoopbackPort.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The program launched with the accounts on free ports; its output goes nowhere, its input is a pipe
// it serves until, so that it dies with the benchmark.
class Launch {
public:
    Launch(const std::string& accounts, uint16_t loginPort) {
        const std::string program = std::string(GRAVELON_BINARY_DIR) + "/bin/tarn-server";
        std::vector<std::string> args{"tarn-server", "--bind", "127.0.0.1", "--dir-port", "0", "--auth-port",
                                      std::to_string(loginPort), "--keys", tarnbench::KeyFolder(), "--accounts",
                                      accounts, "--until-stdin-closes"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        in_ = in[1];
    }
    ~Launch() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) ::close(in_);
    }
    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    // Waits up to `ms` for the end; false when it runs on.
    bool EndsWithin(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return ended_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool ended_ = false;
    Clock::time_point started_;
};

// From the launch to the first answer to the last account's right password, in ms; -1 when the answer
// was not 0 or none came within a minute.
double FirstAnswerMs(int accounts) {
    tarnserver::ServerKeys keys;
    if (!keys.Load(tarnbench::KeyFolder())) return -1;
    const tarnserver::AccountsFile file(accounts);
    const uint16_t port = tarnserver::FreeLoopbackPort(SOCK_STREAM);
    const std::string number = std::to_string(accounts - 1);
    const std::u16string user = u"user" + std::u16string(number.begin(), number.end());
    const std::u16string password = u"pass" + std::u16string(number.begin(), number.end());
    const TarnIdentity::Bytes request = tarnbench::LoginRequest(keys, user, password);
    Launch server(file.Path(), port);
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < end) {
        const int handle = tools::LoopbackServer::ConnectFrom("127.0.70.1", port);
        if (handle < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ::close(handle);
        const int status = tarnbench::LoginStatus(port, "127.0.70.2", request);
        const double ms = MsSince(server.Started());
        if (status != 0) std::fprintf(stderr, "the first answer to %d accounts' last was %d\n", accounts, status);
        return status == 0 ? ms : -1;
    }
    return -1;
}

// From SIGTERM, sent 0.5 s after the launch, to the end, in ms; -1 when it ran on for a minute.
double SignalEndMs(int accounts) {
    const tarnserver::AccountsFile file(accounts);
    Launch server(file.Path(), tarnserver::FreeLoopbackPort(SOCK_STREAM));
    std::this_thread::sleep_until(server.Started() + std::chrono::milliseconds(500));
    const auto sent = Clock::now();
    ::kill(server.Pid(), SIGTERM);
    return server.EndsWithin(60000) ? MsSince(sent) : -1;
}

int Figures() {
    signal(SIGPIPE, SIG_IGN);
    const double first5000 = FirstAnswerMs(5000), first2000 = FirstAnswerMs(2000), end2000 = SignalEndMs(2000);
    if (first5000 < 0 || first2000 < 0 || end2000 < 0) return 1;
    std::printf("tarn.start_first_answer_ms_5000_accounts: %.0f\n", first5000);
    std::printf("tarn.start_first_answer_ms_2000_accounts: %.0f\n", first2000);
    std::printf("tarn.start_sigterm_end_ms_2000_accounts: %.0f\n", end2000);
    return 0;
}

void BM_FirstAnswerWith5000Accounts(benchmark::State& state) {
    for (auto _ : state) state.counters["ms"] = FirstAnswerMs(5000);
}
BENCHMARK(BM_FirstAnswerWith5000Accounts)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SigtermDuringAStartWith2000Accounts(benchmark::State& state) {
    for (auto _ : state) state.counters["ms"] = SignalEndMs(2000);
}
BENCHMARK(BM_SigtermDuringAStartWith2000Accounts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarkProgram(argc, argv, Figures); }
