#pragma once
// A small TCP server on 127.0.0.1 with a port chosen by the system, for tests and benchmarks of the
// network code. Every accepted connection runs the handler on a thread of its own while it lasts;
// threads are kept for later connections rather than made for each. The default handler echoes every
// byte back until the peer closes. Stop (or the destructor) ends every connection.
//
// The threads take turns at accept and serve what they accepted themselves, so a connection reaches
// its handler without passing from thread to thread; a thread that accepts while none other waits at
// accept first starts one more, so that a new connection never waits behind a long one.
//
// Caps on the connections open at once, in all and from one source address, bound the threads: a
// connection over a cap is closed as soon as it is accepted, and no thread is started for it. When
// every connection of the total cap is open, a newcomer is not simply refused: an open connection gives
// up its place, the one silent the longest, whose last complete request (or, with none yet, its
// acceptance) lies furthest back; handlers tell the server of each request with NoteRequest. It is
// taken from the address holding the most when that holds at least two more than the newcomer's
// address, so that each address can count on about its share of the cap; otherwise from any address,
// so that idle connections from many addresses, one or two each, cannot keep a newcomer out. Before
// all that, connections are spared by what they are doing. A client is stuck when bytes of ours wait
// for it and it has taken none of them for kStalledWrite, its receive window full, as the system counts
// it (the bytes it has acknowledged); it has shown that it reads when it took more after its window had
// shut with all we sent acknowledged, for the system takes a window's worth for a client that never
// reads, and nothing after. First of all goes one whose client is stuck while nothing of it is being
// answered; then an idle one, or one whose request waits (see Waiting) behind another of its address;
// then one stuck in the middle of a reply whose client has not shown that it reads; then one accepted
// within the last second that has sent nothing yet; then one whose request came before it was accepted, is being
// answered (see Answering), or whose reply flows to its client; last one whose client has shown that it
// reads, however slowly it reads. Of the stuck ones, and of those being answered, the one whose client
// has taken nothing the longest goes first (a request not answered yet counts from when it came): a
// client that never reads goes once its window is full, before one whose reply flows, whatever their
// requests' order. That is judged by the client alone, never by how long our own thread took over a
// write: on a busy machine a thread may wait its turn at a processor for longer than that while its
// client reads all it is given. When the connections given up keep connecting again at once, thousands
// of newcomers a second, a real newcomer would otherwise be cut off before its reply; and connections
// whose clients never read, or whose requests queue behind one another, would otherwise keep their
// places ahead of a newcomer, or of a client in the middle of a long reply. The per-address cap holds
// throughout: a newcomer from an address at its cap is refused.
//
// A connection given up is shut down, and its handler must end at once wherever it waits: reads and
// writes fail, and a handler that waits on anything else is woken by the give-up listener. Until it
// has ended it holds its thread; when as many connections as the cap are ending, a newcomer waits for
// them to end (it is never refused for them), so that the threads stay bounded.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

class LoopbackServer {
public:
    // Runs on its own thread with the connected handle; the server closes the handle afterwards.
    using Handler = std::function<void(int handle)>;

    explicit LoopbackServer(Handler handler = Echo);
    // Listens on an IPv4 address (host order) and port of the caller's choice; port 0 lets the system
    // choose. A server for other machines binds INADDR_ANY.
    LoopbackServer(Handler handler, uint32_t bindAddress, uint16_t port);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // 0: no cap. Connections already open stay.
    void SetConnectionCaps(size_t total, size_t perSource);
    // Called (under the server's lock, so it must not call back) each time a connection is given up,
    // once it is shut down: for handlers that wait on something other than their connection.
    void SetGiveUpListener(std::function<void()> listener);
    // A complete request arrived on the connection: it is no longer the silent one (and a request
    // that was waiting when it was accepted has been read). For handlers that answer at once.
    void NoteRequest(int handle);
    // For handlers, while they answer a request: notes it (as NoteRequest) and keeps the connection's
    // place for as long as it lives.
    class Answering {
    public:
        Answering(LoopbackServer& server, int handle);
        ~Answering();
        Answering(const Answering&) = delete;
        Answering& operator=(const Answering&) = delete;

