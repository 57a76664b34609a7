// Modal dialogs answered by scripts, the choosers, popups, message boxes and addresses, all headless
// (but for the program started to open an address).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/Modal.h"
#include "platform/sys/Env.h"
#include "platform/sys/Termination.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class ModalLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ClearScripts();
        ClearMessagesShown();
    }
    void TearDown() override { EXPECT_EQ(PendingScripts(), 0u) << "every scripted answer is used"; }
};

DialogTemplate AskName() {
    return {"Name",
            200,
            80,
            {{ControlKind::Edit, 1000, ""},
             {ControlKind::Button, kIdOk, "OK"},
             {ControlKind::Button, kIdCancel, "Cancel"}}};
}

// A dialog that refuses an empty name and answers OK with the name otherwise.
DialogProc NameProc(std::string& out, int& refusals) {
    return [&out, &refusals](Dialog& d, uint32_t msg, uintptr_t w, intptr_t param) -> intptr_t {
        if (msg == WM_INITDIALOG) {
            d.SetText(1000, reinterpret_cast<const char*>(param));
            return 1;
        }
        if (msg != WM_COMMAND) return 0;
        if (LowWord(w) == kIdOk) {
            if (d.Text(1000).empty()) {
                ++refusals;
                ShowMessageBox("Type a name", "Name", MB_OK);
                return 1;
            }
            out = d.Text(1000);
            d.End(kIdOk);
        } else if (LowWord(w) == kIdCancel) {
            d.End(kIdCancel);
        }
        return 1;
    };
}

TEST_F(ModalLayer, ScriptAnswersAModalDialogByControlId) {
    std::string name;
    int refusals = 0;
    ScriptNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Text(1000), "preset");
        d.UserType(1000, "");
        d.UserClick(kIdOk);  // refused: stays open
        EXPECT_FALSE(d.Ended());
        d.UserType(1000, "track01");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(RunModal(AskName(), NameProc(name, refusals), reinterpret_cast<intptr_t>("preset")), kIdOk);
    EXPECT_EQ(name, "track01");
    EXPECT_EQ(refusals, 1);
    ASSERT_EQ(MessagesShown().size(), 1u);
    EXPECT_EQ(MessagesShown()[0].text, "Type a name");
}

TEST_F(ModalLayer, WithoutScriptHeadlessDialogsAreCancelled) {
    std::string name;
    int refusals = 0;
    EXPECT_TRUE(ModalHeadless());
    EXPECT_EQ(RunModal(AskName(), NameProc(name, refusals), reinterpret_cast<intptr_t>("x")), kIdCancel);
    EXPECT_EQ(name, "");
}

TEST_F(ModalLayer, ADialogEndingInInitialisationNeedsNoAnswer) {
    const intptr_t r = RunModal({"t", 1, 1, {}}, [](Dialog& d, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == WM_INITDIALOG) d.End(42);
        return 1;
    });
    EXPECT_EQ(r, 42);
}

