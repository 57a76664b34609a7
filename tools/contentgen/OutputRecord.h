#pragma once
// What contentgen last wrote into an output folder, so that a later run can tell its own files from
// files a user changed since (a world edited in QV, a track pack made again with packtool): the record
// "contentgen.record" beside the output holds each file's size and SHA-256 as written.
//
// A file about to be replaced whose bytes differ from the record (or that the record does not know)
// is the user's: it is moved aside under a name of its own ("redvalley.wld.edited-1"), which is said
// on the log before it is moved, and the default is written. A file the record knows is replaced as it
// stands. The record keeps the copy moved aside too (under its own name, with the user's bytes), so
// that every later run names it again while it is there: a run killed after the move still leaves the
// user told where the file went.
//
// The record is text, one line per file: 64 hex digits of SHA-256, a space, the size in bytes, a
// space, the file's name relative to the output folder with '/' between folders. A line that does not
// read so is left out: its file then counts as the user's, which keeps it rather than losing it.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kOutputRecordName = "contentgen.record";

struct RecordedFile {
    uint64_t size = 0;
    std::string sha256;  // 64 lowercase hex digits
    bool operator==(const RecordedFile&) const = default;
};

// The size and hash of bytes as the record keeps them.
RecordedFile RecordOf(const std::vector<uint8_t>& bytes);

// The record's lines read from text; lines that are damaged are skipped.
std::map<std::string, RecordedFile> ParseOutputRecord(const std::string& text);
std::string FormatOutputRecord(const std::map<std::string, RecordedFile>& files);

class OutputRecord {
public:
    // Reads outDir's record; a missing or unreadable one is empty.
    explicit OutputRecord(std::filesystem::path outDir);

    // Puts the generator's bytes at name (relative to the output folder, '/' between folders): left
    // alone when the file already holds them; else an existing file that is not what this record
    // last wrote is moved aside first and said on log. The record is saved after every change, so an
    // interrupted run leaves it true. False (with *error) when the file cannot be moved aside or
    // written; the user's file is then where it was.
    // *unchanged (when given) says whether the file already held the bytes.
    bool Place(const std::string& name, const std::vector<uint8_t>& bytes, std::ostream& log, std::string* error,
               bool* unchanged = nullptr);

    // Names on log each copy of a user's file that an earlier run kept aside and that is still there;
    // one that is gone (moved or deleted by the user) is forgotten.
    void TellKeptCopies(std::ostream& log);

    // Whether the file at name holds what this record says was last written there (false for a file
    // the record does not know).
    bool HoldsWhatWasWritten(const std::string& name) const;

    const std::map<std::string, RecordedFile>& Files() const { return files_; }
    // For tests: the record as if another generator had written these bytes.
    void Remember(const std::string& name, const std::vector<uint8_t>& bytes);
    bool Save(std::string* error) const;

private:
    std::filesystem::path outDir_;
    std::map<std::string, RecordedFile> files_;
};

}  // namespace tools
