/*
 * The landscape plugin's host side: it lays out the panel, saves and loads the landscape chunk,
 * answers ground queries and mouse edits from the bus, draws knots and textured cells into
 * viewports, and turns panel commands into the edits declared in LandscapeEdit.h. All of these
 * share `grid` (its record, heights, cells and patch table), `selection`, `brush`, `displayFlags`,
 * `hasLandscape` and `tileCenter`. An edit first changes the grid. The patches are then brought up
 * to date: BuildPatches after a change of shape or heights, RefreshPatches for a dragged range,
 * RefreshPatchTextures for cell edits. Refresh and Redraw come last. DrawViewport draws nothing
 * while the patch table is empty, so every path that creates or loads a grid ends with
 * BuildPatches.
 */
#include "plugins/landscape/LandscapePlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bytes/ByteIO.h"
#include "platform/dialogs/Modal.h"
#include "platform/fs/FailedWrites.h"
#include "plugins/shared/ChunkBitmap.h"
#include "plugins/shared/GroundQuery.h"

namespace qv {

namespace {

using plat::ControlKind;

// Byte sizes of the record that follows the 4-byte chunk head: kind 0 has 13 words (52 bytes), and
// kind 1 adds the six bound floats, 52 + 6 x 4 = 76.
constexpr uint32_t kShortRecord = 52, kLongRecord = 76;
// Primitive kinds passed to DrawPrimitive: triangle lists for the textured cells, line lists for
// the knot crosses.
constexpr uint32_t kTriangleList = 4, kLineList = 2;
// The 8 x 8 pieces of a centre texture, and the texture count that the tiling controls require.
constexpr uint32_t kTileTextures = 64;
// How many ScreenVertex fit in 0x80000 bytes; the knot crosses are sent in batches no larger than
// this.
constexpr uint32_t kDrawVertexLimit = 0x80000 / sizeof(ScreenVertex);

plat::DialogTemplate Panel() {
    plat::DialogTemplate t;
    t.title = "Landscape";
    t.width = 190;
    t.height = 520;
    // Every control is shown: the brush, the knot and texture fields and the grid tools are the only
    // way to reach those edits from the panel.
    // Knot and cell counts, heights in world units, the brush's radius and power, the level of detail, and
    // a texture's name (its file's, at most 63 characters).
    const std::string count = plat::WidestInteger(0, 9999), height = plat::WidestNumber("%2.3f", -16000, 16000);
    // Sample text for the brush fields: the widest "%2.4f" value between 0 and 9999, used to size
    // the boxes.
    const std::string brush = plat::WidestNumber("%2.4f", 0, 9999);
    // Each entry gives kind, id, caption, position and size, then an optional style and the widest
    // text the field must show. The Base field is read-only, and RefreshPanel writes it whether or
    // not it has focus.
    t.controls = {
        {ControlKind::GroupBox, -1, "Landscape Plugin", 4, 4, 182, 512},
        {ControlKind::CheckBox, kLandActivate, "Activate", 10, 18, 70, 16},
        {ControlKind::CheckBox, kLandSolid, "Solid", 10, 36, 60, 16},
        {ControlKind::CheckBox, kLandWireframe, "Wireframe", 62, 36, 96, 16},
        {ControlKind::CheckBox, kLandKnots, "Knots", 150, 36, 60, 16},
        {ControlKind::GroupBox, -1, "Terrain", 10, 56, 170, 250},
        {ControlKind::Static, -1, "Knots", 16, 72, 70, 14},
        {ControlKind::Edit, kLandKnotsX, "", 90, 70, 40, 16, 0, count},
        {ControlKind::Edit, kLandKnotsY, "", 134, 70, 40, 16, 0, count},
        {ControlKind::Static, -1, "Base", 16, 90, 70, 14},
        {ControlKind::Edit, kLandBaseHeight, "", 90, 88, 84, 16, plat::kStyleReadOnly, height},
        {ControlKind::Static, -1, "Height", 16, 108, 70, 14},
        {ControlKind::Edit, kLandKnotHeight, "", 90, 106, 84, 16, 0, height},
        {ControlKind::Button, kLandFlatten, "Flatten Land", 16, 126, 76, 18},
        {ControlKind::Button, kLandWraparound, "Wraparound", 96, 126, 78, 18},
        {ControlKind::CheckBox, kLandBrush, "Activate", 16, 148, 70, 16},
        {ControlKind::Static, -1, "Brush radius, power", 16, 166, 150, 14},
        {ControlKind::Edit, kLandBrushRadius, "", 16, 182, 76, 16, 0, brush},
        {ControlKind::Edit, kLandBrushPower, "", 96, 182, 78, 16, 0, brush},
        {ControlKind::CheckBox, kLandLod, "Activate LOD", 16, 202, 110, 16},
        {ControlKind::Edit, kLandLodValue, "", 130, 202, 44, 16, 0, plat::WidestNumber("%1.3f", 0, 99)},
        {ControlKind::Button, kLandSize, "Size", 16, 222, 40, 18},
        {ControlKind::GroupBox, -1, "Import Whole World", 16, 242, 158, 30},
        {ControlKind::Button, kLandImportAscii, "Ascii", 22, 256, 60, 16},
        {ControlKind::Button, kLandImportDisp, "Disp map", 90, 256, 70, 16},
        {ControlKind::GroupBox, -1, "Import Center", 16, 274, 158, 30},
        {ControlKind::Button, kLandCenterAscii, "Ascii", 22, 288, 60, 16},
        {ControlKind::Button, kLandCenterDisp, "Disp map", 90, 288, 70, 16},
        {ControlKind::Button, kLandExport, "Export", 60, 222, 60, 18},
        {ControlKind::GroupBox, -1, "Textures", 10, 310, 170, 200},
        {ControlKind::ComboBox, kLandTextures, "", 16, 326, 158, 120, 0, plat::LongestName(63)},
        {ControlKind::Button, kLandRem, "Rem", 16, 350, 40, 18},
        {ControlKind::Button, kLandRemAll, "Rem All", 60, 350, 50, 18},
        {ControlKind::Static, -1, "Division", 16, 374, 80, 14},
        {ControlKind::Edit, kLandDivX, "", 100, 372, 36, 16, 0, count},
        {ControlKind::Edit, kLandDivY, "", 140, 372, 34, 16, 0, count},
        {ControlKind::CheckBox, kLandMultiTexturing, "Multi Texturing", 16, 394, 100, 16},
        {ControlKind::Static, -1, "Block", 16, 414, 70, 14},
        {ControlKind::Edit, kLandBlockWidth, "", 100, 412, 36, 16, 0, count},
        {ControlKind::Edit, kLandBlockHeight, "", 140, 412, 34, 16, 0, count},
        {ControlKind::Button, kLandUp, "Up", 16, 434, 34, 18},
        {ControlKind::Button, kLandDown, "Dn", 54, 434, 34, 18},
        {ControlKind::Button, kLandLeft, "Lt", 92, 434, 34, 18},
        {ControlKind::Button, kLandRight, "Rt", 130, 434, 34, 18},
        {ControlKind::Button, kLandAddCenter, "Add Center", 16, 458, 76, 18},
        {ControlKind::Button, kLandAddTileable, "Add Tileable", 96, 458, 78, 18},
        {ControlKind::CheckBox, kLandTileCenter, "Tile Center", 16, 482, 100, 16},
    };
    return t;
}

// The "Enter maximum height (feet)" question; 0 when cancelled.
float AskMaximumHeight() {
    // A small modal dialog with one number field and OK/Cancel buttons.
    plat::DialogTemplate t;
    t.title = "Maximum height";
    t.width = 200;
    t.height = 80;
    t.controls = {{ControlKind::Static, -1, "Enter maximum height (feet)", 8, 8, 184, 14},
                  {ControlKind::Edit, kMaxHeightEdit, "", 8, 26, 100, 16, 0, plat::WidestNumber("%f", 0, 16000)},
                  {ControlKind::Button, plat::kIdOk, "OK", 30, 52, 60, 18, plat::kStyleDefault},
                  {ControlKind::Button, plat::kIdCancel, "Cancel", 110, 52, 60, 18}};
    // Written by the handler only when OK is pressed; the result below falls back to 0 for every
    // other ending.
    float value = 0.0f;
    const intptr_t r = plat::RunModal(t, [&value](plat::Dialog& d, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (msg != plat::WM_COMMAND) return 0;
        const int id = plat::LowWord(w);
        if (id == plat::kIdOk) {
            // The text is cut to 63 characters before atof. Text that is not a number reads as 0,
            // so the dialog still closes and ReadSource treats that 0 as a cancel.
            value = static_cast<float>(std::atof(d.Text(kMaxHeightEdit).substr(0, 63).c_str()));
            // A height beyond a float's range would make the ground infinite: refused, the question stays.
            if (!std::isfinite(value)) {
                plat::ShowMessageBox("Not a number: " + d.Text(kMaxHeightEdit), d.Title(), plat::MB_OK | plat::MB_ICONWARNING);
                // Returning 1 without End keeps the question open, so the user can correct the
                // text.
                return 1;
            }
            d.End(plat::kIdOk);
        } else if (id == plat::kIdCancel) {
            d.End(plat::kIdCancel);
        }
        return 1;
    });
    // The finite test repeats the handler's test, so a closed dialog can never hand back an
    // infinite height.
    return r == plat::kIdOk && std::isfinite(value) ? value : 0.0f;
}

// A file that cannot be opened yields an empty vector. ParseAsciiHeights then finds no "Knots"
// line and returns nothing.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Strips the folder at the last '\' or '/' and the extension at the last dot:
// "C:\tex\grass.v2.bmp" gives "grass.v2". A name without a dot stays whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The bitmap bytes AddTextureFromMemory takes: the colour table (8 bits and fewer), then the rows.
std::vector<uint8_t> TextureBytes(const Dib& d) {
    // The colour table comes first and the pixel rows are appended after it; a bitmap without a
    // table gives just its rows.
    std::vector<uint8_t> bytes = d.colourTable;
    bytes.insert(bytes.end(), d.pixels.begin(), d.pixels.end());
    return bytes;
}

// Checks a record read from a chunk before any of its counts are used to size memory.
bool ValidRecord(const LandscapeRecord& r) {
    const auto inRange = [](uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; };
    if (!inRange(r.knotsX, kMinKnots, kMaxKnots) || !inRange(r.knotsY, kMinKnots, kMaxKnots)) return false;
    if (!inRange(r.knotsPerCellX, kMinDivision, kMaxDivision) || !inRange(r.knotsPerCellY, kMinDivision, kMaxDivision))
        return false;
    // The stored cell counts must equal the counts derived from the knots and the division.
    // Otherwise the cell array read next would not match the shape the rest of the grid code
    // assumes.
    if (r.cellsX != CellsFor(r.knotsX, r.knotsPerCellX) || r.cellsY != CellsFor(r.knotsY, r.knotsPerCellY)) return false;
    for (float b : r.bounds)
        if (!std::isfinite(b)) return false;
    // The extents (and so the knot spacings) must be finite and positive as well.
    const float ex = r.XMax() - r.XMin(), ey = r.YMax() - r.YMin();
    return std::isfinite(ex) && std::isfinite(ey) && ex > 0.0f && ey > 0.0f;
}

}  // namespace

// Registers under the four-character code "SLND" on the ground port, with the panel built by
// Panel().
LandscapePlugin::LandscapePlugin()
    : PluginBase(FourCC("SLND"), kGroundPortName,
                 {"Landscape", "Landscape spline ground plugin !", "Norwick"}, Panel(), 0x60A040, 0),
      prototype_(this, nullptr) {
    mainPort.kindMask = 0x800E;
    // The call's result is not used; it is made only so the table exists before any drawing.
    SplineWeightRow(0);  // the weight table is built with the object
}

LandscapePlugin::~LandscapePlugin() {
    // The live view, when one was created, is destroyed with the plugin.
    if (liveView) liveView->Destroy();
}

// ---- lifecycle

void LandscapePlugin::CreateDefaultLandscape() {
    // MakeDefault and Resize allocate, so a bad_alloc from either is caught here.
    try {
        grid.MakeDefault();
        selection = KnotSelection();
        // The selection keeps one bit per knot, indexed row x knotsX + column, the same index the
        // press handler adds.
        selection.Resize(grid.heights.size());
        hasLandscape = true;
        // 6 sets bits 2 and 4, so the wireframe and the knot crosses show and the solid fill does
        // not (RefreshPanel reads bit 1 as solid).
        displayFlags = 6;
    } catch (const std::bad_alloc&) {
        // On failure the grid is emptied and the landscape marked absent, so the later code never
        // sees a half-built grid.
        grid.Clear();
        selection = KnotSelection();
        hasLandscape = false;
        plat::ShowMessageBox("Not Enought Mem ...", "Error", plat::MB_OK);
    }
    // The panel and viewports are refreshed on success and on failure alike.
    Refresh();
    Redraw();
}

void LandscapePlugin::Erase() {
    // The live view's viewport is unlocked before the grid it shows is cleared.
    if (liveView && liveView->viewport()) liveView->viewport()->Unlock();
    // Textures belong to the landscape, so they go with it.
    if (host) host->DeleteAllTextures();
    grid.Clear();
    selection = KnotSelection();
    hasLandscape = false;
    Refresh();
    Redraw();
}

// Starts a fresh world: tiling off, old grid and textures gone, default grid back.
int32_t LandscapePlugin::ResetWorld() {
    tileCenter = 0;
    Erase();
    CreateDefaultLandscape();
    // CreateDefaultLandscape builds no patches, and DrawViewport returns early until they exist.
    grid.BuildPatches();
    return 0;
}

// The prototype view is offered only while a landscape exists and no live view is open, so at most
// one view.
int32_t LandscapePlugin::GetViewCount() { return hasLandscape && !liveView ? 1 : 0; }
PluginView* LandscapePlugin::GetView(int32_t index) {
    return index == 0 && hasLandscape && !liveView ? &prototype_ : nullptr;
}

void LandscapePlugin::Redraw() {
    if (host) host->RedrawPluginViewports(0);
}

void LandscapePlugin::RefreshTopDown() {
    if (liveView && liveView->viewport()) liveView->viewport()->Invalidate(0);
}

// Tells world-kind ports on the bus to redraw the area inside the landscape's six bounds.
void LandscapePlugin::BroadcastBounds() {
    // The broadcast receives a pointer to this local copy rather than to the record itself.
    float bounds[6];
    std::copy_n(grid.record.bounds, 6, bounds);
    if (host && host->bus)
        host->bus->Broadcast(&mainPort, kKindWorld, kMsgRedrawArea, reinterpret_cast<MsgArg>(bounds), 0);
}

uint32_t LandscapePlugin::TextureCount() {
    // A negative count from the host, or no host at all, counts as 0 textures.
    return host ? static_cast<uint32_t>(std::max(0, host->GetTextureCount())) : 0;
}

// ---- chunk

int32_t LandscapePlugin::SaveChunk(FileStream* stream, uint32_t* size) {
    *size = 0;
    // Saving always writes the long layout (kind 1), which carries the bounds.
    version = 1;
    ChunkWriter out(stream);
    // 4 head bytes (display flags and layout kind, 16 bits each) plus the 76-byte record: 80
    // bytes.
    uint8_t head[4 + kLongRecord];
    const LandscapeRecord& r = grid.record;
    plat::StoreU16(head, displayFlags);
    plat::StoreU16(head + 2, version);
    uint8_t* p = head + 4;
    // Thirteen words fill the 52-byte short record in order. The zeros hold the places of the
    // float fields, which the stores below overwrite at offsets 4, 16, 28, 32, 36 and 40.
    const uint32_t words[] = {static_cast<uint32_t>(r.lodEnabled), 0, r.knotsX, r.knotsY, 0, r.knotsPerCellX,
                              r.knotsPerCellY, 0, 0, 0, 0, r.cellsX, r.cellsY};
    for (uint32_t w : words) plat::StoreU32(p, w), p += 4;
    plat::StoreF32(head + 4 + 4, r.lodFactor);
    plat::StoreF32(head + 4 + 16, r.baseHeight);
    plat::StoreF32(head + 4 + 28, r.knotSpacingX);
    plat::StoreF32(head + 4 + 32, r.knotSpacingY);
    plat::StoreF32(head + 4 + 36, r.texStepX);
    plat::StoreF32(head + 4 + 40, r.texStepY);
    // The long record's extra 24 bytes: the six bounds at record offsets 52 to 72.
    for (int i = 0; i < 6; ++i) plat::StoreF32(head + 4 + 52 + 4 * i, r.bounds[i]);
    out.Bytes(head, sizeof head);
    // Heights follow as 4-byte floats, row-major, knotsX x knotsY of them.
    std::vector<uint8_t> bytes(grid.heights.size() * 4);
    for (size_t i = 0; i < grid.heights.size(); ++i) plat::StoreF32(&bytes[i * 4], grid.heights[i]);
    out.Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Then one 16-bit texture index per cell, cellsX x cellsY of them.
    bytes.assign(grid.cells.size() * 2, 0);
    for (size_t i = 0; i < grid.cells.size(); ++i) plat::StoreU16(&bytes[i * 2], grid.cells[i]);
    out.Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // When the writer has failed, the textures are not appended.
    if (out.Result() != 0) return Result(kResultWriteFailed);
    uint32_t textureBytes = 0;
    // The host appends the textures after the grid arrays; the reported size covers both.
    const int32_t r2 = host->WriteTextures(stream, &textureBytes);
    *size = out.Written() + textureBytes;
    return r2;
}

int32_t LandscapePlugin::LoadChunk(FileStream* stream, uint32_t size) {
    // The reader is bounded by the chunk's size, so reads past it fail instead of running into the
    // next chunk.
    ChunkReader in(stream, size);
    // Anything refused leaves no landscape and none of its textures.
    const auto fail = [this](int32_t code) {
        hasLandscape = false;
        grid.Clear();
        selection = KnotSelection();
        if (host) host->DeleteAllTextures();
        Refresh();
        return code;
    };
    // Zeroed so that the unused tail of a short record holds no stray bytes.
    uint8_t head[4 + kLongRecord] = {};
    // First only the 4-byte head, which says how long the record is.
    if (size < kLongRecord || !in.Bytes(head, 4)) return fail(in.Failure());
    const uint16_t flags = plat::LoadU16(head), kind = plat::LoadU16(head + 2);
    // Only the two layouts the editor has written are known; a record of another cannot be trusted.
    if (kind > 1) return fail(Result(kResultBadChunk));
    // Kind 0 reads the 52-byte record and kind 1 the 76-byte one.
    if (!in.Bytes(head + 4, kind == 0 ? kShortRecord : kLongRecord)) return fail(in.Failure());
    LandscapeRecord r;
    const uint8_t* p = head + 4;
    r.lodEnabled = plat::LoadI32(p);
    r.lodFactor = plat::LoadF32(p + 4);
    r.knotsX = plat::LoadU32(p + 8);
    r.knotsY = plat::LoadU32(p + 12);
    r.baseHeight = plat::LoadF32(p + 16);
    r.knotsPerCellX = plat::LoadU32(p + 20);
    r.knotsPerCellY = plat::LoadU32(p + 24);
    r.knotSpacingX = plat::LoadF32(p + 28);
    r.knotSpacingY = plat::LoadF32(p + 32);
    r.texStepX = plat::LoadF32(p + 36);
    r.texStepY = plat::LoadF32(p + 40);
    r.cellsX = plat::LoadU32(p + 44);
    r.cellsY = plat::LoadU32(p + 48);
    // A short record has no bounds, so the world's current bounds stand in for them.
    if (kind == 0) host->GetWorldBounds(r.bounds);
    else
        for (int i = 0; i < 6; ++i) r.bounds[i] = plat::LoadF32(p + 52 + 4 * i);
    // Counts are checked against their ranges and against the chunk before anything is allocated.
    if (!ValidRecord(r)) return fail(Result(kResultBadChunk));
    // Products are formed in 64 bits, so large counts cannot wrap before they are compared with
    // the chunk.
    const uint64_t heightBytes = uint64_t{r.knotsX} * r.knotsY * 4, cellBytes = uint64_t{r.cellsX} * r.cellsY * 2;
    // The chunk must hold both arrays before either is allocated.
    if (!in.Need(heightBytes + cellBytes)) return fail(in.Failure());
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(heightBytes));
        grid.heights.resize(size_t{r.knotsX} * r.knotsY);
        grid.cells.resize(size_t{r.cellsX} * r.cellsY);
        // The selection is resized along with the grid so that its bits match the new knot count.
        selection.Resize(grid.heights.size());
    } catch (const std::bad_alloc&) {
        return fail(Result(kResultOutOfMemory));
    }
    if (!in.Bytes(bytes.data(), static_cast<uint32_t>(heightBytes))) return fail(in.Failure());
    for (size_t i = 0; i < grid.heights.size(); ++i) {
        const float v = plat::LoadF32(&bytes[i * 4]);
        // A stored height that is NaN or infinite becomes 0.
        grid.heights[i] = std::isfinite(v) ? v : 0.0f;
    }
    bytes.resize(static_cast<size_t>(cellBytes));
    if (!in.Bytes(bytes.data(), static_cast<uint32_t>(cellBytes))) return fail(in.Failure());
    // Cell indices are copied as stored; DrawViewport draws any index past the texture list
    // without a texture.
    for (size_t i = 0; i < grid.cells.size(); ++i) grid.cells[i] = plat::LoadU16(&bytes[i * 2]);
    // Flags, layout and record are committed only after both arrays were read. Every earlier
    // failure goes through fail, which empties the grid.
    displayFlags = flags;
    version = kind;
    grid.record = r;
    uint32_t textureBytes = 0;
    // The mark lets Took check that the texture reader consumed the rest of the chunk.
    const uint32_t mark = in.Mark();
    // A texture part that fails or leaves bytes behind only warns: the heights and cells are kept.
    if (host->ReadTextures(stream, &textureBytes) != 0 || !in.Took(mark))
        plat::ShowMessageBox("The texture part of the landscape has been corrupted !", "WARNING !",
                             plat::MB_OK | plat::MB_ICONWARNING);
    hasLandscape = true;
    // Spacing is derived from the loaded bounds before the patches are built from it.
    grid.UpdateSpacing();
    Refresh();
    Redraw();
    grid.BuildPatches();
    return 0;
}

