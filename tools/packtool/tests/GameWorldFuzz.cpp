// Untrusted bytes as both the edited world and the game's world of the gameworld step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/packtool/GameWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // The first half as the edited world, the whole as the game's, and the other way round.
    const std::vector<uint8_t> half(data, data + size / 2);
    std::vector<uint8_t> out;
    std::string error;
    tools::AddGameChunksFrom(half, bytes, &out, &error);
    tools::AddGameChunksFrom(bytes, half, &out, &error);
    std::vector<tools::WorldChunkSpan> chunks;
    tools::ListWorldChunks(bytes, &chunks, &error);
    return 0;
}
