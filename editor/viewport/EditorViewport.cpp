/*
 * Runs the editor's four viewports. Each EditorViewport keeps its camera in the world document,
 * rebuilds its view, projection and screen matrices just before painting, and then draws its
 * locked plug-in view, a labelled empty view, or every plug-in whose render flag is set. It also
 * projects points for plug-ins and turns mouse drags into camera moves or into messages for the
 * current tool. ViewportSet owns the four viewports and the state they share: the tool, the
 * maximised index and the text context. Invalidate only marks a viewport, and PaintPending later
 * paints the marked ones, so any number of redraw requests become one paint. A drag starts in
 * MouseDown, advances as Tick calls MouseTrack, and ends in MouseUp or when a fresh mouse read
 * shows the first button up.
 */
#include "editor/viewport/EditorViewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/vecmath/VecMath.h"
#include "editor/core/Editor.h"
#include "editor/input/MouseInput.h"
#include "editor/mesh/EditorMesh.h"
#include "editor/render/RenderLayer.h"
#include "editor/render/TextContext.h"
#include "platform/bytes/ByteIO.h"

namespace qv {

namespace {

// Multiplies angles given in degrees before they reach sin and cos.
constexpr float kDegree = 0.017453292f;
// Limits, in radians, for the field of view that the field-of-view tool can set.
constexpr float kMinFov = 0.3926991f, kMaxFov = 2.3561945f;

float WrapDegrees(float a) {
    // Any number of turns comes back into 0..360.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // Catches a tiny negative angle whose sum with 360 rounds to exactly 360.0f, so the result
    // stays below 360.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// r = a x b for 4 x 4 row-major matrices (rows of a through b).
void Multiply(const float a[16], const float b[16], float r[16]) {
    Matrix4 ma, mb, out;
    std::memcpy(ma.m, a, sizeof ma.m);
    std::memcpy(mb.m, b, sizeof mb.m);
    // The arguments go to Mat4Multiply in the order b, a.
    Mat4Multiply(&mb, &ma, &out);
    std::memcpy(r, out.m, sizeof out.m);
}

// Nine floats make one record: position 3, angles 3, then field of view, near and far, 36 bytes in
// all; ReadCameraRecord must keep the same order.
void WriteCameraRecord(plat::ByteWriter& w, const CameraRecord& c) {
    for (float f : c.position) w.F32(f);
    for (float f : c.angles) w.F32(f);
    w.F32(c.fieldOfView);
    w.F32(c.nearPlane);
    w.F32(c.farPlane);
}

void ReadCameraRecord(plat::ByteReader& r, CameraRecord& c) {
    for (float& f : c.position) f = r.F32();
    for (float& f : c.angles) f = r.F32();
    c.fieldOfView = r.F32();
    c.nearPlane = r.F32();
    c.farPlane = r.F32();
}

// Copies the bit pattern so a float can travel in a uint32 render state or message argument
// without being converted to an integer.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// With all angles 0 the rows are right (1,0,0), forward (0,1,0), up (0,0,1); angles[0] = 90 turns
// forward to (0,0,1), and angles[2] = 90 turns it to (-1,0,0).
void RotationFromAngles(const float angles[3], float right[3], float forward[3], float up[3]) {
    const float x = angles[0] * kDegree, y = angles[1] * kDegree, z = angles[2] * kDegree;
    const float sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z), cz = std::cos(z);
    right[0] = cy * cz - sx * sy * sz;
    right[1] = cz * sx * sy + cy * sz;
    right[2] = -cx * sy;
    forward[0] = -cx * sz;
    forward[1] = cx * cz;
    forward[2] = sx;
    up[0] = cy * sx * sz + cz * sy;
    up[1] = sy * sz - cy * cz * sx;
    up[2] = cx * cy;
}

// ---- EditorViewport

int32_t ViewportPort::OnMessage(Port*, uint32_t code, MsgArg, MsgArg) {
    // Only marks the viewport; the paint happens at the next PaintPending, and the message is
    // always answered with 0.
    if (code == kMsgWorldBoundsChanged || code == kMsgRedrawArea || code == kMsgViewRedrawRequest) viewport_->Invalidate(0);
    return 0;
}

EditorViewport::EditorViewport(ViewportSet* set, int index)
    : set_(set), index_(index), port_("Viewport #" + std::to_string(index), this) {
    Editor* editor = set_->editor;
    // One flag per plug-in known now, every one on; plug-ins counted later fall past the end and
    // Render skips them.
    renderFlags_.assign(editor->PluginCount(), 1);
    // Every viewport creation puts the shared user views back to their start.
    for (CameraRecord& c : editor->world.userViews) c = CameraRecord{{50, -100, 50}, {0, 0, 0}, 1.0471976f, 5, 2000};
    // Camera() is this viewport's slot in the world document, so this start position is
    // overwritten whenever a world is loaded.
    Camera() = CameraRecord{{0, 0, 0}, {0, 0, 0}, 1.0471976f, 5, 2000};
    // The 1x1 rectangle is a placeholder until Place or Resize gives the real size.
    renderRect_ = set_->render->AddViewport(0, 0, 1, 1);
    editor->bus.Register(&port_);
    RebuildRotation();
}

EditorViewport::~EditorViewport() {
    // Destroys any locked view while the viewport is still registered and can still be reached.
    if (locked_) Unlock();
    set_->editor->bus.Unregister(&port_);
}

// No copy is kept, so anything that replaces the document's cameras moves this viewport directly.
CameraRecord& EditorViewport::Camera() { return set_->editor->world.viewportCameras[index_]; }

void EditorViewport::Invalidate(MsgArg) {
    // Repeated requests before a paint collapse into one; the value takes no part.
    if (pending_) return;
    pending_ = true;
}

void EditorViewport::RedrawAll(MsgArg value) {
    for (int i = 0; i < ViewportSet::kCount; ++i)
        if (!((*set_)[i].flags_ & kViewportLocked)) (*set_)[i].Invalidate(value);
}

void EditorViewport::Paint() {
    if (!pending_) return;
    // Matrices are rebuilt here, so every camera, size or flag change since the last paint shows
    // up in this frame.
    UpdateMatrices();
    Render();
    // Cleared after rendering, so an Invalidate issued during Render is dropped.
    pending_ = false;
    ++paints_;
}

void EditorViewport::Resize(int32_t width, int32_t height) {
    // Both sizes stay at least 1, which keeps the divisions by width and height in UpdateMatrices
    // and DrawEmptyView finite.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    set_->render->SetViewport(renderRect_, originX_, originY_, width_, height_);
    Invalidate(0);
}

void EditorViewport::Place(int32_t x, int32_t y, int32_t width, int32_t height) {
    originX_ = x;
    originY_ = y;
    Resize(width, height);
}

void EditorViewport::Render() {
    RenderLayer& r = *set_->render;
    Editor& editor = *set_->editor;
    r.SelectViewport(renderRect_);
    r.BeginFrame();
    r.Clear();
    // A locked viewport with no instance falls through to the normal plug-in drawing.
    if (flags_ & kViewportLocked && locked_) {
        locked_->Draw();
    } else if (set_->ShowingEmptyViews()) {
        DrawEmptyView();
    } else {
        const FogRecord& fog = editor.world.fog;
        for (size_t i = 0; i < editor.PluginCount(); ++i) {
            if (i >= renderFlags_.size() || !renderFlags_[i]) continue;
            const uint32_t states[][2] = {{22, 3}, {19, 2}, {20, 1}, {27, 0}, {41, 0}, {8, 3}, {17, 2},
                                          {18, 2}, {4, 1},  {3, 1},  {21, 2}, {7, 1}};
            // The whole state set is applied again before each plug-in, so one plug-in's state
            // changes never carry into the next.
            for (const auto& s : states) r.SetRenderState(s[0], s[1]);
            if (fog.on) {
                const uint32_t c = fog.colour;
                r.SetRenderState(28, 1);
                // Swaps the lowest and third bytes and drops the top byte: fog colour 0xAA112233
                // becomes 0x00332211.
                r.SetRenderState(34, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
                r.SetRenderState(35, 3);
                r.SetRenderState(36, FloatBits(static_cast<float>(fog.start)));
                r.SetRenderState(37, FloatBits(static_cast<float>(fog.end)));
            } else {
                r.SetRenderState(28, 0);
            }
            // Each plug-in receives this viewport and draws through it, using its matrices,
            // DrawPrimitive and TransformPoints.
            editor.Plugin(i)->DrawViewport(this);
        }
    }
    r.EndFrame();
}

// A world with nothing in it yet: the viewport's background with the name of the view it was given,
// so that a new editor window shows four calm, labelled views rather than the bare default ground.
void EditorViewport::DrawEmptyView() {
    RenderLayer& r = *set_->render;
    r.SetTexture(0);
    const uint32_t states[][2] = {{22, 1}, {27, 0}, {41, 0}, {8, 3}, {7, 0}};  // no culling, blending or depth test
    for (const auto& s : states) r.SetRenderState(s[0], s[1]);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Positions are already in pixels, so the quad skips every matrix.
    auto corner = [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1.0f, kEmptyViewColour, 0xFF000000u, 0, 0}; };
    const ScreenVertex corners[4] = {corner(0, 0), corner(w, 0), corner(w, h), corner(0, h)};
    // Two triangles, 0-1-2 and 0-2-3, cover the whole viewport.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    constexpr uint32_t kTriangleList = 4;
    r.DrawPrimitive(kTriangleList, 4, corners, 6, indices);
    // Without a text context or a working font the background is drawn unlabelled.
    if (!set_->text || !FontAtlas::Editor().Ok()) return;
    TextContext& text = *set_->text;
    text.Reset();
    text.SetBkMode(1);  // transparent
    text.SetTextColor(kEmptyViewTextColour);
    const char* name = PredefinedViewName(set_->editor->world.viewportViews[index_]);
    int32_t tw = 0, th = 0;
    text.GetTextExtent(name, -1, &tw, &th);
    // Centred in pixels: a width of 400 and a text width of 80 put the text at x 160.
    text.TextOut((width_ - tw) / 2, (height_ - th) / 2, name, -1);
}

int32_t EditorViewport::DrawPrimitive(uint32_t type, uint32_t vertexCount, const ScreenVertex* vertices,
                                      uint32_t indexCount, const uint16_t* indices) {
    return set_->render->DrawPrimitive(type, vertexCount, vertices, indexCount, indices);
}

int32_t EditorViewport::SetRenderState(uint32_t state, uint32_t value) { return set_->render->SetRenderState(state, value); }

// One context for text onto the frame being drawn; each caller gets it back as new.
int32_t EditorViewport::GetDrawingContext(QvDC* out) {
    if (!out) return Result(kRenderFailed);
    *out = nullptr;
    if (!set_->text || !FontAtlas::Editor().Ok()) return Result(kRenderFailed);
    // Reset on every handout, so no caller sees colour or mode left behind by an earlier one.
    set_->text->Reset();
    *out = set_->text.get();
    return 0;
}

int32_t EditorViewport::ReleaseDrawingContext(QvDC context) {
    // Only the single shared context is accepted back; releasing it leaves it in place.
    return context && context == set_->text.get() ? 0 : Result(kRenderFailed);
}

void EditorViewport::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = width_;
    if (height) *height = height_;
}

void EditorViewport::GetCameraPosition(float out[3]) { std::copy_n(Camera().position, 3, out); }
void EditorViewport::GetForward(float out[3]) {
    RebuildRotation();
    std::copy_n(forward_, 3, out);
}

void EditorViewport::GetClipPlanes(float* nearOut, float* farOut) {
    if (nearOut) *nearOut = Camera().nearPlane;
    if (farOut) *farOut = Camera().farPlane;
}

uint32_t EditorViewport::GetFlags() {
    // Top-down always drops the perspective bit, so a top-down view projects orthographically
    // whatever flags were set.
    return (flags_ & kViewportTopDown) ? (flags_ & ~static_cast<uint32_t>(kViewportPerspective)) : flags_;
}

void EditorViewport::Unlock() {
    if (flags_ & kViewportLocked) {
        // Destroy is called on the instance that LockTo created, never on the prototype.
        if (locked_) locked_->Destroy();
        locked_ = nullptr;
        flags_ &= ~static_cast<uint32_t>(kViewportLocked);
    }
    // Invalidates even when nothing was locked.
    Invalidate(0);
}

bool EditorViewport::LockTo(PluginView* prototype) {
    // Destroys any previous instance first, so at most one locked view exists per viewport.
    Unlock();
    PluginView* instance = prototype ? prototype->Create(this) : nullptr;
    if (instance) {
        locked_ = instance;
        flags_ |= kViewportLocked;
    }
    Invalidate(0);
    // On failure the viewport is left unlocked, since Unlock has already run.
    return instance != nullptr;
}

void EditorViewport::RebuildRotation() { RotationFromAngles(Camera().angles, right_, forward_, up_); }

void EditorViewport::UpdateMatrices() {
    CameraRecord& cam = Camera();
    // Near and far are reset to 5 and 2000 on every update, whatever the record held before.
    cam.nearPlane = 5;
    cam.farPlane = 2000;
    RebuildRotation();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Six floats: min x, y, z at 0..2 and max x, y, z at 3..5.
    const float* b = set_->editor->world.bounds;  // min x, y, z, max x, y, z
    const float* p = cam.position;

    // Row-major, with points as row vectors: x, y, z multiply rows 0 to 2, and row 3 holds the
    // translation.
    std::fill(std::begin(view_), std::end(view_), 0.0f);
    if (flags_ & kViewportTopDown) {
        view_[0] = 1;
        view_[12] = -p[0];
        // World z goes to the depth column negated, and view_[13] adds max z, so depth is the
        // distance below the world's top: with max z 100, a point at z 30 has depth 70.
        view_[2 * 4 + 1] = -1;
        view_[13] = b[5];
        // World y becomes the up column, so north appears as up on the screen.
        view_[1 * 4 + 2] = 1;
        view_[14] = -p[1];
    } else {
        for (int i = 0; i < 3; ++i) {
            view_[i * 4 + 0] = right_[i];
            view_[i * 4 + 1] = forward_[i];
            view_[i * 4 + 2] = up_[i];
        }
        // Each column is the point's offset from the camera projected onto one axis, so the camera
        // itself maps to (0, 0, 0).
        view_[12] = -Dot(p, right_);
        view_[13] = -Dot(p, forward_);
        view_[14] = -Dot(p, up_);
    }
    view_[15] = 1;

    // Every stage keeps the camera's order of columns: x, depth, up, w. Plug-ins read screen y from
    // column 2 and depth from column 1 of these matrices and of their product.
    std::fill(std::begin(projection_), std::end(projection_), 0.0f);
    if (GetFlags() & kViewportPerspective) {
        const float e = 1.0f / std::tan(cam.fieldOfView / 2);
        // Depth maps as q * (d - near) / d: d = near gives 0, and d = far gives q * (far - near) /
        // far = 1.
        const float q = cam.farPlane / (cam.farPlane - cam.nearPlane);
        projection_[0] = e;
        projection_[1 * 4 + 1] = q;
        projection_[3 * 4 + 1] = -cam.nearPlane * q;
        // The width-over-height factor sits on the up column, so vertical and horizontal world
        // units cover the same number of pixels.
        projection_[2 * 4 + 2] = e * w / h;
        projection_[1 * 4 + 3] = 1;  // w = camera depth
    } else {
        // The largest side of the world's bounding box sets the depth scale.
        const float extent = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
        // A world of extent 1 or less would divide by zero or turn the depth around.
        const float d = 1.0f / std::max(extent - 1.0f, 1.0f);
        // Together with screen_, one world unit spans zoom / 2 pixels whatever the window size:
        // zoom 4 puts a point 10 units right of the camera 20 pixels right of centre.
        projection_[0] = zoom_ / w;
        projection_[1 * 4 + 1] = d;
        // Depth becomes d * (depth - 1): with extent 101, d is 0.01, depth 1 maps to 0 and depth
        // 101 to 1.
        projection_[3 * 4 + 1] = -d;
        projection_[2 * 4 + 2] = zoom_ / h;
        projection_[15] = 1;
    }

    // Pixels: x to the right from the left edge, y (from up) downwards from the top edge; depth passes.
    std::fill(std::begin(screen_), std::end(screen_), 0.0f);
    screen_[0] = w / 2;
    // Row 3 is scaled by W, so after the divide x goes from -1..1 to 0..width: 0 is the centre, -1
    // the left edge.
    screen_[3 * 4 + 0] = w / 2;
    screen_[1 * 4 + 1] = 1;
    // Up 1 maps to 0 (the top) and up -1 maps to height, hence the negative scale.
    screen_[2 * 4 + 2] = -h / 2;
    screen_[3 * 4 + 2] = h / 2;
    screen_[15] = 1;

    float vp[16];
    // vp = view then projection; product_ = vp then screen, so a point times product_ lands in
    // pixels.
    Multiply(view_, projection_, vp);
    Multiply(vp, screen_, product_);
}

namespace {

// One point (x, y, z, 1) through the matrix to a screen vertex: screen x from column 0, depth from
// column 1, screen y from column 2.
void Project(const float* m, const float* v, uint32_t colour, ScreenVertex& o) {
    const float x = v[0], y = v[1], z = v[2];
    const float X = x * m[0] + y * m[4] + z * m[8] + m[12];
    // The second column is depth, not screen y, which matches the matrices built in
    // UpdateMatrices.
    const float depth = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float Y = x * m[2] + y * m[6] + z * m[10] + m[14];
    const float W = x * m[3] + y * m[7] + z * m[11] + m[15];
    float rhw;
    if (W == 0.0001f) rhw = 1.0f / (W - 1.0f);
    else rhw = 1.0f / (W == 0.0f ? 1e-6f : W);  // a point on the eye plane: no infinite reciprocal
    // All three coordinates are divided by W, and 1 / W is kept in rhw beside them.
    o.sx = X * rhw;
    o.sy = Y * rhw;
    o.sz = depth * rhw;
    o.rhw = rhw;
    o.colour = colour;
}

}  // namespace

// The given matrix times the viewport's product; locked viewports use the given one (or identity) alone.
void EditorViewport::TransformMatrix(const float* given, float m[16]) const {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A locked viewport ignores its own product_, because the locked view supplies the whole
    // transform.
    if (flags_ & kViewportLocked) std::memcpy(m, given ? given : kIdentity, 16 * sizeof(float));
    else if (given) Multiply(given, product_, m);
    else std::memcpy(m, product_, 16 * sizeof(float));
}

int32_t EditorViewport::TransformPoints(const float* matrix, ScreenVertex* out, uint32_t count, const float* in,
                                        uint32_t colour) {
    if (!out || !in) return Result(kResultBadArgument);
    float m[16];
    TransformMatrix(matrix, m);
    for (uint32_t i = 0; i < count; ++i) {
        // Input is packed x, y, z triples; the size_t keeps the offset i * 3 from overflowing 32
        // bits.
        Project(m, in + size_t{i} * 3, colour, out[i]);
        out[i].u = out[i].v = 0.0f;
    }
    return 0;
}

int32_t EditorViewport::TransformVertices(const float* matrix, ScreenVertex* out, uint32_t count, const MeshVertex* in,
                                          uint32_t colour) {
    if (!out || !in) return Result(kResultBadArgument);
    float m[16];
    TransformMatrix(matrix, m);
    for (uint32_t i = 0; i < count; ++i) {
        // Reads three floats starting at the vertex's x, then copies its own u and v.
        Project(m, &in[i].x, colour, out[i]);
        out[i].u = in[i].u;
        out[i].v = in[i].v;
    }
    return 0;
}

int32_t EditorViewport::DrawHostMesh(PluginHost* host, uint32_t index, MsgArg value) {
    // Index 0 draws nothing and succeeds; valid indices run from 1 to GetMeshCount().
    if (!host || index == 0) return 0;
    if (index > static_cast<uint32_t>(host->GetMeshCount())) return Result(kResultBadIndex);
    EditorMesh* mesh = host->GetMesh(index);
    if (!mesh) return Result(kResultBadIndex);
    // The value is the instance's transform (a 4 x 4 matrix), or 0 for the mesh where it stands.
    SetMeshDrawHost(host);
    mesh->Draw(this, reinterpret_cast<const float*>(value));
    SetMeshDrawHost(nullptr);
    return 0;
}

// ---- views

void EditorViewport::SetView(int32_t kind) {
    // Kinds 0 to 9; any other value leaves the camera untouched.
    if (kind < 0 || kind > 9) return;
    const float* b = set_->editor->world.bounds;
    // Per axis: 'c' the centre of the world, '+' min + 2 extents, '-' max - 2 extents.
    static const char kPlace[10][4] = {"+cc", "-cc", "c-c", "c+c", "cc+", "cc-", "--+", "+-+", "-++", "+++"};
    static const float kAngles[10][2] = {{0, 90},    {0, 270},   {0, 0},     {0, 180},   {270, 0},
                                         {90, 0},    {315, 315}, {315, 45},  {315, 225}, {315, 135}};
    CameraRecord& cam = Camera();
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = b[axis], hi = b[axis + 3], ext = hi - lo;
        switch (kPlace[kind][axis]) {
            // Puts the camera one extent beyond the far side: bounds 0..100 give 200.
            case '+': cam.position[axis] = lo + 2 * ext; break;
            case '-': cam.position[axis] = hi - 2 * ext; break;
            default: cam.position[axis] = lo + ext / 2; break;  // the centre, also when the world starts off 0
        }
    }
    // Kind 0 sets angles[2] to 90, which faces forward along -x, back toward the centre from a
    // camera at x = lo + 2 * extent.
    cam.angles[0] = kAngles[kind][0];
    // Tilt is always zeroed, so a predefined view is always level.
    cam.angles[1] = 0;
    cam.angles[2] = kAngles[kind][1];
    RebuildRotation();
    Invalidate(0);
}

