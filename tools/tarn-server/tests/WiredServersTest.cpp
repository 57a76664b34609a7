// The servers as they run, wired to their listener, turns and limits, driven over TCP from addresses
// of the loopback network: the tarn-server program (its two ports, its login role), and the directory
// and login servers with their requests made to wait for their turn (as behind a long request) where a
// case needs that. Everything is bounded in count and time and ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/identity/LoginMessages.h"
#include "Tarn/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/AuthServer.h"
#include "tools/tarn-server/DirectoryServer.h"
#include "tools/tarn-server/DirectoryStore.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"
#include "tools/tarn-server/tests/FreeLoopbackPort.h"
#include "tools/tarn-server/tests/OnClients.h"
#include "tools/tarn-server/tests/SealedLogin.h"

// A namespace of its own: the test programs build their files as one.
namespace wiredservers {

using namespace TarnMsg;
using tarnserver::Body;
using tarnserver::OnClients;

// Host order.
constexpr uint32_t Address(int c, int d) { return 0x7F000000u | static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d); }

std::string Dotted(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

int ConnectFrom(uint32_t source, uint16_t port) {
    return tools::LoopbackServer::ConnectFrom(Dotted(source).c_str(), port);
}

Body Packed(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

// The reply to a request already sent on the connection, within a few seconds; empty when none came.
Body ReplyOn(int handle) {
    tarnserver::ConnectionPolicy wait;
    wait.idleTimeoutMs = wait.readTimeoutMs = 5000;
    Body reply;
    if (!tarnserver::ReadFramed(handle, reply, wait)) reply.clear();
    return reply;
}

// One request on a connection of its own from `source`, and its (first) reply; empty when none came.
Body Ask(uint32_t source, uint16_t port, const Body& request) {
    const int handle = ConnectFrom(source, port);
    if (handle < 0) return {};
    const Body reply = tarnserver::WriteFramed(handle, request) ? ReplyOn(handle) : Body{};
    ::close(handle);
    return reply;
}

Body CountRequest() {
    SMsgDirG2GetNumEntities count;
    count.AddRequest(u"/Gravelon/Dir_1", 1);
    return Packed(count);
}

bool IsCountReply(const Body& reply) { return reply.size() > 3 && reply[3] == SMsgDirG2GetNumEntitiesReply::kType; }

int16_t StatusOf(const Body& reply) {
    if (reply.size() < 4 || reply[3] != SMsgDirG2StatusReply::kType) return 1;
    return SMsgDirG2StatusReply(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data())).GetStatus();
}

// Waits (bounded) until `done` holds.
template <typename Done>
bool WaitUntil(Done done) {
    for (int waits = 0; waits < 1000; ++waits) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Whether the server closes the connection within a few seconds (whatever it sent before).
bool ClosedByServer(int handle) {
    for (;;) {
        pollfd one{handle, POLLIN, 0};
        char sink[4096];
        if (::poll(&one, 1, 5000) != 1) return false;
        const ssize_t n = ::recv(handle, sink, sizeof sink, 0);
        if (n <= 0) return true;
    }
}

bool IsKeyBlockReply(const Body& reply) { return reply.size() > 4 && reply[4] == TarnIdentity::kKeyBlockReply; }

Body KeyBlockRequest() { return TarnIdentity::Header(TarnIdentity::kKeyBlockRequest); }

// A request that waits behind another of its address before any work on it counts as idle: when every
// place is held, it makes room for a newcomer before a connection whose request was answered after it
// came. Two places: the waiting one and the answered one.
struct Turns {
    std::function<void(uint32_t)> hold;
    std::function<void()> release;
    std::function<size_t()> waiting;
};
void ExpectARequestWaitingForItsTurnToMakeRoom(uint16_t port, const Turns& turns, const Body& request,
                                               bool (*answered)(const Body&), int group) {
    const uint32_t behind = Address(group, 1);
    turns.hold(behind);
    const int waiting = ConnectFrom(behind, port);
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(waiting, request));
    ASSERT_TRUE(WaitUntil([&] { return turns.waiting() == 1; }));
    const int answeredAfter = ConnectFrom(Address(group, 2), port);
    ASSERT_GE(answeredAfter, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(answeredAfter, request));
    ASSERT_TRUE(answered(ReplyOn(answeredAfter)));

    EXPECT_TRUE(answered(Ask(Address(group, 3), port, request))) << "the newcomer was not served";
    EXPECT_TRUE(ClosedByServer(waiting)) << "the request waiting for its turn kept its place";
    EXPECT_TRUE(tarnserver::WriteFramed(answeredAfter, request) && answered(ReplyOn(answeredAfter)))
        << "the connection answered after the waiting request came lost its place";
    turns.release();
    ::close(waiting);
    ::close(answeredAfter);
}

// Ends the connection with a reset, as a client that goes away does, without waiting for anything.
void Reset(int handle) {
    const linger reset{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(handle);
}

class WiredDirectory : public ::testing::Test {
protected:
    void Start(const tarnserver::ConnectionPolicy& policy) {
        server_ = std::make_unique<tarnserver::DirectoryServer>(store_, 0x7F000001u, 0, policy);
        ASSERT_TRUE(server_->Ok()) << server_->ListenError();
        port_ = server_->Port();
    }
    void TearDown() override {
        if (server_) server_->Stop();
    }

    tarnserver::DirectoryStore store_;
    tarnserver::ServerKeys keys_;  // for a server with authenticated sessions; outlives it
    std::unique_ptr<tarnserver::DirectoryServer> server_;
    uint16_t port_ = 0;
};

// A request for an authenticated session carrying a real certificate costs the server more than a
// failed login (a signature to check, a key to seal, a certificate to sign): it waits for its address's
// turn as any other request does, and is answered with the first challenge once the turn comes.
TEST_F(WiredDirectory, ASessionRequestWaitsForItsAddressesTurn) {
    const std::string folder = std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys";
    ASSERT_TRUE(keys_.Load(folder));
    Start({});
    server_->EnableSecure(keys_);
    std::ifstream in(folder + "/user1.der", std::ios::binary);
    TarnCrypt::EGPrivateKey user(Body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(user.GetPublicKey());
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const TarnAuth::Auth1Certificate certificate =
        tarnserver::ServerKeys::MakeCertificate(5000, 1, 1, *user.GetPublicKey(), now - 60, now + 3600, keys_.auth1);
    TarnMsg::TMsgAuth1Request request;
    request.SetRawBuf(certificate.GetRawBuffer().data(), static_cast<uint16_t>(certificate.GetRawBuffer().size()),
                      true);

    const uint32_t source = Address(32, 1);
    server_->HoldTurns(source, false);
    const int handle = ConnectFrom(source, port_);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(handle, Packed(request)));
    EXPECT_TRUE(WaitUntil([&] { return server_->WaitingForTurns() == 1; })) << "it was worked on outside the turns";
    server_->ReleaseTurns();
    const Body challenge = ReplyOn(handle);
    ::close(handle);
    ASSERT_GT(challenge.size(), 8u);
    EXPECT_EQ(challenge[0], TarnMsg::TMsgAuthRawBufferBase::kServiceType);
    EXPECT_EQ(challenge[4], TarnMsg::TMsgAuth1Challenge1::kType);
}

// Two requests of one address wait for its turn; the first one's client goes away. When the turn comes
// free, the request that leaves without it hands the wake-up on: the other one is answered.
TEST_F(WiredDirectory, ARequestLeavingWithoutItsTurnWakesTheNextOne) {
    Start({});
    const uint32_t source = Address(22, 1);
    server_->HoldTurns(source, false);
    const int leaving = ConnectFrom(source, port_);
    const int staying = ConnectFrom(source, port_);
    ASSERT_GE(leaving, 0);
    ASSERT_GE(staying, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(leaving, CountRequest()));
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests() == 1; }));
    ASSERT_TRUE(tarnserver::WriteFramed(staying, CountRequest()));
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests() == 2; }));
    Reset(leaving);
    server_->ReleaseTurns();
    EXPECT_TRUE(IsCountReply(ReplyOn(staying))) << "the request that stayed was never answered";
    ::close(staying);
}

