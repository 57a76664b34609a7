#include "tools/loopback/LoopbackServer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <tuple>

namespace tools {

namespace {

// What the system counts of a connection's sent bytes: how many its client has acknowledged so far;
// whether bytes of ours wait for it (not sent yet, its window being full, or sent and not yet
// acknowledged); and whether its receive window is shut with everything sent acknowledged, so that
// only its reading can let it take more. False when the system cannot tell.
bool ClientProgress(int handle, uint64_t& taken, bool& bytesWaiting, bool& windowShut) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(handle, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes)
        return false;
    taken = info.tcpi_bytes_acked;
    bytesWaiting = info.tcpi_unacked > 0 || info.tcpi_notsent_bytes > 0;
    // Older systems do not tell the window: then no client is ever known to read.
    windowShut = length >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd && info.tcpi_snd_wnd == 0 &&
                 info.tcpi_unacked == 0 && info.tcpi_notsent_bytes > 0;
    return true;
}

// Every byte written to the connection so far: those its client acknowledged and those still waiting.
uint64_t WrittenSoFar(int handle) {
    uint64_t taken = 0;
    bool bytesWaiting = false, windowShut = false;
    int waiting = 0;
    if (!ClientProgress(handle, taken, bytesWaiting, windowShut) || ::ioctl(handle, SIOCOUTQ, &waiting) != 0)
        return 0;
    return taken + static_cast<uint64_t>(std::max(waiting, 0));
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), INADDR_LOOPBACK, 0) {}

LoopbackServer::LoopbackServer(Handler handler, uint32_t bindAddress, uint16_t port) : handler_(std::move(handler)) {
    listenHandle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenHandle_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    const int reuse = 1;
    ::setsockopt(listenHandle_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(bindAddress);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // The longest queue of connections waiting to be accepted that the system allows. When every
    // place is held and the connections given up to newcomers all connect again at once, a short
    // queue overflows, and a newcomer's connection then waits for the system to send it again: a
    // second or more.
    const char* step = ::bind(listenHandle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ? "bind"
                       : ::listen(listenHandle_, SOMAXCONN) != 0                                       ? "listen"
                       : ::getsockname(listenHandle_, reinterpret_cast<sockaddr*>(&address), &length) != 0
                           ? "getsockname"
                           : nullptr;
    if (step) {
        error_ = std::string(step) + ": " + std::strerror(errno);
        ::close(listenHandle_);
        listenHandle_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    std::lock_guard<std::mutex> hold(lock_);
    StartWorkerLocked();
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::StartWorkerLocked() {
    ++accepting_;  // counted from now, so that no second one is started for the same need
    workers_.emplace_back([this] { WorkerLoop(); });
}

void LoopbackServer::SetConnectionCaps(size_t total, size_t perSource) {
    std::lock_guard<std::mutex> hold(lock_);
    capTotal_ = total;
    capPerSource_ = perSource;
}

void LoopbackServer::SetGiveUpListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> hold(lock_);
    giveUpListener_ = std::move(listener);
}

size_t LoopbackServer::Threads() {
    std::lock_guard<std::mutex> hold(lock_);
    return workers_.size();
}

size_t LoopbackServer::GivenUp() {
    std::lock_guard<std::mutex> hold(lock_);
    return givenUp_;
}

LoopbackServer::Waiting::Waiting(LoopbackServer& server, int handle, bool turnTaken)
    : server_(server), handle_(handle) {
    std::lock_guard<std::mutex> hold(server_.lock_);
    if (Open* connection = server_.FindLocked(handle_)) {
        connection->waiting = true;
        connection->turnTaken = turnTaken;
    }
}

LoopbackServer::Waiting::~Waiting() {
    std::lock_guard<std::mutex> hold(server_.lock_);
    if (Open* connection = server_.FindLocked(handle_)) connection->waiting = connection->turnTaken = false;
}

void LoopbackServer::Open::Look(std::chrono::steady_clock::time_point now) {
    uint64_t takenNow = 0;
    bool waitingNow = false, shutNow = false;
    if (!ClientProgress(handle, takenNow, waitingNow, shutNow)) {
        bytesWaiting = stuck = windowShut = false;
        takingNothingSince = now;
        return;
    }
    const bool tookSome = takenNow != taken;
    // Once its window is shut with all that was sent acknowledged, only the client's own reading lets
    // it take more: the system takes nothing for a client that never reads.
    if (tookSome && windowShut) reads = true;
    // Taking nothing is counted from the first look that found bytes waiting, or from the last one since
    // which the client took some; with nothing waiting it has taken all it was given.
    if (tookSome || !waitingNow || !bytesWaiting) takingNothingSince = now;
    taken = takenNow;
    bytesWaiting = waitingNow;
    windowShut = waitingNow && (shutNow || (windowShut && !tookSome));
    stuck = waitingNow && now - takingNothingSince >= kStalledWrite;
}

size_t LoopbackServer::StuckWrites() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](const Open& connection) { return connection.stuck; }));
}

