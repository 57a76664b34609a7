/*
 * Reads a model file through the Assimp importer into a ModellerScene in two passes. ProbeImport
 * first runs the read in a child process, so a file that crashes or is refused there never reaches
 * this process; the read is then repeated here and the resulting aiScene is handed to Converter.
 * Converter converts the scene's materials up front, indexed as the scene lists them. Run then
 * walks the node tree depth first, merging each node's triangle meshes into one mesh with a single
 * or multi material, sets the y-up to z-up base transform, and reads the first animation into the
 * nodes' tracks. Warnings about left-out embedded images travel back in SceneLoadResult, and so,
 * for path loads, does every file the library opened.
 */
#include "platform/modeller/AssimpSceneLoader.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "platform/modeller/ImportGuard.h"

namespace plat {
namespace {

// Triangulate and SortByPType let AddGeometry keep a mesh whose primitive flags include triangles
// and drop the rest as points and lines; AddGeometry still checks mesh, vertex and material
// indices itself.
constexpr unsigned kImportFlags = aiProcess_Triangulate | aiProcess_SortByPType |
                                  aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;

// Names of the materials the import library invents: for faces a file gives no material (its
// common one, and the one of its .3ds reader), and for the placeholder skeleton it builds when a
// file yields no geometry.
constexpr const char* kInventedMaterialNames[] = {"DefaultMaterial", "%%%DEFAULT", "SkeletonMaterial"};
// Only this name marks a mesh as the placeholder skeleton in IsPlaceholder; the other invented
// names only keep a material off a node.
constexpr const char* kSkeletonMaterialName = "SkeletonMaterial";

// A match on any listed name marks the material as the library's own, so ConvertMaterial's result
// for it is still built but not given to a node on its own.
bool IsInventedMaterial(const aiString& name) {
    for (const char* invented : kInventedMaterialNames)
        if (name == aiString(invented)) return true;
    return false;
}

ScenePoint ToPoint(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// The import library stores column-vector matrices; ours take row vectors, so rows become columns.
SceneMatrix ToMatrix(const aiMatrix4x4& m) {
    // Each output row takes one column of the input, so the translation column a4, b4, c4 lands in
    // row[3]: a node moved by (5, 0, 0) gets row[3] = (5, 0, 0).
    SceneMatrix out;
    out.row[0] = {m.a1, m.b1, m.c1};
    out.row[1] = {m.a2, m.b2, m.c2};
    out.row[2] = {m.a3, m.b3, m.c3};
    out.row[3] = {m.a4, m.b4, m.c4};
    return out;
}

// y up to z up: x stays, y becomes z, z becomes -y.
SceneMatrix YUpToZUp() {
    // As a row vector, the point (1, 1, 0) times this matrix gives 1·row0 + 1·row1 = (1, 0, 1),
    // the case the loader test checks.
    SceneMatrix m;
    m.row[0] = {1, 0, 0};
    m.row[1] = {0, 0, 1};
    m.row[2] = {0, -1, 0};
    return m;
}

// All four rows are checked, the translation row included, so a NaN or infinite offset is refused
// as well as a bad rotation.
bool IsFinite(const SceneMatrix& m) {
    for (const ScenePoint& r : m.row)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
    return true;
}

// Tries the texture types in the order given and returns the first one set in slot 0; only slot 0
// of each type is read, and nullptr means none of them is set.
std::shared_ptr<SceneTexmap> BitmapOf(const aiMaterial& mat, std::initializer_list<aiTextureType> types,
                                      std::vector<std::string>& warnings) {
    for (aiTextureType type : types) {
        aiString path;
        // A failed lookup or an empty path moves on to the next type rather than ending the
        // search.
        if (mat.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0) continue;
        // An embedded image ("*0") has no file of its own to name.
        if (path.data[0] == '*') {
            aiString name;
            // The name is fetched only for the warning text; if the material has none, the warning
            // shows empty quotes.
            mat.Get(AI_MATKEY_NAME, name);
            warnings.push_back("material \"" + std::string(name.C_Str()) +
                               "\" uses an image stored inside the file, which has no file name; it is left out");
            return nullptr;
        }
        auto map = std::make_shared<SceneTexmap>();
        map->classId = kBitmapMapClassId;
        map->fileName = path.C_Str();
        return map;
    }
    return nullptr;
}

// Base colour is asked for first, so a file giving both base colour and diffuse takes base colour;
// a property absent from the material leaves the SceneMaterial default.
std::shared_ptr<SceneMaterial> ConvertMaterial(const aiMaterial& mat, std::vector<std::string>& warnings) {
    auto out = std::make_shared<SceneMaterial>();
    aiString name;
    if (mat.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) out->name = name.C_Str();
    aiColor4D colour;
    if (mat.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
        mat.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS)
        out->diffuse = {colour.r, colour.g, colour.b};
    int flag = 0;
    if (mat.Get(AI_MATKEY_TWOSIDED, flag) == AI_SUCCESS) out->twoSided = flag != 0;
    flag = 0;
    if (mat.Get(AI_MATKEY_ENABLE_WIREFRAME, flag) == AI_SUCCESS) out->wire = flag != 0;
    // The diffuse map falls back to the base colour texture in the same way the colour does.
    out->maps[kMapDiffuse] = BitmapOf(mat, {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}, warnings);
    out->maps[kMapOpacity] = BitmapOf(mat, {aiTextureType_OPACITY}, warnings);
    return out;
}

// Turns one aiScene into the ModellerScene given to it; its state lives only for one conversion,
// and Run is meant to be called once.
class Converter {
public:
    // materials_, invented_ and skeleton_ are filled side by side, so all three have mNumMaterials
    // entries and share the scene's material index.
    Converter(const aiScene& in, ModellerScene& out, std::vector<std::string>& warnings) : in_(in), out_(out) {
        for (unsigned i = 0; i < in.mNumMaterials; ++i) {
            materials_.push_back(ConvertMaterial(*in.mMaterials[i], warnings));
            aiString name;
            in.mMaterials[i]->Get(AI_MATKEY_NAME, name);
            invented_.push_back(IsInventedMaterial(name));
            skeleton_.push_back(name == aiString(kSkeletonMaterialName));
        }
    }

    bool Run(std::string& error) {
        const aiNode* root = in_.mRootNode;
        // When the root holds meshes it becomes a node of its own and keeps its transform there,
        // so the base is only the axis change.
        SceneMatrix base = YUpToZUp();
        if (root->mNumMeshes > 0) {
            if (!AddNode(*root, nullptr, error)) return false;
        } else {
            // A root with nothing to draw is left out and its transform folds into the base ahead
            // of the axis change (row vectors apply left first), so its children still see it.
            base = ToMatrix(root->mTransformation) * base;
            for (unsigned i = 0; i < root->mNumChildren; ++i)
                if (!AddNode(*root->mChildren[i], nullptr, error)) return false;
        }
        // Checked after the nodes because the base now includes the root's transform, which
        // AddNode did not check in this branch.
        if (!IsFinite(base)) {
            error = "the scene's root transform is not a number";
            return false;
        }
        // Placeholder skeletons alone mean the library found nothing real; when real geometry sits
        // beside them they are dropped silently.
        if (placeholders_ > 0 && !anyGeometry_) {
            error = "the import library found no geometry in the file";
            return false;
        }
        out_.SetBaseTransform(base);
        // Only the first animation is read; any others in the file are ignored.
        if (in_.mNumAnimations > 0) ReadAnimation(*in_.mAnimations[0]);
        return true;
    }

private:
    bool AddNode(const aiNode& in, SceneNode* parent, std::string& error) {
        // depth_ counts the current recursion depth, so a chain of more than 1000 nested nodes
        // fails instead of exhausting the stack.
        if (++depth_ > 1000) {
            error = "the node hierarchy is too deep";
            return false;
        }
        SceneNode* node = out_.AddNode(in.mName.C_Str(), parent);
        node->localTm = ToMatrix(in.mTransformation);
        if (!IsFinite(node->localTm)) {
            error = "node \"" + node->name + "\" has a transform that is not a number";
            return false;
        }
        // A later node with the same name replaces an earlier one here, so animation channels
        // reach the last node read under that name.
        byName_[node->name] = node;
        if (in.mNumMeshes > 0) AddGeometry(in, *node);
        // A node with children and nothing to draw groups them, as a closed group would.
        else if (in.mNumChildren > 0) node->groupHead = true;
        for (unsigned i = 0; i < in.mNumChildren; ++i)
            if (!AddNode(*in.mChildren[i], node, error)) return false;
        --depth_;
        return true;
    }

    // The node's meshes become one mesh; each face's material id is the place of its mesh in the
    // node's list, and several meshes make a multi material, as the modeller models them.
    void AddGeometry(const aiNode& in, SceneNode& node) {
        // Two passes over the node's meshes: the first only learns whether any has UVs, so that
        // every merged vertex gets a texture vertex and tverts stays index-parallel with verts.
        SceneMesh mesh;
        std::vector<std::shared_ptr<SceneMaterial>> used;
        std::vector<bool> usedInvented;
        bool anyUv = false;
        std::vector<ScenePoint> normals;
        bool allNormals = true;
        for (unsigned k = 0; k < in.mNumMeshes; ++k) {
            const unsigned index = in.mMeshes[k];
            // An out-of-range mesh index is skipped in both passes.
            if (index >= in_.mNumMeshes) continue;
            const aiMesh& m = *in_.mMeshes[index];
            if (m.mNumVertices > 0 && m.HasTextureCoords(0)) anyUv = true;
        }
        for (unsigned k = 0; k < in.mNumMeshes; ++k) {
            const unsigned index = in.mMeshes[k];
            if (index >= in_.mNumMeshes) continue;
            const aiMesh& m = *in_.mMeshes[index];
            if (!(m.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;  // points and lines
            // Counted rather than dropped silently so that Run can tell a file with nothing but
            // placeholders apart.
            if (IsPlaceholder(m)) {
                ++placeholders_;
                continue;
            }
            if (m.mNumBones > 0 || m.mNumAnimMeshes > 0) node.deformed = true;
            // Face indices are local to their mesh; adding first shifts them into the merged list.
            // After a 4-vertex mesh, a face (0, 1, 2) becomes (4, 5, 6).
            const uint32_t first = static_cast<uint32_t>(mesh.verts.size());
            const uint32_t firstTv = static_cast<uint32_t>(mesh.tverts.size());
            // The id is this mesh's slot in used, which becomes the sub-material index; ids past
            // 0xFFFF all share the last slot.
            const uint16_t materialId = static_cast<uint16_t>(std::min<size_t>(used.size(), 0xFFFF));
            for (unsigned v = 0; v < m.mNumVertices; ++v) {
                mesh.verts.push_back(ToPoint(m.mVertices[v]));
                if (m.HasNormals()) normals.push_back(ToPoint(m.mNormals[v]));
                // A mesh without UVs contributes zero points, so with meshes of 3 vertices each,
                // where only the second has UVs, tverts holds 6 entries and the first three are
                // zero.
                if (anyUv)
                    mesh.tverts.push_back(m.HasTextureCoords(0) ? ToPoint(m.mTextureCoords[0][v])
                                                                : ScenePoint{});
            }
            if (!m.HasNormals()) allNormals = false;
            for (unsigned f = 0; f < m.mNumFaces; ++f) {
                const aiFace& face = m.mFaces[f];
                if (face.mNumIndices != 3) continue;
                SceneFace out;
                out.materialId = materialId;
                bool inRange = true;
                for (int c = 0; c < 3; ++c) {
                    // A face with any index outside its own mesh is dropped whole, and so is its
                    // texture face, keeping faces and tvFaces the same length.
                    if (face.mIndices[c] >= m.mNumVertices) inRange = false;
                    out.v[c] = first + face.mIndices[c];
                }
                if (!inRange) continue;
                mesh.faces.push_back(out);
                // Both counters grow only together while anyUv holds, so firstTv equals first and
                // texture faces mirror the vertex faces.
                if (anyUv) mesh.tvFaces.push_back({firstTv + face.mIndices[0], firstTv + face.mIndices[1],
                                                   firstTv + face.mIndices[2]});
            }
            const bool validMaterial = m.mMaterialIndex < materials_.size();
            // Pushed for every kept mesh, even one whose faces were all dropped, so each
            // materialId still points at its own slot; an out-of-range material becomes nullptr
            // and counts as invented.
            used.push_back(validMaterial ? materials_[m.mMaterialIndex] : nullptr);
            usedInvented.push_back(!validMaterial || invented_[m.mMaterialIndex]);
        }
        // The node then stays without mesh or material, and anyGeometry_ is not set for it.
        if (mesh.faces.empty()) return;  // nothing but points and lines: no triangle object
        anyGeometry_ = true;
        // Normals are kept only when every merged mesh supplied one per vertex; otherwise the mesh
        // gets none.
        if (allNormals && normals.size() == mesh.verts.size()) mesh.SetNormals(std::move(normals));
        bool allInvented = true;
        for (bool b : usedInvented) allInvented = allInvented && b;
        // One mesh with an invented material leaves the node without material. Several meshes get
        // a multi material named after the node unless all of theirs are invented; the invented
        // ones then still fill their slots.
        if (used.size() == 1) {
            if (!allInvented) node.material = used.front();
        } else if (used.size() > 1 && !allInvented) {
            auto multi = std::make_shared<SceneMaterial>();
            multi->name = node.name;
            multi->classId = kMultiMaterialClassId;
            multi->subMaterials = used;
            node.material = multi;
        }
        // The merged mesh becomes the node's only mesh key, at time 0.
        node.meshKeys.push_back({0, std::move(mesh)});
    }

    // The skeleton the library draws in place of geometry it could not find: a mesh of its
    // invented skeleton material whose faces hang on bones.
    bool IsPlaceholder(const aiMesh& m) const {
        // All three conditions must hold: the material index is in range, the material is the
        // skeleton one, and the mesh hangs on bones.
        return m.mMaterialIndex < skeleton_.size() && skeleton_[m.mMaterialIndex] && m.mNumBones > 0;
    }

    // Rigid animation: the keys of the first animation drive the nodes' own transforms. A file
    // that gives no rate (.3ds among them) counts its keys in frames of the modeller's rate.
    void ReadAnimation(const aiAnimation& anim) {
        // Without a rate, one animation tick is taken as one modeller frame, so a key at tick 30
        // lands 30 frames in.
        const double ticksPerSecond = anim.mTicksPerSecond > 0.0
                                          ? anim.mTicksPerSecond
                                          : static_cast<double>(kTicksPerSecond) / out_.GetTicksPerFrame();
        auto toTime = [&](double t) {
            // Seconds times kTicksPerSecond: a glTF key at 1 s lands at kTicksPerSecond, the time
            // the animation test reads.
            const double ticks = t / ticksPerSecond * kTicksPerSecond;
            if (!std::isfinite(ticks)) return SceneTime{0};
            // Non-finite times become 0, and clamping to ±1e9 keeps the cast to SceneTime in
            // range.
            return static_cast<SceneTime>(std::clamp(ticks, -1.0e9, 1.0e9));
        };
        for (unsigned c = 0; c < anim.mNumChannels; ++c) {
            const aiNodeAnim& ch = *anim.mChannels[c];
            auto it = byName_.find(ch.mNodeName.C_Str());
            // Channels for nodes that were never added are skipped.
            if (it == byName_.end()) continue;
            TransformTrack& track = it->second->track;
            for (unsigned k = 0; k < ch.mNumPositionKeys; ++k)
                track.position.push_back({toTime(ch.mPositionKeys[k].mTime), ToPoint(ch.mPositionKeys[k].mValue)});
            for (unsigned k = 0; k < ch.mNumRotationKeys; ++k) {
                const aiQuaternion& q = ch.mRotationKeys[k].mValue;
                // aiQuaternion keeps w first; SceneQuat takes it last.
                track.rotation.push_back({toTime(ch.mRotationKeys[k].mTime), SceneQuat{q.x, q.y, q.z, q.w}});
            }
            for (unsigned k = 0; k < ch.mNumScalingKeys; ++k)
                track.scale.push_back({toTime(ch.mScalingKeys[k].mTime), ToPoint(ch.mScalingKeys[k].mValue)});
            // Keys are appended and then sorted per channel; stable_sort keeps the file's order
            // among keys with the same time, also when two channels drive the same node's track.
            SortKeys(track.position);
            SortKeys(track.rotation);
            SortKeys(track.scale);
        }
    }

    template <typename T>
    static void SortKeys(std::vector<SceneKey<T>>& keys) {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const SceneKey<T>& a, const SceneKey<T>& b) { return a.time < b.time; });
    }

    const aiScene& in_;
    ModellerScene& out_;
    std::vector<std::shared_ptr<SceneMaterial>> materials_;
    std::vector<bool> invented_;
    std::vector<bool> skeleton_;
    int placeholders_ = 0;
    bool anyGeometry_ = false;
    std::map<std::string, SceneNode*> byName_;
    int depth_ = 0;
};

// The aiScene belongs to importer, so the conversion has to finish while importer is alive.
SceneLoadResult Convert(const aiScene* scene, Assimp::Importer& importer, ModellerScene& out) {
    SceneLoadResult result;
    if (!scene) {
        const char* why = importer.GetErrorString();
        // An empty error string from the library falls back to the fixed reason, so a failed read
        // always carries a non-empty error.
        result.error = why && *why ? why : "the file could not be read";
        return result;
    }
    if (!scene->mRootNode) {
        result.error = "the file holds no scene";
        return result;
    }
    // Warnings collected during material conversion land directly in the result.
    Converter converter(*scene, out, result.warnings);
    result.ok = converter.Run(result.error);
    return result;
}

// The library's own file access, noting every file it tries to open for reading, whether the file is
// there or not (a material library the model names but that is missing is still one it refers to).
class RecordingIOSystem : public Assimp::DefaultIOSystem {
public:
    explicit RecordingIOSystem(std::vector<std::string>* opened) : opened_(opened) {}
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Each name is kept once, in the order first tried; the list search is linear in the
        // number of files.
        if (file && std::find(opened_->begin(), opened_->end(), file) == opened_->end()) opened_->push_back(file);
        return DefaultIOSystem::Open(file, mode);
    }

private:
    std::vector<std::string>* opened_;
};

// Reads with the library in a child process first (see ImportGuard.h), then here.
SceneLoadResult GuardedLoad(const std::function<const aiScene*(Assimp::Importer&)>& read, ModellerScene& scene,
                            bool recordFiles = false) {
    std::string error;
    // The child runs read with its own importer and reports only success or the library's reason;
    // no scene comes back from it.
    const ImportProbe probe = ProbeImport(
        [&read](std::string& reason) {
            Assimp::Importer importer;
            if (read(importer)) return true;
            const char* why = importer.GetErrorString();
            reason = why && *why ? why : "the file could not be read";
            return false;
        },
        error);
    // Only refused or crashed outcomes stop here, with the child's error; otherwise the file is
    // read a second time in this process.
    if (probe == ImportProbe::kRefused || probe == ImportProbe::kCrashed) return {false, error};
    std::vector<std::string> opened;
    try {
        Assimp::Importer importer;
        // The importer owns its file access and deletes it.
        if (recordFiles) importer.SetIOHandler(new RecordingIOSystem(&opened));
        // A null scene here, after a readable probe, is still turned into an error by Convert.
        const aiScene* imported = read(importer);
        SceneLoadResult result = Convert(imported, importer, scene);
        result.filesOpened = std::move(opened);
        return result;
    } catch (const std::exception& e) {
        SceneLoadResult result{false, e.what()};
        result.filesOpened = std::move(opened);
        return result;
    }
}

}  // namespace

SceneLoadResult LoadModellerScene(const std::string& path, ModellerScene& scene) {
    // Path loads record the opened files; memory loads do not.
    return GuardedLoad([&path](Assimp::Importer& importer) { return importer.ReadFile(path, kImportFlags); },
                       scene, true);
}

SceneLoadResult LoadModellerSceneFromMemory(const uint8_t* data, size_t size, const std::string& hint,
                                            ModellerScene& scene) {
    // A null pointer or zero size is refused before any child process is started.
    if (!data || size == 0) return {false, "the file is empty"};
    return GuardedLoad(
        [&](Assimp::Importer& importer) {
            // The hint tells the library which format reader to use, since bytes in memory carry
            // no file name.
            return importer.ReadFileFromMemory(data, size, kImportFlags, hint.c_str());
        },
        scene);
}

}  // namespace plat
