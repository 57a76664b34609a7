// The tarn-server program against clients that try to abuse it, beside players' games (netdriver) that
// must go on working. Every hostile client speaks from an address of its own in 127.0.0.0/8, as a
// stranger on the network would; the games speak from 127.0.0.1. Everything is bounded in count and
// time and ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "Tarn/identity/LoginMessages.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/DirectoryStore.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/tests/FreeLoopbackPort.h"

namespace {

using namespace TarnMsg;
using kes::test::DriverProcess;
using tarnserver::Body;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A connection to the server from a source address of the loopback network; -1 when refused.
int ConnectFrom(const char* source, uint16_t port) { return tools::LoopbackServer::ConnectFrom(source, port); }

Body Packed(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

// One request on a connection of its own from `source`, and its replies until the last one.
std::vector<Body> Ask(const char* source, uint16_t port, const Body& request) {
    std::vector<Body> replies;
    const int handle = ConnectFrom(source, port);
    if (handle < 0) return replies;
    tarnserver::ConnectionPolicy wait;
    wait.idleTimeoutMs = wait.readTimeoutMs = 10000;
    if (tarnserver::WriteFramed(handle, request)) {
        for (Body reply; tarnserver::ReadFramed(handle, reply, wait);) {
            replies.push_back(reply);
            if (reply.size() < 4 || reply[3] != SMsgDirG2MultiEntityReply::kType) break;
            SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
            if (multi.IsLastReply()) break;
        }
    }
    ::close(handle);
    return replies;
}

int16_t StatusOf(const std::vector<Body>& replies) {
    if (replies.size() != 1) return 1;
    return SMsgDirG2StatusReply(SmallMessage(static_cast<uint32_t>(replies[0].size()), replies[0].data())).GetStatus();
}

// Every entry of the eight game directories, as any client can read them.
std::vector<DirEntity> ListAll(const char* source, uint16_t port) {
    std::vector<DirEntity> all;
    for (int i = 1; i <= 8; ++i) {
        SMsgDirG2GetEntity get(false, true);
        get.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
        get.SetFieldMask(0x07030F72);
        for (const Body& reply : Ask(source, port, Packed(get))) {
            SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
            all.insert(all.end(), multi.GetEntities().begin(), multi.GetEntities().end());
        }
    }
    return all;
}

// A line of /proc/PID/status as a number ("Threads", "VmRSS" in kB).
long ProcessFigure(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (StartsWith(line, name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
}

// Waits (bounded) until the peer has closed the connection.
bool ClosedByPeer(int handle, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd one{handle, POLLIN, 0};
        if (::poll(&one, 1, static_cast<int>(left.count())) <= 0) continue;
        char sink[256];
        const ssize_t n = ::recv(handle, sink, sizeof sink, 0);
        if (n <= 0) return true;
    }
}

class HostileClients : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<DriverProcess>(
            "tarn-server",
            std::vector<std::string>{"--bind", "127.0.0.1", "--dir-port", "0", "--until-stdin-closes",
                                     "--max-entries-per-source", "20", "--idle-timeout-ms", "1500",
                                     "--read-timeout-ms", "1500"},
            "directory ");
        ASSERT_TRUE(server_->Started()) << server_->FirstLine();
        port_ = static_cast<uint16_t>(std::stoi(server_->FirstLine().substr(10)));
        online_ = "online 127.0.0.1:" + std::to_string(port_) + " 100 5000";
    }

    // Two players' games on the server: `host` hosts a game of this name; returns its game port.
    std::string HostAndGuest(DriverProcess& host, DriverProcess& guest, const std::string& name) {
        if (!host.Started() || !guest.Started() || host.Command(online_) != "ok" || guest.Command(online_) != "ok")
            return "";
        const std::string hosted = host.Command("host Host " + name);
        if (!StartsWith(hosted, "port ")) return "";
        const std::string port = hosted.substr(5, hosted.find(' ', 5) - 5);
        // The host publishes its players on a thread of its own just after; a search finds the game
        // only once they are there.
        for (int tries = 0; tries < 200 && !ListedWithPlayers(name, std::stoi(port)); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return port;
    }

    // Whether the game of this name and game port is listed with its players.
    bool ListedWithPlayers(const std::string& name, int gamePort) {
        for (const DirEntity& game : ListAll("127.0.0.1", port_))
            if (game.displayName == std::u16string(name.begin(), name.end()) && game.dataObjects.size() >= 2 &&
                game.netAddress.size() == 6 &&
                (static_cast<uint8_t>(game.netAddress[0]) << 8 | static_cast<uint8_t>(game.netAddress[1])) == gamePort)
                return true;
        return false;
    }

    // The games the game's own online search finds ("found 1 COUNT name/players/max/port ...").
    std::string Search(DriverProcess& guest) {
        if (guest.Command("search") != "ok") return "search failed";
        return guest.WaitFor("found", [](const std::string& reply) { return !StartsWith(reply, "found 0"); });
    }

    std::unique_ptr<DriverProcess> server_;
    uint16_t port_ = 0;
    std::string online_;
};

TEST_F(HostileClients, AStrangerCannotRemoveOrChangeAnotherHostsGame) {
    DriverProcess host, guest;
    const std::string port = HostAndGuest(host, guest, "Sunday");
    ASSERT_FALSE(port.empty());

    // The stranger reads the game's key from a listing, as anyone can, and uses it.
    std::vector<DirEntity> listed;
    for (int tries = 0; tries < 100 && listed.empty(); ++tries) {
        listed = ListAll("127.0.0.2", port_);
        if (listed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(listed.size(), 1u);
    const DirEntity game = listed[0];
    SMsgDirG2RemoveEntity remove(true);
    SMsgDirG2RenewEntity renew(true);
    SMsgDirG2SetDataObjects set(true);
    SMsgDirG2AddService replace(true);
    for (SMsgDirG2KeyedBase* message : std::initializer_list<SMsgDirG2KeyedBase*>{&remove, &renew, &set, &replace}) {
        message->SetPath(game.path);
        message->SetName(game.name);
        message->SetNetAddress(game.netAddress);
    }
    renew.SetLifespan(1);
    TarnCommon::DataObjectSet full;
    full.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
    full.insert(TarnCommon::DataObject("NbPlayers", std::string(1, '\x08')));
    set.SetDataObjects(full);
    replace.SetDisplayName(u"Hijacked");
    replace.SetDataObjects(full);
    for (BaseMessage* message : std::initializer_list<BaseMessage*>{&remove, &renew, &set, &replace})
        EXPECT_EQ(StatusOf(Ask("127.0.0.2", port_, Packed(*message))), tarnserver::kNotOwner);

    const std::string expected = "found 1 1 Sunday/1/8/" + port;
    EXPECT_EQ(Search(guest), expected);
}

TEST_F(HostileClients, AFloodStopsAtItsCapAndAnHonestGameIsStillFound) {
    int accepted = 0, overLimit = 0;
    for (int i = 0; i < 60; ++i) {
        SMsgDirG2AddService add(true);
        add.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'1' + i % 8)));
        add.SetName(u"Kestrun");
        add.SetNetAddress(std::string("\x30\x39\x0a\x00\x00", 5) + static_cast<char>(i));
        add.SetDisplayName(u"Flood " + std::u16string(1, char16_t(u'A' + i % 26)));
        add.SetLifespan(0);  // asks for for ever, and gets the server's largest lifespan
        const int16_t status = StatusOf(Ask("127.0.0.3", port_, Packed(add)));
        accepted += status == 0;
        overLimit += status == tarnserver::kOverLimit;
    }
    EXPECT_EQ(accepted, 20);
    EXPECT_EQ(overLimit, 40);

    DriverProcess host, guest;
    const std::string port = HostAndGuest(host, guest, "Monday");
    ASSERT_FALSE(port.empty());
    const std::string found = Search(guest);
    EXPECT_TRUE(StartsWith(found, "found 1 ")) << found;
    EXPECT_NE(found.find(" Monday/1/8/" + port), std::string::npos) << found;
}

TEST_F(HostileClients, IdleAndHalfSentConnectionsAreDroppedWhileSearchesGoOn) {
    DriverProcess host, guest;
    const std::string port = HostAndGuest(host, guest, "Tuesday");
    ASSERT_FALSE(port.empty());
    const long threadsBefore = ProcessFigure(server_->Pid(), "Threads");
    const long memoryBefore = ProcessFigure(server_->Pid(), "VmRSS");
    ASSERT_GT(threadsBefore, 0);

    // 300 connections from two strangers: a third say nothing, a third send half a length prefix, a
    // third announce a message of almost 128 kB and send ten bytes of it.
    std::vector<int> handles;
    const char* sources[] = {"127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 300; ++i) {
        const int handle = ConnectFrom(sources[i % 2], port_);
        if (handle < 0) continue;  // refused at once counts as dropped
        if (i % 3 == 1) {
            const uint8_t half[2] = {0x10, 0x00};
            ::send(handle, half, sizeof half, MSG_NOSIGNAL);
        } else if (i % 3 == 2) {
            const uint8_t announce[14] = {0x00, 0xF0, 0x01, 0x00, 5, 2, 0, 102, 0, 0, 0, 0, 0, 0};
            ::send(handle, announce, sizeof announce, MSG_NOSIGNAL);
        }
        handles.push_back(handle);
    }
    EXPECT_EQ(Search(guest), "found 1 1 Tuesday/1/8/" + port);
    const long threadsDuring = ProcessFigure(server_->Pid(), "Threads");
    const long memoryDuring = ProcessFigure(server_->Pid(), "VmRSS");

    size_t closed = 0;
    for (int handle : handles) {
        closed += ClosedByPeer(handle, 20000);
        ::close(handle);
    }
    EXPECT_EQ(closed, handles.size());
    // A thread for each connection the caps let in (16 from each source) and a few more.
    EXPECT_LE(threadsDuring - threadsBefore, 40) << threadsDuring << " threads, " << threadsBefore << " before";
    EXPECT_LE(memoryDuring - memoryBefore, 32 * 1024) << memoryDuring << " kB, " << memoryBefore << " before";
    EXPECT_EQ(Search(guest), "found 1 1 Tuesday/1/8/" + port);
}

// A stranger reads nothing and guesses the key a host will publish (the game's directory, "Kestrun",
// the host's address and game port), and publishes it first. The host takes it over and is found.
TEST_F(HostileClients, AHostTakesOverTheKeyAStrangerPublishedFirst) {
    const uint16_t gamePort = tarnserver::FreeLoopbackPort(SOCK_DGRAM);  // a game's port
    ASSERT_NE(gamePort, 0);
    const std::string key = {static_cast<char>(gamePort >> 8), static_cast<char>(gamePort & 0xFF), 127, 0, 0, 1};
    for (int i = 1; i <= 8; ++i) {
        SMsgDirG2AddService squat;
        squat.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
        squat.SetName(u"Kestrun");
        squat.SetNetAddress(key);
        squat.SetDisplayName(u"Squatted");
        squat.SetLifespan(0);
        ASSERT_EQ(StatusOf(Ask("127.0.0.6", port_, Packed(squat))), 0);
    }
    DriverProcess host("netdriver", {std::to_string(gamePort)}), guest;
    const std::string port = HostAndGuest(host, guest, "Wednesday");
    ASSERT_EQ(port, std::to_string(gamePort)) << "the game could not host";
    EXPECT_EQ(Search(guest), "found 1 1 Wednesday/1/8/" + port);
}

// A stranger publishes games of its own under the name a host will use, in every game directory, some
// asking for the name to be unique and some listing players as a game does. The host of that name is
// not refused: the game's search lists its game beside the stranger's, told apart by their addresses,
// and a guest joins it from the list.
TEST_F(HostileClients, AHostPublishesUnderANameAStrangerHoldsAndIsFound) {
    TarnCommon::DataObjectSet players;
    players.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
    players.insert(TarnCommon::DataObject("NbPlayers", std::string(1, '\x03')));
    for (int i = 1; i <= 8; ++i) {
        for (uint32_t flags : {1u, 0u}) {
            SMsgDirG2AddService squat(true);
            squat.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
            squat.SetName(u"Kestrun");
            // The stranger's own address, a port of its own for each.
            squat.SetNetAddress({'\x7a', static_cast<char>(2 * i + flags), 127, 0, 0, 7});
            squat.SetDisplayName(u"SiegeRace");
            squat.SetEntityFlags(flags);
            if (flags) squat.SetDataObjects(players);
            squat.SetLifespan(0);
            ASSERT_EQ(StatusOf(Ask("127.0.0.7", port_, Packed(squat))), 0) << "Dir_" << i << " flags " << flags;
        }
    }
    DriverProcess host, guest;
    const std::string port = HostAndGuest(host, guest, "SiegeRace");
    ASSERT_FALSE(port.empty()) << "the game could not host";
    const std::string found = Search(guest);
    // The stranger's eight that list players, and the host's.
    ASSERT_TRUE(StartsWith(found, "found 1 9 ")) << found;
    std::istringstream games(found.substr(10));
    std::vector<std::string> listed{std::istream_iterator<std::string>(games), {}};
    const auto hosted = std::find(listed.begin(), listed.end(), "SiegeRace/1/8/" + port);
    ASSERT_NE(hosted, listed.end()) << found;
    EXPECT_EQ(guest.Command("joinfound Guest " + std::to_string(hosted - listed.begin())), "joined 2");
    EXPECT_EQ(host.WaitForEqual("slots", "slots 1 1:Host,2:Guest,"), "slots 1 1:Host,2:Guest,");
}

// Connections from a group of addresses that each keep open all the server lets them (or `perSource`),
// sending a small request more often than the idle limit allows silence, and opening new ones whenever
// the server closes one. Without a request the connections say nothing at all and each is opened once:
// they stand for idle connections renewed just before the server's idle limit, which outlasts the test.
// A thread of its own drives them in rounds.
class Siege {
public:
    Siege(uint16_t port, int sources, Body request, int perSource = 16)
        : port_(port), request_(std::move(request)), perSource_(perSource) {
        // 127.0.2.1 to 127.0.2.250, then on in 127.0.12.x.
        for (int i = 0; i < sources; ++i)
            sources_.push_back("127.0." + std::to_string(2 + 10 * (i / 250)) + "." + std::to_string(1 + i % 250));
        thread_ = std::thread([this] { Run(); });
    }
    ~Siege() {
        stop_ = true;
        thread_.join();
        for (auto& [source, handles] : open_)
            for (int handle : handles) ::close(handle);
    }
    // Connections the group holds (as of its last round).
    size_t Held() const { return held_.load(); }

private:
    void Run() {
        while (!stop_) {
            size_t held = 0;
            for (const std::string& source : sources_) {
                std::vector<int>& handles = open_[source];
                // A few new ones a round, up to what one address may hold.
                int& opened = opened_[source];
                for (int tries = 0; tries < 4 && handles.size() < static_cast<size_t>(perSource_) &&
                                    (!request_.empty() || opened < perSource_);
                     ++tries) {
                    const int handle = ConnectFrom(source.c_str(), port_);
                    ++opened;
                    if (handle >= 0) handles.push_back(handle);
                }
                if (!request_.empty())
                    for (int handle : handles) tarnserver::WriteFramed(handle, request_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Whatever came back is read; a connection the server closed is let go.
            for (auto& [source, handles] : open_) {
                for (auto it = handles.begin(); it != handles.end();) {
                    char sink[4096];
                    ssize_t n;
                    while ((n = ::recv(*it, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                    }
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(*it);
                        it = handles.erase(it);
                    } else {
                        ++it;
                    }
                }
                held += handles.size();
            }
            held_ = held;
        }
    }

    const uint16_t port_;
    const Body request_;
    const int perSource_;
    std::vector<std::string> sources_;
    std::map<std::string, std::vector<int>> open_;
    std::map<std::string, int> opened_;  // connections tried so far
    std::atomic<size_t> held_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct SiegeCase {
    const char* what;
    int sources;
    bool loginPort;
    int perSource = 16;  // connections each address keeps open
    bool idle = false;   // they send nothing, and are renewed before the server's idle limit ends them
};

void PrintTo(const SiegeCase& c, std::ostream* out) { *out << c.what; }

class Sieges : public ::testing::TestWithParam<SiegeCase> {};

// Every connection the server takes is held by a few addresses that never fall silent, or by many that
// each keep one or two connections open without a word: a newcomer from another address is still
// served.
TEST_P(Sieges, ANewcomerIsServedWhileOthersHoldEveryConnection) {
    const SiegeCase& c = GetParam();
    DriverProcess server("tarn-server",
                         {"--bind", "127.0.0.1", "--dir-port", "0", "--auth-port", "0", "--keys",
                          std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys", "--until-stdin-closes",
                          // Idle connections outlast the test, as if renewed just before the limit.
                          "--idle-timeout-ms", c.idle ? "60000" : "1500", "--read-timeout-ms", "1500"},
                         "directory ");
    ASSERT_TRUE(server.Started()) << server.FirstLine();
    std::istringstream line(server.FirstLine());
    std::string word;
    unsigned dirPort = 0, authPort = 0;
    line >> word >> dirPort >> word >> authPort;
    const uint16_t port = static_cast<uint16_t>(c.loginPort ? authPort : dirPort);
    // The siege's request is one the server answers at once; the newcomer's asks for something real.
    SMsgDirG2GetNumEntities count;
    count.AddRequest(u"/Gravelon/Dir_1", 1);
    const Body siegeRequest =
        c.idle ? Body{} : c.loginPort ? TarnIdentity::Header(TarnIdentity::kLoginRequest) : Packed(count);
    const Body request = c.loginPort ? TarnIdentity::Header(TarnIdentity::kKeyBlockRequest) : Packed(count);
    const uint8_t expectedReply = c.loginPort ? TarnIdentity::kKeyBlockReply : SMsgDirG2GetNumEntitiesReply::kType;

    Siege siege(port, c.sources, siegeRequest, c.perSource);
    // The siege holds every connection (128) for a few rounds; one that speaks, well past the idle limit.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (siege.Held() < 128 && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(siege.Held(), 128u) << "the siege never held every connection";
    std::this_thread::sleep_for(std::chrono::milliseconds(c.idle ? 600 : 2000));
    ASSERT_GE(siege.Held(), 120u) << "the siege lost its connections by itself";

    const auto start = std::chrono::steady_clock::now();
    const int handle = ConnectFrom("127.0.3.1", port);
    ASSERT_GE(handle, 0);
    Body reply;
    tarnserver::ConnectionPolicy wait;
    wait.idleTimeoutMs = wait.readTimeoutMs = 20000;
    const bool served = tarnserver::WriteFramed(handle, request) && tarnserver::ReadFramed(handle, reply, wait);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ::close(handle);
    ASSERT_TRUE(served) << "the newcomer was turned away";
    const size_t typeAt = c.loginPort ? 4 : 3;
    ASSERT_GT(reply.size(), typeAt);
    EXPECT_EQ(reply[typeAt], expectedReply);
    // Served at once (a few milliseconds; seconds on a loaded machine under a sanitizer), not after
    // waiting for room.
    EXPECT_LT(ms, 10000) << "served after " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    HostileClients, Sieges,
    ::testing::Values(SiegeCase{"EightAddressesOnTheDirectory", 8, false},
                      SiegeCase{"SixtyFourAddressesOnTheDirectory", 64, false},
                      SiegeCase{"EightAddressesOnTheLogin", 8, true},
                      SiegeCase{"SixtyFourAddressesOnTheLogin", 64, true},
                      SiegeCase{"OneIdleConnectionFromEachOf128AddressesOnTheDirectory", 128, false, 1, true},
                      SiegeCase{"TwoIdleConnectionsFromEachOf256AddressesOnTheLogin", 256, true, 2, true}),
    [](const ::testing::TestParamInfo<SiegeCase>& param) { return std::string(param.param.what); });

}  // namespace
