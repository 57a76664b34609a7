/*
 * Keeps registry-style keys and typed binary values in one line-based text file: a header line, K
 * lines for keys, V lines for the values of the key before them, and a closing END line.
 * ParseRegistryText and FormatRegistryText convert between that text and RegistryData, escaping
 * paths and names with %xx so that fields can split on single spaces. Key paths compare
 * case-insensitively by their non-empty components. Each RegistryStore operation takes an flock on
 * a lock file beside the store and loads the whole file. Reads work on that copy, while writes go
 * through Modify, which holds an exclusive lock across load, change and save. A store that does
 * not parse is read as empty and is moved aside under a numbered name before the next write.
 */
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bytes/AsciiCase.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FreeName.h"
#include "platform/fs/LinkedFile.h"
#include "platform/sys/Env.h"

namespace plat {
namespace {

// The first line must equal this exactly; otherwise the file is not taken as a store.
constexpr std::string_view kHeader = "GRAVELON-REGISTRY 1";
constexpr std::string_view kEnd = "END";
// A store is a handful of settings; anything far larger is not one of ours.
constexpr size_t kMaxStoreBytes = 64u << 20;

// Key paths compare by their components: "A\\\\B\\" equals "a\\b". Tidy keeps the letters' case
// and only drops empty components; canonical also folds the case.
std::string JoinKeyComponents(std::string_view path, bool foldCase) {
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            for (char c : part) out += foldCase ? AsciiLower(c) : c;
        }
        pos = end + 1;
    }
    return out;
}

std::string CanonicalKey(std::string_view path) { return JoinKeyComponents(path, true); }
std::string TidyKey(std::string_view path) { return JoinKeyComponents(path, false); }

const char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every byte outside '!'..'~', and '%' itself, becomes %xx, so a space in a name turns into "%20"
// and can never split a field.
std::string Escape(std::string_view text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < '!' || c > '~' || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A '%' needs two more characters after it; a trailing "%" or "%2" fails instead of
            // reading past the end.
            if (i + 2 >= text.size()) return false;
            int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c < '!' || c > '~') {
            return false;
        } else {
            out += text[i];
        }
    }
    return true;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    // "-" stands for empty data, the form FormatRegistryText writes, because an empty field could
    // not be told apart from a missing one.
    if (text == "-") return true;
    if (text.empty() || text.size() % 2 != 0) return false;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool ParseType(std::string_view text, uint32_t& type) {
    // At most 10 digits, accumulated in 64 bits so they cannot wrap; 4294967295 is accepted and
    // 4294967296 is refused.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    type = static_cast<uint32_t>(v);
    return true;
}

// Splits "a b c" on single spaces.
std::vector<std::string_view> Fields(std::string_view line) {
    // Always returns at least one field, so f[0] exists even for an empty line; two spaces in a
    // row give an empty field.
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (true) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) {
            out.push_back(line.substr(pos));
            return out;
        }
        out.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
}

RegValue* FindValue(RegKey& key, std::string_view name) {
    // Value names match without regard to ASCII case, and the first match is returned.
    for (RegValue& v : key.values)
        if (EqualNoCase(v.name, name)) return &v;
    return nullptr;
}

