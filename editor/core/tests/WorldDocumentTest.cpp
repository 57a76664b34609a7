#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "EditorFixture.h"
#include "platform/fs/FileReplace.h"
#include "platform/sys/Termination.h"
#include "platform/bytes/ByteIO.h"

namespace {

using qvtest::EditorFixture;

class WorldDocument : public EditorFixture {
protected:
    // A world with chunks from two plug-ins, each with a payload, textures, a mesh and a wave.
    void Populate() {
        qvtest::WriteFile(Path("rock.bmp"), qvtest::MakeBmp(16, 16, 8, 3));
        qvtest::WriteFile(Path("leaf.bmp"), qvtest::MakeBmp(4, 4, 24, 5));
        qvtest::WriteFile(Path("rock.jm5"),
                          qvtest::MakeJMesh5({{0, 1, 2, 0}, {3, 4, 5, 1}}, {{"rock.bmp", ""}, {"", ""}}, 6, 2));
        qvtest::WriteFile(Path("wind.wav"), qvtest::MakeWav(1, 8, 11025, 101));
        const std::string tex = Path("leaf.bmp"), mesh = Path("rock.jm5"), wave = Path("wind.wav");
        EXPECT_EQ(Send("AAAA", 0x7001, reinterpret_cast<qv::MsgArg>(tex.c_str())), 1);
        EXPECT_EQ(Send("AAAA", 0x7002, reinterpret_cast<qv::MsgArg>(mesh.c_str())), 1);
        EXPECT_EQ(Send("BBBB", 0x7003, reinterpret_cast<qv::MsgArg>(wave.c_str())), 1);
        Send("AAAA", 0x7004, 1000);
        Send("BBBB", 0x7004, 3);
    }
    std::vector<uint8_t> Head(const char* tag, uint32_t size) {
        plat::ByteWriter w;
        w.Bytes(tag, 4);
        w.U32(size);
        return w.Take();
    }
};

TEST_F(WorldDocument, EmptyWorldIsTheEditorChunksOnly) {
    Load({});
    ASSERT_EQ(editor->world.Save(Path("empty.wld")), 0);
    const auto bytes = qvtest::ReadFile(Path("empty.wld"));
    ASSERT_EQ(bytes.size(), 868u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QVED");
    EXPECT_EQ(plat::LoadU32(bytes.data() + 4), 860u);
    EXPECT_EQ(plat::LoadU32(bytes.data() + 12), 32u);
    EXPECT_EQ(plat::LoadF32(bytes.data() + 16 + 12), 1000.0f);
    EXPECT_EQ(plat::LoadF32(bytes.data() + 40), 0.05f);
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 52), "VWPR");
    EXPECT_EQ(plat::LoadU32(bytes.data() + 52), 720u);
    EXPECT_EQ(plat::LoadF32(bytes.data() + 56 + 4), -100.0f);
    EXPECT_EQ(std::string(bytes.begin() + 776, bytes.begin() + 780), "FOG ");
    EXPECT_EQ(plat::LoadU32(bytes.data() + 784 + 8), 0xFFE6D7u);
    EXPECT_EQ(editor->world.title, Path("empty.wld"));
}

