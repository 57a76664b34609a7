// The tarn-server program with its key set and an account: a login and an authenticated directory
// request against it, as a player's game would make them.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Tarn/common/TextConvert.h"
#include "Tarn/dir/DirectoryClient.h"
#include "Tarn/identity/tests/AuthFixture.h"
#include "game/net/tests/DriverProcess.h"

namespace {

using namespace TarnAPI;

class TarnServerProgram : public tarntest::AuthFixture {
protected:
    // Starts the program with the test key set and these further arguments; reads its two ports.
    void Start(const std::vector<std::string>& more) {
        Identity::SetClock({});  // the program keeps the real time
        std::vector<std::string> args = {"--bind", "127.0.0.1", "--dir-port", "0", "--auth-port", "0", "--keys",
                                         std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys",
                                         "--until-stdin-closes"};
        args.insert(args.end(), more.begin(), more.end());
        server_ = std::make_unique<kes::test::DriverProcess>("tarn-server", args, "directory ");
        ASSERT_TRUE(server_->Started()) << server_->FirstLine();
        std::istringstream line(server_->FirstLine());
        std::string word;
        line >> word >> dirPort >> word >> authPort;
        ASSERT_NE(authPort, 0u);
    }
    std::unique_ptr<kes::test::DriverProcess> server_;
    unsigned dirPort = 0, authPort = 0;
};

TEST_F(TarnServerProgram, LogsInAndServesAuthenticatedRequests) {
    ASSERT_NO_FATAL_FAILURE(Start({"--account", "carol:pass:Caz"}));

    Identity carol(u"carol", u"pass", {tarntest::Loopback(static_cast<uint16_t>(authPort))});
    ASSERT_EQ(carol.Authenticate(false, false, 10000, false, {}), kAuthOk);
    EXPECT_EQ(carol.GetNickname(), u"Caz");
    Identity wrong(u"carol", u"nope", {tarntest::Loopback(static_cast<uint16_t>(authPort))});
    EXPECT_EQ(wrong.Authenticate(false, false, 10000, false, {}), kAuthBadPassword);

    const sockaddr_in directory = tarntest::Loopback(static_cast<uint16_t>(dirPort));
    const char address[] = {0x30, 0x39, 127, 0, 0, 1};
    EXPECT_EQ(DirAddEntityA(&carol, &directory, 1, nullptr, "/Gravelon/Dir_4", "Kestrun", "Carol's race", address, 6,
                            120, 1, 0, {}, 10000, false, {}),
              kDirOk);
    std::vector<TarnMsg::DirEntity> list;
    EXPECT_EQ(DirQueryA(nullptr, &directory, 1, nullptr, "/Gravelon/Dir_4", &list, 0x07030F72, {}, nullptr, 10000,
                        false, {}),
              kDirOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].displayName, u"Carol's race");
}

// Guessing passwords: after the failures an account or a source address is allowed, even the right
// password is refused for the rest of the window, and the guesses learn nothing.
TEST_F(TarnServerProgram, FailedLoginsAreLimitedPerAccountAndPerSource) {
    ASSERT_NO_FATAL_FAILURE(Start({"--account", "carol:pass", "--account", "dave:word", "--account", "erin:key",
                                   "--max-failed-logins-per-account", "3", "--max-failed-logins-per-source", "5"}));
    auto login = [&](const char16_t* user, const char16_t* password) {
        Identity identity(user, password, {tarntest::Loopback(static_cast<uint16_t>(authPort))});
        return identity.Authenticate(false, false, 10000, false, {});
    };
    constexpr long kLockedOut = -1502;
    const struct {
        const char16_t* user;
        const char16_t* password;
        long expected;
    } steps[] = {
        {u"carol", u"guess1", kAuthBadPassword}, {u"carol", u"guess2", kAuthBadPassword},
        {u"carol", u"guess3", kAuthBadPassword}, {u"carol", u"pass", kLockedOut},      // the account's limit
        {u"dave", u"word", kAuthOk},             {u"nobody", u"x", kAuthBadPassword},
        {u"dave", u"guess", kAuthBadPassword},   {u"erin", u"key", kLockedOut},       // the source's limit
    };
    for (const auto& step : steps)
        EXPECT_EQ(login(step.user, step.password), step.expected) << TarnCommon::WideToNarrow(step.user);
}


// A user signed in at the host's own address publishes the key the host's game will publish (its
// directory, name, address and game port) first. The game's host, publishing from that address without
// signing in as the game does, takes its key over and is listed.
TEST_F(TarnServerProgram, AHostTakesItsKeyFromAUserSignedInAtItsAddress) {
    ASSERT_NO_FATAL_FAILURE(Start({"--account", "carol:pass"}));
    Identity carol(u"carol", u"pass", {tarntest::Loopback(static_cast<uint16_t>(authPort))});
    ASSERT_EQ(carol.Authenticate(false, false, 10000, false, {}), kAuthOk);
    const sockaddr_in directory = tarntest::Loopback(static_cast<uint16_t>(dirPort));
    const char address[] = {0x30, 0x3A, 127, 0, 0, 1};
    ASSERT_EQ(DirAddEntityA(&carol, &directory, 1, nullptr, "/Gravelon/Dir_5", "Kestrun", "Squatted", address, 6,
                            120, 1, 0, {}, 10000, false, {}),
              kDirOk);
    EXPECT_EQ(DirAddEntityA(nullptr, &directory, 1, nullptr, "/Gravelon/Dir_5", "Kestrun", "Sunday race", address, 6,
                            120, 1, 0, {}, 10000, false, {}),
              kDirOk);
    std::vector<TarnMsg::DirEntity> list;
    ASSERT_EQ(DirQueryA(nullptr, &directory, 1, nullptr, "/Gravelon/Dir_5", &list, 0x07030F72, {}, nullptr, 10000,
                        false, {}),
              kDirOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].displayName, u"Sunday race");
}

}  // namespace
