// The installed packtool program against the slips of a track maker: an output named in the wrong
// place, a file of the user's where a temporary name could go, a full disk or an interrupted run. In
// every case each file of the user's stays byte for byte the very same file, and a failure is one line
// naming the file and the cause.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/tests/Leftovers.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/packtool/PackWriter.h"
#include "tools/packtool/tests/ProgramRun.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using testing::Fingerprint;
using testing::Held;
using testing::RunPacktool;
using testing::ToolLimits;

void WriteUserFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> Filler(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return bytes;
}

std::string LittleEndian(size_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

// A world as the editor writes it: the outer chunk and one inside.
std::string WorldText(const std::string& body) {
    const std::string inner = "HEAD" + LittleEndian(body.size()) + body;
    return "QVED" + LittleEndian(inner.size()) + inner;
}

size_t PackEntries(const fs::path& path) {
    kes::PackFile pack;
    std::vector<kes::PackDirectoryEntry> entries;
    std::string error;
    if (pack.Open(path.c_str(), "rb", 0) != kes::kOk ||
        !kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &error))
        return 0;
    return entries.size();
}

// Whether every entry of after that before does not hold is one of the write mechanism's temporaries.
bool OnlyTemporariesAdded(const std::map<std::string, Held>& before, const std::map<std::string, Held>& after) {
    for (const auto& [name, held] : after)
        if (!before.count(name) && !plat::IsTemporaryName(name)) return false;
    return true;
}

class PackToolSlips : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "gravelon_packtool_slips_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void MakePack(const fs::path& path, const std::vector<PackInput>& entries) {
        std::string error;
        ASSERT_TRUE(WritePack(path.string(), entries, &error)) << error;
    }
    fs::path dir_;
};

// create replaces only a pack, or an empty file; never a world forgotten as OUT, a file being packed
// under any of its names, a file inside a folder being packed, nor a file of the user's at a name its
// temporary once had.
TEST_F(PackToolSlips, CreateReplacesOnlyAPackAndNeverAnInput) {
    const std::string kindRefusal = ": it is not a pack, and create replaces only a pack (OUT comes first: packtool "
                                    "create OUT --root DIR FILE...)\n";
    struct Case {
        std::vector<std::string> args;  // after "create", in dir_
        int exitCode;
        std::string said;     // all it says
        std::string written;  // the file that becomes the pack, empty when refused
    };
    const std::string refused = "packtool: refusing to write ";
    const Case cases[] = {
        {{"--root", "tracks", "tracks/a.wld", "tracks/b.wld"}, 1, refused + "tracks/a.wld" + kindRefusal, ""},
        {{"notes.txt", "--root", "tracks", "tracks/b.wld"}, 1, refused + "notes.txt" + kindRefusal, ""},
        {{"zeros.bin", "--root", "tracks", "tracks/b.wld"}, 1, refused + "zeros.bin" + kindRefusal, ""},
        {{"tracks/a.wld", "--root", "tracks", "tracks"}, 1,
         refused + "tracks/a.wld: it lies inside tracks, a folder being packed (write the pack outside it)\n", ""},
        {{"tracks/sub/new.dat", "--root", "tracks", "tracks"}, 1,
         refused + "tracks/sub/new.dat: it lies inside tracks, a folder being packed (write the pack outside it)\n", ""},
        {{"tracks/old.dat", "--root", "tracks", "tracks"}, 1,
         refused + "tracks/old.dat: it lies inside tracks, a folder being packed (write the pack outside it)\n", ""},
        {{"./tracks/../tracks/old.dat", "--root", "tracks", "tracks/old.dat"}, 1,
         refused + "./tracks/../tracks/old.dat: it is tracks/old.dat, one of the files being packed\n", ""},
        {{"hard.dat", "--root", "tracks", "tracks/old.dat"}, 1,
         refused + "hard.dat: it is tracks/old.dat, one of the files being packed\n", ""},
        {{"link.dat", "--root", "tracks", "b.wld"}, 1, refused + "link.dat: it is tracks/b.wld, one of the files being packed\n", ""},
        {{"old.dat", "--root", "tracks", "tracks"}, 0, "", "old.dat"},
        {{"empty.dat", "--root", "tracks", "tracks"}, 0, "", "empty.dat"},
        {{"out.dat", "--root", "tracks", "tracks"}, 0, "", "out.dat"},
    };
    for (const Case& c : cases) {
        std::string line = "create";
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tracks" / "sub");
        WriteUserFile(dir_ / "tracks" / "a.wld", WorldText("the hill"));
        WriteUserFile(dir_ / "tracks" / "b.wld", WorldText("the valley"));
        // What another program's write into the folder has there for now: not packed.
        WriteUserFile(dir_ / "tracks" / ".b.wld.12345-Ab3xYz.part", "half a world");
        MakePack(dir_ / "tracks" / "old.dat", {{"x.wld", {'x'}, false}});
        fs::copy_file(dir_ / "tracks" / "old.dat", dir_ / "old.dat");
        WriteUserFile(dir_ / "notes.txt", "my notes");
        WriteUserFile(dir_ / "zeros.bin", std::string(4, '\0') + "my data");  // reads as a pack with no entry
        WriteUserFile(dir_ / "empty.dat", "");
        WriteUserFile(dir_ / "mine.txt", "mine");
        fs::create_hard_link(dir_ / "tracks" / "old.dat", dir_ / "hard.dat");
        fs::create_symlink("tracks/b.wld", dir_ / "link.dat");
        // Where a fixed temporary name would go: a link to a file of the user's, and a file of the user's.
        fs::create_symlink("mine.txt", dir_ / "out.dat.tmp");
        WriteUserFile(dir_ / "old.dat.tmp", "also mine");
        auto before = Fingerprint(dir_);

        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::ToolRun run = RunPacktool(args, dir_);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.said);
        auto after = Fingerprint(dir_);
        if (!c.written.empty()) {
            EXPECT_EQ(PackEntries(dir_ / c.written), 3u);  // a.wld, b.wld, old.dat
            EXPECT_EQ(fs::symlink_status(dir_ / c.written).type(), fs::file_type::regular);
            before.erase(c.written);
            after.erase(c.written);
        }
        EXPECT_EQ(after, before);
    }
}

