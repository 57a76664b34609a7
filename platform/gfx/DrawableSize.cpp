#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/DrawableSize.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>

namespace plat {
namespace {

// The window's size as the X server holds it, asked through GLX (SDL's X11 driver): SDL reports the
// size it asked for before the server has carried the request out, and learns of a size a window
// manager gave only from the events it has not read yet. False where no GLX context is current.
bool ServerSize(int* width, int* height) {
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using QueryDrawable = void (*)(void* display, unsigned long drawable, int attribute, unsigned int* value);
    constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    // Looked up each time: the GL library is unloaded with the video system and may come back elsewhere.
    const auto display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    const auto drawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    const auto query = reinterpret_cast<QueryDrawable>(SDL_GL_GetProcAddress("glXQueryDrawable"));
    if (!display || !drawable || !query || !display() || !drawable()) return false;
    unsigned int w = 0, h = 0;
    query(display(), drawable(), kGlxWidth, &w);
    query(display(), drawable(), kGlxHeight, &h);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return w > 0 && h > 0;
}

}  // namespace

DrawableSize::DrawableSize(SDL_Window* window) : window_(window) {
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    serverWidth_ = width_, serverHeight_ = height_;
    ServerSize(&serverWidth_, &serverHeight_);
}

void DrawableSize::ForNextFrame(int* width, int* height) {
    int w = 0, h = 0, sw = 0, sh = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const bool asked = ServerSize(&sw, &sh);
    if (!asked) sw = w, sh = h;
    if (w != width_ || h != height_ || sw != serverWidth_ || sh != serverHeight_) {
        // Until SDL and the server agree (a while at most): the server's configure notice reaches SDL as
        // events, pumped meanwhile.
        const Uint64 deadline = SDL_GetTicks64() + 2000;
        while (asked && (sw != w || sh != h) && SDL_GetTicks64() < deadline) {
            SDL_Delay(5);
            SDL_PumpEvents();
            SDL_GL_GetDrawableSize(window_, &w, &h);
            if (!ServerSize(&sw, &sh)) break;
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
        width_ = w, height_ = h;
        serverWidth_ = sw, serverHeight_ = sh;
    }
    *width = width_;
    *height = height_;
}

}  // namespace plat
