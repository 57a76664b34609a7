/*
 * Loads object types (textures, meshes, sound names) and their placed instances from a chunk
 * stream into one file-wide state, then prepares each instance for drawing and collision.
 * ObjectTypesLoad must run first. WorldObjectsLoad then resolves sounds, builds each object's
 * world matrix, keeps world-space faces where flagged, finds collision meshes and bins every
 * object into a uniform xy grid. Drawing and collision both walk only the grid cells under a box,
 * and mark each visited object with a shared stamp so an object spanning several cells is handled
 * once per pass. Removing an object marks the grid stale, and the grid is rebuilt before the next
 * draw, collision or size query.
 */
#include "game/world/objects/PlacedObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/core/config/Config.h"
#include "game/core/maths/MatMath.h"
#include "game/world/chunk/TextureList.h"
#include "game/world/chunk/WorldSounds.h"
#include "game/world/collision/CollisionMeshes.h"
#include "game/world/landscape/Landscape.h"
#include "game/world/path/Vec3Ops.h"

namespace kes {

namespace {

// The one state behind every function here: types indexed by a record's type, objects in load
// order, texture handles, and the grid. cells is row-major, holding object indices at cells[row *
// gridX + column]; minX/minY and cellX/cellY map a ground x or y to a column or row. gridStale
// asks for a rebuild before the next use, and stamp is bumped by each draw or collision pass.
struct ObjectState {
    std::vector<ObjectType> types;
    std::vector<PlacedObject> objects;
    std::vector<uint32_t> textures;
    int32_t gridX = 0, gridY = 0;
    float minX = 0, minY = 0, cellX = 1, cellY = 1;
    std::vector<std::vector<uint32_t>> cells;
    bool gridStale = false;
    uint32_t stamp = 0;
} g;

// Per-object hook that computes prelight colours; while it is null, WorldObjectsPrelight does
// nothing.
ObjectPrelightFn g_prelight = nullptr;

const Matrix4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Fills a fresh matrix through one of the MatRotation makers, so the three turns can be chained as
// values.
Matrix4 Rotation(float angle, void (*make)(Matrix4*, float)) {
    Matrix4 m;
    make(&m, angle);
    return m;
}

// Rounds to the nearest integer under the current rounding mode rather than truncating, so an
// extent of 9.6 cells gives 10.
int32_t ToInt(float f) { return static_cast<int32_t>(std::lrint(f)); }

// A record with any NaN or infinite coordinate, angle, scale or offset is refused at load, so no
// non-finite value reaches matrices, radii or the grid.
bool RecordFinite(const PlacedObjectRecord& r) {
    return Finite(r.position) && Finite(r.up) && std::isfinite(r.rotX) && std::isfinite(r.rotY) &&
           std::isfinite(r.rotZ) && std::isfinite(r.scale) && std::isfinite(r.heightOffset);
}

// Reads one record of size bytes. Up to kPlacedObjectBytes go into a zeroed buffer and any excess
// is skipped, so the next record's size word stays aligned. The layout is eight floats (position,
// rotX, rotY, rotZ, scale, heightOffset) at 0, type at 32, up at 36, flags at 48 and id at 52. A
// short record leaves its missing tail zero, and its id is forced to 0.
void ReadRecord(ChunkStream& s, uint32_t size, PlacedObjectRecord* r) {
    uint8_t bytes[kPlacedObjectBytes] = {};
    const uint32_t take = std::min(size, kPlacedObjectBytes);
    s.Bytes(bytes, take);
    if (size > take) s.Skip(size - take);
    float f[12];
    std::memcpy(f, bytes, 32);
    uint32_t type, flags, id;
    std::memcpy(&type, bytes + 32, 4);
    std::memcpy(&f[8], bytes + 36, 12);
    std::memcpy(&flags, bytes + 48, 4);
    std::memcpy(&id, bytes + 52, 4);
    r->position = {f[0], f[1], f[2]};
    r->rotX = f[3];
    r->rotY = f[4];
    r->rotZ = f[5];
    r->scale = f[6];
    r->heightOffset = f[7];
    r->type = type;
    r->up = {f[8], f[9], f[10]};
    r->flags = flags;
    r->id = size < kPlacedObjectBytes ? 0 : id;
}

// Reads a length-prefixed name. The length n must be smaller than the bytes left; then n + 1 bytes
// are read (the name and its terminator) and the string is cut at its first NUL. For "thud.wav"
// the length word is 8 and 9 bytes follow. Returns false once the stream has failed.
bool ReadName(ChunkStream& s, std::string* out) {
    const uint32_t n = s.U32();
    if (!s.Ok() || n >= s.Remaining()) return false;
    std::string name(n + 1, '\0');
    s.Bytes(name.data(), n + 1);
    name.resize(std::strlen(name.c_str()));
    *out = name;
    return s.Ok();
}

// Negates the y and z of every vertex normal of every frame, of the mesh and its level meshes.
void FlipNormals(Mesh* mesh) {
    for (SourceVertex& v : mesh->frames) {
        v.ny = -v.ny;
        v.nz = -v.nz;
    }
    for (Mesh* level : mesh->levels)
        if (level) FlipNormals(level);
}

// The radius is the largest distance from the mesh origin of any vertex over all frames, bounded
// by the vertices actually present; an empty mesh gives 0.
float MeshRadius(const Mesh& mesh) {
    float r = 0.0f;
    const size_t n = static_cast<size_t>(mesh.frameCount) * mesh.vertexCount;
    for (size_t i = 0; i < n && i < mesh.frames.size(); ++i) {
        const SourceVertex& v = mesh.frames[i];
        r = std::max(r, Length({v.x, v.y, v.z}));
    }
    return r;
}

// rotation is the three turns followed by the basis built from the up axis. world adds a uniform
// scale, then a translation to the position with heightOffset added to z. Keeping rotation
// separate lets collision pass it on without the scale.
void BuildMatrices(PlacedObject& o) {
    const PlacedObjectRecord& r = o.stored;
    // As the object placer shows it: turned about y, then about x, then about z.
    const Matrix4 turn = Then(Then(Rotation(r.rotY, MatRotationY), Rotation(r.rotX, MatRotationX)),
                              Rotation(r.rotZ, MatRotationZ));
    o.rotation = Then(turn, MatrixFromUpAxis(r.up));
    Matrix4 scale;
    MatUniformScale(&scale, r.scale);
    Matrix4 move;
    MatTranslation(&move, r.position.x, r.position.y, r.position.z + r.heightOffset);
    o.world = Then(Then(o.rotation, scale), move);
}

// The vertices of the type's first frame placed in the world.
template <typename Fn>
void ForEachWorldVertex(const PlacedObject& o, const Mesh& mesh, Fn fn) {
    for (uint32_t i = 0; i < mesh.vertexCount && i < mesh.frames.size(); ++i) {
        const SourceVertex& v = mesh.frames[i];
        fn(TransformPoint(o.world, {v.x, v.y, v.z}));
    }
}

// Stores the first frame's vertices in world space and one plane per face as (normal, -normal·a),
// so a point's signed distance to a face is a dot product plus w. Face indices are relative to
// their group, so each group's vertexBase is added. The face counter runs across groups and stops
// at the mesh's faceCount.
void KeepFaces(PlacedObject& o, const Mesh& mesh) {
    o.worldVertices.clear();
    o.facePlanes.clear();
    ForEachWorldVertex(o, mesh, [&](Vec3 p) { o.worldVertices.push_back(p); });
    uint32_t vertexBase = 0, face = 0;
    for (const MeshGroup& grp : mesh.groups) {
        for (uint32_t k = 0; k < grp.faceCount && face < mesh.faceCount; ++k, ++face) {
            const Vec3& a = o.worldVertices[vertexBase + mesh.faces[face * 3]];
            const Vec3& b = o.worldVertices[vertexBase + mesh.faces[face * 3 + 1]];
            const Vec3& c = o.worldVertices[vertexBase + mesh.faces[face * 3 + 2]];
            // The up basis mirrors the mesh (its determinant is -1), so the mesh's outward normal
            // ab x ac comes out as ac x ab in the world.
            const Vec3 n = Normalised(Cross(c - a, b - a));
            o.facePlanes.push_back({n.x, n.y, n.z, -Dot(n, a)});
        }
        vertexBase += grp.vertexCount;
    }
}

// Maps a ground box to inclusive column and row ranges of the current grid. Each coordinate's cell
// is floor((v - origin) / size); anything below 0, or NaN, is clamped to 0, and anything past the
// last cell is clamped to it. With origin 0, size 30 and 10 cells, 95 gives 3, -5 gives 0 and 400
// gives 9, so a box partly off the grid still lands on its edge cells.
void CellRange(float minX, float minY, float maxX, float maxY, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1) {
    auto cell = [](float v, float origin, float size, int32_t count) {
        const float f = std::floor((v - origin) / size);
        if (!(f >= 0.0f)) return 0;
        return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(f);
    };
    *c0 = cell(minX, g.minX, g.cellX, g.gridX);
    *c1 = cell(maxX, g.minX, g.cellX, g.gridX);
    *r0 = cell(minY, g.minY, g.cellY, g.gridY);
    *r1 = cell(maxY, g.minY, g.cellY, g.gridY);
}

// Rebuilds the grid from scratch. Its area is the box of every object's position plus or minus its
// radius, widened by 0.1. The cell counts are that extent over kObjectCellSize, rounded and held
// between 1 and kObjectGridMax, and the cell sizes are then stretched so the cells cover the
// extent exactly. With no objects the grid stays empty, and drawing and collision then return at
// once.
void BuildGrid() {
    g.cells.clear();
    g.gridX = g.gridY = 0;
    g.gridStale = false;
    if (g.objects.empty()) return;
    float minX = g.objects[0].stored.position.x, maxX = minX;
    float minY = g.objects[0].stored.position.y, maxY = minY;
    for (const PlacedObject& o : g.objects) {
        minX = std::min(minX, o.stored.position.x - o.radius);
        maxX = std::max(maxX, o.stored.position.x + o.radius);
        minY = std::min(minY, o.stored.position.y - o.radius);
        maxY = std::max(maxY, o.stored.position.y + o.radius);
    }
    const float extentX = maxX - minX + 0.1f, extentY = maxY - minY + 0.1f;
    g.gridX = std::clamp(ToInt(extentX / kObjectCellSize), 1, kObjectGridMax);
    g.gridY = std::clamp(ToInt(extentY / kObjectCellSize), 1, kObjectGridMax);
    g.minX = minX;
    g.minY = minY;
    g.cellX = extentX / static_cast<float>(g.gridX);
    g.cellY = extentY / static_cast<float>(g.gridY);
    g.cells.assign(static_cast<size_t>(g.gridX) * static_cast<size_t>(g.gridY), {});
    // Each object is listed in every cell its footprint overlaps, and its first column, first row
    // and spans are stored on it.
    for (uint32_t i = 0; i < g.objects.size(); ++i) {
        PlacedObject& o = g.objects[i];
        const Mesh* mesh = g.types[o.stored.type].mesh.get();
        float bx0 = o.stored.position.x - o.radius, bx1 = o.stored.position.x + o.radius;
        float by0 = o.stored.position.y - o.radius, by1 = o.stored.position.y + o.radius;
        // A billboard turns with the camera: its reach is its radius all round.
        if (mesh && mesh->vertexCount && !(o.stored.flags & kObjectBillboard)) {
            // The radius box is replaced by the box of the placed first-frame vertices; first
            // makes the opening vertex set both bounds.
            bool first = true;
            ForEachWorldVertex(o, *mesh, [&](Vec3 p) {
                if (first) bx0 = bx1 = p.x, by0 = by1 = p.y, first = false;
                bx0 = std::min(bx0, p.x), bx1 = std::max(bx1, p.x);
                by0 = std::min(by0, p.y), by1 = std::max(by1, p.y);
            });
        }
        int32_t c0, r0, c1, r1;
        CellRange(bx0, by0, bx1, by1, &c0, &r0, &c1, &r1);
        o.column = c0;
        o.row = r0;
        o.columnSpan = c1 - c0 + 1;
        o.rowSpan = r1 - r0 + 1;
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) g.cells[static_cast<size_t>(r) * g.gridX + c].push_back(i);
    }
}

// Rebuilds only when a removal has left the grid's indices stale; a grid built at load is used as
// it is.
void EnsureGrid() {
    if (g.gridStale) BuildGrid();
}

// Tests each of the subject's spheres against an object's kept faces. A sphere is skipped unless
// its centre lies within the object's radius plus its own. Then, for each face, the centre's
// signed distance d must lie in [0, R], so only spheres in front of a face and touching its plane
// count. Every face that passes is reported separately through the contact callback, with
// kContactFace, the foot point and the face normal.
void CollideFaces(const RacerContactSubject& s, const PlacedObject& o, const ObjectType& type) {
    const Mesh* mesh = type.mesh.get();
    if (!mesh) return;
    for (uint32_t j = 0; j < s.sphereCount; ++j) {
        const Vec3 C = s.position + s.spheres[j].centre;
        const float R = s.spheres[j].radius;
        const Vec3 toObject = C - o.stored.position;
        const float reach = o.radius + R;
        if (!(Dot(toObject, toObject) < reach * reach)) continue;
        uint32_t vertexBase = 0, face = 0;
        for (const MeshGroup& grp : mesh->groups) {
            for (uint32_t k = 0; k < grp.faceCount && face < o.facePlanes.size(); ++k, ++face) {
                const Vec4& plane = o.facePlanes[face];
                const Vec3 n{plane.x, plane.y, plane.z};
                const float d = Dot(n, C) + plane.w;
                // A NaN distance is rejected here too, since both comparisons are false for it.
                if (!(d >= 0.0f && d <= R)) continue;
                const Vec3 P = C - n * d;
                const Vec3 v[3] = {o.worldVertices[vertexBase + mesh->faces[face * 3]],
                                   o.worldVertices[vertexBase + mesh->faces[face * 3 + 1]],
                                   o.worldVertices[vertexBase + mesh->faces[face * 3 + 2]]};
                // The world winding is reversed, so for a point inside the triangle each edge's
                // cross product points against n. The dot product equals the edge length times P's
                // distance from that edge's line. Requiring it to be at most -0.3 keeps P a little
                // inside every edge, by more on short edges.
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e)
                    inside = Dot(Cross(v[(e + 1) % 3] - v[e], P - v[e]), n) <= -0.3f;
                if (!inside) continue;
                SurfaceContact c;
                c.sphereIndex = j;
                c.sphere = &s.spheres[j];
                c.point = P;
                c.normal = n;
                c.soundA = type.effectA;
                c.soundB = type.effectB;
                s.contact(s.user, kContactFace, &c);
            }
            vertexBase += grp.vertexCount;
        }
    }
}

}  // namespace

