#include "editor/core/WorldDocument.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "common/stream/MemoryStream.h"
#include "editor/core/Editor.h"
#include "editor/core/SignalEnd.h"
#include "editor/msgbox/EditorMessageBox.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/FailedWrites.h"
#include "platform/fs/FileProblem.h"
#include "platform/fs/FileReplace.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Termination.h"

namespace qv {

namespace {

constexpr uint32_t kTagWorld = FourCC("QVED");
constexpr uint32_t kTagViews = FourCC("VWPR");
constexpr uint32_t kTagFog = FourCC("FOG ");
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kViewsBytes = 720;
constexpr uint32_t kFogBytes = 84;
constexpr uint32_t kCameraBytes = 36;
constexpr const char* kSaveTitle = "Save the current world";

// A chunk tag as its four letters in quotes ("WATR"), or in hexadecimal when one is not printable.
std::string TagText(uint32_t tag) {
    std::string letters;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        if (!std::isprint(static_cast<unsigned char>(c))) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", tag);
            return hex;
        }
        letters += c;
    }
    return "\"" + letters + "\"";
}

void WriteCamera(plat::ByteWriter& out, const CameraRecord& c) {
    for (float f : c.position) out.F32(f);
    for (float f : c.angles) out.F32(f);
    out.F32(c.fieldOfView);
    out.F32(c.nearPlane);
    out.F32(c.farPlane);
}

// Reads a camera only when all 36 bytes are there; a short chunk keeps the rest as it was.
void ReadCamera(plat::ByteReader& in, CameraRecord* c) {
    if (in.Remaining() < kCameraBytes) return;
    for (float& f : c->position) f = in.F32();
    for (float& f : c->angles) f = in.F32();
    c->fieldOfView = in.F32();
    c->nearPlane = in.F32();
    c->farPlane = in.F32();
}

void WriteFog(plat::ByteWriter& out, const FogRecord& f) {
    out.I32(f.mode);
    out.I32(f.on);
    out.U32(f.colour);
    out.I32(f.start);
    out.I32(f.end);
    for (uint32_t c : f.customColours) out.U32(c);
}

void ReadFog(plat::ByteReader& in, FogRecord* f) {
    auto field = [&](auto* v) {
        if (in.Remaining() >= 4) *v = static_cast<std::remove_pointer_t<decltype(v)>>(in.U32());
    };
    field(&f->mode);
    field(&f->on);
    field(&f->colour);
    field(&f->start);
    field(&f->end);
    for (uint32_t& c : f->customColours) field(&c);
}

CameraRecord DefaultUserView() { return CameraRecord{{50, -100, 50}, {0, 0, 0}, 1.0471976f, 5, 2000}; }

}  // namespace

WorldDocument::WorldDocument(Editor* editor) : editor_(editor) {
    std::fill(std::begin(fog.customColours), std::end(fog.customColours), 0xFFFFFFu);
    for (CameraRecord& c : viewportCameras) c = DefaultUserView();
    // The document's own defaults, without asking the plug-ins (none are loaded yet).
    const float defaults[6] = {0, 0, 0, 1000, 1000, 1000};
    std::copy_n(defaults, 6, bounds);
    rotationalSensitivity = 0.05f;
    translationalSensitivity = 1.0f;
    fog.mode = 1, fog.on = 0, fog.colour = 0xFFE6D7, fog.start = 500, fog.end = 1900;
    for (CameraRecord& c : userViews) c = DefaultUserView();
    const int32_t views[4] = {2, 1, 6, 7};
    std::copy_n(views, 4, viewportViews);
    title = "Untitled.wld";
}