// Every place taken by a request waiting for its turn: a newcomer makes it give up its place, and it
// ends at once, so that the next newcomer does not wait for it to end.
TEST_F(WiredDirectory, ARequestGivenUpWhileWaitingForItsTurnEndsAtOnce) {
    Start({.maxConnections = 1, .maxConnectionsPerSource = 1});
    const uint32_t waiting = Address(23, 1);
    server_->HoldTurns(waiting, false);
    const int handle = ConnectFrom(waiting, port_);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(handle, CountRequest()));
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests() == 1; }));
    EXPECT_TRUE(IsCountReply(Ask(Address(23, 2), port_, CountRequest()))) << "the first newcomer was not served";
    EXPECT_TRUE(IsCountReply(Ask(Address(23, 3), port_, CountRequest())))
        << "the second newcomer was not served: the request given up had not ended";
    EXPECT_GE(server_->GivenUp(), 1u);
    server_->ReleaseTurns();
    ::close(handle);
}

// A large request waits for the large requests' turn and is given up meanwhile: it is not worked on.
// Only the newcomer's request and the next one of the same address are answered.
TEST_F(WiredDirectory, ALargeRequestGivenUpWhileWaitingIsNotAnswered) {
    Start({.maxConnections = 1, .maxConnectionsPerSource = 1});
    server_->HoldTurns(Address(24, 1), true);
    SMsgDirG2GetEntity large(false, true);
    large.SetPath(u"/Gravelon/Dir_1");
    large.SetFieldMask(0x07030F72);
    for (int i = 0; i < 6000; ++i) large.AddRequestedType({static_cast<char>(1 + i / 255), static_cast<char>(1 + i % 255)});
    const Body largeRequest = Packed(large);
    ASSERT_GT(largeRequest.size(), tarnserver::SourceTurns::kLargeRequestBytes);

    const uint32_t asker = Address(24, 2);
    const int handle = ConnectFrom(asker, port_);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(handle, largeRequest));
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests() == 1; }));
    EXPECT_TRUE(IsCountReply(Ask(Address(24, 3), port_, CountRequest()))) << "the newcomer was not served";
    // The given-up request holds its address's turn until it has ended, whatever it does.
    EXPECT_TRUE(IsCountReply(Ask(asker, port_, CountRequest()))) << "the asker's next request was not served";
    EXPECT_EQ(server_->Answered(), 2u) << "the request given up was answered";
    server_->ReleaseTurns();
    ::close(handle);
}

