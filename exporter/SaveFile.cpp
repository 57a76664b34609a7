/*
 * Refuses an empty path with its own cause; every other path goes to the platform's atomic file
 * replacement.
 */
#include "exporter/SaveFile.h"

#include "platform/fs/FileReplace.h"

namespace quelm {

bool SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* cause) {
    if (path.empty()) {
        *cause = "no file was named";
        return false;
    }
    return plat::ReplaceFileWith(path, bytes, cause);
}

}  // namespace quelm
