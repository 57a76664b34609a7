/*
 * Tests the gameworld merge on hand-built worlds, then the gameworld command, both in process
 * through RunPackTool and as the installed program run in a temporary folder. Chunk and World
 * build the bytes: kEditor and kGame share three chunks, and kGame adds five more. The cases check
 * the refusal reasons and that a failed merge leaves its output as it was. They also check that
 * every file in the folder, links included, stays byte for byte, apart from the OUT that was
 * allowed.
 */
#include "tools/packtool/GameWorld.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bytes/ByteIO.h"
#include "tools/packtool/PackToolCommands.h"
#include "tools/packtool/PackWriter.h"
#include "tools/packtool/tests/ProgramRun.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A 4-character tag is assumed: the tag fills bytes 0-3, the body's length fills bytes 4-7, and
// the body follows. Chunk("HEAD", "head") is 12 bytes with a size of 4.
Bytes Chunk(const std::string& tag, const std::string& body) {
    Bytes b(tag.begin(), tag.end());
    b.resize(8);
    plat::StoreU32(&b[4], static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The whole world is one outer chunk around the others. Its size field at offset 4 is the inner
// chunks' total: 39 for kEditor, which makes the file 47 bytes.
Bytes World(const std::vector<Bytes>& chunks) {
    Bytes inner;
    for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
    Bytes world = Chunk("QVED", std::string(inner.begin(), inner.end()));
    return world;
}

// The editor's world and the game's version of it: the same editor chunks, then the game's own.
const Bytes kEditor = World({Chunk("HEAD", "head"), Chunk("SLND", "land"), Chunk("OBJT", "objects")});
// The first three chunks match kEditor byte for byte. The other five are the game-only chunks the
// merge must carry over.
const Bytes kGame = World({Chunk("HEAD", "head"), Chunk("SLND", "land"), Chunk("OBJT", "objects"), Chunk("WATR", "pond"),
                           Chunk("FENC", "fence"), Chunk("FLAT", "flat"), Chunk("COLL", "mesh"), Chunk("DYNO", "pickup")});

TEST(GameWorld, TheEditorsWorldWithTheGamesChunksIsTheGamesWorld) {
    Bytes out;
    std::string error;
    ASSERT_TRUE(AddGameChunksFrom(kEditor, kGame, &out, &error)) << error;
    // An unchanged editor world merged with the game's gives back exactly the game's world.
    EXPECT_EQ(out, kGame);
    // An edit to the editor's chunks stays; the game's chunks follow it in the game world's order.
    const Bytes edited = World({Chunk("HEAD", "head"), Chunk("SLND", "hills and more"), Chunk("OBJT", "objects")});
    ASSERT_TRUE(AddGameChunksFrom(edited, kGame, &out, &error)) << error;
    EXPECT_EQ(out, World({Chunk("HEAD", "head"), Chunk("SLND", "hills and more"), Chunk("OBJT", "objects"), Chunk("WATR", "pond"),
                          Chunk("FENC", "fence"), Chunk("FLAT", "flat"), Chunk("COLL", "mesh"), Chunk("DYNO", "pickup")}));
    std::vector<WorldChunkSpan> chunks;
    ASSERT_TRUE(ListWorldChunks(out, &chunks, &error)) << error;
    // Eight counts only the inner chunks, not the outer one.
    EXPECT_EQ(chunks.size(), 8u);
}

TEST(GameWorld, DamagedOrUnsuitableWorldsAreRefusedWithAReason) {
    Bytes cutHeader = kEditor;
    cutHeader.resize(cutHeader.size() - 14);  // ends four bytes into the last chunk's header
    // The outer size is set to match the shortened file, so the only damage left is the last inner
    // chunk's header.
    plat::StoreU32(&cutHeader[4], static_cast<uint32_t>(cutHeader.size() - 8));
    Bytes longChunk = kEditor;
    // Offset 12 is the first inner chunk's size field: the 8-byte outer header plus HEAD's tag.
    plat::StoreU32(&longChunk[12], 0xFFFFFFF0u);  // the first chunk claims more than the file holds
    Bytes wrongOuter = kEditor;
    // The file's whole length is one too many by the outer header's 8 bytes, since the size should
    // exclude that header.
    plat::StoreU32(&wrongOuter[4], static_cast<uint32_t>(wrongOuter.size()));
    Bytes foreign = kEditor;
    // Changing the first tag byte makes the outer tag something other than a world's.
    foreign[0] = 'R';
    struct Case {
        const char* what;
        Bytes edited, game;
        const char* reason;
    };
    const Case cases[] = {
        {"empty edited", {}, kGame, "the edited world: not a world file"},
        {"not a world", foreign, kGame, "the edited world: not a world file"},
        {"outer size", wrongOuter, kGame, "does not match the file"},
        {"cut header", cutHeader, kGame, "cut short"},
        {"chunk past end", longChunk, kGame, "the chunk HEAD runs past the end"},
        {"damaged game", kEditor, longChunk, "the game's world: the chunk HEAD runs past the end"},
        {"already a game world", kGame, kGame, "already carries the game's chunk WATR"},
    };
    for (const Case& c : cases) {
        // The output is preset so that any write on a failed merge would show up.
        Bytes out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(AddGameChunksFrom(c.edited, c.game, &out, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.what;
    }
}

// Each test gets its own folder, named by process id and test name, so parallel runs never share
// files. TearDown removes the folder even after a failure.
class GameWorldCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("gravelon-gameworld-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir_ / name;
    }
    Bytes Read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

TEST_F(GameWorldCommand, WritesOverTheGamesWorldAndLeavesItWhole) {
    // The README's step writes the result over the extracted game world itself.
    const std::string edited = Write("edited.wld", kEditor).string(), game = Write("Hill.wld", kGame).string();
    std::ostringstream out, err;
    // OUT may be GAME itself. Since the editor's chunks are unchanged, the rewritten file equals
    // kGame.
    ASSERT_EQ(RunPackTool({"gameworld", edited, game, game}, out, err), 0) << err.str();
    EXPECT_EQ(Read("Hill.wld"), kGame);
    // Given the game world as the edited one: refused, nothing written.
    ASSERT_EQ(RunPackTool({"gameworld", game, game, (dir_ / "new.wld").string()}, out, err), 1);
    EXPECT_NE(err.str().find("already carries"), std::string::npos) << err.str();
    EXPECT_EQ(Read("Hill.wld"), kGame);
    EXPECT_FALSE(fs::exists(dir_ / "new.wld"));
    // err is cleared so that the next find sees only the next run's message.
    err.str("");
    ASSERT_EQ(RunPackTool({"gameworld", (dir_ / "missing.wld").string(), game, game}, out, err), 1);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();
    // Only two arguments is a usage error, so the result is 2 rather than 1.
    EXPECT_EQ(RunPackTool({"gameworld", edited, game}, out, err), 2);
}

// The installed program, run in the worlds' folder: OUT naming EDITED under any of its names is refused
// with one line naming both, and every file stays byte for byte; OUT naming GAME is the README's step.
TEST_F(GameWorldCommand, ProgramNeverWritesOverTheEditedWorld) {
    // This runs the built program, not RunPackTool, so what main and the real process do is
    // covered too.
    const std::string tool = std::string(GRAVELON_BINARY_DIR) + "/bin/packtool";
    struct Case {
        std::vector<std::string> args;  // EDITED GAME OUT, relative to the folder
        int exitCode;
        std::string said;
    };
    const std::string refused = "packtool: refusing to write ";
    // The edited world is reached by its plain name, by "./", through "sub/..", through a hard
    // link and through a symbolic link, in both directions. In the last two cases GAME is EDITED
    // too, so an OUT naming GAME is still refused.
    const Case cases[] = {
        {{"ed.wld", "game.wld", "ed.wld"}, 1, refused + "ed.wld: it is EDITED ed.wld itself"},
        {{"ed.wld", "game.wld", "./ed.wld"}, 1, refused + "./ed.wld: it is EDITED ed.wld itself"},
        {{"./ed.wld", "game.wld", "sub/../ed.wld"}, 1, refused + "sub/../ed.wld: it is EDITED ./ed.wld itself"},
        {{"ed.wld", "game.wld", "hard.wld"}, 1, refused + "hard.wld: it is EDITED ed.wld itself"},
        {{"ed.wld", "game.wld", "soft.wld"}, 1, refused + "soft.wld: it is EDITED ed.wld itself"},
        {{"soft.wld", "game.wld", "ed.wld"}, 1, refused + "ed.wld: it is EDITED soft.wld itself"},
        {{"ed.wld", "ed.wld", "ed.wld"}, 1, refused + "ed.wld: it is EDITED ed.wld itself"},
        {{"game.wld", "game.wld", "game.wld"}, 1, refused + "game.wld: it is EDITED game.wld itself"},
    };
    // The folder is rebuilt for each case, so one case's leftovers cannot pass or fail the next.
    for (const Case& c : cases) {
        const std::string line = c.args[0] + " " + c.args[1] + " " + c.args[2];
        SCOPED_TRACE(line);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        Write("ed.wld", kEditor);
        Write("game.wld", kGame);
        fs::create_hard_link(dir_ / "ed.wld", dir_ / "hard.wld");
        fs::create_symlink("ed.wld", dir_ / "soft.wld");
        // stderr goes to err.txt inside the folder, which is why err.txt shows up in the listing
        // below.
        const int status = std::system(("cd '" + dir_.string() + "' && " + tool + " gameworld " + line + " 2> err.txt").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        const Bytes said = Read("err.txt");
        EXPECT_EQ(std::string(said.begin(), said.end()), c.said + ", which QV could no longer open (give GAME or another file as OUT)\n");
        EXPECT_EQ(Read("ed.wld"), kEditor);
        EXPECT_EQ(Read("game.wld"), kGame);
        EXPECT_TRUE(fs::is_symlink(dir_ / "soft.wld"));
        std::vector<std::string> names;
        // The listing proves the run left no temporary or other new file behind.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ed.wld", "err.txt", "game.wld", "hard.wld", "soft.wld", "sub"}));
    }
    // OUT naming GAME, under another name of it too, stays allowed.
    for (const std::string out : {"game.wld", "./game.wld"}) {
        // game.wld is rewritten before each run, so each OUT spelling starts from kGame.
        Write("game.wld", kGame);
        EXPECT_EQ(std::system(("cd '" + dir_.string() + "' && " + tool + " gameworld ed.wld game.wld " + out).c_str()), 0);
        EXPECT_EQ(Read("game.wld"), kGame);
        EXPECT_EQ(Read("ed.wld"), kEditor);
    }
}

// OUT is replaced only when it is a world, or an empty file: a pack or any other file named there by a
// slip is refused with one line and stays the very same file; a file of the user's at the name a fixed
// temporary once had (a link too) is neither taken nor followed.
TEST_F(GameWorldCommand, ProgramReplacesOnlyAWorld) {
    const std::string refusal = ", and gameworld replaces only a world (OUT comes last: packtool gameworld EDITED GAME OUT)\n";
    struct Case {
        std::string out;
        int exitCode;
        std::string said;
    };
    // A world (other.wld), an empty file and a name that does not exist yet are replaced. A pack
    // and a text file are refused.
    const Case cases[] = {
        {"Tracks.dat", 1, "packtool: refusing to write Tracks.dat: it is not a world file" + refusal},
        {"notes.txt", 1, "packtool: refusing to write notes.txt: it is not a world file" + refusal},
        {"other.wld", 0, ""},
        {"empty.wld", 0, ""},
        {"out.wld", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("ed.wld", kEditor);
        Write("game.wld", kGame);
        Write("other.wld", kEditor);
        Write("empty.wld", {});
        Write("notes.txt", {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'});
        std::string error;
        // Tracks.dat is a real pack with a compressed entry, so the refusal is tested on pack
        // bytes rather than on noise.
        ASSERT_TRUE(WritePack((dir_ / "Tracks.dat").string(), {{"game.wld", kGame, true}}, &error)) << error;
        Write("mine.txt", {'m', 'i', 'n', 'e'});
        // Files of the user's sit at the names "OUT.tmp" for out.wld and other.wld, one of them a
        // link. The snapshot comparison shows that neither is taken, followed or changed.
        fs::create_symlink("mine.txt", dir_ / "out.wld.tmp");
        Write("other.wld.tmp", {'a', 'l', 's', 'o'});
        auto before = testing::Fingerprint(dir_);
        const testing::ToolRun run = testing::RunPacktool({"gameworld", "ed.wld", "game.wld", c.out}, dir_);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.said);
        auto after = testing::Fingerprint(dir_);
        if (c.exitCode == 0) {
            EXPECT_EQ(Read(c.out), kGame);
            EXPECT_FALSE(fs::is_symlink(dir_ / c.out));
            // Only the replaced OUT is dropped from both snapshots, so every other file must match
            // exactly. For out.wld the erase from before does nothing, since that file did not
            // exist.
            before.erase(c.out);
            after.erase(c.out);
        }
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace tools
