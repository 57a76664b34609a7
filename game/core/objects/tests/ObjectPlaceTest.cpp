// SetObjectPosition's three axes in SSE lanes against the axis-by-axis working it stands for: over
// grids of one to five cells a side, places inside, outside and on the edges of the box, extreme and
// NaN coordinates, in both roundings, every object's cell, offset and position bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "game/core/objects/ObjectSystem.h"
#include "game/core/objects/Objects.h"
#include "platform/sys/Fpu.h"

namespace kes {
namespace {

using objects::g_objects;

struct Placed {
    uint32_t sector[3];
    float offset[3];
    float position[3];
};

// The cell and offset of each axis one at a time, and the position they give back.
Placed ScalarPlace(const float p[3]) {
    constexpr float kEdge = 0.00001f;
    Placed out{};
    for (int a = 0; a < 3; ++a) {
        float rel = p[a] - g_objects.boxMin[a];
        if (!(rel >= 0.0f)) rel = 0.0f;
        if (rel > g_objects.size[a] - kEdge) rel = g_objects.size[a] - kEdge;
        int index = plat::FloatToInt(rel / g_objects.cell[a]);
        if (index < 0) index = 0;
        float offset = rel - static_cast<float>(index) * g_objects.cell[a];
        while (offset > g_objects.cell[a]) offset -= g_objects.cell[a];
        while (offset < 0.0f) offset += g_objects.cell[a];
        if (static_cast<uint32_t>(index) > g_objects.highest[a]) {
            index = static_cast<int>(g_objects.highest[a]);
            offset = g_objects.cell[a] - kEdge;
        }
        out.sector[a] = static_cast<uint32_t>(index);
        out.offset[a] = offset;
        out.position[a] = g_objects.boxMin[a] + static_cast<float>(out.sector[a]) * g_objects.cell[a] + offset;
    }
    return out;
}

bool Same(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct PlaceRandom {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    float Unit() { return static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f; }
};

// A coordinate on one axis: mostly inside or near the box, sometimes on a cell boundary or the box's
// edges exactly, sometimes extreme.
float Coordinate(PlaceRandom& random, int axis) {
    const float low = g_objects.boxMin[axis], size = g_objects.size[axis], cell = g_objects.cell[axis];
    const float inf = std::numeric_limits<float>::infinity();
    switch (random.Next() % 16) {
        case 0: return low + cell * static_cast<float>(random.Next() % (g_objects.count[axis] + 1));
        case 1: return low + size;
        case 2: return low + size - 0.00001f;
        case 3: return low;
        case 4: return std::nextafter(low + cell, -inf);
        case 5: return random.Next() & 1 ? -0.0f : 0.0f;
        case 6: return random.Next() & 1 ? 3e38f : -3e38f;
        case 7: return random.Next() & 1 ? inf : -inf;
        case 8: return std::numeric_limits<float>::quiet_NaN();
        default: return low - 0.2f * size + 1.4f * size * random.Unit();
    }
}

TEST(ObjectPlace, LanesGiveTheAxisByAxisCellsAndOffsetsBitForBit) {
    const float boxes[][6] = {{-20000, -20000, -20000, 20000, 20000, 20000},
                              {0, 0, 0, 1, 7.5f, 3},
                              {123.25f, -1e6f, -50, 40123.25f, 2e6f, 3e7f},
                              {-4100, -4100, -2000, 8100, 8100, 7000},
                              {0, 0, 0, 5e-6f, 2, 3}};  // narrower than the edge kept inside the box
    PlaceRandom random{99};
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        for (int grid = 0; grid < 50; ++grid) {
            const uint32_t counts[3] = {1 + random.Next() % 5, 1 + random.Next() % 5, 1 + random.Next() % 5};
            ASSERT_EQ(InitObjects(0, grid % 5 ? counts[0] : 1, grid % 5 ? counts[1] : 1, grid % 5 ? counts[2] : 1,
                                  boxes[grid % 5]),
                      0);
            ObjectDesc desc{};
            std::strcpy(desc.name, "placed");
            SectorObject* o = nullptr;
            ASSERT_EQ(CreateObject(&o, &desc), 0);
            for (int n = 0; n < 2000; ++n) {
                const float p[3] = {Coordinate(random, 0), Coordinate(random, 1), Coordinate(random, 2)};
                const Placed expected = ScalarPlace(p);
                SetObjectPosition(o, p[0], p[1], p[2]);
                const float node[3] = {o->node->posX, o->node->posY, o->node->posZ};
                const float position[3] = {o->position.x, o->position.y, o->position.z};
                for (int a = 0; a < 3; ++a) {
                    ASSERT_EQ(o->sector[a], expected.sector[a]) << "grid " << grid << " case " << n << " axis " << a;
                    ASSERT_TRUE(Same(o->offset[a], expected.offset[a])) << "grid " << grid << " case " << n << " axis " << a;
                    ASSERT_TRUE(Same(position[a], expected.position[a])) << "grid " << grid << " case " << n << " axis " << a;
                    ASSERT_TRUE(Same(node[a], expected.position[a])) << "grid " << grid << " case " << n << " axis " << a;
                }
                ASSERT_EQ(SectorListHead(o->sector[0], o->sector[1], o->sector[2]), o);
            }
            FreeObjects();
        }
        std::fesetround(saved);
    }
}

}  // namespace
}  // namespace kes
