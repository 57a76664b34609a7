#pragma once
// How a program that lost its X server ends: "<program>: lost the display :1" on standard error and exit
// code 1, whatever met the dead connection first. Xlib reports most losses to its error handler
// (VideoStart sets it), but not all: Mesa's GLX asks the server through XCB and reads a missing answer
// as a null pointer (SIGSEGV), a write to the dead socket raises SIGPIPE, an assertion of a library
// aborts, and a library's own error handler calls exit(). Those ends are caught here and, when the
// connection to the X server is found broken, turned into the line and exit code 1; any other crash
// or exit goes on as it would have.
namespace plat {

// Makes the line for `program` and `display` (the name shown), and notes where the X server named in
// DISPLAY is reached. Call it before any of the others.
void PrepareLostDisplayEnd(const char* program, const char* display);

// Writes the line and ends the program at once, without the exit handlers (which would touch the dead
// connection). Safe in a signal handler.
[[noreturn]] void EndForLostDisplay();

// True when the program holds a connection to the display's X server that the server has closed. Safe
// in a signal handler.
bool DisplayConnectionBroken();

// From now on a crash (SIGSEGV, SIGBUS, SIGABRT, SIGPIPE) or an exit() that meets a broken connection
// to the display ends the program through EndForLostDisplay. Once is enough; later calls do nothing.
void EndCrashesWithLostDisplay();

}  // namespace plat
