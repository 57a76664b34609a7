#pragma once
// A free port of 127.0.0.1 for the tests that start the tarn-server program or stand in for a game:
// found by binding one of the kind asked for (SOCK_STREAM for TCP, SOCK_DGRAM for UDP) and letting it go.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace tarnserver {

// The port, or 0 when none was found.
inline uint16_t FreeLoopbackPort(int type) {
    const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(handle);
    return port;
}

}  // namespace tarnserver
