#pragma once
// The labs' sound pack: a data pack the bike, effect and rider sounds are loaded from. A pack named on
// the command line that cannot be opened fails the run at once, rather than letting it run silent.
#include <string>
#include <vector>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "platform/fs/FileProblem.h"

namespace tools {

// Empty when path is a data pack whose directory reads; otherwise why not, as a clause to follow the
// name ("does not exist", "is a folder, not a sound pack", "is not a data pack: ...").
inline std::string WhyNotASoundPack(const std::string& path) {
    if (std::string why = plat::WhyNotAReadableFile(path, "a sound pack"); !why.empty()) return why;
    kes::PackFile pack;
    if (pack.Open(path.c_str(), "rb", 0, 0, -1) != kes::kOk) return "cannot be opened";
    std::vector<kes::PackDirectoryEntry> entries;
    std::string error;
    if (!kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &error))
        return "is not a data pack: " + error;
    return {};
}

}  // namespace tools
