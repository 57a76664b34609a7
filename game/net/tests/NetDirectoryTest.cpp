// The online directory glue: directory numbers, the ini file, the game records made from directory
// entries, and publishing, renewing, updating, searching and removing against our directory server
// in this process.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Tarn/api/Event.h"
#include "game/net/NetDirectory.h"
#include "game/net/NetGame.h"
#include "tools/tarn-server/DirectoryServer.h"

namespace kes {
namespace {

// Each expected number is ((sum of the name's chars) >> 2 & 7) + 1, which is always 1 to 8. For
// "Race": 82 + 97 + 99 + 101 = 379, 379 >> 2 = 94, 94 & 7 = 6, giving 7. The empty name sums to 0
// and gives 1. "\xFF" counts as -1, which stays -1 after the shift, so & 7 gives 7 and the number
// is 8.
TEST(NetDirectory, DirectoryNumbers) {
    struct Case {
        std::string name;
        int number;
    };
    const Case cases[] = {
        {"", 1},
        {"A", ((65 >> 2) & 7) + 1},
        {"Race", ((('R' + 'a' + 'c' + 'e') >> 2) & 7) + 1},
        {"\xE9t\xE9", (((-23 + 't' - 23) >> 2) & 7) + 1},  // bytes above 0x7F count as negative
        {"\xFF", ((-1 >> 2) & 7) + 1},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryNumberOf(c.name), c.number) << c.name;
}

// FindIniValue returns whether the key was found and writes its value. Quotes and a trailing \r
// are dropped, and spaces, tabs and even a line break after '=' are skipped. Lines starting with
// ';' are ignored, and ':' does not separate a key from its value.
TEST(NetDirectory, IniValues) {
    struct Case {
        const char* text;
        const char* value;  // null: not found
    };
    const Case cases[] = {
        {"LocalIP = 10.0.0.7\n", "10.0.0.7"},
        {"LocalIP = \"10.0.0.8\"\r\n", "10.0.0.8"},
        {"; LocalIP = 10.0.0.9\n", nullptr},
        {";LocalIP = 10.0.0.9\nLocalIP = 1.2.3.4", "1.2.3.4"},
        {"LocalIP =\n  10.0.0.10\n", "10.0.0.10"},
        {"Other = 1\nLocalIP\t=\t10.0.0.11", "10.0.0.11"},
        {"LocalIP : 10.0.0.12\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(FindIniValue(c.text, "LocalIP", value), c.value != nullptr) << c.text;
        if (c.value) {
            EXPECT_EQ(value, c.value);
        }
    }
    // A 200-character value comes back cut to 63 characters.
    std::string value;
    ASSERT_TRUE(FindIniValue("LocalIP = " + std::string(200, '7'), "LocalIP", value));
    EXPECT_EQ(value.size(), 63u);
}

// Builds a directory entry whose data objects are keyed by type name, with a display name longer
// than a record's name field.
TarnMsg::DirEntity Entity(std::initializer_list<std::pair<const char*, std::string>> objects,
                          std::string netAddress = std::string("\x30\x39\x7F\x00\x00\x01", 6)) {
    TarnMsg::DirEntity e;
    e.displayName = u"A game with a name far longer than thirty characters";
    e.netAddress = std::move(netAddress);
    for (const auto& [type, data] : objects) e.dataObjects.insert(TarnCommon::DataObject(type, data));
    return e;
}

// A record takes its counts from the one-byte MaxPlayers and NbPlayers objects, the first 30
// characters of the display name, and the six address bytes followed by a zero. An entry without
// NbPlayers, or with a two-byte address, gives false.
TEST(NetDirectory, GameRecordsFromEntities) {
    ServerRecord record;
    ASSERT_TRUE(GameRecordFromEntity(Entity({{"MaxPlayers", "\x08"}, {"NbPlayers", "\x03"}}), record));
    EXPECT_EQ(record.maxPlayers, 8u);
    EXPECT_EQ(record.players, 3u);
    EXPECT_EQ(std::string(record.name), "A game with a name far longer ");
    EXPECT_EQ(record.session[0], 0x30);
    EXPECT_EQ(record.session[5], 0x01);
    EXPECT_EQ(record.session[6], 0);
    // An object without data reads as 0 instead of reading past it.
    ASSERT_TRUE(GameRecordFromEntity(Entity({{"MaxPlayers", ""}, {"NbPlayers", ""}}), record));
    EXPECT_EQ(record.maxPlayers, 0u);
    EXPECT_FALSE(GameRecordFromEntity(Entity({{"MaxPlayers", "\x08"}}), record));
    EXPECT_FALSE(GameRecordFromEntity(Entity({{"MaxPlayers", "\x08"}, {"NbPlayers", "\x01"}}, "\x01\x02"), record));
}

// One hosted online game in this process, published to an in-process directory server.
class OnlineHost : public ::testing::Test {
protected:
    void SetUp() override {
        server.SetFaults({});
        plat::SessionOptions options;
        options.bindAddress = "127.0.0.1";
        options.gamePort = 0;
        options.discoveryPort = 0;
        NetSetSessionOptions(options);
        NetSetDirectoryServers({"127.0.0.1:" + std::to_string(server.Port())});
        // The second value is how long a directory query may wait, in milliseconds; the hung-query
        // test raises it to 600000, ten minutes.
        NetSetDirectoryTiming(50, 5000);
        ASSERT_EQ(NetInit(1), 0);
    }
    void TearDown() override { NetShutdown(); }

    // Waits (bounded) until the condition holds.
    template <typename F>
    bool Eventually(F condition) {
        // Polls once a millisecond for up to 20000 tries, about 20 s, then checks one last time.
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    // Directory time in seconds, read by the store through the lambda, so entries age only when a
    // test advances it.
    std::atomic<int64_t> now{1000};
    tarnserver::DirectoryStore store{[this] { return now.load(); }};
    tarnserver::DirectoryServer server{store};
};

// "Race" has directory number 7, as traced in the directory-number cases, so this is
// /Gravelon/Dir_7.
const std::u16string kDir = u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + ((('R' + 'a' + 'c' + 'e') >> 2) & 7) + 1));

TEST_F(OnlineHost, PublishesRenewsRepublishesAndRemoves) {
    NetPlayerInfo info;
    ASSERT_EQ(NetHostGame("Host", &info, "Race"), 0);
    EXPECT_EQ(store.CountLive(kDir), 1u);
    // Renewals keep the entry alive past its lifespan of 120 s.
    for (int i = 0; i < 4; ++i) {
        // Each round waits for two more answered requests and then moves the clock 60 s. Four
        // rounds make 240 s, twice the lifespan, so the entry is live only because it was renewed.
        const uint32_t before = server.Answered();
        ASSERT_TRUE(Eventually([&] { return server.Answered() >= before + 2; }));
        now += 60;
        EXPECT_EQ(store.CountLive(kDir), 1u);
    }
    // A server that lost the entry gets it again at the next renewal.
    store.Forget();
    ASSERT_TRUE(Eventually([&] { return store.CountLive(kDir) == 1; }));
    // Shutting down removes the entry; TearDown's second shutdown then finds the network inactive.
    NetShutdown();
    EXPECT_EQ(store.CountLive(kDir), 0u);
}

TEST_F(OnlineHost, HostingFailsWhenNoServerTakesTheGame) {
    // Every reply carries status -3, so no server takes the game: hosting returns -1 and the mode
    // stays 0.
    server.SetFaults({.replyStatus = -3});
    NetPlayerInfo info;
    EXPECT_EQ(NetHostGame("Host", &info, "Race"), -1);
    EXPECT_EQ(NetGetMode(), 0u);
}

// Shared between a test and Collect, which runs on the search's thread; hence the mutex, and the
// event the test waits on.
struct DirectoryFound {
    std::mutex lock;
    std::vector<ServerRecord> records;
    int end = 0;  // 1 done, 2 failed
    TarnAPI::Event done;
};
DirectoryFound* g_directoryFound = nullptr;
std::atomic<int> g_callsAfterStop{0};
std::atomic<bool> g_stopped{false};

// A null record ends the search, a pointer with all bits set reports failure, and any other record
// is copied. Calls made after g_stopped is set are counted.
void Collect(const ServerRecord* record) {
    if (g_stopped) ++g_callsAfterStop;
    std::lock_guard lock(g_directoryFound->lock);
    if (!record) {
        g_directoryFound->end = 1;
        g_directoryFound->done.Set();
    } else if (reinterpret_cast<uintptr_t>(record) == ~uintptr_t{0}) {
        g_directoryFound->end = 2;
        g_directoryFound->done.Set();
    } else {
        g_directoryFound->records.push_back(*record);
    }
}

TEST_F(OnlineHost, SearchFindsThePublishedGameWithItsPort) {
    NetPlayerInfo info;
    ASSERT_EQ(NetHostGame("Host", &info, "Race"), 0);
    // The player counts arrive with the first data-object update.
    ASSERT_TRUE(Eventually([&] { return server.Answered() >= 2; }));
    DirectoryFound found;
    g_directoryFound = &found;
    ASSERT_EQ(StartGameSearch(Collect, 1), 0);
    ASSERT_TRUE(found.done.WaitFor(30000));
    StopGameSearch();
    EXPECT_EQ(found.end, 1);
    ASSERT_EQ(found.records.size(), 1u);
    const ServerRecord& r = found.records[0];
    // The name is the game's name, not the host player's. The first two session bytes hold the
    // game port, high byte first.
    EXPECT_EQ(std::string(r.name), "Race");
    EXPECT_EQ(r.players, 1u);
    EXPECT_EQ(r.maxPlayers, 8u);
    EXPECT_EQ(r.session[0] << 8 | r.session[1], NetSession().GamePort());
    EXPECT_EQ(r.session[2], 127);
    EXPECT_EQ(r.session[5], 1);
    g_directoryFound = nullptr;
}

TEST_F(OnlineHost, FailedSearchReportsMinusOne) {
    // A reply of the wrong type ends the search with the failure pointer, so end becomes 2.
    server.SetFaults({.replyWrongType = true});
    DirectoryFound found;
    g_directoryFound = &found;
    ASSERT_EQ(StartGameSearch(Collect, 1), 0);
    ASSERT_TRUE(found.done.WaitFor(30000));
    StopGameSearch();
    EXPECT_EQ(found.end, 2);
    g_directoryFound = nullptr;
}

TEST_F(OnlineHost, StopDuringAHungQueryReturnsAndNothingIsReportedAfter) {
    server.SetFaults({.hangNoReply = true});
    NetSetDirectoryTiming(50, 600000);
    DirectoryFound found;
    g_directoryFound = &found;
    ASSERT_EQ(StartGameSearch(Collect, 1), 0);
    // Waiting until the server has the request makes the stop land while a query is in flight.
    ASSERT_TRUE(Eventually([&] { return server.Requests() >= 1; }));
    StopGameSearch();  // would wait ten minutes without cancellation
    // Set only once StopGameSearch has returned, so any later Collect call raises
    // g_callsAfterStop.
    g_stopped = true;
    EXPECT_EQ(found.end, 0);
    EXPECT_EQ(g_callsAfterStop.load(), 0);
    g_directoryFound = nullptr;
}

}  // namespace
}  // namespace kes