void EditorViewport::SetUserView(int32_t n) {
    // 16 slots, 0 to 15; any other index is ignored.
    if (n < 0 || n > 15) return;
    // Copies the whole record, including field of view and clip planes.
    set_->editor->world.userViews[n] = Camera();
}

void EditorViewport::UseUserView(int32_t n) {
    if (n < 0 || n > 15) return;
    Camera() = set_->editor->world.userViews[n];
    RebuildRotation();
    Invalidate(0);
}

int32_t EditorViewport::ReadUserViews(FileStream* stream) {
    // 16 records of 36 bytes each make 576 bytes.
    uint8_t bytes[576];
    // A nonzero Read result counts as failure, and the user views are untouched because parsing
    // starts only after the whole buffer has arrived.
    if (!stream || stream->Read(bytes, sizeof bytes) != 0) return Result(kResultBadChunk);
    plat::ByteReader r(bytes, sizeof bytes);
    for (CameraRecord& c : set_->editor->world.userViews) ReadCameraRecord(r, c);
    return 0;
}

int32_t EditorViewport::WriteUserViews(FileStream* stream) {
    plat::ByteWriter w;
    for (const CameraRecord& c : set_->editor->world.userViews) WriteCameraRecord(w, c);
    // The records are serialised before the stream is checked; a null stream or a nonzero Write
    // result reports kResultWriteFailed.
    if (!stream || stream->Write(w.Data().data(), static_cast<uint32_t>(w.Data().size())) != 0)
        return Result(kResultWriteFailed);
    return 0;
}

