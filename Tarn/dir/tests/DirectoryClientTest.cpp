// The directory client against our directory server on loopback: every request kind the game uses,
// failover across servers with each fault of the server, asynchronous calls, multi-part replies and
// cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Tarn/api/WSSocket.h"
#include "Tarn/dir/DirectoryClient.h"
#include "tools/tarn-server/DirectoryServer.h"

namespace {

using namespace TarnAPI;
using tarnserver::DirectoryFaults;
using tarnserver::DirectoryServer;
using tarnserver::DirectoryStore;

// Time-out in milliseconds for each connect and each receive; the failover tests pass shorter ones
// so that a hung or dead server costs them at most that long per step.
constexpr long kTimeout = 10000;
// Every entry of every test lives under this one directory, so a query of kPath sees everything a
// test has published there.
const char kPath[] = "/Gravelon/Dir_3";
// Six bytes, matching the length 6 that every call here passes; entries with other bytes, as in
// the later tests, count as different entries.
const char kAddress[] = {0x30, 0x39, 127, 0, 0, 1};

// The tests compare records only by address and port, through SameServer, so the family and
// padding this fills in play no part in any check.
sockaddr_in Loopback(uint16_t port) { return IPSocket::MakeAddress(0x7F000001u, port); }

// A loopback listener is started only to learn a port number and is then stopped, leaving that
// port with no listener; the failover tests put it first so that every request starts with a
// failed connect.
uint16_t ClosedPort() {
    tools::LoopbackServer probe;
    const uint16_t port = probe.Port();
    probe.Stop();
    return port;
}

// A directory server with its own store and clock.
struct Server {
    // The store's clock reads `now`, so a test moves time by adding to it instead of sleeping.
    // Faults are set in the constructor, before any request can reach the server.
    explicit Server(DirectoryFaults faults = {}) : store([this] { return now.load(); }), server(store) {
        server.SetFaults(faults);
    }
    // Declared before store and server, so it is built before the store that reads it.
    std::atomic<int64_t> now{1000};
    DirectoryStore store;
    DirectoryServer server;
    sockaddr_in Address() const { return Loopback(server.Port()); }
};

// Publishes the fixed entity "Kestrun" under kPath synchronously, with lifespan 120, a unique
// display name asked for, no data objects and an empty completion; the returned status is the
// result.
long Add(const std::vector<sockaddr_in>& servers, sockaddr_in* out, const char* display = "Sunday race",
         long timeout = kTimeout, const char* address = kAddress) {
    return DirAddEntityA(nullptr, servers.data(), static_cast<uint32_t>(servers.size()), out, kPath, "Kestrun",
                         display, address, 6, 120, 1, 0, {}, timeout, false, {});
}

// Synchronous query of kPath into a local list with fixed get-flags, no per-entity function and no
// out record; the status goes out through the pointer so callers can check both the count and the
// status.
std::vector<TarnMsg::DirEntity> Query(const std::vector<sockaddr_in>& servers, long* status, long timeout = kTimeout) {
    std::vector<TarnMsg::DirEntity> list;
    *status = DirQueryA(nullptr, servers.data(), static_cast<uint32_t>(servers.size()), nullptr, kPath, &list,
                        0x07030F72, {}, nullptr, timeout, false, {});
    return list;
}

// Family and padding are ignored so that a record written by the client matches Loopback of the
// same port.
bool SameServer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

TEST(DirectoryClient, RefusesBadArgumentsWithoutTraffic) {
    Server one;
    const sockaddr_in servers[] = {one.Address()};
    sockaddr_in out = one.Address();
    long reported = 0;
    // The completion copies the status into `reported`, so the test sees whether a call refused
    // for its arguments still reports through its completion and not only through its return
    // value.
    DirResultContainer completion(
        new CompletionWithContents<const DirResult&, long*>(&reported, [](const DirResult& r, long* s) { *s = r.status; },
                                                            true),
        false);
    EXPECT_EQ(DirAddEntityA(nullptr, servers, 0, &out, kPath, "Kestrun", "x", kAddress, 6, 120, 1, 0, {}, kTimeout,
                            false, completion),
              kDirBadArguments);
    EXPECT_EQ(reported, kDirBadArguments);
    // `out` started as the server's address, so this shows that a refused call overwrites it with
    // the empty record.
    EXPECT_TRUE(IsEmptyServerRecord(out));
    EXPECT_EQ(DirRenewEntityA(nullptr, servers, 1, &out, kPath, "Kestrun", kAddress, 6, 120, -1, false, {}),
              kDirBadArguments);
    EXPECT_EQ(DirQueryA(nullptr, servers, 1, &out, kPath, nullptr, 0, {}, nullptr, kTimeout, false, {}),
              kDirBadArguments);
    // No connection at all proves that all three argument checks (server count 0, time-out -1,
    // get-flags 0) run before any server is tried.
    EXPECT_EQ(one.server.Connections(), 0u);
}

TEST(DirectoryClient, PublishesRenewsUpdatesQueriesAndRemoves) {
    Server one;
    const std::vector<sockaddr_in> servers = {one.Address()};
    sockaddr_in published{};
    // `published` takes the answering server, and the later calls use it alone as their server
    // list.
    ASSERT_EQ(Add(servers, &published), kDirOk);
    EXPECT_TRUE(SameServer(published, one.Address()));

    TarnCommon::DataObjectSet objects;
    objects.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
    objects.insert(TarnCommon::DataObject("NbPlayers", std::string(1, '\x02')));
    EXPECT_EQ(DirSetDataObjectsA(nullptr, &published, 1, nullptr, kPath, "Kestrun", kAddress, 6, objects, 0,
                                 kTimeout, false, {}),
              kDirOk);

    long status = -1;
    std::vector<std::string> seen;
    std::vector<TarnMsg::DirEntity> list;
    status = DirQueryA(nullptr, servers.data(), 1, nullptr, kPath, &list, 0x07030F72, {},
                       [&](const TarnMsg::DirEntity& e) { seen.push_back(std::string(e.netAddress)); }, kTimeout,
                       false, {});
    ASSERT_EQ(status, kDirOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].displayName, u"Sunday race");
    EXPECT_EQ(list[0].netAddress, std::string(kAddress, 6));
    EXPECT_EQ(list[0].dataObjects.size(), 2u);
    EXPECT_EQ(seen.size(), 1u);