// Builds a basis whose third row is up. The second row is up × (1, 0, 0) normalised, and the first
// is up × that. For up (0, 0, 1) the rows are (-1, 0, 0), (0, 1, 0), (0, 0, 1): a mirror with
// determinant -1. An up along the x axis gives a zero cross product and the identity instead. up
// is not normalised, so the first and third rows keep its length.
Matrix4 MatrixFromUpAxis(Vec3 up) {
    const Vec3 r1 = Cross(up, {1, 0, 0});
    if (!(Length(r1) > 0.0f)) return kIdentity;
    const Vec3 y = Normalised(r1);
    const Vec3 x = Cross(up, y);
    return {{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, up.x, up.y, up.z, 0, 0, 0, 0, 1}};
}

// Reads the whole chunk: a texture list, one mesh per type, the placed-object records and up to
// two sound-name lists. Each count is checked against the bytes left before anything is sized, and
// a failed read returns -1. Types and objects are built in locals and committed to the state only
// at the end, so a refused chunk leaves none loaded. Returns 0, -1, or a negative result from the
// texture loader.
int32_t ObjectTypesLoad(ChunkStream& s, uint32_t, RenderInterface* render) {
    ObjectTypesFree();
    // Textures: half size at the lowest texture detail.
    s.Skip(8);
    const uint32_t textureCount = s.U32();
    if (!s.Ok() || textureCount > s.Remaining() / kMinTextureRecordBytes) return -1;
    for (uint32_t i = 0; i < textureCount; ++i) {
        uint32_t handle = 0;
        // Without a render interface the texture step fails. The last argument is 1 only at
        // texture detail 0.
        const int32_t r = render ? render->LoadTextureRecord(s, &handle, 0, g_Config.textureDetail == 0 ? 1 : 0) : -1;
        if (r < 0) return r;
        if (r != 0) return -1;
        g.textures.push_back(handle);
    }
    // Meshes: one per object type.
    s.Skip(8);
    const uint32_t typeCount = s.U32();
    // A type count that the remaining bytes could not hold at 156 bytes a type is refused before
    // the vector is sized.
    if (!s.Ok() || typeCount > s.Remaining() / 156) return -1;
    std::vector<ObjectType> types(typeCount);
    for (ObjectType& t : types) {
        t.mesh = std::make_unique<Mesh>(render);
        if (!t.mesh->Build(s, 1)) return -1;
        FlipNormals(t.mesh.get());
        t.radius = MeshRadius(*t.mesh);
    }
    s.U32();  // the editor's "show objects" word
    const uint32_t count = s.U32();
    // Each record needs at least its 4-byte size word, which bounds the count.
    if (!s.Ok() || count > s.Remaining() / 4) return -1;
    std::vector<PlacedObject> objects;
    objects.reserve(count);
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = s.U32();
        if (!s.Ok() || size > s.Remaining()) return -1;
        PlacedObject o;
        ReadRecord(s, size, &o.stored);
        // A record with an unknown type or a non-finite value is counted and left out while the
        // rest load, and the load still succeeds.
        if (o.stored.type >= typeCount || !RecordFinite(o.stored)) {
            ++dropped;
            continue;
        }
        // The radius scales with the object: a type of radius 2 placed at scale 20 gives 40.
        o.radius = types[o.stored.type].radius * o.stored.scale;
        objects.push_back(std::move(o));
    }
    if (!s.Ok()) return -1;
    if (dropped) std::printf("Placed objects: %u with a bad type or value left out\n", dropped);
    // The sound names, each list only when bytes are left.
    for (int list = 0; list < 2 && s.Remaining() > 0; ++list)
        for (ObjectType& t : types)
            if (!ReadName(s, list == 0 ? &t.sound1 : &t.sound2)) return -1;
    // Reached only when every read succeeded. A second sound list cut off by the end of the bytes
    // leaves those names as they were.
    g.types = std::move(types);
    g.objects = std::move(objects);
    return 0;
}

