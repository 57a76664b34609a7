/*
 * Keeps a fixed pool of spray and exhaust particles in one global state. Each live particle sits
 * in one of six doubly linked lists, linked by pool index, and each free one sits in a singly
 * linked free list. ParticlesInit sizes the pool, builds the texture-cell grids and loads the
 * textures. ParticlesEmitFromBike reads a bike's motion and its timers to decide when to call
 * SpawnParticle. ParticlesUpdate ages, animates and moves particles and returns dead ones to the
 * free list, and ParticlesDraw projects the lists into screen-space sprite batches; emission reads
 * the elapsed time ParticlesUpdate stored, so update comes first in a frame.
 */
#include "game/world/particles/Particles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "game/core/image/BitmapCache.h"
#include "game/core/maths/VecMath.h"
#include "game/core/display/Display.h"
#include "game/world/maps/PhysMap.h"
#include "game/world/physics/BikeBody.h"
#include "platform/gfx/GfxStates.h"
#include "platform/sys/CrtRand.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

// The name is what the texture is created under; image and alpha are the bitmap paths loaded into
// it.
struct NamedTexture {
    const char* name;
    const char* image;
    const char* alpha;
};

// Indices here are what kExhaustTexture, kDustTexture and the textures array use, so the order
// must stay in step with them.
const NamedTexture kTextures[7] = {
    {"Grass", "Textures\\Particles\\grass.bmp", "Textures\\Particles\\grass-alpha.bmp"},
    {"Mud", "Textures\\Particles\\mud.bmp", "Textures\\Particles\\mud-alpha.bmp"},
    {"Snow", "Textures\\Particles\\snow.bmp", "Textures\\Particles\\snow-alpha.bmp"},
    {"Water", "Textures\\Particles\\water.bmp", "Textures\\Particles\\water-alpha.bmp"},
    {"Sand", "Textures\\Particles\\sand.bmp", "Textures\\Particles\\sand-alpha.bmp"},
    {"Exhaust", "Textures\\Particles\\exhaust.bmp", "Textures\\Particles\\exhaust-a.bmp"},
    {"Dust", "Textures\\Particles\\dust.bmp", "Textures\\Particles\\dust-a.bmp"},
};
constexpr int kExhaustTexture = 5, kDustTexture = 6;
// The texture each list draws with, in drawing order.
constexpr int kListTexture[kParticleLists] = {kDustTexture, kDustTexture, kDustTexture,
                                              kDustTexture, kExhaustTexture, kDustTexture};

// The single particle state. Links, free head and list heads are pool indices with -1 as the end,
// and counts and live move together in SpawnParticle and Unlink.
struct ParticleSystem {
    RenderInterface* render = nullptr;
    std::vector<SprayParticle> pool;
    int32_t freeHead = -1;
    int32_t heads[kParticleLists] = {-1, -1, -1, -1, -1, -1};
    uint32_t counts[kParticleLists] = {};
    uint32_t live = 0;
    uint64_t emitted = 0;  // spawns taken from the pool since ParticlesInit
    std::vector<TextureRect> cells[3];  // 16 x 16, 8 x 8, 4 x 4
    std::vector<Sprite> batch;
    uint32_t textures[7] = {};
    uint32_t elapsedMs = 0;
    uint32_t drawn = 0;
} g_ps;

// Scales the platform generator's integer by 1/32767.
float Random01() { return static_cast<float>(plat::CrtRand()) / 32767.0f; }

// Splits the unit square into n x n texture rectangles, row by row; for n = 4, k = 5 gives column
// 1, row 1, so {0.25, 0.25, 0.5, 0.5}.
void MakeCells(std::vector<TextureRect>& cells, uint32_t n) {
    cells.resize(static_cast<size_t>(n) * n);
    for (uint32_t k = 0; k < n * n; ++k) {
        const float column = static_cast<float>(k % n), row = static_cast<float>(k / n), size = static_cast<float>(n);
        cells[k] = {column / size, row / size, (column + 1) / size, (row + 1) / size};
    }
}