    // The lifespan runs out unless renewed; a renewal of an expired entry is refused.
    one.now += 100;
    // The clock steps 1000, 1100, 1200, 1300 against lifespans of 120: the entry is still listed
    // at 1200 only because this renewal at 1100 extended it, and it is gone by 1300.
    EXPECT_EQ(DirRenewEntityA(nullptr, &published, 1, nullptr, kPath, "Kestrun", kAddress, 6, 120, kTimeout, false, {}),
              kDirOk);
    one.now += 100;
    EXPECT_EQ(Query(servers, &status).size(), 1u);
    one.now += 100;
    EXPECT_TRUE(Query(servers, &status).empty());
    // A status replied by the server comes back unchanged as the return value.
    EXPECT_EQ(DirRenewEntityA(nullptr, &published, 1, nullptr, kPath, "Kestrun", kAddress, 6, 120, kTimeout, false, {}),
              tarnserver::kNotFound);

    ASSERT_EQ(Add(servers, nullptr), kDirOk);
    EXPECT_EQ(DirRemoveEntityA(nullptr, &published, 1, nullptr, kPath, "Kestrun", kAddress, 6, kTimeout, false, {}),
              kDirOk);
    // An empty directory is still a success, not an error.
    EXPECT_TRUE(Query(servers, &status).empty());
    EXPECT_EQ(status, kDirOk);
}

TEST(DirectoryClient, UniqueDisplayNameIsRefusedForAnotherEntry) {
    Server one;
    const std::vector<sockaddr_in> servers = {one.Address()};
    ASSERT_EQ(Add(servers, nullptr, "Same name"), kDirOk);
    // Differs from kAddress, so it is another entry that asks for the same display name.
    const char other[] = {0x30, 0x3A, 127, 0, 0, 2};
    EXPECT_EQ(Add(servers, nullptr, "Same name", kTimeout, other), tarnserver::kNameTaken);
    EXPECT_EQ(Add(servers, nullptr, "Same name"), kDirOk);  // the same entry again replaces itself
}

// Each faulty first server is passed over for the good one after it.
struct FaultCase {
    const char* name;
    DirectoryFaults faults;
};

class Failover : public ::testing::TestWithParam<FaultCase> {};