// ---- bus

int32_t LandscapePlugin::OnMainPortMessage(Port*, uint32_t code, MsgArg arg, MsgArg data) {
    // Each query requires data to be 0; any other value is refused with kResultBadIndex.
    switch (code) {
        case kMsgQueryGroundHeight: {
            if (data != 0) return Result(kResultBadIndex);
            auto* q = reinterpret_cast<GroundHeightQuery*>(arg);
            // Without a landscape the ground height is 0.
            if (q) q->z = hasLandscape ? grid.HeightAt(q->x, q->y) : 0.0f;
            return 0;
        }
        case kMsgQueryGroundSample: {
            if (data != 0) return Result(kResultBadIndex);
            auto* q = reinterpret_cast<GroundSampleQuery*>(arg);
            if (!q) return 0;
            uint32_t c = 0, r = 0;
            // The query holds a viewport and screen point; PickKnot turns them into the column and
            // row of the knot hit.
            q->hit = hasLandscape && grid.PickKnot(q->viewport, q->screenX, q->screenY, &c, &r) ? 1 : 0;
            if (q->hit) {
                q->knotX = grid.KnotX(c);
                q->knotY = grid.KnotY(r);
                q->knotHeight = grid.Height(c, r);
            }
            return 0;
        }
        case kMsgQueryGroundHeightNormal: {
            if (data != 0) return Result(kResultBadIndex);
            auto* q = reinterpret_cast<GroundHeightNormalQuery*>(arg);
            if (!q) return 0;
            q->height = hasLandscape ? grid.HeightAt(q->x, q->y) : 0.0f;
            // Without a landscape the normal points straight up.
            const Vec3 n = hasLandscape ? grid.NormalAt(q->x, q->y) : Vec3{0.0f, 0.0f, 1.0f};
            q->normal[0] = n.x, q->normal[1] = n.y, q->normal[2] = n.z;
            return 0;
        }
        case kMsgTextureAdded:
            // Only texture changes of this plugin's own host are followed.
            if (reinterpret_cast<PluginHost*>(arg) == host) Refresh(), Redraw();
            return 0;
        case kMsgTextureDeleted:
            if (reinterpret_cast<PluginHost*>(arg) != host) return 0;
            // Set by the Rem buttons when the user chose to keep the instances: cells keep their
            // indices and only the display is refreshed.
            if (keepTextureInstances) {
                Refresh();
                Redraw();
                return 0;
            }
            // Otherwise cells of the deleted texture become 0 and the cells above it shift down by
            // one.
            return RemoveInstances(static_cast<uint32_t>(data));
        case kMsgTexturePicked: {
            const auto* picked = reinterpret_cast<const TexturePickedRecord*>(arg);
            // Applied with announce false, so a pick heard from the bus is not broadcast back.
            if (picked && picked->owner == host) SetCurrentTexture(picked->index, picked->slot, false);
            return 0;
        }
        case kMsgAlphaInserted:
            // Ground textures carry no alpha: it goes again at once.
            if (reinterpret_cast<PluginHost*>(arg) == host) host->RemoveAlpha(static_cast<uint32_t>(data)), Redraw();
            return 0;
        case kMsgSelectPress: {
            const auto* press = reinterpret_cast<const MousePress*>(arg);
            if (!press || !hasLandscape) return 0;
            // Shift adds to the selection; a plain press starts a new one.
            if (!press->shift) selection.Clear();
            uint32_t c = 0, r = 0;
            if (grid.PickKnot(press->viewport, press->x, press->y, &c, &r))
                selection.Add(static_cast<int32_t>(r * grid.record.knotsX + c));
            Refresh();
            Redraw();
            return 0;
        }
        case kMsgSelectDrag: {
            const auto* drag = reinterpret_cast<const MouseDrag*>(arg);
            if (!drag || !hasLandscape) return 0;
            const KnotRange touched = DragHeights(grid, selection, brush, static_cast<float>(drag->dy));
            // The drawn surface follows the edit: the patches of the knots moved are refreshed.
            if (touched.any) grid.RefreshPatches(touched.firstColumn, touched.lastColumn, touched.firstRow, touched.lastRow);
            Refresh();
            // Other ports are told that the ground inside the bounds changed.
            BroadcastBounds();
            return 0;
        }
        case kMsgHeightScaleChanged: {
            float factor = 1.0f;
            // The scale arrives as the 32 bits of a float packed into arg; memcpy reads them back,
            // for example 0x3F800000 becomes 1.0f.
            const auto bits = static_cast<uint32_t>(arg);
            std::memcpy(&factor, &bits, 4);
            ScaleHeights(grid, factor);
            // Every knot changed, so all patches are rebuilt.
            grid.BuildPatches();
            Redraw();
            return 0;
        }
        default: return 0;
    }
}

