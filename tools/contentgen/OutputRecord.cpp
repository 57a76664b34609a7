/*
 * Records the size and SHA-256 of each file contentgen places in an output folder, and uses that
 * record to tell its own files from ones the user changed. The constructor loads the record, and
 * Place writes a file after comparing the disk with the new bytes and the record. Place moves a
 * differing file aside, and the record is saved after every change. TellKeptCopies reports, on
 * later runs, the copies that were moved aside and forgets the ones that are gone.
 */
#include "tools/contentgen/OutputRecord.h"

#include <cryptopp/sha.h>
#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

#include "platform/fs/FreeName.h"
#include "tools/packtool/PackWriter.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// Two lowercase digits per byte, high nibble first: 0xA7 gives "a7", so the 32-byte digest becomes
// the 64 digits ParseOutputRecord requires.
std::string Hex(const CryptoPP::byte* digest, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

// The record of the file on disk, read in pieces (the packs run to tens of megabytes); false when it
// cannot be read.
bool RecordOfFile(const fs::path& path, RecordedFile* record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    CryptoPP::SHA256 hash;
    std::vector<char> buffer(1 << 20);
    uint64_t size = 0;
    // The last short read sets eof, but gcount still holds its bytes, so they are hashed before
    // the loop ends; only bad() marks a real read error.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        hash.Update(reinterpret_cast<const CryptoPP::byte*>(buffer.data()), static_cast<size_t>(got));
        size += static_cast<uint64_t>(got);
    }
    if (in.bad()) return false;
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    hash.Final(digest);
    record->size = size;
    record->sha256 = Hex(digest, sizeof digest);
    return true;
}

bool SameFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // Comparing sizes first avoids reading a large file whose length already differs; a missing or
    // non-regular path counts as not the same.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && old == bytes;
}

constexpr const char* kAsideMark = ".edited-";

// The name a kept copy was moved aside from ("Tracks.dat" for "Tracks.dat.edited-1"), or empty for a
// name that is no kept copy's.
std::string KeptFrom(const std::string& name) {
    std::string from;
    return plat::NumberedCopyOf(name, kAsideMark, &from) ? from : std::string();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Same size and digest form as RecordOfFile, so a record of memory and one of a file compare with
// ==.
RecordedFile RecordOf(const std::vector<uint8_t>& bytes) {
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    CryptoPP::SHA256().CalculateDigest(digest, bytes.data(), bytes.size());
    return RecordedFile{bytes.size(), Hex(digest, sizeof digest)};
}

std::map<std::string, RecordedFile> ParseOutputRecord(const std::string& text) {
    std::map<std::string, RecordedFile> files;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // HASH SIZE NAME
        if (line.size() < 64 + 1 + 1 + 1 + 1 || line[64] != ' ') continue;
        RecordedFile file;
        file.sha256 = line.substr(0, 64);
        bool hex = true;
        // Only lowercase digits pass, so a line with uppercase hex is dropped and its file later
        // counts as the user's.
        for (char c : file.sha256) hex = hex && IsHexDigit(c);
        if (!hex) continue;
        const char* first = line.data() + 65;
        const char* last = line.data() + line.size();
        const auto [after, problem] = std::from_chars(first, last, file.size);
        // The size needs at least one digit, then a space and a non-empty name; an overflowing
        // size fails from_chars and the line is skipped. For example, "<64 digits> 12
        // EditorWorlds/a.wld" gives size 12 and that name.
        if (problem != std::errc() || after == first || after == last || *after != ' ' || after + 1 == last) continue;
        const std::string name(after + 1, last);
        if (name.find('\r') != std::string::npos) continue;  // no file of ours has one
        // With a name listed twice, the later line wins.
        files[name] = file;
    }
    return files;
}

std::string FormatOutputRecord(const std::map<std::string, RecordedFile>& files) {
    std::string text;
    // The map is sorted by name, so the same files always give the same text.
    for (const auto& [name, file] : files) text += file.sha256 + " " + std::to_string(file.size) + " " + name + "\n";
    return text;
}

OutputRecord::OutputRecord(fs::path outDir) : outDir_(std::move(outDir)) {
    std::ifstream in(outDir_ / kOutputRecordName, std::ios::binary);
    // Without a record, files_ stays empty and every existing file counts as the user's in Place.
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files_ = ParseOutputRecord(text);
}