// Must follow ObjectTypesLoad. It resolves each type's sound names to effect ids, then builds each
// object's matrices before keeping its faces, since KeepFaces reads o.world. Last, it bins all
// objects into the grid, whose footprints also use the world matrices. An object whose type has no
// mesh gets collision mesh -1.
void WorldObjectsLoad() {
    for (ObjectType& t : g.types) {
        t.effectA = FindWorldSoundEffect(t.sound1.c_str());
        t.effectB = FindWorldSoundEffect(t.sound2.c_str());
    }
    for (PlacedObject& o : g.objects) {
        BuildMatrices(o);
        const ObjectType& t = g.types[o.stored.type];
        if ((o.stored.flags & kObjectKeepFaces) && t.mesh) KeepFaces(o, *t.mesh);
        o.collisionMesh = t.mesh ? FindCollisionMesh(t.mesh->name) : -1;
    }
    BuildGrid();
}

void SetObjectPrelight(ObjectPrelightFn prelight) { g_prelight = prelight; }

// Hands each object not flagged kObjectNotPrelit to the installed hook, together with its type.
void WorldObjectsPrelight() {
    if (!g_prelight) return;
    for (PlacedObject& o : g.objects)
        if (!(o.stored.flags & kObjectNotPrelit)) g_prelight(o, g.types[o.stored.type]);
}

