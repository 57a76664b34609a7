#include "tools/contentgen/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunPrefix = "contentgen-";
// The signals that end a run: each removes the scratch folder before the run ends by it.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
constexpr size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the signal handler needs, set up before it is installed: it may not allocate.
char g_runFolder[PATH_MAX] = {};
volatile sig_atomic_t g_runFolderLive = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};
int g_folders = 0;  // ScratchFolders alive

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Removes name (a folder and all below it, or a file) inside the folder parent, with system calls alone,
// as a signal handler may. Links are removed, never followed. Whether name is gone; what cannot be
// removed (a folder the run may not write into, a file system gone read-only) stays.
bool RemoveTreeAt(int parent, const char* name) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return ::unlinkat(parent, name, 0) == 0;
    // Entries removed while the folder is read may move others past the reading position: it is read
    // again from the start until a pass removes nothing more (an entry that cannot go ends it too).
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(folder, 0, SEEK_SET);
        alignas(8) char buffer[4096];
        for (ssize_t got; (got = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (IsDotName(entry->d_name)) continue;
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    isFolder = ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
                }
                if (isFolder ? RemoveTreeAt(folder, entry->d_name) : ::unlinkat(folder, entry->d_name, 0) == 0)
                    removed = true;
            }
        }
    }
    ::close(folder);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void OnEndingSignal(int signal) {
    const int saved = errno;
    if (g_runFolderLive) RemoveTreeAt(AT_FDCWD, g_runFolder);
    g_runFolderLive = 0;
    // Then the run ends as the signal would have ended it (or the handler there before takes it).
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kEndingSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
    ::raise(signal);
    errno = saved;
}

void InstallSignalHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
        // A signal the caller chose to ignore (nohup's SIGHUP) does not end the run: it stays ignored.
        g_installed[i] = g_previous[i].sa_handler != SIG_IGN;
        if (g_installed[i]) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
}

void RestoreSignalHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (g_installed[i]) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
}

bool IsOwnFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The process id a run's scratch folder is named after ("contentgen-PID"), or -1 for any other name.
long RunOfFolder(const std::string& name) {
    const size_t prefix = std::strlen(kRunPrefix);
    if (name.compare(0, prefix, kRunPrefix) != 0) return -1;
    const std::string digits = name.substr(prefix);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return -1;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        pid = pid * 10 + (c - '0');
    }
    return pid <= INT_MAX ? pid : -1;
}

fs::path TemporaryFolder() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temp;
}

}  // namespace

fs::path RunScratchFolder() { return TemporaryFolder() / (kRunPrefix + std::to_string(::getpid())); }

ScratchFolder::ScratchFolder() {
    const fs::path run = RunScratchFolder();
    std::error_code ec;
    if (g_folders == 0) {
        // One of this name and this user's can only be left by an earlier process of the same id.
        if (IsOwnFolder(run)) fs::remove_all(run, ec);
        if (run.string().size() >= sizeof g_runFolder || ::mkdir(run.c_str(), 0700) != 0) {
            error_ = "cannot make the scratch folder " + run.string() + ": " +
                     (run.string().size() >= sizeof g_runFolder ? "its name is too long" : std::strerror(errno));
            return;
        }
        std::memcpy(g_runFolder, run.c_str(), run.string().size() + 1);
        g_runFolderLive = 1;
        InstallSignalHandlers();
    }
    ++g_folders;
    counted_ = true;
    std::string pattern = (run / "part-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a folder in the scratch folder " + run.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (!counted_ || --g_folders > 0) return;
    // Removed before the handlers go: a signal meanwhile removes what is left of it itself.
    fs::remove_all(RunScratchFolder(), ec);
    g_runFolderLive = 0;
    RestoreSignalHandlers();
}

void ClearEndedRunsScratch() {
    std::error_code ec;
    for (fs::directory_iterator it(TemporaryFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = RunOfFolder(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid() || !IsOwnFolder(it->path())) continue;
        // A run whose process is still there (or that this user may not signal) is not ended.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removal;
        fs::remove_all(it->path(), removal);
    }
}

}  // namespace tools
