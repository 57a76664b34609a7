#pragma once
// A folder's files as a user left them, for tests that prove a program left them alone: each name
// (below the folder too) with its bytes, its inode and, for a link, where it points. Two snapshots
// compared name what is gone, new or changed.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace plat::test {

struct FileState {
    std::string bytes;
    ino_t inode = 0;
    std::string linkTarget;
    bool operator==(const FileState&) const = default;
};

using FolderSnapshot = std::map<std::string, FileState>;

inline FolderSnapshot SnapshotOf(const std::filesystem::path& folder) {
    FolderSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        FileState state;
        state.inode = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            state.linkTarget = std::filesystem::read_symlink(entry.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(entry.path(), std::ios::binary);
            state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Named lexically: fs::relative would follow a link to the file it names.
        files[entry.path().lexically_relative(folder).string()] = state;
    }
    return files;
}

// The names whose state differs (gone, new or changed), one a line; empty when none does.
inline std::string ChangesBetween(const FolderSnapshot& before, const FolderSnapshot& after) {
    std::string changes;
    for (const auto& [name, state] : before) {
        const auto now = after.find(name);
        if (now == after.end()) changes += name + " is gone\n";
        else if (!(now->second == state)) changes += name + " changed\n";
    }
    for (const auto& [name, state] : after)
        if (!before.count(name)) changes += name + " is new\n";
    return changes;
}

}  // namespace plat::test