namespace {

// Draws the objects of the grid cells under the ground box (x0, y0) - (x1, y1), each once per
// frame stamp and repeat offset.
void DrawCells(const WorldView& view, float x0, float y0, float x1, float y1, float repeatX, float repeatY) {
    int32_t c0, r0, c1, r1;
    CellRange(x0, y0, x1, y1, &c0, &r0, &c1, &r1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            for (uint32_t i : g.cells[static_cast<size_t>(r) * g.gridX + c]) {
                PlacedObject& o = g.objects[i];
                // The stamp and offset marks make an object that spans several cells draw once per
                // offset. WorldObjectsDraw bumps the stamp each call, so a new frame or another
                // repeat offset draws it again. Hidden objects are still marked, so later cells
                // skip them early.
                if (o.stamp == g.stamp && o.repeatX == repeatX && o.repeatY == repeatY) continue;
                o.stamp = g.stamp;
                o.repeatX = repeatX;
                o.repeatY = repeatY;
                if (!o.visible) continue;
                Mesh* mesh = g.types[o.stored.type].mesh.get();
                if (!mesh) continue;
                Matrix4 m = o.world;
                // Only the translation's x and y move with the repeat offset; z and the
                // rotation-scale part come from o.world.
                m.m[12] = o.stored.position.x - o.repeatX;
                m.m[13] = o.stored.position.y - o.repeatY;
                if (o.stored.flags & kObjectBillboard) {
                    // Face the camera: the first row across the view, the second towards the eye
                    // in the ground plane, the third their cross product.
                    Vec3 toEye = Normalised(Vec3{view.eye.x - m.m[12], view.eye.y - m.m[13], 0});
                    // With the eye straight above the object, the ground-plane direction has no
                    // length and a fixed direction is used. For toEye (0, 1, 0), across is (1, 0,
                    // 0) and up is (0, 0, 1); for any unit toEye, up works out as (0, 0, 1),
                    // because across is toEye turned a quarter in the ground plane.
                    if (!(Length(toEye) > 0.0f)) toEye = {0, 1, 0};
                    const Vec3 across{toEye.y, -toEye.x, 0};
                    const Vec3 up = Cross(across, toEye);
                    const float s = o.stored.scale;
                    const float rows[3][3] = {{across.x, across.y, across.z}, {toEye.x, toEye.y, 0}, {up.x, up.y, up.z}};
                    for (int k = 0; k < 3; ++k)
                        for (int e = 0; e < 3; ++e) m.m[4 * k + e] = rows[k][e] * s;
                }
                // Prelit colours are passed, in mode 2, only when the object is not flagged
                // unprelit and has colours; otherwise mode 0 is used with no colours.
                const bool prelit = !(o.stored.flags & kObjectNotPrelit) && !o.colours.empty();
                mesh->Render(view.eye, &m, prelit ? 2u : 0u, prelit ? o.colours.data() : nullptr);
            }
        }
    }
}

}  // namespace

