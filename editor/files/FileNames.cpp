/*
 * Resolves the backslashed, any-case file names the editor writes onto the disk, derives the 8-bit
 * base name a path stands for, and reads whole files under a size cap. ResolveFileNoCase relies on
 * plat::ResolvePath for the case-blind lookup and then accepts only a regular file. ReadWholeFile
 * checks the size before it opens or allocates anything.
 */
#include "editor/files/FileNames.h"

#include "platform/bytes/Windows1252.h"
#include "platform/fs/Paths.h"


#include <filesystem>
#include <fstream>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

std::optional<std::string> ResolveFileNoCase(const std::string& path) {
    // An empty path gives nothing before the platform resolver is asked.
    if (path.empty()) return std::nullopt;
    std::string onDisk = plat::ResolvePath(path);
    std::error_code ec;
    // The error_code overload turns a missing path or a failed status into false instead of
    // throwing, and a directory is refused as well.
    if (!fs::is_regular_file(onDisk, ec)) return std::nullopt;
    return onDisk;
}

std::string BaseNameWithoutExtension(const std::string& path, size_t maxChars) {
    size_t slash = path.find_last_of("\\/");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a directory: in "C:\a.b\mesh" the dot is at 4 and
    // start is 7, so the whole rest is kept and the name is "mesh".
    size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
    std::string name = plat::Utf8ToWindows1252OrMark(path.substr(start, end - start));
    // The cut comes after conversion, so maxChars counts bytes of the 8-bit result, not UTF-8
    // bytes.
    if (name.size() > maxChars) name.resize(maxChars);
    return name;
}

std::optional<std::vector<unsigned char>> ReadWholeFile(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // A size that cannot be read is refused the same way as one over maxBytes, so no buffer is
    // allocated for either.
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    // An empty file skips the read and returns an empty vector; a short read gives nothing.
    if (size && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

}  // namespace qv
