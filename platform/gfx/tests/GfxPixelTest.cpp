// Headless pixel tests of the render-state emulation: each concern has one table of cases.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gfx/tests/GfxTestUtil.h"

namespace plat::test {
namespace {

// The fog start, end and density render states carry a float's bit pattern in their 32-bit value;
// memcpy copies the bits without breaking aliasing rules.
uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Only red, green and blue are compared (shifts 16, 8 and 0); alpha is never checked, so results
// that differ only in alpha pass.
void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance)
            << what << std::hex << " got " << got << " want " << want;
}

using PixelTest = GfxFixture;

TEST_P(PixelTest, OnePixelQuadLandsOnExactlyOnePixel) {
    dev->SetRenderState(rs::kZEnable, 0);
    // A quad from (x, y) to (x + 1, y + 1) holds exactly one pixel centre, because its left and
    // top edges take centres on them and its right and bottom edges do not. Corner 63, 63 checks
    // the last pixel of the 64 x 64 target.
    struct Case { float x, y; } cases[] = {{0, 0}, {10, 20}, {63, 63}, {31, 5}};
    for (const Case& c : cases) {
        dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
        Quad(c.x, c.y, c.x + 1, c.y + 1, 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(CountNonBlack(), 1) << c.x << "," << c.y;
        EXPECT_EQ(Pixel(static_cast<int>(c.x), static_cast<int>(c.y)), 0xFFFFFFFFu);
    }
}

TEST_P(PixelTest, NearestAndBilinearFiltering) {
    // A 2 x 1 texture, black then white, stretched over the whole target.
    GfxTexture* t = SolidTexture(2, 1, {0xFF000000, 0xFFFFFFFF}, false);
    dev->SetTexture(t);
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kTextureAddress, rs::kAddressClamp);
    // Nearest: texel 0 covers columns 0..31, so 31 is black and 33 white. Linear with clamping: at
    // column 32 the centre falls at u 32.5 / 64, texel coordinate 1.016 - 0.5 = 0.516, about half
    // white (120..136); column 40 gives 0.766, about 195; columns 8 and 60 fall outside the texel
    // centres and clamp to pure black and white.
    struct Case { uint32_t filter; int x; int lo, hi; } cases[] = {
        {rs::kFilterNearest, 8, 0, 0},     {rs::kFilterNearest, 31, 0, 0},   {rs::kFilterNearest, 33, 255, 255},
        {rs::kFilterLinear, 8, 0, 0},      {rs::kFilterLinear, 32, 120, 136}, {rs::kFilterLinear, 40, 180, 200},
        {rs::kFilterLinear, 60, 255, 255},
    };
    for (const Case& c : cases) {
        dev->SetRenderState(rs::kTextureMag, c.filter);
        dev->SetRenderState(rs::kTextureMin, c.filter);
        Quad(0, 0, kW, kH, 0.5f, 0xFFFFFFFF);
        Refresh();
        const int red = Channel(Pixel(c.x, 10), 16);
        EXPECT_GE(red, c.lo) << "filter " << c.filter << " x " << c.x;
        EXPECT_LE(red, c.hi) << "filter " << c.filter << " x " << c.x;
    }
    dev->DestroyTexture(t);
}

TEST_P(PixelTest, BlendFactorPairs) {
    dev->SetRenderState(rs::kZEnable, 0);
    // Worked cases: red at alpha 0x80 (0.502) over blue gives red 255 x 0.502 = 0x80 and blue 255
    // x 0.498 = 0x7F. Zero/SrcColor multiplies the backdrop by the source colour: 0x80FF80 by
    // 0xFF8000 gives 0x80, 0x80, 0. The tolerance of 2 absorbs rounding.
    struct Case { uint32_t src, dst; uint32_t under, over; uint32_t want; } cases[] = {
        {rs::kBlendSrcAlpha, rs::kBlendInvSrcAlpha, 0xFF0000FF, 0x80FF0000, 0xFF80007F},
        {rs::kBlendOne, rs::kBlendZero, 0xFF0000FF, 0x80FF0000, 0xFFFF0000},
        {rs::kBlendOne, rs::kBlendOne, 0xFF000080, 0xFF800000, 0xFF800080},
        {rs::kBlendSrcAlpha, rs::kBlendOne, 0xFF000080, 0x80FF0000, 0xFF800080},
        {rs::kBlendZero, rs::kBlendSrcColor, 0xFF80FF80, 0xFFFF8000, 0xFF808000},
        {rs::kBlendZero, rs::kBlendOne, 0xFF123456, 0xFFFFFFFF, 0xFF123456},
    };
    for (const Case& c : cases) {
        dev->SetRenderState(rs::kAlphaBlendEnable, 0);
        Quad(0, 0, kW, kH, 0.5f, c.under);
        dev->SetRenderState(rs::kAlphaBlendEnable, 1);
        dev->SetRenderState(rs::kSrcBlend, c.src);
        dev->SetRenderState(rs::kDestBlend, c.dst);
        Quad(0, 0, kW, kH, 0.5f, c.over);
        Refresh();
        ExpectNear(Pixel(20, 20), c.want, 2, "blend " + std::to_string(c.src) + "/" + std::to_string(c.dst));
    }
}