// ---- drawing

int32_t LandscapePlugin::DrawViewport(Viewport* viewport) {
    // Nothing is drawn without a landscape, an allocated grid, built patches and a viewport.
    if (!hasLandscape || grid.Empty() || grid.patches.Empty() || !viewport) return 0;
    const CellRange range = grid.VisibleCells(viewport);
    const LandscapeRecord& r = grid.record;
    const PatchTable& t = grid.patches;
    // Bit 4 of displayFlags is the Knots box.
    if (displayFlags & 4) {
        // Knots as small crosses, red when selected.
        int32_t w = 0, h = 0;
        viewport->GetSize(&w, &h);
        // Texture 0 draws the crosses untextured.
        host->SetCurrentTexture(0);
        // Visible cells map to knots through the division. With 4 knots per cell and cells 2 to 3
        // the columns run from 8 to 16, clamped to the last knot.
        const uint32_t c0 = range.firstColumn * r.knotsPerCellX, c1 = std::min((range.lastColumn + 1) * r.knotsPerCellX, r.knotsX - 1);
        const uint32_t r0 = range.firstRow * r.knotsPerCellY, r1 = std::min((range.lastRow + 1) * r.knotsPerCellY, r.knotsY - 1);
        std::vector<ScreenVertex> lines;
        for (uint32_t row = r0; row <= r1; ++row)
            for (uint32_t col = c0; col <= c1; ++col) {
                const float at[3] = {grid.KnotX(col), grid.KnotY(row), grid.Height(col, row) + r.baseHeight};
                ScreenVertex s;
                viewport->TransformPoints(nullptr, &s, 1, at, 0);
                // Points behind the eye or nearly on it are skipped: rhw not above 0 (NaN
                // included) or a depth 1 / rhw of 0.0001 or less.
                if (!(s.rhw > 0.0f) || 1.0f / s.rhw <= 0.0001f) continue;
                // Off-screen points are skipped, with a 2-pixel margin so crosses at the edge
                // still show.
                if (s.sx < -2 || s.sy < -2 || s.sx > static_cast<float>(w) + 2 || s.sy > static_cast<float>(h) + 2) continue;
                const size_t knot = size_t{row} * r.knotsX + col;
                // The bound test keeps the lookup inside the bits whatever their size.
                const uint32_t colour = knot < selection.bits.size() && selection.bits[knot] ? 0xFFFF0000 : 0xFFFFFFFF;
                // The depth is pulled slightly towards the eye so the crosses win against the
                // ground they sit on.
                const float z = s.sz - 0.00001f;
                // Two segments per knot: a horizontal one from x - 2 to x + 3, then a vertical one
                // from y - 2 to y + 3.
                lines.push_back({s.sx - 2, s.sy, z, s.rhw, colour, 0, 0, 0});
                lines.push_back({s.sx + 3, s.sy, z, s.rhw, colour, 0, 0, 0});
                lines.push_back({s.sx, s.sy - 2, z, s.rhw, colour, 0, 0, 0});
                lines.push_back({s.sx, s.sy + 3, z, s.rhw, colour, 0, 0, 0});
                // The batch is sent before one more cross could push it past kDrawVertexLimit.
                if (lines.size() + 4 > kDrawVertexLimit) {
                    viewport->DrawPrimitive(kLineList, static_cast<uint32_t>(lines.size()), lines.data(), 0, nullptr);
                    lines.clear();
                }
            }
        if (!lines.empty()) viewport->DrawPrimitive(kLineList, static_cast<uint32_t>(lines.size()), lines.data(), 0, nullptr);
    }
    // Corner pass: the first knot of every cell in the range (the last column and row only lend corners).
    const uint32_t cols = range.lastColumn - range.firstColumn + 1, rows = range.lastRow - range.firstRow + 1;
    // One world point per cell corner in the range, row by row, three floats each.
    std::vector<float> points(size_t{cols} * rows * 3);
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i) {
            const uint32_t cx = range.firstColumn + i, cy = range.firstRow + j;
            float* at = &points[(size_t{j} * cols + i) * 3];
            // Corner positions come from the record's minimum plus whole cells of the patch
            // table's cell size.
            at[0] = r.XMin() + static_cast<float>(cx) * t.cellWidth;
            at[1] = r.YMin() + static_cast<float>(cy) * t.cellHeight;
            // The height is that of the knot at the cell's corner, column cx x knotsPerCellX.
            at[2] = grid.Height(cx * r.knotsPerCellX, cy * r.knotsPerCellY);
        }
    std::vector<ScreenVertex> corners(size_t{cols} * rows);
    // All corners are transformed in one call and reused by the up to four cells that share each
    // one.
    viewport->TransformPoints(nullptr, corners.data(), static_cast<uint32_t>(corners.size()), points.data(), 0xFFFFFFFF);
    // Texture coordinates run from 1/512 to 1/512 + 254/255 (about 0.998), keeping them just
    // inside the texture's edges.
    const float inset = 1.0f / 512.0f, span = 254.0f / 255.0f;
    const uint32_t count = TextureCount();
    // Two triangles over the quad's corners 0-1-3 and 3-1-2.
    const uint16_t indices[6] = {0, 1, 3, 3, 1, 2};
    for (uint32_t j = 0; j + 1 < rows; ++j)
        for (uint32_t i = 0; i + 1 < cols; ++i) {
            const uint32_t cx = range.firstColumn + i, cy = range.firstRow + j;
            // The patch table is row-major with t.columns entries per row.
            const uint32_t texture = t.patches[size_t{cy} * t.columns + cx].texture;
            // A cell naming a texture past the list is drawn without one.
            host->SetCurrentTexture(texture <= count ? texture : 0);
            // The quad runs from the corner at (i, j) to (i, j + 1), (i + 1, j + 1) and (i + 1,
            // j). v is highest at row j, so the picture's rows run against the grid's rows.
            ScreenVertex q[4] = {corners[size_t{j} * cols + i], corners[size_t{j + 1} * cols + i],
                                 corners[size_t{j + 1} * cols + i + 1], corners[size_t{j} * cols + i + 1]};
            q[0].u = inset, q[0].v = inset + span;
            q[1].u = inset, q[1].v = inset;
            q[2].u = inset + span, q[2].v = inset;
            q[3].u = inset + span, q[3].v = inset + span;
            viewport->DrawPrimitive(kTriangleList, 4, q, 6, indices);
        }
    // Texture 0 is restored so later drawing starts untextured.
    host->SetCurrentTexture(0);
    return 0;
}