TEST_F(ModalLayer, MessageBoxesTakeScriptedAnswersThenTheirDefault) {
    ScriptNextMessageBox(IDNO);
    EXPECT_EQ(ShowMessageBox("Erase ?", "Q", MB_YESNO), IDNO);
    EXPECT_EQ(ShowMessageBox("Erase ?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO) << "headless: the default button";
    EXPECT_EQ(ShowMessageBox("Sure ?", "Q", MB_OKCANCEL), IDOK);
    ASSERT_EQ(MessagesShown().size(), 3u);
    EXPECT_EQ(MessagesShown()[2].caption, "Q");
    EXPECT_EQ(MessagesShown()[2].answer, IDOK);
}

// A box the system cannot show goes to the front end's runner as a dialog: a button per answer in the
// box's order, the default one marked for Enter; a click answers with its button, closing refuses.
TEST_F(ModalLayer, TheRunnerShowsABoxAsADialogOfItsButtons) {
    struct Case {
        uint32_t flags;
        std::vector<int> buttons;
        int enter, close;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | MB_DISCARDS_WORK, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
    };
    std::function<void(Dialog&)> act;
    SetModalRunner([&act](Dialog& d) { act(d); });
    const MessageBoxWindow window = SetMessageBoxWindow(nullptr);
    ASSERT_TRUE(window) << "installed with the runner";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const MessageBoxCall call{"Are you sure you want to flatten\nthe landscape ?", "Warning", c.flags};
        std::vector<int> ids;
        int defaults = 0;
        act = [&](Dialog& d) {
            EXPECT_EQ(d.Title(), "Warning");
            for (const Control& control : d.Controls()) {
                if (control.tmpl.kind == ControlKind::Static) {
                    EXPECT_EQ(control.text, call.text);
                }
                if (control.tmpl.kind != ControlKind::Button) continue;
                ids.push_back(control.tmpl.id);
                if (control.tmpl.style & kStyleDefault) defaults += control.tmpl.id;
            }
            d.UserClick(c.buttons.back());
        };
        int answer = 0;
        EXPECT_TRUE(window(call, &answer));
        EXPECT_EQ(answer, c.buttons.back());
        EXPECT_EQ(ids, c.buttons);
        EXPECT_EQ(defaults, c.enter);
        act = [](Dialog& d) { d.UserEnter(); };
        EXPECT_TRUE(window(call, &answer));
        EXPECT_EQ(answer, c.enter);
        act = [](Dialog& d) { d.UserClose(); };
        EXPECT_TRUE(window(call, &answer));
        EXPECT_EQ(answer, c.close);
        act = [](Dialog&) {};  // a runner that gives up (the program is ending) leaves the box refused
        EXPECT_TRUE(window(call, &answer));
        EXPECT_EQ(answer, c.close);
    }
    EXPECT_EQ(PendingScripts(), 0u);
    SetModalRunner(nullptr);
    EXPECT_FALSE(SetMessageBoxWindow(nullptr)) << "gone with the runner";
}

TEST_F(ModalLayer, PopupsAnswerTheScriptedCommandOrNothing) {
    Menu menu;
    menu.Append(40023, "Move");
    ScriptNextPopup(40023);
    EXPECT_EQ(TrackPopup(menu), 40023);
    EXPECT_EQ(TrackPopup(menu), 0);
}

class Chooser : public ModalLayer {
protected:
    void SetUp() override {
        ModalLayer::SetUp();
        dir = fs::temp_directory_path() / ("dlg_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sub");
        for (const char* n : {"a.wld", "B.WLD", "c.bmp"}) std::ofstream(dir / n) << "x";
    }
    void TearDown() override {
        fs::remove_all(dir);
        ModalLayer::TearDown();
    }
    FileRequest Worlds() {
        FileRequest r;
        r.title = "Open world";
        r.filters = {{"Worlds (*.wld)", "*.WLD"}, {"All Files (*.*)", "*.*"}};
        r.folder = dir.string();
        return r;
    }
    fs::path dir;
};

TEST_F(Chooser, ScriptedFilesComeBackAbsoluteAndMustExistForOpen) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    ScriptNextFiles({"a.wld"});
    EXPECT_EQ(OpenFileChooser(Worlds()), std::vector<std::string>{(dir / "a.wld").string()});
    ScriptNextFiles({"missing.wld"});
    EXPECT_TRUE(OpenFileChooser(Worlds()).empty()) << "an open chooser gives only existing files";
    ScriptNextFiles({"new.wld"});
    EXPECT_EQ(SaveFileChooser(Worlds()), (dir / "new.wld").string());
    ScriptNextFiles({});
    EXPECT_EQ(SaveFileChooser(Worlds()), "");
    EXPECT_EQ(fs::current_path(), dir);
    fs::current_path(old);
    EXPECT_TRUE(OpenFileChooser(Worlds()).empty()) << "headless without a script: cancelled";
}