TEST_P(PixelTest, ModulateTakesAlphaFromTextureOnlyWhenItHasAlpha) {
    dev->SetRenderState(rs::kZEnable, 0);
    struct Case { bool textureAlpha; uint32_t texel; uint32_t diffuse; uint32_t want; } cases[] = {
        {false, 0x00FFFFFF, 0x80FF0000, 0xFF800000},  // no texture alpha: diffuse alpha 0x80 blends
        {true, 0x40FFFFFF, 0xFFFF0000, 0xFF400000},   // texture alpha 0x40 wins over diffuse 0xFF
        {true, 0xFF808080, 0x00FFFFFF, 0xFF808080},   // opaque texel stays opaque
    };
    for (const Case& c : cases) {
        GfxTexture* t = SolidTexture(1, 1, {c.texel}, c.textureAlpha);
        // The black backdrop is drawn untextured and unblended, so each case starts from the same
        // pixel whatever the previous case left behind.
        dev->SetTexture(nullptr);
        dev->SetRenderState(rs::kAlphaBlendEnable, 0);
        Quad(0, 0, kW, kH, 0.5f, 0xFF000000);
        dev->SetTexture(t);
        dev->SetRenderState(rs::kAlphaBlendEnable, 1);
        dev->SetRenderState(rs::kSrcBlend, rs::kBlendSrcAlpha);
        dev->SetRenderState(rs::kDestBlend, rs::kBlendInvSrcAlpha);
        Quad(0, 0, kW, kH, 0.5f, c.diffuse);
        Refresh();
        ExpectNear(Pixel(5, 5), c.want, 2, "modulate");
        dev->DestroyTexture(t);
    }
}

TEST_P(PixelTest, ColourKeyDropsKeyedTexels) {
    dev->SetRenderState(rs::kZEnable, 0);
    // Texel 0 has exactly the key colour. With keying on, the left half is discarded and the
    // cleared black shows there. With keying off, the texel is drawn as is under white diffuse.
    // The green right half is drawn in both cases.
    GfxTexture* t = SolidTexture(2, 1, {0xFF102030, 0xFF00FF00}, false);
    dev->SetColourKey(t, true, 0x102030);
    struct Case { uint32_t keyOn; uint32_t left, right; } cases[] = {
        {1, 0xFF000000, 0xFF00FF00},
        {0, 0xFF102030, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
        dev->SetTexture(t);
        dev->SetRenderState(rs::kColorKeyEnable, c.keyOn);
        Quad(0, 0, kW, kH, 0.5f, 0xFFFFFFFF);
        Refresh();
        EXPECT_EQ(Pixel(10, 10), c.left) << "key " << c.keyOn;
        EXPECT_EQ(Pixel(50, 10), c.right) << "key " << c.keyOn;
    }
    dev->DestroyTexture(t);
}

TEST_P(PixelTest, AlphaTestGreaterOrEqual) {
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kAlphaTestEnable, 1);
    dev->SetRenderState(rs::kAlphaFunc, rs::kCmpGreaterEqual);
    // The shader rounds alpha to a whole 0..255 value before comparing, so an alpha equal to the
    // reference passes GreaterEqual, 0 against 0 included. (alpha << 24) | 0xFFFFFF is white at
    // that alpha.
    struct Case { uint32_t ref, alpha; bool drawn; } cases[] = {
        {128, 127, false}, {128, 128, true}, {128, 255, true}, {7, 6, false}, {7, 7, true}, {0, 0, true}};
    for (const Case& c : cases) {
        dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
        dev->SetRenderState(rs::kAlphaRef, c.ref);
        Quad(0, 0, kW, kH, 0.5f, (c.alpha << 24) | 0xFFFFFF);
        Refresh();
        EXPECT_EQ(Pixel(3, 3) == 0xFFFFFFFFu, c.drawn) << "ref " << c.ref << " alpha " << c.alpha;
    }
}

