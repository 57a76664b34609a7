/*
 * Holds a mesh's vertex frames, group-relative faces, per-face normals and optional detail levels,
 * and draws it through a RenderInterface. FinishArrays must run once the frame, face and group
 * arrays are filled: it sizes the screen buffer, points current at frame 0, computes face normals
 * and the radius that Render subtracts from the eye distance. SetFrame moves current to a frame or
 * to a blend written into one spare frame after the last, so frames needs frameCount + 1 blocks of
 * vertexCount vertices. Groups lie one after another: each group's faces index its own vertices
 * from a running base, and Render walks them in that order.
 */
#include "game/core/mesh/Mesh.h"

#include <cstring>

#include "game/core/maths/VecMath.h"

namespace kes {

namespace {

// A solid-colour group has no texture: its vertices' colours (lit or given) are scaled channel by
// channel by the material's colour (red in the low byte), as the editor draws it.
void TintByColour(ScreenVertex* vertices, uint32_t count, uint32_t rgb) {
    // For example material 0x0000FF (full red) on vertex colour 0xFF808080 gives 0xFF800000: red
    // 0x80 kept, green and blue zeroed, alpha untouched.
    const uint32_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = vertices[i].diffuse;
        const uint32_t r = ((d >> 16) & 0xFF) * red / 255, g = ((d >> 8) & 0xFF) * green / 255, b = (d & 0xFF) * blue / 255;
        vertices[i].diffuse = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

}  // namespace

Mesh::Mesh(RenderInterface* r) : renderer(r) {}

Mesh::~Mesh() { Clear(); }

// The mesh owns its level meshes and deletes them here; bounds and name are left as they are.
void Mesh::Clear() {
    for (Mesh* level : levels) delete level;
    levels.clear();
    levelDistances.clear();
    hasLevels = false;
    levelCount = 0;
    faces.clear();
    current = nullptr;
    screen.clear();
    frames.clear();
    vertexCount = faceCount = materialCount = frameCount = 0;
    faceMaterials.clear();
    materialTextures.clear();
    groups.clear();
    faceNormals.clear();
    radius = 0;
}

void Mesh::GetBounds(float out[6]) const { std::memcpy(out, bounds, sizeof bounds); }
void Mesh::SetBounds(const float in[6]) { std::memcpy(bounds, in, sizeof bounds); }

void Mesh::FinishArrays() {
    // One screen vertex per source vertex, shared by every frame.
    screen.assign(vertexCount, ScreenVertex{});
    current = frames.data();
    ComputeFaceNormals();
    radius = 0;
    // The radius is the farthest frame-0 vertex from the origin.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vec3 p = {frames[i].x, frames[i].y, frames[i].z};
        const float l = Vec3Length(&p);
        if (l > radius) radius = l;
    }
}

// Faces stop at faceCount even if the groups list more.
void Mesh::ComputeFaceNormals() {
    faceNormals.assign(faceCount, Vec3{});
    uint32_t face = 0, base = 0;
    for (const MeshGroup& g : groups) {
        for (uint32_t k = 0; k < g.faceCount && face < faceCount; ++k, ++face) {
            // Face indices are relative to the group, so base turns them into frame-0 vertex
            // numbers.
            const SourceVertex& a = frames[base + faces[face * 3]];
            const SourceVertex& b = frames[base + faces[face * 3 + 1]];
            const SourceVertex& c = frames[base + faces[face * 3 + 2]];
            const Vec3 ab = {b.x - a.x, b.y - a.y, b.z - a.z}, ac = {c.x - a.x, c.y - a.y, c.z - a.z};
            // Normal of (b - a) cross (c - a), from frame 0 only.
            Vec3Cross(&ab, &ac, &faceNormals[face]);
            Vec3Normalize(&faceNormals[face]);
        }
        base += g.vertexCount;
    }
}

void Mesh::SetFrame(float t) {
    // The negated comparison also turns away NaN.
    if (frameCount == 0 || !(t >= 0.0f)) return;
    uint32_t i = static_cast<uint32_t>(t);
    if (i >= frameCount) i = frameCount - 1;
    const float s = t - static_cast<float>(i);
    // With 3 frames, t = 1.25 blends frames 1 and 2 at 0.75 and 0.25; t = 2.5 or t = 7 clamp to
    // frame 2 and show it unblended, as nothing follows the last frame.
    if (s == 0.0f || i + 1 >= frameCount) {
        current = frames.data() + static_cast<size_t>(i) * vertexCount;
        return;
    }
    const SourceVertex* f0 = frames.data() + static_cast<size_t>(i) * vertexCount;
    const SourceVertex* f1 = f0 + vertexCount;
    // The spare block just past the last frame takes the blend, so the stored frames stay
    // untouched.
    SourceVertex* spare = frames.data() + static_cast<size_t>(frameCount) * vertexCount;
    const float r = 1.0f - s;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        spare[v] = {f0[v].x * r + f1[v].x * s,    f0[v].y * r + f1[v].y * s,    f0[v].z * r + f1[v].z * s,
                    f0[v].nx * r + f1[v].nx * s, f0[v].ny * r + f1[v].ny * s, f0[v].nz * r + f1[v].nz * s,
                    f0[v].u,                     f0[v].v};
    }
    current = spare;
}

