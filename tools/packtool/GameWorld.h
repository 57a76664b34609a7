#pragma once
// Turns a world saved by the editor back into one the game races in full. The game's worlds carry
// chunks that only the game reads and the editor refuses (water, fences, flat areas, collision
// meshes, dynamic objects); an edited world has none, so they are taken from the game's own version
// of the same world (the one in the track pack) and appended after the editor's chunks, where the
// content generator puts them.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// True for the tag of a chunk only the game reads.
bool IsGameOnlyChunk(uint32_t tag);

// Whether bytes begin as a world file does, with its outer "QVED" chunk (whole or not).
bool StartsAsWorld(const std::vector<uint8_t>& bytes);

// A chunk inside a world's outer "QVED" chunk: its tag and where its header starts.
struct WorldChunkSpan {
    uint32_t tag = 0;
    size_t offset = 0;  // of the 8-byte header
    size_t size = 0;    // of the body
};

// The chunks of a world file, each checked to lie inside the outer chunk, which must cover the file
// exactly. False with *error set for anything else.
bool ListWorldChunks(const std::vector<uint8_t>& world, std::vector<WorldChunkSpan>* chunks, std::string* error);

// *out = edited with the game-only chunks of game appended (in game's order) and the outer size
// fixed. Refused when either file is damaged or edited already carries a game-only chunk.
bool AddGameChunksFrom(const std::vector<uint8_t>& edited, const std::vector<uint8_t>& game, std::vector<uint8_t>* out,
                       std::string* error);

}  // namespace tools