TEST_P(PixelTest, DepthFunctions) {
    struct Case { uint32_t func; float first, second; bool secondWins; } cases[] = {
        {rs::kCmpLess, 0.5f, 0.5f, false},     {rs::kCmpLess, 0.5f, 0.25f, true},
        {rs::kCmpLessEqual, 0.5f, 0.5f, true}, {rs::kCmpLessEqual, 0.5f, 0.75f, false},
        {rs::kCmpAlways, 0.5f, 0.75f, true},
    };
    for (const Case& c : cases) {
        // Depth is reset to 1.0 each case, so the first quad at its depth passes every function
        // here, and the second is compared against the first's depth.
        dev->ClearDepth({0, 0, kW, kH});
        dev->SetRenderState(rs::kZFunc, c.func);
        Quad(0, 0, kW, kH, c.first, 0xFFFF0000);
        Quad(0, 0, kW, kH, c.second, 0xFF00FF00);
        Refresh();
        EXPECT_EQ(Pixel(30, 30), c.secondWins ? 0xFF00FF00u : 0xFFFF0000u) << "func " << c.func;
    }
}

TEST_P(PixelTest, CullingByScreenWinding) {
    dev->SetRenderState(rs::kZEnable, 0);
    // On screen (rows downwards) (10,10) (50,10) (10,50) runs clockwise; the reverse counter-clockwise.
    const GfxVertex cw[3] = {V(10, 10, 0.5f, 0xFFFFFFFF), V(50, 10, 0.5f, 0xFFFFFFFF), V(10, 50, 0.5f, 0xFFFFFFFF)};
    const GfxVertex ccw[3] = {cw[0], cw[2], cw[1]};
    const uint16_t idx[3] = {0, 1, 2};
    struct Case { uint32_t mode; bool clockwise; bool drawn; } cases[] = {
        {rs::kCullCCW, false, false}, {rs::kCullCCW, true, true}, {rs::kCullNone, false, true},
        {rs::kCullNone, true, true},  {rs::kCullCW, true, false}, {rs::kCullCW, false, true},
    };
    for (const Case& c : cases) {
        dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
        dev->SetRenderState(rs::kCullMode, c.mode);
        dev->DrawIndexed(rs::kTriangleList, c.clockwise ? cw : ccw, 3, idx, 3);
        EXPECT_EQ(CountNonBlack() > 0, c.drawn) << "mode " << c.mode << " cw " << c.clockwise;
    }
}

TEST_P(PixelTest, TableAndVertexFog) {
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kFogColor, 0xFF0000FF);
    dev->SetRenderState(rs::kFogTableStart, FloatBits(10.0f));
    dev->SetRenderState(rs::kFogTableEnd, FloatBits(110.0f));
    // Linear table fog uses the eye distance 1 / rhw: with start 10 and end 110, distance 60 gives
    // f = (110 - 60) / 100 = 0.5, so red and fog blue meet at 0x80 each; distance 5 gives 1.05,
    // clamped to 1, and 200 a negative f clamped to 0. Table mode ignores the specular fog byte.
    // With the table off, that byte is used: 0x80 leaves 0.502 of the red and 0.498 of the blue.
    struct Case { uint32_t enable, table; float eyeDistance; uint32_t fogAlpha; uint32_t want; } cases[] = {
        {0, rs::kFogLinear, 110.0f, 0x00, 0xFFFF0000},  // fog off
        {1, rs::kFogLinear, 5.0f, 0x00, 0xFFFF0000},    // before the start: no fog, specular ignored
        {1, rs::kFogLinear, 60.0f, 0xFF, 0xFF800080},   // half way
        {1, rs::kFogLinear, 200.0f, 0xFF, 0xFF0000FF},  // beyond the end: all fog
        {1, rs::kFogNone, 60.0f, 0xFF, 0xFFFF0000},     // vertex fog 255: none
        {1, rs::kFogNone, 60.0f, 0x80, 0xFF80007F},     // vertex fog 128
        {1, rs::kFogNone, 60.0f, 0x00, 0xFF0000FF},     // vertex fog 0: all fog
    };
    for (const Case& c : cases) {
        dev->SetRenderState(rs::kFogEnable, c.enable);
        dev->SetRenderState(rs::kFogTableMode, c.table);
        // rhw is passed as 1 / eyeDistance and the fog factor as the specular's top byte, which
        // the device reads as the vertex fog.
        Quad(0, 0, kW, kH, 0.5f, 0xFFFF0000, 0, 0, 1, 1, 1.0f / c.eyeDistance, c.fogAlpha << 24);
        Refresh();
        ExpectNear(Pixel(30, 30), c.want, 3, "fog " + std::to_string(c.table) + " at " + std::to_string(c.eyeDistance));
    }
}