int32_t EditorViewport::ReadCamera(FileStream* stream) {
    uint8_t bytes[36];
    if (!stream || stream->Read(bytes, sizeof bytes) != 0) return Result(kResultBadChunk);
    plat::ByteReader r(bytes, sizeof bytes);
    ReadCameraRecord(r, Camera());
    // The rotation rows and the drawing follow the loaded angles at once.
    RebuildRotation();
    Invalidate(0);
    return 0;
}

int32_t EditorViewport::WriteCamera(FileStream* stream) {
    plat::ByteWriter w;
    WriteCameraRecord(w, Camera());
    if (!stream || stream->Write(w.Data().data(), static_cast<uint32_t>(w.Data().size())) != 0)
        return Result(kResultWriteFailed);
    return 0;
}

// ---- mouse

void EditorViewport::SendSelect(uint32_t code, MsgArg arg) {
    if (flags_ & kViewportLocked) {
        // A locked viewport sends selection only to its locked view's port, with this viewport's
        // port as the sender.
        if (locked_ && locked_->GetPort()) locked_->GetPort()->OnMessage(&port_, code, arg, 0);
        return;
    }
    EditorPlugin* active = set_->editor->ActivePlugin();
    if (!active) return;
    const int32_t count = active->GetPortCount();
    for (int32_t i = 0; i < count; ++i) {
        Port* port = active->GetPort(i);
        // Only the active plug-in's ports that carry the viewport-input kind bit receive it.
        if (port && (port->kindMask & kKindViewportInput)) port->OnMessage(&port_, code, arg, 0);
    }
}