void Mesh::Scale(float sx, float sy, float sz) {
    for (SourceVertex& v : frames) {
        v.x *= sx;
        v.y *= sy;
        v.z *= sz;
    }
    // bounds holds the two x values, then the two y values, then the two z values.
    bounds[0] *= sx, bounds[1] *= sx, bounds[2] *= sy, bounds[3] *= sy, bounds[4] *= sz, bounds[5] *= sz;
}

void Mesh::Render(const Vec3& eye, const Matrix4* model, uint32_t flags, const uint32_t* colours) {
    if (!renderer || !current) return;
    if (hasLevels) {
        // The model's translation row gives the mesh position.
        const Vec3 d = {eye.x - model->m[12], eye.y - model->m[13], eye.z - model->m[14]};
        const float distance = Vec3Length(&d) - radius;
        // Closer than levelDistances[0] draws the full mesh; level i is drawn up to
        // levelDistances[i + 1]. With distances {100, 200, limit}, 150 picks level 0.
        if (!(distance < levelDistances[0])) {
            // colours holds the full mesh's vertex colours, then each level's block in order.
            const uint32_t* c = colours ? colours + vertexCount : nullptr;
            for (uint32_t i = 0; i < levelCount; ++i) {
                if (distance < levelDistances[i + 1]) {
                    levels[i]->Render(eye, model, flags, c);
                    return;
                }
                if (c) c += levels[i]->vertexCount;
            }
            return;  // beyond the last level: nothing
        }
    }
    // Given colours go into the screen vertices before the transform reads them.
    if ((flags & 2) && colours)
        for (uint32_t i = 0; i < vertexCount; ++i) screen[i].diffuse = colours[i];
    // Nothing is taken as selected when the call starts: a first group without a texture selects none,
    // rather than drawing with whatever the last mesh left selected.
    constexpr uint32_t kNoneSelectedYet = 0xFFFFFFFFu;
    uint32_t lastTexture = kNoneSelectedYet, face = 0, base = 0;
    for (const MeshGroup& g : groups) {
        if (g.faceCount) {
            if (g.flags & 2) {
                renderer->SetState(41, 1);
            } else {
                renderer->SetState(41, 0);
                renderer->SetState(22, (flags & 1) ? 1 : 3);
            }
            renderer->SetState(27, (g.flags & 8) ? 1 : 0);
            const bool solid = (g.flags & 4) != 0;
            // Solid groups draw with texture 0; lastTexture skips reselecting the texture shared
            // by consecutive groups.
            const uint32_t texture = solid ? 0 : g.texture;
            if (texture != lastTexture) {
                renderer->SelectTexture(texture);
                lastTexture = texture;
            }
            uint16_t* groupFaces = faces.data() + static_cast<size_t>(face) * 3;
            renderer->TransformVertices(model, screen.data() + base, g.vertexCount, current + base, 3u * g.faceCount,
                                        groupFaces, flags & 3);
            // Tinted after the transform so the material colour scales the final vertex colours.
            if (solid) TintByColour(screen.data() + base, g.vertexCount, g.colour);
            renderer->DrawIndexed(4, g.vertexCount, screen.data() + base, 3u * g.faceCount, groupFaces, flags & 4);
        }
        // Empty groups still advance face and base so later groups stay aligned.
        face += g.faceCount;
        base += g.vertexCount;
    }
}

}  // namespace kes
