/*
 * GLSL text for the device's two pipelines. The scene vertex program turns each screen-space
 * vertex back into a clip position. It passes the colour, the fog factor from the specular alpha,
 * interpolated and affine texture coordinates, and the eye distance on to the fragment stage. The
 * scene fragment program is built from the version line, the switch declarations and the body; in
 * order, the body fetches the texture, drops keyed texels, applies the texture blend, multiplies
 * in further stages, runs the alpha test and mixes in fog. The blit pair copies texels onto a quad
 * given in device coordinates.
 */
#pragma once
// GLSL sources of the device's programs: the transformed-vertex program that emulates the Direct3D 6
// texture blend, colour key, alpha test and fog, and the plain program for 2D blits.

namespace plat::gfxshaders {

// Worked example on a 64-pixel-wide target: a vertex at x 0 lands at GL window x 0.484375, so the
// centre of pixel 0 (at 0.5) lies 1/64 pixel inside a left edge there, while a right edge at x 1
// lands at 1.484375, just short of the centre of pixel 1. Depth 0..1 is mapped to -1..1 before the
// multiplication by w. vEyeW hands w, the eye distance, to table fog.
inline constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec4 aPos;       // sx, sy, sz, rhw
layout(location = 1) in vec4 aDiffuse;   // from ARGB bytes
layout(location = 2) in vec4 aSpecular;  // alpha = vertex fog factor
layout(location = 3) in vec2 aUV;
uniform vec2 uTarget;                    // render width, height
out vec4 vDiffuse;
out float vFog;
out vec2 vUV;
noperspective out vec2 vUVAffine;
out float vEyeW;
void main() {
    // Rebuild clip coordinates from the screen position so that GL interpolates with perspective
    // and clips as the original device did. Pixel centres sit at integer screen coordinates, and a
    // centre on a left or top edge belongs to the triangle: shifting by a little less than half a
    // pixel puts such centres just inside and centres on right or bottom edges just outside,
    // whatever GL's own rule for exact hits.
    // The screen position is the clip position divided by w = 1 / rhw, so multiplying back gives
    // the clip position itself, also for a vertex behind the eye (rhw below 0): GL then clips such
    // triangles at the near plane instead of drawing them folded over the screen. rhw 0 carries no
    // depth (flat screen-space drawing) and stays at w = 1; the device never passes on a vertex
    // whose numbers are not finite.
    const float kCentre = 0.5 - 1.0 / 64.0;
    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x + kCentre) / uTarget.x * 2.0 - 1.0, 1.0 - (aPos.y + kCentre) / uTarget.y * 2.0);
    gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
    vDiffuse = aDiffuse;
    vFog = aSpecular.a;
    vUV = aUV;
    vUVAffine = aUV;
    vEyeW = w;
}
)";

// The scene's fragment program comes in three pieces: the version line, the switches, and the body.
// The switches choose the body's paths. The general program takes them as uniforms; a specialised
// program declares them as constants (`const int uHasTex = 1;` and so on, in this order), so that the
// compiler drops every path not taken. A software rasteriser would otherwise run each uniform test,
// and every texture stage's fetch, for every pixel.
inline constexpr const char* kSceneFragmentVersion = "#version 330 core\n";

// A specialised program's constants follow these declarations in this order. Element i of
// uStageOn, like uStage in the body, stands for texture stage i + 1; stage 0 is uTex.
inline constexpr const char* kSceneFragmentSwitches = R"(uniform int uHasTex;
uniform int uStageOn[7];    // texture stages 1 to 7 in use
uniform int uTexAlpha;      // the texture carries alpha
uniform int uTBlend;        // texture blend mode
uniform int uPerspective;
uniform int uColourKey;     // keying on and the texture has a key
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform int uFogMode;       // 0 off, 1 vertex, 2 linear table, 3 exp, 4 exp2
)";