void EditorViewport::MouseDown(int32_t x, int32_t y, uint32_t shift, uint32_t control) {
    // Any press ends the empty views for good.
    set_->LeaveEmptyViews();
    if (set_->tool == kToolSelect) {
        // The press lives on the stack, so receivers may use the pointer only during the call;
        // shift and control become the bits 4 and 8.
        MousePress press{this, x, y, shift ? 4u : 0u, control ? 8u : 0u};
        SendSelect(kMsgSelectPress, reinterpret_cast<MsgArg>(&press));
    }
    set_->mouse->SetAcquired(true);
    // Drops motion gathered before the press, so the first step of the drag starts from zero.
    set_->mouse->Read();  // clears the motion gathered before the press
    dragging_ = true;
    lastDx_ = lastDy_ = 0;
}

void EditorViewport::MouseTrack(int32_t a, int32_t b) {
    if (!dragging_) return;
    MouseDevice& mouse = *set_->mouse;
    bool fresh = false;
    mouse.Read(&fresh);
    const MouseState& s = mouse.Latest();
    // A fresh read with the first button's high bit clear means the button was released, so the
    // drag ends here.
    if (fresh && !(s.buttons[0] & 0x80)) {
        MouseUp();
        return;
    }
    // Only a read that failed or brought no motion is skipped: equal motion on successive steps is a
    // steady drag and is applied every time.
    if (!fresh || (s.dx == 0 && s.dy == 0)) return;
    lastDx_ = s.dx;
    lastDy_ = s.dy;
    const float dx = static_cast<float>(s.dx), dy = static_cast<float>(s.dy);
    const float t = set_->editor->world.translationalSensitivity, r = set_->editor->world.rotationalSensitivity;
    const int32_t tool = set_->tool;

    if (flags_ & kViewportLocked) {
        Port* port = locked_ ? locked_->GetPort() : nullptr;
        if (!port) return;
        float triple[3] = {0, 0, 0};
        switch (tool) {
            case kToolMove:
                // Locked views receive mouse motion scaled by the sensitivities instead of a
                // camera change: x in slot 0, vertical motion in slot 2 for move and in slot 1 for
                // forward.
                triple[0] = dx * t, triple[2] = dy * t;
                port->OnMessage(&port_, kMsgNavigateTranslate, reinterpret_cast<MsgArg>(triple), 0);
                break;
            case kToolForward:
                triple[0] = dx * t, triple[1] = dy * t;
                port->OnMessage(&port_, kMsgNavigateTranslate, reinterpret_cast<MsgArg>(triple), 0);
                break;
            case kToolRotate:
                triple[0] = dx * r, triple[2] = dy * r;
                port->OnMessage(&port_, kMsgNavigateRotate, reinterpret_cast<MsgArg>(triple), 0);
                break;
            case kToolTilt:
                triple[1] = dx * r;
                port->OnMessage(&port_, kMsgNavigateRotate, reinterpret_cast<MsgArg>(triple), 0);
                break;
            case kToolFieldOfView:
                // The float travels as its bit pattern in the argument.
                port->OnMessage(&port_, kMsgNavigateFieldOfView, FloatBits(dx * r), 0);
                break;
            case kToolSelect: {
                MouseDrag drag{this, s.dx, s.dy, a, b};
                port->OnMessage(&port_, kMsgSelectDrag, reinterpret_cast<MsgArg>(&drag), 0);
                break;
            }
            default:
                break;
        }
        return;
    }

    CameraRecord& cam = Camera();
    const bool topDown = flags_ & kViewportTopDown;
    // Taken again because the document's camera may have changed since the last step.
    RebuildRotation();
    switch (tool) {
        case kToolMove:
            if (topDown) {
                // Top-down: x goes against the mouse and y follows it, moving the camera across
                // the plane.
                cam.position[0] -= dx * t;
                cam.position[1] += dy * t;
            } else {
                for (int i = 0; i < 3; ++i) cam.position[i] += -right_[i] * dx * t + up_[i] * dy * t;
            }
            break;
        case kToolForward:
            if (topDown) {
                // Zoom 4 with dy 10 and t 1 becomes 3; the clamp keeps it within 0.1 to 20.
                zoom_ = std::clamp(zoom_ - dy * t * 0.1f, 0.1f, 20.0f);
            } else {
                for (int i = 0; i < 3; ++i) cam.position[i] += -right_[i] * dx * t - forward_[i] * dy * t;
            }
            break;
        case kToolRotate:
            if (!topDown) {
                // Horizontal motion turns the camera round its up axis and vertical motion pitches
                // it; both stay in 0..360.
                cam.angles[2] = WrapDegrees(cam.angles[2] + dx * r);
                cam.angles[0] = WrapDegrees(cam.angles[0] + dy * r);
            }
            break;
        case kToolTilt:
            if (!topDown) cam.angles[1] = WrapDegrees(cam.angles[1] - dx * r);
            break;
        case kToolFieldOfView:
            // Orthographic views, top-down included, zoom instead of changing the field of view.
            if (!(GetFlags() & kViewportPerspective)) zoom_ = std::clamp(zoom_ - dy * t * 0.1f, 0.1f, 20.0f);
            else cam.fieldOfView = std::clamp(cam.fieldOfView + dy * r * kDegree, kMinFov, kMaxFov);
            break;
        case kToolSelect: {
            MouseDrag drag{this, s.dx, s.dy, a, b};
            SendSelect(kMsgSelectDrag, reinterpret_cast<MsgArg>(&drag));
            break;
        }
        default:
            return;  // no tool chosen: dragging does nothing
    }
    // Rebuilt after the change, so Right, Forward and Up reflect the new angles before the next
    // paint.
    RebuildRotation();
    Invalidate(0);
}