// ---- panel

void LandscapePlugin::RefreshPanel(plat::Dialog& d) {
    // filling_ stays true while the controls are set from the state and is cleared at the end.
    filling_ = true;
    const bool on = hasLandscape;
    const uint32_t textures = TextureCount();
    const LandscapeRecord& r = grid.record;
    char text[64];
    d.Check(kLandActivate, on);
    d.Check(kLandSolid, displayFlags & 1);
    d.Check(kLandWireframe, displayFlags & 2);
    d.Check(kLandKnots, displayFlags & 4);
    d.Check(kLandTileCenter, tileCenter != 0);
    d.Check(kLandLod, r.lodEnabled != 0);
    d.Check(kLandBrush, brush.on);
    d.Check(kLandMultiTexturing, multiTexturing != 0);
    // A field being typed in keeps its text; only fields without focus are overwritten.
    if (!d.HasFocus(kLandKnotsX)) d.SetInt(kLandKnotsX, static_cast<long>(r.knotsX));
    if (!d.HasFocus(kLandKnotsY)) d.SetInt(kLandKnotsY, static_cast<long>(r.knotsY));
    if (!d.HasFocus(kLandDivX)) d.SetInt(kLandDivX, static_cast<long>(r.knotsPerCellX));
    if (!d.HasFocus(kLandDivY)) d.SetInt(kLandDivY, static_cast<long>(r.knotsPerCellY));
    std::snprintf(text, sizeof text, "%2.3f", static_cast<double>(r.baseHeight));
    d.SetText(kLandBaseHeight, text);
    if (!d.HasFocus(kLandLodValue)) {
        std::snprintf(text, sizeof text, "%1.3f", static_cast<double>(r.lodFactor));
        d.SetText(kLandLodValue, text);
    }
    if (!d.HasFocus(kLandBrushRadius)) {
        std::snprintf(text, sizeof text, "%2.4f", static_cast<double>(brush.radius));
        d.SetText(kLandBrushRadius, text);
    }
    if (!d.HasFocus(kLandBrushPower)) {
        std::snprintf(text, sizeof text, "%2.4f", static_cast<double>(brush.power));
        d.SetText(kLandBrushPower, text);
    }
    if (!d.HasFocus(kLandBlockWidth)) d.SetInt(kLandBlockWidth, blockWidth);
    if (!d.HasFocus(kLandBlockHeight)) d.SetInt(kLandBlockHeight, blockHeight);
    if (!d.HasFocus(kLandKnotHeight)) {
        // The selected knots' height when they all share one.
        std::optional<float> shared;
        // With nothing selected the field is left empty.
        bool same = selection.count > 0;
        for (size_t i = 0; same && i < selection.bits.size() && i < grid.heights.size(); ++i)
            if (selection.bits[i]) {
                if (!shared) shared = grid.heights[i];
                else if (*shared != grid.heights[i]) same = false;
            }
        // The text is left empty when the selection is empty or its knots differ in height.
        if (same && shared) std::snprintf(text, sizeof text, "%2.3f", static_cast<double>(*shared));
        else text[0] = 0;
        d.SetText(kLandKnotHeight, text);
    }
    // The list is rebuilt with "(none)" at 0, so a list index equals a texture index.
    d.ResetContent(kLandTextures);
    d.AddString(kLandTextures, "(none)");
    for (uint32_t i = 1; i <= textures; ++i) {
        std::string name = BaseName(host->GetTextureName(i) ? host->GetTextureName(i) : "");
        d.AddString(kLandTextures, name.substr(0, 63));
    }
    // The picked texture is clamped to the count in case the list has shrunk.
    d.SetCurrent(kLandTextures, static_cast<int>(std::min(host->pickedTextures[0], textures)));
    // Every control with an id from kLandImportAscii to kLandWraparound that the panel has, apart
    // from Activate, follows whether a landscape exists.
    for (int id = kLandImportAscii; id <= kLandWraparound; ++id)
        if (id != kLandActivate && d.Has(id)) d.Enable(id, on);
    // Add Tileable needs the 64 tile textures and tiling off, since it lays a frame around the
    // centre block.
    d.Enable(kLandAddTileable, on && textures >= kTileTextures && !tileCenter);
    d.Enable(kLandTileCenter, on && textures >= kTileTextures);
    for (int id : {kLandRem, kLandRemAll, kLandMultiTexturing}) d.Enable(id, on && textures >= 1);
    // The block size fields only matter with multi-texturing on.
    for (int id : {kLandBlockWidth, kLandBlockHeight}) d.Enable(id, on && textures >= 1 && multiTexturing);
    d.Enable(kLandLodValue, on && r.lodEnabled);
    d.Enable(kLandBrushRadius, on && brush.on);
    d.Enable(kLandBrushPower, on && brush.on);
    d.Enable(kLandKnotHeight, on && selection.count > 0);
    filling_ = false;
}