TEST_P(PixelTest, DrawsSharingStateAreBatched) {
    dev->SetRenderState(rs::kZEnable, 0);
    dev->ResetDrawCalls();
    // Ten quads with no state change between them end up in one GL draw.
    for (int i = 0; i < 10; ++i) Quad(i * 4.0f, 0, i * 4.0f + 4, 4, 0.5f, 0xFFFFFFFF);
    dev->Flush();
    EXPECT_EQ(dev->DrawCalls(), 1u);
    dev->ResetDrawCalls();
    for (int i = 0; i < 10; ++i) {
        // Toggling blending before each quad changes the state every time, so each quad goes to GL
        // alone: ten draws.
        dev->SetRenderState(rs::kAlphaBlendEnable, i & 1);
        Quad(i * 4.0f, 0, i * 4.0f + 4, 4, 0.5f, 0xFFFFFFFF);
    }
    dev->Flush();
    EXPECT_EQ(dev->DrawCalls(), 10u);
    // Strips and fans join a list batch as triangles.
    dev->ResetDrawCalls();
    dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
    dev->SetRenderState(rs::kAlphaBlendEnable, 0);
    dev->SetRenderState(rs::kCullMode, rs::kCullNone);
    // Four strip vertices make two triangles covering 8 x 8 = 64 pixels; the fan's four make
    // another 64, hence the 128 below, drawn in a single batch.
    const GfxVertex strip[4] = {V(0, 0, 0.5f, 0xFFFFFFFF), V(8, 0, 0.5f, 0xFFFFFFFF), V(0, 8, 0.5f, 0xFFFFFFFF),
                                V(8, 8, 0.5f, 0xFFFFFFFF)};
    const uint16_t idx[4] = {0, 1, 2, 3};
    dev->DrawIndexed(rs::kTriangleStrip, strip, 4, idx, 4);
    const GfxVertex fan[4] = {V(16, 0, 0.5f, 0xFFFFFFFF), V(24, 0, 0.5f, 0xFFFFFFFF), V(24, 8, 0.5f, 0xFFFFFFFF),
                              V(16, 8, 0.5f, 0xFFFFFFFF)};
    dev->DrawIndexed(rs::kTriangleFan, fan, 4, idx, 4);
    EXPECT_EQ(CountNonBlack(), 128);
    EXPECT_EQ(dev->DrawCalls(), 1u);
}

TEST_P(PixelTest, IndicesBeyondTheVerticesAreDropped) {
    dev->SetRenderState(rs::kZEnable, 0);
    const GfxVertex v[3] = {V(0, 0, 0.5f, 0xFFFFFFFF), V(8, 0, 0.5f, 0xFFFFFFFF), V(0, 8, 0.5f, 0xFFFFFFFF)};
    // The sixth index points past the three vertices; the draw must still show the first, valid
    // triangle.
    const uint16_t idx[6] = {0, 1, 2, 0, 1, 900};
    dev->DrawIndexed(rs::kTriangleList, v, 3, idx, 6);
    EXPECT_GT(CountNonBlack(), 0);
}

// A vertex as the game's camera projects it onto the 64 x 64 target (90 degree field of view, near
// plane at 1, far at 100): camera x to the right, y the depth ahead, z up.
GfxVertex Projected(float x, float y, float z) {
    // q is far / (far - near) = 100 / 99, so clip z is 0 at depth 1 and 100 at depth 100, giving z
    // 0 and 1 after the division by w = y. Example: (0, 4, -1) gives clip x 128, y 160, w 4, so
    // screen 32, 40, z 3q / 4, about 0.758. A point behind the eye gives a negative rhw.
    const float q = 100.0f / 99.0f;
    const float c0 = x * 32 + y * 32, c1 = q * (y - 1.0f), c2 = -z * 32 + y * 32, c3 = y;
    const float rhw = 1.0f / c3;
    return V(c0 * rhw, c2 * rhw, c1 * rhw, 0xFFFFFFFF, 0, 0, rhw);
}

