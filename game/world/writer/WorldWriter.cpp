/*
 * Builds a world file in memory as little-endian chunks, each a four-byte tag, a four-byte payload
 * size and the payload, all nested inside one outer "QVED" chunk that the constructor opens. Each
 * chunk method writes a tag and a zero size through Begin, appends its fields, then patches the
 * size through End, so a chunk written inside another is counted in its parent's size. Finish
 * copies the buffer and patches the outer size. Save writes that copy through a file replacement,
 * and the writer can still take more chunks afterwards.
 */
#include "game/world/writer/WorldWriter.h"

#include <cstring>

#include "platform/bytes/ByteIO.h"
#include "platform/fs/FileReplace.h"

namespace kes {

namespace {

// Low byte first: 0x1234 is written as 0x34, 0x12.
void U16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the float's bit pattern unchanged into a u32, so the stored word is the IEEE value
// itself.
void F32(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(o, v);
}
// Always writes exactly n bytes, and the last one is always 0. With n = 4, "abc" gives a b c 0,
// and "abcde" is cut to a b c 0.
void Fixed(std::vector<uint8_t>& o, const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) o.push_back(i < s.size() && i + 1 < n ? static_cast<uint8_t>(s[i]) : 0);
}
// A u32 flag, then the bitmap when the flag is set.
void FlaggedBitmap(std::vector<uint8_t>& o, bool present, const DibPicture& picture);

// Returns the offset of the tag, which End needs. The zero is a placeholder for the size.
size_t Begin(std::vector<uint8_t>& o, uint32_t tag) {
    const size_t at = o.size();
    U32(o, tag);
    U32(o, 0);
    return at;
}
// The size leaves out the tag and the size word. With Begin at 0 and 12 payload bytes, the buffer
// is 20 long and 12 is stored at offset 4. Everything appended since Begin is counted, so inner
// chunks must be ended before outer ones.
void End(std::vector<uint8_t>& o, size_t at) {
    plat::StoreU32(o.data() + at + 4, static_cast<uint32_t>(o.size() - at - 8));
}

void FlaggedBitmap(std::vector<uint8_t>& o, bool present, const DibPicture& picture) {
    U32(o, present ? 1 : 0);
    if (present) WorldWriter::AppendChunkBitmap(o, picture);
}

}  // namespace

// Fills the table with 256 entries that each repeat i in blue, green and red, so pixel value i is
// shown as grey level i. The rows are w x h bytes, all set to level.
DibPicture DibPicture::Grey(int32_t w, int32_t h, uint8_t level) {
    DibPicture p;
    p.width = w;
    p.height = h;
    p.bits = 8;
    for (uint32_t i = 0; i < 256; ++i) p.table.push_back(i | (i << 8) | (i << 16));
    p.rows.assign(static_cast<size_t>(w) * h, level);
    return p;
}

// Pixels are stored blue, green, red, the byte order of a 24-bit DIB.
DibPicture DibPicture::Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    DibPicture p;
    p.width = w;
    p.height = h;
    p.bits = 24;
    for (int32_t i = 0; i < w * h; ++i) p.rows.insert(p.rows.end(), {b, g, r});
    return p;
}

// CellsX = (721 + 18 - 2) / 18 = 40, so the cells hold 40 x 40 = 1600 zeros. The base height takes
// the lowest Z of the bounds.
LandscapeData LandscapeData::EditorDefault(const WorldBounds& bounds) {
    LandscapeData l;
    l.knotsX = l.knotsY = 721;
    l.bounds = bounds;
    l.baseHeight = bounds.minZ;
    l.heights.assign(721u * 721u, 0.0f);
    l.cells.assign(static_cast<size_t>(l.CellsX()) * l.CellsY(), 0);
    return l;
}

