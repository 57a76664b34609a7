// tarn-server: the directory and authentication servers of online play, for this machine or a local
// network.
//   tarn-server [--bind ADDRESS] [--dir-port PORT] [--keys FOLDER [--auth-port PORT]
//               [--account USER:PASSWORD[:NICKNAME]]... [--accounts FILE]] [--until-stdin-closes]
// The directory listens on ADDRESS (default 0.0.0.0) and PORT (default 15101; 0 lets the system
// choose). With --keys (a folder as tools/tarn-testkeys writes it) the authentication role listens too
// (default port 15102) and the directory also accepts authenticated sessions. An accounts file holds
// one USER:PASSWORD[:NICKNAME] a line; '#' starts a comment line. Every account is in place before the
// login port listens. Prints "directory PORT" (and " auth PORT") once it listens, then serves until
// SIGINT, SIGTERM or SIGHUP (unless started ignoring it, as under nohup), or, with
// --until-stdin-closes, until its standard input ends (so a test that dies takes the server along).
// A signal to end that comes while it starts ends it at once.
//
// Limits (defaults in brackets), so that one client cannot fill the directory or tie the server up;
// --help prints them with what they mean.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tarn/common/TextConvert.h"
#include "platform/fs/FileProblem.h"
#include "platform/sys/SwitchReader.h"
#include "tools/ToolHelp.h"
#include "tools/tarn-server/AuthServer.h"
#include "tools/tarn-server/DirectoryServer.h"

namespace {

// A signal to end. While the server starts it ends the program at once: nothing is written before the
// server serves, so nothing is cut short, and a start with many accounts is not waited for. Once it
// serves, the signal is passed on through a pipe to the main thread, which stops the servers in order:
// any of the servers' threads may be the one the signal interrupts.
volatile std::sig_atomic_t g_serving = 0;
int g_signalPipe[2] = {-1, -1};
void OnSignal(int) {
    if (!g_serving) _exit(0);
    const char byte = 1;
    if (write(g_signalPipe[1], &byte, 1) < 0) {
        // The pipe is full: a signal before this one is waiting there already.
    }
}

// From the program's first step, so that no moment of its start misses a signal. SIGHUP (the terminal
// closed) ends it as SIGTERM does, unless it was started ignoring it (nohup). False when the pipe
// cannot be made.
bool EndOnSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
    return true;
}