// A write that fails part way (a file size limit standing in for a full disk) leaves the extract's
// folder as it was, the user's changed file among the rest, and says which file and why; so does a
// create, whose old pack stays.
TEST_F(PackToolSlips, AWriteThatFailsLeavesEverythingAsItWas) {
    const fs::path pack = dir_ / "data.dat";
    MakePack(pack, {{"a1.bin", Filler(3000, 1), false}, {"a2.bin", Filler(3000, 2), false},
                    {"sub\\deeper\\a3.bin", Filler(300000, 3), false}});
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "--replace" : "into a folder with a file of the user's");
        fs::remove_all(dir_ / "out");
        WriteUserFile(dir_ / "out" / "keep.txt", "mine");
        if (replace) WriteUserFile(dir_ / "out" / "a1.bin", "my own a1");
        const auto before = Fingerprint(dir_ / "out");
        std::vector<std::string> args = {"extract", "data.dat", "out"};
        if (replace) args.push_back("--replace");
        const testing::ToolRun run = RunPacktool(args, dir_, ToolLimits{100000});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "packtool: cannot write out/sub/deeper/a3.bin: File too large (nothing was extracted)\n");
        EXPECT_EQ(Fingerprint(dir_ / "out"), before);
    }
    fs::create_directories(dir_ / "src");
    std::ofstream(dir_ / "src" / "big.bin", std::ios::binary) << std::string(200000, 'b');
    const auto before = Fingerprint(dir_);
    const testing::ToolRun run = RunPacktool({"create", "data.dat", "--root", "src", "src"}, dir_, ToolLimits{100000});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "packtool: cannot write data.dat: File too large\n");
    EXPECT_EQ(Fingerprint(dir_), before);
}