// Compare reads 1 as never, 2 less, 3 equal, 4 less-or-equal, 5 greater, 6 not-equal, 7
// greater-or-equal and any other value as always. The key matches when every channel lies within
// half an 8-bit step of uKey. Any blend value not listed, such as 5, takes the modulate branch.
// The alpha test rounds alpha to 0..255 first, so 0.5 becomes 128. Linear table fog with start 10,
// end 110 and eye distance 60 gives f = 0.5; f is clamped to 0..1 and weighs the fragment's colour
// against uFogColour.
inline constexpr const char* kSceneFragmentBody = R"(in vec4 vDiffuse;
in float vFog;
in vec2 vUV;
noperspective in vec2 vUVAffine;
in float vEyeW;
uniform sampler2D uTex;
uniform sampler2D uStage[7];  // texture stages 1 to 7
uniform vec3 uKey;
uniform float uAlphaRef;    // 0..255
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogDensity;
uniform vec3 uFogColour;
out vec4 oColour;

bool Compare(int f, float a, float b) {
    if (f == 1) return false;
    if (f == 2) return a < b;
    if (f == 3) return a == b;
    if (f == 4) return a <= b;
    if (f == 5) return a > b;
    if (f == 6) return a != b;
    if (f == 7) return a >= b;
    return true;
}

// A further texture stage: its texel times the colour so far. A stage not in use is not sampled.
vec4 Modulate(vec4 c, sampler2D stage, int on, vec2 uv) {
    if (on != 0) c.rgb *= texture(stage, uv).rgb;
    return c;
}

void main() {
    vec4 c = vDiffuse;
    if (uHasTex != 0) {
        vec4 t = texture(uTex, uPerspective != 0 ? vUV : vUVAffine);
        if (uColourKey != 0 && all(lessThan(abs(t.rgb - uKey), vec3(0.5 / 255.0)))) discard;
        if (uTexAlpha == 0) t.a = 1.0;
        if (uTBlend == 2) {            // modulate: alpha from the texture when it has alpha
            c = vec4(t.rgb * c.rgb, uTexAlpha != 0 ? t.a : c.a);
        } else if (uTBlend == 4) {     // modulate alpha
            c = t * c;
        } else if (uTBlend == 1 || uTBlend == 7) {  // decal, copy
            c = t;
        } else if (uTBlend == 3) {     // decal alpha
            c = vec4(mix(c.rgb, t.rgb, t.a), c.a);
        } else if (uTBlend == 8) {     // add
            c = vec4(min(t.rgb + c.rgb, vec3(1.0)), c.a);
        } else {
            c = vec4(t.rgb * c.rgb, uTexAlpha != 0 ? t.a : c.a);
        }
    }
    vec2 uv = uPerspective != 0 ? vUV : vUVAffine;
    c = Modulate(c, uStage[0], uStageOn[0], uv);
    c = Modulate(c, uStage[1], uStageOn[1], uv);
    c = Modulate(c, uStage[2], uStageOn[2], uv);
    c = Modulate(c, uStage[3], uStageOn[3], uv);
    c = Modulate(c, uStage[4], uStageOn[4], uv);
    c = Modulate(c, uStage[5], uStageOn[5], uv);
    c = Modulate(c, uStage[6], uStageOn[6], uv);
    if (uAlphaTest != 0) {
        float a = floor(c.a * 255.0 + 0.5);
        if (!Compare(uAlphaFunc, a, uAlphaRef)) discard;
    }
    if (uFogMode != 0) {
        float f = 1.0;
        if (uFogMode == 1) {
            f = vFog;
        } else if (uFogMode == 2) {
            float range = uFogEnd - uFogStart;
            f = range != 0.0 ? (uFogEnd - vEyeW) / range : (vEyeW < uFogEnd ? 1.0 : 0.0);
        } else if (uFogMode == 3) {
            f = exp(-uFogDensity * vEyeW);
        } else {
            float d = uFogDensity * vEyeW;
            f = exp(-d * d);
        }
        f = clamp(f, 0.0, 1.0);
        c.rgb = mix(uFogColour, c.rgb, f);
    }
    oColour = c;
}
)";

// Positions arrive already in normalised device coordinates, so no target size is needed; depth is
// fixed at 0.
inline constexpr const char* kBlitVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;   // normalised device coordinates
layout(location = 1) in vec2 aUV;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)";

// No colour key, alpha test or fog is applied here: each texel is written as sampled.
inline constexpr const char* kBlitFragment = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
out vec4 oColour;
void main() {
    oColour = texture(uTex, vUV);
}
)";

}  // namespace plat::gfxshaders
