#pragma once
// Files written together or not at all, for an extract that must leave its folder as it was when any
// file fails. Each file is first made ready beside its target (its missing folders made, its bytes on
// the disk in a temporary of its own, a file standing there kept aside under a second name); only when
// all are ready are they committed, each by a rename. Should a commit fail part way, the files already
// committed are undone: a replaced file is put back (the very same file), a new one removed, and the
// folders made for them removed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FileReplace.h"

namespace tools {

class AllOrNothingFiles {
public:
    AllOrNothingFiles() = default;
    // What was not committed is undone.
    ~AllOrNothingFiles();
    AllOrNothingFiles(const AllOrNothingFiles&) = delete;
    AllOrNothingFiles& operator=(const AllOrNothingFiles&) = delete;

    // Makes target ready to hold bytes. False with *error ("cannot write PATH: CAUSE"); the files added
    // so far stay ready, to be committed or undone.
    bool Add(const std::string& target, const std::vector<uint8_t>& bytes, std::string* error);
    // Commits every file added. False with *error naming the file and the cause; every target is then
    // as it was before, or, should even that fail, *notPutBack names the targets and where their old
    // files are (empty when all was undone).
    bool Commit(std::string* error, std::string* notPutBack);

private:
    struct File {
        std::unique_ptr<plat::FileReplacement> replacement;
        std::string aside;  // the file that stood at the target, under a second name; empty when none
        bool committed = false;
    };
    // Makes the folders of target that are missing, noting each. False with *error.
    bool MakeFolders(const std::string& target, std::string* error);
    // Undoes every file and folder; the targets that could not be put back, with where their file is.
    std::string Undo();

    std::vector<File> files_;
    std::vector<std::string> madeFolders_;  // in the order made, a folder before those inside it
    bool done_ = false;
};

}  // namespace tools