void WorldObjectsDraw(const WorldView& view, RenderInterface* render) {
    EnsureGrid();
    // The grid is made current first; nothing is drawn without a renderer or with an empty grid.
    if (!render || g.cells.empty()) return;
    // A fresh stamp per draw means marks from the previous frame, or from a collision pass, never
    // hide an object now.
    ++g.stamp;
    const float gridMaxX = g.minX + g.cellX * g.gridX, gridMaxY = g.minY + g.cellY * g.gridY;
    // On a big landscape the ground repeats endlessly, and the scenery with it: the view's ground box
    // may reach past the landscape's edge, where the objects of the other side stand again, shifted by
    // the landscape's extent. Other landscapes (and none) show the objects once.
    float periodX = 0.0f, periodY = 0.0f;
    if (LandscapePresent() && CurrentLandscape().big) {
        const WorldBounds& b = CurrentLandscape().bounds;
        periodX = b.maxX - b.minX;
        periodY = b.maxY - b.minY;
    }
    // The whole shifts k for which the view box moved back by k extents meets the grid; a wrap
    // reaches at most three extents either way, as the ground's own wrap does.
    const auto shifts = [](float period, float viewMin, float viewMax, float gridMin, float gridMax, int32_t* k0,
                           int32_t* k1) {
        *k0 = *k1 = 0;
        if (!(period > 0.0f) || !std::isfinite(period)) return;
        // Take extent 5000 and an object at x 4900, so the grid spans about 4897.5 to 4902.5, and
        // a view from -300 to 300. Then lo = ceil(-5202.5 / 5000) = -1 and hi = floor(-4597.5 /
        // 5000) = -1, so only k = -1. Its shifted box, 4700 to 5300, meets the object, which is
        // drawn at 4900 - 5000 = -100. With no period both ends stay 0.
        const float lo = std::ceil((viewMin - gridMax) / period), hi = std::floor((viewMax - gridMin) / period);
        *k0 = static_cast<int32_t>(std::clamp(lo, -3.0f, 3.0f));
        *k1 = static_cast<int32_t>(std::clamp(hi, -3.0f, 3.0f));
    };
    int32_t kx0, kx1, ky0, ky1;
    shifts(periodX, view.groundMinX, view.groundMaxX, g.minX, gridMaxX, &kx0, &kx1);
    shifts(periodY, view.groundMinY, view.groundMaxY, g.minY, gridMaxY, &ky0, &ky1);
    for (int32_t ky = ky0; ky <= ky1; ++ky) {
        for (int32_t kx = kx0; kx <= kx1; ++kx) {
            const float shiftX = static_cast<float>(kx) * periodX, shiftY = static_cast<float>(ky) * periodY;
            const float x0 = view.groundMinX - shiftX, x1 = view.groundMaxX - shiftX;
            const float y0 = view.groundMinY - shiftY, y1 = view.groundMaxY - shiftY;
            // Shifts whose moved box misses the grid are skipped; the clamp to ±3 bounds this loop
            // at 7 by 7.
            if (x1 < g.minX || y1 < g.minY || x0 > gridMaxX || y0 > gridMaxY) continue;
            // Drawn at its position minus the repeat offset: here the position plus the shift.
            DrawCells(view, x0, y0, x1, y1, -shiftX, -shiftY);
        }
    }
}

