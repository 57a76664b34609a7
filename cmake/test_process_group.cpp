// Linked into every test program: the test leads a process group of its own, which every program it
// starts (the game, the editor, a server, through a shell or not) joins, and it takes the whole group
// down when the process that started it (ctest) goes away, however that ended. A run stopped halfway,
// by its time limit, a signal or a killed ctest, leaves no game or server running behind it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The parent is gone: every process of the group ends, this one included.
void EndTheGroup(int) { kill(0, SIGKILL); }

struct ProcessGroupGuard {
    ProcessGroupGuard() {
        const pid_t parent = getppid();
        if (setpgid(0, 0) != 0) return;
        struct sigaction action = {};
        action.sa_handler = EndTheGroup;
        sigaction(SIGUSR2, &action, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGUSR2);
        // The parent may have gone before the request took hold.
        if (getppid() != parent) EndTheGroup(0);
    }
};

const ProcessGroupGuard g_guard;

}  // namespace
