/*
 * Tests LAN discovery from both sides. Hosted sessions answer queries on their discovery port. A
 * LanSearch sends queries to a list of targets and reports each matching session through a
 * callback on its own thread, then a null pointer when a round ends. The tests also check the
 * per-source limit on answers and the encoding and decoding of replies. Each session needs Init
 * before Host, and Host is what makes DiscoveryPort non-zero.
 */
#include "platform/session/LanDiscovery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>

#include "platform/session/Session.h"
#include "platform/session/tests/SessionTestSupport.h"

namespace plat {
namespace {

TEST(LanDiscovery, FindsTwoHostsOnLoopbackAndStopsCleanly) {
    Session a, b;
    a.Init(nullptr, 8, test::TestApplication(), test::LoopbackOptions());
    b.Init(nullptr, 4, test::TestApplication(), test::LoopbackOptions());
    ASSERT_EQ(a.Host("First race", "Ann", nullptr, 0), 0);
    ASSERT_EQ(b.Host("Second race", "Bob", nullptr, 0), 0);
    ASSERT_NE(a.DiscoveryPort(), 0);
    ASSERT_NE(b.DiscoveryPort(), 0);
    Session other;  // a session of another application is not reported
    SessionGuid otherApp = test::TestApplication();
    // Flipping one byte gives a different application id, so this host answers for another
    // application and the search must leave it out of found.
    otherApp[0] ^= 0xFF;
    other.Init(nullptr, 8, otherApp, test::LoopbackOptions());
    ASSERT_EQ(other.Host("Other", "Cyd", nullptr, 0), 0);

    std::mutex m;
    std::map<std::string, DiscoveredSession> found;
    int ends = 0;
    std::atomic<int> callsAfterStop{0};
    std::atomic<bool> stopped{false};
    LanSearch search;
    const size_t threads = test::ThreadsRunning();
    // Targets are listed one by one on loopback rather than reached by broadcast, one per hosting
    // session.
    std::vector<DiscoveryTarget> targets{{"127.0.0.1", a.DiscoveryPort()}, {"127.0.0.1", b.DiscoveryPort()},
                                         {"127.0.0.1", other.DiscoveryPort()}};
    // The callback runs on the search's thread, so found and ends are guarded by m. A non-null
    // pointer is one session and null marks the end of a round; the 60000 round is long enough
    // that no end mark should come before Stop.
    ASSERT_EQ(search.Start(test::TestApplication(), targets, [&](const DiscoveredSession* s) {
        // stopped is set only after Stop returns, so any call that sees it true came after Stop.
        if (stopped) ++callsAfterStop;
        std::lock_guard lock(m);
        if (s) found[s->name] = *s;
        else ++ends;
    }, 60000), 0);
    ASSERT_TRUE(test::Eventually([&] {
        std::lock_guard lock(m);
        return found.size() >= 2;
    }));
    search.Stop();
    stopped = true;
    // Comparing the thread count with the one taken before Start shows that Stop waited for the
    // search's thread to end.
    EXPECT_EQ(test::ThreadsRunning(), threads) << "the search's thread ended with Stop: no call can follow it";
    {
        std::lock_guard lock(m);
        ASSERT_EQ(found.size(), 2u);
        // The only player in the race is the host, Ann.
        EXPECT_EQ(found["First race"].players, 1u);
        EXPECT_EQ(found["First race"].maxPlayers, 8u);
        EXPECT_EQ(found["First race"].gamePort, a.GamePort());
        EXPECT_EQ(found["First race"].instance, a.Instance());
        EXPECT_EQ(found["Second race"].maxPlayers, 4u);
        EXPECT_EQ(found["Second race"].address, "127.0.0.1");
        EXPECT_EQ(ends, 0) << "stopped before the round ended";
    }
    EXPECT_EQ(callsAfterStop, 0);

    // A session found by the search can be joined by its id alone.
    Session c;
    c.Init(nullptr, 8, test::TestApplication(), test::LoopbackOptions());
    // c gets no address or port: Join finds b by its instance id alone, and c is expected to hold
    // slot 2.
    ASSERT_EQ(c.Join(b.Instance(), "Dan", nullptr, 0), 0);
    EXPECT_EQ(c.GetLocalPlayer(), 2u);
    SessionGuid unknown{};
    Session d;
    d.Init(nullptr, 8, test::TestApplication(), test::LoopbackOptions());
    // An id that no hosting session has cannot be joined and gives -1.
    EXPECT_EQ(d.Join(unknown, "Eve", nullptr, 0), -1);
}

// Each source may take a burst of answers, then one per gap; sources are counted apart.
TEST(LanDiscovery, AnswersToOneSourceAreRateLimited) {
    DiscoveryAnswerLimit limit;
    const uint32_t victim = 0x0200007F, other = 0x0300007F;
    int answered = 0;
    // All 100 queries come at the same instant, so only the burst is answered.
    for (int i = 0; i < 100; ++i) answered += limit.Allow(victim, 1000);
    EXPECT_EQ(answered, kDiscoveryAnswerBurst);
    // A second source is counted on its own and is still answered at the same instant.
    EXPECT_TRUE(limit.Allow(other, 1000));
    // One millisecond short of a gap earns nothing. A full gap earns exactly one answer, and the
    // next query at that same time is refused again.
    EXPECT_FALSE(limit.Allow(victim, 1000 + kDiscoveryAnswerGapMs - 1));
    EXPECT_TRUE(limit.Allow(victim, 1000 + kDiscoveryAnswerGapMs));
    EXPECT_FALSE(limit.Allow(victim, 1000 + kDiscoveryAnswerGapMs));
    // A searcher asking every 500 ms is always answered.
    for (int64_t t = 10000; t < 20000; t += 500) EXPECT_TRUE(limit.Allow(victim, t)) << t;
}

// A hosted session flooded with queries in one address's name answers that address only at the
// limited rate, and still answers another searcher.
TEST(LanDiscovery, AFloodOfQueriesFromOneAddressGetsFewAnswers) {
    Session host;
    host.Init(nullptr, 8, test::TestApplication(), test::LoopbackOptions());
    ASSERT_EQ(host.Host("Race", "Ann", nullptr, 0), 0);
    // Binding each socket to its own loopback address makes the host see two different senders.
    // Port 0 lets the system choose the port.
    auto socketFrom = [](const char* source) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        return fd;
    };
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.DiscoveryPort());
    const std::vector<uint8_t> query = EncodeDiscoveryQuery(test::TestApplication());
    // Counts only datagrams of exactly the reply size, and stops once none arrives within the
    // wait.
    auto countAnswers = [](int fd, int waitMs) {
        int answers = 0;
        pollfd one{fd, POLLIN, 0};
        // The first answer may be slow to come on a loaded machine; the rest follow it closely.
        while (::poll(&one, 1, answers ? 300 : waitMs) > 0) {
            uint8_t buffer[128];
            if (::recv(fd, buffer, sizeof buffer, 0) == static_cast<ssize_t>(kDiscoveryReplySize)) ++answers;
        }
        return answers;
    };
    const int flooded = socketFrom("127.0.0.2");
    const auto start = std::chrono::steady_clock::now();
    // 200 queries are sent at once from the flooded address.
    for (int i = 0; i < 200; ++i)
        ::sendto(flooded, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const int answers = countAnswers(flooded, 5000);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(answers, 1);
    // The upper bound is the burst, plus one answer for each full gap that passed while counting,
    // plus one to allow for timing at the edges.
    EXPECT_LE(answers, kDiscoveryAnswerBurst + elapsedMs / kDiscoveryAnswerGapMs + 1) << elapsedMs << " ms";
    const int searcher = socketFrom("127.0.0.3");
    ::sendto(searcher, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The other searcher gets its single answer despite the flood.
    EXPECT_EQ(countAnswers(searcher, 5000), 1);
    ::close(flooded);
    ::close(searcher);
}

TEST(LanDiscovery, ARoundEndsWithTheEndMarkAndBadRepliesAreIgnored) {
    SessionGuid app = test::TestApplication();
    DiscoveredSession s;
    s.name = "Race";
    s.players = 2;
    s.maxPlayers = 8;
    s.gamePort = 1234;
    auto reply = EncodeDiscoveryReply(app, s);
    DiscoveredSession out;
    ASSERT_TRUE(DecodeDiscoveryReply(reply.data(), reply.size(), app, out));
    EXPECT_EQ(out.name, "Race");
    auto bad = reply;
    bad[38] = 9;  // more players than the maximum
    EXPECT_FALSE(DecodeDiscoveryReply(bad.data(), bad.size(), app, out));
    // A reply one byte short is rejected.
    EXPECT_FALSE(DecodeDiscoveryReply(reply.data(), reply.size() - 1, app, out));
    auto noName = reply;
    std::fill(noName.begin() + 40, noName.end(), 'x');  // unterminated name stays within 31
    ASSERT_TRUE(DecodeDiscoveryReply(noName.data(), noName.size(), app, out));
    EXPECT_EQ(out.name.size(), 31u);

    std::atomic<int> ends{0};
    LanSearch search;
    // The callback adds 100 for each session and 1 for each end mark, so a total of exactly 1
    // means one end mark and no session. The 300 ms round lets that end mark come quickly.
    ASSERT_EQ(search.Start(app, {{"127.0.0.1", 9}}, [&](const DiscoveredSession* d) { ends += d ? 100 : 1; }, 300), 0);
    EXPECT_TRUE(test::Eventually([&] { return ends.load() == 1; }));
    search.Stop();
    // Once Stop has returned, the total is still 1, so no further round reported.
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace plat