// Writes a 40-byte info header, then an optional colour table, then the pixel rows. The sign of
// height is written as given, while the row count uses its magnitude.
void WorldWriter::AppendChunkBitmap(std::vector<uint8_t>& o, const DibPicture& p) {
    const uint32_t rows = static_cast<uint32_t>(p.height < 0 ? -p.height : p.height);
    // For a 3-pixel, 24-bit row, packed = 9 and padded = ((72 + 31) / 32) * 4 = 12, so 3 zero
    // bytes follow each row.
    const uint32_t padded = p.PaddedRowBytes(), packed = p.PackedRowBytes();
    U32(o, 40);
    U32(o, static_cast<uint32_t>(p.width));
    U32(o, static_cast<uint32_t>(p.height));
    U16(o, 1);
    U16(o, p.bits);
    U32(o, 0);
    U32(o, padded * rows);
    U32(o, 0);
    U32(o, 0);
    U32(o, 0);
    U32(o, 0);
    // The table is padded with zeros to 256 entries (5 to 8 bits) or 16 entries (2 to 4 bits). Any
    // other depth writes no table.
    if (p.bits >= 5 && p.bits <= 8) {
        for (uint32_t i = 0; i < 256; ++i) U32(o, i < p.table.size() ? p.table[i] : 0);
    } else if (p.bits >= 2 && p.bits <= 4) {
        for (uint32_t i = 0; i < 16; ++i) U32(o, i < p.table.size() ? p.table[i] : 0);
    }
    // Bytes past the packed width, or past the end of rows when the data is short, are written as
    // 0, so the stored size padded * rows always matches.
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t from = static_cast<size_t>(r) * packed;
        for (uint32_t k = 0; k < padded; ++k)
            o.push_back(k < packed && from + k < p.rows.size() ? p.rows[from + k] : 0);
    }
}

// Lays out the count, then per texture its tag, a 128-byte name, the colour bitmap and, only for
// "TXTA", the alpha bitmap.
void WorldWriter::AppendTextureList(std::vector<uint8_t>& o, const std::vector<TextureRecordData>& textures) {
    const size_t at = Begin(o, ChunkTag("TXDB"));
    U32(o, static_cast<uint32_t>(textures.size()));
    for (const TextureRecordData& t : textures) {
        U32(o, t.hasAlpha ? ChunkTag("TXTA") : ChunkTag("TXTR"));
        Fixed(o, t.name, 128);
        AppendChunkBitmap(o, t.colour);
        if (t.hasAlpha) AppendChunkBitmap(o, t.alpha);
    }
    End(o, at);
}

// Opens the outer chunk at offset 0. Its size is patched only by Finish, never by EndChunk.
WorldWriter::WorldWriter() { Begin(bytes_, ChunkTag("QVED")); }

size_t WorldWriter::BeginChunk(uint32_t tag) { return Begin(bytes_, tag); }
void WorldWriter::EndChunk(size_t at) { End(bytes_, at); }

void WorldWriter::Header(const WorldBounds& b, float rotational, float translational) {
    const size_t at = BeginChunk(ChunkTag("QVED"));
    for (float v : {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ, rotational, translational}) F32(bytes_, v);
    EndChunk(at);
}

void WorldWriter::Fog(const FogData& f) {
    const size_t at = BeginChunk(ChunkTag("FOG "));
    for (uint32_t v : {f.mode, f.enabled, f.colour, f.start, f.end}) U32(bytes_, v);
    for (uint32_t v : f.custom) U32(bytes_, v);
    EndChunk(at);
}

void WorldWriter::Landscape(const LandscapeData& l) {
    const size_t at = BeginChunk(ChunkTag("SLND"));
    auto& o = bytes_;
    U16(o, l.displayFlags);
    U16(o, l.version);
    U32(o, l.lodEnabled);
    F32(o, l.lodFactor);
    U32(o, l.knotsX);
    U32(o, l.knotsY);
    F32(o, l.baseHeight);
    U32(o, l.knotsPerCellX);
    U32(o, l.knotsPerCellY);
    // Knot spacing: bounds 0..7200 with 721 knots gives 7200 / 720 = 10. A single knot, or none,
    // gives 0 and avoids dividing by zero.
    F32(o, l.knotsX > 1 ? (l.bounds.maxX - l.bounds.minX) / static_cast<float>(l.knotsX - 1) : 0.0f);
    F32(o, l.knotsY > 1 ? (l.bounds.maxY - l.bounds.minY) / static_cast<float>(l.knotsY - 1) : 0.0f);
    // Zero knots per cell writes 0 rather than dividing.
    F32(o, l.knotsPerCellX ? 0.99609375f / static_cast<float>(l.knotsPerCellX) : 0.0f);
    F32(o, l.knotsPerCellY ? 0.99609375f / static_cast<float>(l.knotsPerCellY) : 0.0f);
    U32(o, l.CellsX());
    U32(o, l.CellsY());
    // Version 0 leaves out the six bounds floats.
    if (l.version != 0)
        for (float v : {l.bounds.minX, l.bounds.minY, l.bounds.minZ, l.bounds.maxX, l.bounds.maxY, l.bounds.maxZ})
            F32(o, v);
    // Grows the buffer once and stores every height in place, instead of pushing four bytes at a
    // time.
    const size_t heightsAt = o.size();
    o.resize(heightsAt + l.heights.size() * 4);
    for (size_t i = 0; i < l.heights.size(); ++i) plat::StoreF32(o.data() + heightsAt + i * 4, l.heights[i]);
    for (uint16_t c : l.cells) U16(o, c);
    // The texture list is its own "TXDB" chunk nested inside "SLND".
    AppendTextureList(o, l.textures);
    EndChunk(at);
}