TEST_P(PixelTest, TrianglesReachingBehindTheEyeAreClippedAtTheNearPlane) {
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kCullMode, rs::kCullNone);
    // Ground one unit below the eye: two corners 4 ahead, the third 3 behind the eye. The visible
    // part runs from row 40 (depth 4) down past the bottom of the target, widening as it nears.
    const GfxVertex v[3] = {Projected(-2, 4, -1), Projected(2, 4, -1), Projected(0, -3, -1)};
    const uint16_t idx[3] = {0, 1, 2};
    dev->DrawIndexed(rs::kTriangleList, v, 3, idx, 3);
    Refresh();
    EXPECT_EQ(Pixel(32, 48), 0xFFFFFFFFu) << "the near part of the ground";
    EXPECT_EQ(Pixel(2, 62), 0xFFFFFFFFu) << "the ground widens towards the eye";
    EXPECT_EQ(Pixel(32, 30), 0xFF000000u) << "nothing above the far edge: the hidden corner is not drawn";
    EXPECT_EQ(Pixel(10, 41), 0xFF000000u) << "outside the triangle's sides";

    // A corner exactly on the eye plane projects to infinity: the triangle is dropped, not smeared.
    dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite corner has non-finite numbers, which the device never passes on, so nothing of
    // the triangle reaches the target.
    const GfxVertex onEyePlane[3] = {v[0], v[1], V(inf, inf, -inf, 0xFFFFFFFF, 0, 0, inf)};
    dev->DrawIndexed(rs::kTriangleList, onEyePlane, 3, idx, 3);
    EXPECT_EQ(CountNonBlack(), 0);
}

TEST_P(PixelTest, SurfaceBlitsAndBackBufferCopy) {
    GfxSurface* s = dev->CreateSurface(4, 4);
    ASSERT_TRUE(s);
    uint8_t* p = GfxDevice::SurfacePixels(s);
    for (int i = 0; i < 16; ++i) {  // left half red, right half green
        p[i * 4 + 0] = (i % 4) < 2 ? 255 : 0;
        p[i * 4 + 1] = (i % 4) < 2 ? 0 : 255;
        p[i * 4 + 2] = 0;
        p[i * 4 + 3] = 255;
    }
    dev->SurfaceChanged(s);
    // The 4 x 4 surface's left half is red and its right half green. Each destination is filled
    // exactly: its top-left pixel samples red and its bottom-right green. The 4 x 40 case maps one
    // source column to each destination column.
    struct Case { GfxRect dest; } cases[] = {{{16, 16, 48, 48}}, {{0, 0, kW, kH}}, {{10, 20, 14, 60}}};
    for (const Case& c : cases) {
        dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
        dev->BlitToScreen(s, nullptr, c.dest);
        EXPECT_EQ(CountNonBlack(), (c.dest.right - c.dest.left) * (c.dest.bottom - c.dest.top));
        EXPECT_EQ(Pixel(c.dest.left, c.dest.top), 0xFFFF0000u);
        EXPECT_EQ(Pixel(c.dest.right - 1, c.dest.bottom - 1), 0xFF00FF00u);
    }
    // Surface to surface: the green half stretched over a whole 8 x 2 surface.
    GfxSurface* d = dev->CreateSurface(8, 2);
    // Columns 2 and 3 (right is exclusive) are all green; stretched over 8 x 2, all 16 destination
    // pixels must carry green 255.
    GfxRect right{2, 0, 4, 4};
    GfxDevice::BlitSurface(s, &right, d, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GfxDevice::SurfacePixels(d)[i * 4 + 1], 255);
    // Back buffer into a surface of the same size: pixel for pixel.
    dev->ClearColour({0, 0, kW, kH}, 0xFF000000);
    dev->ClearColour({0, 0, 32, 64}, 0xFF0000FF);
    GfxSurface* copy = dev->CreateSurface(kW, kH);
    dev->CopyBackBufferToSurface(copy);
    // Byte 2 of pixel (31, 5) is the blue of the last column in the cleared left half; column 32
    // is the first outside it.
    EXPECT_EQ(GfxDevice::SurfacePixels(copy)[(5 * kW + 31) * 4 + 2], 255);
    EXPECT_EQ(GfxDevice::SurfacePixels(copy)[(5 * kW + 32) * 4 + 2], 0);
    dev->DestroySurface(copy);
    dev->DestroySurface(d);
    dev->DestroySurface(s);
}

