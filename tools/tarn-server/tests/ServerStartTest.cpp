// The tarn-server program from its launch, watched as an operator and the first clients meet it: a login
// is answered right from the first answer, however many accounts the server has, and a signal to end
// ends it at any moment of its start. Nothing waits a fixed time: each case waits for the state it
// needs (the program launched, its login port taking connections, its ports printed), and a bound on
// the waits only tells a server that hangs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/auth/AuthBuffers.h"
#include "Tarn/identity/LoginMessages.h"
#include "tools/loopback/LoopbackServer.h"
#include "tools/tarn-server/ServerFraming.h"
#include "tools/tarn-server/ServerKeys.h"
#include "tools/tarn-server/tests/AccountsFile.h"
#include "tools/tarn-server/tests/FreeLoopbackPort.h"
#include "tools/tarn-server/tests/OnClients.h"
#include "tools/tarn-server/tests/SealedLogin.h"

// A namespace of its own: the test programs build their files as one.
namespace serverstart {

using tarnserver::Body;

std::string KeyFolder() { return std::string(GRAVELON_SOURCE_DIR) + "/Tarn/crypt/tests/keys"; }

// Where the program is in its start when the test acts.
enum class Moment {
    kLaunched,   // it runs as tarn-server (its start may not have begun)
    kListening,  // its login port takes connections (its ports may not be printed yet)
    kPrinted,    // it has printed its ports
};

const char* Named(Moment moment) {
    return moment == Moment::kLaunched ? "launched" : moment == Moment::kListening ? "listening" : "ports printed";
}

// The program launched on ports of the test's choice and watched from its launch: nothing waits for its
// first line. It ends when its standard input closes, so a test that dies takes it along.
class Launch {
public:
    // `hangUpIgnored`: launched as under nohup, SIGHUP ignored.
    Launch(uint16_t directoryPort, uint16_t loginPort, const std::string& accounts, bool hangUpIgnored = false)
        : loginPort_(loginPort) {
        program_ = std::string(GRAVELON_BINARY_DIR) + "/bin/tarn-server";
        std::vector<std::string> args{"tarn-server", "--bind", "127.0.0.1", "--dir-port", std::to_string(directoryPort),
                                      "--auth-port", std::to_string(loginPort), "--keys", KeyFolder(),
                                      "--accounts", accounts, "--until-stdin-closes"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // The signals as the system's default has them, however the test itself was started (under
            // nohup SIGHUP is ignored, and the program would go on ignoring it).
            for (const int sig : {SIGHUP, SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
            if (hangUpIgnored) ::signal(SIGHUP, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(program_.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Launch() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int handle : {in_, out_})
            if (handle >= 0) ::close(handle);
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    pid_t Pid() const { return pid_; }

    // Waits (bounded) until the program is at the moment; false when it ended or never got there.
    bool ReachMoment(Moment moment) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (Ended()) return false;
            if (moment == Moment::kPrinted) {
                std::string line = FirstLine(end);
                return line.rfind("directory ", 0) == 0;
            }
            if (moment == Moment::kLaunched ? RunsTheProgram() : PortTakesConnections()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Waits (bounded, generously: the bound tells a server that hangs) for the program to end; its
    // status as waitpid gives it, or -1 when it is still running.
    int EndStatus(std::chrono::seconds bound = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!Ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ended_ ? status_ : -1;
    }

private:
    bool Ended() {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_ || pid_ <= 0;
    }
    // Whether the launched process has become the program (exec has replaced the test's copy).
    bool RunsTheProgram() const {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
        return !error && std::filesystem::equivalent(exe, program_, error);
    }
    bool PortTakesConnections() const {
        const int handle = tools::LoopbackServer::ConnectFrom("127.0.60.1", loginPort_);
        if (handle < 0) return false;
        ::close(handle);
        return true;
    }
    std::string FirstLine(std::chrono::steady_clock::time_point end) {
        std::string line;
        for (char c; std::chrono::steady_clock::now() < end;) {
            pollfd one{out_, POLLIN, 0};
            if (::poll(&one, 1, 50) != 1) {
                if (Ended()) break;
                continue;
            }
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    std::string program_;
    const uint16_t loginPort_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// Launches the program on free ports and waits for the moment; another program may take a port between
// its finding and the server's start, and then the server ends: others are tried.
std::unique_ptr<Launch> LaunchAt(Moment moment, const std::string& accounts, uint16_t* loginPort,
                                 bool hangUpIgnored = false) {
    for (int tries = 0; tries < 5; ++tries) {
        const uint16_t directory = tarnserver::FreeLoopbackPort(SOCK_STREAM);
        const uint16_t login = tarnserver::FreeLoopbackPort(SOCK_STREAM);
        if (!directory || !login || directory == login) continue;
        auto launch = std::make_unique<Launch>(directory, login, accounts, hangUpIgnored);
        if (launch->Pid() > 0 && launch->ReachMoment(moment)) {
            *loginPort = login;
            return launch;
        }
    }
    return nullptr;
}

class ServerStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keys_.Load(KeyFolder())); }

    // The reply to a login from `source` (on a connection of its own); empty when none came.
    Body LoginReply(uint16_t port, const char* source, const std::u16string& user, const std::u16string& password) {
        Body request;
        {
            std::lock_guard<std::mutex> hold(sealing_);  // the keys' random numbers are made one at a time
            request = tarnserver::SealedLogin(keys_, user, password);
        }
        const int handle = tools::LoopbackServer::ConnectFrom(source, port);
        if (handle < 0) return {};
        tarnserver::ConnectionPolicy wait;
        wait.idleTimeoutMs = wait.readTimeoutMs = 20000;
        Body reply;
        if (!tarnserver::WriteFramed(handle, request) || !tarnserver::ReadFramed(handle, reply, wait)) reply.clear();
        ::close(handle);
        return reply;
    }
    // Its status; 1 when no reply came.
    int Login(uint16_t port, const char* source, const std::u16string& user, const std::u16string& password) {
        TarnIdentity::LoginReply reply;
        const Body bytes = LoginReply(port, source, user, password);
        return TarnIdentity::UnpackLoginReply(bytes.data(), bytes.size(), reply) ? reply.status : 1;
    }

    std::mutex sealing_;
    tarnserver::ServerKeys keys_;
};

// 2,000 accounts: the last account's right password is taken at the very first answer, whether the
// login comes as soon as the login port takes connections or once the ports are printed; a wrong one
// is refused as wrong.
TEST_F(ServerStart, TheFirstAnswerToAnAccountsRightPasswordIsRight) {
    const tarnserver::AccountsFile accounts(2000);
    ASSERT_FALSE(accounts.Path().empty());
    for (const Moment moment : {Moment::kListening, Moment::kPrinted}) {
        SCOPED_TRACE(Named(moment));
        uint16_t port = 0;
        const auto server = LaunchAt(moment, accounts.Path(), &port);
        ASSERT_TRUE(server) << "the server did not start";
        EXPECT_EQ(Login(port, "127.0.61.1", u"user1999", u"pass1999"), 0) << "the last account";
        EXPECT_EQ(Login(port, "127.0.61.2", u"user1000", u"wrong"), -1);
        EXPECT_EQ(Login(port, "127.0.61.3", u"user0", u"pass0"), 0) << "the first account";
    }
}

// Logins of one account that has not logged in before, all at once from 16 addresses: each is taken,
// and each gets the same key pair, made once.
TEST_F(ServerStart, FirstLoginsOfAnAccountAtOnceGetOneKey) {
    const tarnserver::AccountsFile accounts(20);
    ASSERT_FALSE(accounts.Path().empty());
    uint16_t port = 0;
    const auto server = LaunchAt(Moment::kPrinted, accounts.Path(), &port);
    ASSERT_TRUE(server) << "the server did not start";
    std::vector<Body> publicKeys(16);
    std::vector<int> statuses(16, 1);
    tarnserver::OnClients(16, [&](int i) {
        const std::string source = "127.0.62." + std::to_string(1 + i);
        TarnIdentity::LoginReply reply;
        const Body bytes = LoginReply(port, source.c_str(), u"user7", u"pass7");
        if (!TarnIdentity::UnpackLoginReply(bytes.data(), bytes.size(), reply)) return;
        statuses[i] = reply.status;
        for (const TarnIdentity::LoginRecord& record : reply.clearRecords)
            if (record.type == TarnIdentity::kRecordCertificate) {
                TarnAuth::Auth1Certificate certificate(record.bytes);
                const TarnCrypt::EGPublicKey& key = certificate.GetPublicKey();
                publicKeys[i].assign(key.GetKey(), key.GetKey() + key.GetKeyLen());
            }
    });
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(statuses[i], 0) << "login " << i;
        EXPECT_FALSE(publicKeys[i].empty()) << "login " << i;
        EXPECT_EQ(publicKeys[i], publicKeys[0]) << "login " << i << " got another key";
    }
}

struct SignalCase {
    int signal;
    Moment moment;
};

// SIGTERM, SIGINT or SIGHUP at any moment of a start with 2,000 accounts ends the server: in order
// (exit code 0) once its own handling has begun, or by the system's default when the signal comes
// before that (just after the launch).
TEST_F(ServerStart, ASignalToEndEndsItAtAnyMomentOfItsStart) {
    const tarnserver::AccountsFile accounts(2000);
    ASSERT_FALSE(accounts.Path().empty());
    const SignalCase cases[] = {
        {SIGTERM, Moment::kLaunched}, {SIGTERM, Moment::kListening}, {SIGTERM, Moment::kPrinted},
        {SIGINT, Moment::kLaunched},  {SIGINT, Moment::kListening},  {SIGINT, Moment::kPrinted},
        {SIGHUP, Moment::kLaunched},  {SIGHUP, Moment::kListening},  {SIGHUP, Moment::kPrinted},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + Named(c.moment));
        uint16_t port = 0;
        const auto server = LaunchAt(c.moment, accounts.Path(), &port);
        ASSERT_TRUE(server) << "the server did not start";
        ASSERT_EQ(::kill(server->Pid(), c.signal), 0);
        const int status = server->EndStatus();
        ASSERT_NE(status, -1) << "the server did not end";
        const bool inOrder = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const bool byDefault = WIFSIGNALED(status) && WTERMSIG(status) == c.signal && c.moment == Moment::kLaunched;
        EXPECT_TRUE(inOrder || byDefault) << "status " << status;
    }
}

// Started under nohup (SIGHUP ignored), the server goes on ignoring SIGHUP: it answers logins after
// one, and SIGTERM ends it in order.
TEST_F(ServerStart, AServerStartedUnderNohupGoesOnAfterAHangUp) {
    const tarnserver::AccountsFile accounts(20);
    ASSERT_FALSE(accounts.Path().empty());
    uint16_t port = 0;
    const auto server = LaunchAt(Moment::kPrinted, accounts.Path(), &port, true);
    ASSERT_TRUE(server) << "the server did not start";
    ASSERT_EQ(::kill(server->Pid(), SIGHUP), 0);
    EXPECT_EQ(Login(port, "127.0.63.1", u"user3", u"pass3"), 0);
    ASSERT_EQ(::kill(server->Pid(), SIGTERM), 0);
    const int status = server->EndStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace serverstart
