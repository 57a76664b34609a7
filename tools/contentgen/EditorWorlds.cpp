#include "tools/contentgen/EditorWorlds.h"

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>

#include "tools/contentgen/worlds/WorldBuilder.h"
#include "tools/packtool/PackWriter.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::vector<uint8_t>>& Kept() {
    static std::map<std::string, std::vector<uint8_t>> kept;
    return kept;
}

bool SameBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && old == bytes;
}

}  // namespace

void KeepEditorWorld(const std::string& fileName, std::vector<uint8_t> bytes) { Kept()[fileName] = std::move(bytes); }

bool WriteEditorWorlds(const fs::path& outDir, std::ostream& log, std::string* error) {
    const fs::path folder = outDir / kEditorWorldsFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make the folder " + folder.string();
        return false;
    }
    for (const worlds::WorldRecipe& recipe : worlds::DefaultWorlds()) {
        std::vector<uint8_t> bytes = Kept()[recipe.fileName];
        if (bytes.empty() && worlds::BuildWorld(recipe, error, &bytes).empty()) return false;
        const fs::path path = folder / recipe.fileName;
        if (SameBytes(path, bytes)) continue;
        if (!WriteFileAtomically(path.string(), bytes, error)) return false;
        log << "contentgen: wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
    }
    Kept().clear();
    return true;
}

}  // namespace tools
