/*
 * Checks the shared plug-in helpers against the platform's scripted dialogs and its record of
 * message boxes. It covers filters, typed floats, cancelled and chosen paths, and the rule that a
 * save replaces only a file of its kind. It also covers whole-file writes with their failure
 * messages, the cut in Winprintf, and toolbar pictures. Each fixture test starts with no scripted
 * answers and no recorded boxes, and works in a per-process temporary folder that is removed
 * afterwards. Answers are queued before the call that takes them: ScriptNextFiles answers a
 * chooser, ScriptNextMessageBox answers a question, and ScriptNextDialog drives a dialog by typing
 * and clicking.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dialogs/Bitmap.h"
#include "plugins/shared/PluginHelpers.h"

namespace qv::shared {
namespace {

namespace fs = std::filesystem;

class Helpers : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ClearScripts();
        plat::ClearMessagesShown();
        // The process id keeps parallel runs of the binary from sharing one folder.
        dir = fs::temp_directory_path() / ("helpers_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Helpers, FilterListsTheExtensionFirstThenAllFiles) {
    const auto f = ExtensionFilters("TXT");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].display, "TXT Files (*.TXT)");
    EXPECT_EQ(f[0].pattern, "*.TXT");
    EXPECT_EQ(f[1].display, "All Files (*.*)");
    EXPECT_EQ(f[1].pattern, "*.*");
    EXPECT_EQ(ExtensionFilters(".bmp")[0].pattern, "*.bmp");
    EXPECT_EQ(ExtensionFilters("ABCDEFGHIJKLMNOP")[0].pattern, "*.ABCDEFGHIJK") << "at most 11 characters";
}

TEST_F(Helpers, TypedNumbersAreTakenOnlyWithinAFloatsRange) {
    // One edit field, id 7, in a panel titled "Panel", so that a refusal can be checked for its
    // caption.
    plat::Dialog d({"Panel", 100, 40, {{plat::ControlKind::Edit, 7, ""}}}, nullptr);
    struct Case {
        const char* text;
        bool taken;
        float value;
        bool refusedAloud;  // "Not a number: ..." in a message box
    } cases[] = {{"2.5", true, 2.5f, false},      {"-3e38", true, -3e38f, false}, {"-", false, 0, false},
                 {"1e", false, 0, false},         {"", false, 0, false},          {"1e39", false, 0, true},
                 {"-1e39", false, 0, true},       {"1e400", false, 0, true},      {" +4e38 ", false, 0, true}};
    // value starts at 7 each round so a refusal can be seen to leave it. -3e38 lies inside a
    // float's range and is taken; 1e39 and -1e39 fit a double but not a float; 1e400 overflows
    // even a double; "-", "1e" and "" are unfinished and refused silently.
    for (const Case& c : cases) {
        plat::ClearMessagesShown();
        d.SetText(7, c.text);
        float value = 7.0f;
        EXPECT_EQ(TypedFloat(d, 7, &value), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : 7.0f) << c.text << ": a refused number leaves the value";
        // ASSERT ends the round before an empty list of boxes could be indexed.
        ASSERT_EQ(plat::MessagesShown().size(), c.refusedAloud ? 1u : 0u) << c.text;
        if (c.refusedAloud) {
            EXPECT_EQ(plat::MessagesShown()[0].text, std::string("Not a number: ") + c.text);
            EXPECT_EQ(plat::MessagesShown()[0].caption, "Panel");
        }
    }
}

TEST_F(Helpers, CancelledDialogsReturnNull) {
    // An empty scripted answer stands for the user cancelling.
    plat::ScriptNextFiles({});
    EXPECT_EQ(SaveFileDialog(nullptr, "TXT"), nullptr);
    plat::ScriptNextFiles({});
    EXPECT_EQ(OpenFileDialog(nullptr, "TXT"), nullptr);
    // The third call has no answer queued, and with nobody to answer it the chooser gives null as
    // well.
    EXPECT_EQ(OpenFileDialog(nullptr, "TXT"), nullptr) << "headless without an answer: cancelled";
}

TEST_F(Helpers, ChosenPathsComeBackAsNewCopies) {
    // The file must exist, because an open request demands an existing file.
    std::ofstream(dir / "track.txt") << "x";
    plat::ScriptNextFiles({(dir / "track.txt").string()});
    char* opened = OpenFileDialog(nullptr, "TXT");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::string(opened), (dir / "track.txt").string());
    std::free(opened);

    // The save dialog adds the extension to a typed name and asks before replacing.
    plat::ScriptNextMessageBox(plat::IDYES);
    plat::ScriptNextDialog([&](plat::Dialog& d) {
        // The name is typed without an extension; the chooser adds ".txt", which makes it the
        // existing file.
        d.UserType(plat::chooser::kFileName, (dir / "track").string());
        d.UserClick(plat::kIdOk);
    });
    char* saved = SaveFileDialog(nullptr, "txt");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::string(saved), (dir / "track.txt").string());
    std::free(saved);
    // Exactly one box, the replace question.
    ASSERT_EQ(plat::MessagesShown().size(), 1u) << "asked before replacing track.txt";
}

// A dump ("TXT") replaces only a text file, a palette ("act") only a palette: a world, a picture or a
// file of the other kind is refused with a box saying why and nothing is chosen, even before the
// question; a file of the kind is replaced after a yes, and an empty file holds nothing to lose.
TEST_F(Helpers, ASaveReplacesOnlyAFileOfItsKind) {
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    // An explicit length keeps the embedded NULs; they make the world fail the text test, and it
    // starts with QVED.
    write("w.wld", std::string("QVED\x10\0\0\0HEAD", 12));
    write("notes.txt", "the user's notes\n");
    // Starts with QVED, yet its only low bytes are tab, CR and LF, so it still counts as text.
    write("dump.txt", "QVED\tis a word of a text\r\n");
    write("pic.bmp", std::string("BM\0\0", 4));
    // Exactly 768 bytes, a palette. long.act at 769 bytes is refused, and empty.act is expected to
    // get the question.
    write("colours.act", std::string(768, '\x07'));
    write("empty.act", "");
    write("long.act", std::string(769, '\x07'));
    // The control byte sits at offset 100, well inside the 4 KB that are examined.
    write("late.txt", std::string(100, 'a') + '\x01' + "words");  // a control byte past the first few
    // A link is judged by the file it names, which the save writes.
    fs::create_symlink("notes.txt", dir / "link.txt");
    fs::create_symlink("w.wld", dir / "world.act");
    // gone.txt names no existing file, and its refusal names the missing target rather than a
    // kind.
    fs::create_symlink("nowhere.txt", dir / "gone.txt");
    const std::string gone = " cannot be replaced: it is a link to nowhere.txt, which does not exist.";
    const struct {
        const char* extension;
        const char* file;
        const char* refusal;  // the box's text after the file's path, "" when the question is asked
    } cases[] = {
        {"TXT", "w.wld", " cannot be replaced: it is not a text file."},
        {"TXT", "pic.bmp", " cannot be replaced: it is not a text file."},
        {"TXT", "colours.act", " cannot be replaced: it is not a text file."},
        {"TXT", "notes.txt", ""},
        {"TXT", "dump.txt", ""},
        {"act", "w.wld", " cannot be replaced: it is not a palette."},
        {"act", "notes.txt", " cannot be replaced: it is not a palette."},
        {"act", "colours.act", ""},
        {"act", "empty.act", ""},
        {"act", "long.act", " cannot be replaced: it is not a palette."},
        {"TXT", "late.txt", " cannot be replaced: it is not a text file."},
        {"TXT", "link.txt", ""},
        {"act", "world.act", " cannot be replaced: it is not a palette."},
        {"TXT", "gone.txt", gone.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " over " + c.file);
        plat::ClearMessagesShown();
        const std::string path = (dir / c.file).string();
        // Each round answers the chooser with the path and queues a yes. A refusal asks no
        // question and so leaves the yes unused, which is why the scripts are cleared at the end
        // of every round.
        plat::ScriptNextFiles({path});
        plat::ScriptNextMessageBox(plat::IDYES);
        char* chosen = SaveFileDialog(nullptr, c.extension);
        // One box either way: the refusal, or the replace question.
        ASSERT_EQ(plat::MessagesShown().size(), 1u);
        if (*c.refusal) {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(plat::MessagesShown()[0].text, path + c.refusal);
        } else {
            // A null result becomes an empty string, so a failure is reported rather than
            // dereferenced.
            EXPECT_EQ(chosen ? std::string(chosen) : "", path);
            EXPECT_EQ(plat::MessagesShown()[0].text, path + " already exists.\nDo you want to replace it?");
        }
        std::free(chosen);
        plat::ClearScripts();
    }
}

// A plug-in's file (a dump, a palette) is replaced whole or not at all, through a link the file it names,
// and a failure says why: the box keeps its words, the cause follows.
TEST_F(Helpers, AWholeFileIsReplacedOrTheFailureNamesItsCause) {
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::ofstream(dir / "mine.txt") << "the user's";
    fs::create_symlink("mine.txt", dir / "link.txt");
    // Writing through the link replaces the target's contents, while the link itself stays a link.
    EXPECT_TRUE(WriteWholeFile((dir / "link.txt").string(), "dump", 4));
    EXPECT_EQ(read(dir / "mine.txt"), "dump") << "the file the link names is written";
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    // Success shows no box.
    EXPECT_TRUE(plat::MessagesShown().empty());

    fs::create_directories(dir / "folder.txt");
    std::ofstream(dir / "old.txt") << "old";
    // Three failures, each with the box and standard-error text it must produce: a parent folder
    // that does not exist, a path that is itself a folder, and a full disk, whose case checks only
    // the box.
    const struct {
        fs::path path;
        bool diskFull;   // the disk takes no more than a few bytes
        std::string box;  // the Winprintf box
        std::string err;  // what standard error says
    } cases[] = {
        {dir / "missing" / "a.txt", false, "Can't open " + (dir / "missing" / "a.txt").string() + "\n",
         (dir / "missing" / "a.txt").string() + ": No such file or directory\n"},
        {dir / "folder.txt", false, "Can't open " + (dir / "folder.txt").string() + "\n",
         (dir / "folder.txt").string() + ": is a folder, not a file\n"},
        {dir / "old.txt", true, "Can't write " + (dir / "old.txt").string() + ": File too large\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        plat::ClearMessagesShown();
        // A file size limit stands in for a full disk: the write fails part way with the system's reason.
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Under the limit, an oversized write raises SIGXFSZ, which by default ends the process.
        // Ignoring the signal turns the overrun into a failed write with EFBIG, "File too large",
        // and the old handler is put back afterwards.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        // 16 bytes against 4096 written, so the write fails part way.
        small.rlim_cur = 16;
        const std::string big(4096, 'x');
        ::testing::internal::CaptureStderr();
        // The limit is set only around the one call and restored before any assertion runs.
        if (c.diskFull) ::setrlimit(RLIMIT_FSIZE, &small);
        const bool written = WriteWholeFile(c.path.string(), big.data(), big.size());
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, oldHandler);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(written);
        ASSERT_EQ(plat::MessagesShown().size(), 1u);
        EXPECT_EQ(plat::MessagesShown()[0].text, c.box);
        EXPECT_EQ(plat::MessagesShown()[0].caption, "Winprintf");
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    // No failure touched the old file, the folder or the missing parent.
    EXPECT_EQ(read(dir / "old.txt"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // mine.txt, link.txt, folder.txt and old.txt make four entries, so no temporary file survived.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 4) << "no temporary file is left";
}

TEST_F(Helpers, WinprintfFormatsAndCutsLongTexts) {
    // Winprintf passes back the box's answer, IDOK here.
    EXPECT_EQ(Winprintf("%d bikes on %s", 8, "track01"), plat::IDOK);
    std::string longText(2000, 'a');
    Winprintf("%s", longText.c_str());
    const auto& shown = plat::MessagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "8 bikes on track01");
    EXPECT_EQ(shown[0].caption, "Winprintf");
    // The low four bits hold the button kind; the task-modal flag lies above them.
    EXPECT_EQ(shown[0].flags & 0xF, plat::MB_OK);
    // 2000 characters are cut to 1023, keeping one of the 1024 bytes for the terminator.
    EXPECT_EQ(shown[1].text.size(), 1023u);
}

TEST(ToolbarBitmaps, ColourAndMarkTellButtonsApart) {
    QvBitmap a = CreateToolbarBitmap(0x3060C0, 0), b = CreateToolbarBitmap(0x3060C0, 2);
    QvBitmap c = CreateToolbarBitmap(0xC06030, 0);
    ASSERT_TRUE(a && b && c);
    const auto* pa = reinterpret_cast<const plat::Bitmap*>(a);
    const auto* pb = reinterpret_cast<const plat::Bitmap*>(b);
    const auto* pc = reinterpret_cast<const plat::Bitmap*>(c);
    EXPECT_EQ(pa->width, 16);
    EXPECT_EQ(pa->height, 16);
    // (3, 3) lies inside the border, so it carries the fill colour at full alpha.
    EXPECT_EQ(pa->Pixel(3, 3), 0xFF3060C0u);
    EXPECT_EQ(pc->Pixel(3, 3), 0xFFC06030u);
    EXPECT_EQ(pa->Pixel(0, 0) >> 24, 0u) << "the edge is transparent";
    // The same colour with a different mark must give different pixels.
    EXPECT_NE(pa->rgba, pb->rgba) << "the marks differ";
    DeleteToolbarBitmap(a);
    DeleteToolbarBitmap(b);
    DeleteToolbarBitmap(c);
    // Deleting null is expected to do nothing.
    DeleteToolbarBitmap(nullptr);
}

}  // namespace
}  // namespace qv::shared
