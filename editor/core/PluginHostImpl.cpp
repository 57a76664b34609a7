/*
 * Gives one plug-in its own 1-based lists of textures, meshes and waves, where index 0 means none,
 * and passes its dialog, status, world, plug-in and viewport calls through to the editor. Each
 * texture entry holds a handle into the editor's shared texture table and gives back that handle's
 * reference when the entry is deleted or replaced. Meshes name textures by their position in this
 * list, so deleting or merging texture entries renumbers every mesh's group and material indices.
 * Adding and deleting textures and meshes broadcast before/after messages on the editor bus.
 * Replace calls load the new item before the old one goes, and dialog calls report refused files
 * in a warning box and return -1.
 */
#include "editor/core/PluginHostImpl.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "editor/core/Editor.h"
#include "editor/files/FileNames.h"
#include "editor/msgbox/EditorMessageBox.h"
#include "editor/render/RenderLayer.h"
#include "editor/texture/Dib.h"
#include "platform/bytes/Windows1252.h"

namespace qv {

PluginHostImpl::PluginHostImpl(Editor* editor, QvModule mod, EditorPlugin* owner, uint32_t command, size_t index)
    : editor_(editor), index_(index) {
    module = mod;
    bus = &editor->bus;
    plugin = owner;
    commandId = command;
}

PluginHostImpl::~PluginHostImpl() { ReleaseAll(); }

// Textures are deleted from the last entry down, so each deletion only clears mesh references to
// that entry and shifts none. With three entries the order is 3, 2, 1, each with its own deleting
// and deleted broadcasts, and all before the meshes are dropped.
void PluginHostImpl::ReleaseAll() {
    while (!textures_.empty()) DeleteTexture(static_cast<uint32_t>(textures_.size()), 0);
    meshes_.clear();
    // Waves go too, before the sound system that plays them.
    waves_.clear();
}

void PluginHostImpl::Broadcast(uint32_t code, MsgArg data) {
    // The host is cast to PluginHost before becoming a message argument, so receivers get the
    // address of the PluginHost base.
    editor_->bus.Broadcast(&editor_->mainPort, kKindResources, code,
                           reinterpret_cast<MsgArg>(static_cast<PluginHost*>(this)), data);
}

// ---- panel, status, world, plug-ins, viewports

QvWnd PluginHostImpl::CreatePluginDialog(QvModule mod, QvResId dialogTemplate, QvDlgProc proc) {
    return editor_->ui->CreatePluginDialog(mod, dialogTemplate, proc);
}
// A null text clears the status bar instead of being passed on.
void PluginHostImpl::SetStatusText(const char* text) { editor_->ui->SetStatusText(text ? text : ""); }
void PluginHostImpl::SetStatusReady() { editor_->ui->SetStatusText("Ready"); }
int32_t PluginHostImpl::DestroyPluginDialog(QvWnd dialog) { return editor_->ui->DestroyPluginDialog(dialog); }
void PluginHostImpl::GetWorldBounds(float out[6]) { std::copy_n(editor_->world.bounds, 6, out); }
int32_t PluginHostImpl::GetPluginCount() { return static_cast<int32_t>(editor_->PluginCount()); }
EditorPlugin* PluginHostImpl::GetPlugin(int32_t index) {
    // Negative indices stop here, before the conversion to size_t would turn them into huge
    // values.
    return index < 0 ? nullptr : editor_->Plugin(static_cast<size_t>(index));
}
EditorPlugin* PluginHostImpl::FindPlugin(uint32_t identifier) { return editor_->FindPlugin(identifier); }
QvWnd PluginHostImpl::GetMainWindow() { return editor_->ui->MainWindow(); }
Viewport* PluginHostImpl::GetViewport(int32_t index) {
    // Only slots 0 to 3 exist; any other index gives null.
    return index >= 0 && index < 4 ? editor_->viewports[index] : nullptr;
}
// The message argument is ignored; this host's own index picks the viewports.
void PluginHostImpl::RedrawPluginViewports(MsgArg) { editor_->ui->InvalidateViewports(static_cast<int32_t>(index_)); }

// ---- textures

bool PluginHostImpl::GrowTextures() {
    // textureCapacity_ grows in steps of 64, separately from the vector's own capacity. With 64
    // entries and a capacity of 64, it reserves 128. When the reserve throws, nothing changes and
    // the caller reports out of memory.
    if (textures_.size() < textureCapacity_) return true;
    try {
        textures_.reserve(textureCapacity_ + 64);
    } catch (const std::bad_alloc&) {
        return false;
    }
    textureCapacity_ += 64;
    return true;
}

int32_t PluginHostImpl::AddTextureFromFile(const char* file, uint32_t* outIndex) {
    // Named after its file: the file's name in the world's 8-bit code page.
    return AddTexture(plat::Utf8ToWindows1252OrMark(file ? file : ""), file ? file : "", outIndex);
}

int32_t PluginHostImpl::AddMeshTexture(const char* name, const char* file, uint32_t* index) {
    return AddTexture(name, file, index);
}

// Returns 1 and the new 1-based index on success. It returns 0 with index 0 when the file is
// empty, the table refuses it or the handle is 0, and an out-of-memory result when the list cannot
// grow. The adding message goes out before the load, so listeners can see it with no added message
// after. With two entries, the new one is index 3 and kMsgTextureAdded carries 3.
int32_t PluginHostImpl::AddTexture(const std::string& name, const std::string& file, uint32_t* outIndex) {
    uint32_t ignored = 0;
    if (!outIndex) outIndex = &ignored;
    *outIndex = 0;
    if (!GrowTextures()) return Result(kResultOutOfMemory);
    Broadcast(kMsgTextureAdding, 0);
    uint32_t handle = 0;
    if (file.empty() || editor_->textures.AddFromFile(file, &handle, name) != 0 || !handle) return 0;
    textures_.push_back(handle);
    *outIndex = static_cast<uint32_t>(textures_.size());
    Broadcast(kMsgTextureAdded, *outIndex);
    return 1;
}

int32_t PluginHostImpl::AddTextureFromMemory(const char* name, const BitmapInfoHeader* header, const void* pixels,
                                             uint32_t* outIndex) {
    uint32_t ignored = 0;
    if (!outIndex) outIndex = &ignored;
    *outIndex = 0;
    if (!GrowTextures()) return Result(kResultOutOfMemory);
    Broadcast(kMsgTextureAdding, 0);
    // As in AddTexture, the adding message has already gone out when a missing header or name
    // returns 0.
    if (!header || !name) return 0;
    auto dib = DibFromMemory(*header, pixels);
    uint32_t handle = 0;
    if (!dib || editor_->textures.AddFromMemory(name, std::move(*dib), &handle) != 0) return 0;
    textures_.push_back(handle);
    *outIndex = static_cast<uint32_t>(textures_.size());
    Broadcast(kMsgTextureAdded, *outIndex);
    return 1;
}

int32_t PluginHostImpl::LoadTextureDialog(uint32_t* outIndex) {
    int32_t added = 0;
    // Several files may be chosen. Each success adds 1, each 0 result is reported, and negative
    // results are neither counted nor reported. Each call resets *outIndex first, so a failing
    // last file leaves it 0.
    for (const std::string& file : editor_->ui->OpenFileDialog(0, "Load Texture", true)) {
        int32_t r = AddTextureFromFile(file.c_str(), outIndex);
        if (r > 0) added += r;
        else if (r == 0) RefuseTextureFile(file, "Load Texture");
    }
    return added;
}

void PluginHostImpl::RefuseTextureFile(const std::string& file, const char* caption) {
    // A bitmap that decodes was refused for its name: only ".bmp" files are textures.
    std::string problem = BitmapFileProblem(file);
    // BitmapFileProblem's empty answer means the bitmap itself is fine.
    if (problem.empty()) problem = "is not a .bmp file";
    ShowEditorMessage(file + "\n" + problem, caption, MessageButtons::Ok, MessageIcon::Warning);
}

int32_t PluginHostImpl::InsertAlpha(const char* file, uint32_t index) {
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    if (!file) return Result(kResultBadArgument);
    // Entry index holds table handle textures_[index - 1], and only a 0 result announces the new
    // alpha.
    int32_t r = editor_->textures.SetAlphaFromFile(textures_[index - 1], file);
    if (r == 0) Broadcast(kMsgAlphaInserted, index);
    return r;
}

int32_t PluginHostImpl::InsertAlphaDialog(uint32_t index) {
    auto files = editor_->ui->OpenFileDialog(3, "Insert Alpha in Texture", false);
    // The result of InsertAlpha is dropped; the dialog always answers -1.
    if (!files.empty()) InsertAlpha(files.front().c_str(), index);
    return -1;
}

int32_t PluginHostImpl::RemoveAlpha(uint32_t index) {
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    // Unlike InsertAlpha, nothing is broadcast here.
    return editor_->textures.RemoveAlpha(textures_[index - 1]);
}

int32_t PluginHostImpl::ReplaceTextureFromMemory(const char* name, const BitmapInfoHeader* header, const void* pixels,
                                                 uint32_t index) {
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    if (!header || !name) return Result(kResultBadArgument);
    auto dib = DibFromMemory(*header, pixels);
    if (!dib) return Result(kResultBadArgument);
    uint32_t handle = 0;
    // The new texture is made before the old handle is released, so a failure leaves the entry
    // untouched. The position stays the same, so meshes need no renumbering.
    int32_t r = editor_->textures.AddFromMemory(name, std::move(*dib), &handle);
    if (r != 0) return r;
    editor_->textures.Release(textures_[index - 1]);
    textures_[index - 1] = handle;
    Broadcast(kMsgTextureReplaced, index);
    return 0;
}

int32_t PluginHostImpl::ReplaceTextureFromFile(const char* file, uint32_t index) {
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    if (!file) return Result(kResultBadArgument);
    // The new file is loaded first: a file that fails leaves the old texture in place.
    uint32_t handle = 0;
    int32_t r = editor_->textures.AddFromFile(file, &handle);
    if (r != 0) return r;
    editor_->textures.Release(textures_[index - 1]);
    textures_[index - 1] = handle;
    Broadcast(kMsgTextureReplaced, index);
    return 0;
}

int32_t PluginHostImpl::ReplaceTextureDialog(uint32_t index) {
    auto files = editor_->ui->OpenFileDialog(3, "Replace Texture", false);
    // Only kResultFail is shown to the user; a bad index or other codes pass silently.
    if (!files.empty() && ReplaceTextureFromFile(files.front().c_str(), index) == Result(kResultFail))
        RefuseTextureFile(files.front(), "Replace Texture");
    return -1;
}

// References equal to index become to, and references above it drop by one for the removed entry;
// 0 is never above index, so it stays. Deleting entry 2 of 4 with to = 0 maps 2→0, 3→2, 4→3 and
// leaves 1. When merging, to is below index, so it is never shifted.
void PluginHostImpl::RenumberMeshTextures(uint32_t index, uint32_t to) {
    auto fix = [&](uint32_t& t) {
        if (t == index)
            t = to;
        else if (t > index)
            --t;
    };
    for (auto& mesh : meshes_) {
        // Null mesh slots are skipped.
        if (!mesh) continue;
        for (uint32_t& t : mesh->materialTextures) fix(t);
        for (MeshGroup& g : mesh->groups) fix(g.textureIndex);
    }
}

int32_t PluginHostImpl::DeleteTexture(uint32_t index, uint32_t) {
    // The second argument is unused. The deleting message goes out while the entry still exists;
    // the deleted message goes out after it is gone.
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    Broadcast(kMsgTextureDeleting, index);
    // The entry gives back its own reference only: other entries and other plug-ins' lists that share
    // the texture keep it.
    editor_->textures.Release(textures_[index - 1]);
    RenumberMeshTextures(index, 0);
    textures_.erase(textures_.begin() + (index - 1));
    if (currentTexture_ == index) currentTexture_ = 0;
    Broadcast(kMsgTextureDeleted, index);
    return 0;
}

int32_t PluginHostImpl::DeleteAllTextures() {
    while (!textures_.empty()) DeleteTexture(static_cast<uint32_t>(textures_.size()), 0);
    return 0;
}

int32_t PluginHostImpl::SetCurrentTexture(uint32_t index) {
    // Index 0 clears the current texture; the render layer is only told when one exists.
    if (index != 0 && !Valid(index, textures_.size())) return Result(kResultBadIndex);
    currentTexture_ = index;
    // The rendering layer draws with the texture table's slot of this list entry.
    if (editor_->render) editor_->render->SetTexture(index ? textures_[index - 1] : 0);
    return 0;
}

int32_t PluginHostImpl::SetStageTexture(uint32_t stage, uint32_t index) {
    if (index != 0 && !Valid(index, textures_.size())) return Result(kResultBadIndex);
    // Stages 8 and up are not recorded in stageTextures_ but are still passed to the rendering
    // layer.
    if (stage < 8) stageTextures_[stage] = index;
    if (editor_->render) editor_->render->SetStageTexture(stage, index ? textures_[index - 1] : 0);
    return 0;
}

const char* PluginHostImpl::GetTextureName(uint32_t index) {
    if (!Valid(index, textures_.size())) return nullptr;
    // The name points into the table entry's own string.
    const TextureEntry* e = editor_->textures.Get(textures_[index - 1]);
    return e ? e->name.c_str() : nullptr;
}

int32_t PluginHostImpl::GetTextureSize(uint32_t index, uint32_t* width, uint32_t* height) {
    if (!Valid(index, textures_.size())) return Result(kResultBadIndex);
    const TextureEntry* e = editor_->textures.Get(textures_[index - 1]);
    // A handle the table no longer knows is reported as a bad index too.
    if (!e) return Result(kResultBadIndex);
    if (width) *width = static_cast<uint32_t>(e->colour.Width());
    if (height) *height = static_cast<uint32_t>(e->colour.Height());
    return 0;
}

int32_t PluginHostImpl::GetTextureMemory(uint32_t* total, uint32_t* freeBytes) {
    // No display driver answers the query here.
    if (total) *total = 0;
    if (freeBytes) *freeBytes = 0;
    return Result(kResultTextureMemoryRefused);
}

// Looks the name up in the shared table, not in this plug-in's list, and answers only 1 or 0,
// never an index.
int32_t PluginHostImpl::FindTexture(const char* name) { return name && editor_->textures.Find(name) ? 1 : 0; }

// Later entries with the same handle as entry i are merged into it. Their mesh references move to
// i + 1 and their table reference is released. j stays put after an erase, because the next entry
// slides into its place. [A,B,A,B] first drops index 3 (refs 3→1, 4→3), giving [A,B,B], then drops
// index 3 again (3→2), giving [A,B]. Merged entries send no broadcast.
int32_t PluginHostImpl::CompactTextures() {
    for (size_t i = 0; i < textures_.size(); ++i) {
        for (size_t j = i + 1; j < textures_.size();) {
            if (textures_[j] != textures_[i]) {
                ++j;
                continue;
            }
            RenumberMeshTextures(static_cast<uint32_t>(j + 1), static_cast<uint32_t>(i + 1));
            editor_->textures.Release(textures_[j]);  // the merged entry's own reference
            textures_.erase(textures_.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    return 0;
}

// ---- meshes

bool PluginHostImpl::MeshUsesTexture(const EditorMesh& mesh, uint32_t index) const {
    // A texture counts as used through either a group's texture or a material slot.
    for (const MeshGroup& g : mesh.groups)
        if (g.textureIndex == index) return true;
    for (uint32_t t : mesh.materialTextures)
        if (t == index) return true;
    return false;
}

void PluginHostImpl::DeleteTexturesOnlyUsedBy(const EditorMesh& mesh) {
    // The set both sorts the indices and removes repeats, and 0 is left out as no texture.
    std::set<uint32_t> used;
    for (const MeshGroup& g : mesh.groups)
        if (g.textureIndex) used.insert(g.textureIndex);
    for (uint32_t t : mesh.materialTextures)
        if (t) used.insert(t);
    // Highest first, so the indices still to delete keep their meaning.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        bool shared = false;
        // Only this plug-in's other meshes count as sharing. The mesh itself may still be in
        // meshes_, so its own indices get renumbered as entries go.
        for (const auto& other : meshes_)
            if (other && other.get() != &mesh && MeshUsesTexture(*other, *it)) shared = true;
        if (!shared) DeleteTexture(*it, 0);
    }
}

int32_t PluginHostImpl::LoadMesh(const char* file, const void* image, uint32_t imageBytes,
                                 std::unique_ptr<EditorMesh>* out) {
    auto mesh = std::make_unique<EditorMesh>();
    // A file path wins over the memory image, and only the file load is given this host. *out
    // stays untouched on failure.
    int32_t ok = file ? mesh->LoadJMesh5File(file, this)
                      : mesh->LoadJMesh5Memory(static_cast<const uint8_t*>(image), imageBytes);
    if (!ok) return Result(kResultFail);
    // Every loaded mesh has its face winding swapped before it is stored.
    mesh->SwapFaceWinding();
    *out = std::move(mesh);
    return 0;
}

// Returns 0 both on success and on failure; only a nonzero *outIndex shows the mesh was added.
// CompactTextures then merges any duplicate texture entries and redirects the mesh references to
// them.
int32_t PluginHostImpl::AddMeshFromFile(const char* file, uint32_t* outIndex) {
    uint32_t ignored = 0;
    if (!outIndex) outIndex = &ignored;
    *outIndex = 0;
    Broadcast(kMsgMeshAdding, 0);
    std::unique_ptr<EditorMesh> mesh;
    if (!file || LoadMesh(file, nullptr, 0, &mesh) != 0) return 0;
    meshes_.push_back(std::move(mesh));
    *outIndex = static_cast<uint32_t>(meshes_.size());
    Broadcast(kMsgMeshAdded, *outIndex);
    CompactTextures();
    return 0;
}

int32_t PluginHostImpl::AddMeshFromMemory(const void* image, uint32_t imageBytes, uint32_t* outIndex) {
    uint32_t ignored = 0;
    if (!outIndex) outIndex = &ignored;
    *outIndex = 0;
    Broadcast(kMsgMeshAdding, 0);
    std::unique_ptr<EditorMesh> mesh;
    // Behaves like AddMeshFromFile, with the same 0 return either way.
    if (!image || LoadMesh(nullptr, image, imageBytes, &mesh) != 0) return 0;
    meshes_.push_back(std::move(mesh));
    *outIndex = static_cast<uint32_t>(meshes_.size());
    Broadcast(kMsgMeshAdded, *outIndex);
    CompactTextures();
    return 0;
}

int32_t PluginHostImpl::LoadMeshDialog(uint32_t* outIndex) {
    auto files = editor_->ui->OpenFileDialog(2, "Load Mesh", false);
    uint32_t added = 0;
    // A single file only. *outIndex ends as the new mesh's index, or 0 when nothing was added, and
    // that 0 triggers the refusal message.
    if (!files.empty()) AddMeshFromFile(files.front().c_str(), &added);
    if (outIndex) *outIndex = added;
    if (!files.empty() && !added) RefuseMeshFile(files.front(), "Load Mesh");
    return -1;
}

int32_t PluginHostImpl::DeleteMesh(uint32_t index) {
    if (!Valid(index, meshes_.size())) return Result(kResultBadIndex);
    Broadcast(kMsgMeshDeleting, index);
    // Only the textures no other mesh of this plug-in still draws with go with the mesh.
    DeleteTexturesOnlyUsedBy(*meshes_[index - 1]);
    meshes_.erase(meshes_.begin() + (index - 1));
    Broadcast(kMsgMeshDeleted, index);
    return 0;
}

int32_t PluginHostImpl::DeleteAllMeshes() {
    while (!meshes_.empty()) DeleteMesh(static_cast<uint32_t>(meshes_.size()));
    return 0;
}

int32_t PluginHostImpl::ReplaceMeshFromFile(const char* file, uint32_t index) {
    if (!Valid(index, meshes_.size())) return Result(kResultBadIndex);
    if (!file) return Result(kResultBadArgument);
    // The new mesh loads first; when it fails the old one stays as it was.
    std::unique_ptr<EditorMesh> mesh;
    int32_t r = LoadMesh(file, nullptr, 0, &mesh);
    if (r != 0) return r;
    std::unique_ptr<EditorMesh> old = std::move(meshes_[index - 1]);
    meshes_[index - 1] = std::move(mesh);
    // The new mesh is already in the list, so textures it shares with the old one count as shared
    // and stay. Unlike adding and deleting, no mesh message is broadcast here.
    DeleteTexturesOnlyUsedBy(*old);
    CompactTextures();
    return 0;
}

int32_t PluginHostImpl::ReplaceMeshDialog(uint32_t index) {
    auto files = editor_->ui->OpenFileDialog(2, "Replace Mesh", false);
    if (!files.empty() && ReplaceMeshFromFile(files.front().c_str(), index) == Result(kResultFail))
        RefuseMeshFile(files.front(), "Replace Mesh");
    return -1;
}

void PluginHostImpl::RefuseMeshFile(const std::string& file, const char* caption) {
    // The file is opened again only to tell an unreadable file from one whose contents were
    // refused.
    const bool opens = static_cast<bool>(std::ifstream(file, std::ios::binary));
    ShowEditorMessage(file + (opens ? "\nis not an object mesh, or is damaged or cut short" : "\ncannot be opened"),
                      caption, MessageButtons::Ok, MessageIcon::Warning);
}

EditorMesh* PluginHostImpl::GetMesh(uint32_t index) {
    return Valid(index, meshes_.size()) ? meshes_[index - 1].get() : nullptr;
}

// ---- waves (kept whether or not a sound device exists; only playing needs one)

int32_t PluginHostImpl::AddWaveFromFile(const char* file, uint32_t* outIndex) {
    return AddWave(file, outIndex);
}

// *problem receives the read code, with kWaveCannotOpen for a null file. The return is 0 either
// way, and a nonzero *outIndex marks success.
int32_t PluginHostImpl::AddWave(const char* file, uint32_t* outIndex, int32_t* problem) {
    uint32_t ignored = 0;
    if (!outIndex) outIndex = &ignored;
    *outIndex = 0;
    WaveData data;
    const int32_t read = file ? ReadWaveFile(file, &data) : kWaveCannotOpen;
    if (problem) *problem = read;
    if (read != 0) return 0;
    waves_.push_back(editor_->sound.Make(std::move(data)));
    *outIndex = static_cast<uint32_t>(waves_.size());
    return 0;
}

int32_t PluginHostImpl::LoadWaveDialog(uint32_t* outIndex) {
    // Each failing file is reported on its own. *outIndex ends with the last file's result.
    for (const std::string& file : editor_->ui->OpenFileDialog(4, "Load Wave", true)) {
        int32_t problem = 0;
        AddWave(file.c_str(), outIndex, &problem);
        if (problem) RefuseWaveFile(file, problem, "Load Wave");
    }
    return -1;
}

int32_t PluginHostImpl::DeleteWave(uint32_t index) {
    if (!Valid(index, waves_.size())) return Result(kResultBadIndex);
    // Waves are neither broadcast nor renumbered, unlike textures and meshes.
    waves_.erase(waves_.begin() + (index - 1));
    return 0;
}

int32_t PluginHostImpl::DeleteAllWaves() {
    waves_.clear();
    return 0;
}

int32_t PluginHostImpl::ReplaceWaveFromFile(const char* file, uint32_t index) {
    if (!Valid(index, waves_.size())) return Result(kResultBadIndex);
    WaveData data;
    int32_t r = file ? ReadWaveFile(file, &data) : kWaveCannotOpen;
    // The read code is returned as it stands, so callers get kWave codes here rather than Result
    // codes.
    if (r != 0) return r;  // the old wave stays
    waves_[index - 1] = editor_->sound.Make(std::move(data));
    return 0;
}

int32_t PluginHostImpl::ReplaceWaveDialog(uint32_t index) {
    auto files = editor_->ui->OpenFileDialog(4, "Replace Wave", false);
    if (files.empty()) return -1;
    const int32_t problem = ReplaceWaveFromFile(files.front().c_str(), index);
    // A bad index stays silent; every other nonzero code is shown.
    if (problem != 0 && problem != Result(kResultBadIndex)) RefuseWaveFile(files.front(), problem, "Replace Wave");
    return -1;
}

void PluginHostImpl::RefuseWaveFile(const std::string& file, int32_t problem, const char* caption) {
    // Codes not listed fall back to "cannot be read".
    const char* why = problem == kWaveCannotOpen    ? "cannot be opened"
                      : problem == kWaveNotWave     ? "is not a PCM wave file"
                      : problem == kWaveDataShort   ? "is cut short"
                      : problem == kWaveOutOfMemory ? "is too large"
                                                    : "cannot be read";
    ShowEditorMessage(file + "\n" + why, caption, MessageButtons::Ok, MessageIcon::Warning);
}

const char* PluginHostImpl::GetWaveName(uint32_t index) {
    return Valid(index, waves_.size()) ? waves_[index - 1]->Name().c_str() : nullptr;
}

int32_t PluginHostImpl::PlayWave(uint32_t index, uint32_t loop) {
    if (!editor_->sound.HasDevice()) return Result(kResultNoSound);
    // The device is checked before the index. An index out of range returns 0 here, without
    // playing or a bad-index result.
    if (!Valid(index, waves_.size())) return 0;
    return waves_[index - 1]->Play(loop != 0);
}

int32_t PluginHostImpl::StopWave(uint32_t index) {
    if (!editor_->sound.HasDevice()) return Result(kResultNoSound);
    if (!Valid(index, waves_.size())) return 0;
    // As in PlayWave, an index out of range returns 0 without stopping anything.
    return waves_[index - 1]->Stop();
}

int32_t PluginHostImpl::SetWaveFrequency(uint32_t index, int32_t hertz) {
    if (!editor_->sound.HasDevice()) return Result(kResultNoSound);
    // Unlike playing and stopping, an index out of range here gives a bad-index result.
    if (!Valid(index, waves_.size())) return Result(kResultBadIndex);
    return waves_[index - 1]->SetFrequency(hertz);
}

int32_t PluginHostImpl::SetWaveVolume(uint32_t index, int32_t hundredthsDb) {
    if (!editor_->sound.HasDevice()) return Result(kResultNoSound);
    if (!Valid(index, waves_.size())) return Result(kResultBadIndex);
    return waves_[index - 1]->SetVolume(hundredthsDb);
}

}  // namespace qv
