/*
 * Shows a message box by trying, in order, a test hook, SDL's own box and the program's window
 * function, and otherwise prints it on standard error and answers from its flags. The hook and
 * window function sit behind one mutex and are copied out before use, so no box is shown while it
 * is held. ShowWithSdl reports whether the box was shown, failed on a real screen, or found no
 * screen. That result decides whether the window function is asked and whether a printed box
 * counts as Printed or Headless in BoxAnswer.
 */
#include "platform/sys/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/bytes/Windows1252.h"
#include "platform/sys/Env.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Termination.h"
#include "platform/sys/VideoStart.h"

namespace plat {
namespace {

// Guards both g_hook and g_window.
std::mutex g_hookMutex;
MessageBoxHook g_hook;
MessageBoxWindow g_window;

size_t DefaultIndex(uint32_t flags, size_t count) {
    // MB_DEFBUTTON2 (0x100) gives 1; MB_DEFBUTTON3 on an MB_OK box gives 2, which is not below a
    // count of 1, so the first button is used.
    size_t index = (flags >> 8) & 0xF;  // MB_DEFBUTTON1..3 -> 0..2
    return index < count ? index : 0;
}

// A real screen exists: the video driver is not one of SDL's display-less drivers.
bool HaveDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !InvisibleVideoDriverName(driver);
}

// Failed means a real screen was there but SDL could not show the box, or an end was requested;
// NoScreen means video did not start or its driver shows nothing.
enum class SdlBox { Shown, Failed, NoScreen };

SdlBox ShowWithSdl(const std::string& text, const std::string& caption, uint32_t flags, int* chosen) {
    // Reference-counted: a program that owns its own SDL video keeps it after the box.
    if (!StartVideo()) return SdlBox::NoScreen;
    SdlBox outcome = SdlBox::NoScreen;
    if (HaveDisplay()) {
        const std::vector<BoxButton> set = BoxButtons(flags);
        // For a box of OK alone both are IDOK, so its one button takes both the Return and the
        // Escape key.
        const int def = DefaultButton(flags), refusing = RefusingButton(flags);
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (const BoxButton& button : set) {
            SDL_MessageBoxButtonData b{};
            b.buttonid = button.answer;
            b.text = button.label;
            if (button.answer == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (button.answer == refusing) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back(b);
        }
        SDL_MessageBoxData data{};
        // Only the hand and exclamation icons change the kind; question, asterisk and none all
        // show as information.
        uint32_t icon = flags & 0xF0;
        data.flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                     : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
        // Only the message is wrapped; the title keeps its length.
        const std::string title = ReadableBoxText(caption), message = WrapBoxText(ReadableBoxText(text));
        data.title = title.c_str();
        data.message = message.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int button = 0;
        int status;
        {
            // SDL waits for a child process that shows the box; a signal to end takes the box away.
            ChildrenEndOnSignal watch;
            status = SDL_ShowMessageBox(&data, &button);
        }
        // A box that ended because an end was requested counts as Failed, and MessageBox then
        // neither asks the window nor takes the button.
        if (status == 0 && !TerminationRequested()) {
            outcome = SdlBox::Shown;
            // Closing the box without a button counts as the refusing button.
            *chosen = button > 0 ? button : refusing;
        } else {
            outcome = SdlBox::Failed;
        }
    }
    // Runs on every outcome once StartVideo succeeded, so the video started above is given back.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return outcome;
}

// The box's text on one line of the event log.
std::string OneLine(const std::string& text) {
    // "a\r\nb \n" becomes "a b  " and then "a b" once its trailing blanks are dropped.
    std::string line;
    for (char c : text)
        if (c != '\r') line += c == '\n' ? ' ' : c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

// Texts are shown as UTF-8. One that is not valid UTF-8 is an 8-bit text of the game, a world or a plug-in
// (Windows-1252: "Can't open Vall\xe9e.wld"), shown as its letters rather than as broken bytes.
std::string ReadableBoxText(const std::string& text) { return IsValidUtf8(text) ? text : Windows1252ToUtf8(text); }

std::string WrapBoxText(const std::string& text, size_t characters) {
    if (characters == 0) return text;
    std::string out;
    size_t start = 0;
    // Using <= lets an empty text, or one ending in a line feed, still pass once for its empty
    // last line; the loop ends at the break below.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // One line: pieces of at most `characters` characters, counted as UTF-8 sequences (a byte
        // that does not continue one begins a character).
        size_t from = start;
        for (;;) {
            size_t count = 0, cut = from, blank = std::string::npos, slash = std::string::npos;
            for (size_t i = from; i < end; ++i) {
                // Continuation bytes are not counted and cut is moved past them, so a character is
                // never split. With characters=5, "ab cdefgh" becomes "ab\ncdefg\nh".
                if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
                if (count == characters) {
                    // A blank right after a full piece ends it with exactly `characters`
                    // characters.
                    if (text[i] == ' ') blank = i;  // the line may end just before a blank
                    break;
                }
                ++count;
                if (text[i] == ' ') blank = i;
                if (text[i] == '/' || text[i] == '\\') slash = i;
                cut = i + 1;
                while (cut < end && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
            }
            if (cut >= end) {
                out.append(text, from, end - from);
                break;
            }
            // A blank at the piece's start would leave an empty line, so then the slash or the
            // hard cut is used.
            if (blank != std::string::npos && blank > from) {
                out.append(text, from, blank - from);
                from = blank + 1;
            } else {
                // The slash stays at the end of the line it closes.
                if (slash != std::string::npos) cut = slash + 1;
                out.append(text, from, cut - from);
                from = cut;
            }
            out += '\n';
        }
        if (end == text.size()) break;
        // The text's own line feeds are kept between its wrapped lines.
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::vector<BoxButton> BoxButtons(uint32_t flags) {
    // Only the low four bits count; the values 6 to 15 give OK alone.
    switch (flags & 0xF) {
        case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
        case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
        default: return {{IDOK, "OK"}};
    }
}

int DefaultButton(uint32_t flags) {
    const std::vector<BoxButton> set = BoxButtons(flags);
    return set[DefaultIndex(flags, set.size())].answer;
}

int RefusingButton(uint32_t flags) {
    switch (flags & 0xF) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL: return IDCANCEL;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDOK;
    }
}

int BoxAnswer(uint32_t flags, BoxReach reach, int chosen) {
    switch (reach) {
        case BoxReach::Shown: return chosen;
        // On a screen where the box could not be shown, a question before discarding work takes
        // its refusing button (Cancel, No or Abort), so nothing is discarded without a person.
        case BoxReach::Printed: return (flags & MB_DISCARDS_WORK) ? RefusingButton(flags) : DefaultButton(flags);
        case BoxReach::Headless: break;
    }
    return DefaultButton(flags);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // The old hook is moved out so that the caller can put it back later.
    MessageBoxHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

MessageBoxWindow SetMessageBoxWindow(MessageBoxWindow window) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    MessageBoxWindow previous = std::move(g_window);
    g_window = std::move(window);
    return previous;
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    // The hook is called without the lock, so it may itself set a hook or show a box without
    // blocking on the mutex.
    MessageBoxHook hook;
    MessageBoxWindow window;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
        window = g_window;
    }
    // A hooked box is neither logged nor printed.
    if (hook) return hook(MessageBoxCall{text, caption, flags});

    BoxReach reach = BoxReach::Headless;
    if (!Env().headless) {
        int chosen = 0;
        const SdlBox sdl = ShowWithSdl(text, caption, flags, &chosen);
        bool shown = sdl == SdlBox::Shown;
        // The window is asked only when SDL had a screen but failed.
        if (sdl == SdlBox::Failed && window && Env().boxWindow && !TerminationRequested())
            shown = window(MessageBoxCall{text, caption, flags}, &chosen);
        if (shown) {
            LogEvent("box " + OneLine(ReadableBoxText(caption)) + ": " + OneLine(ReadableBoxText(text)));
            return chosen;
        }
        // With no screen the box stays Headless and takes its default button, even one marked
        // MB_DISCARDS_WORK.
        if (sdl != SdlBox::NoScreen) reach = BoxReach::Printed;
    }
    // Printed unwrapped, as one line of caption and text.
    std::fprintf(stderr, "%s: %s\n", ReadableBoxText(caption).c_str(), ReadableBoxText(text).c_str());
    std::fflush(stderr);
    return BoxAnswer(flags, reach, 0);
}

}  // namespace plat
