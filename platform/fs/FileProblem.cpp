/*
 * Turns file checks into clauses a command-line user can act on. WhyNotAReadableFile stats the
 * path and then really opens it. WhyNotReplaceableBy adds link, type, size and readability checks
 * before it asks isKind. WhyNotOutput first refuses an output that IsSameFile matches to another
 * role file. FileHead reads a file's first bytes for such kind tests.
 */
#include "platform/fs/FileProblem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/fs/LinkedFile.h"

namespace plat {

std::string WhyNotAReadableFile(const std::string& path, const std::string& wanted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means some earlier part of the path is not a folder, so the name does not exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "is a folder, not " + wanted;
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    // Opened for real: permission bits alone do not tell (root, access lists, read-only mounts).
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return std::string("cannot be read: ") + std::strerror(errno);
    ::close(handle);
    return {};
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // One of them is missing (or cannot be looked at): only their resolved names can tell.
    // Made absolute first: a relative name whose first part is missing would stay relative.
    auto resolved = [](const std::string& path, std::error_code& ec) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        // weakly_canonical resolves the existing leading part and keeps the rest as written, so a
        // missing file can still be compared. If absolute() fails, the unresolved path comes back
        // with ec set.
        return ec ? absolute : std::filesystem::weakly_canonical(absolute, ec);
    };
    std::error_code firstError, secondError;
    const std::filesystem::path firstPath = resolved(a, firstError);
    const std::filesystem::path secondPath = resolved(b, secondError);
    return !firstError && !secondError && firstPath == secondPath;
}

std::string WhyNotReplaceableBy(const std::string& path, const std::string& kind,
                                const std::function<bool(const std::string&)>& isKind) {
    std::string linkCause;
    // An empty result from LinkedFile refuses with the cause it filled in, worded to follow "it ".
    if (LinkedFile(path, &linkCause).empty()) return "it " + linkCause;
    struct stat st {};
    // Any stat failure here, once the link has been followed, lets the write go ahead, as when
    // nothing stands at path.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // An empty file is allowed before isKind is ever called.
    if (st.st_size == 0) return {};
    if (const std::string why = WhyNotAReadableFile(path); !why.empty())
        return "it " + why + ", so it cannot be told for " + kind;
    return isKind(path) ? std::string() : "it is not " + kind;
}

std::string WhyNotOutput(const std::string& out, const std::string& kind,
                         const std::function<bool(const std::string&)>& isKind, const std::vector<RoleFile>& others,
                         const std::string& writer) {
    for (const RoleFile& other : others)
        if (!other.path.empty() && IsSameFile(out, other.path))
            return "it is " + other.role + ", " + other.path + " (name another file)";
    const std::string why = WhyNotReplaceableBy(out, kind, isKind);
    // Only the exact "not KIND" refusal gains the writer clause. For example, kind "a demo" with
    // writer "--record" gives "it is not a demo, and --record replaces only a demo".
    if (why == "it is not " + kind) return why + ", and " + writer + " replaces only " + kind;
    return why;
}

std::string FileHead(const std::string& path, size_t count) {
    std::string head(count, '\0');
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return {};
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(handle, head.data() + got, count - got);
        // An interrupted read is retried. End of file or an error stops the loop with what was
        // read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(handle);
    // Cuts the zero-filled buffer down to the bytes actually read, so a short file gives a short
    // result.
    head.resize(got);
    return head;
}

}  // namespace plat