void EditorViewport::MouseUp() {
    if (!dragging_) return;
    dragging_ = false;
    set_->mouse->SetAcquired(false);
    if (set_->tool == kToolSelect) SendSelect(kMsgSelectRelease, 0);
}

int EditorViewport::CursorFor(int32_t x, int32_t y, uint32_t shift, uint32_t control, QvCursor* view) {
    if (view) *view = nullptr;
    // A locked view's own cursor takes precedence over the tool cursor, and the return value -1
    // signals that it did.
    if (flags_ & kViewportLocked && locked_) {
        if (QvCursor own = locked_->GetCursor(x, y, shift, control)) {
            if (view) *view = own;
            return -1;
        }
    }
    switch (set_->tool) {
        case kToolMove: return 190;
        case kToolForward: return 191;
        case kToolRotate: return 194;
        case kToolTilt: return 198;
        case kToolFieldOfView: return 197;
        default: return 0;
    }
}

// ---- ViewportSet

ViewportSet::ViewportSet(Editor* e, RenderLayer* r, MouseDevice* m)
    : editor(e), render(r), mouse(m), text(std::make_unique<TextContext>(r)) {
    for (int i = 0; i < kCount; ++i) {
        // Each viewport's constructor resets the shared user views.
        views_[static_cast<size_t>(i)] = std::make_unique<EditorViewport>(this, i);
        // The editor reaches the viewports through these pointers, which stay valid until the
        // destructor clears them.
        editor->viewports[i] = views_[static_cast<size_t>(i)].get();
    }
}

