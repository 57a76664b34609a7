#pragma once
// Message boxes with the flag and result values the game's code is written against. On a screen a box
// is shown by SDL, or, when SDL cannot show it there (no X core fonts, no zenity), in the program's own
// window through the function the program installs (SetMessageBoxWindow); each box shown puts a line
// "box CAPTION: TEXT" in the event log. A box shown nowhere prints "caption: text" to standard error
// and is answered by BoxAnswer: headless runs (GRAVELON_HEADLESS=1, SDL's offscreen driver, no display)
// take the default button, so nothing ever waits for a person, while on a screen a question before
// discarding the user's work is refused rather than taken as consent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Button sets (low four bits).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button (the first unless one of these is given).
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
// Modality and placement: accepted, no effect (every box here is modal to the program).
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;
// Our own: the box asks before discarding or deleting the user's work (flatten, erase, delete, discard
// changes, replace a file). Asked on a screen where no one can see it, it is answered so that nothing
// is discarded.
constexpr uint32_t MB_DISCARDS_WORK = 0x01000000;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box and returns the button chosen (the default button when no one can answer).
int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

// The button a box with these flags takes when nobody answers: the first of its set, or the one
// MB_DEFBUTTON2/3 names.
int DefaultButton(uint32_t flags);

// A box's buttons in the order it shows them: the answer each gives and its label.
struct BoxButton {
    int answer;
    const char* label;
};
std::vector<BoxButton> BoxButtons(uint32_t flags);

// The button that refuses: Cancel, No or Abort, whichever the set has (OK for a box of OK alone). A box
// closed without a choice gives it.
int RefusingButton(uint32_t flags);

// Where a box went: shown to someone, printed on a screen where it could not be shown, or printed in a
// run no one watches.
enum class BoxReach { Shown, Printed, Headless };

// The answer of a box: the button chosen when it was shown; printed, the default button, except that a
// question before discarding work (MB_DISCARDS_WORK) is refused; headless, always the default button.
int BoxAnswer(uint32_t flags, BoxReach reach, int chosen);

// A box as the hook sees it.
struct MessageBoxCall {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};

// Replaces every box with a call of the hook, whose return value is the button chosen. Tests capture
// boxes this way and answer them. An empty hook restores normal boxes. Returns the previous hook.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The program's own window as the place of a box SDL could not show: true with the button chosen in
// *answer when it showed the box. Not asked headless, nor with GRAVELON_BOX_WINDOW=0. Returns the
// previous function; an empty one leaves such boxes printed.
using MessageBoxWindow = std::function<bool(const MessageBoxCall&, int* answer)>;
MessageBoxWindow SetMessageBoxWindow(MessageBoxWindow window);

// The text as a box shows it: UTF-8, an 8-bit (Windows-1252) text converted to its letters.
std::string ReadableBoxText(const std::string& text);

// The lines of the system's box are as wide as their text: a line of more than this many characters
// (a path in an error) would make the box wider than a 640 x 480 screen, its edges off the screen.
constexpr size_t kBoxLineCharacters = 64;

// A UTF-8 text with every line of more than `characters` characters broken into lines of at most that
// many: after its last blank within them (the blank dropped), else after its last slash, else there.
std::string WrapBoxText(const std::string& text, size_t characters = kBoxLineCharacters);

}  // namespace plat
