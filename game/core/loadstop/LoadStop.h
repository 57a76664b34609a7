#pragma once
// The loaders of worlds, sounds and models look between their items whether the program is ending, so
// that a long load (a world on a loaded machine) does not hold up an end asked in its middle: they then
// leave the rest off, and their callers take back what was made. The game gives the question (a signal
// or the window closed); without one every load runs whole.
namespace kes {

using LoadStopQuery = bool (*)();

// Installs the question (null: none); returns the previous one.
LoadStopQuery SetLoadStop(LoadStopQuery query);

// True when the program is ending and a load should leave off.
bool LoadStopRequested();

}  // namespace kes
