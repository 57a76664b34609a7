#pragma once
// How QV ends on a signal to end (SIGTERM, SIGINT, SIGHUP; platform/sys/Termination.h): in order, its last line
// saying truly whether the world was saved. Nothing is saved on the way out; a save under way when the
// signal came either is put in place whole, and the line says so, or is dropped, the file as it was.
#include <string>

namespace qv {

// Ends QV when a signal has asked it to: at once, and the world was not saved. The plug-ins, the world
// and the GL device are not taken down one by one: that takes longer than whoever asked the editor to
// end waits, and the system frees them all at once. QV looks between the steps of start-up and of a
// frame's drawing (the first frame compiles the shaders, which a loaded machine makes long), and
// between frames, so that only a long operation is left to the watchdog.
void EndIfSignalled();

// Ends QV after a save that a signal came during was put in place at `path`.
[[noreturn]] void EndAfterSave(const std::string& path);

}  // namespace qv