// The grid is capped at the 4 x 4 one and the frame wraps modulo the cell count. The result is
// null only when the grids were never built or failed to allocate.
const TextureRect* Cell(const SprayParticle& p) {
    const std::vector<TextureRect>& cells = g_ps.cells[std::min<uint32_t>(p.grid, 2)];
    return cells.empty() ? nullptr : &cells[p.frame % cells.size()];
}

// Splices a particle out of its list and pushes it onto the free list. Its next link is reused as
// the free link, so callers walking the list must read next first.
void Unlink(uint32_t list, int32_t i) {
    SprayParticle& p = g_ps.pool[static_cast<size_t>(i)];
    if (p.prev >= 0) g_ps.pool[static_cast<size_t>(p.prev)].next = p.next;
    else g_ps.heads[list] = p.next;
    if (p.next >= 0) g_ps.pool[static_cast<size_t>(p.next)].prev = p.prev;
    --g_ps.counts[list];
    --g_ps.live;
    p.prev = -1;
    p.next = g_ps.freeHead;
    g_ps.freeHead = i;
}

// Removes particles that ran out of life or reached their last frame. Survivors advance a frame
// each time their timer has gone below zero, then are damped and moved with constant acceleration
// over the step.
void UpdateList(uint32_t list, int32_t elapsed) {
    const float dt = static_cast<float>(elapsed) * 0.001f;
    for (int32_t i = g_ps.heads[list]; i >= 0;) {
        SprayParticle& p = g_ps.pool[static_cast<size_t>(i)];
        // Saved now because Unlink overwrites p.next with the free-list head.
        const int32_t next = p.next;
        p.life -= elapsed;
        if (p.life < 0 || p.frame + 1 >= p.frameCount) {
            Unlink(list, i);
            i = next;
            continue;
        }
        // The timer is checked before it is decremented, so a frame advance shows on the update
        // after the timer crosses zero.
        if (p.frameTimer < 0) {
            p.frameTimer = p.frameDuration;
            ++p.frame;
            // Growth per frame rises with age: at half of a 792 ms life, 0.5 x growth is added to
            // both sides.
            const float grow = (1.0f - static_cast<float>(p.life) / static_cast<float>(p.lifeAtBirth)) * p.growth;
            p.width += grow;
            p.height += grow;
        }
        p.frameTimer -= elapsed;
        p.cell = Cell(p);
        // Damping is applied once per update, whatever the elapsed time.
        p.velocity = {p.velocity.x * p.damping, p.velocity.y * p.damping, p.velocity.z * p.damping};
        const float half = 0.5f * dt * dt;
        p.position.x += p.velocity.x * dt + p.acceleration.x * half;
        p.position.y += p.velocity.y * dt + p.acceleration.y * half;
        p.position.z += p.velocity.z * dt + p.acceleration.z * half;
        p.velocity.x += p.acceleration.x * dt;
        p.velocity.y += p.acceleration.y * dt;
        p.velocity.z += p.acceleration.z * dt;
        i = next;
    }
}

// A bike without ground gives surface 0, which ParticleListOf puts in list 5.
uint8_t SurfaceUnder(const BikeBody& bike, uint32_t particle) {
    const Vec3& p = bike.body.particles[particle].position;
    return bike.env.ground ? bike.env.ground->SurfaceAt(p.x, p.y) : 0;
}

// A zero-length vector comes back as zero rather than dividing by zero.
Vec3 Normalised(Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{0, 0, 0};
}