// Reports the subject's contacts with the objects near it, doing nothing without a callback or
// spheres. After rejecting a subject whose bounding box misses the whole grid, it visits each cell
// under that box once and handles each object at most once per call through the stamp. Objects
// without kept faces collide through their type's collision mesh, when one was found by name,
// using their scale, world matrix and rotation. Objects with kept faces use CollideFaces.
void CollidePlacedObjects(const RacerContactSubject& s) {
    EnsureGrid();
    if (g.cells.empty() || !s.contact || !s.spheres) return;
    const Vec3 p = s.position;
    const float rb = s.radius;
    if (p.x + rb < g.minX || p.y + rb < g.minY || p.x - rb > g.minX + g.cellX * g.gridX ||
        p.y - rb > g.minY + g.cellY * g.gridY)
        return;
    ++g.stamp;
    int32_t c0, r0, c1, r1;
    CellRange(p.x - rb, p.y - rb, p.x + rb, p.y + rb, &c0, &r0, &c1, &r1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            for (uint32_t i : g.cells[static_cast<size_t>(r) * g.gridX + c]) {
                PlacedObject& o = g.objects[i];
                if (o.stamp == g.stamp) continue;
                o.stamp = g.stamp;
                // Before the object is tested, the world translation's x and y are set to the
                // stored position.
                o.world.m[12] = o.stored.position.x;
                o.world.m[13] = o.stored.position.y;
                const ObjectType& t = g.types[o.stored.type];
                if (!(o.stored.flags & kObjectKeepFaces)) {
                    if (o.collisionMesh >= 0)
                        CollideObjectWithMesh(s, o.collisionMesh, o.stored.scale, o.world, o.rotation, t.effectA,
                                              t.effectB, &o);
                } else {
                    CollideFaces(s, o, t);
                }
            }
        }
    }
}