void LandscapePlugin::ApplyLeaveField(plat::Dialog& d, int id) {
    // Typed values are clamped to 0..100000 before the unsigned cast, so a negative count reads as
    // 0. The resize functions then limit it to their own ranges.
    const long n = d.Int(id);
    const auto count = static_cast<uint32_t>(std::clamp<long>(n, 0, 100000));
    bool ok = true;
    switch (id) {
        case kLandKnotsX: ok = ResizeKnotsX(grid, selection, count); break;
        case kLandKnotsY: ok = ResizeKnotsY(grid, selection, count); break;
        case kLandDivX: ok = SetDivisionX(grid, count); break;
        case kLandDivY: ok = SetDivisionY(grid, count); break;
        case kLandKnotHeight: {
            float height = 0;
            // The height is applied only when the text parses. The early return skips the rebuild
            // below because TypedHeight rebuilds itself.
            if (shared::TypedFloat(d, id, &height)) TypedHeight(height);
            return;
        }
        default: return;
    }
    // When memory runs out the grid is unchanged, but the panel and patches are still refreshed.
    if (!ok) plat::ShowMessageBox("Not Enought Mem ...", "Error", plat::MB_OK);
    // The drawn ground follows a new grid shape at once.
    grid.BuildPatches();
    Refresh();
    Redraw();
    RefreshTopDown();
}

