#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/Env.h"
#include "platform/sys/MessageBox.h"
#include "platform/sys/Winprintf.h"

namespace {

using namespace plat;

// Captures every box and answers with a chosen button.
class BoxCapture {
public:
    explicit BoxCapture(int answer = IDOK) {
        previous_ = SetMessageBoxHook([this, answer](const MessageBoxCall& call) {
            calls.push_back(call);
            return answer;
        });
    }
    ~BoxCapture() { SetMessageBoxHook(previous_); }
    std::vector<MessageBoxCall> calls;

private:
    MessageBoxHook previous_;
};

TEST(MessageBox, DefaultButtonIsTheFirstUnlessNamed) {
    struct Case {
        uint32_t flags;
        int button;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 {MB_YESNO, IDYES},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_RETRYCANCEL, IDRETRY},
                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                 {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
                 {0xF, IDOK}};                       // unknown set: plain OK
    for (const Case& c : cases) EXPECT_EQ(DefaultButton(c.flags), c.button) << std::hex << c.flags;
}

// Who answers: the person the box was shown to; printed on a screen, the default button except that a
// question before discarding work is refused (a Winprintf box, whose Cancel ends the program, goes on);
// headless, always the default button, which the automated runs are written against.
TEST(MessageBox, TheAnswerFollowsWhereTheBoxWent) {
    struct Case {
        const char* box;
        uint32_t flags;
        int chosen, shown, printed, headless;
    } cases[] = {
        {"note", MB_OK | MB_ICONWARNING, IDOK, IDOK, IDOK, IDOK},
        {"Winprintf", MB_OKCANCEL, IDCANCEL, IDCANCEL, IDOK, IDOK},
        {"question, No by default", MB_YESNO | MB_DEFBUTTON2, IDYES, IDYES, IDNO, IDNO},
        {"flatten", MB_OKCANCEL | MB_DISCARDS_WORK, IDOK, IDOK, IDCANCEL, IDOK},
        {"flatten, Cancel chosen", MB_OKCANCEL | MB_DISCARDS_WORK, IDCANCEL, IDCANCEL, IDCANCEL, IDOK},
        {"erase", MB_OKCANCEL | MB_ICONWARNING | MB_DISCARDS_WORK, IDOK, IDOK, IDCANCEL, IDOK},
        {"delete objects", MB_YESNOCANCEL | MB_DISCARDS_WORK, IDNO, IDNO, IDCANCEL, IDYES},
        {"remove textures", MB_YESNO | MB_DISCARDS_WORK, IDYES, IDYES, IDNO, IDYES},
        {"replace a file", MB_YESNO | MB_DEFBUTTON2 | MB_DISCARDS_WORK, IDYES, IDYES, IDNO, IDNO},
        {"retry", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_DISCARDS_WORK, IDIGNORE, IDIGNORE, IDABORT, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(BoxAnswer(c.flags, BoxReach::Shown, c.chosen), c.shown);
        EXPECT_EQ(BoxAnswer(c.flags, BoxReach::Printed, c.chosen), c.printed);
        EXPECT_EQ(BoxAnswer(c.flags, BoxReach::Headless, c.chosen), c.headless);
    }
}

TEST(MessageBox, HeadlessPrintsCaptionAndTextAndTakesTheDefault) {
    testing::internal::CaptureStderr();
    int result = MessageBox("There's no available video card for the game.", "Kestrun",
                            MB_ICONEXCLAMATION | MB_OKCANCEL | MB_TASKMODAL);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(err, "Kestrun: There's no available video card for the game.\n");
}

TEST(MessageBox, AnEightBitTextIsShownAsItsLetters) {
    // A world's name in Windows-1252 comes out as UTF-8; a text that is UTF-8 already stays as it is.
    testing::internal::CaptureStderr();
    MessageBox("You have objects\nof type Cr\xeate", "Winprintf", MB_OK);
    MessageBox("Can't open For\xc3\xaat.wld", "Op\xe9ra", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Winprintf: You have objects\nof type Cr\xc3\xaate\nOp\xc3\xa9ra: Can't open For\xc3\xaat.wld\n");
}

// A line of the system's box too long for a small screen is broken, at a blank, else after a slash,
// else where it must; UTF-8 letters count as one and are never split; short lines stay as they are.
TEST(MessageBox, LongLinesAreBrokenForTheSystemsBox) {
    struct Case {
        const char* what;
        std::string text;
        size_t characters;
        std::string wrapped;
    } cases[] = {
        {"short lines stay", "Can't find any audio device.\nThe game won't play any sound.", 64,
         "Can't find any audio device.\nThe game won't play any sound."},
        {"at the last blank that keeps the line short enough", "one two three four", 9, "one two\nthree\nfour"},
        {"a line as long as allowed stays", "abcdefghi", 9, "abcdefghi"},
        {"a blank just after the limit", "abcdefghi jk", 9, "abcdefghi\njk"},
        {"a path: after its last slash", "/home/a/long/folder/x.wld", 12, "/home/a/\nlong/folder/\nx.wld"},
        {"no blank or slash: where it must", "abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        {"letters of two and three bytes count as one", "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC", 3,
         "\xC3\xA9\xC3\xA9\xC3\xA9\n\xE2\x82\xAC\xE2\x82\xAC"},
        {"each line on its own", "abcdef\nabcdefgh\n", 4, "abcd\nef\nabcd\nefgh\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapBoxText(c.text, c.characters), c.wrapped) << c.what;
    // The settings' error with its long path: every line short enough for a box on a 640 x 480 screen.
    const std::string error = std::string("The game's settings cannot be stored:\ncannot create the folder of the registry "
                                          "store /tmp/w76ui/game/Kestrun.dat/a_folder_whose_name_is_long_enough_to_"
                                          "make_a_long_line/registry.store: Not a directory");
    const std::string wrapped = WrapBoxText(error);
    size_t line = 0;
    for (char ch : wrapped + "\n") {
        if (ch == '\n') {
            EXPECT_LE(line, kBoxLineCharacters) << wrapped;
            line = 0;
        } else {
            ++line;
        }
    }
}

TEST(MessageBox, HookSeesEveryBoxAndAnswersIt) {
    BoxCapture capture(IDNO);
    EXPECT_EQ(MessageBox("Save?", "Save world", MB_YESNO), IDNO);
    ASSERT_EQ(capture.calls.size(), 1u);
    EXPECT_EQ(capture.calls[0].caption, "Save world");
    EXPECT_EQ(capture.calls[0].text, "Save?");
    EXPECT_EQ(capture.calls[0].flags, MB_YESNO);
}

// Without the headless switch but with no screen, the box still falls back to standard error, and a
// program that owns SDL video keeps it after the box.
TEST(MessageBox, NoDisplayFallsBackAndLeavesTheProgramsSdlAlone) {
    setenv("GRAVELON_HEADLESS", "0", 1);
    ReloadEnv();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testing::internal::CaptureStderr();
    int result = MessageBox("text", "caption", MB_OKCANCEL | MB_DEFBUTTON2);
    // Nobody could see a box there, and none is asked of the program's window: a question before
    // discarding work takes its default as in every headless run.
    int windowAsked = 0;
    MessageBoxWindow previous = SetMessageBoxWindow([&](const MessageBoxCall&, int*) { return ++windowAsked, false; });
    const int flatten = MessageBox("flatten ?", "caption", MB_OKCANCEL | MB_DISCARDS_WORK);
    SetMessageBoxWindow(previous);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(flatten, IDOK);
    EXPECT_EQ(windowAsked, 0);
    EXPECT_NE(err.find("caption: text\n"), std::string::npos);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_Quit();
    setenv("GRAVELON_HEADLESS", "1", 1);
    ReloadEnv();
}

TEST(Winprintf, FormatsAnyLengthIntoAWinprintfBox) {
    BoxCapture capture(IDOK);
    Winprintf("File Integrity Lost\n");
    std::string longName(5000, 'x');
    Winprintf("%s %d %s", "missing", 42, longName.c_str());
    ASSERT_EQ(capture.calls.size(), 2u);
    EXPECT_EQ(capture.calls[0].text, "File Integrity Lost\n");
    EXPECT_EQ(capture.calls[0].caption, "Winprintf");
    EXPECT_EQ(capture.calls[0].flags, MB_OKCANCEL);
    EXPECT_EQ(capture.calls[1].text, "missing 42 " + longName);
}

TEST(Winprintf, OkGoesOnAndCancelAsksTheQuitHandler) {
    int quits = 0;
    auto previous = SetQuitHandler([&] { ++quits; });
    {
        BoxCapture ok(IDOK);
        Winprintf("fine");
    }
    EXPECT_EQ(quits, 0);
    {
        BoxCapture cancel(IDCANCEL);
        Winprintf("stop");
    }
    EXPECT_EQ(quits, 1);
    SetQuitHandler(previous);
}

TEST(Winprintf, HeadlessTakesOkAndGoesOn) {
    int quits = 0;
    auto previous = SetQuitHandler([&] { ++quits; });
    testing::internal::CaptureStderr();
    Winprintf("value %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Winprintf: value 7\n");
    EXPECT_EQ(quits, 0);
    SetQuitHandler(previous);
}

TEST(WinprintfDeathTest, CancelWithoutHandlerExitsCleanly) {
    EXPECT_EXIT(
        {
            SetQuitHandler(nullptr);
            SetMessageBoxHook([](const MessageBoxCall&) { return IDCANCEL; });
            Winprintf("bye");
            std::abort();  // not reached
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
