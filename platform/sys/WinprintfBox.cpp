// Winprintf's box: a program that has the display library shows Winprintf's texts in a box captioned
// "Winprintf" with OK and Cancel. Set as the library is loaded, before the program's first step.
#include <string>

#include "platform/sys/MessageBox.h"
#include "platform/sys/Winprintf.h"

namespace {

bool ShowWinprintfBox(const std::string& text) {
    return plat::MessageBox(text, "Winprintf", plat::MB_OKCANCEL) != plat::IDCANCEL;
}

[[maybe_unused]] const bool g_boxSet = (plat::SetWinprintfBox(ShowWinprintfBox), true);

}  // namespace