float Speed(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// Surface codes map to lists, mostly in pairs, and the exhaust code maps to list 4; 81, for
// example, gives list 1.
uint32_t ParticleListOf(uint8_t surface) {
    switch (surface) {
    case 64: case 65: return 0;
    case 80: case 81: return 1;
    case 32: case 33: return 3;
    case kExhaustSurface: return 4;
    case 0: case 1: case 2: return 5;
    default: return 2;  // 16, 17 and every code without a list of its own
    }
}

// With sideways 0 and speed ratio 0 this is 100 ms. With sideways 0 and ratio 1 it is 0. With both
// at 0.5 it is 0.5 x 0.5 x 100 + 50 = 75. At sideways 1 it is always 100.
int32_t ParticleEmissionInterval(float sideways, float a150) {
    return static_cast<int32_t>((1.0f - a150) * (1.0f - sideways) * 200.0f * 0.5f + 100.0f * sideways);
}

int32_t ParticlesInit(RenderInterface* render, uint32_t poolSize) {
    // Freeing first releases any textures and pool of an earlier init, so calling it again is
    // allowed.
    ParticlesFree();
    g_ps.render = render;
    try {
        g_ps.pool.assign(poolSize, SprayParticle{});
        // Twice the pool leaves headroom so batch pushes in ParticlesDraw need not reallocate.
        g_ps.batch.reserve(static_cast<size_t>(poolSize) * 2);
        MakeCells(g_ps.cells[0], 16);
        MakeCells(g_ps.cells[1], 8);
        MakeCells(g_ps.cells[2], 4);
    } catch (const std::bad_alloc&) {
        ParticlesFree();
        return 1;
    }
    // Chains every slot into the free list in index order, 0 to 1 and so on up to -1 at the end.
    for (uint32_t i = 0; i < poolSize; ++i) g_ps.pool[i].next = i + 1 < poolSize ? static_cast<int32_t>(i + 1) : -1;
    g_ps.freeHead = poolSize ? 0 : -1;
    if (render) {
        for (int t = 0; t < 7; ++t) {
            ImageRecord* picture = LoadBitmapFromCache(kTextures[t].image);
            if (!picture) continue;
            uint32_t handle = 0;
            // A failed create leaves handle 0; that slot keeps 0 in textures and is skipped when
            // releasing.
            if (render->CreateTextureFromImage(kTextures[t].name, picture, &handle, 0) != 0) handle = 0;
            // The alpha picture only goes to a texture that was made.
            if (handle)
                if (ImageRecord* alpha = LoadBitmapFromCache(kTextures[t].alpha)) render->UpdateTexture(handle, alpha, 1);
            g_ps.textures[t] = handle;
        }
    }
    return 0;
}

// Releases only non-zero handles, and only when a render interface was given, then resets every
// field to its default.
void ParticlesFree() {
    if (g_ps.render)
        for (uint32_t h : g_ps.textures)
            if (h) g_ps.render->ReleaseTexture(h);
    g_ps = ParticleSystem{};
}

bool SpawnParticle(const GroundQuery* ground, float absSpeedRatio, const Vec3& position, const Vec3& velocity,
                   uint8_t surface, uint32_t sizeClass) {
    // With no free slot the spawn is dropped and nothing is counted.
    if (g_ps.freeHead < 0) return false;
    const int32_t i = g_ps.freeHead;
    SprayParticle& p = g_ps.pool[static_cast<size_t>(i)];
    g_ps.freeHead = p.next;
    // The slot is fully reset, so nothing from its earlier life carries over.
    p = SprayParticle{};
    sizeClass = std::min<uint32_t>(sizeClass, 2);
    p.sizeClass = sizeClass;
    p.position = position;
    p.velocity = velocity;
    p.damping = 0.99f;
    p.grid = 1;
    if (surface == kExhaustSurface) {
        p.acceleration = {0, 0, 7.0f};
        p.width = p.height = 1.0f + static_cast<float>(sizeClass);
        p.growth = 0.7f;
        p.colour = 0xFFFFFFFFu;
        p.frameDuration = p.frameTimer = 25;
        p.frameCount = 20;
        p.life = p.lifeAtBirth = 500;
    } else {
        // Ground particles are lifted to at least 0.8 above the ground at the spawn point.
        if (ground) p.position.z = std::max(p.position.z, ground->HeightAt(position.x, position.y) + 0.8f);
        const float s2 = absSpeedRatio * absSpeedRatio;
        // With an absSpeedRatio of 1, sides are 6.7 and growth 0.5; size class 2 then makes them
        // 26.13 and 0.55.
        p.width = p.height = 0.7f * s2 + 6.0f;
        p.growth = 0.3f * s2 + 0.2f;
        const float size[3] = {1.0f, 1.5f, 3.9f}, grow[3] = {1.0f, 0.9f, 1.1f};
        p.width *= size[sizeClass];
        p.height *= size[sizeClass];
        p.growth *= grow[sizeClass];
        // The colour map's word is blue, green, red from the low byte: an opaque 0xRRGGBB. A world
        // without a colour map keeps the picture's own colour rather than throwing black dust.
        p.colour = PhysColourPresent() ? 0xFF000000u | (PhysColourSample(p.position.x, p.position.y) & 0xFFFFFFu)
                                       : 0xFFFFFFFFu;
        // Ground particles start on frame 0, 1 or 2 of the 8 x 8 grid, so they look different from
        // one another.
        p.firstFrame = p.frame = static_cast<uint32_t>(plat::CrtRand() % 3);
        p.frameDuration = p.frameTimer = 33;
        p.frameCount = 23;
        // 792 ms of life against 23 frames of 33 ms, so reaching the last frame usually ends the
        // particle before its life runs out.
        p.life = p.lifeAtBirth = 24 * 33;
    }
    p.cell = Cell(p);
    const uint32_t list = ParticleListOf(surface);
    p.prev = -1;
    // New particles go to the head of their list, so the head is always the latest spawn.
    p.next = g_ps.heads[list];
    if (p.next >= 0) g_ps.pool[static_cast<size_t>(p.next)].prev = i;
    g_ps.heads[list] = i;
    ++g_ps.counts[list];
    ++g_ps.live;
    ++g_ps.emitted;
    return true;
}

void ParticlesUpdate(uint32_t elapsedMs) {
    g_ps.elapsedMs = elapsedMs;
    // The cap keeps the cast to int32_t from turning a huge value negative.
    const int32_t elapsed = static_cast<int32_t>(std::min<uint32_t>(elapsedMs, 1000000));
    for (uint32_t l = 0; l < kParticleLists; ++l) UpdateList(l, elapsed);
}

void ParticlesEmitFromBike(const BikeBody& bike, ParticleEmitterState& st, const RiderSpray* rider) {
    // Needs at least the four bike particles: both wheels and particle 2 are read below.
    if (g_ps.pool.empty() || !bike.body.particles || bike.body.particleCount < 4) return;
    const Particle* bp = bike.body.particles;
    const bool throttle = bike.controls[kControlThrottle] != 0;
    const Vec3& n = bp[0].contactNormal;
    const Vec3 f = Normalised({bp[1].position.x - bp[0].position.x, bp[1].position.y - bp[0].position.y,
                               bp[1].position.z - bp[0].position.z});
    // s is the cross product of the rear-to-front direction and the rear contact normal, an axis
    // across the bike.
    const Vec3 s = Normalised({f.y * n.z - f.z * n.y, f.z * n.x - f.x * n.z, f.x * n.y - f.y * n.x});
    const Vec3& mv = bike.meanVelocity;
    // Speed across the bike over 30; for example, 15 units/s sideways gives 0.5.
    float sideways = std::fabs(mv.x * s.x + mv.y * s.y + mv.z * s.z) / 30.0f;
    if (throttle && bike.speedRatio < 0.1f) sideways += 0.5f;
    sideways = std::min(sideways, 1.0f);
    st.interval = ParticleEmissionInterval(sideways, bike.absSpeedRatio150);

    const int32_t elapsed = static_cast<int32_t>(std::min<uint32_t>(g_ps.elapsedMs, 1000000));
    st.exhaustTimer += elapsed;
    // Timers only grow while below 200, so an unused timer stays bounded.
    for (auto& row : st.timers)
        for (int32_t& t : row)
            if (t < 200) t += elapsed;

    const float push = bike.absSpeedRatio150 + 0.5f;
    const float r1 = Random01(), r2 = 2.0f * Random01() - 1.0f;
    // Half the bike's mean velocity, plus a random push of 0 to 2 x push along the contact normal
    // and -2 to 2 x push along the bike's side.
    const Vec3 spray{0.5f * mv.x + n.x * 2.0f * r1 * push + bike.side.x * 2.0f * r2 * push,
                     0.5f * mv.y + n.y * 2.0f * r1 * push + bike.side.y * 2.0f * r2 * push,
                     0.5f * mv.z + n.z * 2.0f * r1 * push + bike.side.z * 2.0f * r2 * push};
    const GroundQuery* ground = bike.env.ground;
    const float ratio = bike.absSpeedRatio;
    if (bike.riding) {
        // Rear-wheel spray needs no latch, the rear contact bit, and either speed, throttle or a
        // recent contact. Each spray spends one interval from the timer.
        if (bike.airborneLatch == 0 && st.interval < st.timers[0][0] && (bike.contactBits & 1) &&
            (std::fabs(bike.speed) > 10.0f || throttle || bike.contactSteps < 100)) {
            st.timers[0][0] -= st.interval;
            const Vec3 at{bp[0].position.x, bp[0].position.y, bp[0].position.z - 4.0f};
            SpawnParticle(ground, ratio, at, spray, SurfaceUnder(bike, 0), static_cast<uint32_t>(plat::CrtRand() % 2));
        }
        const Vec3& fw = bike.forward;
        const float pitchLoad = std::clamp(
            (fw.x * bike.acceleration.x + fw.y * bike.acceleration.y + fw.z * bike.acceleration.z -
             fw.z * bike.body.gravity.z) * 0.0125f, -1.0f, 1.0f);
        // Exhaust puffs come at most once per 50 ms and need throttle, any contact, and either a
        // forward load over 0.6 or a recent contact.
        if (st.exhaustTimer > 50 && throttle && bike.contactBits != 0 && (pitchLoad > 0.6f || bike.contactSteps < 70)) {
            st.exhaustTimer = 0;
            const Vec3 at{bp[2].position.x - 1.5f * bike.up.x, bp[2].position.y - 1.5f * bike.up.y,
                          bp[2].position.z - 1.5f * bike.up.z};
            SpawnParticle(ground, ratio, at, mv, kExhaustSurface, static_cast<uint32_t>(plat::CrtRand() % 2));
        }
        return;
    }
    // The rest handles a bike that is not being ridden: debris from the centre while any particle
    // touches ground.
    bool touching = false;
    for (uint32_t i = 0; i < 4; ++i) touching = touching || bp[i].contactTimer != 0;
    if (touching && bike.airborneLatch == 0 && st.interval < st.timers[0][0] && Speed(bp[0].velocity) > 5.0f) {
        st.timers[0][0] -= st.interval;
        const Vec3 at{bike.centre.x, bike.centre.y, bike.centre.z - 2.0f};
        SpawnParticle(ground, ratio, at, mv, SurfaceUnder(bike, 0), static_cast<uint32_t>(plat::CrtRand() % 2 + 1));
    }
    // Rider spray needs both state bytes set and no stop; each of up to three rider particles has
    // its own timer in the second row.
    if (!rider || !rider->body || !rider->stateBytes[0] || !rider->stateBytes[1] || rider->stop != 0) return;
    for (uint32_t k = 0; k < 3 && k < rider->body->particleCount; ++k) {
        const Particle& rp = rider->body->particles[k];
        if (!(rp.contactTimer != 0 || rider->sliding)) continue;
        if (!(st.timers[1][k] > st.interval) || !(Speed(rp.velocity) > 20.0f || rider->sliding)) continue;
        st.timers[1][k] -= st.interval;
        Vec3 at = rp.position;
        if (rider->sliding) at.z += 1.0f;
        SpawnParticle(ground, ratio, at, rp.velocity, SurfaceUnder(bike, k), static_cast<uint32_t>(plat::CrtRand() % 2));
    }
}

// Sprites are drawn list by list with alpha blending and no depth writes, and the render states
// are put back afterwards.
void ParticlesDraw(const WorldView& view, RenderInterface* r) {
    g_ps.drawn = 0;
    if (!r || !r->viewProjection || g_ps.live == 0) return;
    const float* m = r->viewProjection->m;
    const float sw = static_cast<float>(view.screenWidth), sh = static_cast<float>(view.screenHeight);
    if (sw <= 0.0f || sh <= 0.0f) return;
    namespace rs = plat::rs;
    r->SetState(kStateImmediateBlend, 1);
    r->SetState(rs::kAlphaBlendEnable, 1);
    r->SetState(rs::kSrcBlend, rs::kBlendSrcAlpha);
    r->SetState(rs::kDestBlend, rs::kBlendInvSrcAlpha);
    r->SetState(rs::kZWriteEnable, 0);
    for (uint32_t list = 0; list < kParticleLists; ++list) {
        g_ps.batch.clear();
        for (int32_t i = g_ps.heads[list]; i >= 0; i = g_ps.pool[static_cast<size_t>(i)].next) {
            const SprayParticle& p = g_ps.pool[static_cast<size_t>(i)];
            const Vec3& v = p.position;
            const float c3 = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
            // Points at or behind the camera, or giving NaN, are skipped, since !(c3 > 0) also
            // catches NaN.
            if (!(c3 > 0.0f)) continue;
            const float w = 1.0f / c3;
            const float depth = (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) * w;
            if (!(depth > 0.0f && depth < 1.0f)) continue;
            // Screen fractions of the centre; the sizes are given for a 640 x 480 screen.
            const float x = (v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) * w / sw;
            const float y = (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) * w / sh;
            // Half sizes as screen fractions; width 6.7 at w = 0.01 gives 0.01 x 6.7 x 50 / 640,
            // about 0.0052.
            const float hx = (w * p.width * 100.0f / 2.0f) / 640.0f, hy = (w * p.height * 100.0f / 2.0f) / 480.0f;
            const Sprite s{x - hx, y - hy, x + hx, y + hy, depth, p.colour, p.cell};
            // Only sprites wholly off the 0 to 1 screen square are dropped; partly visible ones
            // are kept.
            if (s.right < 0.0f || s.bottom < 0.0f || s.left > 1.0f || s.top > 1.0f) continue;
            g_ps.batch.push_back(s);
        }
        if (g_ps.batch.empty()) continue;
        g_ps.drawn += static_cast<uint32_t>(g_ps.batch.size());
        r->SelectTexture(g_ps.textures[kListTexture[list]]);
        const uint32_t capacity = SpriteCapacity();
        // Sent in chunks no larger than the sprite capacity: 600 sprites at 256 go as 256, 256 and
        // 88. A capacity of 0 draws nothing.
        for (size_t at = 0; capacity && at < g_ps.batch.size(); at += capacity)
            DrawSprites(g_ps.batch.data() + at, static_cast<uint32_t>(std::min<size_t>(capacity, g_ps.batch.size() - at)));
    }
    r->SetState(rs::kFlushBatch, 1);
    r->SetState(rs::kZWriteEnable, 1);
    r->SetState(rs::kAlphaBlendEnable, 0);
    r->SetState(rs::kSrcBlend, rs::kBlendOne);
    r->SetState(rs::kDestBlend, rs::kBlendZero);
    r->SetState(kStateImmediateBlend, 0);
}

uint32_t ParticleCount() { return g_ps.live; }
uint64_t ParticlesEmitted() { return g_ps.emitted; }
uint32_t ParticleListCount(uint32_t list) { return list < kParticleLists ? g_ps.counts[list] : 0; }
// Points into the pool, so it stops being valid once ParticlesInit or ParticlesFree replaces the
// pool.
const SprayParticle* ParticleListHead(uint32_t list) {
    return list < kParticleLists && g_ps.heads[list] >= 0 ? &g_ps.pool[static_cast<size_t>(g_ps.heads[list])] : nullptr;
}
uint32_t ParticlesDrawn() { return g_ps.drawn; }

}  // namespace kes