int32_t WorldDocument::Reset(bool noQuestion, bool full) {
    if (!noQuestion) {
        std::string caption = title.substr(0, 63);
        if (ShowEditorMessage("This operation will delete everything in memory and initialize the World.", caption,
                              MessageButtons::OkCancel, MessageIcon::Warning, true) != MessageAnswer::Ok)
            return 0;
    }
    for (size_t i = 0; i < editor_->PluginCount(); ++i) {
        editor_->Plugin(i)->ResetWorld();
        if (full) {
            PluginHostImpl* host = editor_->Host(i);
            host->DeleteAllTextures();
            host->DeleteAllMeshes();
            host->DeleteAllWaves();
        }
    }
    const float defaults[6] = {0, 0, 0, 1000, 1000, 1000};
    std::copy_n(defaults, 6, bounds);
    rotationalSensitivity = 0.05f;
    translationalSensitivity = 1.0f;
    editor_->bus.Broadcast(&editor_->mainPort, kKindWorld, kMsgWorldBoundsChanged, reinterpret_cast<MsgArg>(bounds),
                           reinterpret_cast<MsgArg>(bounds));
    for (CameraRecord& c : userViews) c = DefaultUserView();
    const int32_t views[4] = {2, 1, 6, 7};
    std::copy_n(views, 4, viewportViews);
    // Each viewport's camera is rebuilt from its predefined view over the default bounds.
    for (int i = 0; i < 4; ++i)
        if (editor_->viewports[i]) editor_->viewports[i]->SetView(viewportViews[i]);
    path.clear();
    title = "Untitled.wld";
    editor_->ui->SetTitle(title);
    fog.mode = 1, fog.on = 0, fog.colour = 0xFFE6D7, fog.start = 500, fog.end = 1900;
    editor_->ui->WorldReset();
    KeepImage();
    asReset_ = true;
    return 1;
}

bool WorldDocument::Untouched() {
    if (!asReset_ || !keepImages) return false;
    if (Image() == keptImage) return true;
    asReset_ = false;
    return false;
}

void WorldDocument::SetWorldBounds(const float newBounds[6]) {
    float previous[6];
    std::copy_n(bounds, 6, previous);
    std::copy_n(newBounds, 6, bounds);
    editor_->bus.Broadcast(&editor_->mainPort, kKindWorld, kMsgWorldBoundsChanged, reinterpret_cast<MsgArg>(previous),
                           reinterpret_cast<MsgArg>(bounds));
}

void WorldDocument::Refresh() {
    editor_->ui->SetFogMenuCheck(fog.on != 0);
    editor_->ui->InvalidateViewports(-1);
}

int32_t WorldDocument::Open(const std::string& file) {
    Reset(true, true);
    return OpenAfterReset(file);
}

int32_t WorldDocument::OpenAfterReset(const std::string& file) {
    bool silent = false, refused = false;
    const int32_t r = Load(file, &silent, &refused);
    if (r == 0) {
        path = file;
        title = file;
        editor_->ui->SetTitle(title);
        Refresh();
        KeepImage();
        asReset_ = false;
        return 0;
    }
    // A failed open always leaves an empty world, lists included.
    Reset(true, true);
    if (refused)
        ShowEditorMessage("You are not allowed to edit this file!!\n", "Security Breach");
    else if (!silent)
        ShowEditorMessage("Wrong File ...", "Open Error");
    Refresh();
    return r;
}

void WorldDocument::OpenWithDialog() {
    if (!Reset(false, true)) return;
    auto files = editor_->ui->OpenFileDialog(1, "Load A World to Edit", false);
    if (files.empty()) {
        Reset(true, false);
        Refresh();
        return;
    }
    OpenAfterReset(files.front());
}

