#include "Tarn/dir/SocketPool.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "Tarn/authsocket/AuthSocket.h"

namespace TarnAPI::SocketPool {

namespace {

struct Key {
    TarnCrypt::Bytes certificate;
    uint8_t address[16];
    bool operator<(const Key& other) const {
        if (certificate != other.certificate) return certificate < other.certificate;
        return std::memcmp(address, other.address, sizeof address) < 0;
    }
};

Key MakeKey(const TarnCrypt::Bytes& certificate, const sockaddr_in& server) {
    Key key{certificate, {}};
    static_assert(sizeof server == sizeof key.address);
    std::memcpy(key.address, &server, sizeof key.address);
    return key;
}

struct Pool {
    std::mutex lock;
    std::map<Key, std::deque<std::unique_ptr<AuthSocket>>> idle;
};

// Reachable for the life of the process: the sockets it holds close with the process, after the
// socket layer they would need to close in order may already have gone.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

std::unique_ptr<AuthSocket> Take(const TarnCrypt::Bytes& certificate, const sockaddr_in& server) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    auto it = pool.idle.find(MakeKey(certificate, server));
    if (it == pool.idle.end() || it->second.empty()) return nullptr;
    std::unique_ptr<AuthSocket> socket = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) pool.idle.erase(it);
    return socket;
}

void Return(const TarnCrypt::Bytes& certificate, const sockaddr_in& server, std::unique_ptr<AuthSocket> socket) {
    if (!socket || !socket->IsOpen() || !socket->IsAuthenticated()) return;
    socket->SetIdentity(nullptr);  // the identity may go while the socket waits; a taker sets its own
    Pool& pool = ThePool();
    std::unique_ptr<AuthSocket> surplus;  // deleted outside the lock
    std::lock_guard<std::mutex> hold(pool.lock);
    auto& queue = pool.idle[MakeKey(certificate, server)];
    if (queue.size() >= kIdlePerKey) {
        surplus = std::move(socket);
        return;
    }
    queue.push_back(std::move(socket));
}

size_t IdleCount() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    size_t count = 0;
    for (const auto& [key, queue] : pool.idle) count += queue.size();
    return count;
}

}  // namespace TarnAPI::SocketPool