ViewportSet::~ViewportSet() {
    // Locked views are destroyed before the pointers are cleared and before views_ destroys each
    // viewport, which unregisters its port.
    UnlockAll();
    for (int i = 0; i < kCount; ++i) editor->viewports[i] = nullptr;
}

void ViewportSet::UnlockAll() {
    for (auto& v : views_)
        if (v->LockedView()) v->Unlock();
}

void ViewportSet::InvalidatePlugin(int32_t pluginIndex) {
    for (auto& v : views_) {
        // A negative index redraws every viewport, locked or not.
        if (pluginIndex < 0) {
            v->Invalidate(0);
            continue;
        }
        const auto& flags = v->RenderFlags();
        // Otherwise only unlocked viewports that draw this plug-in are redrawn.
        if (!(v->RawFlags() & kViewportLocked) && static_cast<size_t>(pluginIndex) < flags.size() &&
            flags[static_cast<size_t>(pluginIndex)])
            v->Invalidate(0);
    }
}

int ViewportSet::PaintPending() {
    // An open or a save makes the world a world at once, though nothing asked for a redraw.
    bool pending = emptyViews_ && (emptyViewsLeft_ || !editor->world.MaybeUntouched());
    for (auto& v : views_) pending = pending || v->Pending();
    if (!pending) return 0;
    // Empty views show only while the user has not turned to the world and the world is still
    // untouched; any switch redraws all four.
    if (const bool empty = !emptyViewsLeft_ && editor->world.Untouched(); empty != emptyViews_) {
        emptyViews_ = empty;
        for (auto& v : views_) v->Invalidate(0);
    }
    int painted = 0;
    for (int i = 0; i < kCount; ++i) {
        // Viewports hidden by a maximise keep their mark and paint once the maximise is undone.
        if (maximised >= 0 && i != maximised) continue;  // hidden viewports do not draw
        if ((*this)[i].Pending()) {
            (*this)[i].Paint();
            ++painted;
        }
    }
    return painted;
}

void ViewportSet::LeaveEmptyViews() { emptyViewsLeft_ = true; }

void ViewportSet::Tick() {
    for (auto& v : views_)
        if (v->Dragging()) v->MouseTrack(0, 0);
}

void ViewportSet::ChooseTool(int32_t t) {
    tool = t;
    // The window's callback runs only when one is set.
    if (onToolChosen) onToolChosen(t);
}

void ViewportSet::ToggleMaximise(int index) {
    // Any maximised viewport restores the layout whatever index is passed; otherwise the given
    // index is maximised.
    maximised = (maximised >= 0) ? -1 : index;
    if (onMaximise) onMaximise(maximised);
    // The layout changes, so every viewport redraws.
    for (auto& v : views_) v->Invalidate(0);
}

}  // namespace qv
