#pragma once
// Writing a file so that a slip, a full disk or an interrupted run never costs the previous good one.
// The new bytes go into a temporary file of our own beside the target, made new for this write
// (nothing that already stands under a name, such as a user's file or a symbolic link, ever takes the
// role); only once they are all on the disk does the temporary take the target's name. A target that
// is a symbolic link is written where the link points (the temporary beside that file), so the link
// stays a link; a link that names nothing is refused. Where the
// file system can, the temporary has no name at all until then, so a killed run leaves nothing; where
// it cannot, it is named ".TARGET.PID-XXXXXX.part", and such a leftover of a run that has ended is
// cleared by the next write to the same target.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace plat {

// What a write does with a symbolic link standing at its target: writes the file the link names (what a
// user who made the link expects), or, for a writer whose files must be its own wherever they are
// (keys), replaces the link by a file.
enum class AtALink { WriteWhatItNames, ReplaceTheLink };

class FileReplacement {
public:
    // Does nothing yet: Begin makes the temporary file.
    explicit FileReplacement(std::string target, AtALink atALink = AtALink::WriteWhatItNames);
    // A replacement not committed is abandoned: its temporary goes, the target stays as it was.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary file in the folder of the file written (Written). False with the cause when
    // that file stands but is no regular file (a folder, a device), the target is a link that names
    // nothing ("is a link to X, which does not exist") or the folder takes no new file.
    bool Begin();
    // Appends bytes to the temporary file; false with the cause (for instance a full disk).
    bool Write(const void* data, size_t size);
    // For a file moved here from another file system: the new file takes source's permission bits at
    // once (before any byte is written; set-id bits only from a file of this user's) and its access and
    // modification times once its last byte is written, as a rename would keep them, in place of the
    // replaced file's bits. After Begin; false with the cause.
    bool KeepModeAndTimesOf(const struct stat& source);
    // Puts the bytes on the disk and gives the temporary a name of its own beside the target, closing
    // it; Commit then only gives it the target's name. For a writer that makes many files ready before
    // it commits any (an all-or-nothing extract): no file stays open for each, and what is left to fail
    // at the commit is the rename alone. False with the cause.
    bool Settle();
    // Settles the temporary when that was not done yet, then gives it the name of the file written,
    // replacing the file there (with ReplaceTheLink, a link at the target is replaced, never followed).
    // A file that existed keeps its permission bits. False with the cause, the target as it was.
    bool Commit();
    // As Commit, but only while nothing stands at the target: a file or link that is there (or came
    // there meanwhile) is never replaced or written through. False with the cause ("File exists" when
    // the name is taken).
    bool CommitUnlessTaken();
    // Removes the temporary without touching the target (also what the destructor does).
    void Abandon();

    // The name given, as messages name it.
    const std::string& Target() const { return target_; }
    // The file the commit replaces: the target, or, once begun, the file a link at the target names.
    const std::string& Written() const { return written_; }
    // Why the last step failed, as a clause to follow the target's name: the system's own text
    // ("No space left on device") or ours ("is a folder, not a file").
    const std::string& Cause() const { return cause_; }

    // Tests only: make a named temporary even where the file system offers a nameless one.
    static void ForceNamedTemporaryForTests(bool force);
    // Tests only: hook is called after each Write has put its bytes into the temporary, so that a test
    // can have something come while a file is being written (a signal to end); null for none.
    static void AfterWriteForTests(void (*hook)());

private:
    bool Fail(const std::string& cause);
    bool Named(bool renamed);

    std::string target_;
    AtALink atALink_;
    std::string written_;  // the target, or the file a link at it names
    std::string folder_;   // written_'s folder, where the temporary is made
    std::string namedTemporary_;  // empty while the temporary has no name
    std::string cause_;
    int handle_ = -1;
    bool committed_ = false;
    bool keepSource_ = false;  // the moved source's mode and times, not the replaced file's
    timespec keptTimes_[2] = {};  // access, modification
};

// The whole replacement in one call: Begin, Write, Commit. On false, *cause (when given) holds the
// cause as FileReplacement::Cause gives it.
bool ReplaceFileWith(const std::string& target, std::span<const uint8_t> bytes, std::string* cause = nullptr);

// The name a named temporary for target would start with (".NAME."), for tests and for tools that
// list a folder and leave such files out.
std::string TemporaryNamePrefix(const std::string& target);

// Whether the last part of path is a name FileReplacement gives its temporaries (".NAME.PID-XXXXXX.part"):
// a tool that takes in every file of a folder leaves such files out, another writer's or a leftover.
bool IsTemporaryName(const std::string& path);

// Gives the file standing at target (a symbolic link there as it is, not followed: give it the file a
// replacement writes, FileReplacement::Written, to keep a linked file) a second name of
// our own beside it, named as a temporary is, so that it can be put back after target was replaced:
// renaming that name to target restores the very file. The name is returned; empty, with *cause, when
// no such name can be made (a file system without hard links). Left behind by a run that ended, a
// regular file kept aside is cleared as any leftover is.
std::string KeepAside(const std::string& target, std::string* cause);

// Removes the leftovers of earlier writes to target that ended before committing: regular files of
// ours named as FileReplacement names them, whose writer is no longer running. Begin calls it.
void ClearTemporaryLeftovers(const std::string& target);
// The same for every target in folder: each leftover of an ended writer's, whatever file it was for
// (a writer that clears a whole folder it writes into, such as an extract).
void ClearTemporaryLeftoversIn(const std::string& folder);

}  // namespace plat
