/*
 * Converts between bitmap bytes and the editor's Dib. It reads and writes the 40-byte header field
 * by field, checks a header and derives its pixel byte count, and decodes whole .bmp files.
 * DecodeBmp first lets the shared platform reader check the file, then rereads the header at
 * offset 14 and forces it to 40 bytes with no compression. Rows of 1 or 4 bits then pass through
 * WidenToEightBits, and rows of 16 bits or of 32 bits with masks that are not the plain ones pass
 * through BitFieldsToTwentyFourBits.
 */
#include "editor/texture/Dib.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bitmap/BitmapFile.h"

namespace qv {

// Sizes step by upper bound, so a bit count of 2 or 3 gets the 4-bit size and 5 to 7 get the 8-bit
// size; 16, 24 and 32 bits carry no table here.
uint32_t ColourTableBytes(uint16_t bitCount) {
    if (bitCount <= 1) return 0;
    if (bitCount <= 4) return 64;
    if (bitCount <= 8) return 1024;
    return 0;
}

// The width's magnitude times the bit count is rounded up to whole 32-bit words. Width 3 at 24
// bits is 72 bits, (72 + 31) / 32 = 3 words, 12 bytes; width 1 at 1 bit still takes 4 bytes. The
// 64-bit product keeps large widths from wrapping.
uint32_t RowBytes(int32_t width, uint16_t bitCount) {
    uint64_t bits = static_cast<uint64_t>(width < 0 ? -static_cast<int64_t>(width) : width) * bitCount;
    return static_cast<uint32_t>(((bits + 31) / 32) * 4);
}

// Reads the fields in the order WriteBitmapHeader writes them; a read past the end is not checked
// here, so callers test the reader's Ok() afterwards.
BitmapInfoHeader ReadBitmapHeader(plat::ByteReader& in) {
    BitmapInfoHeader h;
    h.size = in.U32();
    h.width = in.I32();
    h.height = in.I32();
    h.planes = in.U16();
    h.bitCount = in.U16();
    h.compression = in.U32();
    h.sizeImage = in.U32();
    h.xPelsPerMeter = in.I32();
    h.yPelsPerMeter = in.I32();
    h.clrUsed = in.U32();
    h.clrImportant = in.U32();
    return h;
}

void WriteBitmapHeader(plat::ByteWriter& out, const BitmapInfoHeader& h) {
    out.U32(h.size);
    out.I32(h.width);
    out.I32(h.height);
    out.U16(h.planes);
    out.U16(h.bitCount);
    out.U32(h.compression);
    out.U32(h.sizeImage);
    out.I32(h.xPelsPerMeter);
    out.I32(h.yPelsPerMeter);
    out.U32(h.clrUsed);
    out.U32(h.clrImportant);
}

std::optional<uint32_t> CheckedPixelBytes(const BitmapInfoHeader& h) {
    if (h.size != 40 || h.compression != 0) return std::nullopt;
    switch (h.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return std::nullopt;
    }
    // Width must be positive, while height may be negative (top-down rows) but not zero; both
    // magnitudes are capped at kMaxBitmapSide.
    if (h.width < 1 || h.width > kMaxBitmapSide) return std::nullopt;
    if (h.height == 0 || h.height > kMaxBitmapSide || h.height < -kMaxBitmapSide) return std::nullopt;
    // With sides capped at 8192 and 32 bits, the largest product is 32768 * 8192 bytes, which fits
    // in 32 bits. For example, 4 x 4 at 24 bits gives 12 * 4 = 48.
    const uint32_t needed = RowBytes(h.width, h.bitCount) * static_cast<uint32_t>(h.height < 0 ? -h.height : h.height);
    if (h.sizeImage == 0) return needed;
    // A stored size smaller than the rows it describes cannot be drawn; a larger one is kept as is.
    if (h.sizeImage < needed || h.sizeImage > needed + 4 * 1024) return std::nullopt;
    return h.sizeImage;
}

namespace {

// Widens 1- and 4-bit rows to 8 bits with a full 256-entry colour table.
Dib WidenToEightBits(const Dib& in, const std::vector<uint8_t>& palette) {
    Dib out;
    out.header = in.header;
    out.header.bitCount = 8;
    out.header.clrUsed = 0;
    out.header.clrImportant = 0;
    const int32_t w = in.Width(), h = in.Height();
    const uint32_t inRow = RowBytes(w, in.header.bitCount), outRow = RowBytes(w, 8);
    out.header.sizeImage = outRow * static_cast<uint32_t>(h);
    out.colourTable.assign(1024, 0);
    std::memcpy(out.colourTable.data(), palette.data(), std::min<size_t>(palette.size(), 1024));
    out.pixels.assign(out.header.sizeImage, 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = in.pixels.data() + static_cast<size_t>(y) * inRow;
        uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * outRow;
        for (int32_t x = 0; x < w; ++x) {
            // 1-bit pixels are taken most significant bit first, so x = 5 is bit 2 of byte 0.
            // 4-bit pixels take the high nibble for even x and the low nibble for odd x. The index
            // itself becomes the 8-bit value.
            if (in.header.bitCount == 1)
                dst[x] = (src[x / 8] >> (7 - x % 8)) & 1;
            else
                dst[x] = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        }
    }
    return out;
}

// Rows of 16 bits, or of 32 bits with masks other than an uncompressed bitmap's, become 24-bit
// rows through the masks (the stored order of the rows is kept).
Dib BitFieldsToTwentyFourBits(const Dib& in, const plat::BitmapInfo& info) {
    Dib out;
    out.header = in.header;
    out.header.bitCount = 24;
    const uint32_t outRow = RowBytes(in.header.width, 24);
    // Only the depth, sizeImage and rows change; the header's height keeps its sign, and source
    // rows are stepped by the shared reader's rowBytes.
    out.header.sizeImage = outRow * info.height;
    out.pixels.assign(out.header.sizeImage, 0);
    for (uint32_t y = 0; y < info.height; ++y)
        plat::BitFieldRowToBgr(info, in.pixels.data() + static_cast<size_t>(y) * info.rowBytes,
                               out.pixels.data() + static_cast<size_t>(y) * outRow);
    return out;
}

}  // namespace

std::optional<Dib> DecodeBmp(const std::vector<uint8_t>& file) {
    // The shared bitmap reader checks the header (any of its sizes), the masks of bit fields, and
    // that the table and rows lie inside the file.
    plat::BitmapFile bitmap;
    if (!plat::ReadBitmapFile(file.data(), file.size(), &bitmap, nullptr)) return std::nullopt;
    const plat::BitmapInfo& info = bitmap.info;
    plat::ByteReader in(file.data(), file.size());
    // Offset 14 skips the file header. For longer info headers, only their first 40 bytes are
    // taken into the Dib.
    in.Seek(14);
    Dib dib;
    dib.header = ReadBitmapHeader(in);
    if (!in.Ok()) return std::nullopt;
    // Kept as the editor stores bitmaps: a 40-byte header over uncompressed rows.
    dib.header.size = 40;
    dib.header.compression = 0;
    if (!CheckedPixelBytes(dib.header)) return std::nullopt;
    // The pixel size comes from the shared reader's row stride and row count; the file's own
    // sizeImage is replaced with it below.
    const uint32_t rows = info.rowBytes * info.height;
    // Colour table as the file gives it (clrUsed entries, or the full count for the bit depth).
    std::vector<uint8_t> palette;
    if (info.bitCount <= 8) {
        const uint8_t* table = file.data() + 14 + info.tableOffset;
        palette.assign(table, table + 4 * static_cast<size_t>(info.tableEntries));
    }
    const uint8_t* px = file.data() + bitmap.pixelOffset;
    dib.pixels.assign(px, px + rows);
    dib.header.sizeImage = rows;
    // The 8-bit case pads the table to 1024 bytes and clears clrUsed, so every stored record holds
    // 256 entries.
    if (info.bitCount < 8) return WidenToEightBits(dib, palette);
    if (info.bitCount == 8) {
        dib.colourTable.assign(1024, 0);
        std::memcpy(dib.colourTable.data(), palette.data(), palette.size());
        dib.header.clrUsed = 0;
        dib.header.clrImportant = 0;
    }
    if (info.bitCount == 16 || (info.bitCount == 32 && !plat::HasPlainMasks(info)))
        return BitFieldsToTwentyFourBits(dib, info);
    return dib;
}

std::optional<Dib> DibFromMemory(const BitmapInfoHeader& header, const void* pixels) {
    if (!pixels) return std::nullopt;
    auto bytes = CheckedPixelBytes(header);
    // Depths under 8 are refused, so only a 1024-byte table or none comes before the rows.
    if (!bytes || header.bitCount < 8) return std::nullopt;
    Dib dib;
    dib.header = header;
    dib.header.sizeImage = *bytes;
    const auto* p = static_cast<const uint8_t*>(pixels);
    const uint32_t table = ColourTableBytes(header.bitCount);
    dib.colourTable.assign(p, p + table);
    dib.pixels.assign(p + table, p + table + *bytes);
    return dib;
}

std::string BitmapFileProblem(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot be opened";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Only the two-byte magic is checked here; the rest is left to DecodeBmp.
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "is not a bitmap";
    if (!DecodeBmp(bytes)) return "is damaged, cut short or of a kind QV cannot read";
    return {};
}

}  // namespace qv