int32_t WorldDocument::Load(const std::string& file, bool* silent, bool* refused) {
    const int32_t wrong = Result(kResultBadChunk);
    // Nothing is written while loading, so a read-only world opens too.
    FileStream stream(file.c_str(), "rb");
    if (!stream.IsOpen()) return Result(kStreamOpenFailed);
    const uint64_t length = stream.Size();
    uint8_t head[8];
    if (length < 8 || stream.Read(head, 8) != 0) return wrong;
    if (plat::LoadU32(head) != kTagWorld || plat::LoadU32(head + 4) != length - 8) return wrong;

    uint64_t remaining = length - 8;
    while (remaining != 0) {
        if (remaining < 8 || stream.Read(head, 8) != 0) return wrong;
        const uint32_t tag = plat::LoadU32(head);
        const uint32_t size = plat::LoadU32(head + 4);
        remaining -= 8;
        if (size > remaining) return wrong;
        remaining -= size;
        const uint32_t p = stream.Tell();

        if (tag == kTagWorld) {
            if (size != kHeaderBytes) return wrong;
            uint8_t data[kHeaderBytes];
            if (stream.Read(data, kHeaderBytes) != 0) return wrong;
            plat::ByteReader in(data, kHeaderBytes);
            for (float& b : bounds) b = in.F32();
            rotationalSensitivity = in.F32();
            translationalSensitivity = in.F32();
        } else if (tag == kTagViews || tag == kTagFog) {
            // Fixed-size records: read what the chunk holds of them and keep the rest as it is.
            const uint32_t fixed = tag == kTagViews ? kViewsBytes : kFogBytes;
            std::vector<uint8_t> data(std::min(size, fixed));
            if (stream.Read(data.data(), static_cast<uint32_t>(data.size())) != 0) return wrong;
            plat::ByteReader in(data.data(), data.size());
            if (tag == kTagViews) {
                for (CameraRecord& c : userViews) ReadCamera(in, &c);
                for (CameraRecord& c : viewportCameras) ReadCamera(in, &c);
            } else {
                ReadFog(in, &fog);
            }
        } else {
            EditorPlugin* owner = editor_->FindPlugin(tag);
            if (!owner) {
                // The box keeps its fixed words; the error stream says which chunk no plug-in reads.
                std::fprintf(stderr, "%s: no plug-in owns the chunk %s at byte %u\n", file.c_str(), TagText(tag).c_str(),
                             p - 8);
                *refused = true;
                return wrong;
            }
            const int32_t r = owner->LoadChunk(&stream, size);
            if (r != 0) {
                *silent = static_cast<uint32_t>(r) == kPluginLoadRefused;
                return r;
            }
        }
        if (stream.Seek(static_cast<int32_t>(p + size), 0) != 0) return wrong;
    }
    return 0;
}

bool WorldDocument::WriteWorld(FileStream* stream) {
    plat::ByteWriter fixed;
    fixed.U32(kTagWorld);
    fixed.U32(0);
    fixed.U32(kTagWorld);
    fixed.U32(kHeaderBytes);
    for (float b : bounds) fixed.F32(b);
    fixed.F32(rotationalSensitivity);
    fixed.F32(translationalSensitivity);
    fixed.U32(kTagViews);
    fixed.U32(kViewsBytes);
    for (const CameraRecord& c : userViews) WriteCamera(fixed, c);
    for (const CameraRecord& c : viewportCameras) WriteCamera(fixed, c);
    fixed.U32(kTagFog);
    fixed.U32(kFogBytes);
    WriteFog(fixed, fog);
    if (stream->Write(fixed.Data().data(), static_cast<uint32_t>(fixed.Size())) != 0) {
        writeFailure_ = "the world's own chunks could not be written";
        return false;
    }

    for (size_t i = 0; i < editor_->PluginCount(); ++i) {
        EditorPlugin* plugin = editor_->Plugin(i);
        if (!plugin->HasChunk()) continue;
        const std::string chunk = "the chunk " + TagText(plugin->identifier);
        const uint32_t p = stream->Tell();
        uint8_t head[8];
        plat::StoreU32(head, plugin->identifier);
        plat::StoreU32(head + 4, 0);
        if (stream->Write(head, 8) != 0) {
            writeFailure_ = chunk + " could not be written";
            return false;
        }
        uint32_t size = 0;
        // A plug-in that reports a failure, or a size other than what it wrote, fails the save.
        if (const int32_t r = plugin->SaveChunk(stream, &size); r != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", static_cast<uint32_t>(r));
            writeFailure_ = chunk + ": its plug-in failed with code " + code;
            return false;
        }
        const uint32_t e = stream->Tell();
        if (e < p + 8 || e - p - 8 != size) {
            writeFailure_ = chunk + ": its plug-in reported " + std::to_string(size) + " bytes and wrote " +
                            std::to_string(e < p + 8 ? 0 : e - p - 8);
            return false;
        }
        plat::StoreU32(head + 4, size);
        if (stream->Seek(static_cast<int32_t>(p), 0) != 0 || stream->Write(head, 8) != 0 ||
            stream->Seek(static_cast<int32_t>(e), 0) != 0) {
            writeFailure_ = chunk + "'s size could not be written";
            return false;
        }
    }
    uint8_t outer[4];
    plat::StoreU32(outer, stream->Tell() - 8);
    if (stream->Seek(4, 0) != 0 || stream->Write(outer, 4) != 0) {
        writeFailure_ = "the world's size could not be written";
        return false;
    }
    writeFailure_.clear();
    return true;
}