TEST_P(PixelTest, PresentKeepsTheRenderTarget) {
    dev->ClearColour({0, 0, kW, kH}, 0xFF204060);
    dev->Present();
    Refresh();
    // The frame is read after Present, so showing it must leave the render target's pixels as they
    // were.
    EXPECT_EQ(Pixel(1, 1), 0xFF204060u);
    EXPECT_TRUE(dev->SetRenderSize(32, 24));
    EXPECT_EQ(dev->RenderWidth(), 32);
    // A zero width is refused.
    EXPECT_FALSE(dev->SetRenderSize(0, 24));
}

// The frame keeps its own proportions in any window: a 4:3 frame gets bands in a 5:4 window, a 5:4
// frame covers a window of its own size whole and gets bands beside it on a 4:3 screen.
TEST(PresentTest, FrameKeepsItsProportionsInAnyWindow) {
    // Worked cases: 640 x 480 in 1920 x 1080 scales by 1080 / 480 = 2.25 to 1440 wide, so left is
    // (1920 - 1440) / 2 = 240. In 800 x 800 the width binds: 600 high, top 100. 1280 x 1024 in
    // 1920 x 1080 is 1350 wide at left 285. A 1 x 1 window leaves a height of 0.75, truncated to
    // 0.
    struct Case { int w, h, frameW, frameH; GfxRect want; } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},     {1920, 1080, 640, 480, {240, 0, 1680, 1080}},
        {800, 800, 640, 480, {0, 100, 800, 700}},   {1280, 1024, 640, 480, {0, 32, 1280, 992}},
        {1, 1, 640, 480, {0, 0, 1, 0}},             {1280, 1024, 1280, 1024, {0, 0, 1280, 1024}},
        {1600, 1200, 1280, 1024, {50, 0, 1550, 1200}}, {1920, 1080, 1280, 1024, {285, 0, 1635, 1080}},
        {640, 480, 1280, 1024, {20, 0, 620, 480}},  {1280, 960, 1280, 960, {0, 0, 1280, 960}},
    };
    for (const auto& c : cases) {
        const GfxRect r = GfxDevice::PresentRect(c.w, c.h, c.frameW, c.frameH);
        const std::string what = std::to_string(c.frameW) + "x" + std::to_string(c.frameH) + " in " +
                                 std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(r.left, c.want.left) << what;
        EXPECT_EQ(r.top, c.want.top) << what;
        EXPECT_EQ(r.right, c.want.right) << what;
        EXPECT_EQ(r.bottom, c.want.bottom) << what;
    }
}

// A pointer's place in the window falls on the frame where Present showed it: scaled with the window,
// the bars of a window of another shape than the frame's outside 0..1.
TEST_P(PixelTest, WindowPointsFallOnTheFrameShownThere) {
    // Fractions are of the rectangle Present shows, taken at the pointer pixel's centre. In a 64 x
    // 64 window the 64 x 48 frame sits below an 8-row bar, so (0, 8) maps to 0.5 / 64 and 0.5 /
    // 48, and row 2 to -5.5 / 48. In 1600 x 1200 an 80 x 64 frame is shown 1500 wide after a
    // 50-column band, so x 10 gives (10.5 - 50) / 1500.
    struct Case {
        int windowW, windowH, x, y;
        float fx, fy;  // the pixel's centre on the frame
        int frameW = 64, frameH = 48;  // a 4:3 frame, as the menu's 640 x 480
    } cases[] = {
        {64, 64, 0, 8, 0.5f / 64, 0.5f / 48},  // a square window: bars of 8 rows above and below
        {64, 64, 63, 55, 63.5f / 64, 47.5f / 48},
        {64, 64, 10, 2, 10.5f / 64, -5.5f / 48},
        {1280, 1024, 640, 512, 640.5f / 1280, 480.5f / 960},  // full screen 5:4, twice the menu's size
        {1280, 1024, 0, 32, 0.5f / 1280, 0.5f / 960},
        {1280, 960, 1279, 959, 1279.5f / 1280, 959.5f / 960},
        // A 5:4 frame: a 5:4 window shows it whole, a 4:3 one between bands 50 columns wide.
        {1280, 1024, 0, 0, 0.5f / 1280, 0.5f / 1024, 80, 64},
        {1600, 1200, 50, 1199, 0.5f / 1500, 1199.5f / 1200, 80, 64},
        {1600, 1200, 10, 600, -39.5f / 1500, 600.5f / 1200, 80, 64},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(dev->SetRenderSize(c.frameW, c.frameH));
        dev->SetWindowSize(c.windowW, c.windowH);
        float fx = -9, fy = -9;
        dev->FramePointFromWindow(c.x, c.y, &fx, &fy);
        EXPECT_NEAR(fx, c.fx, 1e-5f) << c.windowW << "x" << c.windowH << " at " << c.x << ", " << c.y;
        EXPECT_NEAR(fy, c.fy, 1e-5f) << c.windowW << "x" << c.windowH << " at " << c.x << ", " << c.y;
    }
}

