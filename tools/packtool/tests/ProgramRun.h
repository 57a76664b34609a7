#pragma once
// For tests of the installed packtool program: running it with limits a shell cannot set exactly, and
// taking what a folder holds down to each file's inode, so a test sees a user's file untouched (the
// same bytes in the very same file), not merely rewritten.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tools::testing {

// One entry of a folder: a file by its size and a hash of its bytes, a folder, a link by where it
// points; with its inode.
struct Held {
    std::string what;
    ino_t inode = 0;
    bool operator==(const Held&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Held& held);

// Everything below root (not following links), by path relative to root.
std::map<std::string, Held> Fingerprint(const std::filesystem::path& root);

struct ToolLimits {
    rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE: a write past it fails as on a full disk...
    bool fileSizeKills = false;       // ...or, when true, the program is killed there (an interrupted run)
    // A signal that has come before the program starts, held back until the program lets it through
    // (a Ctrl+C that reaches it while it holds such signals back); 0 for none.
    int pendingSignal = 0;
    // A moment to send a signal at: the program, preloaded with the hold-at-call library, stops itself
    // there ("HOLD_AT_CALL=rename 2": about to make its second rename; "HOLD_AFTER_CALL=rename 2": just
    // after), is sent signalThere and let go on. Empty for none.
    std::string holdAt;
    int signalThere = 0;
};

struct ToolRun {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string err;    // what it said on standard error
    std::string out;    // and on standard output
    bool held = false;  // stopped at limits.holdAt, and sent the signal there
};

// Runs build/bin/packtool with args in the folder cwd.
ToolRun RunPacktool(const std::vector<std::string>& args, const std::filesystem::path& cwd, const ToolLimits& limits = {});
// Runs the program build/bin/<name> the same way.
ToolRun RunTool(const std::string& name, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                const ToolLimits& limits = {});

}  // namespace tools::testing
