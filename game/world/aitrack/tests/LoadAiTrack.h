#pragma once
// An AI track made with the world writer, read and indexed as the world loader does, for the tests of
// what rides on it.
#include <cmath>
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

// A ring of `gates` gates 600 from the middle, each 40 wide across the ring, numbered 0, 1, 2 ... round
// it with the start gate at `startWaypoint` (the editor numbers from the start gate, a world made
// otherwise may not).
inline AiTrackData MakeGateRing(int gates, int startWaypoint) {
    AiTrackData t;
    for (int k = 0; k < gates; ++k) {
        AiNodeData n;
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(gates);
        const float c = std::cos(a), s = std::sin(a);
        n.centre = {600 * c, 600 * s, 0};
        n.leftEdge = {580 * c, 580 * s, 0};
        n.rightEdge = {620 * c, 620 * s, 0};
        n.sequence = static_cast<uint8_t>(k);
        n.links = {(k + 1) % gates};
        t.nodes.push_back(n);
    }
    t.numberPath = false;
    t.startNode = startWaypoint;
    return t;
}

}  // namespace kes::test
