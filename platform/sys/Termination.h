#pragma once
// Ending on SIGTERM, SIGINT or SIGHUP (the terminal closed; left ignored when the program was started
// ignoring it, as under nohup). The signal only notes the request; the program's loops (its frames, its
// modal dialogs) look at it and end in order, and every dialog, chooser and box opened meanwhile is
// answered at once as cancelled, so nothing is saved that the user did not ask for. A program that does
// not get back to look within the grace time (it is inside a long operation) is ended by a watchdog,
// which says so on standard error and in the event log (with the time it let pass since the signal); a
// second signal (other than a repeated hang-up) ends it at once. Both ways out give the exit code 128 +
// the first signal's number. Signals that come together count in the system's order, the lowest number
// first: a hang-up and a SIGTERM sent back to back are a hang-up followed by a second signal.
#include <chrono>

namespace plat {

// Installs the handlers and starts the watchdog; `program` names the program in the watchdog's line.
// Call it once, before SDL starts (SDL then leaves SIGTERM and SIGINT to it) and before the program
// starts threads: the calling thread and every thread it starts later keep the signals blocked, and
// only the watchdog's thread takes them (so a test sends them with kill(getpid(), ...), not raise()).
// A child begun by fork takes them again; one begun by posix_spawn must be given an empty signal mask.
void InstallTermination(const char* program, std::chrono::milliseconds grace);

// True once a signal asked the program to end.
bool TerminationRequested();
// The exit code for an end asked by a signal: 128 + its number (0 when none came).
int TerminationExitCode();
// The time since the signal came (zero when none came). The grace time counts from there.
std::chrono::milliseconds TimeSinceTerminationRequest();

// While one lives, the program writes nothing that an end could cut short (it is starting up, and steps
// it cannot look between take long on a loaded machine): a signal then has `end` called at once on the
// watchdog's thread, which ends the program in order (it must not return), instead of waiting for the
// program to look. Once the destructor has returned, `end` is no longer called (an enclosing one's is
// again).
class EndAtOnceOnSignal {
public:
    explicit EndAtOnceOnSignal(void (*end)());
    ~EndAtOnceOnSignal();
    EndAtOnceOnSignal(const EndAtOnceOnSignal&) = delete;
    EndAtOnceOnSignal& operator=(const EndAtOnceOnSignal&) = delete;

private:
    void (*previous_)();  // the stretch this one lies inside, answered again once it is over
};

// While one lives, the watchdog does not end the program: a step that must be done whole or not at
// all (a saved file put in its place) is not cut, and its owner, who looks at the signal before and
// after it, ends the program itself (EndAfterSignal may be called while holding one), saying what the
// step left. The watchdog's grace runs on meanwhile; once it is over, the watchdog ends the program as
// soon as the hold is let go. One thread holds it at a time. A second signal still ends the program
// at once.
class HoldEnd {
public:
    HoldEnd();
    ~HoldEnd();
    HoldEnd(const HoldEnd&) = delete;
    HoldEnd& operator=(const HoldEnd&) = delete;
};

// Ends the program after a signal, once it has nothing left to write: notes "ended in order <ms> ms
// after the signal" in the event log, writes `line` (when given) on standard error and ends with 128 + the
// signal, without the exit handlers: the system takes back at once what taking down piece by piece would
// make whoever sent the signal wait for. The program's thread and the watchdog's (an EndAtOnceOnSignal's
// `end`) may both call it: the first ends the program, the other waits for that.
[[noreturn]] void EndAfterSignal(const char* line = nullptr);

// While one lives, a signal to end also ends the child processes that the thread which made it starts
// meanwhile. SDL shows its message box in a child process and waits for it: the box then goes away,
// the wait returns and the program ends in order instead of waiting for an answer (or the watchdog).
// Those children also end with that thread however the program ends (killed outright, a crash).
class ChildrenEndOnSignal {
public:
    ChildrenEndOnSignal();
    ~ChildrenEndOnSignal();
    ChildrenEndOnSignal(const ChildrenEndOnSignal&) = delete;
    ChildrenEndOnSignal& operator=(const ChildrenEndOnSignal&) = delete;
};

}  // namespace plat
