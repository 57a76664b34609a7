#pragma once
// Starting SDL's video in one place for every program and box that opens a window.
//
// Left to itself, SDL falls back to its invisible offscreen driver when the display cannot be opened, and
// the program then runs unseen, waiting for a focus that never comes. Here a driver that shows nothing is
// used only when asked for (GRAVELON_HEADLESS, or SDL_VIDEODRIVER naming only such drivers); otherwise only
// the drivers that show a window are tried. An X server may refuse a connection opened right after another
// one closed, so a display that does not answer is tried again a few times over about a second before it
// counts as unreachable; that is then said in one line on standard error and every later start fails at once.
#include <string>

namespace plat {

// Starts (or, when it runs already, counts one more user of) SDL's video, as SDL_InitSubSystem does; pair
// it with SDL_QuitSubSystem(SDL_INIT_VIDEO). False, with the reason in `error`, when no display could be
// opened.
bool StartVideo(std::string* error = nullptr);

// The display a window would be shown on, for messages: DISPLAY, else WAYLAND_DISPLAY, else a note that
// neither names one.
std::string DisplayName();

// Names the program in the display's lines and makes a lost connection to the X server end it at once:
// "<program>: lost the display :1" on standard error and exit code 1. Nothing on the way out touches the
// dead connection (the library's own handler would run the exit handlers, which wait on it for ever).
// The same holds wherever the loss meets the program: a crash or an exit() of a library on the broken
// connection (LostDisplay.h), or a display shown on before that no longer answers when the video starts
// again. Takes effect when the video starts on X; call it before that.
void EndOnLostDisplay(const char* program);

// The exit code of a program whose display went away.
constexpr int kLostDisplayExitCode = 1;

}  // namespace plat
