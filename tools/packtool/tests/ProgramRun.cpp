/*
 * Runs a built tool as a child process for tests, with standard output and error caught in
 * temporary files, a file size limit, no core dumps, and optionally a signal already pending and
 * blocked or a preloaded library that stops the child at a chosen call so the parent can signal
 * and resume it. Fingerprint walks a folder without following links and records each entry with
 * its inode, so two fingerprints differ when a file was replaced even by equal bytes. The Held
 * printer makes such differences readable in test failures.
 */
#include "tools/packtool/tests/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace tools::testing {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const Held& held) { return out << held.what << " (inode " << held.inode << ")"; }

std::map<std::string, Held> Fingerprint(const fs::path& root) {
    std::map<std::string, Held> found;
    std::error_code ec;
    // lstat is used so a link is recorded as a link rather than as what it points to; an iteration
    // error ends the walk with what was found so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        Held held;
        held.inode = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            held.what = "link to " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            held.what = "folder";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Size and hash stand in for the bytes, so a rewritten copy with equal bytes gets the
            // same text and only the inode tells it from the original.
            held.what = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(bytes));
        }
        found[it->path().lexically_relative(root).string()] = held;
    }
    return found;
}

namespace {

// The file named by a mkstemp pattern, read and removed.
std::string TakeFile(char* name) {
    // Each name is read and then unlinked, so a run leaves no capture file behind.
    std::ifstream in(name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(name);
    return bytes;
}

}  // namespace

ToolRun RunPacktool(const std::vector<std::string>& args, const fs::path& cwd, const ToolLimits& limits) {
    return RunTool("packtool", args, cwd, limits);
}

ToolRun RunTool(const std::string& name, const std::vector<std::string>& args, const fs::path& cwd,
                const ToolLimits& limits) {
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/" + name;
    const std::string holdLibrary = std::string(GRAVELON_BINARY_DIR) + "/test-programs/libhold_at_call.so";
    // The patterns are writable arrays because mkstemp fills in the XXXXXX in place; TakeFile
    // later opens the names it made.
    char errName[] = "/tmp/gravelon-tool-err-XXXXXX", outName[] = "/tmp/gravelon-tool-out-XXXXXX";
    const int errFile = ::mkstemp(errName), outFile = ::mkstemp(outName);
    ToolRun run;
    // Without both capture files no child is started, and the run keeps exitCode -1.
    if (errFile < 0 || outFile < 0) return run;
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // A copy is kept because putenv needs a modifiable buffer in NAME=value form and keeps
    // pointing at it.
    std::string holdAt = limits.holdAt;
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 126 marks a failed setup in the child, apart from 127 for a failed exec.
        if (::chdir(cwd.c_str()) != 0 || ::dup2(errFile, 2) < 0 || ::dup2(outFile, 1) < 0) ::_exit(126);
        rlimit size {};
        ::getrlimit(RLIMIT_FSIZE, &size);
        // The soft limit is capped at the hard one, which setrlimit would otherwise refuse: with
        // fileSize left at RLIM_INFINITY and a hard limit of 1 MB, the soft limit becomes 1 MB.
        size.rlim_cur = limits.fileSize < size.rlim_max ? limits.fileSize : size.rlim_max;
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, limits.fileSizeKills ? SIG_DFL : SIG_IGN);
        if (limits.pendingSignal != 0) {
            // Blocked signals stay pending, and blocked, across exec.
            ::signal(limits.pendingSignal, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, limits.pendingSignal);
            ::sigprocmask(SIG_BLOCK, &one, nullptr);
            ::raise(limits.pendingSignal);
        }
        if (!holdAt.empty()) {
            ::setenv("LD_PRELOAD", holdLibrary.c_str(), 1);
            ::putenv(holdAt.data());
            // In the sanitized build the tool's runtime would refuse to start behind the preloaded
            // library; it only takes the calls the tool makes to the system, so the order is harmless.
            const char* asan = ::getenv("ASAN_OPTIONS");
            // A colon is added only after existing options: unset gives
            // "verify_asan_link_order=0", "detect_leaks=0" gives
            // "detect_leaks=0:verify_asan_link_order=0".
            const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                        "verify_asan_link_order=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        ::execv(tool.c_str(), pointers.data());
        ::_exit(127);
    }
    int status = 0;
    if (child > 0 && !holdAt.empty()) {
        // Stopped where it was held, or gone on to its end without passing there.
        ::waitpid(child, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            run.held = true;
            ::kill(child, limits.signalThere);
            ::kill(child, SIGCONT);
        }
    }
    // A second wait happens only without a hold or after a stop; a child that exited during the
    // first wait is already reaped.
    if (child > 0 && (holdAt.empty() || run.held)) ::waitpid(child, &status, 0);
    ::close(errFile);
    ::close(outFile);
    run.err = TakeFile(errName);
    run.out = TakeFile(outName);
    // When fork failed, status stays 0, so the child check keeps exitCode at -1.
    if (child > 0 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (child > 0 && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace tools::testing
