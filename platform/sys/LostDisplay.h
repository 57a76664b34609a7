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
// connection), once what KeepOnLostDisplay names is kept. Safe in a signal handler when nothing is to
// be kept.
[[noreturn]] void EndForLostDisplay();

// What the program keeps of its own when the display goes away (its settings: what needs no display),
// done as it ends for the loss, on the thread that met it, before the line. Null: nothing. A crash that
// met the loss may have left a lock the keeping needs held: after a few seconds the program ends
// without it. A second loss met meanwhile (on another thread, or by the keeping) waits for that end.
void KeepOnLostDisplay(void (*keep)());

// True when the program holds a connection to the display's X server that the server has closed. Safe
// in a signal handler.
bool DisplayConnectionBroken();

// From now on a crash (SIGSEGV, SIGBUS, SIGABRT, SIGPIPE) or an exit() that meets a broken connection
// to the display ends the program through EndForLostDisplay. Once is enough; later calls do nothing.
void EndCrashesWithLostDisplay();

}  // namespace plat