TEST_F(WiredDirectory, ARequestWaitingForItsTurnMakesRoomBeforeOneAnswered) {
    Start({.maxConnections = 2, .maxConnectionsPerSource = 2});
    const Turns turns{[this](uint32_t source) { server_->HoldTurns(source, false); },
                      [this] { server_->ReleaseTurns(); }, [this] { return server_->WaitingForTurns(); }};
    ExpectARequestWaitingForItsTurnToMakeRoom(port_, turns, CountRequest(), IsCountReply, 28);
}

// A listing in parts whose turn for its next part is taken by another request is being answered all
// the same: when every place is held, a connection only just made goes for a newcomer, not the
// listing, which then comes whole.
TEST_F(WiredDirectory, AListingBetweenItsPartsKeepsItsPlace) {
    Start({.maxConnections = 2, .maxConnectionsPerSource = 2});
    store_.SetMaxEntriesPerReply(1);
    for (uint32_t i = 1; i <= 3; ++i) {
        SMsgDirG2AddService add;
        add.SetPath(u"/Gravelon/Dir_1");
        add.SetName(u"Kestrun");
        add.SetNetAddress({'\x30', '\x39', 10, 0, 0, static_cast<char>(i)});
        add.SetDisplayName(u"Race");
        const Body body = Packed(add);
        ASSERT_EQ(StatusOf(store_.Handle(body.data(), body.size(), 0, {Address(29, 10 + i), 0})[0]), 0);
    }
    SMsgDirG2GetEntity list(false, true);
    list.SetPath(u"/Gravelon/Dir_1");
    list.SetFieldMask(0x07030F72);
    const uint32_t source = Address(29, 1);
    server_->HoldTurnsAfterPart(source);
    const int listing = ConnectFrom(source, port_);
    ASSERT_GE(listing, 0);
    ASSERT_TRUE(tarnserver::WriteFramed(listing, Packed(list)));
    size_t entries = 0;
    auto readPart = [&] {
        const Body part = ReplyOn(listing);
        if (part.size() < 4 || part[3] != SMsgDirG2MultiEntityReply::kType) return false;
        SMsgDirG2MultiEntityReply reply(SmallMessage(static_cast<uint32_t>(part.size()), part.data()));
        entries += reply.GetEntities().size();
        return true;
    };
    ASSERT_TRUE(readPart());
    ASSERT_TRUE(WaitUntil([&] { return server_->WaitingForTurns() == 1; }));
    const int silent = ConnectFrom(Address(29, 2), port_);
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(WaitUntil([&] { return server_->Connections() == 2; }));

    EXPECT_TRUE(IsCountReply(Ask(Address(29, 3), port_, CountRequest()))) << "the newcomer was not served";
    EXPECT_TRUE(ClosedByServer(silent)) << "the connection only just made kept its place";
    server_->ReleaseTurns();
    for (int part = 1; part < 3; ++part) EXPECT_TRUE(readPart()) << "the listing was cut off before part " << part;
    EXPECT_EQ(entries, 3u);
    EXPECT_EQ(server_->GivenUp(), 1u);
    ::close(listing);
    ::close(silent);
}

