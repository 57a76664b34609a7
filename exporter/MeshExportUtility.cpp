/*
 * This file exports the selected scene nodes as one mesh file. ExportJM4 and ExportJM5 first clear
 * the per-export state (nodes_, warned_, writeFailure_). CollectSelection then fills nodes_
 * through Gather, and CollectExportMesh appends each node's split vertices, faces and material
 * records to an ExportFrame. Finish merges, deduplicates and sorts the first frame, checks the
 * file limits with CheckWritable, builds the bytes with WriteJMesh4 or WriteJMesh5 and saves them.
 * The animated path sets the scene time and collects again for each frame. Errors go to Prompt,
 * while warnings go through Warn, which shows each distinct text once per export.
 */
#include "exporter/MeshExportUtility.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "exporter/ExportMessages.h"
#include "exporter/FrameTidy.h"
#include "exporter/JMeshWriter.h"
#include "exporter/SaveFile.h"

namespace quelm {
namespace {

// Bitmap names longer than this are cut to fit the material record.
constexpr size_t kRecordNameLength = 31;
// A multi material deeper than this is taken for a loop of sub-materials.
constexpr int kMaxMaterialDepth = 64;

}  // namespace

// Example: "C:\maps\wood.grain.tga" loses its folder, is cut at its first dot and becomes
// "wood.BMP". A name with no dot, such as "brick", is kept unchanged. Either kind of slash ends a
// folder.
std::string BitmapRecordName(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("\\/");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot) + ".BMP";
    if (name.size() > kRecordNameLength) name.resize(kRecordNameLength);
    return name;
}

