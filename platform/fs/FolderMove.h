#pragma once
// Moving the files a player made from one folder to another (the game's own folder of an older build
// to the user data folder) without ever losing or replacing a file: a file is placed only under a
// name that is free in the new folder, and the old copy goes only once the new one is whole on disk.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct FolderMoveReport {
    std::vector<std::string> moved;  // names now in the new folder (or found there already, byte for byte)
    std::vector<std::string> kept;   // "name: why" for every file left where it was
};

// Moves every regular file of `from` into `to` (created with its parents when missing), except those
// `stay` accepts. A name already taken in `to` by other bytes (also one taken while the move runs) is
// left in `from` untouched (the file in `to` is the newer game's); the same bytes there remove the old
// copy. Across file systems a file is copied to a new temporary file of its own in `to` (never a file
// or link standing there under any name) with the old file's permission bits and times, as a rename
// keeps them, synced, given its name, and only then removed from `from`.
// Sub-folders and other entries stay. `from` is removed when it ends up empty. A missing `from` moves
// nothing.
FolderMoveReport MoveFolderFiles(const std::string& from, const std::string& to,
                                 const std::function<bool(std::string_view name)>& stay = {});

}  // namespace plat