// Each request must pass a refused connect and then the faulty server before reaching the good
// one; the 2000 ms time-out bounds the hung case.
TEST_P(Failover, MovesOnToTheNextServer) {
    Server bad(GetParam().faults);
    Server good;
    const std::vector<sockaddr_in> servers = {Loopback(ClosedPort()), bad.Address(), good.Address()};
    sockaddr_in out{};
    EXPECT_EQ(Add(servers, &out, "Sunday race", 2000), kDirOk);
    EXPECT_TRUE(SameServer(out, good.Address()));
    long status = -1;
    // The query passes the same two failures and finds the single entry that good holds.
    EXPECT_EQ(Query(servers, &status, 2000).size(), 1u);
    EXPECT_EQ(status, kDirOk);
}

// The name lambda names each instance after its case, so a failure names the fault.
INSTANTIATE_TEST_SUITE_P(
    Faults, Failover,
    ::testing::Values(FaultCase{"CloseOnAccept", {.closeOnAccept = true}}, FaultCase{"Hang", {.hangNoReply = true}},
                      FaultCase{"WrongType", {.replyWrongType = true}}, FaultCase{"Status", {.replyStatus = -3}},
                      FaultCase{"Truncated", {.replyTruncated = true}}, FaultCase{"Garbage", {.replyGarbage = true}},
                      FaultCase{"HugePrefix", {.hugeLengthPrefix = true}}),
    [](const auto& param) { return std::string(param.param.name); });

struct LastErrorCase {
    const char* name;
    DirectoryFaults faults;
    long status;
};

class AllFail : public ::testing::TestWithParam<LastErrorCase> {};

// The middle server also fails, with a status of its own (-3), so the reported result must be that
// of the last server, not the first failure.
TEST_P(AllFail, ReportsTheLastServersErrorAndNoServer) {
    Server first({.replyStatus = -3});
    Server last(GetParam().faults);
    const std::vector<sockaddr_in> servers = {Loopback(ClosedPort()), first.Address(), last.Address()};
    sockaddr_in out{};
    // A replied status passes through as it is, a wrong type or garbage gives kDirWrongReply, a
    // hang gives kDirNoReply and a close on accept gives kDirClosed.
    EXPECT_EQ(Add(servers, &out, "Sunday race", 500), GetParam().status);
    EXPECT_TRUE(IsEmptyServerRecord(out));
}

INSTANTIATE_TEST_SUITE_P(Faults, AllFail,
                         ::testing::Values(LastErrorCase{"Status", {.replyStatus = -5}, -5},
                                           LastErrorCase{"WrongType", {.replyWrongType = true}, kDirWrongReply},
                                           LastErrorCase{"Garbage", {.replyGarbage = true}, kDirWrongReply},
                                           LastErrorCase{"Hang", {.hangNoReply = true}, kDirNoReply},
                                           LastErrorCase{"Closed", {.closeOnAccept = true}, kDirClosed}),
                         [](const auto& param) { return std::string(param.param.name); });