    private:
        LoopbackServer& server_;
        const int handle_;
    };
    // For handlers, while a request waits behind others before any work on it (its address's turn):
    // the connection counts as idle for as long, so that a newcomer goes after it. `turnTaken`: the
    // address's turn was held by another when the wait began (a request of no connection of this
    // server may hold it); else the request waits behind others only while another connection of its
    // address has one under way.
    class Waiting {
    public:
        Waiting(LoopbackServer& server, int handle, bool turnTaken = false);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        LoopbackServer& server_;
        const int handle_;
    };
    // Writes the whole run to a connection of this server, as WriteAll. While the write waits for room,
    // it looks at what the client takes every kStalledWrite, so that a client taking nothing is known
    // stuck without waiting for a newcomer to look. Gives up after the connection's send time-out
    // (SO_SNDTIMEO; none: no limit) from its start.
    bool Send(int handle, const void* buffer, size_t length);
    // How long a client may take none of the bytes waiting for it before its connection counts as
    // stuck: a client that reads takes what the system sends it within milliseconds.
    static constexpr std::chrono::milliseconds kStalledWrite{100};
    // Connections whose client was found stuck when last looked at (by Send, or to make room).
    size_t StuckWrites();
    // Connections given up to make room for a newcomer, so far.
    size_t GivenUp();
    // Threads made so far (each serves one connection at a time, or waits at accept).
    size_t Threads();

    bool Ok() const { return listenHandle_ >= 0; }
    // Why it does not listen: the failed step and the system's reason ("bind: Address already in use").
    const std::string& Error() const { return error_; }
    uint16_t Port() const { return port_; }
    void Stop();

    // Echoes until the peer closes or an error.
    static void Echo(int handle);
    // Blocking helpers for handlers: whole runs or failure.
    static bool ReadExactly(int handle, void* buffer, size_t length);
    static bool WriteAll(int handle, const void* buffer, size_t length);
    // A connection to a port of 127.0.0.1 from another address of the loopback network ("127.0.2.1"),
    // as a client on another machine would make it: the server sees that address as its source.
    // -1 when it cannot be made. With `beginOnly` the handle is non-blocking and may still be
    // connecting (poll it for writing, then read SO_ERROR): -1 only when it cannot begin.
    static int ConnectFrom(const char* source, uint16_t port, bool beginOnly = false);

private:
    void WorkerLoop();
    void StartWorkerLocked();

    Handler handler_;
    int listenHandle_ = -1;
    std::string error_;
    uint16_t port_ = 0;
    std::mutex lock_;
    bool stopping_ = false;
    struct Open {
        int handle;
        uint32_t source;  // IPv4 address, network order
        bool givenUp;     // shut down to make room; its thread is ending
        uint64_t heardAt; // the order of its last request (or its acceptance) among all connections'
        bool answering = false;  // a request of it is being answered
        std::chrono::steady_clock::time_point acceptedAt{};
        std::chrono::steady_clock::time_point heardTime{};  // when heardAt was given
        bool heard = false;  // a request of it has been read
        bool requestWaiting = false;  // a request had come when it was accepted, not read yet
        bool waiting = false;  // under Waiting
        bool turnTaken = false;  // under Waiting, its address's turn held by another as the wait began
        uint64_t replyFrom = 0;  // the bytes written to it before the reply being answered began
        // What the client had taken of our bytes when last looked at; whether bytes of ours waited for
        // it then, and since when it has taken none of them; whether that had lasted kStalledWrite.
        uint64_t taken = 0;
        bool bytesWaiting = false;
        std::chrono::steady_clock::time_point takingNothingSince{};
        bool stuck = false;
        // Whether its window was shut with bytes waiting when last looked at, and whether the client
        // took more of the reply being answered after such a look: it reads.
        bool windowShut = false;
        bool reads = false;
        // Looks at what the client has taken now.
        void Look(std::chrono::steady_clock::time_point now);
    };
    // How long a connection that has sent nothing yet counts as new: time for a client to send the
    // request it connected for.
    static constexpr std::chrono::milliseconds kNewConnectionGrace{1000};
    Open* FindLocked(int handle);
    // A request of the connection was read: it is the one heard last, and is (or is no longer) being answered.
    void HeardLocked(int handle, bool answering);
    // Whether a connection from the source may open, making room first when the total cap is reached.
    bool AdmitLocked(uint32_t source);
    std::vector<Open> connections_;
    size_t capTotal_ = 0;
    size_t capPerSource_ = 0;
    size_t accepting_ = 0;  // workers waiting at accept
    size_t givenUp_ = 0;
    size_t ending_ = 0;  // connections given up whose handlers have not ended yet
    std::condition_variable ended_;
    std::function<void()> giveUpListener_;
    uint64_t lastHeard_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace tools
