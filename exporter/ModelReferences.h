#pragma once
// The files a model refers to, so that quelm never writes its mesh over one of them: a material
// library, a buffer, an image a material names. Written over, the model would no longer read as it
// did, or its texture would be lost.
#include <string>
#include <vector>

#include "platform/modeller/AssimpSceneLoader.h"
#include "platform/modeller/ModellerScene.h"

namespace quelm {

// Every file the import library opened while reading the model at input, and each bitmap its
// materials name, found as a modeller finds it: as named, from the model's folder, and by its bare
// file name in the model's folder (the name the exporter keeps for it). A name may be given more than
// once and may name no file that exists.
std::vector<std::string> ModelReferences(const std::string& input, const plat::SceneLoadResult& loaded,
                                         const plat::ModellerScene& scene);

}  // namespace quelm
