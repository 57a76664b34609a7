#pragma once
// The authentication role of our server (service 201): hands out the public-key block and logs users
// in, answering a good login with the user's certificate (signed by auth1), the private key, the echo
// of the login's session key and the nickname.
//
// Statuses of a failed login: -1 unknown user or wrong password; -1500 a request that cannot be read,
// or larger than a login can be; -1501 a login for another key block than the current one; -1502 too
// many failed logins lately (see LoginFailures; the login is not tried, so guessing gains nothing).
//
// A login's sizes are checked before anything is decrypted: its session key is one ElGamal block, and
// its data at most six texts of kLongestLoginText characters. A login larger than that is refused at
// once, so that it costs the server less than a failed login, whatever its size; one with a longer
// text is refused once opened.
//
// Passwords are compared in a time that does not depend on where they differ.
//
// An account's key pair is made when the account first logs in, not when it is added: making one takes
// tens of milliseconds, so that making every account's at the start would keep a server with
// thousands of accounts from answering for minutes. Logins that come at once for an account without
// its pair yet wait for the one pair made; logins of other accounts do not wait for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/LoginFailures.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"
#include "tools/tarn-server/SourceTurns.h"

namespace tarnserver {

// The longest user name, password, nickname or other text of a login, in characters (as the
// directory's texts); an account's texts are no longer, or it could never log in.
constexpr size_t kLongestLoginText = 255;

// An account as a server starts with it.
struct NewAccount {
    std::u16string user, password, nickname;
};

struct AuthFaults {
    bool closeOnAccept = false;
    int16_t status = 0;              // non-zero: every login is answered with this status
    bool dropEcho = false;           // the reply lacks the session-key echo
    bool wrongEcho = false;          // the echo holds another key than the login's session key
    bool shortNickname = false;      // the nickname record is one byte long and not 0xFF
    bool badBlockSignature = false;  // the key block is signed by a key the verifier does not know
    bool certBySecondKey = false;    // certificates are signed by auth2
};

class AuthServer {
public:
    using Clock = std::function<int64_t()>;  // seconds since 1970
    // `accounts` are in place before the port listens (later ones of the same name take its place).
    AuthServer(ServerKeys& keys, Clock clock = {}, uint32_t bindAddress = 0x7F000001u, uint16_t port = 0,
               const ConnectionPolicy& policy = {}, const LoginLimits& loginLimits = {},
               const std::vector<NewAccount>& accounts = {});
    ~AuthServer();
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    // An account; its key pair is the one given (a new 512-bit pair, made at its first login, when it is
    // not valid).
    void AddAccount(const std::u16string& user, const std::u16string& password, const std::u16string& nickname,
                    const TarnCrypt::EGPrivateKey& key = {});
    void SetFaults(const AuthFaults& faults);
    // While held, logins are read but their replies wait (tests of logins that overlap).
    void HoldReplies(bool hold);
    // Takes the turn of the requests from `source` (host order), as a long request would, until
    // ReleaseTurns: its requests wait for their turn (tests of requests that wait).
    void HoldTurns(uint32_t source) { heldTurn_ = std::make_unique<SourceTurns::Turn>(turns_, source); }
    void ReleaseTurns() { heldTurn_.reset(); }
    // Requests waiting for their turn now.
    size_t WaitingForTurns() { return turns_.Waiting(); }
    // The reply to one request (a whole message without its prefix); empty: the connection closes.
    // `source` is the sender's IPv4 address (host order).
    std::vector<uint8_t> Handle(const uint8_t* bytes, size_t length, uint32_t source = 0);

    bool Ok() const { return listener_.Ok(); }
    const std::string& ListenError() const { return listener_.Error(); }
    uint16_t Port() const { return listener_.Port(); }
    uint32_t Logins() const { return logins_.load(); }
    uint32_t Connections() const { return connections_.load(); }
    // Requests that took the large requests' shared turn (see SourceTurns).
    size_t LargeRequestTurns() const { return turns_.LargeTurns(); }
    void Stop() { listener_.Stop(); }

private:
    struct AccountKey {
        std::once_flag made;
        TarnCrypt::EGPrivateKey key;  // invalid until made, unless given
    };
    struct Account {
        std::u16string password;
        std::u16string nickname;
        uint32_t userId;
        std::shared_ptr<AccountKey> key;
    };
    static constexpr uint32_t kFirstUserId = 1000;
    static std::map<std::u16string, Account> AccountsOf(const std::vector<NewAccount>& accounts);
    void Serve(int handle);
    std::vector<uint8_t> Login(const uint8_t* bytes, size_t length, uint32_t source);
    int64_t Now() const { return clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr)); }

    ServerKeys& keys_;
    Clock clock_;
    const ConnectionPolicy policy_;
    std::mutex lock_;
    LoginFailures failures_;  // under lock_
    AuthFaults faults_;
    std::map<std::u16string, Account> accounts_;
    std::condition_variable released_;
    bool holding_ = false;
    uint32_t nextUserId_;
    std::atomic<uint32_t> logins_{0};
    std::atomic<uint32_t> connections_{0};
    SourceTurns turns_;
    std::unique_ptr<SourceTurns::Turn> heldTurn_;  // HoldTurns's
    tools::LoopbackServer listener_;  // last: its threads stop before the rest goes
};

}  // namespace tarnserver