// A file that cannot take its place after others already have (here a name longer than the file system
// takes) undoes those: the user's replaced file is back, the very same file, the new ones and the
// folders made for them gone.
TEST_F(PackToolSlips, AFileThatCannotTakeItsPlaceUndoesTheOthers) {
    const std::string longName(256, 'n');
    MakePack(dir_ / "data.dat", {{"a.txt", {'p', 'a', 'c', 'k'}, false},
                                 {"sub\\new.txt", {'n', 'e', 'w'}, false},
                                 {longName, {'l'}, false}});
    WriteUserFile(dir_ / "out" / "a.txt", "my own a");
    WriteUserFile(dir_ / "out" / "keep.txt", "mine");
    const auto before = Fingerprint(dir_ / "out");
    const testing::ToolRun run = RunPacktool({"extract", "data.dat", "out", "--replace"}, dir_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "packtool: cannot write out/" + longName + ": File name too long (nothing was extracted)\n");
    EXPECT_EQ(Fingerprint(dir_ / "out"), before);
}

// An output named through a symbolic link (create's pack, a file an extract replaces) is written where
// the link points and the link stays; an extract that fails after that file took its bytes puts the very
// same file back. A link that names nothing is refused with its cause, and nothing is made for it.
TEST_F(PackToolSlips, AnOutputThroughALinkIsWrittenWhereItPoints) {
    const std::string longName(256, 'n');
    fs::create_directories(dir_ / "kept");
    MakePack(dir_ / "kept" / "old.dat", {{"x.wld", {'x'}, false}});
    WriteUserFile(dir_ / "kept" / "a.txt", "my own a");
    WriteUserFile(dir_ / "src" / "a.wld", WorldText("the hill"));
    fs::create_directories(dir_ / "out");
    fs::create_symlink("kept/old.dat", dir_ / "to-old.dat");
    fs::create_symlink("../kept/a.txt", dir_ / "out" / "a.txt");
    fs::create_symlink("kept/none.dat", dir_ / "gone.dat");
    fs::create_symlink("../kept/none.txt", dir_ / "out" / "b.txt");
    MakePack(dir_ / "fails.dat", {{"a.txt", {'p', 'a', 'c', 'k'}, false}, {longName, {'l'}, false}});
    MakePack(dir_ / "a.dat", {{"a.txt", {'p', 'a', 'c', 'k'}, false}});
    MakePack(dir_ / "b.dat", {{"b.txt", {'b'}, false}});
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
        std::string changed;  // the file in kept/ written through the link; empty when none is
    };
    const Case cases[] = {
        {{"extract", "fails.dat", "out", "--replace"}, 1,
         "packtool: cannot write out/" + longName + ": File name too long (nothing was extracted)\n", ""},
        {{"create", "gone.dat", "--root", "src", "src"}, 1,
         "packtool: cannot write gone.dat: it is a link to kept/none.dat, which does not exist\n", ""},
        {{"extract", "b.dat", "out"}, 1,
         "packtool: cannot extract b.txt: out/b.txt is a link to ../kept/none.txt, which does not exist (nothing was "
         "extracted)\n", ""},
        {{"create", "to-old.dat", "--root", "src", "src"}, 0, "", "old.dat"},
        {{"extract", "a.dat", "out", "--replace"}, 0, "", "a.txt"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        auto before = Fingerprint(dir_);
        const testing::ToolRun run = RunPacktool(c.args, dir_);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.said);
        auto after = Fingerprint(dir_);
        if (!c.changed.empty()) {
            EXPECT_NE(after["kept/" + c.changed], before["kept/" + c.changed]);
            before.erase("kept/" + c.changed);
            after.erase("kept/" + c.changed);
        }
        EXPECT_EQ(after, before) << "every link stays, and every other file";
    }
    EXPECT_EQ(PackEntries(dir_ / "kept" / "old.dat"), 1u);
    std::ifstream extracted(dir_ / "kept" / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(extracted), {}), "pack");
}

