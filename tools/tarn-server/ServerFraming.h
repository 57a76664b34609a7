#pragma once
// Whole messages on a blocking connection of the servers: a 4-byte little-endian length prefix that
// counts itself, checked by the library's own rule before anything is read into.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {
class LoopbackServer;
}

namespace tarnserver {

// How long a connection may keep the server waiting, and how many may be open at once. A thread serves
// each open connection, so the caps also bound the server's threads.
struct ConnectionPolicy {
    int idleTimeoutMs = 60000;  // for the first byte of the next message
    int readTimeoutMs = 10000;  // for the rest of a message, from its first byte
    size_t maxConnections = 128;
    size_t maxConnectionsPerSource = 16;
};

// False at the end of the connection, when a time-out passes, or for a prefix the stream cannot go on
// from. An empty message comes back as an empty vector with true. The body grows only as its bytes
// arrive, so a prefix that announces much and sends little costs little. Time-outs of 0 or less wait
// without limit.
bool ReadFramed(int handle, std::vector<uint8_t>& body, const ConnectionPolicy& policy = {});
// A peer that stops reading holds a reply's write for at most the read time-out.
void ApplySendTimeout(int handle, const ConnectionPolicy& policy);
// With `server` (the one the connection came to), the write goes through its Send, so that a client
// that does not read gives up its place first.
bool WriteFramed(int handle, const std::vector<uint8_t>& body, tools::LoopbackServer* server = nullptr);

}  // namespace tarnserver
