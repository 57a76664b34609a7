#pragma once
// The tarn-server program as the siege and memory benchmarks start it: the directory and the login
// role on 127.0.0.1, ports chosen by the system, the test key set, every limit at its default (as a
// server on the Internet runs) unless the benchmark's own arguments say otherwise. It ends when the
// benchmark lets it go, or dies with the benchmark.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/identity/LoginMessages.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"
#include "tools/tarn-server/tests/SealedLogin.h"

namespace tarnbench {

// The test key set the server is started with; a login request is sealed with its published key.
inline std::string KeyFolder() { return std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys"; }

// A login request as a player's game makes it, sealed with the servers' published key.
inline TarnIdentity::Bytes LoginRequest(tarnserver::ServerKeys& keys, const std::u16string& user,
                                        const std::u16string& password) {
    return tarnserver::SealedLogin(keys, user, password);
}

// The status of a login's reply on a connection of its own from `source`; 1 when none came.
inline int LoginStatus(uint16_t port, const std::string& source, const TarnIdentity::Bytes& request) {
    const int handle = tools::LoopbackServer::ConnectFrom(source.c_str(), port);
    if (handle < 0) return 1;
    const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000, .readTimeoutMs = 30000};
    TarnIdentity::Bytes reply;
    TarnIdentity::LoginReply answer;
    const bool answered = tarnserver::WriteFramed(handle, request) && tarnserver::ReadFramed(handle, reply, wait) &&
                          TarnIdentity::UnpackLoginReply(reply.data(), reply.size(), answer);
    ::close(handle);
    return answered ? answer.status : 1;
}

// A memory figure of a process's status ("VmRSS" now, "VmHWM" its peak) in MB; -1 when unread.
inline double ProcessMemoryMb(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return -1;
}

class TarnServerProgram {
public:
    // `more`: further arguments, as accounts for the login role.
    explicit TarnServerProgram(const std::vector<std::string>& more = {})
        : process_("tarn-server", Arguments(more), "directory ") {
        // "directory PORT auth PORT"
        std::istringstream line(process_.FirstLine());
        std::string word;
        unsigned directory = 0, login = 0;
        line >> word >> directory >> word >> login;
        directoryPort_ = static_cast<uint16_t>(directory);
        loginPort_ = static_cast<uint16_t>(login);
    }
    bool Started() const { return process_.Started() && directoryPort_ && loginPort_; }
    uint16_t DirectoryPort() const { return directoryPort_; }
    uint16_t LoginPort() const { return loginPort_; }
    pid_t Pid() const { return process_.Pid(); }
    // A memory figure of the server's status, as ProcessMemoryMb.
    double MemoryMb(const std::string& name) const { return ProcessMemoryMb(process_.Pid(), name); }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {"--bind", "127.0.0.1", "--dir-port", "0", "--auth-port", "0",
                                              "--keys", KeyFolder(), "--until-stdin-closes"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    kes::test::DriverProcess process_;
    uint16_t directoryPort_ = 0, loginPort_ = 0;
};

// Whether a connection begun by LoopbackServer::ConnectFrom(..., true) has been made (false: it failed).
inline bool ConnectionMade(int handle) {
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// A blocking connection from `source`, made within `ms` (a client that gives up rather than wait
// through the system's retries of a connection nobody takes); -1 otherwise.
inline int ConnectFromWithin(const std::string& source, uint16_t port, int ms) {
    const int handle = tools::LoopbackServer::ConnectFrom(source.c_str(), port, true);
    if (handle < 0) return -1;
    pollfd one{handle, POLLOUT, 0};
    if (::poll(&one, 1, ms) != 1 || !ConnectionMade(handle)) {
        ::close(handle);
        return -1;
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

}  // namespace tarnbench
