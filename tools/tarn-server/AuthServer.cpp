/*
 * Serves the authentication role through a loopback listener that runs Serve for each accepted
 * connection. Serve reads framed requests, waits for the source address's turn in SourceTurns, and
 * passes each request to Handle. Handle answers a key-block request with a freshly made public-key
 * block and sends a login to Login. Login bounds the sizes before decrypting anything, opens the
 * session key with auth1 and then the login data with that key, and checks the password against
 * accounts_ under lock_. A good login gets a clear certificate plus records sealed with the
 * session key. lock_ guards accounts_, faults_, failures_, holding_ and nextUserId_.
 */
#include "tools/tarn-server/AuthServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "Tarn/api/TMsgSocket.h"
#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/identity/LoginMessages.h"
#include "tools/tarn-server/ServerFraming.h"

namespace tarnserver {

using namespace TarnIdentity;

namespace {

constexpr int16_t kUnreadable = -1500;
constexpr int16_t kStaleBlock = -1501;
// Certificates hold for an hour from a minute ago.
constexpr int64_t kCertificateBefore = 60;
constexpr int64_t kCertificateLife = 3600;

constexpr int16_t kTooManyFailures = -1502;

// Blowfish takes keys of 4 to 56 bytes.
constexpr size_t kShortestSessionKey = 4;
constexpr size_t kLongestSessionKey = 56;
// The login data at its largest: block id, two flag bytes, and six counted texts (user name, two
// further texts, password, new password, nickname), sealed with the session key.
constexpr size_t kLongestSealedData =
    TarnCrypt::BFSymmetricKey::EncryptedLength(4 + 6 * (2 + 2 * kLongestLoginText));

// Equal texts, in a time set by the longer one's length alone.
bool SameText(const std::u16string& a, const std::u16string& b) {
    // The loop runs over the longer length and pads the shorter text with zeros, so its step count
    // depends on that length alone; u"ab" against u"abc" compares a,b,0 with a,b,c.
    const size_t length = std::max(a.size(), b.size());
    // A length difference alone marks the texts unequal, so u"a" against u"a\0" starts at 1 even
    // though the padded loop finds no difference.
    unsigned difference = a.size() != b.size();
    for (size_t i = 0; i < length; ++i) {
        const char16_t x = i < a.size() ? a[i] : 0;
        const char16_t y = i < b.size() ? b[i] : 0;
        // Differences are OR-ed together rather than returned at the first mismatch, so the loop
        // never ends early.
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

// A reply that sets only a status, used for every refused login.
Bytes Failure(int16_t status) {
    LoginReply reply;
    reply.status = status;
    return PackLoginReply(reply);
}

}  // namespace

// Starting accounts take ids from kFirstUserId in the order given, so nextUserId_ starts just past
// them: with three accounts, ids 1000 to 1002 are used and the next AddAccount gets 1003.
// listener_ is initialised last because it is declared last, so Serve never runs before the other
// members exist.
AuthServer::AuthServer(ServerKeys& keys, Clock clock, uint32_t bindAddress, uint16_t port,
                       const ConnectionPolicy& policy, const LoginLimits& loginLimits,
                       const std::vector<NewAccount>& accounts)
    : keys_(keys),
      clock_(std::move(clock)),
      policy_(policy),
      failures_(loginLimits, loginLimits.recordsKept),
      accounts_(AccountsOf(accounts)),
      nextUserId_(kFirstUserId + static_cast<uint32_t>(accounts.size())),
      listener_([this](int handle) { Serve(handle); }, bindAddress, port) {
    listener_.SetConnectionCaps(policy.maxConnections, policy.maxConnectionsPerSource);
    // When the listener gives up on a connection, every request waiting for a turn is woken, so
    // its Turn reports that it is not held and Serve returns.
    listener_.SetGiveUpListener([this] { turns_.WakeAll(); });
}

AuthServer::~AuthServer() {
    // Held replies are released before the listener stops, so Serve threads waiting on released_
    // are not left blocked.
    HoldReplies(false);
    listener_.Stop();
}

std::map<std::u16string, AuthServer::Account> AuthServer::AccountsOf(const std::vector<NewAccount>& accounts) {
    std::map<std::u16string, Account> made;
    uint32_t userId = kFirstUserId;
    for (const NewAccount& account : accounts)
        made[account.user] = Account{account.password, account.nickname, userId++, std::make_shared<AccountKey>()};
    return made;
}

void AuthServer::AddAccount(const std::u16string& user, const std::u16string& password, const std::u16string& nickname,
                            const TarnCrypt::EGPrivateKey& key) {
    Account account{password, nickname, 0, std::make_shared<AccountKey>()};
    account.key->key = key;
    std::lock_guard<std::mutex> hold(lock_);
    // The id is taken under the lock, so concurrent AddAccount calls never share one; re-adding a
    // name gives it a new id and key.
    account.userId = nextUserId_++;
    accounts_[user] = std::move(account);
}

void AuthServer::SetFaults(const AuthFaults& faults) {
    std::lock_guard<std::mutex> hold(lock_);
    faults_ = faults;
}

void AuthServer::HoldReplies(bool hold) {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = hold;
    released_.notify_all();
}

void AuthServer::Serve(int handle) {
    ++connections_;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // With closeOnAccept the connection gets no answer, but connections_ has already counted
        // it.
        if (faults_.closeOnAccept) return;
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    uint32_t source = 0;
    // Only IPv4 peers get an address; any other peer, and a failed lookup, share source 0 for
    // turns and login failures.
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
        source = ntohl(peer.sin_addr.s_addr);
    ApplySendTimeout(handle, policy_);
    Bytes request;
    while (ReadFramed(handle, request, policy_)) {
        const tools::LoopbackServer::Answering answering(listener_, handle);  // until the reply is sent
        Bytes reply;
        {
            std::optional<SourceTurns::Turn> turn;
            {
                // Counting as waiting, not as being answered, until its turn comes.
                const tools::LoopbackServer::Waiting waiting(listener_, handle, turns_.Taken(source));
                // The Turn is built while Waiting is in scope, so the listener counts the
                // connection as waiting for as long as the constructor blocks, and as answered
                // once it returns.
                turn.emplace(turns_, source, request.size(), handle);
            }
            if (!turn->Held()) return;  // given up while it waited
            // The turn covers only Handle, so the source's next request can start while this reply
            // waits on released_ or is being written.
            reply = Handle(request.data(), request.size(), source);
        }
        {
            std::unique_lock<std::mutex> hold(lock_);
            released_.wait(hold, [this] { return !holding_; });
        }
        // An empty reply (an unreadable header, an unknown type, or a key pair that could not be
        // made) ends the connection without writing.
        if (reply.empty() || !WriteFramed(handle, reply, &listener_)) return;
    }
}

Bytes AuthServer::Handle(const uint8_t* bytes, size_t length, uint32_t source) {
    uint32_t type = 0;
    if (!ReadHeader(bytes, length, type)) return {};
    if (type == kKeyBlockRequest) {
        const uint32_t now = static_cast<uint32_t>(Now());
        // A new block is made for each request, valid from a minute before now to a day after it.
        TarnAuth::Auth1PublicKeyBlock block = keys_.MakeBlock(now - 60, now + 86400);
        bool forged;
        {
            std::lock_guard<std::mutex> hold(lock_);
            forged = faults_.badBlockSignature;
        }
        if (forged) {
            // Packing header and data again and signing with auth2 replaces the block's signature
            // and keeps its content.
            block.PackHeader();
            block.PackData();
            block.Sign(keys_.auth2);
        }
        return PackKeyBlockReply(0, block.GetRawBuffer());
    }
    if (type == kLoginRequest) {
        // Every login request is counted, including ones that are refused as unreadable.
        ++logins_;
        return Login(bytes, length, source);
    }
    return {};
}

Bytes AuthServer::Login(const uint8_t* bytes, size_t length, uint32_t source) {
    LoginRequest request;
    if (!UnpackLoginRequest(bytes, length, request)) return Failure(kUnreadable);
    if (request.blockId != kKeyBlockId) return Failure(kStaleBlock);
    // Both sealed parts are bounded before any decryption, so an oversized request costs only two
    // comparisons.
    if (request.encryptedKey.size() > keys_.auth1.EncryptedLength(kLongestSessionKey) ||
        request.encryptedData.size() > kLongestSealedData)
        return Failure(kUnreadable);
    const Bytes keyBytes = keys_.auth1.Decrypt(request.encryptedKey.data(), request.encryptedKey.size());
    if (keyBytes.size() < kShortestSessionKey || keyBytes.size() > kLongestSessionKey) return Failure(kUnreadable);
    // The key length is already between 4 and 56, so the cast to uint16_t cannot truncate it.
    TarnCrypt::BFSymmetricKey sessionKey(static_cast<uint16_t>(keyBytes.size()), keyBytes.data());
    const Bytes plain = sessionKey.Decrypt(request.encryptedData.data(), request.encryptedData.size());
    LoginData data;
    if (plain.empty() || !UnpackLoginData(plain.data(), plain.size(), data)) return Failure(kUnreadable);
    // Each text within the longest too, so that no account takes a password or nickname it could not
    // log in or be sent with.
    for (const std::u16string* text : {&data.user, &data.second, &data.third, &data.password, &data.newPassword,
                                       &data.nickname})
        if (text->size() > kLongestLoginText) return Failure(kUnreadable);

    AuthFaults faults;
    int64_t now = 0;
    uint32_t userId = 0;
    std::u16string nickname;
    std::shared_ptr<AccountKey> key;
    {
        std::lock_guard<std::mutex> hold(lock_);
        faults = faults_;
        // A status fault refuses every readable login before the failure record is consulted or
        // changed.
        if (faults.status != 0) return Failure(faults.status);
        now = Now();
        // A locked-out name or source is refused before its password is looked at, and the attempt
        // is not recorded as a failure.
        if (failures_.LockedOut(data.user, source, now)) return Failure(kTooManyFailures);
        const auto it = accounts_.find(data.user);
        const bool known = it != accounts_.end();
        // A name that is no account costs the same comparison as an account's.
        if (!SameText(known ? it->second.password : data.password, data.password) || !known) {
            failures_.Failed(data.user, source, now, known);
            return Failure(-1);
        }
        failures_.LoggedIn(data.user, source, now);
        Account& account = it->second;
        // An empty new password keeps the old one; the nickname is replaced, even by an empty one,
        // only when hasNickname is set.
        if (!data.newPassword.empty()) account.password = data.newPassword;
        if (data.hasNickname) account.nickname = data.nickname;
        userId = account.userId;
        nickname = account.nickname;
        // The shared_ptr keeps the key alive after the lock is released, even if AddAccount
        // replaces the account meanwhile.
        key = account.key;
    }
    // The account's first login makes its key pair, outside the lock: other logins go on meanwhile.
    try {
        // call_once makes concurrent first logins of one account wait for a single pair, and a
        // valid given key is kept. If Create throws, the flag stays unset and the next login tries
        // again.
        std::call_once(key->made, [&key] {
            if (!key->key.IsValid() || !key->key.GetPublicKey()) key->key.Create(64);
        });
    } catch (...) {
        return {};  // no pair could be made: the connection closes
    }

    // The certificate runs from 60 s before now to an hour after it: with now 10000, from 9940 to
    // 13600.
    TarnAuth::Auth1Certificate certificate = ServerKeys::MakeCertificate(
        userId, 1, 1, *key->key.GetPublicKey(), static_cast<uint32_t>(now - kCertificateBefore),
        static_cast<uint32_t>(now + kCertificateLife), faults.certBySecondKey ? keys_.auth2 : keys_.auth1);
    LoginReply reply;
    reply.texts.push_back(u"welcome");
    reply.clearRecords.push_back({kRecordCertificate, certificate.GetRawBuffer()});
    std::vector<LoginRecord> secret;
    secret.push_back({kRecordPrivateKey, Bytes(key->key.GetKey(), key->key.GetKey() + key->key.GetKeyLen())});
    if (!faults.dropEcho) {
        Bytes echoed = keyBytes;
        // keyBytes holds at least 4 bytes, so back() exists; only the lowest bit of the last byte
        // is flipped.
        if (faults.wrongEcho) echoed.back() ^= 0x01;
        secret.push_back({kRecordEcho, EchoRecord(echoed)});
    }
    if (faults.shortNickname)
        secret.push_back({kRecordNickname, Bytes{'1'}});
    else if (nickname.empty())
        secret.push_back({kRecordNickname, NicknameRecord(0xFF, u"")});
    else
        secret.push_back({kRecordNickname, NicknameRecord('1', nickname)});
    const Bytes packed = PackRecords(secret);
    // Only the secret records are sealed with the session key; the certificate and the texts
    // travel in the clear.
    reply.encryptedTail = sessionKey.Encrypt(packed.data(), packed.size());
    return PackLoginReply(reply);
}

}  // namespace tarnserver