// An extract killed half way leaves none of the pack's files in place, and the next one is not
// blocked by what it left: that runs to its end and clears the leftovers. A file of the user's at a
// name a fixed temporary once had is neither taken nor in the way.
TEST_F(PackToolSlips, AnInterruptedExtractNeitherHalfWritesNorBlocksTheNext) {
    MakePack(dir_ / "data.dat", {{"a1.bin", Filler(3000, 1), false}, {"a2.bin", Filler(3000, 2), false},
                                 {"sub\\a3.bin", Filler(300000, 3), false}});
    WriteUserFile(dir_ / "out" / "a2.bin.tmp", "mine");
    fs::create_symlink("a2.bin.tmp", dir_ / "out" / "sub.tmp");
    const auto before = Fingerprint(dir_ / "out");
    ToolLimits killedThere{100000};
    killedThere.fileSizeKills = true;
    const testing::ToolRun killed = RunPacktool({"extract", "data.dat", "out"}, dir_, killedThere);
    ASSERT_EQ(killed.signal, SIGXFSZ) << killed.err;
    auto left = Fingerprint(dir_ / "out");
    left.erase("sub");  // a folder made for the file being written when it was killed
    EXPECT_TRUE(OnlyTemporariesAdded(before, left));
    for (const auto& [name, held] : before) EXPECT_EQ(left[name], held) << name;

    const testing::ToolRun next = RunPacktool({"extract", "data.dat", "out"}, dir_);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err, "");
    auto after = Fingerprint(dir_ / "out");
    for (const auto& [name, held] : before) EXPECT_EQ(after[name], held) << name;
    for (const char* name : {"a1.bin", "a2.bin", "sub", "sub/a3.bin"}) EXPECT_EQ(after.erase(name), 1u) << name;
    EXPECT_EQ(after, before) << "the leftovers are cleared";
}

// The pack is never replaced by a file it holds under its own name, whether it is named as it stands
// or is reached under another name in the folder (a hard link): the extract is refused, naming the
// file and why, and nothing is written.
TEST_F(PackToolSlips, ExtractNeverReplacesThePackItReads) {
    fs::create_directories(dir_ / "B");
    fs::create_directories(dir_ / "C");
    MakePack(dir_ / "B" / "Tracks.dat", {{"Tracks.dat", {'t', 'i', 'n', 'y'}, false}, {"x.txt", {'x'}, false}});
    fs::create_hard_link(dir_ / "B" / "Tracks.dat", dir_ / "C" / "Tracks.dat");
    const auto before = Fingerprint(dir_);
    for (const char* into : {"B", "C"}) {
        SCOPED_TRACE(into);
        const testing::ToolRun run = RunPacktool({"extract", "B/Tracks.dat", into, "--replace"}, dir_);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "packtool: refusing to write " + std::string(into) +
                               "/Tracks.dat: it is B/Tracks.dat, the pack being extracted (nothing was extracted)\n");
        EXPECT_EQ(Fingerprint(dir_), before);
    }
}

// A signal to end (Ctrl+C, a kill, a closed terminal) that comes while the extract writes puts the
// folder back as it was, the user's replaced file the very same file again, and ends with 128 + the
// signal, saying so on one line.
TEST_F(PackToolSlips, ASignalToEndPutsTheFolderBack) {
    MakePack(dir_ / "data.dat", {{"a1.bin", Filler(3000, 1), false}, {"a2.bin", Filler(3000, 2), false},
                                 {"sub\\a3.bin", Filler(30000, 3), false}});
    WriteUserFile(dir_ / "out" / "keep.txt", "mine");
    WriteUserFile(dir_ / "out" / "a1.bin", "my own a1");
    const auto before = Fingerprint(dir_ / "out");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ToolLimits signalled;
        signalled.pendingSignal = signal;
        const testing::ToolRun run = RunPacktool({"extract", "data.dat", "out", "--replace"}, dir_, signalled);
        EXPECT_EQ(run.exitCode, 128 + signal);
        const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(run.err, "packtool: ended by " + name + " (nothing was extracted)\n");
        EXPECT_EQ(Fingerprint(dir_ / "out"), before);
    }
    // Without one, the same extract runs to its end.
    const testing::ToolRun run = RunPacktool({"extract", "data.dat", "out", "--replace"}, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Fingerprint(dir_ / "out").count("sub/a3.bin"), 1u);
}

// What a folder holds, each file by its bytes alone (not which file holds them).
std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& [name, held] : Fingerprint(root)) found[name] = held.what;
    return found;
}

