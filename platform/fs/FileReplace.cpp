#include "platform/fs/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "platform/fs/FreeName.h"
#include "platform/fs/LinkedFile.h"

namespace plat {
namespace {

std::atomic<bool> g_forceNamedTemporary{false};
std::atomic<void (*)()> g_afterWrite{nullptr};

constexpr const char* kTemporarySuffix = ".part";
// Room a named temporary adds to the target's name: the dot before it, the dot after it, up to ten
// digits of process id, "-", six random letters and the suffix.
constexpr size_t kTemporaryExtra = 1 + 1 + 10 + 1 + 6 + 5;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters(6, 'a');
    for (char& c : letters) c = kLetters[pick(generator)];
    return letters;
}

// The process id a leftover's name carries after the prefix ("PID-XXXXXX.part"), or -1 when the rest
// of the name is not one of ours.
long WriterOfLeftover(const std::string& rest) {
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10) return -1;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return -1;
        pid = pid * 10 + (rest[i] - '0');
    }
    const std::string tail = rest.substr(dash + 1);
    if (tail.size() != 6 + std::strlen(kTemporarySuffix) || tail.substr(6) != kTemporarySuffix) return -1;
    for (size_t i = 0; i < 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(tail[i]))) return -1;
    return pid;
}

// The writer of a temporary named name (".NAME.PID-XXXXXX.part"), whose prefix of the given length is
// known to be right; -1 for a name that is not one of ours.
long WriterOfTemporary(const std::string& name, size_t knownPrefix) {
    if (knownPrefix > 0) return WriterOfLeftover(name.substr(knownPrefix));
    if (name.size() < 2 || name[0] != '.') return -1;
    // The writer's number starts after the dot that ends the target's name.
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos) return -1;
    const size_t dot = name.rfind('.', dash);
    return dot != std::string::npos && dot > 0 ? WriterOfLeftover(name.substr(dot + 1)) : -1;
}

// A new name for a temporary of target's, in folder; taken only by an exclusive create or link.
std::string NewTemporaryName(const std::string& folder, const std::string& target) {
    return Joined(folder, TemporaryNamePrefix(target) + std::to_string(::getpid()) + "-" + RandomLetters() +
                              kTemporarySuffix);
}

