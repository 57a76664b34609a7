#include "platform/sys/Winprintf.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/bytes/Windows1252.h"

namespace plat {
namespace {
std::mutex g_quitMutex;
std::function<void()> g_quitHandler;
// Set before main by the box library, when the program has it; a plain pointer, so that it is already
// null when any constructor may set it.
std::atomic<WinprintfBoxFn> g_box{nullptr};
}  // namespace

void SetWinprintfBox(WinprintfBoxFn box) { g_box.store(box); }

std::function<void()> SetQuitHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(g_quitMutex);
    std::function<void()> previous = std::move(g_quitHandler);
    g_quitHandler = std::move(handler);
    return previous;
}

void RequestProgramQuit() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(g_quitMutex);
        handler = g_quitHandler;
    }
    if (handler) {
        handler();
        return;
    }
    std::exit(0);
}

}  // namespace plat

void Winprintf(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);

    if (const plat::WinprintfBoxFn box = plat::g_box.load()) {
        if (!box(text)) plat::RequestProgramQuit();
        return;
    }
    // No box in this program (a command-line tool): the text goes to standard error and the program goes on.
    // Its lines come out as a box would show them (8-bit letters as UTF-8), without a second line end.
    std::string line = plat::IsValidUtf8(text) ? text : plat::Windows1252ToUtf8(text);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "Winprintf: %s\n", line.c_str());
    std::fflush(stderr);
}