TEST_F(WorldDocument, OpenThenSaveGivesTheSameBytes) {
    ASSERT_EQ(Load({"a_land", "b_objt"}), 2u);
    Populate();
    ASSERT_EQ(editor->world.Save(Path("first.wld")), 0);
    const auto first = qvtest::ReadFile(Path("first.wld"));
    EXPECT_EQ(std::string(first.begin() + 868, first.begin() + 872), "AAAA");
    EXPECT_EQ(editor->world.Image(), first) << "the image in memory is what a save writes";

    ASSERT_EQ(editor->world.Open(Path("first.wld")), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(editor->Host(0)->GetTextureCount(), 2);
    EXPECT_EQ(editor->Host(0)->GetMeshCount(), 1);
    EXPECT_EQ(editor->Host(0)->GetMesh(1)->frameCount, 2u);
    EXPECT_EQ(editor->Host(1)->GetWaveCount(), 1);
    EXPECT_EQ(editor->world.path, Path("first.wld"));
    ASSERT_EQ(editor->world.Save(Path("second.wld")), 0);
    EXPECT_EQ(qvtest::ReadFile(Path("second.wld")), first);
    EXPECT_NE(State(0).find("LoadChunk;"), std::string::npos);
    EXPECT_NE(State(0).find("msg:131073:0;"), std::string::npos);  // the texture broadcasts reached its port
}

// The viewports show their empty views only while the world is as a reset left it.
TEST_F(WorldDocument, UntouchedOnlyFromAResetUntilAChangeAnOpenOrASave) {
    ASSERT_EQ(Load({"a_land", "b_objt"}), 2u);
    editor->world.Reset(true, true);
    EXPECT_FALSE(editor->world.Untouched()) << "unknown without the kept bytes";
    editor->world.keepImages = true;
    editor->world.Reset(true, true);
    EXPECT_TRUE(editor->world.Untouched());
    EXPECT_TRUE(editor->world.Untouched()) << "asking changes nothing";
    // A change, even one taken back, makes it a world until the next reset.
    editor->world.fog.on = 1;
    EXPECT_FALSE(editor->world.Untouched());
    editor->world.fog.on = 0;
    EXPECT_FALSE(editor->world.Untouched());
    EXPECT_FALSE(editor->world.MaybeUntouched());
    editor->world.Reset(true, false);
    EXPECT_TRUE(editor->world.Untouched());
    // Saved or opened unchanged, it is a world too.
    ASSERT_EQ(editor->world.Save(Path("new.wld")), 0);
    EXPECT_FALSE(editor->world.MaybeUntouched());
    EXPECT_FALSE(editor->world.Untouched());
    editor->world.Reset(true, true);
    ASSERT_EQ(editor->world.Open(Path("new.wld")), 0);
    EXPECT_FALSE(editor->world.Untouched());
    // A failed open leaves a new world.
    ASSERT_NE(editor->world.Open(Path("missing.wld")), 0);
    EXPECT_TRUE(editor->world.Untouched());
}

TEST_F(WorldDocument, ForeignChunkRefusesTheWholeFile) {
    ASSERT_EQ(Load({"a_land", "b_objt"}), 2u);
    Populate();
    ASSERT_EQ(editor->world.Save(Path("w.wld")), 0);
    auto bytes = qvtest::ReadFile(Path("w.wld"));
    std::memcpy(bytes.data() + 868, "PASS", 4);  // a chunk no loaded plug-in owns
    qvtest::WriteFile(Path("locked.wld"), bytes);
    EXPECT_NE(editor->world.Open(Path("locked.wld")), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"Security Breach|You are not allowed to edit this file!!\n"}));
    EXPECT_TRUE(editor->world.path.empty());
    EXPECT_EQ(editor->world.title, "Untitled.wld");
    EXPECT_EQ(editor->Host(0)->GetTextureCount(), 0);
    EXPECT_EQ(editor->Host(1)->GetWaveCount(), 0);
}

TEST_F(WorldDocument, FailedSaveKeepsTheOldFileAndSaysSo) {
    ASSERT_EQ(Load({"a_land", "b_objt"}), 2u);
    Populate();
    ASSERT_EQ(editor->world.Save(Path("keep.wld")), 0);
    const auto before = qvtest::ReadFile(Path("keep.wld"));
    Send("AAAA", 0x7004, 50);
    const struct {
        const char* cause;
        int32_t sizeError;   // what the first plug-in adds to the size it reports
        bool diskFull;       // the disk takes no more than a few bytes
        const char* failure;  // how WriteFailure begins
    } cases[] = {
        {"the disk is full", 0, true, "File too large"},
        {"plug-in reports one byte more than it wrote", 1, false, "the chunk \"AAAA\": its plug-in reported"},
        {"plug-in reports one byte less than it wrote", -1, false, "the chunk \"AAAA\": its plug-in reported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        messages.clear();
        Send("AAAA", 0x7006, static_cast<qv::MsgArg>(c.sizeError));
        // A file size limit stands in for a full disk: the write fails part way with the system's reason.
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 512;
        if (c.diskFull) {
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const int32_t result = editor->world.Save(Path("keep.wld"));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, qv::Result(qv::kResultWriteFailed));
        EXPECT_EQ(messages, (std::vector<std::string>{"Save world|Write error ..."}));
        EXPECT_EQ(qvtest::ReadFile(Path("keep.wld")), before);
        EXPECT_EQ(editor->world.WriteFailure().rfind(c.failure, 0), 0u) << editor->world.WriteFailure();
        // The image made in memory fails the same way a save does, but for the file's own troubles.
        EXPECT_EQ(editor->world.Image().empty(), c.sizeError != 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_->path()), std::filesystem::directory_iterator{}),
                  6)
            << "the folder holds the plug-ins, the four files of the world and keep.wld, no temporary file";
    }
}