// A publish whose data objects repeat a type keeps the first of them, and is measured by what it keeps:
// repeated objects whose sum passes the limit do not refuse it.
TEST_F(WiredDirectory, RepeatedDataObjectsCountOnceAgainstAPublish) {
    Start({});
    SMsgDirG2AddService add(true);
    add.SetPath(u"/Gravelon/Dir_1");
    add.SetName(u"Kestrun");
    add.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    add.SetDisplayName(u"Repeats");
    add.SetLifespan(60);
    const std::string data(600, 'd');
    TarnCommon::DataObjectSet objects;
    objects.insert(TarnCommon::DataObject("Note", data));
    add.SetDataObjects(objects);
    Body once = Packed(add);
    // The list ends the message: a count, then each object's type and data behind their lengths.
    Body object = {4, 'N', 'o', 't', 'e', static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
    object.insert(object.end(), data.begin(), data.end());
    ASSERT_GT(once.size(), object.size() + 2);
    const size_t countAt = once.size() - object.size() - 2;
    ASSERT_TRUE(std::equal(object.begin(), object.end(), once.begin() + countAt + 2));
    ASSERT_EQ(once[countAt], 1);
    ASSERT_EQ(once[countAt + 1], 0);
    Body repeated = once;
    repeated[countAt] = 4;
    for (int i = 1; i < 4; ++i) repeated.insert(repeated.end(), object.begin(), object.end());
    ASSERT_GT(4 * (data.size() + 4), tarnserver::kMaxObjectBytes);

    EXPECT_EQ(StatusOf(Ask(Address(25, 1), port_, repeated)), 0);
    SMsgDirG2GetEntity list(false, true);
    list.SetPath(u"/Gravelon/Dir_1");
    list.SetFieldMask(0x07030F72);
    const Body listed = Ask(Address(25, 2), port_, Packed(list));
    ASSERT_TRUE(listed.size() > 3 && listed[3] == SMsgDirG2MultiEntityReply::kType);
    SMsgDirG2MultiEntityReply reply(SmallMessage(static_cast<uint32_t>(listed.size()), listed.data()));
    ASSERT_EQ(reply.GetEntities().size(), 1u);
    ASSERT_EQ(reply.GetEntities()[0].dataObjects.size(), 1u);
    EXPECT_EQ(reply.GetEntities()[0].dataObjects.begin()->GetData(), data);
}

// The login role wired up as the program does, with the test key set.
class WiredAuth : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keys_.Load(std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys")); }
    void Start(const tarnserver::ConnectionPolicy& policy) {
        server_ = std::make_unique<tarnserver::AuthServer>(keys_, nullptr, 0x7F000001u, 0, policy);
        ASSERT_TRUE(server_->Ok()) << server_->ListenError();
    }
    void TearDown() override {
        if (server_) server_->Stop();
    }

    tarnserver::ServerKeys keys_;
    std::unique_ptr<tarnserver::AuthServer> server_;
};

TEST_F(WiredAuth, ARequestWaitingForItsTurnMakesRoomBeforeOneAnswered) {
    Start({.maxConnections = 2, .maxConnectionsPerSource = 2});
    const Turns turns{[this](uint32_t source) { server_->HoldTurns(source); }, [this] { server_->ReleaseTurns(); },
                      [this] { return server_->WaitingForTurns(); }};
    ExpectARequestWaitingForItsTurnToMakeRoom(server_->Port(), turns, KeyBlockRequest(), IsKeyBlockReply, 30);
}

// The tarn-server program on the ports asked for: it names them, and each answers its own role only.
TEST(TarnServerProgram, EachPortAnswersItsOwnRole) {
    std::unique_ptr<kes::test::DriverProcess> server;
    uint16_t directory = 0, login = 0;
    // Another program may take a port between its finding and the server's start: then others.
    for (int tries = 0; tries < 5 && !(server && server->Started()); ++tries) {
        directory = tarnserver::FreeLoopbackPort(SOCK_STREAM);
        login = tarnserver::FreeLoopbackPort(SOCK_STREAM);
        if (!directory || directory == login) continue;
        server = std::make_unique<kes::test::DriverProcess>(
            "tarn-server",
            std::vector<std::string>{"--bind", "127.0.0.1", "--dir-port", std::to_string(directory), "--auth-port",
                                     std::to_string(login), "--keys",
                                     std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys",
                                     "--until-stdin-closes"},
            "directory ");
    }
    ASSERT_TRUE(server && server->Started());
    EXPECT_EQ(server->FirstLine(), "directory " + std::to_string(directory) + " auth " + std::to_string(login));
    EXPECT_TRUE(IsCountReply(Ask(Address(31, 1), directory, CountRequest()))) << "the directory port";
    EXPECT_TRUE(IsKeyBlockReply(Ask(Address(31, 2), login, KeyBlockRequest()))) << "the login port";
    EXPECT_FALSE(IsKeyBlockReply(Ask(Address(31, 3), directory, KeyBlockRequest()))) << "the directory port";
    EXPECT_FALSE(IsCountReply(Ask(Address(31, 4), login, CountRequest()))) << "the login port";
}

// The tarn-server program's login role with the test key set and the account alice.
class WiredLogin : public ::testing::Test {
protected:
    void SetUp() override { Start({"--account", "alice:right"}); }
    // Starts the program with these further switches (the accounts among them).
    void Start(const std::vector<std::string>& more) {
        const std::string keys = std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys";
        ASSERT_TRUE(keys_.Load(keys));
        std::vector<std::string> args{"--bind", "127.0.0.1", "--dir-port", "0", "--auth-port", "0", "--keys", keys,
                                      "--until-stdin-closes"};
        args.insert(args.end(), more.begin(), more.end());
        server_ = std::make_unique<kes::test::DriverProcess>("tarn-server", args, "directory ");
        ASSERT_TRUE(server_->Started()) << server_->FirstLine();
        std::istringstream line(server_->FirstLine());
        std::string word;
        unsigned directory = 0, login = 0;
        line >> word >> directory >> word >> login;
        port_ = static_cast<uint16_t>(login);
        ASSERT_NE(port_, 0);
    }

    // The status of a login from `source`; 1 when no reply came.
    int Login(uint32_t source, const std::u16string& user, const std::u16string& password) {
        return Status(Ask(source, port_, Request(user, password)));
    }
    // A login request as a player's game makes it, sealed with the servers' published key. The keys'
    // random numbers are made one request at a time.
    Body Request(const std::u16string& user, const std::u16string& password) {
        std::lock_guard<std::mutex> hold(sealing_);
        return tarnserver::SealedLogin(keys_, user, password);
    }
    static int Status(const Body& reply) {
        TarnIdentity::LoginReply answer;
        return TarnIdentity::UnpackLoginReply(reply.data(), reply.size(), answer) ? answer.status : 1;
    }

    std::mutex sealing_;
    tarnserver::ServerKeys keys_;
    std::unique_ptr<kes::test::DriverProcess> server_;
    uint16_t port_ = 0;
};

// Logins larger than a login can be are refused as unreadable: those whose sealed key or data is too
// large before anything is opened (what that spares the server, LoginCostBench measures), one with a
// text too long once opened. The largest login that can be is tried; alice still logs in afterwards.
TEST_F(WiredLogin, AnOversizedLoginIsRefusedAsUnreadable) {
    const std::u16string longest(tarnserver::kLongestLoginText, u'x');
    // A login with the given texts; its sealed key replaced by `pieces` blocks' worth when not 0.
    auto login = [&](const std::u16string& user, const std::u16string& password, const std::u16string& more,
                     size_t pieces = 0) {
        TarnCrypt::BFSymmetricKey session;
        session.Create(16);
        TarnIdentity::LoginData data;
        data.blockId = tarnserver::kKeyBlockId;
        data.user = user;
        data.password = password;
        data.second = data.third = data.newPassword = data.nickname = more;
        data.hasNickname = true;
        const Body plain = TarnIdentity::PackLoginData(data);
        TarnIdentity::LoginRequest request;
        request.blockId = tarnserver::kKeyBlockId;
        Body key = session.GetKeyBytes();
        if (pieces) key.resize(pieces * 61, 0x5A);  // 61: the largest piece of a block of the test keys
        request.encryptedKey = keys_.auth1.GetPublicKey()->Encrypt(key.data(), key.size());
        request.encryptedData = session.Encrypt(plain.data(), plain.size());
        return Status(Ask(Address(28, 1), port_, TarnIdentity::PackLoginRequest(request)));
    };
    struct Case {
        const char* what;
        std::u16string user, password, more;
        size_t pieces;
        int status;
    };
    const Case cases[] = {
        {"every text at its longest", longest, longest, longest, 0, -1},
        {"a session key sealed in 54 blocks", u"alice", u"right", u"", 54, -1500},
        {"a session key sealed in 2 blocks", u"alice", u"right", u"", 2, -1500},
        {"a user name of 60,000 characters", std::u16string(60000, u'x'), u"guess", u"", 0, -1500},
        {"every text one character longer", longest + u'x', longest + u'x', longest + u'x', 0, -1500},
        {"a password one character longer, the other texts short", u"alice", longest + u'x', u"", 0, -1500},
    };
    for (const Case& c : cases) EXPECT_EQ(login(c.user, c.password, c.more, c.pieces), c.status) << c.what;
    EXPECT_EQ(Login(Address(28, 2), u"alice", u"right"), 0);
}

// Wrong passwords at alice and at a name that is no account get the same answers: six from one address
// each, then sixty more each from an address of its own (the name's 50 from addresses it has not
// logged in from are spent by then, and such addresses are refused). The address alice logged in from
// before is not refused.
TEST_F(WiredLogin, ANameThatIsNoAccountIsAnsweredAsAnAccountsNameIs) {
    const uint32_t home = Address(27, 200);
    ASSERT_EQ(Login(home, u"alice", u"right"), 0);
    std::vector<int> answers[2];
    const std::u16string names[2] = {u"alice", u"nobody"};
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < 6; ++i) answers[n].push_back(Login(Address(26, 1 + n), names[n], u"guess"));
        for (int i = 1; i <= 60; ++i) answers[n].push_back(Login(Address(27 + n, i), names[n], u"guess"));
    }
    std::vector<int> expected(6 + 60, -1);
    expected[5] = -1502;
    for (size_t i = 6 + 45; i < expected.size(); ++i) expected[i] = -1502;
    EXPECT_EQ(answers[0], expected) << "alice";
    EXPECT_EQ(answers[1], answers[0]) << "a name that is no account";
    EXPECT_EQ(Login(Address(27, 61), u"alice", u"right"), -1502) << "alice's guesses went past her limit";
    EXPECT_EQ(Login(home, u"alice", u"right"), 0) << "alice was refused where she logged in before";
}

