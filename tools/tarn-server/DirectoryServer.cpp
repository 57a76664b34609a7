/*
 * Runs the directory role: the listener runs Serve for each connection, and Serve reads framed
 * requests and answers each one from DirectoryStore as a stream of parts. Each part, and the
 * request that starts the stream, is made inside a SourceTurns turn for the peer's address. Once
 * EnableSecure has supplied keys, an Auth1 request runs Exchange, which checks the client's
 * certificate and sets up the connection's SecureChannel. From then on requests are decoded and
 * replies encoded, until an optional expiry after a set number of requests. lock_ guards the
 * faults, keys_, clock_, heldTurn_ and holdAfterPart_, and the hold methods let a test occupy an
 * address's turn.
 */
#include "tools/tarn-server/DirectoryServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>

#include "Tarn/api/TMsgSocket.h"
#include "Tarn/auth/CertificateCheck.h"
#include "Tarn/authsocket/SecureChannel.h"
#include "Tarn/crypt/RandomPool.h"
#include "Tarn/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "Tarn/msg/Comm/TMsgCommStatusReply.h"
#include "tools/tarn-server/ServerFraming.h"

namespace tarnserver {

namespace {

using TarnCrypt::Bytes;

constexpr int16_t kBadCertificate = -2;
constexpr int16_t kBadAnswer = -3;
// The session key length used unless the secretLength fault asks for another one, zero included.
constexpr size_t kSessionKeyBytes = 16;

// Reads until the peer closes or the server shuts the connection down.
void DrainUntilClosed(int handle) {
    char sink[512];
    for (;;) {
        const ssize_t n = ::recv(handle, sink, sizeof sink, 0);
        // An interrupted recv is retried; a closed peer or any other error ends the drain, and the
        // bytes read are thrown away.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

Body Packed(TarnMsg::BaseMessage& message) {
    // Pack returns a pointer into the message, so the bytes are copied into a Body before the
    // message goes.
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

Body EndExchange(int16_t status) {
    TarnMsg::TMsgAuth1Complete complete;
    complete.SetStatus(status);
    return Packed(complete);
}

// The message of the exchange in a body, or none.
std::unique_ptr<TarnMsg::TMessage> ExchangeMessage(const Body& body, uint32_t type) {
    // A body counts as an exchange message only if it has at least 8 bytes and its first four
    // bytes are the auth service type followed by three zeros; anything else is an ordinary
    // request.
    if (body.size() < 8 || body[0] != TarnMsg::TMsgAuthRawBufferBase::kServiceType || body[1] || body[2] || body[3])
        return nullptr;
    auto message = std::make_unique<TarnMsg::TMessage>(static_cast<uint32_t>(body.size()), body.data());
    // A message of the auth service but of another type is rejected as well.
    if (message->GetMessageType() != type) return nullptr;
    return message;
}

// Prefixes the bytes with a two-byte little-endian length word that may differ from bytes.size():
// 16 bytes with word 16 give 10 00 and then the 16 bytes, while the secretLengthWordWrong fault
// passes 17.
Bytes LengthAndBytes(const Bytes& bytes, size_t lengthWord) {
    Bytes out;
    out.reserve(bytes.size() + 2);
    out.push_back(static_cast<uint8_t>(lengthWord));
    out.push_back(static_cast<uint8_t>(lengthWord >> 8));
    for (uint8_t b : bytes) out.push_back(b);
    return out;
}

}  // namespace

// Per-connection state, living on Serve's stack for the connection's lifetime.
struct DirectoryServer::Connection {
    Publisher from;  // the source address, and the session's user once a session is in place
    bool secure = false;
    // Requests decoded since the session began, counted for sessionExpiresAfter.
    uint32_t requests = 0;
    TarnAPI::SecureChannel channel;
};

DirectoryServer::DirectoryServer(DirectoryStore& store, uint32_t bindAddress, uint16_t port,
                                 const ConnectionPolicy& policy)
    : store_(store), policy_(policy), listener_([this](int handle) { Serve(handle); }, bindAddress, port) {
    listener_.SetConnectionCaps(policy.maxConnections, policy.maxConnectionsPerSource);
    // A connection that is given up wakes every waiting turn, so its Turn comes back not held and
    // Serve returns.
    listener_.SetGiveUpListener([this] { turns_.WakeAll(); });
}

DirectoryServer::~DirectoryServer() {
    listener_.Stop();
    // Any turn a test still holds is given back after the listener stops, while turns_ is still
    // alive.
    ReleaseTurns();
}

void DirectoryServer::SetFaults(const DirectoryFaults& faults) {
    std::lock_guard<std::mutex> hold(lock_);
    faults_ = faults;
}

void DirectoryServer::HoldTurns(uint32_t source, bool large) {
    // A large hold asks for one byte over kLargeRequestBytes, so it takes the large requests'
    // shared turn as such a request would; otherwise it asks for zero bytes. The Turn is made
    // before lock_ is taken, so a wait for it never holds lock_.
    auto held = std::make_unique<SourceTurns::Turn>(turns_, source, large ? SourceTurns::kLargeRequestBytes + 1 : 0);
    std::lock_guard<std::mutex> hold(lock_);
    heldTurn_ = std::move(held);
}

void DirectoryServer::HoldTurnsAfterPart(uint32_t source) {
    std::lock_guard<std::mutex> hold(lock_);
    holdAfterPart_ = source;
}

void DirectoryServer::HoldTurnsIfAsked(uint32_t source) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The request is one-shot: it is cleared on use, so only the first part boundary for that
        // source takes the hold.
        if (holdAfterPart_ != source) return;
        holdAfterPart_.reset();
    }
    HoldTurns(source, false);
}

void DirectoryServer::ReleaseTurns() {
    std::unique_ptr<SourceTurns::Turn> held;
    std::lock_guard<std::mutex> hold(lock_);
    held.swap(heldTurn_);
    // The turn is given back as `held` goes, after the lock: a request that takes it may ask for the lock.
}

DirectoryFaults DirectoryServer::Faults() {
    std::lock_guard<std::mutex> hold(lock_);
    return faults_;
}

void DirectoryServer::EnableSecure(ServerKeys& keys, std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> hold(lock_);
    keys_ = &keys;
    clock_ = std::move(clock);
}

void DirectoryServer::SetSecureFaults(const SecureFaults& faults) {
    std::lock_guard<std::mutex> hold(lock_);
    secureFaults_ = faults;
}

SecureFaults DirectoryServer::GetSecureFaults() {
    std::lock_guard<std::mutex> hold(lock_);
    return secureFaults_;
}

int64_t DirectoryServer::Now() {
    // The clock is copied under the lock and called outside it, so a slow clock never holds lock_.
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(lock_);
        clock = clock_;
    }
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

void DirectoryServer::TakeTurn(std::optional<SourceTurns::Turn>& turn, int handle, uint32_t source, size_t bytes) {
    const tools::LoopbackServer::Waiting waiting(listener_, handle, turns_.Taken(source));
    turn.emplace(turns_, source, bytes, handle);
}

bool DirectoryServer::Reply(int handle, Connection& connection, const Body& body) {
    // Replies go out unencoded before a session begins, and also in a session under the
    // plainReplies fault.
    if (!connection.secure || GetSecureFaults().plainReplies) return WriteFramed(handle, body, &listener_);
    const Body encoded = connection.channel.Encode(body.data(), body.size());
    // An encoding that yields nothing counts as a failed write and ends the connection.
    return !encoded.empty() && WriteFramed(handle, encoded, &listener_);
}

void DirectoryServer::Serve(int handle) {
    ++connections_;
    if (Faults().closeOnAccept) return;
    Connection connection;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    // Non-IPv4 peers, and failed lookups, keep address 0 and share its turns.
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
        connection.from.address = ntohl(peer.sin_addr.s_addr);
    ApplySendTimeout(handle, policy_);
    Body received;
    while (ReadFramed(handle, received, policy_)) {
        if (received.empty()) continue;  // an empty message is no request: it keeps no place
        const tools::LoopbackServer::Answering answering(listener_, handle);  // until the reply is sent
        bool secureEnabled;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Secure exchanges are recognised only after EnableSecure has set keys_.
            secureEnabled = keys_ != nullptr;
        }
        // An exchange is recognised by its header alone, even inside a session: a good exchange
        // starts a new session on the connection, and a failed one ends it.
        if (secureEnabled && ExchangeMessage(received, TarnMsg::TMsgAuth1Request::kType)) {
            if (!Exchange(handle, received, connection)) return;
            continue;
        }
        Body body;
        if (connection.secure) {
            // In a session only encrypted requests count; one that does not decode ends the stream.
            if (!connection.channel.Decode(received.data(), received.size(), false, body)) return;
            const int32_t expiresAfter = GetSecureFaults().sessionExpiresAfter;
            // With sessionExpiresAfter at 2, the first two requests are answered and the third
            // gets a plain status reply and drops the session; with 0 the first request already
            // expires it. A negative value never expires.
            if (expiresAfter >= 0 && ++connection.requests > static_cast<uint32_t>(expiresAfter)) {
                TarnMsg::TMsgCommStatusReply expired;
                expired.SetStatus(-7);
                connection.secure = false;
                connection.from.user = 0;
                connection.requests = 0;
                if (!WriteFramed(handle, Packed(expired))) return;
                continue;
            }
        } else {
            body = std::move(received);
        }
        // Requests are counted once decoded, before any fault decides how they are answered.
        ++requests_;
        const DirectoryFaults faults = Faults();
        // The hang fault never replies; it reads until the client gives up.
        if (faults.hangNoReply) return DrainUntilClosed(handle);
        if (faults.hugeLengthPrefix) {
            const uint8_t huge[4] = {0xF0, 0xFF, 0xFF, 0xFF};
            // Only a length prefix is written, with no body after it, and the connection ends.
            tools::LoopbackServer::WriteAll(handle, huge, sizeof huge);
            return;
        }
        if (faults.replyWrongType) {
            // The fixed fault replies go through Reply, so in a session they are encoded like any
            // other reply.
            if (!Reply(handle, connection, Body{5, 2, 0, 99, 0})) return;
            continue;
        }
        if (faults.replyGarbage) {
            if (!Reply(handle, connection, Body{5, 2, 0, 3, 0, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF})) return;
            continue;
        }
        std::optional<DirectoryStore::ReplyStream> replies;
        {
            std::optional<SourceTurns::Turn> turn;
            // The turn covers only the start of the answer; the parts are drawn later, each in its
            // own turn.
            TakeTurn(turn, handle, connection.from.address, body.size());
            if (!turn->Held()) return;  // given up while it waited
            replies.emplace(store_.Answer(body.data(), body.size(), faults.replyStatus, connection.from));
        }
        ++answered_;
        // Each part is made in a turn of its own. Between two parts the request is being answered, not
        // waiting behind others, whatever the turn takes: its connection keeps its place as answered
        // unless its client stops taking the parts.
        auto next = [&](Body& reply, bool& more) {
            // Each part takes a zero-byte turn; if the listener gave up on the connection, the
            // turn is not held and the stream stops.
            const SourceTurns::Turn turn(turns_, connection.from.address, 0, handle);
            return turn.Held() && replies->Next(reply, more);
        };
        Body reply;
        // The loop ends when Next reports no further part, or when a turn is lost or Next fails;
        // in each case Serve goes back to reading requests.
        for (bool more = true; more && next(reply, more);) {
            if (faults.replyTruncated) {
                // The prefix announces the whole reply, then the connection ends short of it.
                const uint32_t total = static_cast<uint32_t>(reply.size()) + 4;
                const uint8_t whole[4] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                                          static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
                tools::LoopbackServer::WriteAll(handle, whole, sizeof whole);
                tools::LoopbackServer::WriteAll(handle, reply.data(), reply.size() / 2);
                return;
            }
            if (!Reply(handle, connection, reply)) return;
            // closeAfterFirstPart ends the connection only when further parts remain.
            if (faults.closeAfterFirstPart && more) return;
            // Between parts, a one-shot hold for this address may take the turn, so the next part
            // waits for ReleaseTurns.
            if (more) HoldTurnsIfAsked(connection.from.address);
        }
    }
}

// Runs the three-message exchange: it checks the client's certificate and sends a challenge sealed
// to the client's key with the directory's certificate, then reads the client's sealed answer and
// checks that it holds the session key. Last, it sends the completion with the echoed client key
// and sets up the channel. It returns false to end the connection, including after a failure
// status has been written.
bool DirectoryServer::Exchange(int handle, const Body& requestBody, Connection& connection) {
    ServerKeys* keys;
    {
        std::lock_guard<std::mutex> hold(lock_);
        keys = keys_;
    }
    const SecureFaults faults = GetSecureFaults();
    // Now is read once and used for both the block's validity and the directory's certificate.
    const uint32_t now = static_cast<uint32_t>(Now());
    // The exchange's work (a signature to check, keys to seal and open, a certificate to sign) costs
    // more than a failed login: it is done in the address's turns, as any request's is. Sending, and
    // waiting for the client's answer, are not.
    auto takeTurn = [&](std::optional<SourceTurns::Turn>& turn, size_t bytes) {
        TakeTurn(turn, handle, connection.from.address, bytes);
        return turn->Held();
    };
    try {
        // Serve calls Exchange only after ExchangeMessage accepted this same body, so message is
        // not null here.
        auto message = ExchangeMessage(requestBody, TarnMsg::TMsgAuth1Request::kType);
        TarnMsg::TMsgAuth1Request request(*message);
        TarnAuth::Auth1Certificate client(request.GetRawBuf(), request.GetRawBufLen());
        // A negative secretLength means the default 16-byte key.
        const size_t keyLength = faults.secretLength >= 0 ? static_cast<size_t>(faults.secretLength) : kSessionKeyBytes;
        Bytes sessionKey(keyLength);
        Body challengeBody;
        {
            std::optional<SourceTurns::Turn> turn;
            if (!takeTurn(turn, requestBody.size())) return false;  // given up while it waited
            TarnAuth::Auth1PublicKeyBlock block = keys->MakeBlock(now - 60, now + 86400);
            if (TarnAuth::CheckCertificate(client, block, now, TarnAuth::CertRole::kUser) == TarnAuth::CertCheck::kOk) {
                // A zero-length key stays empty and no random bytes are drawn for it.
                if (keyLength) TarnCrypt::GetRandomBlock(sessionKey.data(), sessionKey.size());
                const Bytes secretPlain =
                    LengthAndBytes(sessionKey, keyLength + (faults.secretLengthWordWrong ? 1 : 0));
                const Bytes secret = client.PublicKey().Encrypt(secretPlain.data(), secretPlain.size());

                // The directory server's own certificate, as the faults would have it.
                uint32_t issue = now - 60, expire = now + 86400;
                // An expired certificate runs from two hours ago to one hour ago: with now 10000,
                // from 2800 to 6400.
                if (faults.certificateExpired) issue = now - 7200, expire = now - 3600;
                const uint32_t userId = faults.certificateOfAUser ? 5000 : kDirectoryUserId;
                TarnAuth::Auth1Certificate ours =
                    ServerKeys::MakeCertificate(userId, 1, 1, *keys->directory.GetPublicKey(), issue, expire,
                                                faults.certificateUnknownKey ? keys->verifier : keys->auth1);
                TarnMsg::TMsgAuth1Challenge1 challenge;
                challenge.SetSecret(secret.data(), static_cast<uint16_t>(secret.size()), true);
                challenge.SetRawBuf(ours.GetRawBuffer().data(), static_cast<uint16_t>(ours.GetRawBuffer().size()),
                                    true);
                challengeBody = Packed(challenge);
            }
        }
        // The failure status is written, then false is returned whatever the write did, so the
        // connection ends.
        if (challengeBody.empty()) return WriteFramed(handle, EndExchange(kBadCertificate)) && false;

        // keepWaitingFirst sends a status reply before the challenge itself.
        if (faults.keepWaitingFirst) {
            TarnMsg::TMsgCommStatusReply wait;
            wait.SetStatus(-14);
            if (!WriteFramed(handle, Packed(wait))) return false;
        }
        if (!WriteFramed(handle, challengeBody)) return false;

        Body answerBody;
        // The client's answer is read with no turn held, so a slow client does not hold up its
        // address's other requests.
        if (!ReadFramed(handle, answerBody, policy_)) return false;
        Bytes echo;
        {
            std::optional<SourceTurns::Turn> turn;
            if (!takeTurn(turn, answerBody.size())) return false;
            auto answerMessage = ExchangeMessage(answerBody, TarnMsg::TMsgAuth1Challenge2::kType);
            if (answerMessage) {
                TarnMsg::TMsgAuth1Challenge2 answer(*answerMessage);
                const Bytes opened = keys->directory.Decrypt(answer.GetRawBuf(), answer.GetRawBufLen());
                // [u16 L][the session key][8 bytes of the client's key]
                if (opened.size() == 2 + keyLength + 8 &&
                    std::equal(sessionKey.begin(), sessionKey.end(), opened.begin() + 2)) {
                    // The client's last 8 bytes are echoed back, sealed to the client's key with a
                    // length word of their own.
                    Bytes clientKey(opened.end() - 8, opened.end());
                    if (faults.badEcho) clientKey[0] ^= 0x5A;
                    const Bytes echoPlain = LengthAndBytes(clientKey, clientKey.size());
                    echo = client.PublicKey().Encrypt(echoPlain.data(), echoPlain.size());
                }
            }
        }
        if (echo.empty()) return WriteFramed(handle, EndExchange(kBadAnswer)) && false;

        TarnMsg::TMsgAuth1Complete complete;
        complete.SetStatus(faults.completeStatus);
        uint16_t sessionId = ++nextSessionId_;
        // A session id that comes out as 0 is skipped by incrementing once more, so a session
        // never gets id 0.
        if (sessionId == 0) sessionId = ++nextSessionId_;
        if (faults.completeStatus == 0) {
            complete.SetRawBuf(echo.data(), static_cast<uint16_t>(echo.size()), true);
            complete.SetSessionId(sessionId);
        }
        // A non-zero completeStatus is sent without the echo or a session id, and the connection
        // then ends.
        if (faults.completeStatus != 0) return WriteFramed(handle, Packed(complete)) && false;

        // The session is in place, and counted, before the client hears of it: a client that has its
        // answer may at once send on the session, or ask how many sessions the server holds.
        connection.secure = true;
        connection.from.user = client.GetUserId();
        connection.requests = 0;
        connection.channel.key = TarnCrypt::BFSymmetricKey(static_cast<uint16_t>(keyLength), sessionKey.data());
        connection.channel.sessionId = sessionId;
        connection.channel.sessionMode = request.GetAuthMode() == 2;
        connection.channel.sequenced = !(request.GetEncryptFlags() & 1);
        // The sequenceSkip fault starts the send sequence at 2 instead of 1, while receiving still
        // starts at 1.
        connection.channel.sendSequence = faults.sequenceSkip ? 2 : 1;
        connection.channel.recvSequence = 1;
        ++sessions_;
        return WriteFramed(handle, Packed(complete));
    } catch (...) {
        return false;  // a message that does not hold what its type promises, or a key that makes nothing
    }
}

}  // namespace tarnserver
