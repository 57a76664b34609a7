// Identity login against our authentication server on loopback.
#include <gtest/gtest.h>

#include <thread>

#include "Tarn/api/Event.h"
#include "Tarn/identity/tests/AuthFixture.h"

namespace {

using namespace TarnAPI;
using tarntest::AuthFixture;
using tarntest::Loopback;
using tarntest::TestNow;

// Timeout handed to every Authenticate and AuthenticateIfNeeded call in these tests.
constexpr long kTimeout = 10000;

// Adds nothing to AuthFixture. Each test talks to the fixture's server `auth`, builds logins with
// Alice() and moves time through TestNow().
class IdentityLogin : public AuthFixture {};

TEST_F(IdentityLogin, SucceedsAndSetsCertificateKeyNicknameAndRenewal) {
    auto alice = Alice();
    // ASSERT rather than EXPECT, so a failed login ends the test before the certificate and key
    // checks below.
    ASSERT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthOk);
    auto certificate = alice->GetCertificate();
    ASSERT_TRUE(certificate);
    EXPECT_FALSE(certificate->IsEmpty());
    ASSERT_TRUE(alice->GetPrivateKey());
    // The key is the one the certificate names.
    EXPECT_EQ(alice->GetPrivateKey()->GetPublicKey()->GetKeyLen(), certificate->GetPublicKey().GetKeyLen());
    EXPECT_EQ(alice->GetNickname(), u"Ally");
    EXPECT_TRUE(alice->GetNicknameFlag());
    EXPECT_EQ(alice->GetReplyTexts(), std::vector<std::u16string>{u"welcome"});
    // The renewal time is an absolute time on the fixture's clock. With TestNow() held still, it
    // lands 3660 past the moment of the login.
    EXPECT_EQ(alice->GetRenewalTime(), TestNow() + 3660);
}

TEST_F(IdentityLogin, EmptyNicknameRecordTakesTheUserName) {
    // Built directly rather than through Alice(), with the fixture server as its only address.
    TarnAPI::Identity bob(u"bob", u"pw", {Loopback(auth->Port())});
    ASSERT_EQ(bob.Authenticate(false, false, kTimeout, false, {}), kAuthOk);
    // The server holds an empty nickname record for bob, so the nickname falls back to the user
    // name.
    EXPECT_EQ(bob.GetNickname(), u"bob");
}

// AuthenticateIfNeeded goes to the server only within 120 of the renewal time. At renewal - 121
// the login count stays 1, and at renewal - 120 it becomes 2.
TEST_F(IdentityLogin, ReusesTheCertificateUntilTwoMinutesBeforeRenewal) {
    auto alice = Alice();
    // There is no certificate yet, so this call logs in. Logins() counts the exchanges the server
    // has seen.
    ASSERT_EQ(alice->AuthenticateIfNeeded(false, kTimeout, false, {}), kAuthOk);
    ASSERT_EQ(auth->Logins(), 1u);
    // TestNow() returns an assignable reference. The start time is kept so the clock can be put
    // back at the end.
    const int64_t start = TestNow();
    TestNow() = alice->GetRenewalTime() - 121;
    EXPECT_EQ(alice->AuthenticateIfNeeded(false, kTimeout, false, {}), kAuthOk);
    EXPECT_EQ(auth->Logins(), 1u);
    TestNow() = alice->GetRenewalTime() - 120;
    EXPECT_EQ(alice->AuthenticateIfNeeded(false, kTimeout, false, {}), kAuthOk);
    EXPECT_EQ(auth->Logins(), 2u);
    // Puts the fixture's clock back where the test found it.
    TestNow() = start;
}

TEST_F(IdentityLogin, WithoutVerifierKeyFailsUntilTheRegistryHoldsIt) {
    ClearRegistry();
    auto alice = Alice();
    // With the registry cleared, the login fails before any certificate is kept.
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthNoVerifier);
    EXPECT_FALSE(alice->GetCertificate());
    StoreVerifierKey();
    // Once the key is stored, the same identity logs in, so the earlier failure left it usable.
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthOk);
}

TEST_F(IdentityLogin, FailsOverToTheNextServerAndReportsTheLast) {
    const uint16_t closed = tarntest::ClosedPort();
    // Servers are tried in list order. The two closed ports fail, and the third server still
    // yields kAuthOk.
    auto alice = Alice({Loopback(closed), Loopback(closed), Loopback(auth->Port())});
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthOk);
    // When every server fails, the result is the error from the last one tried.
    auto nobody = Alice({Loopback(closed), Loopback(closed)});
    EXPECT_EQ(nobody->Authenticate(false, false, kTimeout, false, {}), 100008);  // refused
    TarnAPI::Identity none(u"alice", u"secret", {});
    // An empty server list is reported as such rather than as a connection error.
    EXPECT_EQ(none.Authenticate(false, false, kTimeout, false, {}), kAuthNoServers);
}

TEST_F(IdentityLogin, ForgedKeyBlockIsRefusedAndTheNextServerUsed) {
    auth->SetFaults({.badBlockSignature = true});
    auto good = MakeAuthServer();
    // The forged block is refused before any login is sent to `auth`, so its count stays 0 and the
    // second server takes the login.
    auto alice = Alice({Loopback(auth->Port()), Loopback(good->Port())});
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthOk);
    EXPECT_EQ(auth->Logins(), 0u);
    EXPECT_EQ(good->Logins(), 1u);
}