TEST_P(PixelTest, MipChainStoppingEarlyStillSamples) {
    // The chain stops at 2 x 2 with no 1 x 1 level; sampled below its last level with linear mip
    // filtering, it must still give white.
    GfxLevel l0{4, 4, std::vector<uint8_t>(64, 255)};
    GfxLevel l1{2, 2, std::vector<uint8_t>(16, 255)};
    GfxTexture* t = dev->CreateTexture({l0, l1}, false);
    ASSERT_TRUE(t);
    dev->SetTexture(t);
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kTextureMin, rs::kFilterLinearMipLinear);
    Quad(0, 0, 1, 1, 0.5f, 0xFFFFFFFF);  // minified far below the last level
    Refresh();
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    // A 4 x 4 level needs 64 bytes; one holding only 8 is refused with null.
    EXPECT_EQ(dev->CreateTexture({GfxLevel{4, 4, std::vector<uint8_t>(8)}}, false), nullptr);
    dev->DestroyTexture(t);
}

// Every PixelTest runs once per bool value, named Specialised for true and General for false.
INSTANTIATE_TEST_SUITE_P(Programs, PixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Specialised" : "General"; });

// One cell of 8 x 8 pixels for each of 64 combinations of texture blend, texture alpha, a second
// stage, colour key, alpha test and fog, drawn over a dark backdrop through a texture of varied
// colours and alphas; the frame as the device leaves it.
std::vector<uint8_t> DrawStateGrid(bool specialised, std::string* error) {
    GfxConfig c;
    c.windowWidth = c.renderWidth = 64;
    c.windowHeight = c.renderHeight = 64;
    c.hidden = true;
    c.swapInterval = 0;
    c.specialisedPrograms = specialised;
    std::unique_ptr<GfxDevice> dev = GfxDevice::Create(c, error);
    if (!dev) return {};
    // Texel 5 is set to the key colour with alpha 0x80; each ARGB value is pushed as red, green,
    // blue, alpha to match the level layout.
    const auto texture = [&](bool alpha, uint32_t seed) {
        GfxLevel l{4, 4, {}};
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t v = (i + seed) * 2654435761u;
            const uint32_t argb = i == 5 ? 0x80102030u : v;  // texel 5 has the key colour
            for (int shift : {16, 8, 0, 24}) l.rgba.push_back(static_cast<uint8_t>(argb >> shift));
        }
        return dev->CreateTexture({l}, alpha);
    };
    GfxTexture* plain = texture(false, 1);
    GfxTexture* withAlpha = texture(true, 2);
    GfxTexture* stage = texture(false, 3);
    dev->SetColourKey(plain, true, 0x102030);
    dev->SetColourKey(withAlpha, true, 0x102030);
    dev->ClearColour({0, 0, 64, 64}, 0xFF203040);
    dev->SetRenderState(rs::kZEnable, 0);
    dev->SetRenderState(rs::kAlphaRef, 0x70);
    dev->SetRenderState(rs::kFogColor, 0xFF6080A0);
    dev->SetRenderState(rs::kFogTableStart, FloatBits(2.0f));
    dev->SetRenderState(rs::kFogTableEnd, FloatBits(40.0f));
    dev->SetRenderState(rs::kFogTableDensity, FloatBits(0.05f));
    const uint32_t blends[] = {rs::kTBlendModulate, rs::kTBlendDecal, rs::kTBlendDecalAlpha, rs::kTBlendModulateAlpha,
                               5 /* not named by the shader */, rs::kTBlendCopy, rs::kTBlendAdd};
    const uint32_t fogs[] = {rs::kFogNone, rs::kFogLinear, rs::kFogExp, rs::kFogExp2};
    // The moduli differ (9, 5, 7, 3, 4, 6, 8, 11, 2), so neighbouring cells mix the settings
    // differently. Cells 8, 17, 26 and so on are untextured; cells 1, 6, 11 and so on use the
    // second stage; blend 5 exercises the shader's fallback branch; alpha functions 1..8 reach
    // every branch of Compare.
    for (uint32_t cell = 0; cell < 64; ++cell) {
        const uint32_t x = cell % 8 * 8, y = cell / 8 * 8;
        dev->SetTexture(cell % 9 == 8 ? nullptr : (cell & 1 ? withAlpha : plain));
        dev->SetStageTexture(1, cell % 5 == 1 ? stage : nullptr);
        dev->SetRenderState(rs::kTextureMapBlend, blends[cell % 7]);
        dev->SetRenderState(rs::kColorKeyEnable, cell % 3 == 0);
        dev->SetRenderState(rs::kTexturePerspective, cell % 4 != 3);
        dev->SetRenderState(rs::kAlphaTestEnable, cell % 6 < 3);
        dev->SetRenderState(rs::kAlphaFunc, 1 + cell % 8);
        dev->SetRenderState(rs::kFogEnable, cell % 11 < 8);
        dev->SetRenderState(rs::kFogTableMode, fogs[cell / 2 % 4]);
        dev->SetRenderState(rs::kAlphaBlendEnable, cell % 2);
        dev->SetRenderState(rs::kSrcBlend, rs::kBlendSrcAlpha);
        dev->SetRenderState(rs::kDestBlend, rs::kBlendInvSrcAlpha);
        // The eye distance runs from 3 to 39 in steps of 3, e.g. cell 5 gives 18, spanning the fog
        // range 2..40.
        const float l = static_cast<float>(x), t = static_cast<float>(y), rhw = 1.0f / (3.0f + cell % 13 * 3.0f);
        // Each corner has its own diffuse colour and fog byte, so the interpolated values differ
        // across every cell.
        const GfxVertex v[4] = {V(l, t, 0.5f, 0xFFFFC080, 0, 0, rhw, 0x40000000),
                                V(l + 8, t, 0.5f, 0xC080FF40, 1, 0, rhw, 0xC0000000),
                                V(l + 8, t + 8, 0.5f, 0x8040C0FF, 1, 1, rhw, 0xFF000000),
                                V(l, t + 8, 0.5f, 0xFFFFFFFF, 0, 1, rhw, 0x00000000)};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        dev->DrawIndexed(rs::kTriangleList, v, 4, idx, 6);
    }
    // The frame is read while the device and textures still exist; the device is released when dev
    // goes out of scope on return.
    std::vector<uint8_t> frame = dev->ReadFrame();
    for (GfxTexture* t : {plain, withAlpha, stage}) dev->DestroyTexture(t);
    return frame;
}

