#pragma once
// Where the X library connects for a display named "[protocol/][host]:number[.screen]": the socket
// /tmp/.X11-unix/X<number> (in the file system or the abstract namespace) without a host or with
// "unix", else TCP port 6000 + number. A name that is no X display (empty, as for no DISPLAY at all, or
// without a number after its last colon) is reached neither way.
#include <string>

namespace plat {

struct DisplayAddress {
    std::string socketPath;  // a local display's socket, else empty
    int tcpPort = 0;         // a display over TCP: its port, else 0
};

DisplayAddress DisplayAddressOf(const std::string& display);

}  // namespace plat
