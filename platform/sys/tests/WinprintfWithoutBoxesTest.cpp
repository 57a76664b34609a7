// A program without the display library (a command-line tool): Winprintf has no box to show, so it
// says its text on standard error, as a box's text would read, and the program goes on.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

#include "platform/sys/Winprintf.h"

namespace {

// True when a library whose name holds `part` is loaded in this program.
bool Loaded(const char* part) {
    struct Search {
        const char* part;
        bool found = false;
    } search{part};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->part)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(WinprintfWithoutBoxes, SaysTheTextOnStandardErrorAndGoesOn) {
    // This program is the one without boxes (its build links only the library without SDL).
    ASSERT_TRUE(Loaded("libplatform_sys.so"));
    ASSERT_FALSE(Loaded("libplatform_sys_display"));
    ASSERT_FALSE(Loaded("libSDL2"));
    // Cancel has nobody to choose it: the program must go on even with a quit handler set.
    bool quit = false;
    plat::SetQuitHandler([&quit] { quit = true; });
    testing::internal::CaptureStderr();
    Winprintf("File Integrity Lost\n");
    Winprintf("%s %d", "missing", 42);
    Winprintf("You have objects of type Cr\xeate");  // an 8-bit text, as a world's name may be
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Winprintf: File Integrity Lost\nWinprintf: missing 42\nWinprintf: You have objects of type Cr\xc3\xaate\n");
    EXPECT_FALSE(quit);
    plat::SetQuitHandler(nullptr);
}

}  // namespace
