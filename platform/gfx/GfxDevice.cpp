// SDL2 window, GL 3.3 context, render target, batching and state emulation.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/GfxDevice.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/gfx/DrawableSize.h"
#include "platform/gfx/GfxShaders.h"
#include "platform/gfx/WindowPlacement.h"
#include "platform/sys/VideoStart.h"

// GCC says -fsanitize=address with __SANITIZE_ADDRESS__; clang (the fuzzing build's compiler) only
// answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define GRAVELON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAVELON_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(GRAVELON_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>

// The GL driver keeps allocations until the process ends and is unloaded before the leak check
// runs, which leaves frames without names ("<unknown module>"), so that the suppressions naming the
// driver's libraries (cmake/sanitizer_defaults.cpp) would not match them. Sanitizer builds keep the
// driver's libraries loaded to the end.

namespace {
// Called by dl_iterate_phdr once for each loaded object. RTLD_NOLOAD only takes a handle on a
// library that is already loaded, and RTLD_NODELETE keeps that library mapped even after dlclose.
int PinGlLibrary(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && *name &&
        (std::strstr(name, "dri") || std::strstr(name, "mesa") || std::strstr(name, "gallium") ||
         std::strstr(name, "LLVM") || std::strstr(name, "glapi") || std::strstr(name, "libEGL") ||
         std::strstr(name, "libGL")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // the handle is kept on purpose
    // Any value other than 0 would stop dl_iterate_phdr at this object.
    return 0;
}
void PinGlLibraries() { dl_iterate_phdr(PinGlLibrary, nullptr); }
}  // namespace
#else
namespace {
void PinGlLibraries() {}
}  // namespace
#endif

namespace plat {

// Pins only the libraries loaded at the time of the call. Create calls PinGlLibraries again after
// making its context, once the driver has been loaded.
void KeepGlDriverLoaded() {
    PinGlLibraries();
}

// A GL texture name and how the fragment program treats it. hasAlpha sets the texAlpha switch.
// keyed and keyRgb turn on the colour key, but only while kColorKeyEnable is set.
class GfxTexture {
public:
    GLuint name = 0;
    bool hasAlpha = false;
    bool keyed = false;
    uint32_t keyRgb = 0;
};

// An image kept in main memory, 4 bytes per pixel with the top row first. BlitToScreen uploads it
// to the texture name only while dirty is set.
class GfxSurface {
public:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    GLuint name = 0;
    bool dirty = true;
};

namespace {

// Render states below this number live in Impl::states. Higher ones go to otherStates, where they
// never end a batch.
constexpr int kStateSlots = 64;

// Any value not listed becomes GL_ONE, and CompareFunc below turns unlisted values into GL_ALWAYS.
GLenum BlendFactor(uint32_t v) {
    switch (v) {
    case rs::kBlendZero: return GL_ZERO;
    case rs::kBlendOne: return GL_ONE;
    case rs::kBlendSrcColor: return GL_SRC_COLOR;
    case rs::kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case rs::kBlendSrcAlpha: return GL_SRC_ALPHA;
    case rs::kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case rs::kBlendDestAlpha: return GL_DST_ALPHA;
    case rs::kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case rs::kBlendDestColor: return GL_DST_COLOR;
    case rs::kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case rs::kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum CompareFunc(uint32_t v) {
    switch (v) {
    case rs::kCmpNever: return GL_NEVER;
    case rs::kCmpLess: return GL_LESS;
    case rs::kCmpEqual: return GL_EQUAL;
    case rs::kCmpLessEqual: return GL_LEQUAL;
    case rs::kCmpGreater: return GL_GREATER;
    case rs::kCmpNotEqual: return GL_NOTEQUAL;
    case rs::kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum AddressMode(uint32_t v) {
    switch (v) {
    case rs::kAddressMirror: return GL_MIRRORED_REPEAT;
    case rs::kAddressClamp: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

GLenum MagFilter(uint32_t v) {
    // Only the texel filter matters for magnification.
    return (v == rs::kFilterLinear || v == rs::kFilterMipLinear || v == rs::kFilterLinearMipLinear)
               ? GL_LINEAR
               : GL_NEAREST;
}

GLenum MinFilter(uint32_t v) {
    switch (v) {
    case rs::kFilterLinear: return GL_LINEAR;
    case rs::kFilterMipNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case rs::kFilterMipLinear: return GL_LINEAR_MIPMAP_NEAREST;
    case rs::kFilterLinearMipNearest: return GL_NEAREST_MIPMAP_LINEAR;
    case rs::kFilterLinearMipLinear: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_NEAREST;
    }
}

// On failure, up to 1023 characters of the info log are appended to *log and 0 is returned.
// Appending lets the errors of several shaders add up in one log.
GLuint Compile(GLenum kind, const char* source, std::string* log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(s, sizeof text, nullptr, text);
        *log += text;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const char* vs, const char* fs, std::string* log) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
    // If either shader failed, its log is already in *log and no program is made.
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // The program keeps the linked code, so the shader objects can be deleted at once.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        *log += text;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Float render states hold a float's bit pattern in a 32-bit word. memcpy reads the pattern back
// as a float without breaking aliasing rules.
float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The uniforms of a scene program. A specialised program has the switches as constants: their
// locations are -1, where GL ignores what is set.
enum SceneUniform {
    // The order must match kSceneUniformNames, because LinkSceneProgram pairs them by index.
    kUTarget, kUTex, kUStage, kUKey, kUAlphaRef, kUFogStart, kUFogEnd, kUFogDensity, kUFogColour,
    kUHasTex, kUStageOn, kUTexAlpha, kUTBlend, kUPerspective, kUColourKey, kUAlphaTest, kUAlphaFunc, kUFogMode,
    kSceneUniforms
};
constexpr const char* kSceneUniformNames[kSceneUniforms] = {
    "uTarget", "uTex", "uStage", "uKey", "uAlphaRef", "uFogStart", "uFogEnd", "uFogDensity", "uFogColour",
    "uHasTex", "uStageOn", "uTexAlpha", "uTBlend", "uPerspective", "uColourKey", "uAlphaTest", "uAlphaFunc", "uFogMode"};

struct SceneProgram {
    GLuint name = 0;
    // Indexed by SceneUniform. A uniform the program lacks has location -1, and GL ignores values
    // set there.
    GLint at[kSceneUniforms] = {};
};

SceneProgram LinkSceneProgram(const std::string& fragment, std::string* log) {
    SceneProgram p;
    p.name = Link(gfxshaders::kSceneVertex, fragment.c_str(), log);
    // Locations are looked up only when linking succeeded. Otherwise name stays 0, and ProgramFor
    // then falls back to the general program.
    for (int u = 0; p.name && u < kSceneUniforms; ++u) p.at[u] = glGetUniformLocation(p.name, kSceneUniformNames[u]);
    return p;
}

// The switches of the fragment program for one batch, in the order the shader declares them, with
// the values the general program takes.
struct FragmentSwitches {
    int hasTex = 0;
    int stageOn[GfxDevice::kTextureStages - 1] = {};
    int texAlpha = 0, tBlend = 0, perspective = 0, colourKey = 0, alphaTest = 0, alphaFunc = 0, fogMode = 0;

    // The same switches with values that draw alike made equal, so that fewer specialised programs are
    // needed: a blend mode the shader does not name draws as modulate, an alpha function it does not
    // name passes everything, and what a missing texture or a test that is off would use is 0.
    FragmentSwitches Normalised() const {
        FragmentSwitches n = *this;
        const bool anyStage = std::any_of(std::begin(stageOn), std::end(stageOn), [](int on) { return on != 0; });
        // For example, tBlend 5 on a textured batch becomes 2, and with the alpha test on,
        // alphaFunc 0 becomes 8.
        if (!hasTex) n.texAlpha = n.tBlend = n.colourKey = 0;
        else if (tBlend != 1 && tBlend != 3 && tBlend != 4 && tBlend != 7 && tBlend != 8) n.tBlend = 2;
        if (!hasTex && !anyStage) n.perspective = 0;
        if (!alphaTest) n.alphaFunc = 0;
        else if (alphaFunc < 1 || alphaFunc > 7) n.alphaFunc = 8;
        return n;
    }

    // The key of normalised switches: every value fits its bits.
    uint32_t Key() const {
        // Seven stage bits and five one-bit switches come first, then three 4-bit fields, 24 bits
        // in all. For example, hasTex 1, perspective 1 and tBlend 2, with everything else 0, gives
        // 0x14200.
        uint32_t key = 0;
        for (int on : stageOn) key = key << 1 | static_cast<uint32_t>(on);
        for (int v : {hasTex, texAlpha, perspective, colourKey, alphaTest}) key = key << 1 | static_cast<uint32_t>(v);
        for (int v : {tBlend, alphaFunc, fogMode}) key = key << 4 | static_cast<uint32_t>(v);
        return key;
    }

    // The switches as the constants a specialised program declares in their place.
    std::string Constants() const {
        std::string stages;
        for (int on : stageOn) stages += (stages.empty() ? "" : ", ") + std::to_string(on);
        const auto constant = [](const char* name, int value) {
            return std::string("const int ") + name + " = " + std::to_string(value) + ";\n";
        };
        // The array size 7 is written into the text, which the static_assert below ties to
        // kTextureStages.
        return constant("uHasTex", hasTex) + "const int uStageOn[7] = int[7](" + stages + ");\n" +
               constant("uTexAlpha", texAlpha) + constant("uTBlend", tBlend) + constant("uPerspective", perspective) +
               constant("uColourKey", colourKey) + constant("uAlphaTest", alphaTest) +
               constant("uAlphaFunc", alphaFunc) + constant("uFogMode", fogMode);
    }
};
// kTextureStages and the shader's array of further stages must change together.
static_assert(GfxDevice::kTextureStages - 1 == 7, "the shader's seven further stages");

}  // namespace

// Holds every SDL and GL object of the device and the state that decides the next batch.
struct GfxDevice::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Made only after the context, because its constructor reads the size of the context's
    // drawable.
    std::optional<DrawableSize> drawable;  // the window's drawable, brought to each new size of the window
    // Set when Create started the video subsystem, so that the destructor shuts it down again.
    bool ownsVideo = false;
    bool keepAspect = true;
    // Storage for a whole chain in one call, where the driver offers it: the levels are then
    // written straight into the texture instead of being kept apart and copied when first used.
    PFNGLTEXSTORAGE2DPROC texStorage2D = nullptr;
    GLuint fbo = 0, colour = 0, depth = 0;
    SceneProgram generalProgram;  // takes the switches as uniforms
    // Keyed by FragmentSwitches::Key of the normalised switches. An entry whose link failed keeps
    // name 0.
    std::unordered_map<uint32_t, SceneProgram> specialisedPrograms;
    bool specialise = true;
    GLuint blitProgram = 0;
    GLuint sceneVao = 0, sceneVbo = 0, sceneIbo = 0;
    GLuint blitVao = 0, blitVbo = 0;

    // Indexed by render state number.
    uint32_t states[kStateSlots] = {};
    std::map<uint32_t, uint32_t> otherStates;
    GfxTexture* texture = nullptr;
    GfxTexture* stages[kTextureStages] = {};  // [0] unused: stage 0 is `texture`
    GfxRect clip{0, 0, 0, 0};
    // One sampler for each combination of magnification, minification and U and V addressing, kept
    // until the device is destroyed.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, GLuint> samplers;

    // The batch being gathered: vertices and 32-bit indices into them, all under the current state.
    std::vector<GfxVertex> batchVertices;
    std::vector<uint32_t> batchIndices;

    // The program specialised for these switches, built when first needed; the general program where
    // specialising is off or the specialised one could not be built.
    const SceneProgram& ProgramFor(const FragmentSwitches& switches) {
        // try_emplace stores an empty program before linking. A link that fails is therefore
        // remembered by its name 0 and never tried again: later batches with that key get the
        // general program straight away.
        if (!specialise) return generalProgram;
        const FragmentSwitches f = switches.Normalised();
        auto [it, added] = specialisedPrograms.try_emplace(f.Key());
        if (added) {
            std::string log;
            it->second = LinkSceneProgram(
                std::string(gfxshaders::kSceneFragmentVersion) + f.Constants() + gfxshaders::kSceneFragmentBody, &log);
        }
        return it->second.name ? it->second : generalProgram;
    }

    // Stage 0 and every further stage share the sampler for the current four states.
    GLuint Sampler() {
        auto key = std::make_tuple(states[rs::kTextureMag], states[rs::kTextureMin], states[rs::kAddressU],
                                   states[rs::kAddressV]);
        auto it = samplers.find(key);
        if (it != samplers.end()) return it->second;
        GLuint s = 0;
        glGenSamplers(1, &s);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, MagFilter(std::get<0>(key)));
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, MinFilter(std::get<1>(key)));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(std::get<2>(key)));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(std::get<3>(key)));
        samplers.emplace(key, s);
        return s;
    }
};

// States whose value changes what a batch draws: changing them ends the batch.
static bool AffectsDrawing(uint32_t state) {
    // Changing one of these states draws the batch gathered so far, under the old value, before
    // the new value takes effect.
    switch (state) {
    case rs::kTextureAddress: case rs::kTexturePerspective: case rs::kZEnable: case rs::kZWriteEnable:
    case rs::kAlphaTestEnable: case rs::kTextureMag: case rs::kTextureMin: case rs::kSrcBlend:
    case rs::kDestBlend: case rs::kTextureMapBlend: case rs::kCullMode: case rs::kZFunc:
    case rs::kAlphaRef: case rs::kAlphaFunc: case rs::kAlphaBlendEnable: case rs::kFogEnable:
    case rs::kFogColor: case rs::kFogTableMode: case rs::kFogTableStart: case rs::kFogTableEnd:
    case rs::kFogTableDensity: case rs::kColorKeyEnable: case rs::kAddressU: case rs::kAddressV:
        return true;
    default:
        return false;
    }
}

// The steps run in order: video, context attributes, window, context, drawable tracker, programs,
// vertex arrays, initial states, render target. impl_ is set before anything else, so an early
// return destroys the device and releases whatever was already made.
std::unique_ptr<GfxDevice> GfxDevice::Create(const GfxConfig& config, std::string* error) {
    std::string local;
    std::string& err = error ? *error : local;
    std::unique_ptr<GfxDevice> dev(new GfxDevice);
    dev->impl_ = std::make_unique<Impl>();
    Impl& im = *dev->impl_;
    // Video started by someone else is used as it is, and the destructor leaves it running.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        std::string why;
        if (!StartVideo(&why)) {
            err = "video: " + why;
            return nullptr;
        }
        im.ownsVideo = true;
    }
    // These attributes apply to the window and context made next, so they must come before
    // SDL_CreateWindow. No depth is asked for, because depth lives in the render target's
    // renderbuffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                   (config.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
    // A full-screen window is made as large as the desktop it covers. A window manager would stretch a
    // smaller one; without one (a bare X server) nobody does, and SDL would report the desktop's size
    // for a window that keeps the size it was made with, so that only a corner of the picture showed.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int w = config.windowWidth, h = config.windowHeight;
    SDL_Rect desktop;
    // Only display 0 is considered. If its bounds cannot be read, the window keeps the configured
    // size.
    if (config.fullScreen && SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        x = desktop.x, y = desktop.y, w = desktop.w, h = desktop.h;
    } else if (!config.fullScreen && !config.hidden) {
        // A window larger than the screen is shrunk to it rather than centred at a negative place.
        const ScreenRect placed = PlaceNewWindow(w, h);
        x = placed.x, y = placed.y, w = placed.width, h = placed.height;
    }
    im.window = SDL_CreateWindow(config.title, x, y, w, h, flags);
    if (!im.window) {
        err = std::string("window: ") + SDL_GetError();
        return nullptr;
    }
    im.context = SDL_GL_CreateContext(im.window);
    if (!im.context) {
        err = std::string("context: ") + SDL_GetError();
        return nullptr;
    }
    // Made while the new context is current, so its first size is that of this window's drawable.
    im.drawable.emplace(im.window);
    SDL_GL_SetSwapInterval(config.swapInterval);
    im.keepAspect = config.keepAspect;
    // The driver's libraries are loaded only once a context exists, so pinning them must wait
    // until now.
    PinGlLibraries();
    if (SDL_GL_ExtensionSupported("GL_ARB_texture_storage"))
        im.texStorage2D = reinterpret_cast<PFNGLTEXSTORAGE2DPROC>(SDL_GL_GetProcAddress("glTexStorage2D"));