bool OutputRecord::HoldsWhatWasWritten(const std::string& name) const {
    const auto known = files_.find(name);
    if (known == files_.end()) return false;
    const fs::path path = outDir_ / name;
    std::error_code ec;
    // The size check skips hashing a file whose length already differs.
    if (fs::file_size(path, ec) != known->second.size || ec) return false;
    RecordedFile onDisk;
    return RecordOfFile(path, &onDisk) && onDisk == known->second;
}

void OutputRecord::Remember(const std::string& name, const std::vector<uint8_t>& bytes) { files_[name] = RecordOf(bytes); }

bool OutputRecord::Save(std::string* error) const {
    const std::string text = FormatOutputRecord(files_);
    return WriteFileAtomically((outDir_ / kOutputRecordName).string(), std::vector<uint8_t>(text.begin(), text.end()),
                               error);
}

void OutputRecord::TellKeptCopies(std::ostream& log) {
    bool forgotten = false;
    for (auto it = files_.begin(); it != files_.end();) {
        // Only names made by moving a file aside give a non-empty origin; other entries are passed
        // over.
        const std::string from = KeptFrom(it->first);
        std::error_code ec;
        if (from.empty()) {
            ++it;
        } else if (fs::exists(fs::symlink_status(outDir_ / it->first, ec))) {
            log << "contentgen: your changed " << (outDir_ / from).string() << " is kept as "
                << (outDir_ / it->first).string() << ", where an earlier run moved it\n";
            ++it;
        } else {
            it = files_.erase(it);
            forgotten = true;
        }
    }
    std::string error;
    // A save failure is ignored here.
    if (forgotten) Save(&error);  // a record that cannot be saved still names a gone copy next time
}

bool OutputRecord::Place(const std::string& name, const std::vector<uint8_t>& bytes, std::ostream& log,
                         std::string* error, bool* unchanged) {
    const fs::path path = outDir_ / name;
    const RecordedFile written = RecordOf(bytes);
    const bool same = SameFileBytes(path, bytes);
    if (unchanged) *unchanged = same;
    // Nothing is written when the bytes already match; the record is only saved if its entry
    // differed. operator[] on an unknown name inserts an empty entry, which never equals written.
    if (same) {
        if (files_[name] == written) return true;
        files_[name] = written;
        return Save(error);
    }
    std::error_code ec;
    fs::path aside;
    std::string asideName;
    // A missing file is simply written, and one matching the record is overwritten; only a regular
    // file that differs is moved aside.
    if (fs::is_regular_file(path, ec) && !HoldsWhatWasWritten(name)) {
        // The user's file: recorded under its new name and said before it moves, so that whenever the
        // run ends from here on, this run and every later one tell where it is.
        RecordedFile kept;
        // An unreadable file gets size 0 and 64 zeros, so its new name is still recorded and
        // reported.
        if (!RecordOfFile(path, &kept)) kept = RecordedFile{0, std::string(64, '0')};  // named all the same
        aside = plat::FreeNumberedName(path.string(), kAsideMark);
        // The record name is the relative name plus the suffix the free name added:
        // "EditorWorlds/a.wld" and ".../EditorWorlds/a.wld.edited-1" give
        // "EditorWorlds/a.wld.edited-1".
        asideName = name + aside.string().substr(path.string().size());
        files_[asideName] = kept;
        // The record is saved before the move, so a run killed after the move still names the
        // copy. If that save fails, nothing is moved.
        if (!Save(error)) {
            files_.erase(asideName);
            return false;
        }
        log << "contentgen: " << path.string() << " differs from what contentgen wrote there last: moving it to "
            << aside.string() << " before the default is written\n"
            << std::flush;
        if (!plat::RenameToFreeName(path.string(), aside.string())) {
            // errno is read at once, before later calls can change it; the second save's error is
            // dropped because *error already says why.
            const std::string why = std::strerror(errno);
            files_.erase(asideName);
            std::string ignored;
            Save(&ignored);
            *error = "cannot move " + path.string() + " aside to " + aside.string() + " (" + why +
                     "); it differs from what contentgen wrote there and is left as it was";
            return false;
        }
    }
    if (!WriteFileAtomically(path.string(), bytes, error)) {
        // The user's file goes back to its place, as the run found it.
        if (!aside.empty() && plat::RenameToFreeName(aside.string(), path.string())) {
            files_.erase(asideName);
            std::string ignored;
            Save(&ignored);
            log << "contentgen: " << path.string() << " is back in its place: the default could not be written\n";
        }
        return false;
    }
    if (!aside.empty())
        log << "contentgen: " << path.string() << " differs from what contentgen wrote there last: kept as "
            << aside.string() << ", and the default written in its place\n";
    files_[name] = written;
    return Save(error);
}

}  // namespace tools
