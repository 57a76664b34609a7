/*
 * Keeps the editor's bytes of default worlds in a process-wide map, then writes one file per
 * default recipe into the editor folder through the output record. KeepEditorWorld fills the map
 * and a later WriteEditorWorlds reads it: a recipe with kept bytes uses them, and any other is
 * built again. WriteEditorWorlds clears the map at its end, so the next call starts empty.
 */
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

void WriteEditorWorlds(const fs::path& outDir, OutputRecord& record, EditorWorldsToWrite which, std::ostream& log,
                       std::vector<std::string>* failures) {
    const fs::path folder = outDir / kEditorWorldsFolder;
    bool folderMade = false;
    for (const worlds::WorldRecipe& recipe : worlds::DefaultWorlds()) {
        // An empty file is no world: nothing the user could have saved.
        std::error_code ec;
        // file_size with an error code returns the largest uintmax_t value on failure, which is
        // greater than 0, so the !ec test is what keeps a missing file from counting as present.
        if (which == EditorWorldsToWrite::kMissing && fs::file_size(folder / recipe.fileName, ec) > 0 && !ec) continue;
        // The folder is made only once a world is actually to be written, so a kMissing run with
        // every world present creates nothing.
        if (!folderMade) {
            fs::create_directories(folder, ec);
            if (ec) {
                failures->push_back("cannot make the folder " + folder.string() + ": " + ec.message());
                // A folder that cannot be made stops every remaining world, with a single failure
                // line.
                break;
            }
            folderMade = true;
        }
        // operator[] inserts an empty entry for a world that was not kept; the clear at the end
        // removes it.
        std::vector<uint8_t> bytes = Kept()[recipe.fileName];
        std::string error;
        if (bytes.empty() && worlds::BuildWorld(recipe, &error, &bytes).empty()) {
            failures->push_back(error);
            continue;
        }
        bool unchanged = false;
        if (!record.Place(std::string(kEditorWorldsFolder) + "/" + recipe.fileName, bytes, log, &error, &unchanged)) {
            failures->push_back(error);
            continue;
        }
        if (!unchanged)
            log << "contentgen: wrote " << (folder / recipe.fileName).string() << " (" << bytes.size() << " bytes)\n";
    }
    Kept().clear();
}

}  // namespace tools