    std::string log;
    // The general program declares the switches as uniforms between the version line and the body.
    // A specialised program has Constants() in that place instead.
    im.generalProgram = LinkSceneProgram(std::string(gfxshaders::kSceneFragmentVersion) +
                                             gfxshaders::kSceneFragmentSwitches + gfxshaders::kSceneFragmentBody,
                                         &log);
    // Only later ProgramFor calls read this flag. The general program is linked either way, as the
    // fallback.
    im.specialise = config.specialisedPrograms;
    im.blitProgram = Link(gfxshaders::kBlitVertex, gfxshaders::kBlitFragment, &log);
    // log gathers the errors of both links for the error message.
    if (!im.generalProgram.name || !im.blitProgram) {
        err = "context: " + log;
        return nullptr;
    }

    // The vertex array records the attribute layout and the element buffer binding. Each Flush
    // uploads fresh data into the buffers.
    glGenVertexArrays(1, &im.sceneVao);
    glBindVertexArray(im.sceneVao);
    glGenBuffers(1, &im.sceneVbo);
    glGenBuffers(1, &im.sceneIbo);
    glBindBuffer(GL_ARRAY_BUFFER, im.sceneVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.sceneIbo);
    const GLsizei stride = sizeof(GfxVertex);
    glEnableVertexAttribArray(0);
    // Four floats starting at sx, which the vertex shader reads as the transformed position.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GfxVertex, sx)));
    // ARGB words are the bytes B, G, R, A in memory: GL_BGRA turns them into red, green, blue, alpha.
    glEnableVertexAttribArray(1);
    // GL_BGRA as the size argument is only allowed for normalised unsigned bytes, as used here.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GfxVertex, diffuse)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GfxVertex, specular)));
    glEnableVertexAttribArray(3);
    // Two floats starting at u, the texture coordinates.
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GfxVertex, u)));

    glGenVertexArrays(1, &im.blitVao);
    glBindVertexArray(im.blitVao);
    glGenBuffers(1, &im.blitVbo);
    glBindBuffer(GL_ARRAY_BUFFER, im.blitVbo);
    glEnableVertexAttribArray(0);
    // Each blit vertex takes 16 bytes: x and y, then u and v from byte 8 on, as BlitToScreen's
    // quad is laid out.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    // Unbound so that later bindings of the element buffer cannot change either vertex array.
    glBindVertexArray(0);

    // The device's initial states, as the original device started.
    im.states[rs::kTextureAddress] = rs::kAddressWrap;
    im.states[rs::kAddressU] = rs::kAddressWrap;
    im.states[rs::kAddressV] = rs::kAddressWrap;
    im.states[rs::kTexturePerspective] = 1;
    im.states[rs::kZEnable] = 1;
    im.states[rs::kZWriteEnable] = 1;
    im.states[rs::kTextureMag] = rs::kFilterNearest;
    im.states[rs::kTextureMin] = rs::kFilterNearest;
    im.states[rs::kSrcBlend] = rs::kBlendOne;
    im.states[rs::kDestBlend] = rs::kBlendZero;
    im.states[rs::kTextureMapBlend] = rs::kTBlendModulate;
    im.states[rs::kCullMode] = rs::kCullCCW;
    im.states[rs::kZFunc] = rs::kCmpLessEqual;
    im.states[rs::kAlphaFunc] = rs::kCmpAlways;
    im.states[rs::kFogTableEnd] = 0x3F800000;  // 1.0
    // Same bit pattern as the end value above.
    im.states[rs::kFogTableDensity] = 0x3F800000;

    // Its Flush finds no batch, so it only clears.
    if (!dev->SetRenderSize(config.renderWidth, config.renderHeight)) {
        err = "target: cannot make the render target";
        return nullptr;
    }
    return dev;
}