void LandscapePlugin::OnPanelCommand(plat::Dialog& d, int id, uint16_t code) {
    // A change while the field has focus is taken as the user typing, not as the panel being
    // refilled.
    const bool typed = code == plat::EN_CHANGE && d.HasFocus(id);
    switch (id) {
        case kLandImportAscii: if (code == plat::BN_CLICKED) ImportWhole(true); return;
        case kLandImportDisp: if (code == plat::BN_CLICKED) ImportWhole(false); return;
        case kLandCenterAscii: if (code == plat::BN_CLICKED) ImportCenter(true); return;
        case kLandCenterDisp: if (code == plat::BN_CLICKED) ImportCenter(false); return;
        case kLandAddCenter: AddCenter(); return;
        case kLandAddTileable: AddTileable(); return;
        case kLandTileCenter: SetTiling(d.IsChecked(kLandTileCenter)); return;
        case kLandExport: ExportDialog(); return;
        // The Activate box creates a default landscape, or erases the present one after a
        // confirmation.
        case kLandActivate:
            if (!hasLandscape) {
                CreateDefaultLandscape();
            } else if (plat::ShowMessageBox("Are you sure you want to discard\nlandscape information ?", "Erase Landscape ?",
                                            plat::MB_OKCANCEL | plat::MB_ICONWARNING | plat::MB_DISCARDS_WORK) == plat::IDOK) {
                Erase();
            }
            // Runs even after a cancelled erase, so the box shows the real state again.
            Refresh();
            return;
        case kLandSolid: case kLandWireframe: case kLandKnots:
            // The bit is the id's distance from kLandSolid; RefreshPanel reads bit 1 as solid, 2
            // as wireframe and 4 as knots.
            displayFlags ^= static_cast<uint16_t>(1u << (id - kLandSolid));
            Redraw();
            return;
        case kLandKnotsX: case kLandKnotsY: case kLandDivX: case kLandDivY:
            // Counts apply only when focus leaves the field, so a partly typed 1 on the way to 100
            // never resizes the grid.
            if (code == plat::EN_KILLFOCUS) ApplyLeaveField(d, id);
            return;
        case kLandKnotHeight:
            // A typed height is applied at each change.
            if (typed) ApplyLeaveField(d, id);
            return;
        case kLandFlatten:
            if (plat::ShowMessageBox("Are you sure you want to flatten the landscape ?", "Warning",
                                 plat::MB_OKCANCEL | plat::MB_DISCARDS_WORK) == plat::IDOK) {
                Flatten(grid);
                grid.BuildPatches();
                Redraw();
                BroadcastBounds();
            }
            return;
        case kLandTextures:
            // A negative selection (none) becomes texture 0; announce is true so other ports hear
            // of the pick.
            if (code == plat::CBN_SELCHANGE) SetCurrentTexture(static_cast<uint32_t>(std::max(0, d.Current(id))), 0, true);
            return;
        case kLandRem: case kLandRemAll: {
            // Answering No keeps the cells' indices as they are; Yes lets the deletion clear and
            // shift them.
            const bool keep = plat::ShowMessageBox("Do you want to remove texture instance from the landscape ?", "",
                                                   plat::MB_YESNO | plat::MB_DISCARDS_WORK) == plat::IDNO;
            // Set only around the deletions: while it is true, a kMsgTextureDeleted from this host
            // leaves the cells alone.
            keepTextureInstances = keep;
            if (id == kLandRemAll) {
                host->DeleteAllTextures();
                // With instances removed, every cell goes to 0 and the patch textures follow.
                if (!keep) FillCells(grid, 0, false), grid.RefreshPatchTextures();
            } else if (host->pickedTextures[0] != 0) {
                host->DeleteTexture(host->pickedTextures[0], 0);
            }
            keepTextureInstances = false;
            Refresh();
            Redraw();
            return;
        }
        case kLandLod: grid.record.lodEnabled = d.IsChecked(id) ? 1 : 0; Refresh(); Redraw(); return;
        case kLandLodValue:
            // The parsed factor goes straight into the record.
            if (code == plat::EN_CHANGE && shared::TypedFloat(d, id, &grid.record.lodFactor)) Redraw();
            return;
        case kLandBrush: brush.on = d.IsChecked(id); Refresh(); return;
        case kLandBrushRadius: if (typed) shared::TypedFloat(d, id, &brush.radius); return;
        case kLandBrushPower: if (typed) shared::TypedFloat(d, id, &brush.power); return;
        case kLandBlockWidth: if (typed) blockWidth = static_cast<int32_t>(d.Int(id)); return;
        case kLandBlockHeight: if (typed) blockHeight = static_cast<int32_t>(d.Int(id)); return;
        case kLandMultiTexturing: multiTexturing = d.IsChecked(id) ? 1 : 0; Refresh(); return;
        case kLandSize: SizeDialog(); return;
        case kLandUp: Rotate(Rotate::Up); return;
        case kLandDown: Rotate(Rotate::Down); return;
        case kLandLeft: Rotate(Rotate::Left); return;
        case kLandRight: Rotate(Rotate::Right); return;
        case kLandWraparound:
            // The outer 25 percent of each row and column is blended, with the progress shown in
            // the status line.
            Wraparound(grid, 25, [this](const char* text) { host->SetStatusText(text); });
            host->SetStatusReady();
            grid.BuildPatches();
            Redraw();
            return;
        default: return;
    }
}

void LandscapePlugin::TypedHeight(float h) {
    // typing_ guards against re-entry. A height applies only with a picked knot and the brush off.
    if (typing_ || selection.lastPicked < 0 || brush.on || !hasLandscape) return;
    typing_ = true;
    // Every selected knot takes the height, followed by one bounds broadcast.
    for (size_t i = 0; i < selection.bits.size() && i < grid.heights.size(); ++i)
        if (selection.bits[i]) grid.heights[i] = h;
    grid.BuildPatches();
    // One knot's change is not broadcast; several knots give a single bounds broadcast.
    if (selection.count > 1) BroadcastBounds();
    Redraw();
    typing_ = false;
}

