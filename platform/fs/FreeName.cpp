#include "platform/fs/FreeName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace plat {
namespace {

std::atomic<bool> g_plainRenameOnly{false};
std::atomic<void (*)(const std::string&)> g_beforeNaming{nullptr};

void BeforeNaming(const std::string& to) {
    if (void (*hook)(const std::string&) = g_beforeNaming.load()) hook(to);
}

bool SameEmptyFile(const struct stat& held, const std::string& path) {
    struct stat named {};
    return ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
           named.st_size == 0;
}

// For a file system with neither a no-replace rename nor hard links: the name is first taken by a new
// empty file of our own (an exclusive create never replaces anything), and the plain rename then
// replaces that file only, once it is seen to be still ours and still empty. Whatever came to the
// name first, or was written or renamed there instead of our file, stays.
bool RenameOverOwnPlaceholder(const std::string& from, const std::string& to) {
    const int held = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held < 0) return false;
    BeforeNaming(to);
    struct stat ours {};
    bool renamed = false;
    int error = EEXIST;
    if (::fstat(held, &ours) == 0 && SameEmptyFile(ours, to)) {
        renamed = std::rename(from.c_str(), to.c_str()) == 0;
        error = errno;
        // Not renamed (another file system, a missing source): the empty file of ours goes again.
        if (!renamed && SameEmptyFile(ours, to)) ::unlink(to.c_str());
    }
    ::close(held);
    errno = error;
    return renamed;
}

}  // namespace

void RenameToFreeNameForTests(bool plain, void (*hook)(const std::string& to)) {
    g_plainRenameOnly = plain;
    g_beforeNaming = hook;
}

std::string FreeNumberedName(const std::string& path, const std::string& mark) {
    for (unsigned n = 1;; ++n) {
        const std::string name = path + mark + std::to_string(n);
        // A name that cannot even be looked at (too long) is given back: the move to it says why.
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) return name;
    }
}

unsigned NumberedCopyOf(const std::string& name, const std::string& mark, std::string* from) {
    const size_t at = name.rfind(mark);
    if (mark.empty() || at == std::string::npos || at == 0) return 0;
    const std::string number = name.substr(at + mark.size());
    if (number.empty() || number.size() > 9 || number[0] == '0') return 0;
    unsigned n = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (from) *from = name.substr(0, at);
    return n;
}

bool RenameToFreeName(const std::string& from, const std::string& to) {
    if (g_plainRenameOnly) return RenameOverOwnPlaceholder(from, to);
    BeforeNaming(to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    return RenameOverOwnPlaceholder(from, to);
}

std::string MoveAsideNumbered(const std::string& path, const std::string& mark) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = FreeNumberedName(path, mark);
        if (RenameToFreeName(path, aside)) return aside;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace plat