// GL objects are deleted only while the context exists. The context is deleted before the window,
// and the video subsystem is shut down last.
GfxDevice::~GfxDevice() {
    if (!impl_) return;
    Impl& im = *impl_;
    if (im.context) {
        for (auto& [key, s] : im.samplers) glDeleteSamplers(1, &s);
        if (im.fbo) glDeleteFramebuffers(1, &im.fbo);
        if (im.colour) glDeleteTextures(1, &im.colour);
        if (im.depth) glDeleteRenderbuffers(1, &im.depth);
        glDeleteBuffers(1, &im.sceneVbo);
        glDeleteBuffers(1, &im.sceneIbo);
        glDeleteBuffers(1, &im.blitVbo);
        glDeleteVertexArrays(1, &im.sceneVao);
        glDeleteVertexArrays(1, &im.blitVao);
        for (auto& [key, p] : im.specialisedPrograms)
            if (p.name) glDeleteProgram(p.name);
        if (im.generalProgram.name) glDeleteProgram(im.generalProgram.name);
        if (im.blitProgram) glDeleteProgram(im.blitProgram);
        SDL_GL_DeleteContext(im.context);
    }
    if (im.window) SDL_DestroyWindow(im.window);
    if (im.ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string GfxDevice::RendererName() const {
    const GLubyte* name = glGetString(GL_RENDERER);
    // glGetString gives null when there is no current context, so the name "OpenGL" is returned
    // instead.
    return name ? reinterpret_cast<const char*>(name) : "OpenGL";
}

GfxFeatures GfxDevice::Features() const {
    GfxFeatures f;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Clears the errors these queries may raise, since the version enums are new in GL 3.0, so
    // that later error checks do not see them.
    while (glGetError() != GL_NO_ERROR) {
    }
    const bool gl33 = major > 3 || (major == 3 && minor >= 3);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    GLint depthBits = 0;
    const Impl& im = *impl_;
    // Depth bits are read from the render target's attachment, because the window asked for none.
    // The earlier framebuffer binding is restored afterwards.
    if (im.fbo) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        // GL_NONE means nothing is attached, and the size is asked only when something is.
        if (type != GL_NONE)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // The scene shader does shading, perspective, colour keying and blending: a 3.3 context runs it.
    f.zBuffer = depthBits >= 16;
    f.gouraud = gl33;
    f.perspective = gl33;
    f.chromaKey = gl33;
    f.alphaBlend = gl33;
    f.bilinear = gl33 && maxTexture >= 256;
    // Mip levels are uploaded by the device and sampled with GL_LINEAR_MIPMAP_LINEAR (core since 3.0).
    f.mipMapping = gl33 && maxTexture >= 256;
    f.trilinear = f.mipMapping;
    return f;
}

uint64_t GfxDevice::VideoMemoryBytes() const {
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    // NVIDIA: the memory the GPU has, in KiB.
    constexpr GLenum kTotalMemoryNvx = 0x9048;
    if (SDL_GL_ExtensionSupported("GL_NVX_gpu_memory_info")) {
        GLint kib = 0;
        glGetIntegerv(kTotalMemoryNvx, &kib);
        // Multiplied in 64 bits, so values above 2 GiB do not overflow.
        if (kib > 0) return static_cast<uint64_t>(kib) * 1024;
    }
    // AMD: the texture memory free, in KiB (the first of four words).
    constexpr GLenum kTextureFreeMemoryAti = 0x87FC;
    if (SDL_GL_ExtensionSupported("GL_ATI_meminfo")) {
        GLint words[4] = {};
        glGetIntegerv(kTextureFreeMemoryAti, words);
        // This figure is free texture memory, not the total the GPU has, as the NVIDIA query
        // gives.
        if (words[0] > 0) return static_cast<uint64_t>(words[0]) * 1024;
    }
    // Mesa: the renderer's video memory in MiB. Only a GLX context (SDL's X11 driver) can be asked.
    const char* driver = SDL_GetCurrentVideoDriver();
    // 0 means no source could say.
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    using CurrentContext = void* (*)();
    using QueryRendererInteger = int (*)(int attribute, unsigned int* value);
    constexpr int kRendererVideoMemoryMesa = 0x8187;
    auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    auto query = reinterpret_cast<QueryRendererInteger>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
    unsigned int mib = 0;
    // The query returns nonzero on success. MiB times 1048576 gives bytes.
    if (current && query && current() && query(kRendererVideoMemoryMesa, &mib) && mib > 0)
        return static_cast<uint64_t>(mib) * 1048576;
    return 0;
}

// A hidden 64 by 48 device is made, asked for its features and destroyed. Empty features are
// returned if it cannot be made.
GfxFeatures GfxDevice::ProbeFeatures() {
    GfxConfig c;
    c.windowWidth = c.renderWidth = 64;
    c.windowHeight = c.renderHeight = 48;
    c.hidden = true;
    c.swapInterval = 0;
    std::string error;
    std::unique_ptr<GfxDevice> probe = Create(c, &error);
    return probe ? probe->Features() : GfxFeatures{};
}

std::vector<GfxDisplayMode> GfxDevice::DisplayModes() {
    std::vector<GfxDisplayMode> modes;
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!StartVideo()) return modes;
        started = true;
    }
    // A negative count on error leaves the loop empty.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
            modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format))});
    }
    SDL_DisplayMode desk;
    // The desktop mode is appended when it is not already listed, so a display that reports no
    // modes still yields one.
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0 && desk.w > 0 && desk.h > 0) {
        GfxDisplayMode d{desk.w, desk.h, static_cast<int>(SDL_BITSPERPIXEL(desk.format))};
        bool known = std::any_of(modes.begin(), modes.end(), [&](const GfxDisplayMode& m) {
            return m.width == d.width && m.height == d.height && m.bitsPerPixel == d.bitsPerPixel;
        });
        if (!known) modes.push_back(d);
    }
    // Video is shut down only if this call started it.
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return modes;
}