void LandscapePlugin::SizeDialog() {
    plat::DialogTemplate t;
    t.title = "New Landscape Size";
    t.width = 220;
    t.height = 130;
    const char* labels[4] = {"X Min", "X Max", "Y Min", "Y Max"};
    for (int i = 0; i < 4; ++i) {
        t.controls.push_back({ControlKind::Static, -1, labels[i], 8, 8 + 22 * i, 60, 16});
        t.controls.push_back({ControlKind::Edit, kSizeXMin + i, "", 70, 8 + 22 * i, 100, 16, 0, plat::WidestNumber("%.2f", -16000, 16000)});
    }
    t.controls.push_back({ControlKind::Button, plat::kIdOk, "OK", 30, 100, 60, 18, plat::kStyleDefault});
    t.controls.push_back({ControlKind::Button, plat::kIdCancel, "Cancel", 110, 100, 60, 18});
    // The fields show X min, X max, Y min and Y max, which are bounds 0, 3, 1 and 4.
    float values[4] = {grid.record.bounds[0], grid.record.bounds[3], grid.record.bounds[1], grid.record.bounds[4]};
    const intptr_t r = plat::RunModal(t, [&values, &labels](plat::Dialog& d, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (msg == plat::WM_INITDIALOG) {
            for (int i = 0; i < 4; ++i) d.SetFloat(kSizeXMin + i, values[i], "%.2f");
            return 1;
        }
        if (msg != plat::WM_COMMAND) return 0;
        const int id = plat::LowWord(w);
        // Cancel ends the dialog; any command other than OK then only keeps it open.
        if (id == plat::kIdCancel) d.End(id);
        if (id != plat::kIdOk) return 1;
        // A bound that is no number, or a box with no room on an axis, would give the grid no spacing:
        // the dialog says which and stays open.
        float typed[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const double v = d.Float(kSizeXMin + i, &ok);
            typed[i] = static_cast<float>(v);
            if (!ok || !std::isfinite(typed[i])) {
                plat::ShowMessageBox(std::string("Not a number: ") + labels[i] + " " + d.Text(kSizeXMin + i), d.Title(),
                                     plat::MB_OK | plat::MB_ICONWARNING);
                return 1;
            }
        }
        // Equal bounds are refused too: an X min and X max of 10 leave no room on that axis.
        if (!(typed[1] > typed[0]) || !(typed[3] > typed[2])) {
            plat::ShowMessageBox("Every maximum must be greater than its minimum.", d.Title(),
                                 plat::MB_OK | plat::MB_ICONWARNING);
            return 1;
        }
        // The values are copied out only when all four are valid.
        std::copy_n(typed, 4, values);
        d.End(id);
        return 1;
    });
    if (r != plat::kIdOk) return;
    // Without a landscape the bounds are left as they are, yet the broadcast and redraw still run.
    if (hasLandscape) {
        // Written back into the same slots they were read from.
        grid.record.bounds[0] = values[0], grid.record.bounds[3] = values[1];
        grid.record.bounds[1] = values[2], grid.record.bounds[4] = values[3];
        grid.UpdateSpacing();
        grid.BuildPatches();
    }
    BroadcastBounds();
    Redraw();
}

// ---- imports and export

bool LandscapePlugin::ConfirmErase() {
    return plat::ShowMessageBox("Are you sure you want to discard\nlandscape information ?", "Erase Landscape ?",
                                plat::MB_OKCANCEL | plat::MB_ICONWARNING | plat::MB_DISCARDS_WORK) == plat::IDOK;
}

// n is the side that the file must have, in knots or pixels. Nothing comes back when the user
// cancels at any step or the file is refused.
std::optional<std::vector<float>> LandscapePlugin::ReadSource(bool ascii, uint32_t n) {
    plat::FileRequest request;
    request.folder = ".";
    if (ascii) {
        request.title = "Import landscape as ascii...";
        request.filters = {{"Text (*.txt)", "*.TXT"}};
        request.defaultExtension = "TXT";
    } else {
        request.title = "Import landscape as displacement map...";
        request.filters = {{"Bitmap (*.bmp)", "*.BMP"}};
        request.defaultExtension = "BMP";
    }
    const std::vector<std::string> files = plat::OpenFileChooser(request);
    if (files.empty()) return std::nullopt;
    // A file that cannot be used is named with the reason; the landscape is given up only for a good one.
    auto refuse = [&files](const std::string& why) {
        plat::ShowMessageBox(files[0] + "\n" + why, "Error", plat::MB_OK | plat::MB_ICONWARNING);
        return std::nullopt;
    };
    char text[160];
    if (ascii) {
        host->SetStatusText("Opening ascii file...");
        const std::optional<AsciiHeights> read = ParseAsciiHeights(ReadWholeFile(files[0]));
        if (!read) return refuse("is not a landscape text file");
        // Both sides must equal n, as the message states for an n x n world.
        if (read->knotsX != n || read->knotsY != n) {
            std::snprintf(text, sizeof text, "World must be %ix%i knots\nSelected world is %ix%i knots\n", static_cast<int>(n),
                          static_cast<int>(n), static_cast<int>(read->knotsX), static_cast<int>(read->knotsY));
            return refuse(text);
        }
        // The confirmation comes only after the file has proved usable, so a bad file never costs
        // the landscape.
        if (!ConfirmErase()) return std::nullopt;
        return read->values;
    }
    host->SetStatusText("Opening displacement map...");
    const std::optional<Dib> bitmap = LoadBitmapFile(files[0]);
    if (!bitmap) {
        const std::string problem = BitmapFileProblem(files[0]);
        // The loader's own reason is shown when it has one.
        return refuse(problem.empty() ? "is of a kind QV cannot read" : problem);
    }
    if (bitmap->Width() != static_cast<int32_t>(n) || bitmap->Height() != static_cast<int32_t>(n)) {
        std::snprintf(text, sizeof text, "Bitmap must be %ix%i\nSelected bitmap is %ix%i\n", static_cast<int>(n),
                      static_cast<int>(n), static_cast<int>(bitmap->Width()), static_cast<int>(bitmap->Height()));
        return refuse(text);
    }
    if (!ConfirmErase()) return std::nullopt;
    const float maximum = AskMaximumHeight();
    // 0 stands for a cancelled question, and also for a typed 0 or text that is not a number.
    if (maximum == 0.0f) return std::nullopt;
    return DisplacementHeights(*bitmap, maximum);
}

void LandscapePlugin::ApplyWholeWorld(const std::vector<float>& values) {
    // A fresh default grid is made first. The values replace its heights only when their count
    // matches, so a grid of another size keeps the default heights.
    CreateDefaultLandscape();
    if (!hasLandscape || values.size() != grid.heights.size()) return;
    grid.heights = values;
    // The imported edges are blended so the new ground tiles.
    Wraparound(grid, 25, [this](const char* text) { host->SetStatusText(text); });
    BroadcastBounds();
    Refresh();
    RefreshTopDown();
    Redraw();
}

void LandscapePlugin::ImportWhole(bool ascii) {
    const std::optional<std::vector<float>> values = ReadSource(ascii, kWholeWorldKnots);
    // The status is set even when the import was cancelled; it is reset below.
    host->SetStatusText("Updating mesh...");
    if (values) ApplyWholeWorld(*values);
    host->SetStatusReady();
    // Patches are rebuilt however the import ended.
    grid.BuildPatches();
}

void LandscapePlugin::ImportCenter(bool ascii) {
    const std::optional<std::vector<float>> values = ReadSource(ascii, kCenterKnots);
    if (values) {
        host->SetStatusText("Imprinting into center of world...");
        // The imprint's 3 x 3 blocks must lie inside the grid on both axes.
        if (!ImprintCenter(grid, *values, kCenterKnots, kCenterBlend)) {
            char text[160];
            std::snprintf(text, sizeof text, "Landscape must be at least %ix%i knots to imprint its center\n", 721, 721);
            plat::ShowMessageBox(text, "Error", plat::MB_OK | plat::MB_ICONWARNING);
        }
        Refresh();
        RefreshTopDown();
        Redraw();
    }
    host->SetStatusReady();
    grid.BuildPatches();
}

