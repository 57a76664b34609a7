#pragma once
// Authenticated connections to directory servers kept for the next request, so that a player's
// requests to one server run the key exchange once rather than each time. Sockets are kept per key:
// the certificate of the identity they were authenticated with and the server's 16-byte address.
// One lock guards the whole pool.
//
// Refill: when a key holds no idle socket the request makes the one it needs and no spare; a socket
// goes back after a request that ended well, while it is still open and authenticated, and up to
// kIdlePerKey wait per key (more are closed). A socket whose request failed is deleted, never returned.
#include <netinet/in.h>

#include <cstddef>
#include <memory>

#include "Tarn/auth/AuthBuffers.h"

namespace TarnAPI {

class AuthSocket;

namespace SocketPool {

constexpr size_t kIdlePerKey = 4;

// An idle socket for the certificate and server, or none.
std::unique_ptr<AuthSocket> Take(const TarnCrypt::Bytes& certificate, const sockaddr_in& server);
// Keeps a socket that served a request well (closes it when it is not fit to be kept).
void Return(const TarnCrypt::Bytes& certificate, const sockaddr_in& server, std::unique_ptr<AuthSocket> socket);
// Idle sockets held, every key together.
size_t IdleCount();

}  // namespace SocketPool
}  // namespace TarnAPI