// Serves until a signal to end, or (untilStdinCloses) until standard input ends.
void ServeUntilEnd(bool untilStdinCloses) {
    g_serving = 1;
    for (;;) {
        pollfd waits[2] = {{g_signalPipe[0], POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(waits, untilStdinCloses ? 2 : 1, -1) <= 0) continue;
        if (waits[0].revents) return;
        char sink[256];
        if (waits[1].revents && read(0, sink, sizeof sink) <= 0) return;
    }
}

constexpr const char* kUsage =
    "usage: tarn-server [--bind ADDRESS] [--dir-port PORT] [--keys FOLDER [--auth-port PORT]\n"
    "                   [--account USER:PASSWORD[:NICKNAME]]... [--accounts FILE]] [--until-stdin-closes]\n"
    "                   [limits]\n"
    "limits (defaults in brackets; the connection limits hold for each port on its own):\n"
    "  --max-connections N [128]           connections open at once; when all are open, a newcomer takes\n"
    "                                      the place of the connection silent the longest: one of the\n"
    "                                      address holding the most when that holds at least two more\n"
    "                                      than the newcomer's address, else anyone's, so neither a few\n"
    "                                      addresses nor idle connections can keep the others out\n"
    "  --max-connections-per-source N [16] connections open at once from one address\n"
    "  --idle-timeout-ms N [60000]         silence before a connection is closed\n"
    "  --read-timeout-ms N [10000]         time to send one whole message once it has begun\n"
    "  --max-entries-per-source N [32]     games one address may publish\n"
    "  --max-entries-per-directory N [1000]\n"
    "  --max-object-bytes N [2048]         memory a game's data objects take: their type and data bytes,\n"
    "                                      and 160 for each object's bookkeeping\n"
    "  --max-lifespan SECONDS [600]        a lifespan of 0 gets this\n"
    "  --max-names-per-request N [16]      distinct directories a count names, or data types a query asks\n"
    "                                      for; a name listed twice counts once\n"
    "  --memory-budget-mb N [64]           memory the published games and the replies kept for repeated\n"
    "                                      queries take together; a game that would pass it is refused\n"
    "  --max-failed-logins-per-account-from-source N [5]\n"
    "                                      failed logins at one account from one address within the\n"
    "                                      window; then that address is refused for the account\n"
    "  --max-failed-logins-per-account N [50]\n"
    "                                      failed logins at one account from the addresses it has not\n"
    "                                      logged in from in the last 30 days, together; then such\n"
    "                                      addresses are refused for it until the window ends; as\n"
    "                                      many from the addresses it has, for those\n"
    "  --max-failed-logins-per-source N [20]\n"
    "                                      failed logins from one address, whatever names they are for\n"
    "  --failed-login-window SECONDS [300]\n"
    "  --failed-login-records N [4096]     addresses whose failed logins the server keeps at once (and 8\n"
    "                                      times as many records of names that are no account)\n"
    "A name that is no account is counted as an account is, so that the answers to failed logins never\n"
    "tell which names are accounts.\n"
    "The requests of one address are worked on one at a time, however many connections it opens.\n"
    "A host publishing from the very address its game names takes the game over from whoever\n"
    "published it first (from elsewhere, or signed in as another user).\n";

// A command line that cannot be used: what is wrong with it, then the usage; exit code 2.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "tarn-server: %s\n%s", why.c_str(), kUsage);
    return 2;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string AddressText(uint32_t hostOrder) {
    in_addr address{};
    address.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

struct Account {
    std::string user, password, nickname;
};

// False for a text that is not USER:PASSWORD[:NICKNAME], or whose parts are longer than a login carries
// (such an account could never log in).
bool ParseAccount(const std::string& text, Account& account) {
    const size_t first = text.find(':');
    if (first == std::string::npos || first == 0) return false;
    const size_t second = text.find(':', first + 1);
    account.user = text.substr(0, first);
    account.password = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    account.nickname = second == std::string::npos ? "" : text.substr(second + 1);
    for (const std::string* part : {&account.user, &account.password, &account.nickname})
        if (TarnCommon::NarrowToWide(*part).size() > tarnserver::kLongestLoginText) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!EndOnSignals()) {
        std::perror("tarn-server: cannot make a pipe");
        return 1;
    }
    if (tools::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    uint32_t bindAddress = INADDR_ANY;
    long dirPort = 15101, authPort = 15102;
    bool untilStdinCloses = false;
    std::string keyFolder;
    std::vector<Account> accounts;
    tarnserver::ConnectionPolicy policy;
    tarnserver::StoreLimits storeLimits;
    tarnserver::LoginLimits loginLimits;
    size_t memoryBudgetMb = storeLimits.memoryBudget >> 20;
    constexpr long long kLargestCount = 1000000;
    constexpr long long kLargestMs = 24LL * 3600 * 1000;
    std::vector<std::string> accountFiles;
    plat::SwitchReader args(std::vector<std::string>(argv + 1, argv + argc));
    while (args.More()) {
        const std::string arg = args.Take();
        std::string value;
        if (arg == "--max-connections") args.TakeWhole(&policy.maxConnections, 1, 100000);
        else if (arg == "--max-connections-per-source") args.TakeWhole(&policy.maxConnectionsPerSource, 1, 100000);
        else if (arg == "--idle-timeout-ms") args.TakeWhole(&policy.idleTimeoutMs, 1, kLargestMs);
        else if (arg == "--read-timeout-ms") args.TakeWhole(&policy.readTimeoutMs, 1, kLargestMs);
        else if (arg == "--max-entries-per-source") args.TakeWhole(&storeLimits.entriesPerSource, 1, kLargestCount);
        else if (arg == "--max-entries-per-directory") args.TakeWhole(&storeLimits.entriesPerDirectory, 1, kLargestCount);
        else if (arg == "--max-object-bytes") args.TakeWhole(&storeLimits.objectBytes, 1, tarnserver::kMaxObjectBytes);
        else if (arg == "--max-lifespan") args.TakeWhole(&storeLimits.largestLifespan, 1, 7LL * 24 * 3600);
        else if (arg == "--max-names-per-request") args.TakeWhole(&storeLimits.namesPerRequest, 1, kLargestCount);
        else if (arg == "--memory-budget-mb") args.TakeWhole(&memoryBudgetMb, 1, 1024LL * 1024);
        else if (arg == "--max-failed-logins-per-account-from-source")
            args.TakeWhole(&loginLimits.perAccountFromSource, 1, kLargestCount);
        else if (arg == "--max-failed-logins-per-account") args.TakeWhole(&loginLimits.perAccount, 1, kLargestCount);
        else if (arg == "--max-failed-logins-per-source") args.TakeWhole(&loginLimits.perSource, 1, kLargestCount);
        else if (arg == "--failed-login-window") args.TakeWhole(&loginLimits.windowSeconds, 1, 7LL * 24 * 3600);
        else if (arg == "--failed-login-records") args.TakeWhole(&loginLimits.recordsKept, 1, kLargestCount);
        else if (arg == "--bind") {
            in_addr parsed{};
            if (args.TakeValue(&value) && inet_pton(AF_INET, value.c_str(), &parsed) != 1)
                args.Refuse("--bind needs an IPv4 address such as 127.0.0.1, not " + Quoted(value));
            bindAddress = ntohl(parsed.s_addr);
        } else if (arg == "--dir-port" || arg == "--auth-port") {
            // Read whole: an empty or blank-led port must not turn into 0, the port the system chooses.
            long long port = 0;
            if (args.TakeValue(&value) && !plat::ParseWholeNumber(value, 0, 65535, &port))
                args.Refuse(arg + " needs a port from 0 to 65535, not " + Quoted(value));
            (arg == "--dir-port" ? dirPort : authPort) = static_cast<long>(port);
        } else if (arg == "--keys") {
            args.TakeValue(&keyFolder);
        } else if (arg == "--account") {
            Account account;
            if (args.TakeValue(&value) && !ParseAccount(value, account))
                args.Refuse("--account needs USER:PASSWORD or USER:PASSWORD:NICKNAME, each part at most " +
                            std::to_string(tarnserver::kLongestLoginText) + " characters, not " + Quoted(value));
            accounts.push_back(account);
        } else if (arg == "--accounts") {
            if (args.TakeValue(&value)) accountFiles.push_back(value);
        } else if (arg == "--until-stdin-closes") {
            untilStdinCloses = true;
        } else if (!arg.empty() && arg[0] == '-') {
            args.RefuseUnknown();
        } else {
            args.Refuse("unexpected argument " + Quoted(arg) + ": tarn-server takes switches only");
        }
    }
    if (!args.Problem().empty()) return Refuse(args.Problem());
    for (const std::string& file : accountFiles) {
        std::ifstream in(file);
        if (const std::string why = plat::WhyNotAReadableFile(file); !why.empty() || !in) {
            std::fprintf(stderr, "tarn-server: the accounts file %s %s\n", file.c_str(),
                         why.empty() ? "cannot be read" : why.c_str());
            return 1;
        }
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            Account account;
            if (!ParseAccount(line, account)) {
                std::fprintf(stderr,
                             "tarn-server: the accounts file %s has a line that is not USER:PASSWORD[:NICKNAME], "
                             "each part at most %zu characters: \"%s\"\n",
                             file.c_str(), tarnserver::kLongestLoginText, line.c_str());
                return 1;
            }
            accounts.push_back(account);
        }
    }
    if (keyFolder.empty() && !accounts.empty())
        return Refuse("--account and --accounts need --keys FOLDER: accounts log in through the authentication role");
    // Each connection is served on a thread of its own. The C library would give those threads up to
    // eight memory arenas per processor, and an arena keeps what its threads once freed: after a
    // flood of large requests every arena would hold its own peak, hundreds of MB together. Two
    // arenas shared by all keep the resident memory near what is in use; the server's threads
    // mostly wait on their sockets, so they seldom wait for an arena.
    mallopt(M_ARENA_MAX, 2);
    std::signal(SIGPIPE, SIG_IGN);

    tarnserver::ServerKeys keys;
    std::string keyError;
    if (!keyFolder.empty() && !keys.Load(keyFolder, &keyError)) {
        std::fprintf(stderr, "tarn-server: no key set in %s: %s\n", keyFolder.c_str(), keyError.c_str());
        return 1;
    }
    tarnserver::DirectoryStore store;
    storeLimits.memoryBudget = memoryBudgetMb << 20;
    store.SetLimits(storeLimits);
    tarnserver::DirectoryServer directory(store, bindAddress, static_cast<uint16_t>(dirPort), policy);
    if (!directory.Ok()) {
        std::fprintf(stderr, "tarn-server: the directory cannot listen on %s port %ld: %s\n", AddressText(bindAddress).c_str(),
                     dirPort, directory.ListenError().c_str());
        return 1;
    }
    std::unique_ptr<tarnserver::AuthServer> auth;
    if (!keyFolder.empty()) {
        directory.EnableSecure(keys);
        // Handed over before the login port listens: no login is answered before its account is there.
        std::vector<tarnserver::NewAccount> logins;
        logins.reserve(accounts.size());
        for (const Account& account : accounts)
            logins.push_back({TarnCommon::NarrowToWide(account.user), TarnCommon::NarrowToWide(account.password),
                              TarnCommon::NarrowToWide(account.nickname)});
        auth = std::make_unique<tarnserver::AuthServer>(keys, nullptr, bindAddress, static_cast<uint16_t>(authPort),
                                                        policy, loginLimits, logins);
        if (!auth->Ok()) {
            std::fprintf(stderr, "tarn-server: the authentication role cannot listen on %s port %ld: %s\n",
                         AddressText(bindAddress).c_str(), authPort, auth->ListenError().c_str());
            return 1;
        }
        std::printf("directory %u auth %u\n", directory.Port(), auth->Port());
    } else {
        std::printf("directory %u\n", directory.Port());
    }
    std::fflush(stdout);
    ServeUntilEnd(untilStdinCloses);
    if (auth) auth->Stop();
    directory.Stop();
    return 0;
}