// Failed logins from more addresses than the server keeps records of: 4,096 addresses fail once each
// with made-up names, then 8,000 more fail until refused (at most 4 times each). Alice's right password
// at the first try is taken from fresh addresses and from addresses that failed once, and after one
// address guessed at her; guesses at her from 100 fresh addresses stop at her limit.
TEST_F(WiredLogin, AFloodFromManyAddressesLocksNoUserOut) {
    auto address = [](int i) { return 0x7F000000u | static_cast<uint32_t>(0x280000 + i); };  // from 127.40.0.0
    auto madeUp = [](int i, int k) {
        return u"nobody " + std::u16string{char16_t(u'A' + k), char16_t(1 + i % 60000), char16_t(1 + i / 60000)};
    };
    constexpr int kOnce = 4096, kMore = 8000;
    std::atomic<int> unanswered{0};
    OnClients(kOnce, [&](int i) { unanswered += Login(address(i), madeUp(i, 0), u"x") != -1; });
    OnClients(kMore, [&](int i) {
        for (int k = 0; k < 4; ++k) {
            const int status = Login(address(kOnce + i), madeUp(i, k), u"x");
            if (status != -1) {
                unanswered += status != -1502;
                break;
            }
        }
    });
    ASSERT_EQ(unanswered, 0);
    int taken = 0;
    for (int i = 0; i < 50; ++i) taken += Login(address(kOnce + kMore + i), u"alice", u"right") == 0;
    EXPECT_GE(taken, 49) << "of 50 from fresh addresses";
    taken = 0;
    for (int i = 0; i < 20; ++i) taken += Login(address(i * 200), u"alice", u"right") == 0;
    EXPECT_EQ(taken, 20) << "of 20 from addresses that failed once";
    // One address without a record of its own (every one is taken) guessing at alice has its 5, and
    // alice still logs in from a fresh address.
    const uint32_t guesser = address(kOnce + kMore + 200);
    int fromOne = 0;
    for (int i = 0; i < 10; ++i) fromOne += Login(guesser, u"alice", u"wrong") == -1;
    EXPECT_EQ(fromOne, 5);
    EXPECT_EQ(Login(address(kOnce + kMore + 201), u"alice", u"right"), 0);
    // Guesses from fresh addresses: the rest of her 50.
    int guesses = 0;
    for (int i = 0; i < 100; ++i) guesses += Login(address(kOnce + kMore + 50 + i), u"alice", u"wrong") == -1;
    EXPECT_EQ(guesses + fromOne, 50);
}

