// Which connection gives up its place when every connection the server takes is open: the one silent
// the longest, of the busiest address when that holds two more than the newcomer's, else of anyone;
// one that has only just connected, or whose request is being answered, only when no other can. Each
// connection speaks from an address of its own in 127.0.0.0/8; a request is one byte, echoed ('w' only
// and 'q' only once the test lets them; a 'q' waits for its address's turn meanwhile). The handler
// tells the server of each request as the servers do, answering
// it under LoopbackServer::Answering, so that a place kept while answering must be given back after;
// one case tells it with NoteRequest instead.
#include <linux/sockios.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/loopback/LoopbackServer.h"

namespace {

using tools::LoopbackServer;

// One request and its echo within a few seconds; false when the connection is closed or silent.
bool Ask(int handle, char request = 'r') {
    if (!LoopbackServer::WriteAll(handle, &request, 1)) return false;
    pollfd one{handle, POLLIN, 0};
    char echoed = 0;
    return ::poll(&one, 1, 5000) == 1 && ::recv(handle, &echoed, 1, 0) == 1 && echoed == request;
}

// Whether the server closes the connection within a few seconds.
bool ClosedByServer(int handle) {
    pollfd one{handle, POLLIN, 0};
    char sink;
    return ::poll(&one, 1, 5000) == 1 && ::recv(handle, &sink, 1, 0) == 0;
}

struct AdmissionCase {
    const char* what;
    std::vector<int> holders;  // the address (127.0.9.N) of each open connection, in the order they open
    std::vector<int> renewed;  // holders (by index) that send another request afterwards, in this order
    int newcomer;              // the newcomer's address
    int givesUp;               // the holder that makes room; -1: the newcomer is refused
    std::vector<int> answering = {};  // holders whose request ('w', sent before the renewals) is being answered
    std::vector<int> justConnected = {};  // holders that have sent nothing since they connected, a moment ago
    bool noted = false;               // requests are noted with NoteRequest, not answered under Answering
    // Holders whose request ('q', sent after the answered ones) waits for its address's turn: behind
    // an answered one of its address, or alone (only for its thread to take the turn).
    std::vector<int> waiting = {};
};

void PrintTo(const AdmissionCase& c, std::ostream* out) { *out << c.what; }

class ConnectionAdmission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(ConnectionAdmission, TheRightConnectionMakesRoomForANewcomer) {
    const AdmissionCase& c = GetParam();
    LoopbackServer* self = nullptr;
    std::atomic<size_t> answering{0};
    std::atomic<bool> answer{false};
    auto server = std::make_unique<LoopbackServer>([&](int handle) {
        char byte;
        while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
            if (byte == 'w' || byte == 'q') {
                const LoopbackServer::Answering working(*self, handle);
                std::optional<LoopbackServer::Waiting> waiting;
                if (byte == 'q') waiting.emplace(*self, handle);
                ++answering;
                for (int waits = 0; !answer && waits < 1000; ++waits)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (byte == 'n') {
                self->NoteRequest(handle);
            } else {
                const LoopbackServer::Answering answered(*self, handle);
            }
            if (!LoopbackServer::WriteAll(handle, &byte, 1)) return;
        }
    });
    self = server.get();
    ASSERT_TRUE(server->Ok());
    server->SetConnectionCaps(c.holders.size(), 3);
    auto address = [](int n) { return "127.0.9." + std::to_string(n); };

