#pragma once
// A program a test started and may have to end: signalled only while it is still that program. A
// process id is free for the system to give to another process once its process was reaped, so a
// test that signalled an id after it had waited for it could end a program that is not its own (a
// later test's game, an X server). The child is held by a pidfd, which names that one process and no
// later holder of its id, and signalled only while it is unreaped; without pidfds, only after a
// waitpid that finds it still running.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace kes::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { End(); }

    // `/bin/sh -c command` started in the background.
    bool StartShell(const std::string& command) {
        return StartWith([&] { execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr)); });
    }
    // A child forked that runs `exec` (which only returns when it could not start its program).
    template <class Exec>
    bool StartWith(Exec exec) {
        End();
        const pid_t pid = fork();
        if (pid == 0) {
            exec();
            _exit(127);
        }
        if (pid < 0) return false;
        Adopt(pid);
        return true;
    }
    // Takes over a child forked by the caller and not yet waited for.
    void Adopt(pid_t pid) {
        End();
        pid_ = pid;
        status_ = -1;
        reaped_ = false;
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }

    // True while the child runs (it is reaped as soon as it is seen to have ended).
    bool Running() { return Started() && !Ended(0); }

    // Waits at most `seconds` for the child to end; true once it has (or was never started).
    bool Ended(double seconds) {
        if (!Started() || reaped_) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                status_ = status;
                reaped_ = true;
                return true;
            }
            if (got < 0 && errno != EINTR) {
                // Reaped by someone else: it is gone, and its id no longer ours to signal.
                reaped_ = true;
                return true;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return false;
            const int ms = static_cast<int>(std::min<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1, 50));
            if (pidfd_ >= 0) {
                // Readable once the process has ended.
                pollfd p{pidfd_, POLLIN, 0};
                poll(&p, 1, ms);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
        }
    }

    // Waits at most `seconds` for the child to be stopped (SIGSTOP, by itself or another); false when it
    // was not, or has ended.
    bool Stopped(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (!Started() || Ended(0)) return false;
            // Looked at, not taken: the stop stays to be seen by a later wait.
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_ && info.si_code == CLD_STOPPED)
                return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The wait status once the child has ended and was reaped here, else -1.
    int WaitStatus() const { return reaped_ ? status_ : -1; }
    // The exit code once the child has ended by itself within `seconds`; -1 when it still runs, was
    // ended by a signal or was reaped elsewhere.
    int Wait(double seconds) {
        Ended(seconds);
        return reaped_ && status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    // Sends `sig` to the child if it is still the test's own running child: false when it has ended.
    bool Signal(int sig) {
        if (!Started() || reaped_) return false;
        if (pidfd_ >= 0) return syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0) == 0;
        // No pidfd: an unreaped child keeps its id, so it is checked to be unreaped right before.
        if (Ended(0)) return false;
        return kill(pid_, sig) == 0;
    }

    // Ends the child if it still runs: SIGTERM, then SIGKILL after `grace` seconds; always reaped.
    void End(double grace = 20) {
        if (Started() && !Ended(0)) {
            Signal(SIGTERM);
            if (!Ended(grace)) {
                Signal(SIGKILL);
                while (!Ended(60)) {
                }
            }
        }
        if (pidfd_ >= 0) close(pidfd_);
        pidfd_ = -1;
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = -1;
    bool reaped_ = false;
};

}  // namespace kes::testing
