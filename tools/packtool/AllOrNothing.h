#pragma once
// Files written together or not at all, for an extract that must leave its folder as it was when any
// file fails. Each file is first made ready beside its target (its missing folders made, its bytes on
// the disk in a temporary of its own, a file standing there kept aside under a second name); only when
// all are ready are they committed, each by a rename. Should a commit fail part way, the files already
// committed are undone: a replaced file is put back (the very same file), a new one removed, and the
// folders made for them removed. A signal to end that comes meanwhile undoes them the same way, up
// to the last rename: from then on the files are whole, and the signal ends nothing.
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FileReplace.h"

namespace tools {

// The signals that end a run from outside (SIGINT, SIGTERM, SIGHUP), held back while one lives, so that
// none cuts a step of the writing in half: the writer looks for one between its steps and undoes what
// it did. One the program was started ignoring (nohup) stays ignored.
class HeldEndingSignals {
public:
    HeldEndingSignals();
    // Lets the signals through again (one still held back is then delivered), unless they were held
    // before (HoldEndingSignalsToTheEnd).
    ~HeldEndingSignals();
    HeldEndingSignals(const HeldEndingSignals&) = delete;
    HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;

    // The number of a signal that came (taken, so that it ends nothing by itself), 0 while none did.
    // Once one came, every later look, through any holder, gives it.
    int Came();

private:
    sigset_t held_{};
    sigset_t previous_{};
};

// Holds the ending signals from this call until the program ends, for a program that must say how
// every run ended and what it left: called as its first step, no such signal ends it without a word
// (it looks for one with EndingSignalCame between its steps), and one that comes once its work is
// done whole ends nothing. A signal that comes while the program is being loaded, before this call,
// still ends it silently; it has touched nothing by then.
void HoldEndingSignalsToTheEnd();
// The ending signal that came while held (taken), 0 while none did (always, where none were held).
int EndingSignalCame();

// "SIGINT", "SIGTERM" or "SIGHUP" ("signal N" for another).
std::string SignalName(int signal);

class AllOrNothingFiles {
public:
    // A target that is a symbolic link: the file it names is written (and kept aside, and put back),
    // or, with ReplaceTheLink, the link itself is replaced (and put back).
    explicit AllOrNothingFiles(plat::AtALink atALink = plat::AtALink::WriteWhatItNames) : atALink_(atALink) {}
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

    // While the files are made ready and committed, an ending signal (HeldEndingSignals) is seen between
    // the steps: MakeFolder, Add and Commit then fail with *error "ended by SIGINT" (the signal's name),
    // and every file is as it was before. One that comes after the last rename of Commit is not seen:
    // the files are whole. The signal's number, 0 while none came; the program then ends with
    // 128 + that number.
    int EndedBySignal() const { return endedBy_; }

    // Makes folder and those of its folders that are missing, noting each, so that a failure or a
    // signal removes them again. False with *error.
    bool MakeFolder(const std::string& folder, std::string* error);

private:
    struct File {
        std::unique_ptr<plat::FileReplacement> replacement;
        std::string aside;  // the file that stood at the target, under a second name; empty when none
        bool committed = false;
    };
    // Undoes every file and folder; the targets that could not be put back, with where their file is.
    std::string Undo();
    // True (with *error) once an ending signal came.
    bool SignalCame(std::string* error);

    plat::AtALink atALink_;
    std::vector<File> files_;
    std::vector<std::string> madeFolders_;  // in the order made, a folder before those inside it
    bool done_ = false;
    HeldEndingSignals signals_;
    int endedBy_ = 0;
};

}  // namespace tools