    // Each holder is answered before the next one opens, so that their order is the server's too.
    std::vector<int> holders;
    for (int n : c.holders) {
        holders.push_back(LoopbackServer::ConnectFrom(address(n).c_str(), server->Port()));
        const int index = static_cast<int>(holders.size()) - 1;
        if (std::find(c.justConnected.begin(), c.justConnected.end(), index) == c.justConnected.end()) {
            ASSERT_TRUE(Ask(holders.back(), c.noted ? 'n' : 'r')) << "holder " << index;
        }
    }
    size_t underWay = 0;
    for (const auto& [requests, request] : {std::pair(&c.answering, 'w'), std::pair(&c.waiting, 'q')}) {
        underWay += requests->size();
        for (int index : *requests) ASSERT_TRUE(LoopbackServer::WriteAll(holders[index], &request, 1));
        for (int waits = 0; answering < underWay && waits < 500; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(answering, underWay);
    }
    for (int index : c.renewed) ASSERT_TRUE(Ask(holders[index], c.noted ? 'n' : 'r')) << "holder " << index;

    const int newcomer = LoopbackServer::ConnectFrom(address(c.newcomer).c_str(), server->Port());
    ASSERT_GE(newcomer, 0);
    if (c.givesUp < 0) {
        EXPECT_TRUE(ClosedByServer(newcomer)) << "the newcomer was let in";
    } else {
        EXPECT_TRUE(ClosedByServer(holders[c.givesUp])) << "holder " << c.givesUp << " kept its place";
        EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
    }
    answer = true;
    for (const auto& [requests, request] : {std::pair(&c.answering, 'w'), std::pair(&c.waiting, 'q')})
        for (int index : *requests) {
            if (index == c.givesUp) continue;
            pollfd one{holders[index], POLLIN, 0};
            char answered = 0;
            EXPECT_TRUE(::poll(&one, 1, 5000) == 1 && ::recv(holders[index], &answered, 1, 0) == 1 &&
                        answered == request)
                << "holder " << index << "'s request was cut off";
        }
    for (size_t i = 0; i < holders.size(); ++i) {
        if (static_cast<int>(i) == c.givesUp) continue;
        EXPECT_TRUE(Ask(holders[i])) << "holder " << i << " lost its place";
    }
    EXPECT_EQ(server->GivenUp(), c.givesUp < 0 ? 0u : 1u);
    server->Stop();
    for (int handle : holders) ::close(handle);
    ::close(newcomer);
}

// Connections given up hold their threads until their handlers end. When as many as the cap are still
// ending, a newcomer waits for them to end and is then served: it is never refused for them.
TEST(ConnectionAdmission, ANewcomerWaitsForConnectionsStillEndingAndIsServed) {
    std::mutex lock;
    std::condition_variable changed;
    size_t slow = 0;       // handlers at work on a slow request ('s'), which they finish whatever happens
    bool finish = false;   // the slow requests may end
    size_t ended = 0;
    // Each request read is noted, as the servers note theirs: which connection goes then follows from the
    // order the requests came in, not from whether a request was already waiting when its connection
    // was accepted.
    LoopbackServer* noting = nullptr;
    auto server = std::make_unique<LoopbackServer>([&](int handle) {
        char byte;
        while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
            noting->NoteRequest(handle);
            if (byte == 's') {
                std::unique_lock<std::mutex> hold(lock);
                ++slow;
                changed.notify_all();
                changed.wait(hold, [&] { return finish; });
            }
            if (!LoopbackServer::WriteAll(handle, &byte, 1)) break;
        }
        std::lock_guard<std::mutex> hold(lock);
        ++ended;
        changed.notify_all();
    });
    noting = server.get();
    ASSERT_TRUE(server->Ok());
    server->SetConnectionCaps(2, 0);
    auto from = [&](int n) { return LoopbackServer::ConnectFrom(("127.0.10." + std::to_string(n)).c_str(), server->Port()); };
    auto waitFor = [&](auto state) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), state);
    };

    // Two holders at work on slow requests; two newcomers take their places, and the holders' handlers
    // go on ending until the slow requests finish.
    std::vector<int> handles = {from(1), from(2)};
    for (int handle : handles) ASSERT_TRUE(Ask(handle));
    for (int handle : handles) ASSERT_TRUE(LoopbackServer::WriteAll(handle, "s", 1));
    ASSERT_TRUE(waitFor([&] { return slow == 2; }));
    for (int n : {3, 4}) {
        handles.push_back(from(n));
        ASSERT_TRUE(Ask(handles.back())) << "newcomer " << n;
    }
    EXPECT_EQ(server->GivenUp(), 2u);

    // As many as the cap are ending: the next newcomer is not turned away, and is served once they end.
    const int late = from(5);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(LoopbackServer::WriteAll(late, "r", 1));
    pollfd one{late, POLLIN, 0};
    EXPECT_EQ(::poll(&one, 1, 200), 0) << "the newcomer was refused while connections were ending";
    {
        std::lock_guard<std::mutex> hold(lock);
        finish = true;
        changed.notify_all();
    }
    ASSERT_TRUE(waitFor([&] { return ended >= 2; }));
    char echoed = 0;
    EXPECT_TRUE(::poll(&one, 1, 5000) == 1 && ::recv(late, &echoed, 1, 0) == 1 && echoed == 'r')
        << "the newcomer was not served";
    server->Stop();
    for (int handle : handles) ::close(handle);
    ::close(late);
}