// A signal to end at any step of an extract of the default data pack, over a folder holding a file of
// the user's and one of the pack's files changed (replaced, with --replace): up to the last rename the
// run ends by the signal, saying so, with the folder byte for byte and file for file as it was; from
// the last rename on the extract is whole and ends as a whole one does.
TEST_F(PackToolSlips, ASignalAtAnyStepLeavesTheFolderAsItWasOrWhole) {
    const fs::path pack = dir_ / "Kestrun.dat";
    std::string error;
    ASSERT_TRUE(tools::test::CopyDefaultDataPack(pack, &error)) << error;
    const size_t entries = PackEntries(pack);
    ASSERT_GT(entries, 4u);
    // The folder as the user left it, and as a whole extract leaves it.
    const auto prepare = [&](const fs::path& out) {
        fs::remove_all(out);
        ASSERT_EQ(RunPacktool({"extract", "Kestrun.dat", out.filename().string()}, dir_).exitCode, 0);
        // One file changed by the user, every other one missing.
        int file = 0;
        for (const auto& [name, held] : Fingerprint(out))
            if (held.what.rfind("file", 0) == 0 && file++ % 2 == 0)
                file == 1 ? WriteUserFile(out / name, "the user's own version") : (void)fs::remove(out / name);
        WriteUserFile(out / "keep.txt", "mine");
    };
    prepare(dir_ / "whole");
    ASSERT_EQ(RunPacktool({"extract", "Kestrun.dat", "whole", "--replace"}, dir_).exitCode, 0);
    const auto whole = Contents(dir_ / "whole");
    prepare(dir_ / "out");
    const auto asLeft = Contents(dir_ / "out");
    ASSERT_NE(asLeft, whole);
    // Every file the folder does not hold already is written, each by one rename.
    size_t written = 0;
    for (const auto& [name, what] : whole)
        if (what.rfind("file", 0) == 0 && (!asLeft.count(name) || asLeft.at(name) != what)) ++written;
    ASSERT_GT(written, 2u);

    struct Step {
        const char* what;
        std::string holdAt;
        bool whole;
    };
    const Step steps[] = {
        {"before the pack is opened", "HOLD_AFTER_CALL=sigprocmask 1", false},
        {"while the entries are compared", "HOLD_AT_CALL=access " + std::to_string(entries / 2), false},
        {"while the files are made ready", "HOLD_AFTER_CALL=fsync 3", false},
        {"between two renames", "HOLD_AFTER_CALL=rename " + std::to_string(written / 2), false},
        {"as the last rename is made", "HOLD_AT_CALL=rename " + std::to_string(written), true},
        {"after the last rename", "HOLD_AFTER_CALL=rename " + std::to_string(written), true},
    };
    for (const Step& step : steps)
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(step.what) + ", signal " + std::to_string(signal));
            const auto before = Fingerprint(dir_ / "out");
            ToolLimits limits;
            limits.holdAt = step.holdAt;
            limits.signalThere = signal;
            const testing::ToolRun run = RunPacktool({"extract", "Kestrun.dat", "out", "--replace"}, dir_, limits);
            ASSERT_TRUE(run.held) << run.err;
            if (step.whole) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(Contents(dir_ / "out"), whole);
                prepare(dir_ / "out");
                continue;
            }
            EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
            EXPECT_EQ(run.err, std::string("packtool: ended by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                   " (nothing was extracted)\n");
            const auto after = Fingerprint(dir_ / "out");
            EXPECT_EQ(after, before);
            if (after != before) prepare(dir_ / "out");
        }
}

