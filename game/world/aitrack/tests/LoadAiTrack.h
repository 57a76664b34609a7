#pragma once
// An AI track made with the world writer, read and indexed as the world loader does, for the tests of
// what rides on it.
#include <cstdint>
#include <utility>
#include <vector>

#include "game/world/aitrack/AiTrack.h"
#include "game/world/chunk/ChunkStream.h"
#include "game/world/chunk/MemoryPack.h"
#include "game/world/writer/WorldWriter.h"

namespace kes::test {

// True when the track's chunk was read; the world box runs from -1000 to 1000 across.
inline bool LoadAiTrack(const AiTrackData& track) {
    std::vector<uint8_t> payload = WorldWriter::AiTrackChunk(track);
    const uint32_t size = static_cast<uint32_t>(payload.size());
    MemoryPack pack(std::move(payload));
    ChunkStream stream(pack, size);
    WorldBounds b;
    b.minX = b.minY = -1000;
    b.maxX = b.maxY = 1000;
    if (ReadAiRouteChunk(stream, size, b) != 0) return false;
    IndexAiWaypoints();
    return true;
}

}  // namespace kes::test