// The program with three accounts and room for the failures of 64 addresses (4,096 by default), so
// that a flood fills its tables in a few hundred logins: alice, who logged in from her home address,
// bob, whom nobody attacks, and mallory, the attacker's own account.
class CrowdedLogin : public WiredLogin {
protected:
    void SetUp() override {
        Start({"--account", "alice:right", "--account", "bob:pass", "--account", "mallory:own",
               "--failed-login-records", std::to_string(kRecords)});
        if (HasFatalFailure()) return;
        ASSERT_EQ(Login(kHome, u"alice", u"right"), 0);
    }
    // Logins that must all be let in: how many were, of `count` from `source(i)`.
    int Taken(int count, uint32_t (*source)(int), const std::u16string& user, const std::u16string& password) {
        int taken = 0;
        for (int i = 0; i < count; ++i) taken += Login(source(i), user, password) == 0;
        return taken;
    }
    static constexpr int kRecords = 64;
    static constexpr uint32_t kHome = Address(51, 1);
    static uint32_t Fresh(int i) { return Address(52, 1 + i); }  // addresses nobody used before
};

// The attacker with nothing but his own account: mallory logs in from as many addresses as the server
// keeps records of and fails once at mallory from each, then from 400 more addresses logs in and
// fails at mallory until refused. His failures, from whatever address, stop at his account's limits
// and lock no one else out: alice at home, alice and bob at fresh addresses are all let in.
TEST_F(CrowdedLogin, FailuresAtTheAttackersOwnAccountLockNoOtherUserOut) {
    auto attacker = [](int i) { return 0x7F000000u | static_cast<uint32_t>(0x350000 + i); };  // from 127.53.0.0
    // The same sealed logins from every address: the server opens each again.
    const Body own = Request(u"mallory", u"own"), wrong = Request(u"mallory", u"wrong");
    std::atomic<int> guesses{0}, unanswered{0};
    auto fail = [&](uint32_t source) {
        const int status = Status(Ask(source, port_, wrong));
        guesses += status == -1;
        unanswered += status != -1 && status != -1502;
        return status == -1;
    };
    // His own logins are refused too once his account is at its limit.
    auto logIn = [&](uint32_t source) {
        const int status = Status(Ask(source, port_, own));
        unanswered += status != 0 && status != -1502;
    };
    OnClients(kRecords, [&](int i) { logIn(attacker(i)); });
    OnClients(kRecords, [&](int i) { fail(attacker(i)); });
    OnClients(400, [&](int i) {
        const uint32_t source = attacker(kRecords + i);
        logIn(source);
        for (int k = 0; k < 6;) k = fail(source) ? k + 1 : 6;
    });
    ASSERT_EQ(unanswered, 0);
    EXPECT_LE(guesses, 100) << "guesses at mallory went past his account's limits";
    EXPECT_EQ(Taken(10, [](int) { return kHome; }, u"alice", u"right"), 10) << "alice at home";
    EXPECT_EQ(Taken(20, Fresh, u"alice", u"right"), 20) << "alice at fresh addresses";
    EXPECT_EQ(Taken(20, [](int i) { return Fresh(100 + i); }, u"bob", u"pass"), 20) << "bob at fresh addresses";
}