// The next extract clears every leftover temporary of a writer that has ended, in the folder it writes
// into and every folder below, whichever file it was for; a live writer's, a link and a user's file of
// a like name stay.
TEST_F(PackToolSlips, AnExtractClearsEveryEndedWritersLeftovers) {
    MakePack(dir_ / "data.dat", {{"a1.bin", {'a'}, false}});
    const std::string ended = std::to_string(plat::test::EndedProcess());
    const std::string running = std::to_string(::getpid());
    const std::vector<std::string> cleared = {"out/.gone.bin." + ended + "-Ab3xYz.part",
                                              "out/sub/.other.wld." + ended + "-Qw9xYz.part",
                                              "out/sub/deeper/.a1.bin." + ended + "-zzzzzz.part"};
    for (const std::string& name : cleared) WriteUserFile(dir_ / name, "left by a killed run");
    WriteUserFile(dir_ / "out" / ("sub/.live.bin." + running + "-Ab3xYz.part"), "still being written");
    WriteUserFile(dir_ / "out" / "gone.bin.part", "the user's");
    fs::create_symlink("gone.bin.part", dir_ / "out" / (".link.bin." + ended + "-Ab3xYz.part"));
    auto expected = Fingerprint(dir_ / "out");
    for (const std::string& name : cleared) expected.erase(name.substr(4));
    const testing::ToolRun run = RunPacktool({"extract", "data.dat", "out"}, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto after = Fingerprint(dir_ / "out");
    EXPECT_EQ(after.erase("a1.bin"), 1u);
    EXPECT_EQ(after, expected);
}

// A real full disk: a small file system of its own, mounted in a namespace of the test's (skipped where
// none can be made). The extract and the create end with "No space left on device", each file as it was.
TEST_F(PackToolSlips, AFullDiskLeavesEverythingAsItWas) {
    if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/packtool";
    MakePack(dir_ / "data.dat", {{"a1.bin", Filler(3000, 1), false}, {"a2.bin", Filler(3000, 2), false},
                                 {"sub\\a3.bin", Filler(400000, 3), false}});
    MakePack(dir_ / "small.dat", {{"x.bin", {'x'}, false}});
    fs::create_directories(dir_ / "src");
    std::ofstream(dir_ / "src" / "big.bin", std::ios::binary) << std::string(400000, 'b');
    fs::create_directories(dir_ / "disk");
    // All inside the namespace, where alone the small file system is seen: the folder's state before and
    // after each run (every entry's kind, inode, size and bytes' hash), and what the runs said.
    const std::string script = R"(
set -e
mount -t tmpfs -o size=256k tmpfs disk
mkdir disk/out
printf mine > disk/out/keep.txt
printf 'my own a1' > disk/out/a1.bin
cp small.dat disk/old.dat
state() { (cd disk && find . -printf '%p %y %i %s\n' | sort && find . -type f -exec sha256sum {} + | sort); }
state > before.txt
set +e
)" + tool + R"( extract data.dat disk/out --replace 2> extract.txt
echo $? >> extract.txt
)" + tool + R"( create disk/old.dat --root src src 2> create.txt
echo $? >> create.txt
state > after.txt
)";
    WriteUserFile(dir_ / "run.sh", script);
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && unshare -rm sh run.sh").c_str()), 0);
    auto read = [&](const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("extract.txt"), "packtool: cannot write disk/out/sub/a3.bin: No space left on device (nothing was extracted)\n1\n");
    EXPECT_EQ(read("create.txt"), "packtool: cannot write disk/old.dat: No space left on device\n1\n");
    EXPECT_FALSE(read("before.txt").empty());
    EXPECT_EQ(read("after.txt"), read("before.txt"));
}

// packtool loads no library of the screen, the window system or sound, however deep in the chain of
// libraries it links: the loader maps a program's libraries before its first step, when a signal still
// ends it silently, and the screen's libraries made that stretch about three times as long.
TEST_F(PackToolSlips, StartsWithoutTheScreensLibraries) {
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/packtool";
    ASSERT_EQ(std::system(("ldd '" + tool + "' > '" + (dir_ / "libraries.txt").string() + "'").c_str()), 0);
    std::ifstream in(dir_ / "libraries.txt");
    const std::string libraries((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // What it needs is listed, its own library among them.
    ASSERT_NE(libraries.find("libplatform_fs.so"), std::string::npos) << libraries;
    for (const char* screens : {"libSDL2", "libGL", "libEGL", "libX11", "libxcb", "libwayland", "libasound", "libpulse",
                                "libplatform_sys_display"})
        EXPECT_EQ(libraries.find(screens), std::string::npos) << screens << " in\n" << libraries;
}

}  // namespace
}  // namespace tools