// Holds an flock on "<store>.lock" for one operation; the lock file itself is left in place. A
// symbolic link at the lock's name is never followed (the lock would be made or held wherever it
// points): the operation is refused, *why saying so.
class StoreLock {
public:
    StoreLock(const std::string& store, bool exclusive, std::string* why) {
        const std::string path = store + ".lock";
        // O_NOFOLLOW makes open fail with ELOOP on a symbolic link; the lstat then confirms it
        // really is one before refusing.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd_ < 0 && errno == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            refused_ = true;
            *why = "the registry store's lock " + path + " is a symbolic link; it is not followed (remove it to use the store)";
        }
        // Only a link at the name sets refused_; other open failures leave fd_ at -1, and the
        // operation goes on without a lock.
        if (fd_ >= 0) {
            // flock is retried when a signal interrupts the wait.
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        // Closing the descriptor releases the flock, so the lock lasts exactly as long as this
        // object.
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool Refused() const { return refused_; }

private:
    int fd_ = -1;
    bool refused_ = false;
};

bool MakeParentFolders(const std::string& file) {
    // The search starts at index 1 so an absolute path does not try to create "" for its leading
    // slash; each prefix up to a slash is created, and an existing folder is fine.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        std::string level = file.substr(0, slash);
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

// Joins root and subKey with a backslash and tidies the result: "HKCU" and "Software\\\\X\\" give
// "HKCU\\Software\\X".
std::string RegKeyPath(std::string_view root, std::string_view subKey) {
    std::string out(root);
    if (!subKey.empty()) {
        out += '\\';
        out.append(subKey);
    }
    return TidyKey(out);
}

RegKey* RegistryData::FindKey(std::string_view path) {
    // Each key's path is folded again on every call, so a lookup is linear in the number of keys.
    std::string want = CanonicalKey(path);
    for (RegKey& k : keys)
        if (CanonicalKey(k.path) == want) return &k;
    return nullptr;
}

RegKey& RegistryData::FindOrAddKey(std::string_view path) {
    if (RegKey* k = FindKey(path)) return *k;
    // A new key keeps the letters' case of the first path that named it; later lookups in another
    // case find this same entry.
    keys.push_back(RegKey{TidyKey(path), {}});
    return keys.back();
}

bool ParseRegistryText(std::string_view text, RegistryData& data, std::string& error) {
    data.keys.clear();
    // Clearing on failure ensures a refused text never leaves half its keys in data.
    auto fail = [&](size_t lineNo, const char* why) {
        data.keys.clear();
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t pos = 0, lineNo = 0;
    bool sawHeader = false, sawEnd = false;
    RegKey* current = nullptr;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A missing final newline counts as a cut-short file, just like a missing END.
        if (end == std::string_view::npos) return fail(lineNo + 1, "last line is not ended");
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Any line after END, even an empty one, is refused.
        if (sawEnd) return fail(lineNo, "text after END");
        if (!sawHeader) {
            if (line != kHeader) return fail(lineNo, "not a registry store");
            sawHeader = true;
            continue;
        }
        if (line == kEnd) {
            sawEnd = true;
            continue;
        }
        std::vector<std::string_view> f = Fields(line);
        if (f[0] == "K" && f.size() == 2) {
            std::string path;
            // A path made only of backslashes folds to "" and is refused.
            if (!Unescape(f[1], path) || CanonicalKey(path).empty()) return fail(lineNo, "bad key path");
            // Duplicate keys are found by canonical path, so "A" followed by "a" is refused too.
            if (data.FindKey(path)) return fail(lineNo, "key written twice");
            current = &data.FindOrAddKey(path);
        } else if (f[0] == "V" && f.size() == 4) {
            // A V line belongs to the nearest K line above it; one before any K line has no key.
            if (!current) return fail(lineNo, "value outside a key");
            RegValue v;
            if (!ParseType(f[1], v.type)) return fail(lineNo, "bad value type");
            // The name field has to start with '=', which lets an empty value name be written as a
            // bare "=".
            if (f[2].empty() || f[2][0] != '=' || !Unescape(f[2].substr(1), v.name))
                return fail(lineNo, "bad value name");
            if (!ParseHex(f[3], v.data)) return fail(lineNo, "bad value data");
            // As with keys, a second value whose name differs only in ASCII case is refused.
            if (FindValue(*current, v.name)) return fail(lineNo, "value written twice");
            current->values.push_back(std::move(v));
        } else {
            return fail(lineNo, "unknown line");
        }
    }
    if (!sawHeader) return fail(1, "empty file");
    if (!sawEnd) return fail(lineNo, "END missing (file cut short)");
    error.clear();
    return true;
}

std::string FormatRegistryText(const RegistryData& data) {
    std::string out(kHeader);
    out += '\n';
    for (const RegKey& k : data.keys) {
        out += "K " + Escape(k.path) + '\n';
        for (const RegValue& v : k.values) {
            // The type is written in decimal and the data as lowercase hex, the forms ParseType
            // and ParseHex read back.
            out += "V " + std::to_string(v.type) + " =" + Escape(v.name) + ' ';
            if (v.data.empty()) out += '-';
            for (uint8_t b : v.data) {
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            out += '\n';
        }
    }
    out += kEnd;
    out += '\n';
    return out;
}

RegistryStore::RegistryStore(std::string file) : file_(std::move(file)) {}

std::string RegistryStore::DefaultFile() {
    // The configured override wins; after it comes XDG_CONFIG_HOME, but only as an absolute path,
    // then HOME.
    if (Env().registryFile) return *Env().registryFile;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/halvex/registry";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/halvex/registry";
    return "/tmp/halvex-registry";  // no home at all: somewhere writable rather than nowhere
}

RegistryStore RegistryStore::Default() { return RegistryStore(DefaultFile()); }

RegistryStore::LoadResult RegistryStore::Load(RegistryData& data) {
    data.keys.clear();
    FILE* f = std::fopen(file_.c_str(), "rb");
    if (!f) {
        // A store that does not exist yet is not an error: data stays empty and lastError_ is left
        // as it was.
        if (errno == ENOENT) return LoadResult::Missing;
        lastError_ = "cannot read the registry store " + file_ + ": " + std::strerror(errno);
        return LoadResult::IoError;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    bool tooBig = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        // Reading stops once the text passes 64 MiB, so an oversized file is never held whole.
        if (text.size() > kMaxStoreBytes) {
            tooBig = true;
            break;
        }
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        lastError_ = "cannot read the registry store " + file_;
        return LoadResult::IoError;
    }
    // Set beforehand because an oversized text skips the parse, and this message then stands in
    // for the parser's reason.
    std::string why = "too large";
    if (tooBig || !ParseRegistryText(text, data, why)) {
        lastError_ = "the registry store " + file_ + " is damaged (" + why + "); it is read as empty";
        std::fprintf(stderr, "%s\n", lastError_.c_str());
        // On Damaged, data is empty, either from the clear at the top or from the parser's own
        // failure path.
        return LoadResult::Damaged;
    }
    return LoadResult::Ok;
}

bool RegistryStore::Save(const RegistryData& data, const std::string& file) {
    // Folders are made for file_ even when file names a link's target.
    if (!MakeParentFolders(file_)) {
        lastError_ = "cannot create the folder of the registry store " + file_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = FormatRegistryText(data);
    // A new temporary of its own beside the store takes the store's name once it is whole on the disk.
    std::string cause;
    if (!ReplaceFileWith(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &cause)) {
        lastError_ = "cannot write the registry store " + file_ + ": " + cause;
        return false;
    }
    return true;
}

template <class Change>
RegStatus RegistryStore::Modify(Change change) {
    // The folder must exist before StoreLock can create the lock file beside the store.
    if (!MakeParentFolders(file_)) {
        lastError_ = "cannot create the folder of the registry store " + file_ + ": " + std::strerror(errno);
        return RegStatus::IoError;
    }
    // The exclusive lock spans load, change and save, so two writers that both take it cannot lose
    // each other's changes.
    StoreLock lock(file_, true, &lastError_);
    if (lock.Refused()) return RegStatus::IoError;
    RegistryData data;
    // Normally the store's own name; it is redirected only when a damaged store turns out to be
    // reached through a link.
    std::string written = file_;
    LoadResult loaded = Load(data);
    if (loaded == LoadResult::IoError) return RegStatus::IoError;
    if (loaded == LoadResult::Damaged) {
        // The damaged file itself is kept (the one a link at the store's name names, beside it, the new
        // store then written in its place so that the link stays), numbered, so that a store damaged
        // again never takes the place of the copy kept before.
        std::string cause;
        if (std::string linked = LinkedFile(file_, &cause); !linked.empty()) written = std::move(linked);
        // The damaged file is renamed rather than deleted; when this fails nothing is written and
        // the operation reports an I/O error.
        const std::string aside = MoveAsideNumbered(written, ".damaged-");
        if (aside.empty()) {
            lastError_ = "the registry store " + file_ + " is damaged and cannot be moved aside: " +
                         std::strerror(errno);
            return RegStatus::IoError;
        }
        std::fprintf(stderr, "the damaged registry store was kept as %s; a new one is written\n", aside.c_str());
    }
    // Missing and Damaged both give the change an empty data set to work on.
    RegStatus status = change(data);
    // A change that reports any status other than Ok leaves the file untouched.
    if (status != RegStatus::Ok) return status;
    if (!Save(data, written)) return RegStatus::IoError;
    lastError_.clear();
    return RegStatus::Ok;
}

RegStatus RegistryStore::CreateKey(std::string_view keyPath) {
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    {
        // Most opens find the key already there: no write then.
        StoreLock lock(file_, false, &lastError_);
        if (lock.Refused()) return RegStatus::IoError;
        RegistryData data;
        if (Load(data) == LoadResult::Ok && data.FindKey(keyPath)) {
            lastError_.clear();
            return RegStatus::Ok;
        }
    }
    return Modify([&](RegistryData& data) {
        // A key added by another process between the two locks is found here, so no duplicate is
        // written.
        data.FindOrAddKey(keyPath);
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::OpenKey(std::string_view keyPath) {
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    StoreLock lock(file_, false, &lastError_);
    if (lock.Refused()) return RegStatus::IoError;
    RegistryData data;
    // A damaged store reads as empty, so the key is then NotFound rather than an error.
    if (Load(data) == LoadResult::IoError) return RegStatus::IoError;
    return data.FindKey(keyPath) ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus RegistryStore::QueryValue(std::string_view keyPath, std::string_view name, RegValue& out) {
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    StoreLock lock(file_, false, &lastError_);
    if (lock.Refused()) return RegStatus::IoError;
    RegistryData data;
    if (Load(data) == LoadResult::IoError) return RegStatus::IoError;
    RegKey* key = data.FindKey(keyPath);
    // Both the key path and the value name match case-insensitively.
    RegValue* value = key ? FindValue(*key, name) : nullptr;
    if (!value) return RegStatus::NotFound;
    out = *value;
    return RegStatus::Ok;
}

RegStatus RegistryStore::SetValue(std::string_view keyPath, std::string_view name, uint32_t type,
                                  std::span<const uint8_t> bytes) {
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    return Modify([&](RegistryData& data) {
        RegKey& key = data.FindOrAddKey(keyPath);
        RegValue* value = FindValue(key, name);
        if (!value) {
            // A new value keeps the caller's spelling of the name; an existing one keeps its
            // stored spelling, and only its type and data are replaced.
            key.values.push_back(RegValue{std::string(name), type, {}});
            value = &key.values.back();
        }
        value->type = type;
        value->data.assign(bytes.begin(), bytes.end());
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::DeleteValue(std::string_view keyPath, std::string_view name) {
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    return Modify([&](RegistryData& data) {
        RegKey* key = data.FindKey(keyPath);
        if (!key) return RegStatus::NotFound;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            // Only the first match is removed, which is enough because the parser never lets two
            // equal names into one key.
            if (EqualNoCase(it->name, name)) {
                key->values.erase(it);
                return RegStatus::Ok;
            }
        }
        return RegStatus::NotFound;
    });
}

namespace {
// The name of the immediate sub-key of parent on the way to path, or "" when path is not below parent.
std::string ChildName(const std::string& parent, const std::string& tidyPath) {
    // parent is already canonical, and folding changes one character for one character, so
    // positions in canonical also hold in tidyPath. For parent "a" and "A\\B\\C", the check passes
    // at index 1 and the name returned is "B" in its stored case.
    const std::string canonical = CanonicalKey(tidyPath);
    if (canonical.size() <= parent.size() + 1 || canonical.compare(0, parent.size(), parent) != 0 ||
        canonical[parent.size()] != '\\')
        return "";
    const size_t start = parent.size() + 1;
    const size_t end = tidyPath.find('\\', start);
    return tidyPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

RegStatus RegistryStore::ListSubKeys(std::string_view keyPath, std::vector<std::string>& names) {
    names.clear();
    const std::string parent = CanonicalKey(keyPath);
    if (parent.empty()) return RegStatus::BadArgument;
    StoreLock lock(file_, false, &lastError_);
    if (lock.Refused()) return RegStatus::IoError;
    RegistryData data;
    if (Load(data) == LoadResult::IoError) return RegStatus::IoError;
    // A key also counts as present when it has no entry of its own but a key below it exists.
    bool found = data.FindKey(keyPath) != nullptr;
    for (const RegKey& key : data.keys) {
        const std::string name = ChildName(parent, TidyKey(key.path));
        if (name.empty()) continue;
        found = true;
        bool seen = false;
        // Names are compared without regard to case, so "B" from "a\\B\\x" and "b" from "a\\b" are
        // listed once, under the first spelling met.
        for (const std::string& n : names) seen = seen || EqualNoCase(n, name);
        if (!seen) names.push_back(name);
    }
    return found ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus RegistryStore::ListValues(std::string_view keyPath, std::vector<RegValue>& values) {
    values.clear();
    if (CanonicalKey(keyPath).empty()) return RegStatus::BadArgument;
    StoreLock lock(file_, false, &lastError_);
    if (lock.Refused()) return RegStatus::IoError;
    RegistryData data;
    if (Load(data) == LoadResult::IoError) return RegStatus::IoError;
    const RegKey* key = data.FindKey(keyPath);
    if (!key) return RegStatus::NotFound;
    // The values are copied in stored order, so changes to the result never reach the store.
    values = key->values;
    return RegStatus::Ok;
}

RegStatus RegistryStore::DeleteKey(std::string_view keyPath) {
    const std::string canonical = CanonicalKey(keyPath);
    if (canonical.empty()) return RegStatus::BadArgument;
    return Modify([&](RegistryData& data) {
        // A key that still has keys below it is refused with BadArgument and the file is not
        // rewritten; only the exact key and its values are removed.
        for (const RegKey& key : data.keys)
            if (!ChildName(canonical, TidyKey(key.path)).empty()) return RegStatus::BadArgument;
        for (auto it = data.keys.begin(); it != data.keys.end(); ++it) {
            if (CanonicalKey(it->path) == canonical) {
                data.keys.erase(it);
                return RegStatus::Ok;
            }
        }
        return RegStatus::NotFound;
    });
}

}  // namespace plat
