#include "platform/fs/FolderMove.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/Paths.h"

namespace plat {
namespace {

std::string Join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

bool ReadAll(int fd, std::string* out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The whole file, or false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ReadAll(fd, bytes);
    close(fd);
    return ok;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Gives `from` the name `to` unless `to` exists; both on one file system. errno tells a failure.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses a taken name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// Copies `bytes` to a temporary file in the destination's folder, synced, then gives it the name.
bool PlaceCopy(const std::string& bytes, const std::string& target, std::string* why) {
    const std::string temp = target + ".moving";
    // The temporary name is this mover's own: one left by an interrupted move is replaced.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = std::string("cannot write ") + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        *why = std::string("cannot write ") + temp + ": " + std::strerror(written ? errno : writeError);
        unlink(temp.c_str());
        return false;
    }
    if (!RenameNoReplace(temp, target)) {
        *why = std::string("cannot name ") + target + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

FolderMoveReport MoveFolderFiles(const std::string& from, const std::string& to,
                                 const std::function<bool(std::string_view name)>& stay) {
    FolderMoveReport report;
    DIR* dir = opendir(from.c_str());
    if (!dir) return report;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (lstat(Join(from, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (stay && stay(name)) continue;
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (!names.empty() && !CreateFolder(to)) {
        for (const std::string& name : names) report.kept.push_back(name + ": the folder " + to + " cannot be made");
        return report;
    }
    for (const std::string& name : names) {
        const std::string source = Join(from, name);
        const std::string target = Join(to, name);
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0) {
            std::string old, now;
            if (S_ISREG(st.st_mode) && ReadFileBytes(source, &old) && ReadFileBytes(target, &now) && old == now) {
                unlink(source.c_str());
                report.moved.push_back(name);
            } else {
                report.kept.push_back(name + ": " + target + " already holds another file");
            }
            continue;
        }
        if (RenameNoReplace(source, target)) {
            SyncFolder(to);
            report.moved.push_back(name);
            continue;
        }
        if (errno == EEXIST) {
            report.kept.push_back(name + ": " + target + " already holds another file");
            continue;
        }
        if (errno != EXDEV) {
            report.kept.push_back(name + ": " + std::strerror(errno));
            continue;
        }
        std::string bytes, why;
        if (!ReadFileBytes(source, &bytes)) {
            report.kept.push_back(name + ": cannot be read: " + std::strerror(errno));
            continue;
        }
        if (!PlaceCopy(bytes, target, &why)) {
            report.kept.push_back(name + ": " + why);
            continue;
        }
        SyncFolder(to);
        unlink(source.c_str());
        report.moved.push_back(name);
    }
    // Only an empty folder goes; anything left in it keeps it.
    rmdir(from.c_str());
    return report;
}

}  // namespace plat