TEST_F(Chooser, TheBrowserDialogFiltersNavigatesAndChooses) {
    ScriptNextDialog([&](Dialog& d) {
        // Worlds in any letter case and folders, by name; the bitmap is filtered out.
        std::vector<std::string> shown;
        for (int i = 0; i < d.Count(chooser::kEntries); ++i) shown.push_back(d.ItemText(chooser::kEntries, i));
        EXPECT_EQ(shown, (std::vector<std::string>{"a.wld", "B.WLD", "[sub]"}));
        d.UserSelect(chooser::kFilter, 1);
        EXPECT_EQ(d.Count(chooser::kEntries), 4);
        d.UserSelect(chooser::kEntries, d.FindString(chooser::kEntries, "B.WLD"));
        EXPECT_EQ(d.Text(chooser::kFileName), "B.WLD");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(OpenFileChooser(Worlds()), std::vector<std::string>{(dir / "B.WLD").string()});

    // Several files in one go, and a name that does not exist keeps the dialog open with a message.
    FileRequest many = Worlds();
    many.multiple = true;
    ScriptNextDialog([&](Dialog& d) {
        d.UserType(chooser::kFileName, "nothere.wld");
        d.UserClick(kIdOk);
        EXPECT_FALSE(d.Ended());
        d.UserType(chooser::kFileName, "a.wld; B.WLD");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(OpenFileChooser(many), (std::vector<std::string>{(dir / "a.wld").string(), (dir / "B.WLD").string()}));
    EXPECT_EQ(MessagesShown().size(), 1u);

    // Save adds the default extension and asks before replacing.
    FileRequest save = Worlds();
    save.defaultExtension = "wld";
    save.promptOverwrite = true;
    ScriptNextMessageBox(IDNO);
    ScriptNextDialog([&](Dialog& d) {
        d.UserType(chooser::kFileName, "a");
        d.UserClick(kIdOk);
        EXPECT_FALSE(d.Ended()) << "No to the overwrite question keeps the dialog open";
        d.UserType(chooser::kFileName, "fresh");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(SaveFileChooser(save), (dir / "fresh.wld").string());
}

// An open finds a file whatever the letter case it is named in; a save writes the file under the name
// typed (its folders found whatever their case), which another file differing only in case does not
// stand for: it is neither asked about nor given back in its place.
TEST_F(Chooser, ASaveKeepsTheFileNameAsTyped) {
    ScriptNextFiles({(dir / "A.wld").string()});
    EXPECT_EQ(OpenFileChooser(Worlds()), std::vector<std::string>{(dir / "a.wld").string()});
    ScriptNextFiles({(dir / "A.wld").string()});
    EXPECT_EQ(SaveFileChooser(Worlds()), (dir / "A.wld").string());
    ScriptNextFiles({(dir / "SUB" / "New.wld").string()});
    EXPECT_EQ(SaveFileChooser(Worlds()), (dir / "sub" / "New.wld").string());

    FileRequest save = Worlds();
    save.promptOverwrite = true;
    ScriptNextDialog([&](Dialog& d) {
        d.UserType(chooser::kFileName, "b.wld");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(SaveFileChooser(save), (dir / "b.wld").string());
    EXPECT_TRUE(MessagesShown().empty()) << "B.WLD is not b.wld: nothing to ask";
    ScriptNextMessageBox(IDYES);
    ScriptNextDialog([&](Dialog& d) {
        d.UserType(chooser::kFileName, "B.WLD");
        d.UserClick(kIdOk);
    });
    EXPECT_EQ(SaveFileChooser(save), (dir / "B.WLD").string());
    EXPECT_EQ(MessagesShown().size(), 1u) << "asked before replacing B.WLD";
}

// A save's name meets the same checks whether it is typed and OK clicked or given by a script: the
// default extension is added in lower case, a file of another kind is refused with a box saying why
// (the typed dialog stays open for another name, a scripted answer is cancelled), and an existing file
// is replaced only after a yes to the question.
TEST_F(Chooser, AScriptedSaveNameMeetsWhatATypedOneMeets) {
    std::ofstream(dir / "notes.txt") << "the user's";
    std::ofstream(dir / "world.txt") << std::string("QVED\0\0\0\0", 8);
    FileRequest text = Worlds();
    text.title = "Export";
    text.defaultExtension = "TXT";
    text.promptOverwrite = true;
    text.replaceKind = "a text file";
    text.isReplaceKind = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return in.get() != 'Q';
    };
    struct Case {
        const char* name;     // scripted or typed
        int answer;           // the box's answer
        const char* message;  // what the box said, "" for no box
        const char* chosen;   // the file given back, "" for none
    };
    const Case cases[] = {
        {"notes", IDNO, "notes.txt already exists.\nDo you want to replace it?", ""},
        {"notes.txt", IDYES, "notes.txt already exists.\nDo you want to replace it?", "notes.txt"},
        {"world.txt", IDOK, "world.txt cannot be replaced: it is not a text file.", ""},
        {"fresh", IDOK, "", "fresh.txt"},
    };
    for (const bool typed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : " scripted"));
            ClearMessagesShown();
            ScriptNextMessageBox(c.answer);
            if (typed) {
                ScriptNextDialog([&](Dialog& d) {
                    d.UserType(chooser::kFileName, c.name);
                    d.UserClick(kIdOk);
                    EXPECT_EQ(d.Ended(), *c.chosen != 0) << "refused or No: the dialog stays open";
                });
            } else {
                ScriptNextFiles({(dir / c.name).string()});
            }
            const std::string chosen = SaveFileChooser(text);
            EXPECT_EQ(chosen, *c.chosen ? (dir / c.chosen).string() : std::string());
            ASSERT_EQ(MessagesShown().size(), *c.message ? 1u : 0u);
            if (*c.message) {
                const std::string shown = typed ? c.message : (dir / c.message).string();
                EXPECT_EQ(MessagesShown()[0].text, shown);
                EXPECT_EQ(MessagesShown()[0].caption, "Export");
            }
            ClearScripts();
        }
    }
}

TEST_F(Chooser, ColourChooserScriptAndDialog) {
    uint32_t custom[16] = {};
    uint32_t colour = 0x000000FF;
    ScriptNextColour(0x00123456);
    EXPECT_TRUE(ChooseColour(colour, custom));
    EXPECT_EQ(colour, 0x00123456u);
    ScriptNextColour(-1);
    EXPECT_FALSE(ChooseColour(colour, custom));
    EXPECT_EQ(colour, 0x00123456u);

    custom[3] = 0x00AABBCC;
    ScriptNextDialog([](Dialog& d) {
        EXPECT_EQ(d.Position(chooser::kRed), 0x56);
        EXPECT_EQ(d.Colour(chooser::kCustomFirst + 3), 0x00AABBCCu);
        d.UserMoveTrackbar(chooser::kGreen, 0x80);
        d.UserClick(140);  // add to the custom colours: slot 0
        d.UserClick(chooser::kCustomFirst + 3);
        EXPECT_EQ(d.Colour(chooser::kSwatch), 0x00AABBCCu);
        d.UserMoveTrackbar(chooser::kBlue, 0x01);
        d.UserClick(kIdOk);
    });
    EXPECT_TRUE(ChooseColour(colour, custom));
    EXPECT_EQ(colour, 0x0001BBCCu);
    EXPECT_EQ(custom[0], 0x00128056u) << "the custom colours come back to the caller";
    EXPECT_EQ(custom[3], 0x00AABBCCu);
}

TEST_F(ModalLayer, AddressesArePrintedHeadless) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(OpenAddress("https://example.org/help"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open https://example.org/help\n");
}

// The program that opens an address (xdg-open, started away from the program's threads) takes the
// signals to end as any program does, though every thread of the program leaves them to its watchdog:
// a closed terminal or a SIGTERM still ends it. A stand-in xdg-open writes what it holds back.
TEST(OpenAddressDeathTest, TheProgramStartedHoldsNoSignalToEndBack) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("open_address_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path blocked = folder / "blocked.txt";
    {
        std::ofstream script(folder / "xdg-open");
        script << "#!/bin/bash\nsed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status > '" << blocked.string() << "'\n";
    }
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    EXPECT_EXIT(
        {
            setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
            setenv("GRAVELON_HEADLESS", "0", 1);
            unsetenv("SDL_VIDEODRIVER");
            ReloadEnv();
            InstallTermination("opening", std::chrono::seconds(60));
            std::_Exit(OpenAddress("https://example.org/help") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(blocked);
    std::string mask;
    ASSERT_TRUE(std::getline(in, mask)) << "xdg-open did not run";
    // Bash itself holds back SIGCHLD while it runs the line; the signals to end it holds back none of.
    const uint64_t ending = (uint64_t{1} << (SIGHUP - 1)) | (uint64_t{1} << (SIGINT - 1)) | (uint64_t{1} << (SIGTERM - 1));
    EXPECT_EQ(std::stoull(mask, nullptr, 16) & ending, 0u) << mask;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace plat