// A file, folder or link of the user's under a name that looks like a temporary one (as earlier
// versions named theirs) is left as it is, and the save works.
TEST_F(WorldDocument, TheUsersFilesUnderTemporaryLookingNamesAreLeftAlone) {
    namespace fs = std::filesystem;
    ASSERT_EQ(Load({"a_land"}), 1u);
    fs::create_directory(Path("w.wld.saving"));
    qvtest::WriteFile(Path("w.wld.saving") + "/inside", {1, 2, 3});
    qvtest::WriteFile(Path("x.wld.saving"), {4, 5, 6});
    qvtest::WriteFile(Path("mine.txt"), {7, 8, 9});
    fs::create_symlink(Path("mine.txt"), Path("y.wld.saving"));
    fs::create_symlink(Path("mine.txt"), Path("y.wld.tmp"));
    const auto inode = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t folder = inode(Path("w.wld.saving")), file = inode(Path("x.wld.saving")), mine = inode(Path("mine.txt"));
    for (const char* world : {"w.wld", "x.wld", "y.wld"}) ASSERT_EQ(editor->world.Save(Path(world)), 0) << world;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(qvtest::ReadFile(Path("w.wld.saving") + "/inside"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(qvtest::ReadFile(Path("x.wld.saving")), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(qvtest::ReadFile(Path("mine.txt")), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(inode(Path("w.wld.saving")), folder);
    EXPECT_EQ(inode(Path("x.wld.saving")), file);
    EXPECT_EQ(inode(Path("mine.txt")), mine);
    EXPECT_TRUE(fs::is_symlink(Path("y.wld.saving")));
    EXPECT_TRUE(fs::is_symlink(Path("y.wld.tmp")));
    EXPECT_EQ(qvtest::ReadFile(Path("y.wld")), qvtest::ReadFile(Path("x.wld")));
}

TEST_F(WorldDocument, MalformedFilesAreRefused) {
    ASSERT_EQ(Load({"a_land"}), 1u);
    auto world = [&](std::vector<std::vector<uint8_t>> parts, int32_t outerAdjust = 0) {
        std::vector<uint8_t> body;
        for (auto& p : parts) body.insert(body.end(), p.begin(), p.end());
        auto bytes = Head("QVED", static_cast<uint32_t>(body.size() + outerAdjust));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    std::vector<uint8_t> header = Head("QVED", 32);
    header.resize(40, 0);
    std::vector<uint8_t> shortHeader = Head("QVED", 31);
    shortHeader.resize(39, 0);
    std::vector<uint8_t> badPlugin = Head("AAAA", 4);
    badPlugin.resize(12, 0xFF);  // a payload size far beyond the chunk
    struct Row {
        const char* label;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"seven bytes", {'Q', 'V', 'E', 'D', 0, 0, 0}},
        {"wrong outer tag", Head("QVEX", 0)},
        {"outer size not length - 8", world({header}, 1)},
        {"chunk larger than what remains", world({header, Head("FOG ", 100)})},
        {"size that wraps", world({header, Head("FOG ", 0xFFFFFFF8)})},
        {"header chunk of 31 bytes", world({shortHeader})},
        {"chunk head cut short", world({header, {'F', 'O'}})},
        {"plug-in refuses its chunk", world({header, badPlugin})},
    };
    for (const Row& r : rows) {
        messages.clear();
        qvtest::WriteFile(Path("bad.wld"), r.bytes);
        EXPECT_NE(editor->world.Open(Path("bad.wld")), 0) << r.label;
        EXPECT_EQ(messages, (std::vector<std::string>{"Open Error|Wrong File ..."})) << r.label;
        EXPECT_TRUE(editor->world.path.empty()) << r.label;
    }
    messages.clear();
    EXPECT_NE(editor->world.Open(Path("missing.wld")), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"Open Error|Wrong File ..."}));
}

TEST_F(WorldDocument, PluginLoadRefusedResetsWithoutABox) {
    ASSERT_EQ(Load({"a_land"}), 1u);
    ASSERT_EQ(editor->world.Save(Path("w.wld")), 0);
    Send("AAAA", 0x7005, 0);
    EXPECT_EQ(editor->world.Open(Path("w.wld")), static_cast<int32_t>(qv::kPluginLoadRefused));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(editor->world.path.empty());
}

TEST_F(WorldDocument, BareHeadIsAnEmptyWorldAndShortFogKeepsTheRest) {
    Load({});
    qvtest::WriteFile(Path("bare.wld"), Head("QVED", 0));
    EXPECT_EQ(editor->world.Open(Path("bare.wld")), 0);
    EXPECT_EQ(editor->world.title, Path("bare.wld"));
    EXPECT_EQ(editor->world.bounds[3], 1000.0f);

    editor->world.fog.customColours[0] = 0x123456;
    auto fog = Head("FOG ", 20);
    for (uint32_t v : {2u, 1u, 0x00FF00u, 10u, 20u}) {
        fog.resize(fog.size() + 4);
        plat::StoreU32(fog.data() + fog.size() - 4, v);
    }
    auto bytes = Head("QVED", static_cast<uint32_t>(fog.size()));
    bytes.insert(bytes.end(), fog.begin(), fog.end());
    qvtest::WriteFile(Path("fog.wld"), bytes);
    // Open resets the document; the custom colours are not part of a reset.
    EXPECT_EQ(editor->world.Open(Path("fog.wld")), 0);
    EXPECT_EQ(editor->world.fog.mode, 2);
    EXPECT_EQ(editor->world.fog.on, 1);
    EXPECT_EQ(editor->world.fog.end, 20);
    EXPECT_EQ(editor->world.fog.customColours[0], 0x123456u);
}

TEST_F(WorldDocument, ResetAsksAndBroadcastsTheBounds) {
    Load({});
    qv::SetEditorMessageHook([](const qv::EditorMessage&) { return qv::MessageAnswer::Cancel; });
    editor->world.bounds[0] = 5;
    EXPECT_EQ(editor->world.Reset(false, false), 0);
    EXPECT_EQ(editor->world.bounds[0], 5);
    EXPECT_EQ(editor->world.Reset(true, false), 1);
    EXPECT_EQ(editor->world.bounds[0], 0);
}

TEST_F(WorldDocument, SaveAsAndOpenThroughTheDialogs) {
    ASSERT_EQ(Load({"a_land"}), 1u);
    editor->ui->fileAnswers.push_back({Path("Track")});
    ASSERT_EQ(editor->world.SaveCommand(), 0);
    EXPECT_EQ(editor->world.path, Path("track.wld"));
    EXPECT_TRUE(std::filesystem::exists(Path("track.wld")));
    EXPECT_EQ(editor->world.SaveCommand(), 0);  // the document path now, no dialog
    editor->ui->fileAnswers.push_back({Path("track.wld")});
    editor->world.OpenWithDialog();
    EXPECT_EQ(editor->world.path, Path("track.wld"));
    editor->world.OpenWithDialog();  // cancelled: an empty world
    EXPECT_TRUE(editor->world.path.empty());
    // The question is captioned with the window title: the saved world's path.
    // The caption is the window title cut to 63 characters.
    const std::string question =
        Path("track.wld").substr(0, 63) + "|This operation will delete everything in memory and initialize the World.";
    EXPECT_EQ(messages, (std::vector<std::string>{question, question}));
}

// The name asked about is the name written: lowered only where nothing stands under the name as typed
// or as lowered; an existing file other than the open world is replaced only after a yes.
TEST_F(WorldDocument, SaveAsWritesTheFileChosenAndAsksBeforeReplacingAnother) {
    namespace fs = std::filesystem;
    ASSERT_EQ(Load({"a_land"}), 1u);
    const std::vector<uint8_t> users = {'m', 'i', 'n', 'e'};
    struct Row {
        const char* what;
        std::vector<std::string> existing;  // the user's files
        std::string typed;
        bool yes;             // the answer to the question, if asked
        std::string written;  // empty: nothing
        bool asked;
    } rows[] = {
        {"capitals beside the lowered name", {"mytrack.wld"}, "MyTrack.wld", true, "MyTrack.wld", false},
        {"capitals, nothing there", {}, "MyTrack.wld", true, "mytrack.wld", false},
        {"no extension beside the lowered name", {"track.wld"}, "Track", true, "Track.wld", false},
        {"no extension beside the same name, no", {"track.wld"}, "track", false, "", true},
        {"no extension beside the same name, yes", {"track.wld"}, "track", true, "track.wld", true},
        {"an existing file, no", {"mytrack.wld"}, "mytrack.wld", false, "", true},
        {"an existing file, yes", {"mytrack.wld"}, "mytrack.wld", true, "mytrack.wld", true},
        {"an existing file in capitals, no", {"MyTrack.wld", "mytrack.wld"}, "MyTrack.wld", false, "", true},
        {"an existing file in capitals, yes", {"MyTrack.wld"}, "MyTrack.wld", true, "MyTrack.wld", true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path folder = dir_->path() / ("row" + std::to_string(n++));
        fs::create_directories(folder);
        for (const std::string& name : r.existing) qvtest::WriteFile(folder / name, users);
        messages.clear();
        qv::SetEditorMessageHook([&](const qv::EditorMessage& m) {
            messages.push_back(m.caption + "|" + m.text);
            return r.yes ? qv::MessageAnswer::Ok : qv::MessageAnswer::Cancel;
        });
        editor->ui->fileAnswers.push_back({(folder / r.typed).string()});
        EXPECT_EQ(editor->world.SaveAs(), 0);
        // The question names the file as it is written: ".wld" added to a name without it.
        const std::string asked = r.typed + (fs::path(r.typed).has_extension() ? "" : ".wld");
        const std::vector<std::string> question = {"Save the current world|" + (folder / asked).string() +
                                                   " already exists.\nDo you want to replace it?"};
        EXPECT_EQ(messages, r.asked ? question : std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const auto bytes = qvtest::ReadFile(entry.path());
            if (name == r.written) {
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QVED") << name;
                EXPECT_EQ(editor->world.path, entry.path().string());
            } else {
                EXPECT_EQ(bytes, users) << name << " is the user's and was not chosen";
            }
        }
        EXPECT_TRUE(r.written.empty() || fs::exists(folder / r.written));
    }
    // Saved again as itself, the open world is replaced without a question.
    messages.clear();
    const std::string open = editor->world.path;
    editor->ui->fileAnswers.push_back({open});
    EXPECT_EQ(editor->world.SaveAs(), 0);
    EXPECT_TRUE(messages.empty());
}

// Sends the signal to end and waits until the program has it: its watchdog's thread takes it.
void SignalToEnd() {
    kill(getpid(), SIGTERM);
    while (!plat::TerminationRequested()) std::this_thread::yield();
}

// A signal to end that comes once the saved world is in place (here: while the title is set to it)
// ends QV saying that the world was saved; it is there whole, with nothing else beside it.
TEST(WorldDocumentDeathTest, ASignalOnceTheWorldIsInPlaceEndsSayingItWasSaved) {
    qvtest::TempDir dir("signal_after_rename");
    const std::string world = dir / "w.wld";
    struct SignallingUi final : qv::EditorUi {
        void SetTitle(const std::string&) override { SignalToEnd(); }
    };
    EXPECT_EXIT(
        {
            plat::InstallTermination("QV", std::chrono::seconds(60));
            qv::Editor editor(std::make_unique<SignallingUi>());
            editor.world.Save(world);
            std::fprintf(stderr, "the save returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "QV: ended on a signal; the world was saved to " + world + "\n");
    EXPECT_EQ(qvtest::ReadFile(world).size(), 868u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

// A signal to end that comes while the world is being written drops the save: QV ends saying the world
// was not saved, the file there stays as it was, and the temporary written goes with it.
TEST(WorldDocumentDeathTest, ASignalWhileTheWorldIsWrittenDropsTheSave) {
    qvtest::TempDir dir("signal_while_writing");
    const std::string world = dir / "w.wld";
    std::ofstream(world, std::ios::binary) << "the world as it was";
    EXPECT_EXIT(
        {
            plat::InstallTermination("QV", std::chrono::seconds(60));
            // Named, so that a temporary left behind would show.
            plat::FileReplacement::ForceNamedTemporaryForTests(true);
            plat::FileReplacement::AfterWriteForTests(SignalToEnd);
            qv::Editor editor(std::make_unique<qv::EditorUi>());
            editor.world.Save(world);
            std::fprintf(stderr, "the save returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "QV: ended on a signal; the world was not saved\n");
    const std::vector<uint8_t> bytes = qvtest::ReadFile(world);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the world as it was");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

TEST(WorldDocumentNames, SaveNameNormalisation) {
    struct Row {
        const char* typed;
        const char* stored;
    } rows[] = {{"Track", "track.wld"}, {"a.WLD", "a.wld"}, {"dir/Sub/X", "dir/Sub/x.wld"}, {"x.wld.bak", "x.wld.bak"}};
    for (const Row& r : rows) EXPECT_EQ(qv::WorldDocument::NormaliseSaveName(r.typed), r.stored) << r.typed;
}

}  // namespace
