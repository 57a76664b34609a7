// Linked into every test program: the test leads a process group of its own, which every program it
// starts (the game, the editor, a server, through a shell or not) joins, and it takes the whole group
// down when the process that started it (ctest) goes away, however that ended. A run stopped halfway,
// by its time limit, a signal or a killed ctest, leaves no game or server running behind it.
//
// When the test itself exits while programs it started still run (a library ending it with exit(),
// a check that left before its clean-up), those programs are ended too: they hold the test's output
// open, and ctest would otherwise wait for them until the test's time limit.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

pid_t g_leader = 0;

// The parent is gone: every process of the group ends, this one included.
void EndTheGroup(int) { kill(0, SIGKILL); }

// The process group of a process, from /proc/PID/stat (the fifth field, after the name in brackets,
// which may itself hold spaces and brackets); -1 when it cannot be read.
pid_t GroupOf(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char line[512];
    const size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = '\0';
    const char* afterName = std::strrchr(line, ')');
    char state = 0;
    int parent = 0, group = -1;
    if (!afterName || std::sscanf(afterName + 1, " %c %d %d", &state, &parent, &group) != 3) return -1;
    return group;
}

// Every other process of the test's group ends. Only the leader does this: a death test's child,
// which exits through the same handlers, must not end the test that forked it.
void EndStragglers() {
    if (g_leader == 0 || getpid() != g_leader) return;
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == g_leader) continue;
        if (GroupOf(entry->d_name) == g_leader) kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(proc);
}

struct ProcessGroupGuard {
    ProcessGroupGuard() {
        const pid_t parent = getppid();
        if (setpgid(0, 0) != 0) return;
        g_leader = getpid();
        struct sigaction action = {};
        action.sa_handler = EndTheGroup;
        sigaction(SIGUSR2, &action, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGUSR2);
        std::atexit(EndStragglers);
        // The parent may have gone before the request took hold.
        if (getppid() != parent) EndTheGroup(0);
    }
};

const ProcessGroupGuard g_guard;

}  // namespace
