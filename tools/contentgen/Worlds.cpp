// The track pack's worlds: the menu world "_select.wld" and the race worlds, each made through the
// editor's plug-ins (see worlds/WorldBuilder.h).
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/EditorWorlds.h"
#include "tools/contentgen/worlds/WorldBuilder.h"

namespace tools {

bool AddWorlds(PackContent& pack, std::string* error) {
    for (const worlds::WorldRecipe& recipe : worlds::DefaultWorlds()) {
        std::vector<uint8_t> editorBytes;
        std::vector<uint8_t> bytes = worlds::BuildWorld(recipe, error, &editorBytes);
        if (bytes.empty()) return false;
        KeepEditorWorld(recipe.fileName, std::move(editorBytes));
        // Stored as they are: the painted ground tiles (a texture for every tile the course crosses)
        // make each race world 10-13 MB, and packing them took most of the generation time.
        if (!pack.AddStored(recipe.fileName, std::move(bytes), error)) return false;
    }
    return true;
}

}  // namespace tools
