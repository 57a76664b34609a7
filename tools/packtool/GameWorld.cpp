/*
 * Walks and rebuilds world files: an outer chunk whose 8-byte header holds a tag and a body size,
 * followed by inner chunks laid out the same way. ListWorldChunks checks that each inner header
 * and body lies inside the file and records its span in file order. AddGameChunksFrom lists both
 * worlds, refuses an edited world that already has game-only chunks, appends the game's game-only
 * chunks whole, and rewrites the outer size.
 */
#include "tools/packtool/GameWorld.h"

#include <algorithm>

#include "platform/bytes/ByteIO.h"

namespace tools {

namespace {

// The first character goes in the lowest byte; the literal's closing NUL is not used.
constexpr uint32_t Tag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kOuter = Tag("QVED");
constexpr uint32_t kGameOnly[] = {Tag("WATR"), Tag("FENC"), Tag("FLAT"), Tag("COLL"), Tag("DYNO")};

// Bytes outside printable ASCII become '?', so a damaged tag still gives a readable message.
std::string TagText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i) & 0xFF);
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

}  // namespace

bool IsGameOnlyChunk(uint32_t tag) { return std::find(std::begin(kGameOnly), std::end(kGameOnly), tag) != std::end(kGameOnly); }

bool StartsAsWorld(const std::vector<uint8_t>& bytes) { return bytes.size() >= 8 && plat::LoadU32(&bytes[0]) == kOuter; }

bool ListWorldChunks(const std::vector<uint8_t>& world, std::vector<WorldChunkSpan>* chunks, std::string* error) {
    chunks->clear();
    if (!StartsAsWorld(world)) {
        *error = "not a world file (no QVED chunk)";
        return false;
    }
    // The outer body must cover the file exactly: a 100-byte file needs the size 92.
    if (plat::LoadU32(&world[4]) != world.size() - 8) {
        *error = "the world chunk's size does not match the file";
        return false;
    }
    size_t at = 8;
    while (at < world.size()) {
        // Fewer than 8 bytes left cannot hold a tag and a size.
        if (world.size() - at < 8) {
            *error = "a chunk header is cut short";
            return false;
        }
        const size_t size = plat::LoadU32(&world[at + 4]);
        // Compared against what remains rather than at + 8 + size, so the sum cannot wrap.
        if (size > world.size() - at - 8) {
            *error = "the chunk " + TagText(plat::LoadU32(&world[at])) + " runs past the end of the file";
            return false;
        }
        chunks->push_back({plat::LoadU32(&world[at]), at, size});
        at += 8 + size;
    }
    return true;
}

bool AddGameChunksFrom(const std::vector<uint8_t>& edited, const std::vector<uint8_t>& game, std::vector<uint8_t>* out,
                       std::string* error) {
    std::vector<WorldChunkSpan> editedChunks, gameChunks;
    std::string why;
    if (!ListWorldChunks(edited, &editedChunks, &why)) {
        *error = "the edited world: " + why;
        return false;
    }
    if (!ListWorldChunks(game, &gameChunks, &why)) {
        *error = "the game's world: " + why;
        return false;
    }
    for (const WorldChunkSpan& c : editedChunks) {
        if (IsGameOnlyChunk(c.tag)) {
            *error = "the edited world already carries the game's chunk " + TagText(c.tag);
            return false;
        }
    }
    std::vector<uint8_t> result = edited;
    for (const WorldChunkSpan& c : gameChunks) {
        if (!IsGameOnlyChunk(c.tag)) continue;
        const auto from = game.begin() + static_cast<std::ptrdiff_t>(c.offset);
        // Copies the header with the body, 8 + size bytes, keeping the game's order.
        result.insert(result.end(), from, from + static_cast<std::ptrdiff_t>(8 + c.size));
    }
    if (result.size() - 8 > 0xFFFFFFFFu) {
        *error = "the world would pass 4 GB";
        return false;
    }
    // For example, 100 edited bytes plus one 28-byte chunk give 128 bytes and the size 120.
    plat::StoreU32(&result[4], static_cast<uint32_t>(result.size() - 8));
    *out = std::move(result);
    return true;
}

}  // namespace tools
