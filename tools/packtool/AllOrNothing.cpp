#include "tools/packtool/AllOrNothing.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/packtool/PackWriter.h"

namespace tools {

namespace fs = std::filesystem;

HeldEndingSignals::HeldEndingSignals() {
    sigemptyset(&held_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&held_, signal);
    }
    ::sigprocmask(SIG_BLOCK, &held_, &previous_);
}

HeldEndingSignals::~HeldEndingSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

namespace {
// The signal taken, whichever holder took it: a later holder must not miss one an earlier one took.
int g_came = 0;
}  // namespace

int HeldEndingSignals::Came() {
    if (g_came == 0) {
        const timespec now{0, 0};
        const int taken = ::sigtimedwait(&held_, nullptr, &now);
        if (taken > 0) g_came = taken;
    }
    return g_came;
}

namespace {
// Never destroyed: the signals stay held while the program ends.
HeldEndingSignals* g_heldToTheEnd = nullptr;
}  // namespace

void HoldEndingSignalsToTheEnd() {
    if (!g_heldToTheEnd) g_heldToTheEnd = new HeldEndingSignals();
}

// Where nothing holds them, a signal to end is answered by the system; none is pending to be taken.
int EndingSignalCame() { return g_heldToTheEnd ? g_heldToTheEnd->Came() : g_came; }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

bool AllOrNothingFiles::SignalCame(std::string* error) {
    endedBy_ = signals_.Came();
    if (endedBy_ == 0) return false;
    *error = "ended by " + SignalName(endedBy_);
    return true;
}

AllOrNothingFiles::~AllOrNothingFiles() {
    if (!done_) Undo();
}

bool AllOrNothingFiles::MakeFolder(const std::string& made, std::string* error) {
    if (SignalCame(error)) return false;
    // "keys/" is the folder "keys": its trailing separator would make it a second, empty-named one.
    fs::path start = fs::path(made).lexically_normal();
    if (!start.has_filename() && start.has_relative_path()) start = start.parent_path();
    std::vector<fs::path> missing;
    for (fs::path folder = start; !folder.empty(); folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 || folder == folder.parent_path()) break;
        missing.push_back(folder);
    }
    // One at a time from the outermost, so that each folder made is known and can be removed again.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0777) != 0) {
            *error = "cannot make the folder " + folder->string() + ": " + std::strerror(errno);
            return false;
        }
        madeFolders_.push_back(folder->string());
    }
    return true;
}

bool AllOrNothingFiles::Add(const std::string& target, const std::vector<uint8_t>& bytes, std::string* error) {
    if (SignalCame(error) || !MakeFolder(fs::path(target).parent_path().string(), error)) return false;
    File file;
    file.replacement = std::make_unique<plat::FileReplacement>(target, atALink_);
    plat::FileReplacement& replacement = *file.replacement;
    if (!replacement.Begin() || !replacement.Write(bytes.data(), bytes.size()) || !replacement.Settle()) {
        *error = CannotWrite(target, replacement.Cause());
        return false;
    }
    // The file the commit replaces (the one a link at the target names) is what is kept aside.
    struct stat st {};
    if (::lstat(replacement.Written().c_str(), &st) == 0) {
        std::string cause;
        file.aside = plat::KeepAside(replacement.Written(), &cause);
        if (file.aside.empty()) {
            *error = "cannot keep " + target + " aside to put it back should another file fail: " + cause;
            return false;
        }
    }
    files_.push_back(std::move(file));
    return true;
}

bool AllOrNothingFiles::Commit(std::string* error, std::string* notPutBack) {
    done_ = true;
    for (File& file : files_) {
        // Before the first rename and between two: the files renamed so far are put back.
        if (SignalCame(error)) {
            *notPutBack = Undo();
            return false;
        }
        if (!file.replacement->Commit()) {
            *error = CannotWrite(file.replacement->Target(), file.replacement->Cause());
            *notPutBack = Undo();
            return false;
        }
        file.committed = true;
    }
    // The last rename done, every file is whole: a signal that comes from here on is not looked for,
    // and the run ends as a whole one does.
    for (const File& file : files_)
        if (!file.aside.empty()) ::unlink(file.aside.c_str());
    return true;
}

std::string AllOrNothingFiles::Undo() {
    std::string notBack;
    // Backwards, so that of two files for one target the first one's state is what remains.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
        const std::string& target = file->replacement->Written();
        if (!file->committed) {
            file->replacement->Abandon();
        } else if (file->aside.empty()) {
            ::unlink(target.c_str());
        } else if (::rename(file->aside.c_str(), target.c_str()) != 0) {
            notBack += (notBack.empty() ? "" : "; ") + target + " could not be put back (" + std::strerror(errno) +
                       "): its old file is " + file->aside;
            continue;
        }
        // Renaming a second name of the very file over the target leaves that name: it goes too.
        if (!file->aside.empty()) ::unlink(file->aside.c_str());
    }
    files_.clear();
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) ::rmdir(folder->c_str());
    madeFolders_.clear();
    return notBack;
}

}  // namespace tools
