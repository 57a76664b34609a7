#pragma once
// A GL window whose size changed draws into a drawable of its old size until GL takes the new one: a
// frame drawn meanwhile for the new size lands shifted and cut in the window, and a click aimed at what
// it shows misses what the program hit-tests. Each frame asks for the drawable's size; when it has
// changed since the frame before, the window and its drawable are brought to it first.
struct SDL_Window;

namespace plat {

class DrawableSize {
public:
    // The size the window's drawable had when its context was made current on it.
    explicit DrawableSize(SDL_Window* window);

    // The drawable's size for the frame about to be drawn. After a change (seen by SDL or by the X
    // server): waits (a while at most) until the server holds the size SDL reports, then shows one
    // black frame, at whose buffer swap GL takes that size for the drawable. The window's context
    // must be current.
    void ForNextFrame(int* width, int* height);

private:
    SDL_Window* window_;
    int width_ = 0, height_ = 0;              // as SDL reported it at the last change
    int serverWidth_ = 0, serverHeight_ = 0;  // as the X server held it then
};

}  // namespace plat
