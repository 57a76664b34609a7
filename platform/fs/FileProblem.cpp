#include "platform/fs/FileProblem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

std::string WhyNotAReadableFile(const std::string& path, const std::string& wanted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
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

}  // namespace plat
