// Where the X server a display name names is reached: its local socket, a TCP port, or, for a name
// that is no display (no DISPLAY at all), neither, so that no connection of the program's own (a
// network game's) is taken for the display's.
#include <gtest/gtest.h>

#include "platform/sys/DisplayAddress.h"

namespace plat {
namespace {

TEST(DisplayAddress, ANameIsReachedByItsSocketByTcpOrNotAtAll) {
    struct Case {
        const char* display;
        const char* socketPath;
        int tcpPort;
    } cases[] = {
        {":1", "/tmp/.X11-unix/X1", 0},
        {":12.0", "/tmp/.X11-unix/X12", 0},
        {"unix:2", "/tmp/.X11-unix/X2", 0},
        {"unix/somehost:3", "/tmp/.X11-unix/X3", 0},
        {"localhost:10", "", 6010},
        {"tcp/somehost:4.1", "", 6004},
        {"[::1]:5", "", 6005},
        // No display: none of these is reached at all.
        {"", "", 0},
        {"somehost", "", 0},
        {"wayland-0", "", 0},
        {"somehost:", "", 0},
        {":", "", 0},
        {":x", "", 0},
        {":1x", "", 0},
        {"somehost:59536", "", 0},
        {":99999999999999999999", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=\"") + c.display + "\"");
        const DisplayAddress address = DisplayAddressOf(c.display);
        EXPECT_EQ(address.socketPath, c.socketPath);
        EXPECT_EQ(address.tcpPort, c.tcpPort);
    }
}

}  // namespace
}  // namespace plat
