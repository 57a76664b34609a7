#include "platform/sys/DisplayAddress.h"

#include <cctype>

namespace plat {

namespace {

// The highest display number whose TCP port (6000 + number) is a port.
constexpr int kHighestDisplay = 65535 - 6000;

}  // namespace

DisplayAddress DisplayAddressOf(const std::string& display) {
    DisplayAddress address;
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return address;
    // The number: its digits, up to the screen's dot or the end; one out of range names no display.
    int number = 0;
    size_t at = colon + 1;
    for (; at < display.size() && std::isdigit(static_cast<unsigned char>(display[at])); ++at) {
        number = number * 10 + (display[at] - '0');
        if (number > kHighestDisplay) return address;
    }
    if (at == colon + 1 || (at < display.size() && display[at] != '.')) return address;
    std::string host = display.substr(0, colon), protocol;
    if (const size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (host.empty() || host == "unix" || protocol == "unix")
        address.socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
    else
        address.tcpPort = 6000 + number;
    return address;
}

}  // namespace plat
