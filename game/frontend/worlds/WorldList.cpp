/*
 * Builds the global list of world records by reading each world's header and chunk heads from a
 * track pack and from loose ".wld" files in a folder, without loading the world itself.
 * ReadWorldInfo walks one world's chunks and passes each information chunk to ReadInfoChunk.
 * AddWorldEntry appends the record, making a preview texture when a render interface is given.
 * BuildWorldList first clears the list through FreeWorldList, reads both sources, sorts by kind
 * then identifier, and installs WalkWorldList for the world loader. WorldInfoForFile reads one
 * loose file into the same list and turns each failure into a readable reason.
 */
#include "game/frontend/worlds/WorldList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/image/ImageRecord.h"
#include "game/core/loadstop/LoadStop.h"
#include "game/core/render/RenderInterface.h"
#include "game/core/text/TextTable.h"
#include "game/world/chunk/ChunkPicture.h"
#include "game/world/chunk/ChunkStream.h"
#include "game/world/file/WorldFile.h"
#include "platform/bytes/AsciiCase.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/Paths.h"

namespace kes {

namespace {

constexpr uint32_t kWorldMagic = 0x44455651u;  // "QVED"
constexpr uint32_t kInfoTag = 0x464E4954u;     // "TINF"
constexpr uint32_t kNameTextSize = 256;
// Bytes between the description text and the preview flag that the list does not use;
// ReadInfoChunk steps over them.
constexpr uint32_t kInfoSkippedTail = 44;

// A chunk's tag as the four characters it is written with, unprintable bytes as '?'.
std::string ChunkTagText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Byte i of the tag is its i-th character, low byte first.
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// Each stored byte maps to exactly one output char through MapTextChar, so the text keeps its
// length and every character keeps its position.
std::string ToGlyphs(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(MapTextChar(static_cast<uint8_t>(c)));
    return out;
}

// A CR ends a line; a LF right after it belongs to it.
std::vector<std::string> DescriptionLines(const std::string& text) {
    // Starts with one empty line, so an empty text yields a single empty line rather than none.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    // A final CR would leave an empty last line, which is dropped, while a lone empty line is
    // kept. Example: "A\rB\r" gives {"A", "B"}, and "" gives {""}.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// Allocates an image shaped like the source, copies stride × height pixel bytes and, when both
// have one, the 256-entry palette; returns null when allocation fails.
ImageRecord* CopyImage(const ImageRecord& source) {
    ImageRecord* copy = AllocImage(source);
    if (!copy) return nullptr;
    std::memcpy(copy->pixels, source.pixels, static_cast<size_t>(source.stride) * source.height);
    if (source.palette && copy->palette) std::memcpy(copy->palette, source.palette, 256 * sizeof(uint32_t));
    copy->checksum = source.checksum;
    return copy;
}

// One "TINF" chunk into a record; false when any field runs past the chunk.
bool ReadInfoChunk(ChunkStream& s, WorldRecord* w) {
    // Field order as read: 4 skipped bytes, a word read and dropped, then a texture length whose
    // bytes are skipped whole.
    s.Skip(4);
    s.U32();
    const uint32_t textureBytes = s.U32();
    // The texture length is checked against what is left of the chunk before skipping, so an
    // oversized count fails here instead of skipping past the chunk.
    if (!s.Ok() || textureBytes > s.Remaining()) return false;
    s.Skip(textureBytes);
    s.Skip(4);
    w->identifier = s.U32();
    w->kind = s.U32();
    char nameText[kNameTextSize];
    // The name field is a fixed 256 bytes; strnlen stops at the first NUL or at the field's end,
    // so an unterminated name keeps all 256 bytes.
    if (!s.Bytes(nameText, sizeof nameText)) return false;
    w->nameText = ToGlyphs(std::string(nameText, strnlen(nameText, sizeof nameText)));
    // The display name is the text before the first '@'; with no '@', find returns npos and substr
    // takes the whole text. Example: "Forest@Bosque" gives "Forest".
    w->name = w->nameText.substr(0, w->nameText.find('@'));
    const uint32_t n = s.U32();
    // The description length is bounded by the chunk's remaining bytes, so a count like 0xFFFFFFF0
    // fails before any string is allocated.
    if (!s.Ok() || n > s.Remaining()) return false;
    std::string text(n, '\0');
    s.Bytes(text.data(), n);
    // The text stops at its first NUL inside the field.
    text.resize(strnlen(text.data(), n));
    w->description = DescriptionLines(ToGlyphs(text));
    s.Skip(kInfoSkippedTail);
    // A nonzero word says a preview picture follows; if ReadChunkPicture then fails, the whole
    // chunk counts as damaged.
    const uint32_t hasPreview = s.U32();
    if (!s.Ok()) return false;
    if (hasPreview) {
        w->preview = ReadChunkPicture(s);
        if (!w->preview) return false;
    }
    return true;
}

// Appends the record to g_WorldList in every case; when the copy or the texture cannot be made,
// the entry is still added with previewTexture left unset.
void AddWorldEntry(WorldRecord&& w, RenderInterface* render) {
    if (w.preview && render) {
        // The texture keeps its own copy; the list keeps the picture for the pages that draw it.
        if (ImageRecord* copy = CopyImage(*w.preview)) {
            uint32_t handle = 0;
            // Only a result of 0 counts as success. The handle is kept so that FreeWorldList can
            // release it.
            if (render->CreateTextureFromImage(w.fileName.c_str(), copy, &handle, 0) == 0) w.previewTexture = handle;
        }
    }
    g_WorldList.push_back(std::move(w));
}

// stable_sort keeps entries with equal kind and identifier in reading order, so pack entries stay
// ahead of folder entries.
void SortWorldList() {
    // Kind -1 (the menu world) compares as a u32 difference, which puts it first.
    std::stable_sort(g_WorldList.begin(), g_WorldList.end(), [](const WorldRecord& a, const WorldRecord& b) {
        const int32_t kind = static_cast<int32_t>(a.kind - b.kind);
        if (kind != 0) return kind < 0;
        // Identifiers are compared the same way, by the sign of their 32-bit difference.
        return static_cast<int32_t>(a.identifier - b.identifier) < 0;
    });
}

// Adds a '/' only when the folder does not already end in a slash or backslash; an empty folder
// leaves the name unchanged.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

// The world loader finds a world by its name through this walk of the list. It answers one entry at
// a time: the loader stops at the entry it looks for and loads it before it walks again.
const WorldListEntry* WalkWorldList(uint32_t index) {
    // The single static entry is overwritten on each call, so a returned pointer holds only until
    // the next call.
    static WorldListEntry entry;
    if (index >= g_WorldList.size()) return nullptr;
    const WorldRecord& w = g_WorldList[index];
    entry.name = w.fileName;
    entry.packPath = w.path;
    entry.packOffset = w.offset;
    // Loose files have offset 0 and are given size -1; packed worlds carry their stored size.
    entry.size = w.offset ? static_cast<int32_t>(w.size) : -1;
    return &entry;
}

}  // namespace

// Reads the 8-byte header, then walks the chunk heads until the counted bytes run out. Each "TINF"
// chunk goes to ReadInfoChunk through a ChunkStream bounded to that chunk's length.
int32_t ReadWorldInfo(PackFile& file, uint32_t size, const std::string& fileName, const std::string& path,
                      RenderInterface* render, uint32_t offset, std::string* why) {
    // Stores the reason only when a pointer was given, then hands back the code, so each failure
    // is a single return.
    const auto fail = [why](int32_t code, const std::string& reason) {
        if (why) *why = reason;
        return code;
    };
    // The menu world is matched by name, ignoring case, and listed without reading any of its
    // bytes; even a three-byte file is accepted this way.
    if (plat::EqualNoCase(fileName, kSelectWorldName)) {
        WorldRecord w;
        w.kind = kSelectWorldKind;
        w.fileName = kSelectWorldName;
        w.path = path;
        w.size = size;
        w.offset = offset;
        g_WorldList.push_back(std::move(w));
        return 0;
    }
    uint8_t header[8];
    if (size < 8 || file.Read(header, 8) != kOk || plat::LoadU32(header) != kWorldMagic)
        return fail(kWorldNotAWorld, "it is not a world file (it does not start with a world header)");
    // The header's second word must equal exactly the bytes after the header. Example: a 100-byte
    // file must count 92; a file that is shorter or longer is rejected.
    if (plat::LoadU32(header + 4) != size - 8)
        return fail(kWorldNotAWorld, "it is not a whole world file (its header counts " +
                                         std::to_string(plat::LoadU32(header + 4)) + " bytes of chunks, the file holds " +
                                         std::to_string(size - 8) + ")");
    // Signed 64-bit, so that subtracting 8 plus a chunk length up to 0xFFFFFFFF goes negative
    // instead of wrapping.
    int64_t remaining = static_cast<int64_t>(size) - 8;
    for (uint32_t index = 1; remaining > 0; ++index) {
        // The chunk's byte offset from the world's start, used in messages; the first chunk is at
        // byte 8.
        const int64_t at = static_cast<int64_t>(size) - remaining;
        uint8_t chunk[8];
        if (remaining < 8 || file.Read(chunk, 8) != kOk)
            return fail(-1, "its chunk " + std::to_string(index) + " at byte " + std::to_string(at) +
                                " has no whole chunk head before the end of the file");
        const uint32_t tag = plat::LoadU32(chunk), length = plat::LoadU32(chunk + 4);
        // The chunk's full size is subtracted before its body is read, so a length running past
        // the end fails without a read.
        remaining -= 8 + static_cast<int64_t>(length);
        if (remaining < 0)
            return fail(-1, "its chunk " + std::to_string(index) + " (\"" + ChunkTagText(tag) + "\") at byte " +
                                std::to_string(at) + " runs past the end of the file");
        // Position just after the chunk head. After every chunk, read or not, the file seeks to
        // start + length, so the next head is read from its right place whatever ChunkStream
        // consumed.
        const int32_t start = file.Tell();
        if (tag == kInfoTag) {
            ChunkStream stream(file, length);
            WorldRecord w;
            w.fileName = fileName;
            w.path = path;
            w.size = size;
            w.offset = offset;
            // The record is dropped rather than added, so a preview that was already read is freed
            // here.
            if (!ReadInfoChunk(stream, &w)) {
                FreeImage(w.preview);
                return fail(-1, "its information chunk (chunk " + std::to_string(index) + ", \"TINF\", at byte " +
                                    std::to_string(at) + ") is damaged");
            }
            // Each "TINF" chunk adds its own entry, so a file holding two of them is listed twice.
            AddWorldEntry(std::move(w), render);
        }
        if (file.Seek(start + static_cast<int32_t>(length), 0) != kOk)
            return fail(-1, "its chunk " + std::to_string(index) + " (\"" + ChunkTagText(tag) + "\") at byte " +
                                std::to_string(at) + " cannot be read to its end");
    }
    // A world without an information chunk also ends here with 0 and no entry; WorldInfoForFile
    // gives that case its own reason.
    return 0;
}

int32_t BuildWorldList(const std::string& trackPack, const std::string& tracksFolder, RenderInterface* render) {
    // Freed first, so a rebuild never keeps entries or textures from the previous build.
    FreeWorldList(render);
    int32_t result = 0;
    // Logs each file that is left out, and keeps only the first nonzero code as the result, so
    // later failures do not replace it.
    auto report = [&](const std::string& name, int32_t r) {
        if (r == 0) return;
        std::fprintf(stderr, "World list: %s left out (%s)\n", name.c_str(),
                     r == kWorldCannotOpen ? "cannot be opened"
                     : r == kWorldNotAWorld ? "not a world file"
                                            : "damaged world information");
        if (result == 0) result = r;
    };
    PackFile pack;
    // A pack that cannot be opened is passed over silently. A directory that cannot be read is
    // logged, and any entries it did yield are still tried.
    if (!trackPack.empty() && pack.Open(trackPack.c_str(), "rb", 0) == kOk) {
        std::vector<PackDirectoryEntry> entries;
        std::string error;
        if (!ReadPackDirectory(pack, kDataPackNameCapacity, &entries, &error)) {
            std::fprintf(stderr, "World list: %s: %s\n", trackPack.c_str(), error.c_str());
        }
        for (const PackDirectoryEntry& e : entries) {
            // Asked before each world, so a stop leaves the list holding the worlds read so far.
            if (LoadStopRequested()) break;
            PackFile world;
            int32_t r = kWorldCannotOpen;
            // Each packed world is opened as a window of the pack at its offset and stored size,
            // so ReadWorldInfo sees it as a file of its own. The record keeps the pack path and
            // the offset.
            if (world.Open(trackPack.c_str(), "rb", 0, e.offset, static_cast<int32_t>(e.StoredSize())) == kOk) {
                const int32_t size = world.Size();
                // A window whose size comes back negative is counted as not a world.
                r = size < 0 ? kWorldNotAWorld
                             : ReadWorldInfo(world, static_cast<uint32_t>(size), e.name, trackPack, render, e.offset);
            }
            report(e.name, r);
        }
    }
    if (!tracksFolder.empty()) {
        for (const plat::FolderEntry& f : plat::ListFolder(tracksFolder, "*.wld")) {
            if (f.isFolder) continue;
            if (LoadStopRequested()) break;
            // Resolved to a full path, so the record opens the same file whatever folder is
            // current later.
            const std::string path = plat::ResolvePath(JoinFolder(tracksFolder, f.name));
            PackFile world;
            int32_t r = kWorldCannotOpen;
            if (world.Open(path.c_str(), "rb", 0) == kOk)
                r = ReadWorldInfo(world, static_cast<uint32_t>(world.Size()), f.name, path, render, 0);
            report(f.name, r);
        }
    }
    // Sorted once, after both sources are read; the walk is installed afterwards, so the loader
    // sees the sorted list.
    SortWorldList();
    SetWorldListWalk(WalkWorldList);
    return result;
}

// The checks run from the most general to the most specific, so the reason names the first thing
// wrong.
const WorldRecord* WorldInfoForFile(const std::string& path, RenderInterface* render, std::string* why) {
    std::string unused;
    // Reasons are written through this reference, which points to a local string when the caller
    // gave none, so no check needs a null test.
    std::string& reason = why ? *why : unused;
    const std::string resolved = plat::ResolvePath(path);
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0) {
        // ENOENT and ENOTDIR both read as "not found"; any other stat failure carries strerror's
        // text.
        reason = errno == ENOENT || errno == ENOTDIR ? "it was not found"
                                                     : std::string("it cannot be read (") + std::strerror(errno) + ")";
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder, not a file";
        return nullptr;
    }
    // Opened here first to learn why, if it cannot be: the pack file layer only says that it failed.
    if (FILE* probe = std::fopen(resolved.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        reason = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return nullptr;
    }
    PackFile world;
    // A size below zero counts as unreadable.
    if (world.Open(path.c_str(), "rb", 0) != kOk || world.Size() < 0) {
        reason = "it cannot be read";
        return nullptr;
    }
    const size_t slash = resolved.find_last_of("/\\");
    // The name after the last slash or backslash becomes the record's file name.
    const std::string fileName = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (ReadWorldInfo(world, static_cast<uint32_t>(world.Size()), fileName, resolved, render, 0, &reason) != 0)
        return nullptr;
    // ReadWorldInfo appends without returning the entry, so it is looked up by file name and
    // resolved path, and the first match is returned. The list is neither cleared nor sorted again
    // here.
    for (const WorldRecord& w : g_WorldList)
        if (w.fileName == fileName && w.path == resolved) return &w;
    // ReadWorldInfo returns 0 for a world without a "TINF" chunk, so reaching here means no entry
    // was added.
    reason = "it has no information chunk (\"TINF\": the world's name, kind and identifier)";
    return nullptr;
}

// A texture is released only when render is given and a handle was set; the preview image is freed
// in either case.
void FreeWorldList(RenderInterface* render) {
    for (WorldRecord& w : g_WorldList) {
        if (render && w.previewTexture) render->ReleaseTexture(w.previewTexture);
        FreeImage(w.preview);
    }
    g_WorldList.clear();
}

}  // namespace kes
