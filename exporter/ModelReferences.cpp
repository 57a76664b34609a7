/*
 * This file lists the files a loaded model refers to. The list starts with the files the loader
 * opened. Then, for each bitmap path found in any node's material tree, it adds up to three
 * candidates: the path as given, the path joined to the input's folder when relative, and the bare
 * file name in that folder. The list may hold duplicates and paths that do not exist.
 */
#include "exporter/ModelReferences.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace quelm {
namespace {

namespace fs = std::filesystem;

// A multi material deeper than this is taken for a loop of sub-materials.
constexpr int kMaxMaterialDepth = 64;

// seen makes each material visited once, so a material shared by several nodes, or reached twice
// in one tree, adds its bitmaps once. Depths 0 to 64 are read.
void AddBitmaps(const plat::SceneMaterial* material, int depth, std::set<const plat::SceneMaterial*>& seen,
                std::vector<std::string>& names) {
    if (!material || depth > kMaxMaterialDepth || !seen.insert(material).second) return;
    for (const auto& map : material->maps)
        if (map && map->classId == plat::kBitmapMapClassId && !map->fileName.empty()) names.push_back(map->fileName);
    for (const auto& sub : material->subMaterials) AddBitmaps(sub.get(), depth + 1, seen, names);
}

}  // namespace

std::vector<std::string> ModelReferences(const std::string& input, const plat::SceneLoadResult& loaded,
                                         const plat::ModellerScene& scene) {
    std::vector<std::string> files = loaded.filesOpened;
    std::vector<std::string> bitmaps;
    std::set<const plat::SceneMaterial*> seen;
    for (const plat::SceneNode* node : scene.AllNodes()) AddBitmaps(node->GetMtl(), 0, seen, bitmaps);
    const fs::path folder = fs::path(input).parent_path();
    for (std::string name : bitmaps) {
        // A modeller on another system may have named it with backslashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        const fs::path named(name);
        files.push_back(named.string());
        // Example: input "models/car.scene" with bitmap "tex\\paint.png" gives "tex/paint.png",
        // "models/tex/paint.png" and "models/paint.png".
        if (named.is_relative()) files.push_back((folder / named).string());
        if (named.has_filename()) files.push_back((folder / named.filename()).string());
    }
    return files;
}

}  // namespace quelm