void LandscapePlugin::ExportDialog() {
    plat::FileRequest request;
    request.title = "Export landscape ...";
    request.filters = {{"Text (*.txt)", "*.TXT"}, {"All Files (*.*)", "*.*"}};
    request.defaultExtension = "TXT";
    request.folder = ".";
    // An export never replaces a world nor a file the user did not mean: it asks, and takes only text.
    shared::AskBeforeReplacing(request);
    const std::string path = plat::SaveFileChooser(request);
    if (path.empty()) return;
    std::string cause;
    // On success the write is noted and nothing more is shown.
    if (ExportTo(path, &cause)) {
        plat::NoteWriteDone(path);
        return;
    }
    // A failure is noted with the path and shown with the cause that WriteExport reported.
    plat::NoteWriteFailed(path, "the export to " + path);
    plat::ShowMessageBox("Can't write " + path + ": " + cause, "Error", plat::MB_OK | plat::MB_ICONWARNING);
}

bool LandscapePlugin::ExportTo(const std::string& path, std::string* cause) { return WriteExport(grid, path, cause); }

// ---- textures

int32_t LandscapePlugin::SetCurrentTexture(uint32_t t, uint32_t stage, bool announce) {
    // Stages 8 and up are ignored, and so is a pick that changes nothing, so an echoed pick stops
    // here.
    if (stage >= 8 || host->pickedTextures[stage] == t) return 0;
    // t may equal the count; 0 means no texture.
    if (t > TextureCount()) return Result(kResultBadIndex);
    if (announce) {
        // Announcing tells the resource ports; picks heard from the bus pass false so they are not
        // broadcast back.
        TexturePickedRecord record{host, t, stage};
        host->bus->Broadcast(nullptr, kKindResources, kMsgTexturePicked, reinterpret_cast<MsgArg>(&record), 0);
    }
    host->pickedTextures[stage] = t;
    // The panel's list shows only stage 0, and filling_ marks this change as one made by the
    // program.
    if (panel() && stage == 0) {
        filling_ = true;
        panel()->SetCurrent(kLandTextures, static_cast<int>(t));
        filling_ = false;
    }
    return 0;
}

int32_t LandscapePlugin::RemoveInstances(uint32_t t) {
    // Texture 0 is "none" and has no instances to remove.
    if (t == 0) return Result(kResultBadIndex);
    // The picked texture is passed along so that it follows the shift.
    RemoveTextureInstances(grid, t, &host->pickedTextures[0]);
    grid.RefreshPatchTextures();
    RefreshTopDown();
    Refresh();
    Redraw();
    return 0;
}

void LandscapePlugin::AfterTextureGridChange() {
    // Cell edits change only which texture a patch uses, so the patch geometry is left as it is.
    grid.RefreshPatchTextures();
    Redraw();
    RefreshTopDown();
}

void LandscapePlugin::Fill(bool onlyEmpty) {
    FillCells(grid, static_cast<uint16_t>(host->pickedTextures[0]), onlyEmpty);
    AfterTextureGridChange();
}

void LandscapePlugin::Rotate(qv::Rotate direction) {
    RotateCells(grid, direction);
    AfterTextureGridChange();
}

void LandscapePlugin::SetTiling(bool on) {
    tileCenter = on ? 1 : 0;
    const uint32_t count = TextureCount();
    host->SetStatusText("Tiling texture...");
    // With 64 or more textures, tiling lays 1..64 in 8 x 8 blocks. Turning it off with a 65th
    // texture frames the centre with texture 65.
    if (on && count >= kTileTextures) LayTiling(grid);
    else if (!on && count > kTileTextures) LayFrame(grid, static_cast<uint16_t>(kTileTextures + 1));
    Refresh();
    AfterTextureGridChange();
    grid.BuildPatches();
    host->SetStatusReady();
}

void LandscapePlugin::AddTileable() {
    plat::FileRequest request;
    request.title = "Select 255x255 texture";
    request.filters = {{"Bitmaps (*.bmp)", "*.BMP"}};
    const std::vector<std::string> files = plat::OpenFileChooser(request);
    if (files.empty()) return;
    host->SetStatusText("Loading texture...");
    const std::optional<Dib> picture = LoadBitmapFile(files[0]);
    if (!picture || picture->Width() != 255 || picture->Height() != 255) {
        plat::ShowMessageBox("Must be 255x255 BMP", "Error", plat::MB_OK | plat::MB_ICONWARNING);
        host->SetStatusReady();
        return;
    }
    // The 255 x 255 picture becomes 256 x 256 with its first row and column repeated.
    const Dib wide = WidenTileable(*picture);
    // A previous tileable texture at 65 is deleted before the new one is added.
    if (TextureCount() > kTileTextures) host->DeleteTexture(kTileTextures + 1, 0);
    const std::vector<uint8_t> bytes = TextureBytes(wide);
    uint32_t index = 0;
    host->AddTextureFromMemory("tilable", &wide.header, bytes.data(), &index);
    // The frame is laid with the texture just added, wherever it landed in the list.
    tileCenter = 0;
    // An index of 0 means nothing was added, and the cells stay as they were.
    if (index != 0) LayFrame(grid, static_cast<uint16_t>(index));
    Refresh();
    AfterTextureGridChange();
    grid.BuildPatches();
    host->SetStatusReady();
}

void LandscapePlugin::AddCenter() {
    plat::FileRequest request;
    request.title = "Select 2041x2041x256 texture";
    request.filters = {{"Bitmaps (*.bmp)", "*.BMP"}};
    const std::vector<std::string> files = plat::OpenFileChooser(request);
    if (files.empty()) return;
    host->SetStatusText("Loading texture...");
    const std::optional<Dib> picture = LoadBitmapFile(files[0]);
    // An 8-bit picture is required; CutPiece gives each piece the picture's colour table.
    if (!picture || picture->Width() != 2041 || picture->Height() != 2041 || picture->header.bitCount != 8) {
        plat::ShowMessageBox("Must be 2041x2041x256 BMP", "Error", plat::MB_OK | plat::MB_ICONWARNING);
        host->SetStatusReady();
        return;
    }
    size_t probe = 0;
    // Piece (7, 7) lands on cell row and column 23, so a grid with fewer than 24 x 24 cells is
    // refused before any texture changes.
    if (!CenterCell(grid, 7, 7, &probe)) {
        plat::ShowMessageBox("The landscape needs at least 24x24 texture cells for a center texture", "Error",
                             plat::MB_OK | plat::MB_ICONWARNING);
        host->SetStatusReady();
        return;
    }
    host->SetStatusText("Chopping texture...");
    const std::string base = BaseName(files[0]);
    int m = 0;
    for (uint32_t k = 1; k <= kTileTextures; ++k) {
        // Pieces go row-major: k = 10 gives piece row 1, column 1.
        const uint32_t pr = (k - 1) / 8, pc = (k - 1) % 8;
        const Dib piece = CutPiece(*picture, pr, pc);
        char name[300];
        // m keeps counting across all pieces, so each piece gets the first free name that no
        // texture already uses.
        do {
            std::snprintf(name, sizeof name, "Auto %s #%d", base.c_str(), m++);
        } while (host->FindTexture(name) > 0);
        const std::vector<uint8_t> bytes = TextureBytes(piece);
        // The first 64 slots are reused in place when they exist; otherwise the piece is appended.
        if (k <= TextureCount()) host->ReplaceTextureFromMemory(name, &piece.header, bytes.data(), k);
        else host->AddTextureFromMemory(name, &piece.header, bytes.data(), nullptr);
        size_t cell = 0;
        // The centre cell for the piece gets texture k.
        if (CenterCell(grid, pr, pc, &cell)) grid.cells[cell] = static_cast<uint16_t>(k);
    }
    Refresh();
    AfterTextureGridChange();
    grid.BuildPatches();
    host->SetStatusReady();
}

}  // namespace qv
