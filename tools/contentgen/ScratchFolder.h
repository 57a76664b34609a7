#pragma once
// Scratch space of a contentgen run: the default packs while later packs read them, the files the
// world builder hands the editor, the demos' rider scripts and recordings. It all lies in one folder of
// the run's own in the system's temporary folder, "contentgen-PID", which goes when the run ends: at
// its end, on a signal that ends it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE), and, for a run that
// was killed outright, at the start of the next run. Nothing of it ever lies in the output folder, so
// no scratch name can take one of the user's files there.
#include <filesystem>
#include <string>

namespace tools {

// A new folder of its own inside the run's scratch folder, removed with everything in it when the
// object goes; the run's scratch folder is made with the first and removed with the last. For one
// thread at a time.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Why the folder could not be made; empty when it was.
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string error_;
    bool counted_ = false;  // among the folders that keep the run's scratch folder
};

// The run's scratch folder ("contentgen-PID" in the system's temporary folder).
std::filesystem::path RunScratchFolder();

// Removes the scratch folders that runs which have ended left behind (killed outright, they could not
// remove them): only those that are provably a contentgen run's, named "contentgen-PID", a folder
// (not a link) owned by this user, whose process is no longer running.
void ClearEndedRunsScratch();

}  // namespace tools