// Another account's logins from as many addresses as the server keeps records of never push alice's
// home address out of her own: after them, 10 addresses spend her 50 failures, and she is still let in
// at home; bob, whom nobody attacked, is let in from fresh addresses.
TEST_F(CrowdedLogin, AnotherAccountsLoginsForgetNoHomeAddressOfAlice) {
    const Body own = Request(u"mallory", u"own"), wrong = Request(u"alice", u"wrong");
    std::atomic<int> unanswered{0}, guesses{0};
    auto pusher = [](int i) { return 0x7F000000u | static_cast<uint32_t>(0x360000 + i); };  // from 127.54.0.0
    // Mallory logs in until the server's clock (whole seconds) is past alice's login, then from as many
    // addresses as it keeps records of: each of these logins is later than hers.
    const int64_t aliceAt = std::time(nullptr);
    int logins = 0;
    for (; std::time(nullptr) <= aliceAt && logins < 5000; ++logins)
        unanswered += Status(Ask(pusher(logins), port_, own)) != 0;
    OnClients(kRecords, [&](int i) { unanswered += Status(Ask(pusher(logins + i), port_, own)) != 0; });
    OnClients(10, [&](int i) {
        for (int k = 0; k < 5; ++k) guesses += Status(Ask(Address(55, 1 + i), port_, wrong)) == -1;
    });
    ASSERT_EQ(unanswered, 0);
    ASSERT_EQ(guesses, 50);
    ASSERT_EQ(Login(Fresh(0), u"alice", u"right"), -1502) << "alice's 50 were not spent";
    EXPECT_EQ(Taken(10, [](int) { return kHome; }, u"alice", u"right"), 10) << "alice at home";
    EXPECT_EQ(Taken(20, [](int i) { return Fresh(100 + i); }, u"bob", u"pass"), 20) << "bob at fresh addresses";
}

