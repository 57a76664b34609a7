#include "platform/fs/FolderMove.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/FileReplace.h"
#include "platform/fs/FreeName.h"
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

// The whole file, or false when it cannot be read; with its mode and times in *st when asked. A link
// that came to the name meanwhile is not followed.
bool ReadFileBytes(const std::string& path, std::string* bytes, struct stat* st = nullptr) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ReadAll(fd, bytes) && (!st || fstat(fd, st) == 0);
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Copies `bytes` to a new temporary file of its own in the destination's folder (never a file or link
// that stands there, whatever its name) with the source's mode and times, synced, then gives it the
// name unless that name was taken meanwhile.
bool PlaceCopy(const std::string& bytes, const struct stat& source, const std::string& target, std::string* why) {
    FileReplacement copy(target);
    if (!copy.Begin() || !copy.KeepModeAndTimesOf(source) || !copy.Write(bytes.data(), bytes.size())) {
        *why = "cannot write " + target + ": " + copy.Cause();
        return false;
    }
    if (!copy.CommitUnlessTaken()) {
        const bool taken = copy.Cause() == std::strerror(EEXIST);
        *why = taken ? target + " already holds another file" : "cannot name " + target + ": " + copy.Cause();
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
        if (RenameToFreeName(source, target)) {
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
        struct stat kept {};
        if (!ReadFileBytes(source, &bytes, &kept)) {
            report.kept.push_back(name + ": cannot be read: " + std::strerror(errno));
            continue;
        }
        if (!PlaceCopy(bytes, kept, target, &why)) {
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