// Rounds to the nearest byte: 0.5 becomes 128.0 and then 128, while 1.0 becomes 255.5 and is held
// at 255.
uint32_t ColourChannelByte(float channel) {
    const float scaled = channel * 255.0f + 0.5f;
    if (!(scaled > 0.0f)) return 0;  // negative or not a number
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

// A closed group is walked into, and its members are gathered as if they had been selected. A node
// that cannot become a triangle mesh fails the whole selection when it was picked directly. When
// it was reached through a group, it is only reported and left out. A node reached twice, for
// example directly and through its group, is stored once.
MeshExportUtility::Gathered MeshExportUtility::Gather(plat::SceneNode& node, plat::SceneTime t,
                                                      bool throughGroup) {
    if (node.IsGroupHead() && !node.IsOpenGroupHead()) {
        for (int i = 0; i < node.NumberOfChildren(); ++i) {
            plat::SceneNode* child = node.GetChildNode(i);
            // Children that were left out are skipped, and the walk goes on.
            if (child && Gather(*child, t, true) == Gathered::kFailed) return Gathered::kFailed;
        }
        return Gathered::kOk;
    }
    if (!node.CanConvertToTriObject(t)) {
        Prompt(FormatMessage(kMsgCantProcessObject, node.name));
        return throughGroup ? Gathered::kLeftOut : Gathered::kFailed;
    }
    if (std::find(nodes_.begin(), nodes_.end(), &node) == nodes_.end()) nodes_.push_back(&node);
    return Gathered::kOk;
}

// Returns false with a prompt in three cases: nothing is selected, a directly selected node cannot
// be converted, or nothing usable was gathered (for example, groups holding only unconvertible
// nodes). nodes_ is not cleared here; the callers clear it.
bool MeshExportUtility::CollectSelection(plat::SceneTime t) {
    const int count = scene_.GetSelNodeCount();
    if (count == 0) {
        Prompt(FormatMessage(kMsgNoSelection));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        plat::SceneNode* node = scene_.GetSelNode(i);
        if (node && Gather(*node, t, false) == Gathered::kFailed) return false;
    }
    if (nodes_.empty()) {
        Prompt(FormatMessage(kMsgNoObjectSelected));
        return false;
    }
    return true;
}

// At each level of sub-materials this takes sub-material min(index + 1, count) - 1. For example,
// index 5 at a level with 3 sub-materials takes sub-material 2. A chain longer than
// kMaxMaterialDepth is treated as unsupported.
void MeshExportUtility::FillMaterial(plat::SceneMaterial* material, int index, plat::SceneTime t,
                                     MeshMaterial& out) {
    // A multi material picks its index-th sub-material, the last one for an index past its end.
    plat::SceneMaterial* leaf = material;
    // lastName names the warning when the chain ends in a null sub-material.
    std::string lastName = material->name;
    for (int depth = 0; leaf && leaf->NumSubMtls() > 0; ++depth) {
        if (depth == kMaxMaterialDepth) {
            leaf = nullptr;
            break;
        }
        lastName = leaf->name;
        leaf = leaf->GetSubMtl(std::min(index + 1, leaf->NumSubMtls()) - 1);
    }
    // Only standard materials fill the record. Any other kind gets a warning and leaves out as it
    // was.
    if (!leaf || !(leaf->classId == plat::kStandardMaterialClassId)) {
        Warn(UnsupportedMaterialWarning(leaf ? leaf->name : lastName));
        return;  // the record stays all zero
    }
    // Solid colour is assumed until a bitmap diffuse map clears it. The colour is stored in both
    // cases.
    out.flags = kMaterialSolidColour;
    const plat::SceneTexmap* diffuse = leaf->GetSubTexmap(plat::kMapDiffuse);
    if (diffuse && diffuse->classId == plat::kBitmapMapClassId) {
        out.diffuseName = BitmapRecordName(diffuse->fileName);
        out.flags &= ~kMaterialSolidColour;
    }
    const plat::SceneTexmap* opacity = leaf->GetSubTexmap(plat::kMapOpacity);
    if (opacity && opacity->classId == plat::kBitmapMapClassId) {
        out.opacityName = BitmapRecordName(opacity->fileName);
        out.flags |= kMaterialOpacityMap;
    }
    if (leaf->GetTwoSided()) out.flags |= kMaterialTwoSided;
    if (leaf->GetWire()) out.flags |= kMaterialWire;
    const plat::SceneColor c = leaf->GetDiffuse(t);
    // The packed colour is 0x00BBGGRR: red in the low byte and blue in bits 16 to 23.
    out.colour = ColourChannelByte(c.r) | (ColourChannelByte(c.g) << 8) | (ColourChannelByte(c.b) << 16);
}

// The node is built in a separate part and joined to frame only after every check has passed. Each
// failing step returns false with its prompt, and frame has not been touched by then.
bool MeshExportUtility::CollectExportMesh(plat::SceneNode& node, plat::SceneTime t, ExportFrame& frame) {
    const plat::SceneMesh* evaluated = node.EvalMesh(t);
    if (!evaluated || !node.CanConvertToTriObject(t)) {
        Prompt(FormatMessage(kMsgCantProcessObject, node.name));
        return false;
    }
    try {
        // Working on a copy lets DeleteIsoVerts and BuildNormals change this mesh without changing
        // the scene's evaluated mesh.
        plat::SceneMesh mesh = *evaluated;
        mesh.DeleteIsoVerts();
        const bool mapped = mesh.HasTextureVertices();
        if (!mapped) Warn(NoMappingWarning(node.name));

        plat::SceneMaterial* material = node.GetMtl();
        if (!material) {
            Prompt(FormatMessage(kMsgNoMaterial, node.name));
            return false;
        }
        material->Update(t);
        mesh.BuildNormals();
        const plat::SceneMatrix tm = node.GetObjectTM(t);

        ExportFrame part;
        // A plain material takes one record; a multi material takes one record per top-level
        // sub-material.
        const size_t materialCount = static_cast<size_t>(std::max(1, material->NumSubMtls()));
        part.vertices.reserve(mesh.faces.size() * 3);
        part.faces.resize(mesh.faces.size());
        part.materials.resize(materialCount);
        for (size_t k = 0; k < materialCount; ++k) FillMaterial(material, static_cast<int>(k), t, part.materials[k]);

        // A transform that keeps the handedness turns the faces round: corners (0, 2, 1).
        const bool flip = tm.Determinant3() > 0.0f;
        // Without a flip the corners are 0, 1, 2. With a flip they are 0, 2, 1, and the face
        // normal is negated to match the reversed winding.
        const int order[3] = {0, flip ? 2 : 1, flip ? 1 : 2};
        for (size_t j = 0; j < mesh.faces.size(); ++j) {
            const plat::SceneFace& in = mesh.faces[j];
            ExportFace& out = part.faces[j];
            plat::ScenePoint n = mesh.FaceNormal(static_cast<uint32_t>(j));
            if (flip) n = n * -1.0f;
            out.nx = n.x;
            out.ny = n.y;
            out.nz = n.z;
            for (int c = 0; c < 3; ++c) {
                out.v[c] = in.v[order[c]];
                if (mapped) {
                    // The texture corners use the same order as the position corners, so each uvw
                    // stays with its corner.
                    const plat::ScenePoint& uvw = mesh.tverts[mesh.tvFaces[j][order[c]]];
                    out.uvw[c][0] = uvw.x;
                    out.uvw[c][1] = uvw.y;
                    out.uvw[c][2] = uvw.z;
                }
            }
            // Face material indices past the end use the last record: with 2 records, face index 7
            // uses record 1. faceCount tallies faces per record.
            out.material = std::min<uint32_t>(mesh.GetFaceMtlIndex(static_cast<uint32_t>(j)),
                                              static_cast<uint32_t>(materialCount - 1));
            ++part.materials[out.material].faceCount;
        }

        // Vertices are copied in scene order, so the face indices taken from in.v stay valid.
        for (size_t i = 0; i < mesh.verts.size(); ++i) {
            ExportVertex v;
            v.x = mesh.verts[i].x;
            v.y = mesh.verts[i].y;
            v.z = mesh.verts[i].z;
            const plat::ScenePoint n = mesh.GetNormal(static_cast<uint32_t>(i));
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
            part.vertices.push_back(v);
        }

        // A vertex used with two materials or two sets of texture coordinates is split; the
        // copies of one vertex are chained through nextTwin.
        for (ExportFace& f : part.faces) {
            for (int c = 0; c < 3; ++c) {
                const int32_t faceMaterial = static_cast<int32_t>(f.material);
                const float u = f.uvw[c][0], vv = f.uvw[c][1], w = f.uvw[c][2];
                int32_t i = static_cast<int32_t>(f.v[c]);
                // A material of -1 is read as a vertex that no face corner has claimed yet. The
                // first corner to reach it claims it with its own material and coordinates.
                if (part.vertices[i].material == -1) {
                    ExportVertex& v = part.vertices[i];
                    v.material = faceMaterial;
                    v.u = u;
                    v.v = vv;
                    v.w = w;
                    continue;
                }
                int32_t last = i;
                int32_t found = -1;
                // This walks from vertex i through its copies, matching material and exact float
                // u, v, w. last ends on the chain's tail, so a new copy is linked after it. For
                // example, if vertex 4 is used with materials 0 and 1, a copy is appended and the
                // tail's nextTwin points to it.
                for (int32_t k = i; k != -1; k = part.vertices[k].nextTwin) {
                    const ExportVertex& v = part.vertices[k];
                    if (v.material == faceMaterial && v.u == u && v.v == vv && v.w == w) {
                        found = k;
                        break;
                    }
                    last = k;
                }
                if (found == -1) {
                    ExportVertex copy = part.vertices[i];
                    copy.material = faceMaterial;
                    copy.u = u;
                    copy.v = vv;
                    copy.w = w;
                    copy.nextTwin = -1;
                    found = static_cast<int32_t>(part.vertices.size());
                    part.vertices.push_back(copy);
                    part.vertices[last].nextTwin = found;
                }
                f.v[c] = static_cast<uint32_t>(found);
            }
        }

        // Positions go through the whole transform. Normals go through the same matrix minus its
        // translation row and are then rescaled to unit length; a zero-length normal stays zero.
        for (ExportVertex& v : part.vertices) {
            const plat::ScenePoint p = plat::ScenePoint{v.x, v.y, v.z} * tm;
            // The file and every reader need finite positions, after the panel's scale too.
            if (!std::isfinite(p.x * scale) || !std::isfinite(p.y * scale) || !std::isfinite(p.z * scale)) {
                Prompt(FormatMessage(kMsgPositionNotFinite, node.name));
                return false;
            }
            plat::ScenePoint n = plat::ScenePoint{v.nx, v.ny, v.nz} * tm - tm.row[3];
            const float len = plat::Length(n);
            if (len != 0.0f) n = n * (1.0f / len);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
        }

        // Join behind what the frame holds; counts stay whole here and the file's limits are
        // checked before writing.
        const uint32_t vertexBase = static_cast<uint32_t>(frame.vertices.size());
        const uint32_t materialBase = static_cast<uint32_t>(frame.materials.size());
        for (ExportFace& f : part.faces) {
            for (uint32_t& v : f.v) v += vertexBase;
            f.material += materialBase;
        }
        for (ExportVertex& v : part.vertices)
            if (v.nextTwin != -1) v.nextTwin += static_cast<int32_t>(vertexBase);
        frame.vertices.insert(frame.vertices.end(), part.vertices.begin(), part.vertices.end());
        frame.faces.insert(frame.faces.end(), part.faces.begin(), part.faces.end());
        frame.materials.insert(frame.materials.end(), part.materials.begin(), part.materials.end());
        // The whole frame is sorted again after each node is added.
        SortFacesByMaterial(frame);
        return true;
    } catch (const std::bad_alloc&) {
        // The node cannot be held in memory: say so and fail rather than leave it out.
        Prompt(FormatMessage(kMsgNotEnoughMemory));
        return false;
    }
}

void MeshExportUtility::Warn(const std::string& text) {
    // insert(...).second is true only for a text not yet shown in this export, because warned_ is
    // cleared at the start of each export.
    if (warned_.insert(text).second) ui_.MessageBox(text, kWarningCaption);
}

// Only the vertex and material limits are tested. Materials are counted as they stand first, and
// counted again after merging only if they are over the limit.
bool MeshExportUtility::FirstFrameFits(const ExportFrame& first) {
    WriteResult check = CheckWritable(std::span<const ExportFrame>(&first, 1));
    if (check.error == WriteError::kTooManyMaterials) {
        // Equal materials are merged before the file is written: count them as they will be.
        ExportFrame merged = first;
        MergeExportMaterials(merged);
        check = CheckWritable(std::span<const ExportFrame>(&merged, 1));
    }
    switch (check.error) {
        case WriteError::kTooManyVertices: Prompt(FormatMessage(kMsgTooManyVertices, static_cast<long long>(check.value))); return false;
        case WriteError::kTooManyMaterials: Prompt(FormatMessage(kMsgTooManyMaterials, static_cast<long long>(check.value))); return false;
        default: return true;  // anything else is found and said when the file is written
    }
}

// frames must not be empty; both callers create at least one. Only the first frame is merged,
// deduplicated and sorted. Later frames are checked as they are.
bool MeshExportUtility::Finish(std::vector<ExportFrame>& frames, const std::string& path, bool animated) {
    ExportFrame& first = frames.front();
    MergeExportMaterials(first);
    RemoveDuplicateFaces(first);
    SortFacesByMaterial(first);

    const WriteResult check = CheckWritable(frames);
    switch (check.error) {
        case WriteError::kNone: break;
        case WriteError::kTooManyVertices: Prompt(FormatMessage(kMsgTooManyVertices, static_cast<long long>(check.value))); return false;
        case WriteError::kTooManyMaterials: Prompt(FormatMessage(kMsgTooManyMaterials, static_cast<long long>(check.value))); return false;
        case WriteError::kFrameTooSmall:
            // check.value is relative to the export, so startFrame is added to name the scene
            // frame.
            Prompt(FormatMessage(kMsgFrameTooSmall, static_cast<long long>(startFrame) + check.value));
            return false;
        case WriteError::kNoFrames:
        case WriteError::kBadFace: Prompt(FormatMessage(kMsgCantOpenDestination)); return false;
    }
    // An empty path is reported as cancelled, and only after the data has passed the checks.
    if (path.empty()) {
        Prompt(FormatMessage(kMsgCanceled));
        return false;
    }
    const VertexLayout layout{scale, handedness};
    const WriteResult written = animated ? WriteJMesh5(frames, layout) : WriteJMesh4(first, layout);
    // SaveFileAtomically writes the system's reason into writeFailure_. A writer error leaves it
    // empty.
    if (written.error != WriteError::kNone || !SaveFileAtomically(path, written.bytes, &writeFailure_)) {
        Prompt(FormatMessage(kMsgCantOpenDestination));
        return false;
    }
    Prompt(FormatMessage(kMsgOk));
    return true;
}

// One frame is taken at the current scene time. nodes_ is cleared on every exit after collection,
// so no node pointers are kept between exports.
bool MeshExportUtility::ExportJM4(const std::string& path) {
    nodes_.clear();
    writeFailure_.clear();
    warned_.clear();
    const plat::SceneTime t = scene_.GetTime();
    if (!CollectSelection(t)) return false;
    bool ok = false;
    try {
        std::vector<ExportFrame> frames(1);
        const int64_t total = static_cast<int64_t>(nodes_.size());
        int64_t done = 0;
        for (plat::SceneNode* node : nodes_) {
            if (!CollectExportMesh(*node, t, frames[0])) {
                nodes_.clear();
                return false;
            }
            Report(++done, total);
        }
        ok = Finish(frames, path, false);
    } catch (const std::bad_alloc&) {
        Prompt(FormatMessage(kMsgNotEnoughMemory));
        ok = false;
    }
    nodes_.clear();
    return ok;
}

// The frame range is inclusive: start 0 and end 10 give 11 frames. An end before the start returns
// false without any prompt.
bool MeshExportUtility::ExportJM5(const std::string& path) {
    nodes_.clear();
    writeFailure_.clear();
    warned_.clear();
    if (!CollectSelection(scene_.GetTime())) return false;
    const int64_t frameCount = static_cast<int64_t>(endFrame) - startFrame + 1;
    if (frameCount <= 0) {
        nodes_.clear();
        return false;
    }
    // Only rigid motion and mesh keys are followed from frame to frame: the frames of a shape
    // moved by bones or morph targets would all show its rest shape.
    if (frameCount > 1) {
        for (const plat::SceneNode* node : nodes_) {
            if (!node->deformed) continue;
            Prompt(FormatMessage(kMsgDeformedAnimation, node->name));
            nodes_.clear();
            return false;
        }
    }
    bool ok = false;
    try {
        std::vector<ExportFrame> frames(static_cast<size_t>(frameCount));
        const int64_t total = frameCount * static_cast<int64_t>(nodes_.size());
        int64_t done = 0;
        for (int64_t i = 0; i < frameCount; ++i) {
            const plat::SceneTime t =
                static_cast<plat::SceneTime>(scene_.GetTicksPerFrame() * (startFrame + i));
            scene_.SetTime(t, true);
            // The selection is gathered again at each frame's time, and its meshes are added to
            // that frame.
            nodes_.clear();
            bool collected = CollectSelection(t);
            for (size_t k = 0; collected && k < nodes_.size(); ++k) {
                collected = CollectExportMesh(*nodes_[k], t, frames[i]);
                Report(++done, total);
            }
            // A first frame too large for the file is refused before the other frames are read:
            // every later frame is written with the first one's counts.
            if (!collected || (i == 0 && frameCount > 1 && !FirstFrameFits(frames[0]))) {
                nodes_.clear();
                return false;
            }
            // A change in vertex or face count is only reported, and the export goes on.
            if (i > 0 && (frames[i].vertices.size() != frames[i - 1].vertices.size() ||
                          frames[i].faces.size() != frames[i - 1].faces.size())) {
                ui_.MessageBox(FormatMessage(kMsgMorphologyChanged, static_cast<long long>(startFrame + i)),
                               kErrorCaption);
            }
        }
        ok = Finish(frames, path, true);
    } catch (const std::bad_alloc&) {
        Prompt(FormatMessage(kMsgNotEnoughMemory));
        ok = false;
    }
    nodes_.clear();
    return ok;
}

}  // namespace quelm
