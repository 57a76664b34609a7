// The active camera's projection, view matrices, frustum planes and ground rectangle.
#include "game/core/camera/Camera.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <new>

#include "game/core/maths/MatMath.h"
#include "game/core/maths/VecMath.h"

namespace kes {
namespace {

// The module-wide camera state: the active camera, the viewport, 640 by 480 until set, and the
// matrices built from them; UpdateProjection fills projection, screen and their product, and
// ApplyCameraView fills the rest.
struct CameraState {
    SceneCamera* active = nullptr;
    uint32_t width = 640;
    uint32_t height = 480;
    Matrix4 projection{};
    Matrix4 screen{};
    Matrix4 projectionScreen{};
    Matrix4 world{};
    Matrix4 view{};
    Matrix4 viewProjection{};
    Matrix4 viewProjectionScreen{};
};

CameraState g_camera;

// The user pointer is the camera, as CreateCamera sets it, and each contact only sets its touched
// flag.
int CameraContact(uint32_t, ContactInfo*, void* user) {
    static_cast<SceneCamera*>(user)->touched = 1;
    return 1;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

int CreateCamera(SceneCamera** out, const char* name, ObjectUpdateFn update) {
    auto* camera = new (std::nothrow) SceneCamera{};
    if (!camera) return static_cast<int>(0x8007000E);
    ObjectDesc desc{};
    // desc is zero-initialized and at most kObjectNameSize - 1 bytes are copied, so the name stays
    // terminated; longer names are cut.
    if (name) std::strncpy(desc.name, name, kObjectNameSize - 1);
    const int result = CreateObject(&camera->object, &desc);
    // On failure the camera is freed and the object creation's result returned, with out left
    // untouched.
    if (result != 0) {
        delete camera;
        return result;
    }
    SectorObject* o = camera->object;
    o->update = update;
    // The update and contact routines both get the camera back through these user pointers.
    o->user = camera;
    o->spheres = &camera->sphere;
    o->sphereCount = 1;
    o->contact = CameraContact;
    o->contactUser = camera;
    // The routine only marks the camera touched.
    o->contactKeepsPlaces = 1;
    camera->sphere.radius = 1.0f;
    camera->nearPlane = 1.0f;
    camera->farPlane = 2000.0f;
    // Defaults: near 1, far 2000 and a field of view of π/2 radians, 90 degrees across the width.
    camera->fov = 1.57079632679f;
    // The first camera created while none is active becomes active and builds the projection at
    // once.
    if (!g_camera.active) {
        g_camera.active = camera;
        camera->active = 1;
        UpdateProjection();
    }
    if (out) *out = camera;
    return 0;
}

// Null is accepted and ignored. Destroying the active camera leaves none active; the cached
// matrices keep its last values, and ApplyCameraView then returns kNoActiveCamera.
int DestroyCamera(SceneCamera* camera) {
    if (!camera) return 0;
    DestroyObject(camera->object);
    if (g_camera.active == camera) {
        camera->active = 0;
        g_camera.active = nullptr;
    }
    delete camera;
    return 0;
}

// Returns the camera that was active, or null; a null argument clears the active camera and leaves
// the projection as it was.
SceneCamera* SetActiveCamera(SceneCamera* camera) {
    SceneCamera* previous = g_camera.active;
    if (previous) previous->active = 0;
    g_camera.active = camera;
    if (camera) {
        camera->active = 1;
        UpdateProjection();
    }
    return previous;
}

SceneCamera* ActiveCamera() {
    return g_camera.active;
}

int SetCameraFov(SceneCamera* camera, float degrees) {
    const float radians = degrees * 3.1415927f / 180.0f;
    // Degrees are converted first, so the comparison is in radians; an unchanged value skips the
    // rebuild, and a camera that is not active gets the new angle when SetActiveCamera rebuilds.
    if (radians == camera->fov) return 0;
    camera->fov = radians;
    if (camera == g_camera.active) UpdateProjection();
    return 0;
}

// The size is stored even with no active camera and used once one is activated; a zero height is
// treated as 1 by the projection.
int SetViewportSize(uint32_t width, uint32_t height) {
    g_camera.width = width;
    g_camera.height = height;
    UpdateProjection();
    return 0;
}

// Builds the projection for row vectors with y as depth and z up: x scales by 1/tan(fov/2), z by
// that times width/height, and w takes y; depth becomes q(y - near)/y with q = far/(far - near),
// so near maps to 0 and far to 1. The defaults at 640 by 480 give an x scale of 1, a z scale of
// 1.333 and q = 2000/1999.
void UpdateProjection() {
    const SceneCamera* c = g_camera.active;
    if (!c) return;
    const float w = static_cast<float>(g_camera.width);
    const float h = static_cast<float>(g_camera.height ? g_camera.height : 1);
    const float q = c->farPlane / (c->farPlane - c->nearPlane);
    const float t = std::tan(c->fov / 2.0f);
    Matrix4& p = g_camera.projection;
    std::memset(&p, 0, sizeof p);
    p.m[0] = 1.0f / t;
    p.m[5] = q;
    p.m[7] = 1.0f;
    p.m[10] = (w * (1.0f / t)) / h;
    p.m[13] = -q * c->nearPlane;
    // Screen mapping: x goes from -1..1 to 0..width, depth passes through, and z is flipped so +1
    // lands on row 0 and -1 on row height; at 640 by 480 the centre is (320, 240).
    Matrix4& s = g_camera.screen;
    std::memset(&s, 0, sizeof s);
    s.m[0] = w / 2.0f;
    s.m[5] = 1.0f;
    s.m[10] = -h / 2.0f;
    s.m[12] = w / 2.0f;
    s.m[14] = h / 2.0f;
    s.m[15] = 1.0f;
    MatMultiply(&g_camera.screen, &g_camera.projection, &g_camera.projectionScreen);  // P x S
}

int ApplyCameraView(ViewRecord* view) {
    SceneCamera* c = g_camera.active;
    if (!c) return kNoActiveCamera;
    // The node is updated first so the object's matrix reflects this frame's movement before it is
    // read.
    c->object->node->Update();
    GetObjectMatrix(c->object, &g_camera.world);
    const float* w = g_camera.world.m;
    // The view: the world's turn transposed, and the position taken back through it. Each row is put
    // together in registers and stored whole: MatMultiply reads the rows right after, and a row load
    // would wait for separate element stores to reach the cache.
    Matrix4& v = g_camera.view;
    // Transposing inverts the turn only while the world's 3x3 part is a pure rotation; each back
    // entry is minus the dot product of the position with one world axis row.
    const float tx = w[12], ty = w[13], tz = w[14];
    float back[3];
    for (int col = 0; col < 3; ++col) back[col] = -(tx * w[4 * col] + ty * w[4 * col + 1] + tz * w[4 * col + 2]);
    _mm_storeu_ps(v.m, _mm_setr_ps(w[0], w[4], w[8], 0.0f));
    _mm_storeu_ps(v.m + 4, _mm_setr_ps(w[1], w[5], w[9], 0.0f));
    _mm_storeu_ps(v.m + 8, _mm_setr_ps(w[2], w[6], w[10], 0.0f));
    _mm_storeu_ps(v.m + 12, _mm_setr_ps(back[0], back[1], back[2], 1.0f));
    // Both products use matrices from UpdateProjection, which ran when this camera was activated.
    MatMultiply(&g_camera.projection, &g_camera.view, &g_camera.viewProjection);  // V x P
    MatMultiply(&g_camera.projectionScreen, &g_camera.view, &g_camera.viewProjectionScreen);

    // The record points into the module state, so these matrices change with the next
    // ApplyCameraView or projection rebuild.
    view->world = &g_camera.world;
    view->view = &g_camera.view;
    view->projection = &g_camera.projection;
    view->screen = &g_camera.screen;
    view->viewProjection = &g_camera.viewProjection;
    view->viewProjectionScreen = &g_camera.viewProjectionScreen;
    const float half = c->fov / 2.0f;
    view->fov = c->fov;
    view->cosHalfFov = std::cos(half);
    view->sinHalfFov = std::sin(half);
    const float tanHalf = std::tan(half);
    view->tanHalfFov = tanHalf;
    const float width = static_cast<float>(g_camera.width ? g_camera.width : 1);
    const float height = static_cast<float>(g_camera.height);
    // The stored angle spans the width and the vertical one follows from the aspect: at 640 by 480
    // and 90 degrees it is 2·atan(0.75), about 73.7 degrees.
    view->verticalFov = 2.0f * std::atan(height * tanHalf / width);
    const float vhalf = view->verticalFov / 2.0f;
    view->cosHalfVertical = std::cos(vhalf);
    view->sinHalfVertical = std::sin(vhalf);
    view->tanHalfVertical = std::tan(vhalf);
    view->position = {tx, ty, tz};
    // The camera looks along its world y axis, the second row, matching the projection's use of y
    // as depth.
    view->direction = {w[4], w[5], w[6]};
    view->zero = 0;
    view->screenWidth = g_camera.width;
    view->screenHeight = g_camera.height;
    view->nearPlane = c->nearPlane;
    view->farPlane = c->farPlane;

    const float ch = view->cosHalfFov, sh = view->sinHalfFov;
    const float cv = view->cosHalfVertical, sv = view->sinHalfVertical;
    // Camera-space normals, pointing inward: left, right, top and bottom planes through the eye,
    // then near facing forward and far facing back; a point straight ahead between near and far
    // gives a positive n·p + d for all six.
    const Vec3 normals[6] = {{ch, sh, 0}, {-ch, sh, 0}, {0, sv, -cv}, {0, sv, cv}, {0, 1, 0}, {0, -1, 0}};
    Matrix3 rot;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) rot.m[3 * r + col] = w[4 * r + col];
    const Vec3 pos = view->position, dir = view->direction;
    const Vec3 nearPoint{pos.x + dir.x * c->nearPlane, pos.y + dir.y * c->nearPlane, pos.z + dir.z * c->nearPlane};
    const Vec3 farPoint{pos.x + dir.x * c->farPlane, pos.y + dir.y * c->farPlane, pos.z + dir.z * c->farPlane};
    for (int i = 0; i < 6; ++i) {
        Vec3 n;
        Vec3MulMat3(&rot, &normals[i], &n);
        // The side planes pass through the camera position, and the near and far planes through
        // the points at those distances along the view direction.
        const Vec3& through = i == 4 ? nearPoint : (i == 5 ? farPoint : pos);
        view->planes[i] = {n.x, n.y, n.z, -(n.x * through.x + n.y * through.y + n.z * through.z)};
    }

    // Ground rectangle over the camera position and the four far-plane corners.
    const float hx = view->tanHalfFov * c->farPlane;
    const float hz = view->tanHalfVertical * c->farPlane;
    float minX = pos.x, maxX = pos.x, minY = pos.y, maxY = pos.y;
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks the x side and bit 1 the z side, so the four values cover every far corner.
        const Vec4 local{(corner & 1) ? hx : -hx, c->farPlane, (corner & 2) ? hz : -hz, 1.0f};
        Vec4 world;
        Vec4MulMat4(&g_camera.world, &local, &world);
        if (world.x < minX) minX = world.x;
        if (world.x > maxX) maxX = world.x;
        if (world.y < minY) minY = world.y;
        if (world.y > maxY) maxY = world.y;
    }
    // Each bound is clamped on its own to -10000..15000.
    view->groundMinX = Clamp(minX, -10000.0f, 15000.0f);
    view->groundMaxX = Clamp(maxX, -10000.0f, 15000.0f);
    view->groundMinY = Clamp(minY, -10000.0f, 15000.0f);
    view->groundMaxY = Clamp(maxY, -10000.0f, 15000.0f);
    return 0;
}

// Uses the caller's matrix rather than the stored world, with the same aspect rule as
// ApplyCameraView: hz is the near distance times the tangent of the vertical half angle, so the
// defaults at 640 by 480 give hx = 1 and hz = 0.75.
int GetNearPlaneCorners(const Matrix4* m, Vec3 out[4]) {
    const SceneCamera* c = g_camera.active;
    if (!c) return kNoActiveCamera;
    const float t = std::tan(c->fov / 2.0f);
    const float hx = t * c->nearPlane;
    const float hz = t * static_cast<float>(g_camera.height) * c->nearPlane / static_cast<float>(g_camera.width ? g_camera.width : 1);
    // Top left, top right, bottom left, bottom right as seen from the camera.
    const float xs[4] = {-hx, hx, -hx, hx};
    const float zs[4] = {hz, hz, -hz, -hz};
    for (int i = 0; i < 4; ++i) {
        const Vec4 local{xs[i], c->nearPlane, zs[i], 1.0f};
        Vec4 r;
        Vec4MulMat4(m, &local, &r);
        out[i] = {r.x, r.y, r.z};
    }
    return 0;
}

// These return the cached matrices, which stay all zero until a camera has been activated.
const Matrix4& CameraProjection() { return g_camera.projection; }
const Matrix4& CameraScreen() { return g_camera.screen; }
const Matrix4& CameraProjectionScreen() { return g_camera.projectionScreen; }

}  // namespace kes