// Reads whatever comes until the server closes the connection, within a few seconds.
bool DrainedToClose(int handle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<char> sink(1 << 16);
    while (std::chrono::steady_clock::now() < end) {
        pollfd one{handle, POLLIN, 0};
        if (::poll(&one, 1, 100) != 1) continue;
        const ssize_t n = ::recv(handle, sink.data(), sink.size(), 0);
        if (n <= 0) return true;
    }
    return false;
}

// A reply whose client never reads it keeps no place: once its write has made no progress for a while,
// its connection goes first, before a newcomer whose request has yet to be read and before one whose
// request is being worked on. So does a request that waits behind others before any work on it.
TEST(ConnectionAdmission, AConnectionNotWorkedOnGoesBeforeANewcomer) {
    for (const char first : {'b', 'q'}) {
        SCOPED_TRACE(first == 'b' ? "a reply its client does not read" : "a request waiting behind others");
        LoopbackServer* self = nullptr;
        std::atomic<size_t> working{0}, waiting{0};
        std::atomic<bool> answer{false};
        auto server = std::make_unique<LoopbackServer>([&](int handle) {
            char byte;
            while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
                const LoopbackServer::Answering answering(*self, handle);
                if (byte == 'b') {
                    // A reply far larger than the sockets' buffers.
                    const std::vector<char> big(32 << 20, 'b');
                    if (!self->Send(handle, big.data(), big.size())) return;
                    continue;
                }
                if (byte == 'q') {
                    const LoopbackServer::Waiting behind(*self, handle);
                    ++waiting;
                    pollfd one{handle, POLLIN, 0};  // until the server gives it up (or a while)
                    ::poll(&one, 1, 10000);
                    return;
                }
                if (byte == 'w') {
                    ++working;
                    for (int waits = 0; !answer && waits < 1000; ++waits)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (!self->Send(handle, &byte, 1)) return;
            }
        });
        self = server.get();
        ASSERT_TRUE(server->Ok());
        server->SetConnectionCaps(3, 0);
        auto from = [&](int n) {
            return LoopbackServer::ConnectFrom(("127.0.11." + std::to_string(n)).c_str(), server->Port());
        };

        const int notWorkedOn = from(1);
        ASSERT_TRUE(LoopbackServer::WriteAll(notWorkedOn, &first, 1));
        if (first == 'b') {
            for (int waits = 0; server->StuckWrites() < 1 && waits < 1000; ++waits)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(server->StuckWrites(), 1u);
        } else {
            for (int waits = 0; waiting < 1 && waits < 500; ++waits)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(waiting, 1u);
        }
        // Its request is being worked on; it comes from the same address, so that a request waiting
        // there waits behind it.
        const int worked = from(1);
        ASSERT_TRUE(Ask(worked));
        ASSERT_TRUE(LoopbackServer::WriteAll(worked, "w", 1));
        for (int waits = 0; working < 1 && waits < 500; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(working, 1u);
        const int fresh = from(3);  // connected, its request not sent yet
        ASSERT_GE(fresh, 0);

        const int newcomer = from(4);
        ASSERT_GE(newcomer, 0);
        // Read nothing before the server has let the newcomer in: reading is progress.
        for (int waits = 0; server->GivenUp() < 1 && waits < 500; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(DrainedToClose(notWorkedOn)) << "the connection not worked on kept its place";
        EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
        EXPECT_TRUE(Ask(fresh)) << "the connection whose request was yet to come lost its place";
        answer = true;
        pollfd one{worked, POLLIN, 0};
        char answered = 0;
        EXPECT_TRUE(::poll(&one, 1, 5000) == 1 && ::recv(worked, &answered, 1, 0) == 1 && answered == 'w')
            << "the request being worked on was cut off";
        EXPECT_EQ(server->GivenUp(), 1u);
        server->Stop();
        for (int handle : {notWorkedOn, worked, fresh, newcomer}) ::close(handle);
    }
}

// Of two clients taking nothing, the one taking nothing the longer goes first, though the other's
// last request came before its own: a client that never reads goes before one that stopped a moment
// ago. The long replies are no requests of their own (they note none), so that the two requests noted
// keep their order.
TEST(ConnectionAdmission, OfTwoStuckClientsTheOneTakingNothingTheLongerGoesFirst) {
    LoopbackServer* self = nullptr;
    auto server = std::make_unique<LoopbackServer>([&](int handle) {
        char byte;
        while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
            if (byte == 'b') {
                const std::vector<char> big(32 << 20, 'b');
                if (!self->Send(handle, big.data(), big.size())) return;
                continue;
            }
            self->NoteRequest(handle);
            if (!self->Send(handle, &byte, 1)) return;
        }
    });
    self = server.get();
    ASSERT_TRUE(server->Ok());
    server->SetConnectionCaps(2, 0);
    auto from = [&](int n) { return LoopbackServer::ConnectFrom(("127.0.14." + std::to_string(n)).c_str(), server->Port()); };
    auto waitForStuck = [&](size_t count) {
        for (int waits = 0; server->StuckWrites() < count && waits < 1000; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server->StuckWrites() == count;
    };

    const int stoppedLater = from(1), neverRead = from(2);
    ASSERT_TRUE(Ask(stoppedLater));  // its request first
    ASSERT_TRUE(Ask(neverRead));
    ASSERT_TRUE(LoopbackServer::WriteAll(neverRead, "b", 1));
    ASSERT_TRUE(waitForStuck(1));
    ASSERT_TRUE(LoopbackServer::WriteAll(stoppedLater, "b", 1));
    ASSERT_TRUE(waitForStuck(2));

    const int newcomer = from(3);
    ASSERT_GE(newcomer, 0);
    for (int waits = 0; server->GivenUp() < 1 && waits < 500; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(DrainedToClose(neverRead)) << "the client that never read kept its place";
    EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
    EXPECT_EQ(server->GivenUp(), 1u);
    server->Stop();
    for (int handle : {stoppedLater, neverRead, newcomer}) ::close(handle);
}

// A client that has taken nothing for a while in the middle of a reply may only be held back a moment
// on a busy machine: an idle connection makes room before it, and its reply comes whole once it reads.
TEST(ConnectionAdmission, AClientStuckInTheMiddleOfAReplyGoesAfterAnIdleOne) {
    constexpr size_t kReply = 16 << 20;
    LoopbackServer* self = nullptr;
    auto server = std::make_unique<LoopbackServer>([&](int handle) {
        char byte;
        while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
            const LoopbackServer::Answering answering(*self, handle);
            const std::vector<char> reply(byte == 'b' ? kReply : 1, byte);
            if (!self->Send(handle, reply.data(), reply.size())) return;
        }
    });
    self = server.get();
    ASSERT_TRUE(server->Ok());
    server->SetConnectionCaps(2, 0);
    auto from = [&](int n) { return LoopbackServer::ConnectFrom(("127.0.15." + std::to_string(n)).c_str(), server->Port()); };

    const int idle = from(1), heldBack = from(2);
    ASSERT_TRUE(Ask(idle));
    ASSERT_TRUE(LoopbackServer::WriteAll(heldBack, "b", 1));
    for (int waits = 0; server->StuckWrites() < 1 && waits < 1000; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->StuckWrites(), 1u);

    const int newcomer = from(3);
    ASSERT_GE(newcomer, 0);
    for (int waits = 0; server->GivenUp() < 1 && waits < 500; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ClosedByServer(idle)) << "the idle connection kept its place";
    EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
    size_t received = 0;
    std::vector<char> part(1 << 16);
    for (ssize_t n; received < kReply && (n = ::recv(heldBack, part.data(), part.size(), 0)) > 0;)
        received += static_cast<size_t>(n);
    EXPECT_EQ(received, kReply) << "the reply was cut off";
    EXPECT_EQ(server->GivenUp(), 1u);
    server->Stop();
    for (int handle : {idle, heldBack, newcomer}) ::close(handle);
}

// Pauses a thread of this process where it is, as a busy machine may hold it back from a processor,
// until Resume: a signal whose handler waits on a pipe.
class ThreadPause {
public:
    ThreadPause() {
        if (::pipe(paused_) != 0 || ::pipe(resume_) != 0) return;
        pausedOut = paused_[1];
        resumeIn = resume_[0];
        struct sigaction pause {};
        pause.sa_handler = [](int) {
            char byte = 'p';
            if (::write(pausedOut, &byte, 1) == 1) static_cast<void>(::read(resumeIn, &byte, 1));
        };
        sigemptyset(&pause.sa_mask);
        ::sigaction(SIGUSR1, &pause, &before_);
    }
    ~ThreadPause() {
        ::sigaction(SIGUSR1, &before_, nullptr);
        for (int handle : {paused_[0], paused_[1], resume_[0], resume_[1]}) ::close(handle);
    }
    bool Pause(pthread_t thread) {
        char byte;
        pollfd one{paused_[0], POLLIN, 0};
        return ::pthread_kill(thread, SIGUSR1) == 0 && ::poll(&one, 1, 10000) == 1 && ::read(paused_[0], &byte, 1) == 1;
    }
    void Resume() { static_cast<void>(::write(resume_[1], "r", 1)); }

private:
    static inline int pausedOut = -1, resumeIn = -1;
    int paused_[2] = {-1, -1}, resume_[2] = {-1, -1};
    struct sigaction before_ {};
};

// Bytes of ours waiting in the system for the client to take them (sent or not).
int Unacknowledged(int handle) {
    int bytes = -1;
    return ::ioctl(handle, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

// A client is judged by what it takes, not by how long our thread took: a client that took nothing
// is stuck, but once it reads, it is not, though the thread writing its reply has not run since. It
// keeps its place as answered: a newcomer takes the place of an idle connection instead, and the reply
// comes whole once the thread runs again.
TEST(ConnectionAdmission, AClientIsJudgedStuckByWhatItTakesNotByHowLongOurThreadTook) {
    constexpr size_t kReply = 16 << 20;  // far more than the system buffers for a connection
    LoopbackServer* self = nullptr;
    std::atomic<int> writer{-1};
    std::atomic<pthread_t> writingThread{};
    auto server = std::make_unique<LoopbackServer>([&](int handle) {
        char byte;
        while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
            const LoopbackServer::Answering answering(*self, handle);
            if (byte == 'b') {
                writingThread = ::pthread_self();
                writer = handle;
                // A buffer of a size of the test's own, not grown by the system: far more than the
                // client's, so that bytes still wait for it once it has read what it holds.
                const int buffer = 1 << 20;
                ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
                const std::vector<char> big(kReply, 'b');
                if (!self->Send(handle, big.data(), big.size())) return;
                continue;
            }
            if (!self->Send(handle, &byte, 1)) return;
        }
    });
    self = server.get();
    ASSERT_TRUE(server->Ok());
    server->SetConnectionCaps(2, 0);
    auto from = [&](int n) { return LoopbackServer::ConnectFrom(("127.0.13." + std::to_string(n)).c_str(), server->Port()); };

    const int reader = from(1);
    ASSERT_TRUE(LoopbackServer::WriteAll(reader, "b", 1));
    for (int waits = 0; server->StuckWrites() < 1 && waits < 1000; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->StuckWrites(), 1u) << "a client that took nothing was not found stuck";
    const int idle = from(2);
    ASSERT_TRUE(Ask(idle));

    // The writing thread held back while its client reads some of what waits for it. Held back inside
    // the server's lock, it would hold every newcomer back too: then it runs on and is held again.
    ThreadPause pause;
    auto holdBack = [&] {
        for (int tries = 0; tries < 5; ++tries) {
            if (!pause.Pause(writingThread)) return false;
            auto lockFree = std::async(std::launch::async, [&] { return server->StuckWrites(); });
            if (lockFree.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return true;
            pause.Resume();
            lockFree.wait();
        }
        return false;
    };
    ASSERT_TRUE(holdBack());
    const int waitingBefore = Unacknowledged(writer);
    int held = 0;
    ASSERT_EQ(::ioctl(reader, FIONREAD, &held), 0);
    ASSERT_GT(held, 0);
    std::vector<char> taken(static_cast<size_t>(held));
    ASSERT_TRUE(LoopbackServer::ReadExactly(reader, taken.data(), taken.size()));
    for (int waits = 0; Unacknowledged(writer) >= waitingBefore && waits < 1000; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_LT(Unacknowledged(writer), waitingBefore);
    ASSERT_GT(Unacknowledged(writer), 0) << "the test needs bytes still waiting";

    const int newcomer = from(3);
    ASSERT_GE(newcomer, 0);
    EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
    EXPECT_TRUE(ClosedByServer(idle)) << "the idle connection kept its place";
    EXPECT_EQ(server->StuckWrites(), 0u);
    pause.Resume();
    size_t received = taken.size();
    std::vector<char> rest(1 << 16);
    for (ssize_t n; received < kReply && (n = ::recv(reader, rest.data(), rest.size(), 0)) > 0;)
        received += static_cast<size_t>(n);
    EXPECT_EQ(received, kReply) << "the reply was cut off";
    EXPECT_EQ(server->GivenUp(), 1u);
    server->Stop();
    for (int handle : {reader, idle, newcomer}) ::close(handle);
}

// A server for the tests of clients that read long replies slowly. Its handler answers each one-byte
// request under Answering: 'b' with a reply far larger than the system buffers for a connection, 'w'
// with its own byte once the test lets it (meanwhile counted as working), anything else with its own
// byte at once. Each connection speaks from an address of its own in 127.0.N.0/24.
class LongReplies {
public:
    static constexpr size_t kReply = 16 << 20;

    LongReplies(size_t cap, int network) : network_(network) {
        server_ = std::make_unique<LoopbackServer>([this](int handle) {
            static const std::vector<char> reply(kReply, 'b');
            char byte;
            while (LoopbackServer::ReadExactly(handle, &byte, 1)) {
                const LoopbackServer::Answering answering(*server_, handle);
                if (byte == 'w') {
                    ++working_;
                    for (int waits = 0; !answer_ && waits < 1000; ++waits)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (!(byte == 'b' ? server_->Send(handle, reply.data(), reply.size()) : server_->Send(handle, &byte, 1)))
                    return;
            }
        });
        server_->SetConnectionCaps(cap, 0);
    }
    ~LongReplies() { server_->Stop(); }

    LoopbackServer& Server() { return *server_; }
    int From(int n) {
        const std::string source = "127.0." + std::to_string(network_) + "." + std::to_string(n);
        return LoopbackServer::ConnectFrom(source.c_str(), server_->Port());
    }
    // Lets the 'w' requests be answered.
    void Answer() { answer_ = true; }
    // Waits (bounded) for the state; whether it came.
    bool WaitForWorking(size_t count) { return WaitFor([&] { return working_ == count; }); }
    bool WaitForStuck(size_t count) { return WaitFor([&] { return server_->StuckWrites() == count; }); }
    bool WaitForGivenUp(size_t count) { return WaitFor([&] { return server_->GivenUp() == count; }); }
    // Reads parts of a long reply until the server no longer finds its client stuck, so that it has
    // taken more after its window was full: it reads. The bytes read; 0 when it was never found stuck or
    // still is.
    size_t ShowReading(int handle) {
        if (!WaitForStuck(1)) return 0;
        std::vector<char> part(1 << 16);
        size_t received = 0;
        for (int parts = 0; server_->StuckWrites() != 0 && parts < 64; ++parts) {
            if (!LoopbackServer::ReadExactly(handle, part.data(), part.size())) return 0;
            received += part.size();
            for (int waits = 0; server_->StuckWrites() != 0 && waits < 20; ++waits)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server_->StuckWrites() == 0 ? received : 0;
    }
    // Reads the rest of a long reply of which `received` bytes were read; the bytes read in all.
    static size_t ReadRest(int handle, size_t received) {
        std::vector<char> part(1 << 16);
        for (ssize_t n; received < kReply && (n = ::recv(handle, part.data(), std::min(part.size(), kReply - received), 0)) > 0;)
            received += static_cast<size_t>(n);
        return received;
    }

private:
    template <typename State>
    static bool WaitFor(State state) {
        for (int waits = 0; !state() && waits < 1000; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return state();
    }

    const int network_;
    std::atomic<size_t> working_{0};
    std::atomic<bool> answer_{false};
    std::unique_ptr<LoopbackServer> server_;
};

struct SlowReaderCase {
    const char* what;
    char others;  // what the other holders sent: nothing yet, or a request worked on ('w') for a while
};

void PrintTo(const SlowReaderCase& c, std::ostream* out) { *out << c.what; }

class SlowReaderKeepsItsPlace : public ::testing::TestWithParam<SlowReaderCase> {};

// A client that reads its long reply slowly, taking nothing for a while between its parts, is stuck
// each time: once it has taken more after its window was full, it has shown that it reads, and keeps its
// place before connections that have only just come or whose requests are being worked on, however
// long it takes nothing.
TEST_P(SlowReaderKeepsItsPlace, ItsReplyComesWhole) {
    const SlowReaderCase& c = GetParam();
    LongReplies replies(3, 18);
    ASSERT_TRUE(replies.Server().Ok());
    const int slow = replies.From(1);
    ASSERT_TRUE(LoopbackServer::WriteAll(slow, "b", 1));
    // Nothing until the server finds it stuck; then parts until it no longer does, taken after its
    // window was full; then nothing again.
    const size_t received = replies.ShowReading(slow);
    ASSERT_GT(received, 0u) << "the client read, yet the server found it stuck";
    ASSERT_TRUE(replies.WaitForStuck(1));
    std::vector<int> others = {replies.From(2), replies.From(3)};
    for (int handle : others) ASSERT_GE(handle, 0);
    if (c.others == 'w') {
        for (int handle : others) ASSERT_TRUE(LoopbackServer::WriteAll(handle, "w", 1));
        ASSERT_TRUE(replies.WaitForWorking(others.size()));
    }

    const int newcomer = replies.From(4);
    ASSERT_GE(newcomer, 0);
    ASSERT_TRUE(replies.WaitForGivenUp(1));
    replies.Answer();
    EXPECT_EQ(LongReplies::ReadRest(slow, received), LongReplies::kReply) << "the slow reader's reply was cut off";
    EXPECT_EQ(replies.Server().GivenUp(), 1u);
    replies.Server().Stop();
    for (int handle : {slow, others[0], others[1], newcomer}) ::close(handle);
}

// A client shows that it reads for one reply at a time: having read its last reply slowly and whole,
// it is judged afresh at its next request, and when it then takes none of that reply, it goes as a
// stuck client does, before a connection whose request is being worked on.
TEST(ConnectionAdmission, AClientShowsItReadsAnewForEachReply) {
    LongReplies replies(2, 19);
    ASSERT_TRUE(replies.Server().Ok());
    // The first reply: read slowly, then whole. Its receive buffer is of a size of the test's own: grown
    // by the system as the client reads the first reply, it could take the whole of the next one.
    const int reader = replies.From(1);
    const int buffer = 1 << 20;
    ASSERT_EQ(::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer), 0);
    ASSERT_TRUE(LoopbackServer::WriteAll(reader, "b", 1));
    const size_t received = replies.ShowReading(reader);
    ASSERT_GT(received, 0u) << "the client read, yet the server found it stuck";
    ASSERT_EQ(LongReplies::ReadRest(reader, received), LongReplies::kReply);
    // The next reply, of which it takes nothing; another connection's request is being worked on.
    ASSERT_TRUE(LoopbackServer::WriteAll(reader, "b", 1));
    ASSERT_TRUE(replies.WaitForStuck(1));
    const int worked = replies.From(2);
    ASSERT_TRUE(LoopbackServer::WriteAll(worked, "w", 1));
    ASSERT_TRUE(replies.WaitForWorking(1));

    const int newcomer = replies.From(3);
    ASSERT_GE(newcomer, 0);
    ASSERT_TRUE(replies.WaitForGivenUp(1));
    replies.Answer();
    EXPECT_TRUE(DrainedToClose(reader)) << "the client that took nothing of its reply kept its place";
    pollfd one{worked, POLLIN, 0};
    char answered = 0;
    EXPECT_TRUE(::poll(&one, 1, 5000) == 1 && ::recv(worked, &answered, 1, 0) == 1 && answered == 'w')
        << "the request being worked on was cut off";
    EXPECT_TRUE(Ask(newcomer)) << "the newcomer was not served";
    replies.Server().Stop();
    for (int handle : {reader, worked, newcomer}) ::close(handle);
}

INSTANTIATE_TEST_SUITE_P(LoopbackServer, SlowReaderKeepsItsPlace,
                         ::testing::Values(SlowReaderCase{"BesideConnectionsThatHaveSentNothingYet", 0},
                                           SlowReaderCase{"BesideRequestsBeingWorkedOn", 'w'}),
                         [](const ::testing::TestParamInfo<SlowReaderCase>& param) {
                             return std::string(param.param.what);
                         });

INSTANTIATE_TEST_SUITE_P(
    LoopbackServer, ConnectionAdmission,
    ::testing::Values(
        // One connection per address: the silent one goes, though it is not the oldest.
        AdmissionCase{"EveryAddressHoldingOne", {1, 2, 3, 4}, {0, 1, 3}, 5, 2},
        // The same with requests noted as they arrive, by handlers that answer at once.
        AdmissionCase{"EveryAddressHoldingOneNoted", {1, 2, 3, 4}, {0, 1, 3}, 5, 2, {}, {}, true},
        // The busiest address, two above the newcomer's, gives up its own silent one, not the
        // silent one of another address.
        AdmissionCase{"BusiestTwoAboveTheNewcomer", {1, 1, 2, 3}, {3, 2, 1, 0}, 4, 1},
        // One above the newcomer's is no reason to take from the busiest: the silent one goes.
        AdmissionCase{"BusiestOneAboveTheNewcomer", {1, 1, 2, 3}, {0, 1, 2}, 2, 3},
        // The silent one's request is being answered: the next silent one goes instead.
        AdmissionCase{"SilentLongestBeingAnswered", {1, 2, 3, 4}, {0, 1, 3}, 5, 0, {2}},
        // The busiest address's silent one is being answered: its next silent one goes, not another
        // address's.
        AdmissionCase{"BusiestsSilentOneBeingAnswered", {1, 1, 1, 2}, {0, 2}, 3, 0, {1}},
        // The silent one has only just connected and is yet to send its request: the next one goes.
        AdmissionCase{"SilentLongestJustConnected", {1, 2, 3, 4}, {0, 1, 2}, 5, 0, {}, {3}},
        // Every one has only just connected: they go in the order they came.
        AdmissionCase{"AllJustConnected", {1, 2, 3, 4}, {}, 5, 0, {}, {0, 1, 2, 3}},
        // A request waiting for its address's turn alone waits only for its thread: it is under way, and
        // an idle connection heard after it goes.
        AdmissionCase{"SilentLongestWaitingAlone", {1, 2}, {1}, 3, 1, {}, {}, false, {0}},
        // One waiting behind an answered request of its address counts as idle: it goes.
        AdmissionCase{"SilentLongestWaitingBehindAnother", {1, 1}, {}, 2, 1, {0}, {}, false, {1}},
        // Every one of the busiest address's is being answered: another address's silent one goes.
        AdmissionCase{"BusiestAllBeingAnswered", {1, 1, 2, 3}, {2, 3}, 4, 2, {0, 1}},
        // An address at its own cap is refused whatever the others hold.
        AdmissionCase{"NewcomerAtItsAddressCap", {1, 1, 1, 2}, {}, 1, -1}),
    [](const ::testing::TestParamInfo<AdmissionCase>& param) { return std::string(param.param.what); });

}  // namespace
