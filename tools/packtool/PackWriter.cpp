/*
 * Builds a data pack in memory and writes it to disk by replacing the target file. BuildPack works
 * in two passes over the inputs, which must stay in the same order. The first pass checks each
 * name and size, compresses where that gives fewer bytes, and adds up the directory's length. The
 * second pass gives each entry its offset after the directory, masks each entry that
 * PlainDirectoryEntry lays out, and then appends the stored bytes. WritePack runs BuildPack and
 * then WriteFileAtomically, so no write is tried when building fails.
 */
#include "tools/packtool/PackWriter.h"

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/ContainerCodec.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/FileReplace.h"

namespace tools {

std::vector<uint8_t> PlainDirectoryEntry(const std::string& name, uint32_t offset, uint32_t packedSize,
                                         uint32_t size) {
    plat::ByteWriter w;
    // The length counts the terminating zero, so for "A.TXT" it is 6.
    w.U32(static_cast<uint32_t>(name.size() + 1));
    w.Bytes(name.data(), name.size());
    w.U8(0);
    w.U32(offset);
    w.U32(packedSize);
    w.U32(size);
    return w.Take();
}

bool BuildPack(const std::vector<PackInput>& files, std::vector<uint8_t>* pack, std::string* error) {
    struct Stored {
        std::vector<uint8_t> packed;  // empty when stored as it is
    };
    std::vector<Stored> stored(files.size());
    // The 4 bytes are the u32 entry count, which stays unmasked.
    uint64_t directorySize = 4;
    for (size_t i = 0; i < files.size(); ++i) {
        const PackInput& file = files[i];
        if (file.name.empty() || file.name.size() + 1 > kes::kDataPackNameCapacity ||
            file.name.find('\0') != std::string::npos) {
            *error = "bad name for a pack entry: \"" + file.name + "\"";
            return false;
        }
        // Data longer than 0x7FFFFFFF bytes is refused before any compressing.
        if (file.data.size() > 0x7FFFFFFFu) {
            *error = file.name + " is too large for a pack";
            return false;
        }
        if (file.compress && !file.data.empty()) {
            std::vector<uint8_t> image = kes::PackImage(file.data.data(), file.data.size());
            // The container is kept only when it is strictly smaller. Otherwise packed stays empty
            // and the entry's packed size is written as 0, which marks raw storage.
            if (image.size() < file.data.size()) stored[i].packed = std::move(image);
        }
        // Each entry takes a 4-byte length, the name and its zero, and three u32s. A 5-byte name
        // such as "A.TXT" takes 4 + 6 + 12 = 22 bytes.
        directorySize += 4 + file.name.size() + 1 + 12;
    }

    // The first file's data starts right after the directory. With one entry named "A.TXT" this is
    // 4 + 22 = 26.
    uint64_t offset = directorySize;
    plat::ByteWriter directory;
    directory.U32(static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const PackInput& file = files[i];
        uint32_t packedSize = static_cast<uint32_t>(stored[i].packed.size());
        uint32_t storedSize = packedSize ? packedSize : static_cast<uint32_t>(file.data.size());
        // The sum is checked in 64 bits before the casts below, so an offset can never wrap.
        if (offset + storedSize > 0xFFFFFFFFu) {
            *error = "the pack would pass 4 GB";
            return false;
        }
        std::vector<uint8_t> entry =
            PlainDirectoryEntry(file.name, static_cast<uint32_t>(offset), packedSize,
                                static_cast<uint32_t>(file.data.size()));
        // Each entry is masked on its own, after its bytes are laid out and before it joins the
        // plain count.
        kes::MaskDirectoryBytes(entry.data(), entry.size());
        directory.Bytes(entry.data(), entry.size());
        offset += storedSize;
    }
    *pack = directory.Take();
    pack->reserve(static_cast<size_t>(offset));
    for (size_t i = 0; i < files.size(); ++i) {
        // The data goes in directory order, which is the same order the offsets were added up in,
        // so each offset points at its own bytes.
        const std::vector<uint8_t>& bytes = stored[i].packed.empty() ? files[i].data : stored[i].packed;
        pack->insert(pack->end(), bytes.begin(), bytes.end());
    }
    return true;
}

// A cause of "is a folder, not a file" gives "cannot write P: it is a folder, not a file". Any
// other cause is appended unchanged.
std::string CannotWrite(const std::string& path, const std::string& cause) {
    // The replacement's own causes read after the name ("is a folder, not a file"); the system's are a text.
    return "cannot write " + path + ": " + (cause.rfind("is ", 0) == 0 ? "it " + cause : cause);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::string cause;
    if (plat::ReplaceFileWith(path, bytes, &cause)) return true;
    *error = CannotWrite(path, cause);
    return false;
}

bool WritePack(const std::string& path, const std::vector<PackInput>& files, std::string* error) {
    std::vector<uint8_t> bytes;
    // The && stops at a failed build, so the existing file at path is never touched and *error
    // keeps BuildPack's message.
    return BuildPack(files, &bytes, error) && WriteFileAtomically(path, bytes, error);
}

}  // namespace tools