bool GfxDevice::SetRenderSize(int width, int height) {
    // 8192 is the largest side accepted.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    // Triangles gathered for the old target are drawn to it before its storage is replaced.
    Flush();
    Impl& im = *impl_;
    // The GL objects are made once and reused; only their storage is redefined for each size.
    if (!im.fbo) glGenFramebuffers(1, &im.fbo);
    if (!im.colour) glGenTextures(1, &im.colour);
    if (!im.depth) glGenRenderbuffers(1, &im.depth);
    glBindTexture(GL_TEXTURE_2D, im.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, im.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, im.depth);
    // On failure the old sizes and clip are kept.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    renderWidth_ = width;
    renderHeight_ = height;
    // The clip is reset to the whole new target.
    im.clip = {0, 0, width, height};
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    // The new target starts black, with every depth at 1.0.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

void GfxDevice::SetWindowSize(int width, int height) {
    if (width > 0 && height > 0) SDL_SetWindowSize(impl_->window, width, height);
}

void GfxDevice::FitWindowToFrame(int width, int height) {
    if (width <= 0 || height <= 0) return;
    ResizeAndPlace(impl_->window, width, height);
}

void GfxDevice::WindowSize(int* width, int* height) const {
    SDL_GetWindowSize(impl_->window, width, height);
}

void GfxDevice::SetClipRect(const GfxRect& rect) {
    Impl& im = *impl_;
    // For example, {-10, 5, 900, 700} on a 640 by 480 target becomes {0, 5, 640, 480}. An
    // unchanged clip costs no flush.
    GfxRect r{std::clamp(rect.left, 0, renderWidth_), std::clamp(rect.top, 0, renderHeight_),
              std::clamp(rect.right, 0, renderWidth_), std::clamp(rect.bottom, 0, renderHeight_)};
    if (std::memcmp(&r, &im.clip, sizeof r) == 0) return;
    // The gathered batch is drawn under the clip it was gathered under.
    Flush();
    im.clip = r;
}

// Scissor in GL's bottom-up rows for a top-down rectangle.
static void Scissor(const GfxRect& r, int height) {
    glEnable(GL_SCISSOR_TEST);
    // For example, with height 480, a rectangle from top 10 to bottom 110 becomes row 370 and 100
    // rows. A side that is reversed gives 0.
    glScissor(r.left, height - r.bottom, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void GfxDevice::ClearDepth(const GfxRect& rect, float depth) {
    Flush();
    // The batch is flushed first, so its triangles are not cleared over. Outside a frame nothing
    // is cleared.
    if (!drawing_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    Scissor(rect, renderHeight_);
    // glClear honours the depth mask, so writing is turned on first. The scissor is left on, and
    // the next Flush sets its own.
    glDepthMask(GL_TRUE);
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void GfxDevice::ClearColour(const GfxRect& rect, uint32_t argb) {
    Flush();
    if (!drawing_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    Scissor(rect, renderHeight_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GfxDevice::SetRenderState(uint32_t state, uint32_t value) {
    Impl& im = *impl_;
    // kFlushBatch is never stored; it only draws the batch.
    if (state == rs::kFlushBatch) {
        Flush();
        return;
    }
    if (state >= kStateSlots) {
        im.otherStates[state] = value;
        return;
    }
    // Setting the value a state already has costs no flush.
    if (im.states[state] == value) return;
    if (AffectsDrawing(state)) Flush();
    im.states[state] = value;
    // The single address state sets both axes, so Sampler, which reads only U and V, sees it.
    if (state == rs::kTextureAddress) {
        im.states[rs::kAddressU] = value;
        im.states[rs::kAddressV] = value;
    }
}

uint32_t GfxDevice::RenderState(uint32_t state) const {
    if (state < kStateSlots) return impl_->states[state];
    auto it = impl_->otherStates.find(state);
    // An unknown higher state reads as 0.
    return it == impl_->otherStates.end() ? 0 : it->second;
}

void GfxDevice::SetTexture(GfxTexture* texture) {
    if (texture == impl_->texture) return;
    Flush();
    impl_->texture = texture;
}

void GfxDevice::SetStageTexture(int stage, GfxTexture* texture) {
    if (stage == 0) return SetTexture(texture);
    // Out-of-range stages are ignored. Otherwise the batch is flushed only when the texture really
    // changes.
    if (stage < 0 || stage >= kTextureStages || impl_->stages[stage] == texture) return;
    Flush();
    impl_->stages[stage] = texture;
}

// Triangles are added to the batch rather than drawn. The 16-bit indices become 32-bit indices
// offset by the vertices already gathered, so a batch may hold more than 65535 vertices.
void GfxDevice::DrawIndexed(uint32_t primitiveType, const GfxVertex* vertices, uint32_t vertexCount,
                            const uint16_t* indices, uint32_t indexCount) {
    // Fewer than 3 indices make no triangle.
    if (!vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    Impl& im = *impl_;
    const uint32_t base = static_cast<uint32_t>(im.batchVertices.size());
    // Triangles are gathered as a list; an index beyond the vertices, or a vertex whose position
    // is not a number (a point on the eye plane projects to infinity), drops its triangle.
    auto finite = [&](uint16_t i) {
        const GfxVertex& v = vertices[i];
        return std::isfinite(v.sx) && std::isfinite(v.sy) && std::isfinite(v.sz) && std::isfinite(v.rhw);
    };
    auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
        if (!finite(a) || !finite(b) || !finite(c)) return;
        im.batchIndices.push_back(base + a);
        im.batchIndices.push_back(base + b);
        im.batchIndices.push_back(base + c);
    };
    if (primitiveType == rs::kTriangleStrip) {
        for (uint32_t i = 0; i + 2 < indexCount; ++i) {
            // On odd steps the first two indices are swapped so that each triangle keeps the
            // winding of the first. Indices 0 1 2 3 give (0,1,2) and (2,1,3).
            if (i & 1) add(indices[i + 1], indices[i], indices[i + 2]);
            else add(indices[i], indices[i + 1], indices[i + 2]);
        }
    } else if (primitiveType == rs::kTriangleFan) {
        // All triangles share the first index: 0 1 2 3 give (0,1,2) and (0,2,3).
        for (uint32_t i = 1; i + 1 < indexCount; ++i) add(indices[0], indices[i], indices[i + 1]);
    } else if (primitiveType == rs::kTriangleList) {
        // One or two indices left over at the end are ignored.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) add(indices[i], indices[i + 1], indices[i + 2]);
    } else {
        return;  // points and lines are not used by the game
    }
    // The whole vertex array is appended even when triangles were dropped, so base plus any kept
    // index still points at its vertex.
    im.batchVertices.insert(im.batchVertices.end(), vertices, vertices + vertexCount);
}

// Draws the gathered triangles in one call under the current state. Outside a frame the batch is
// thrown away. All GL state is set every time, because the clears, BlitToScreen and Present change
// it in between.
void GfxDevice::Flush() {
    Impl& im = *impl_;
    if (im.batchIndices.empty() || !drawing_) {
        im.batchVertices.clear();
        im.batchIndices.clear();
        return;
    }
    const uint32_t* s = im.states;
    glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    glViewport(0, 0, renderWidth_, renderHeight_);
    Scissor(im.clip, renderHeight_);
    glBindVertexArray(im.sceneVao);
    glBindBuffer(GL_ARRAY_BUFFER, im.sceneVbo);
    glBufferData(GL_ARRAY_BUFFER, im.batchVertices.size() * sizeof(GfxVertex), im.batchVertices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.sceneIbo);
    // 4 bytes for each 32-bit index.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, im.batchIndices.size() * 4, im.batchIndices.data(), GL_STREAM_DRAW);

    // Depth.
    if (s[rs::kZEnable]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(s[rs::kZFunc]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Depth is written only while the depth test is on as well.
    glDepthMask(s[rs::kZEnable] && s[rs::kZWriteEnable] ? GL_TRUE : GL_FALSE);
    // Culling by the winding seen on screen; the row flip keeps what is seen, so a triangle that
    // runs counter-clockwise on screen is counter-clockwise (front-facing) for GL too.
    if (s[rs::kCullMode] == rs::kCullCCW) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // kCullCCW drops triangles that run counter-clockwise on screen, which are GL's front
        // faces.
        glCullFace(GL_FRONT);
    } else if (s[rs::kCullMode] == rs::kCullCW) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // kCullCW drops the clockwise ones, GL's back faces.
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    // Blending.
    if (s[rs::kAlphaBlendEnable]) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(s[rs::kSrcBlend]), BlendFactor(s[rs::kDestBlend]));
    } else {
        glDisable(GL_BLEND);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Texture and the fragment emulation.
    GfxTexture* t = im.texture;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t ? t->name : 0);
    // No sampler is bound without a texture.
    glBindSampler(0, t ? im.Sampler() : 0);
    FragmentSwitches f;
    // Stages 1.. on texture units 1.., each sampled like stage 0.
    GLint stageUnits[kTextureStages - 1];
    for (int i = 1; i < kTextureStages; ++i) {
        GfxTexture* st = im.stages[i];
        stageUnits[i - 1] = i;
        f.stageOn[i - 1] = st ? 1 : 0;
        if (!st) continue;
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, st->name);
        glBindSampler(static_cast<GLuint>(i), im.Sampler());
    }
    glActiveTexture(GL_TEXTURE0);
    // Keying needs both the texture's own key and the render state.
    const bool keyed = t && t->keyed && s[rs::kColorKeyEnable];
    f.hasTex = t ? 1 : 0;
    f.texAlpha = t && t->hasAlpha ? 1 : 0;
    f.tBlend = static_cast<GLint>(s[rs::kTextureMapBlend]);
    f.perspective = s[rs::kTexturePerspective] ? 1 : 0;
    f.colourKey = keyed ? 1 : 0;
    f.alphaTest = s[rs::kAlphaTestEnable] ? 1 : 0;
    f.alphaFunc = static_cast<GLint>(s[rs::kAlphaFunc]);
    // fogMode stays 0 with fog off. Linear, exponential and squared modes are 2 to 4, and any
    // other table mode is 1.
    if (s[rs::kFogEnable]) {
        switch (s[rs::kFogTableMode]) {
        case rs::kFogLinear: f.fogMode = 2; break;
        case rs::kFogExp: f.fogMode = 3; break;
        case rs::kFogExp2: f.fogMode = 4; break;
        default: f.fogMode = 1; break;
        }
    }
    const SceneProgram& program = im.ProgramFor(f);
    const GLint* at = program.at;
    glUseProgram(program.name);
    // Set on whichever program was chosen. On a specialised one, the switch uniforms below have
    // location -1 and are ignored.
    glUniform1iv(at[kUStage], kTextureStages - 1, stageUnits);
    glUniform2f(at[kUTarget], static_cast<float>(renderWidth_), static_cast<float>(renderHeight_));
    glUniform1i(at[kUTex], 0);
    // Without keying, the key uniform keeps whatever it held before, which the shader does not use
    // when colourKey is 0.
    if (keyed)
        glUniform3f(at[kUKey], ((t->keyRgb >> 16) & 0xFF) / 255.0f, ((t->keyRgb >> 8) & 0xFF) / 255.0f,
                    (t->keyRgb & 0xFF) / 255.0f);
    // Only the low byte of the reference counts, passed as a float from 0 to 255.
    glUniform1f(at[kUAlphaRef], static_cast<float>(s[rs::kAlphaRef] & 0xFF));
    glUniform1f(at[kUFogStart], BitsToFloat(s[rs::kFogTableStart]));
    glUniform1f(at[kUFogEnd], BitsToFloat(s[rs::kFogTableEnd]));
    glUniform1f(at[kUFogDensity], BitsToFloat(s[rs::kFogTableDensity]));
    const uint32_t fc = s[rs::kFogColor];
    glUniform3f(at[kUFogColour], ((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f, (fc & 0xFF) / 255.0f);
    // The switches, for the general program.
    glUniform1i(at[kUHasTex], f.hasTex);
    glUniform1iv(at[kUStageOn], kTextureStages - 1, f.stageOn);
    glUniform1i(at[kUTexAlpha], f.texAlpha);
    glUniform1i(at[kUTBlend], f.tBlend);
    glUniform1i(at[kUPerspective], f.perspective);
    glUniform1i(at[kUColourKey], f.colourKey);
    glUniform1i(at[kUAlphaTest], f.alphaTest);
    glUniform1i(at[kUAlphaFunc], f.alphaFunc);
    glUniform1i(at[kUFogMode], f.fogMode);

    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(im.batchIndices.size()), GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
    im.batchVertices.clear();
    im.batchIndices.clear();
}

// Each level must hold at least width times height times 4 bytes. Otherwise no texture is made.
GfxTexture* GfxDevice::CreateTexture(const std::vector<GfxLevel>& levels, bool hasAlpha) {
    std::vector<GfxLevelView> views;
    views.reserve(levels.size());
    for (const GfxLevel& l : levels) {
        if (l.width <= 0 || l.height <= 0 || l.rgba.size() < static_cast<size_t>(l.width) * l.height * 4)
            return nullptr;
        views.push_back({l.width, l.height, l.rgba.data()});
    }
    return CreateTexture(views.data(), views.size(), hasAlpha);
}

namespace {

// True when every level is its larger level halved (sides rounded down, at least 1), as storage
// for a whole chain requires.
bool IsFullHalvingChain(const GfxLevelView* levels, size_t count) {
    // Counts the levels a full chain could have: from a longest side of 256 the halving goes 128,
    // 64, and so on down to 1, 9 levels. For 256 by 64, the next level after 4 by 1 is 2 by 1,
    // because a side below 1 stays 1.
    int maxSide = std::max(levels[0].width, levels[0].height);
    size_t possible = 1;
    while (maxSide > 1) maxSide /= 2, ++possible;
    if (count > possible) return false;
    for (size_t i = 1; i < count; ++i)
        if (levels[i].width != std::max(1, levels[i - 1].width / 2) ||
            levels[i].height != std::max(1, levels[i - 1].height / 2))
            return false;
    return true;
}

}  // namespace

GfxTexture* GfxDevice::CreateTexture(const GfxLevelView* levels, size_t count, bool hasAlpha) {
    if (!levels || count == 0) return nullptr;
    for (size_t i = 0; i < count; ++i)
        if (levels[i].width <= 0 || levels[i].height <= 0 || !levels[i].rgba) return nullptr;
    // Flushed because creating the texture rebinds GL_TEXTURE_2D on the active unit.
    Flush();
    auto* t = new GfxTexture;
    t->hasAlpha = hasAlpha;
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Storage for the chain covers exactly count levels.
    if (impl_->texStorage2D && IsFullHalvingChain(levels, count)) {
        // One allocation for the chain in the format the texels already have, then each level
        // copied into its place.
        impl_->texStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(count), GL_RGBA8, levels[0].width,
                            levels[0].height);
        for (size_t i = 0; i < count; ++i)
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, levels[i].width, levels[i].height, GL_RGBA,
                            GL_UNSIGNED_BYTE, levels[i].rgba);
    } else {
        // A chain whose sizes do not halve level by level is uploaded level by level.
        for (size_t i = 0; i < count; ++i)
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, levels[i].width, levels[i].height, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, levels[i].rgba);
    }
    // A chain that stops early must still be complete, or the texture would sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // For example, three levels from 256 give a largest level of 2, so 64 by 64 is the smallest
    // level sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(count - 1));
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void GfxDevice::DestroyTexture(GfxTexture* texture) {
    if (!texture) return;
    // The batch may still use this texture, so it is drawn first. Both bindings are then cleared,
    // so that Flush never binds a deleted name.
    Flush();
    if (impl_->texture == texture) impl_->texture = nullptr;
    for (GfxTexture*& st : impl_->stages)
        if (st == texture) st = nullptr;
    glDeleteTextures(1, &texture->name);
    delete texture;
}

void GfxDevice::SetColourKey(GfxTexture* texture, bool enabled, uint32_t rgb) {
    if (!texture) return;
    // Only the stage 0 texture causes a flush. The key keeps the low 24 bits, the colour without
    // alpha.
    if (texture == impl_->texture) Flush();
    texture->keyed = enabled;
    texture->keyRgb = rgb & 0xFFFFFF;
}

GfxSurface* GfxDevice::CreateSurface(int width, int height) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    auto* s = new GfxSurface;
    s->width = width;
    s->height = height;
    s->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    // A new surface is opaque black: colour bytes 0 and alpha 255. It gets no GL texture until its
    // first blit to the screen.
    for (size_t i = 3; i < s->pixels.size(); i += 4) s->pixels[i] = 255;
    return s;
}

void GfxDevice::DestroySurface(GfxSurface* surface) {
    if (!surface) return;
    if (surface->name) glDeleteTextures(1, &surface->name);
    delete surface;
}

int GfxDevice::SurfaceWidth(const GfxSurface* surface) { return surface ? surface->width : 0; }
int GfxDevice::SurfaceHeight(const GfxSurface* surface) { return surface ? surface->height : 0; }
uint8_t* GfxDevice::SurfacePixels(GfxSurface* surface) { return surface ? surface->pixels.data() : nullptr; }
// The next BlitToScreen uploads the pixels again.
void GfxDevice::SurfaceChanged(GfxSurface* surface) {
    if (surface) surface->dirty = true;
}

// Clips a rectangle to a surface; false when nothing remains.
static bool ClipRect(const GfxRect* in, int w, int h, GfxRect* out) {
    // A null rectangle means the whole surface. For example, {-5, -5, 10, 10} on an 8 by 8 surface
    // becomes {0, 0, 8, 8}.
    GfxRect r = in ? *in : GfxRect{0, 0, w, h};
    r.left = std::clamp(r.left, 0, w);
    r.right = std::clamp(r.right, 0, w);
    r.top = std::clamp(r.top, 0, h);
    r.bottom = std::clamp(r.bottom, 0, h);
    *out = r;
    return r.right > r.left && r.bottom > r.top;
}

// Copies in main memory by nearest neighbour, scaling the clipped source rectangle to the clipped
// destination rectangle.
void GfxDevice::BlitSurface(const GfxSurface* source, const GfxRect* sourceRect, GfxSurface* dest,
                            const GfxRect* destRect) {
    if (!source || !dest) return;
    GfxRect sr, dr;
    if (!ClipRect(sourceRect, source->width, source->height, &sr)) return;
    if (!ClipRect(destRect, dest->width, dest->height, &dr)) return;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    std::vector<uint8_t> copy;
    const uint8_t* src = source->pixels.data();
    if (source == dest) {  // overlapping copy on one surface: read from a snapshot
        copy = source->pixels;
        src = copy.data();
    }
    for (int y = 0; y < dh; ++y) {
        // For example, 100 source rows drawn into 50 take source row top + 2 for y = 1. The
        // product is formed in 64 bits.
        const int sy = sr.top + static_cast<int>((static_cast<int64_t>(y) * sh) / dh);
        for (int x = 0; x < dw; ++x) {
            const int sx = sr.left + static_cast<int>((static_cast<int64_t>(x) * sw) / dw);
            std::memcpy(&dest->pixels[(static_cast<size_t>(dr.top + y) * dest->width + dr.left + x) * 4],
                        &src[(static_cast<size_t>(sy) * source->width + sx) * 4], 4);
        }
    }
    dest->dirty = true;
}

// Draws a surface rectangle onto the render target, stretched to destRect, without depth, blending
// or clip. destRect is in render target pixels.
void GfxDevice::BlitToScreen(GfxSurface* source, const GfxRect* sourceRect, const GfxRect& destRect) {
    if (!source) return;
    GfxRect sr;
    if (!ClipRect(sourceRect, source->width, source->height, &sr)) return;
    if (destRect.right <= destRect.left || destRect.bottom <= destRect.top) return;
    Flush();
    if (!drawing_) return;  // the surface stays marked changed for the next frame drawn
    Impl& im = *impl_;
    // The texture is made on the first blit and marked for upload.
    if (!source->name) {
        glGenTextures(1, &source->name);
        source->dirty = true;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source->name);
    // Sampler 0, so the texture's own parameters apply rather than a scene sampler left on unit 0.
    glBindSampler(0, 0);
    if (source->dirty) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, source->width, source->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     source->pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        source->dirty = false;
    }
    const float W = static_cast<float>(renderWidth_), H = static_cast<float>(renderHeight_);
    // The destination in normalised coordinates, with rows flipped: on a 640 wide target, left 160
    // gives -0.5, and the top row gives +1.
    const float x0 = destRect.left / W * 2 - 1, x1 = destRect.right / W * 2 - 1;
    const float y0 = 1 - destRect.top / H * 2, y1 = 1 - destRect.bottom / H * 2;
    const float u0 = static_cast<float>(sr.left) / source->width, u1 = static_cast<float>(sr.right) / source->width;
    const float v0 = static_cast<float>(sr.top) / source->height, v1 = static_cast<float>(sr.bottom) / source->height;
    // Strip order: top left, top right, bottom left, bottom right.
    const float quad[] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1, x1, y1, u1, v1};
    glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    glViewport(0, 0, renderWidth_, renderHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(im.blitProgram);
    glUniform1i(glGetUniformLocation(im.blitProgram, "uTex"), 0);
    glBindVertexArray(im.blitVao);
    glBindBuffer(GL_ARRAY_BUFFER, im.blitVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    // The GL state changed here is set again by the next Flush.
    glBindVertexArray(0);
}

void GfxDevice::CopyBackBufferToSurface(GfxSurface* dest) {
    if (!dest) return;
    // ReadFrame gives rows top first, as a surface keeps them, so the frame can be scaled into
    // dest like any other surface.
    std::vector<uint8_t> frame = ReadFrame();
    GfxSurface whole;
    whole.width = renderWidth_;
    whole.height = renderHeight_;
    whole.pixels = std::move(frame);
    BlitSurface(&whole, nullptr, dest, nullptr);
}

// For example, a 1000 by 600 window showing a 640 by 480 frame first gets height 750, which is too
// tall. So the height becomes 600 and the width 800, and the result is {100, 0, 900, 600}.
GfxRect GfxDevice::PresentRect(int ww, int wh, int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return {0, 0, ww, wh};
    // The whole window's width when the frame's height then fits, else the whole height; the sizes
    // multiplied out in 64 bits so that no proportion is rounded before the division.
    int64_t w = ww, h = static_cast<int64_t>(ww) * frameHeight / frameWidth;
    if (h > wh) {
        h = wh;
        w = static_cast<int64_t>(wh) * frameWidth / frameHeight;
    }
    const int x = static_cast<int>((ww - w) / 2), y = static_cast<int>((wh - h) / 2);
    return {x, y, x + static_cast<int>(w), y + static_cast<int>(h)};
}

// Gives the window point as fractions of the shown frame, 0 to 1 across it, with values outside
// for points in the bars. In a 1000 by 600 window showing 640 by 480, x = 500 gives (500.5 - 100)
// / 800, about 0.5006.
void GfxDevice::FramePointFromWindow(int x, int y, float* fx, float* fy) const {
    const Impl& im = *impl_;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(im.window, &ww, &wh);
    SDL_GL_GetDrawableSize(im.window, &dw, &dh);
    // When any size is unknown, the render size stands for both, so window points map one to one.
    if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) ww = dw = renderWidth_, wh = dh = renderHeight_;
    // Window coordinates become drawable pixels (they differ on high-density screens), then the
    // place inside the rectangle the frame is shown in; the pixel's centre counts.
    const float px = (static_cast<float>(x) + 0.5f) * static_cast<float>(dw) / static_cast<float>(ww);
    const float py = (static_cast<float>(y) + 0.5f) * static_cast<float>(dh) / static_cast<float>(wh);
    const GfxRect r = im.keepAspect ? PresentRect(dw, dh, renderWidth_, renderHeight_) : GfxRect{0, 0, dw, dh};
    *fx = (px - static_cast<float>(r.left)) / static_cast<float>(std::max(r.right - r.left, 1));
    *fy = (py - static_cast<float>(r.top)) / static_cast<float>(std::max(r.bottom - r.top, 1));
}

// Flushes, brings the drawable to the window's size, clears the whole window black for the bars,
// scales the render target into the present rectangle and swaps. The render target is bound again
// afterwards, so later drawing goes to it.
void GfxDevice::Present() {
    Flush();
    if (!drawing_) return;
    Impl& im = *impl_;
    // A window resized since the last frame (a mode's size, a window manager's) is shown the frame at
    // the size its drawable has taken.
    int ww = 0, wh = 0;
    im.drawable->ForNextFrame(&ww, &wh);
    const GfxRect r = im.keepAspect ? PresentRect(ww, wh, renderWidth_, renderHeight_) : GfxRect{0, 0, ww, wh};
    const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both framebuffers count rows from the bottom, so the copy needs no flip.
    glBlitFramebuffer(0, 0, renderWidth_, renderHeight_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(im.window);
    glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
}

void GfxDevice::Finish() {
    Flush();
    // Waits until GL has carried out every command sent.
    glFinish();
}

std::vector<uint8_t> GfxDevice::ReadFrame() {
    Flush();
    const size_t row = static_cast<size_t>(renderWidth_) * 4;
    std::vector<uint8_t> bottomUp(row * renderHeight_), frame(row * renderHeight_);
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, renderWidth_, renderHeight_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < renderHeight_; ++y)
        std::memcpy(&frame[y * row], &bottomUp[(renderHeight_ - 1 - y) * row], row);
    return frame;
}

bool GfxDevice::ReadDepth(int x, int y, float* depth) {
    if (x < 0 || y < 0 || x >= renderWidth_ || y >= renderHeight_ || !depth) return false;
    Flush();
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The top-down y becomes GL's bottom-up row: with height 480, y = 0 reads row 479.
    glReadPixels(x, renderHeight_ - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    return true;
}

}  // namespace plat