// Resets the whole state, including the grid, the stamp and the texture handle list, to its
// defaults; the prelight hook is held separately and stays installed.
void ObjectTypesFree() {
    g = ObjectState();
}

// Linear search for the first object with this id; ids may repeat, and -1 means none.
int32_t PlacedObjectIndex(uint32_t id) {
    for (size_t i = 0; i < g.objects.size(); ++i)
        if (g.objects[i].stored.id == id) return static_cast<int32_t>(i);
    return -1;
}

bool PlacedObjectCopy(uint32_t id, PlacedObjectRecord* out, float* radius) {
    const int32_t i = PlacedObjectIndex(id);
    if (i < 0) return false;
    if (out) *out = g.objects[static_cast<size_t>(i)].stored;
    if (radius) *radius = g.objects[static_cast<size_t>(i)].radius;
    return true;
}

// Copies the record out, then erases only the first object with the id. Each later object's index
// drops by one, which is why the grid is marked stale; with no grid there is nothing to mark.
bool PlacedObjectTake(uint32_t id, PlacedObjectRecord* out, float* radius) {
    const int32_t i = PlacedObjectIndex(id);
    if (!PlacedObjectCopy(id, out, radius)) return false;
    g.objects.erase(g.objects.begin() + i);
    // The grid holds indices: it is rebuilt before its next use.
    if (!g.cells.empty()) g.gridStale = true;
    return true;
}