LoopbackServer::Open* LoopbackServer::FindLocked(int handle) {
    for (Open& connection : connections_)
        if (connection.handle == handle) return &connection;
    return nullptr;
}

void LoopbackServer::HeardLocked(int handle, bool answering) {
    if (Open* connection = FindLocked(handle)) {
        connection->heardAt = ++lastHeard_;
        connection->heardTime = std::chrono::steady_clock::now();
        connection->heard = true;
        connection->requestWaiting = false;
        connection->answering = answering;
        // The reply begins here: the bytes written before are no part of it, nor is what the client
        // showed of its reading before, nor a window last seen shut during an earlier reply (the client
        // taking the rest of that one must not count as reading this one).
        connection->replyFrom = WrittenSoFar(handle);
        connection->reads = false;
        connection->windowShut = false;
    }
}

void LoopbackServer::NoteRequest(int handle) {
    std::lock_guard<std::mutex> hold(lock_);
    HeardLocked(handle, false);
}

LoopbackServer::Answering::Answering(LoopbackServer& server, int handle) : server_(server), handle_(handle) {
    std::lock_guard<std::mutex> hold(server_.lock_);
    server_.HeardLocked(handle_, true);
}

LoopbackServer::Answering::~Answering() {
    std::lock_guard<std::mutex> hold(server_.lock_);
    if (Open* connection = server_.FindLocked(handle_)) connection->answering = false;
}