std::vector<uint8_t> WorldDocument::Image() {
    MemoryStream stream;
    if (!WriteWorld(&stream)) return {};
    return stream.bytes();
}

int32_t WorldDocument::Save(const std::string& target) {
    std::vector<uint8_t> bytes;
    {
        // The bytes are made in memory first: the plug-ins' chunks may take long, and while nothing is
        // on the disk yet a signal to end ends QV at once, the file as it was.
        plat::EndAtOnceOnSignal nothingWrittenYet(&EndIfSignalled);
        bytes = Image();
    }
    bool saved = !bytes.empty();
    {
        // Whether the world was saved is decided at the rename: the watchdog waits for this stretch,
        // which only writes the bytes made, and QV's last line after a signal says what it left.
        plat::HoldEnd decidedAtTheRename;
        saved = saved && PutInPlace(target, bytes);
        if (saved) {
            path = target;
            title = target;
            editor_->ui->SetTitle(title);
            if (keepImages) keptImage = std::move(bytes);
            asReset_ = false;
            if (plat::TerminationRequested()) EndAfterSave(target);
        }
    }
    if (!saved) {
        const std::string line = "Write error saving " + target + ": " + writeFailure_;
        std::fprintf(stderr, "QV: %s\n", line.c_str());
        plat::LogEvent(line);
        plat::NoteWriteFailed(target, "the save of " + target);
        ShowEditorMessage("Write error ...", "Save world");
        return Result(kResultWriteFailed);
    }
    plat::NoteWriteDone(target);
    return 0;
}

bool WorldDocument::PutInPlace(const std::string& target, const std::vector<uint8_t>& bytes) {
    // A signal that came before the file is begun, or while it was written, drops it.
    EndIfSignalled();
    plat::FileReplacement file(target);
    if (!file.Begin() || !file.Write(bytes.data(), bytes.size())) {
        writeFailure_ = file.Cause();
        return false;
    }
    if (plat::TerminationRequested()) {
        file.Abandon();
        EndIfSignalled();
    }
    if (!file.Commit()) {
        writeFailure_ = file.Cause();
        return false;
    }
    return true;
}

std::string WorldDocument::NormaliseSaveName(const std::string& typed) {
    const size_t slash = typed.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string lowered = typed;
    std::transform(lowered.begin() + static_cast<std::ptrdiff_t>(start), lowered.end(),
                   lowered.begin() + static_cast<std::ptrdiff_t>(start),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A name that does not hold ".wld" gets ".wld", in lower case as the worlds of this system are
    // named: "redvalley" beside redvalley.wld is that world, which the replace question then protects,
    // not a second file "redvalley.WLD".
    std::string exact = typed;
    if (lowered.find(".wld", start) == std::string::npos) {
        lowered += ".wld";
        exact += ".wld";
    }
    // The file name is lowered (folders keep their case: the disk is case-sensitive here) only where
    // that cannot change which file is written: when nothing stands under either name. Lowered, a name
    // typed beside another file of the same letters would write over that file, which the user never
    // named; and a file chosen under its own name is the one written, after the question.
    std::error_code ec;
    const auto stands = [&ec](const std::string& name) { return std::filesystem::exists(std::filesystem::symlink_status(name, ec)); };
    return lowered == exact || (!stands(exact) && !stands(lowered)) ? lowered : exact;
}

bool WorldDocument::ReplaceConfirmed(const std::string& target) {
    struct stat st {};
    // Nothing there, a folder (the save says it cannot be written) or the open world itself: nothing to
    // ask. A link is judged by the file it names, which the save writes (one that names nothing is
    // refused by the save, saying so).
    if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
    if (!path.empty() && plat::IsSameFile(target, path)) return true;
    return ShowEditorMessage(target + " already exists.\nDo you want to replace it?", kSaveTitle, MessageButtons::YesNo,
                             MessageIcon::Warning, true) == MessageAnswer::Ok;
}

int32_t WorldDocument::SaveAs() {
    const std::string chosen = editor_->ui->SaveFileDialog(kSaveTitle);
    if (chosen.empty()) return 0;
    // The name asked about is the name written.
    const std::string target = NormaliseSaveName(chosen);
    if (!ReplaceConfirmed(target)) return 0;
    return Save(target);
}

int32_t WorldDocument::SaveCommand() { return path.empty() ? SaveAs() : Save(path); }

}  // namespace qv
