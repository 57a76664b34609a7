/*
 * Implements the LAN discovery wire format and both ends of it. Fixed-size query and reply packets
 * are built and checked byte by byte. A host's non-blocking UDP socket answers matching queries,
 * with a per-source token bucket limiting how often. LanSearch runs a background thread that
 * resends the query to its targets and decodes replies. Each accepted reply goes into a
 * process-wide, mutex-guarded map keyed by instance id, where a later join by id looks up the
 * address and game port.
 */
#include "platform/session/LanDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/bytes/ByteIO.h"

namespace plat {
namespace {

// The leading four bytes tell a query from a reply; both decoders reject any packet whose first
// four bytes differ.
constexpr uint8_t kQueryMagic[4] = {'G', 'R', 'V', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'G', 'R', 'V', 'R'};
// Port that DefaultTargets aims its broadcast at.
constexpr uint16_t kDefaultDiscoveryPort = 26011;

// Guards g_found, which the search thread writes through RememberDiscoveredSession while joiners
// read it through FindDiscoveredSession.
std::mutex g_foundLock;
std::map<SessionGuid, DiscoveredSession> g_found;

// An empty address means any local interface, which is only useful for binding. Otherwise only
// dotted IPv4 text is accepted, with no name lookup, and false means inet_pton could not parse it.
bool ToSockaddr(const std::string& address, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (address.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

// Layout: bytes 0-3 hold the query tag and bytes 4-19 hold the application guid, 20 bytes in all.
std::vector<uint8_t> EncodeDiscoveryQuery(const SessionGuid& application) {
    std::vector<uint8_t> out(kDiscoveryQuerySize, 0);
    std::memcpy(out.data(), kQueryMagic, 4);
    std::memcpy(out.data() + 4, application.data(), 16);
    return out;
}

// The size must match exactly, so a longer datagram with a valid prefix is refused. The
// application is only copied out; the caller compares it.
bool DecodeDiscoveryQuery(const uint8_t* data, size_t size, SessionGuid& application) {
    if (size != kDiscoveryQuerySize || std::memcmp(data, kQueryMagic, 4) != 0) return false;
    std::memcpy(application.data(), data + 4, 16);
    return true;
}

// Layout: tag at 0-3, application at 4-19, instance at 20-35, game port at 36-37, player counts at
// 38 and 39, name from 40, and zero padding up to 72 bytes. Counts are clamped to one byte, so 300
// players would be sent as 255.
std::vector<uint8_t> EncodeDiscoveryReply(const SessionGuid& application, const DiscoveredSession& s) {
    std::vector<uint8_t> out(kDiscoveryReplySize, 0);
    std::memcpy(out.data(), kReplyMagic, 4);
    std::memcpy(out.data() + 4, application.data(), 16);
    std::memcpy(out.data() + 20, s.instance.data(), 16);
    StoreU16(out.data() + 36, s.gamePort);
    out[38] = static_cast<uint8_t>(std::min<uint32_t>(s.players, 255));
    out[39] = static_cast<uint8_t>(std::min<uint32_t>(s.maxPlayers, 255));
    // The name is cut at kSessionNameChars bytes. Bytes not written stay zero, which the decoder
    // reads as the end of the name.
    std::memcpy(out.data() + 40, s.name.data(), std::min<size_t>(s.name.size(), kSessionNameChars));
    return out;
}

// Replies from other applications are refused as well as malformed ones. On a false result, out
// may already be partly overwritten.
bool DecodeDiscoveryReply(const uint8_t* data, size_t size, const SessionGuid& application, DiscoveredSession& out) {
    if (size != kDiscoveryReplySize || std::memcmp(data, kReplyMagic, 4) != 0) return false;
    if (std::memcmp(data + 4, application.data(), 16) != 0) return false;
    std::memcpy(out.instance.data(), data + 20, 16);
    out.gamePort = LoadU16(data + 36);
    out.players = data[38];
    out.maxPlayers = data[39];
    size_t n = 0;
    while (n < kSessionNameChars && data[40 + n] != 0) ++n;
    out.name.assign(reinterpret_cast<const char*>(data + 40), n);
    // Rejects implausible contents: port 0, more players than slots, or more slots than
    // kSessionMaxSlots. For example, players 5 with maxPlayers 4 gives false.
    return out.gamePort != 0 && out.players <= out.maxPlayers && out.maxPlayers <= kSessionMaxSlots;
}

// Copies out under the lock. An unknown instance gives false and leaves address and port
// untouched.
bool FindDiscoveredSession(const SessionGuid& instance, std::string& address, uint16_t& port) {
    std::lock_guard lock(g_foundLock);
    auto it = g_found.find(instance);
    if (it == g_found.end()) return false;
    address = it->second.address;
    port = it->second.gamePort;
    return true;
}

// A later reply for the same instance replaces the earlier one, so the most recent address wins.
void RememberDiscoveredSession(const DiscoveredSession& session) {
    std::lock_guard lock(g_foundLock);
    g_found[session.instance] = session;
}

// Port 0 lets the system choose; getsockname then reports the port actually bound through
// boundPort. Returns -1 for an unparsable bind address or when socket or bind fails.
int OpenDiscoverySocket(const std::string& bindAddress, uint16_t port, uint16_t& boundPort) {
    sockaddr_in addr{};
    if (!ToSockaddr(bindAddress, port, addr)) return -1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

// Token bucket counted in milliseconds: full is 8 × 125 = 1000, each answer costs 125, and one
// token returns per elapsed ms. A new source can get 8 answers at once, then one more every 125
// ms.
bool DiscoveryAnswerLimit::Allow(uint32_t address, int64_t nowMs) {
    constexpr int64_t kFull = kDiscoveryAnswerBurst * kDiscoveryAnswerGapMs;
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        // The table holds at most kSourcesKept sources. When it is full, buckets that would have
        // refilled completely by now are dropped, since forgetting them changes nothing.
        if (buckets_.size() >= kSourcesKept) {
            // Sources whose bucket has filled again are no different from new ones.
            for (auto b = buckets_.begin(); b != buckets_.end();)
                b = b->second.tokens + (nowMs - b->second.lastMs) >= kFull ? buckets_.erase(b) : std::next(b);
            if (buckets_.size() >= kSourcesKept) return false;  // too many sources at once: answer none new
        }
        // A new source starts with a full bucket.
        it = buckets_.emplace(address, Bucket{kFull, nowMs}).first;
    }
    Bucket& bucket = it->second;
    // The max guards against a clock reading earlier than lastMs, and the min caps the refill at a
    // full bucket.
    bucket.tokens = std::min(kFull, bucket.tokens + std::max<int64_t>(0, nowMs - bucket.lastMs));
    bucket.lastMs = nowMs;
    // With less than one gap's worth of tokens the answer is refused; the refill and the new
    // lastMs still stand.
    if (bucket.tokens < kDiscoveryAnswerGapMs) return false;
    bucket.tokens -= kDiscoveryAnswerGapMs;
    return true;
}

// Reads at most 64 datagrams and returns at the first recvfrom error, which on a non-blocking
// socket includes having nothing left to read. A datagram longer than the 64-byte buffer is cut,
// so it fails the exact-size check.
void AnswerDiscoveryQueries(int fd, const SessionGuid& application, const std::function<DiscoveredSession()>& describe,
                            DiscoveryAnswerLimit& limit) {
    // Bounded: a flood of queries cannot keep the session thread here.
    for (int i = 0; i < 64; ++i) {
        uint8_t buffer[64];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) return;
        SessionGuid asked{};
        // Malformed queries and queries for another application get no answer.
        if (!DecodeDiscoveryQuery(buffer, static_cast<size_t>(n), asked) || asked != application) continue;
        const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch()).count();
        // The limit is keyed on the source IPv4 address only; the source port is ignored.
        if (!limit.Allow(from.sin_addr.s_addr, nowMs)) continue;
        // describe runs only for queries that will actually be answered. The reply goes back to
        // the querying address and port.
        std::vector<uint8_t> reply = EncodeDiscoveryReply(application, describe());
        sendto(fd, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}

// Joins any search thread before the members it uses are destroyed.
LanSearch::~LanSearch() { Stop(); }

// A single limited-broadcast target on the default port; Start turns on SO_BROADCAST so that such
// a send is allowed.
std::vector<DiscoveryTarget> LanSearch::DefaultTargets() { return {{"255.255.255.255", kDefaultDiscoveryPort}}; }

// Called from the callback, Stop could not join its own thread, and assigning a new std::thread
// over a joinable one would terminate the program, so that case is refused. Any earlier round is
// stopped before checking the arguments, so a call with no callback or no targets still ends that
// round.
int LanSearch::Start(const SessionGuid& application, std::vector<DiscoveryTarget> targets, Callback callback, uint32_t roundMs) {
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return -1;  // from the callback
    Stop();
    if (!callback || targets.empty()) return -1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    socket_ = fd;
    callback_ = std::move(callback);
    stop_ = false;
    running_ = true;
    // The thread gets its own copies of application and targets. callback_ and socket_ are set
    // before it starts.
    thread_ = std::thread(&LanSearch::Run, this, application, std::move(targets), roundMs);
    return 0;
}

// stop_ is set first so that Run leaves its loop and skips the final nullptr report. Called from
// the callback, it only sets stop_; the socket stays open until a later Stop or the destructor. A
// round that ended by itself still leaves a joinable thread, which is joined here.
void LanSearch::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) return;  // asked from the callback itself
        thread_.join();
    }
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    running_ = false;
}

// The whole round lasts roundMs from start, with queries resent every 500 ms and a 20 ms poll so
// that stop_ is checked often. With roundMs 1500, queries go out at about 0, 500 and 1000 ms, and
// the loop ends at 1500 ms.
void LanSearch::Run(SessionGuid application, std::vector<DiscoveryTarget> targets, uint32_t roundMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextQuery = start;
    const std::vector<uint8_t> query = EncodeDiscoveryQuery(application);
    while (!stop_) {
        auto now = Clock::now();
        if (now - start >= std::chrono::milliseconds(roundMs)) break;
        if (now >= nextQuery) {
            for (const DiscoveryTarget& t : targets) {
                sockaddr_in to{};
                // A target whose address cannot be parsed is skipped on every resend.
                if (!ToSockaddr(t.address, t.port, to)) continue;
                sendto(socket_, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            nextQuery = now + std::chrono::milliseconds(500);
        }
        pollfd p{socket_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        // The buffer is larger than a reply, so an oversized datagram keeps its true length and
        // fails the exact-size check instead of being cut to look valid.
        for (int i = 0; i < 64 && !stop_; ++i) {
            uint8_t buffer[128];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) break;
            DiscoveredSession found;
            if (!DecodeDiscoveryReply(buffer, static_cast<size_t>(n), application, found)) continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            // The address is the UDP sender's, not anything carried in the reply.
            found.address = text;
            // Stored before the callback runs, so the callback can join by instance id at once.
            RememberDiscoveredSession(found);
            callback_(&found);
        }
    }
    // nullptr is reported only when the round ran out of time, never after Stop.
    if (!stop_) callback_(nullptr);
    running_ = false;
}

}  // namespace plat