TEST_F(IdentityLogin, CertificateSignedByTheSecondKeyOfTheBlockVerifies) {
    auth->SetFaults({.certBySecondKey = true});
    EXPECT_EQ(Alice()->Authenticate(false, false, kTimeout, false, {}), kAuthOk);
}

TEST_F(IdentityLogin, WrongPasswordAndServerStatuses) {
    TarnAPI::Identity wrong(u"alice", u"guess", {Loopback(auth->Port())});
    EXPECT_EQ(wrong.Authenticate(false, false, kTimeout, false, {}), kAuthBadPassword);
    struct Case {
        int16_t status;
        long result;
    };
    // Server statuses: -4 maps to kAuthRefused, -1503 is passed through unchanged and -7 becomes
    // kAuthBadReply. Each case sets its fault on the same server before a fresh Alice logs in.
    for (const Case c : {Case{-4, kAuthRefused}, Case{-1503, -1503}, Case{-7, kAuthBadReply}}) {
        auth->SetFaults({.status = c.status});
        // The streamed status names the failing case.
        EXPECT_EQ(Alice()->Authenticate(false, false, kTimeout, false, {}), c.result) << c.status;
    }
}

TEST_F(IdentityLogin, ReplyWithoutEchoOrWithAWrongEchoOrAShortNicknameChangesNothing) {
    // Each of these damaged replies fails the whole login. No certificate, key or renewal time
    // (left at 0) is kept from it.
    for (const tarnserver::AuthFaults faults :
         {tarnserver::AuthFaults{.dropEcho = true}, tarnserver::AuthFaults{.wrongEcho = true},
          tarnserver::AuthFaults{.shortNickname = true}}) {
        auth->SetFaults(faults);
        auto alice = Alice();
        EXPECT_EQ(alice->Authenticate(false, false, kTimeout, false, {}), kAuthBadReply);
        EXPECT_FALSE(alice->GetCertificate());
        EXPECT_FALSE(alice->GetPrivateKey());
        EXPECT_EQ(alice->GetRenewalTime(), 0);
    }
}

TEST_F(IdentityLogin, NewPasswordIsTakenAfterSuccess) {
    auto alice = Alice();
    // This overload takes a new password.
    ASSERT_EQ(alice->Authenticate(false, false, u"better", kTimeout, false, {}), kAuthOk);
    // The new password is taken only after the login succeeded.
    EXPECT_EQ(alice->GetPassword(), u"better");
    TarnAPI::Identity again(u"alice", u"better", {Loopback(auth->Port())});
    // A fresh identity logging in with the new password shows that the server also took it.
    EXPECT_EQ(again.Authenticate(false, false, kTimeout, false, {}), kAuthOk);
}

// Filled by Record when an asynchronous login completes. `result` starts at -1 so that a
// completion that never ran can be told apart. The fields are atomic so the test thread can read
// them beside the completion's writes.
struct Seen {
    TarnAPI::Event done;
    std::atomic<int> calls{0};
    std::atomic<long> result{-1};
};
// Sets `done` last, so a waiter woken by it finds `result` and `calls` already written.
void Record(const TarnAPI::Identity::AuthResult& r, Seen* seen) {
    seen->result = r.result;
    ++seen->calls;
    seen->done.Set();
}
// Builds the container an asynchronous Authenticate takes, whose completion calls Record with
// `seen`.
TarnAPI::Identity::AuthContainer To(Seen* seen) {
    return {new TarnAPI::CompletionWithContents<const TarnAPI::Identity::AuthResult&, Seen*>(seen, &Record, true),
            false};
}

TEST_F(IdentityLogin, OverlappingLoginsShareOneExchangeAndAChangeRequestWaitsForNoOne) {
    // Another identity's login brings the key block, so that alice's goes straight to the login.
    TarnAPI::Identity bob(u"bob", u"pw", {Loopback(auth->Port())});
    ASSERT_EQ(bob.Authenticate(false, false, kTimeout, false, {}), kAuthOk);
    auto alice = Alice();
    // The server keeps its replies back until HoldReplies(false), so the first login stays in
    // flight.
    auth->HoldReplies(true);
    Seen first, second, change;
    // With the asynchronous flag set, the call returns kAuthPending and reports later through
    // `first`.
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, true, To(&first)), kAuthPending);
    // Waits until the first login is at the server, its reply held there.
    for (int i = 0; i < 20000 && auth->Logins() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(auth->Logins(), 2u);
    // A second request while alice's login is held joins it rather than starting a new exchange.
    EXPECT_EQ(alice->Authenticate(false, false, kTimeout, true, To(&second)), kAuthPending);
    // A change while a login runs: refused to that caller alone, the others still waiting.
    EXPECT_EQ(alice->Authenticate(true, false, kTimeout, true, To(&change)), kAuthBusy);
    // The busy result has already reached the change request's completion by the time Authenticate
    // returns.
    EXPECT_EQ(change.result.load(), kAuthBusy);
    EXPECT_FALSE(first.done.IsSet());
    EXPECT_FALSE(second.done.IsSet());
    auth->HoldReplies(false);
    // Once the replies are released, both waiters complete with kAuthOk, each exactly once. The
    // server's count stays at 2, so they shared one exchange.
    ASSERT_TRUE(first.done.WaitFor(30000));
    ASSERT_TRUE(second.done.WaitFor(30000));
    EXPECT_EQ(first.result.load(), kAuthOk);
    EXPECT_EQ(second.result.load(), kAuthOk);
    EXPECT_EQ(first.calls.load() + second.calls.load(), 2);
    EXPECT_EQ(auth->Logins(), 2u);  // bob's and alice's one
}

}  // namespace
