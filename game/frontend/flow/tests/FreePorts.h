#pragma once
// Two UDP ports in a row of the loopback address that are free now: a hosted game listens on the
// first and answers game searches on the second. Tests that run copies of the game side by side
// give each its own pair.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kes::testing {

// The first port of the pair, or 0 when none was found.
inline uint16_t FreePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        uint16_t port = 0;
        if (bind(a, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(a, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
            address.sin_port = htons(static_cast<uint16_t>(port + 1));
            if (port >= 65534 || bind(b, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) port = 0;
        }
        close(a);
        close(b);
        if (port) return port;
    }
    return 0;
}

}  // namespace kes::testing