// The login role on a clock of the test's own, so that minutes pass at once: the account alice, and
// logins from addresses of the loopback network as in WiredLogin.
class ClockedLogin : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string keys = std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys";
        ASSERT_TRUE(keys_.Load(keys));
        server_ = std::make_unique<tarnserver::AuthServer>(keys_, [this] { return now_.load(); });
        ASSERT_TRUE(server_->Ok()) << server_->ListenError();
        std::ifstream in(keys + "/user1.der", std::ios::binary);
        const Body key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        server_->AddAccount(u"alice", u"right", u"", TarnCrypt::EGPrivateKey(key));
    }
    void TearDown() override {
        if (server_) server_->Stop();
    }
    int Login(uint32_t source, const std::u16string& user, const std::u16string& password) {
        TarnIdentity::LoginReply reply;
        const Body answer = Ask(source, server_->Port(), tarnserver::SealedLogin(keys_, user, password));
        return TarnIdentity::UnpackLoginReply(answer.data(), answer.size(), reply) ? reply.status : 1;
    }

    tarnserver::ServerKeys keys_;
    std::atomic<int64_t> now_{1000000};
    std::unique_ptr<tarnserver::AuthServer> server_;
};

// One address, or a handful, guessing at alice once a second each for ten minutes: alice's right
// password from another address, a fresh one each second, is taken every time. Each guessing address
// has its 5 guesses in each 5 minutes, then is refused.
TEST_F(ClockedLogin, AFewAddressesGuessingForTenMinutesNeverKeepAliceOut) {
    for (int guessers : {1, 5}) {
        SCOPED_TRACE(std::to_string(guessers) + " guessing addresses");
        now_ += 3600;  // the last case's windows are over
        int guesses = 0, taken = 0;
        for (int second = 0; second < 600; ++second, ++now_) {
            for (int g = 0; g < guessers; ++g) {
                const int status = Login(Address(30, 10 * guessers + g), u"alice", u"guess");
                ASSERT_TRUE(status == -1 || status == -1502) << status;
                guesses += status == -1;
            }
            const uint32_t fresh = Address((guessers == 1 ? 31 : 34) + second / 250, 1 + second % 250);
            taken += Login(fresh, u"alice", u"right") == 0;
        }
        EXPECT_EQ(taken, 600) << "of 600 logins from fresh addresses";
        EXPECT_EQ(guesses, 2 * 5 * guessers);
    }
}

}  // namespace wiredservers