void WorldWriter::Info(const InfoData& i) {
    const size_t at = BeginChunk(ChunkTag("TINF"));
    auto& o = bytes_;
    U32(o, 1);
    AppendTextureList(o, i.textures);
    U32(o, i.activated);
    U32(o, i.id);
    U32(o, i.kind);
    Fixed(o, i.name, 256);
    // The count includes a terminating zero: comments "hi" writes 3, then h, i, 0.
    U32(o, static_cast<uint32_t>(i.comments.size() + 1));
    o.insert(o.end(), i.comments.begin(), i.comments.end());
    o.push_back(0);
    for (uint32_t c : i.sun) U32(o, c);
    F32(o, i.sunIntensity);
    for (uint32_t c : i.ambient) U32(o, c);
    F32(o, i.ambientIntensity);
    for (float v : i.sunPosition) F32(o, v);
    U32(o, i.hasPicture ? 1 : 0);
    if (i.hasPicture) AppendChunkBitmap(o, i.picture);
    EndChunk(at);
}

void WorldWriter::Physics(const PhysicsData& p) {
    const size_t at = BeginChunk(ChunkTag("PHYS"));
    U32(bytes_, 1000);
    U32(bytes_, p.tileMaps);
    FlaggedBitmap(bytes_, p.hasPhysicsMap, p.physicsMap);
    FlaggedBitmap(bytes_, p.hasParticleMap, p.particleMap);
    EndChunk(at);
}

void WorldWriter::LightMap(const LightMapData& l) {
    const size_t at = BeginChunk(ChunkTag("LMAP"));
    U32(bytes_, 1000);
    FlaggedBitmap(bytes_, l.hasMap1, l.map1);
    FlaggedBitmap(bytes_, l.hasMap2, l.map2);
    EndChunk(at);
}

void WorldWriter::Cameras(const std::vector<CameraRecordData>& cameras) {
    const size_t at = BeginChunk(ChunkTag("CAMR"));
    U32(bytes_, 2);
    U32(bytes_, static_cast<uint32_t>(cameras.size()));
    // Each camera takes 17 four-byte words.
    for (const CameraRecordData& c : cameras) {
        for (float v : {c.x, c.y, c.z, c.heightAboveGround, c.corner1X, c.corner1Y, c.corner2X, c.corner2Y, c.zoom,
                        c.range})
            F32(bytes_, v);
        U32(bytes_, c.rangeOn);
        F32(bytes_, c.minDistance);
        U32(bytes_, c.minOn);
        F32(bytes_, c.maxDistance);
        U32(bytes_, c.maxOn);
        F32(bytes_, c.cut);
        F32(bytes_, c.fov);
    }
    EndChunk(at);
}

// Only wraps data with a tag and its length; the bytes themselves are not checked.
void WorldWriter::Raw(uint32_t tag, const std::vector<uint8_t>& data) {
    const size_t at = BeginChunk(tag);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    EndChunk(at);
}

std::vector<uint8_t> WorldWriter::Finish() {
    // Patches a copy, so bytes_ keeps its zero outer size and can still be extended and finished
    // again.
    std::vector<uint8_t> out = bytes_;
    plat::StoreU32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

bool WorldWriter::Save(const std::string& path, std::string* cause) {
    const std::vector<uint8_t> data = Finish();
    return plat::ReplaceFileWith(path, data, cause);
}

}  // namespace kes