// Five entries at two per reply arrive in three parts (2, 2, 1); the order vector shows that the
// parts are read in turn.
TEST(DirectoryClient, ReadsEveryPartOfAMultiPartReply) {
    Server one;
    one.store.SetMaxEntriesPerReply(2);
    const std::vector<sockaddr_in> servers = {one.Address()};
    for (int i = 0; i < 5; ++i) {
        // Only the last byte changes, giving five distinct entries whose order the per-entity
        // function records through that byte.
        const char address[] = {0x30, 0x39, 10, 0, 0, static_cast<char>(i)};
        ASSERT_EQ(Add(servers, nullptr, ("Race " + std::to_string(i)).c_str(), kTimeout, address), kDirOk);
    }
    long status = -1;
    std::vector<uint8_t> order;
    std::vector<TarnMsg::DirEntity> list;
    status = DirQueryA(nullptr, servers.data(), 1, nullptr, kPath, &list, 0x07030F72, {},
                       [&](const TarnMsg::DirEntity& e) { order.push_back(static_cast<uint8_t>(e.netAddress[5])); },
                       kTimeout, false, {});
    EXPECT_EQ(status, kDirOk);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(order, (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    // A second query on the same server finds nothing left over from the first.
    EXPECT_EQ(Query(servers, &status).size(), 5u);
}

// A server that ends its answer after the first of several parts has failed: the entries of that part
// are not reported beside the next server's.
TEST(DirectoryClient, ThePartsOfAServerThatFailsMidwayAreDropped) {
    // With one entry per reply and a close after the first part, broken sends only one of its
    // three entries before failing.
    Server broken({.closeAfterFirstPart = true});
    broken.store.SetMaxEntriesPerReply(1);
    Server good;
    for (int i = 0; i < 3; ++i) {
        const char address[] = {0x30, 0x39, 10, 0, 0, static_cast<char>(i)};
        ASSERT_EQ(Add({broken.Address()}, nullptr, ("Old race " + std::to_string(i)).c_str(), kTimeout, address),
                  kDirOk);
    }
    // good holds only "Sunday race", so a list of exactly that one entry proves that broken's
    // partial answer was dropped.
    ASSERT_EQ(Add({good.Address()}, nullptr, "Sunday race"), kDirOk);
    for (const bool async : {false, true}) {
        const std::vector<sockaddr_in> servers = {broken.Address(), good.Address()};
        std::vector<TarnMsg::DirEntity> list;
        std::vector<std::u16string> seen;
        sockaddr_in out{};
        Event done;
        DirEntityListContainer completion(&done);
        const long started = DirQueryA(nullptr, servers.data(), 2, &out, kPath, &list, 0x07030F72, {}, nullptr,
                                       kTimeout, async, completion);
        ASSERT_TRUE(done.WaitFor(30000));
        // Waiting for all requests after the event makes sure an asynchronous request has fully
        // ended before the list and `out` it writes to go out of scope.
        DirWaitForRequests();
        EXPECT_EQ(started, async ? kDirPending : kDirOk);
        ASSERT_EQ(list.size(), 1u) << (async ? "asynchronous" : "synchronous");
        EXPECT_EQ(list[0].displayName, u"Sunday race");
        EXPECT_TRUE(SameServer(out, good.Address()));
    }
}

// bad replies -3 and good succeeds, so a completion run for the first server's failure would show
// up as a second call or as status -3.
TEST(DirectoryClient, AsynchronousCallCompletesOnceWithTheFinalStatus) {
    Server bad({.replyStatus = -3});
    Server good;
    const std::vector<sockaddr_in> servers = {bad.Address(), good.Address()};
    struct Seen {
        Event done;
        std::atomic<int> calls{0};
        long status = 0;
        sockaddr_in server{};
    } seen;
    sockaddr_in out{};
    DirResultContainer completion(new CompletionWithContents<const DirResult&, Seen*>(
                                      &seen,
                                      [](const DirResult& r, Seen* s) {
                                          s->status = r.status;
                                          s->server = r.server;
                                          ++s->calls;
                                          s->done.Set();
                                      },
                                      true),
                                  false);
    EXPECT_EQ(DirAddEntityA(nullptr, servers.data(), 2, &out, kPath, "Kestrun", "x", kAddress, 6, 120, 1, 0, {},
                            kTimeout, true, completion),
              kDirPending);
    ASSERT_TRUE(seen.done.WaitFor(30000));
    // Waiting until every request has ended before counting means a second completion run, if
    // there were one, would already be counted.
    DirWaitForRequests();
    EXPECT_EQ(seen.calls.load(), 1);
    EXPECT_EQ(seen.status, kDirOk);
    EXPECT_TRUE(SameServer(seen.server, good.Address()));
    EXPECT_TRUE(SameServer(out, good.Address()));
}

// The 600000 ms time-out means only the cancel can end the wait on the hung server within the
// test's time.
TEST(DirectoryClient, CancelEndsARequestWaitingOnAHungServer) {
    Server hung({.hangNoReply = true});
    Server good;
    const std::vector<sockaddr_in> servers = {hung.Address(), good.Address()};
    DirCancel cancel;
    long status = -1;
    std::thread request([&] {
        status = DirAddEntityA(nullptr, servers.data(), 2, nullptr, kPath, "Kestrun", "x", kAddress, 6, 120, 1, 0, {},
                               600000, false, {}, &cancel);
    });
    // Waits until the hung server holds the request, then cancels it.
    for (int i = 0; i < 30000 && hung.server.Requests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop before this waits until the hung server has received the request, so the cancel
    // lands while the request waits for a reply.
    cancel.Cancel();
    request.join();
    EXPECT_EQ(status, kDirCancelled);
    // good never sees a connection, so after the cancel the request goes on to no further server.
    EXPECT_EQ(good.server.Connections(), 0u);  // a cancelled request goes to no further server
}

}  // namespace