bool LoopbackServer::Send(int handle, const void* buffer, size_t length) {
    timeval limit{};
    socklen_t limitLength = sizeof limit;
    const bool limited = ::getsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, &limitLength) == 0 &&
                         (limit.tv_sec > 0 || limit.tv_usec > 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit.tv_sec) +
                          std::chrono::microseconds(limit.tv_usec);
    const auto* at = static_cast<const char*>(buffer);
    while (length > 0) {
        // Without waiting: the write waits below, looking at the client meanwhile.
        const ssize_t n = ::send(handle, at, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        auto wait = kStalledWrite;
        if (limited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait = std::min(wait, left);
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (Open* connection = FindLocked(handle)) connection->Look(std::chrono::steady_clock::now());
        }
        pollfd one{handle, POLLOUT, 0};
        if (::poll(&one, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool LoopbackServer::AdmitLocked(uint32_t source) {
    // Open connections per source, not counting those already given up.
    std::map<uint32_t, size_t> perSource;
    size_t open = 0;
    for (const Open& connection : connections_) {
        if (connection.givenUp) continue;
        ++perSource[connection.source];
        ++open;
    }
    const size_t mine = perSource[source];
    if (capPerSource_ && mine >= capPerSource_) return false;
    if (!capTotal_ || open < capTotal_) return true;
    size_t most = 0;
    for (const auto& [address, count] : perSource) most = std::max(most, count);
    // An address two or more above the newcomer's gives up one of its own; else anyone's may go.
    const bool fromBusiest = most >= mine + 2;
    // The connection to give up is the least busy: first one whose client is stuck while none of its
    // requests is being answered (its replies are all with the system); then an idle one or one
    // waiting behind others; then one stuck in the middle of a reply whose client has not shown that it
    // reads; then a new one that has sent nothing yet; then one whose request came, is being worked on
    // or has its reply flowing to a client not yet shown to read; last one whose client has shown that
    // it reads, however slowly. A client is stuck once it
    // has taken none of the bytes waiting for it for kStalledWrite; it has shown that it reads when it
    // took more after its window had shut, for the system takes a window's worth for a client that
    // never reads and then nothing. Of the stuck ones, and of those whose replies flow, the one whose
    // client has taken nothing the longest goes first: one that never reads goes once its window is
    // full, before one that goes on reading or stopped a moment ago, whatever their requests' order; a
    // request still being worked on counts from when it was read, one not read yet from its acceptance:
    // a request that came before its connection was accepted is no reply its client takes. Of the idle ones, one of the busiest
    // address when that goes first; then the one silent the longest. New ones go in the order they came
    // whoever holds them: when each given-up connection comes back at once and makes another give up
    // its place, the new ones are soon all the holders' own, and a client's new connection must not be
    // the first to go merely because its address holds two.
    const auto now = std::chrono::steady_clock::now();
    // Each client as it is now: a look taken by its own write may be old, its thread having waited.
    for (Open& connection : connections_)
        if (!connection.givenUp) connection.Look(now);
    // Requests of each address being worked on or waiting for their turns: one waits behind others only
    // while its address has another, or its turn was held as it began to wait. Alone, it waits only for
    // its thread to take the turn, which on a busy machine may be a while.
    std::map<uint32_t, size_t> requestsPerSource;
    for (const Open& connection : connections_)
        if (!connection.givenUp && (connection.answering || connection.waiting)) ++requestsPerSource[connection.source];
    auto rank = [&](const Open& connection) {
        const bool behindOthers =
            connection.waiting && (connection.turnTaken || requestsPerSource[connection.source] > 1);
        const bool answered = connection.answering && !behindOthers;
        // The reply flows while its client has taken some of it and takes what waits; so does the last
        // one, all with the system, while bytes of it wait and the client takes them.
        const bool flowing =
            connection.taken > connection.replyFrom &&
            (answered || (connection.bytesWaiting && !connection.stuck && !behindOthers));
        const bool requestWaiting = !connection.heard && connection.requestWaiting;
        const bool arriving = !connection.heard && now - connection.acceptedAt < kNewConnectionGrace;
        const bool underWay = flowing || answered || connection.waiting || requestWaiting;
        const int busy = connection.reads && (answered || connection.bytesWaiting) ? 4
                         : connection.stuck                                        ? (answered ? 1 : -1)
                         : behindOthers                                            ? 0
                         : underWay                                                ? 3
                         : arriving                                                ? 2
                                                                                   : 0;
        const bool spared = busy == 0 && fromBusiest && perSource.at(connection.source) != most;
        const auto lastStep = busy == 3 && !flowing ? connection.heardTime : connection.takingNothingSince;
        const int64_t since = busy == 0 || busy == 2 ? static_cast<int64_t>(connection.heardAt)
                                                     : lastStep.time_since_epoch().count();
        return std::tuple(busy, spared, since);
    };
    Open* leaving = nullptr;
    for (Open& connection : connections_) {
        if (connection.givenUp) continue;
        if (!leaving || rank(connection) < rank(*leaving)) leaving = &connection;
    }
    if (!leaving) return false;
    leaving->givenUp = true;
    ::shutdown(leaving->handle, SHUT_RDWR);
    ++givenUp_;
    ++ending_;
    if (giveUpListener_) giveUpListener_();
    return true;
}

void LoopbackServer::WorkerLoop() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int handle = ::accept4(listenHandle_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        // A request that came before the connection was accepted: the connection is not silent, though
        // its handler has yet to read it.
        char first;
        const bool requestWaiting = handle >= 0 && ::recv(handle, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
        std::unique_lock<std::mutex> hold(lock_);
        --accepting_;
        if (handle < 0) {
            if (!stopping_ && (errno == EINTR || errno == ECONNABORTED)) {
                ++accepting_;
                continue;
            }
            return;  // the listening socket was shut down
        }
        // Connections given up end at once, but each holds its thread until it has: past as many as
        // the cap, the newcomer waits for them rather than make more threads.
        ended_.wait(hold, [this] { return stopping_ || !capTotal_ || ending_ < capTotal_; });
        if (stopping_) {
            ::close(handle);
            return;
        }
        const uint32_t source = peer.sin_family == AF_INET ? peer.sin_addr.s_addr : 0;
        if (!AdmitLocked(source)) {
            ::close(handle);
            ++accepting_;
            continue;
        }
        connections_.push_back({handle, source, false, ++lastHeard_});
        connections_.back().acceptedAt = connections_.back().heardTime = std::chrono::steady_clock::now();
        connections_.back().requestWaiting = requestWaiting;
        if (accepting_ == 0) StartWorkerLocked();
        hold.unlock();
        const int on = 1;
        ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        handler_(handle);
        hold.lock();
        const auto ended = std::find_if(connections_.begin(), connections_.end(),
                                        [handle](const Open& open) { return open.handle == handle; });
        if (ended->givenUp) {
            --ending_;
            ended_.notify_all();
        }
        connections_.erase(ended);
        ::close(handle);
        if (stopping_) return;
        ++accepting_;
    }
}

void LoopbackServer::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        stopping_ = true;
        if (listenHandle_ >= 0) ::shutdown(listenHandle_, SHUT_RDWR);
        for (const Open& open : connections_) ::shutdown(open.handle, SHUT_RDWR);
        if (giveUpListener_) giveUpListener_();
        ended_.notify_all();
    }
    // No worker is started once stopping is set, so the list holds still while it is joined.
    for (auto& worker : workers_) worker.join();
    if (listenHandle_ >= 0) ::close(listenHandle_);
    listenHandle_ = -1;
}

void LoopbackServer::Echo(int handle) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(handle, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (!WriteAll(handle, buffer, static_cast<size_t>(n))) return;
    }
}

bool LoopbackServer::ReadExactly(int handle, void* buffer, size_t length) {
    auto* at = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::recv(handle, at, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool LoopbackServer::WriteAll(int handle, const void* buffer, size_t length) {
    const auto* at = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::send(handle, at, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int LoopbackServer::ConnectFrom(const char* source, uint16_t port, bool beginOnly) {
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (beginOnly ? SOCK_NONBLOCK : 0), 0);
    if (handle < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
        ::bind(handle, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(handle, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !(beginOnly && errno == EINPROGRESS))) {
        ::close(handle);
        return -1;
    }
    return handle;
}

}  // namespace tools
