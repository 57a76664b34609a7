#include "platform/fs/FreeName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace plat {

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
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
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
