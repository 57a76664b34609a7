#include "tools/contentgen/EditorWorlds.h"

#include <map>
#include <ostream>

#include "tools/contentgen/worlds/WorldBuilder.h"
#include "tools/contentgen/OutputRecord.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::vector<uint8_t>>& Kept() {
    static std::map<std::string, std::vector<uint8_t>> kept;
    return kept;
}

}  // namespace

void KeepEditorWorld(const std::string& fileName, std::vector<uint8_t> bytes) { Kept()[fileName] = std::move(bytes); }

bool WriteEditorWorlds(const fs::path& outDir, OutputRecord& record, EditorWorldsToWrite which, std::ostream& log,
                       std::string* error) {
    const fs::path folder = outDir / kEditorWorldsFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make the folder " + folder.string();
        return false;
    }
    for (const worlds::WorldRecipe& recipe : worlds::DefaultWorlds()) {
        // An empty file is no world: nothing the user could have saved.
        if (which == EditorWorldsToWrite::kMissing && fs::file_size(folder / recipe.fileName, ec) > 0 && !ec) continue;
        std::vector<uint8_t> bytes = Kept()[recipe.fileName];
        if (bytes.empty() && worlds::BuildWorld(recipe, error, &bytes).empty()) return false;
        bool unchanged = false;
        if (!record.Place(std::string(kEditorWorldsFolder) + "/" + recipe.fileName, bytes, log, error, &unchanged))
            return false;
        if (!unchanged)
            log << "contentgen: wrote " << (folder / recipe.fileName).string() << " (" << bytes.size() << " bytes)\n";
    }
    Kept().clear();
    return true;
}

}  // namespace tools