bool WriterStillRuns(long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::string TemporaryNamePrefix(const std::string& target) {
    std::string base = BaseNameOf(target);
    // Long names are cut so that the temporary's name still fits the file system's limit.
    if (base.size() + kTemporaryExtra > NAME_MAX) base.resize(NAME_MAX - kTemporaryExtra);
    return "." + base + ".";
}

bool IsTemporaryName(const std::string& path) { return WriterOfTemporary(BaseNameOf(path), 0) >= 0; }

namespace {

// Removes from folder the leftovers whose names start with prefix (any of ours when it is empty).
void ClearLeftoversStarting(const std::string& folder, const std::string& prefix) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const long writer = WriterOfTemporary(name, prefix.size());
        if (writer < 0 || writer == ::getpid() || WriterStillRuns(writer)) continue;
        // Only a plain file of this user's goes; a link or someone else's file under such a name stays.
        const std::string path = Joined(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

}  // namespace

void ClearTemporaryLeftovers(const std::string& target) {
    ClearLeftoversStarting(FolderOf(target), TemporaryNamePrefix(target));
}

void ClearTemporaryLeftoversIn(const std::string& folder) { ClearLeftoversStarting(folder, {}); }

void FileReplacement::ForceNamedTemporaryForTests(bool force) { g_forceNamedTemporary = force; }

void FileReplacement::AfterWriteForTests(void (*hook)()) { g_afterWrite = hook; }

FileReplacement::FileReplacement(std::string target, AtALink atALink)
    : target_(std::move(target)), atALink_(atALink), written_(target_), folder_(FolderOf(written_)) {}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(const std::string& cause) {
    cause_ = cause;
    return false;
}

bool FileReplacement::Begin() {
    Abandon();
    committed_ = false;
    keepSource_ = false;
    cause_.clear();
    struct stat st {};
    written_ = target_;
    folder_ = FolderOf(written_);
    if (target_.empty() || target_.back() == '/') return Fail("is a folder, not a file");
    if (atALink_ == AtALink::WriteWhatItNames) {
        // Resolved once, here: the temporary is made beside the linked file, so that the rename that
        // ends the write lands on it, in its own folder and file system.
        std::string cause;
        std::string linked = LinkedFile(target_, &cause);
        if (linked.empty()) return Fail(cause);
        written_ = std::move(linked);
        folder_ = FolderOf(written_);
    }
    if (::stat(written_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail("is a folder, not a file");
        if (!S_ISREG(st.st_mode)) return Fail("is not a regular file");
    }
    ClearTemporaryLeftovers(written_);

    // A nameless temporary where the file system offers one (it gets its name only at Commit, through
    // /proc, so a killed run leaves nothing behind).
    if (!g_forceNamedTemporary && ::access("/proc/self/fd", X_OK) == 0) {
        handle_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (handle_ >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(std::strerror(errno));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewTemporaryName(folder_, written_);
        // Made new, never through a link: whatever stands under that name already is left alone.
        handle_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle_ >= 0) {
            namedTemporary_ = name;
            return true;
        }
        if (errno != EEXIST) return Fail(std::strerror(errno));
    }
    return Fail("no new temporary name could be made beside it");
}

bool FileReplacement::Write(const void* data, size_t size) {
    if (handle_ < 0) return Fail("was not begun");
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(handle_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail(written < 0 ? std::strerror(errno) : "nothing could be written");
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    if (void (*hook)() = g_afterWrite.load()) hook();
    return true;
}

bool FileReplacement::KeepModeAndTimesOf(const struct stat& source) {
    if (handle_ < 0) return Fail("was not begun");
    mode_t mode = source.st_mode & 07777;
    if (source.st_uid != ::geteuid()) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(handle_, mode) != 0) return Fail(std::strerror(errno));
    keptTimes_[0] = source.st_atim;
    keptTimes_[1] = source.st_mtim;
    keepSource_ = true;
    return true;
}

bool FileReplacement::Settle() {
    if (handle_ < 0) return namedTemporary_.empty() ? Fail("was not begun") : true;
    // The replaced file's permission bits carry over (a shared or private file stays so).
    struct stat old {};
    if (!keepSource_ && ::stat(written_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(handle_, old.st_mode & 07777);
    if (keepSource_ && ::futimens(handle_, keptTimes_) != 0) return Fail(std::strerror(errno));
    if (::fsync(handle_) != 0) return Fail(std::strerror(errno));
    if (namedTemporary_.empty()) {
        // The nameless temporary gets a name of its own; rename then replaces the target in one step.
        const std::string self = "/proc/self/fd/" + std::to_string(handle_);
        for (int attempt = 0; attempt < 100 && namedTemporary_.empty(); ++attempt) {
            const std::string name = NewTemporaryName(folder_, written_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                namedTemporary_ = name;
            else if (errno != EEXIST)
                return Fail(std::strerror(errno));
        }
        if (namedTemporary_.empty()) return Fail("no new temporary name could be made beside it");
    }
    const int closed = ::close(handle_);
    handle_ = -1;
    if (closed != 0) return Fail(std::strerror(errno));
    return true;
}

bool FileReplacement::Commit() {
    return Settle() && Named(::rename(namedTemporary_.c_str(), written_.c_str()) == 0);
}

bool FileReplacement::CommitUnlessTaken() {
    // A link that stood at the target when the write began takes the name as much as a file would.
    if (written_ != target_) return Fail(std::strerror(EEXIST));
    return Settle() && Named(RenameToFreeName(namedTemporary_, target_));
}

// The rest of a commit once the temporary was given the target's name (renamed), or why not.
bool FileReplacement::Named(bool renamed) {
    if (!renamed) return Fail(std::strerror(errno));
    namedTemporary_.clear();
    committed_ = true;
    // The rename itself is made durable.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void FileReplacement::Abandon() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    if (!namedTemporary_.empty() && !committed_) ::unlink(namedTemporary_.c_str());
    namedTemporary_.clear();
}

std::string KeepAside(const std::string& target, std::string* cause) {
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewTemporaryName(folder, target);
        // A hard link: the file itself under a second name, a symbolic link taken as it stands.
        if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, name.c_str(), 0) == 0) return name;
        if (errno != EEXIST) {
            if (cause) *cause = std::strerror(errno);
            return {};
        }
    }
    if (cause) *cause = "no new name could be made beside it";
    return {};
}

bool ReplaceFileWith(const std::string& target, std::span<const uint8_t> bytes, std::string* cause) {
    FileReplacement replacement(target);
    const bool ok = replacement.Begin() && replacement.Write(bytes.data(), bytes.size()) && replacement.Commit();
    if (!ok && cause) *cause = replacement.Cause();
    return ok;
}

}  // namespace plat