// The same arithmetic with the switches folded in may round a channel the other way now and then.
TEST(Programs, TheSpecialisedProgramsDrawWhatTheGeneralOneDraws) {
    std::string error;
    const std::vector<uint8_t> specialised = DrawStateGrid(true, &error);
    ASSERT_FALSE(specialised.empty()) << error;
    const std::vector<uint8_t> general = DrawStateGrid(false, &error);
    ASSERT_FALSE(general.empty()) << error;
    ASSERT_EQ(specialised.size(), general.size());
    int differing = 0;
    for (size_t i = 0; i < general.size(); ++i) {
        // The frame is 64 pixels wide with 4 bytes each, so pixel i / 4 lies in row pixel / 64,
        // and its cell is row / 8 x 8 + column / 8.
        const size_t pixel = i / 4;
        EXPECT_NEAR(general[i], specialised[i], 1)
            << "cell " << (pixel / 64 / 8 * 8 + pixel % 64 / 8) << " pixel " << pixel % 64 << "," << pixel / 64
            << " channel " << i % 4;
        differing += general[i] != specialised[i];
    }
    // Each channel may be off by at most one, and fewer than 64 channels in the whole frame may
    // differ at all.
    EXPECT_LT(differing, 64) << "channels off by one";
}

}  // namespace
}  // namespace plat::test