// Unknown ids are ignored; any non-zero value shows the object, since DrawCells tests visible as a
// truth value.
void PlacedObjectSetVisible(uint32_t id, uint32_t value) {
    const int32_t i = PlacedObjectIndex(id);
    if (i >= 0) g.objects[static_cast<size_t>(i)].visible = value;
}

// Takes an index, not an id. An out-of-range index or a non-finite z changes nothing and returns z
// as given; otherwise the matrices are rebuilt with the new z. The grid bins by x and y only, so
// it needs no rebuild.
float PlacedObjectSetHeight(int32_t index, float z) {
    if (index < 0 || static_cast<size_t>(index) >= g.objects.size() || !std::isfinite(z)) return z;
    PlacedObject& o = g.objects[static_cast<size_t>(index)];
    o.stored.position.z = z;
    BuildMatrices(o);
    return z;
}

// An out-of-range type gives null.
Mesh* ObjectTypeMesh(uint32_t type) { return type < g.types.size() ? g.types[type].mesh.get() : nullptr; }
int32_t ObjectTypeCount() { return static_cast<int32_t>(g.types.size()); }
const ObjectType* ObjectTypeAt(uint32_t type) { return type < g.types.size() ? &g.types[type] : nullptr; }
const std::vector<PlacedObject>& PlacedObjects() { return g.objects; }

// Makes the grid current before reporting its counts; both counts are 0 when no objects are
// loaded.
void ObjectGridSize(int32_t* columns, int32_t* rows) {
    EnsureGrid();
    *columns = g.gridX;
    *rows = g.gridY;
}

}  // namespace kes
