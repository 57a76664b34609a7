#include "tools/contentgen/ContentGen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/datapack/DataPack.h"
#include "game/core/text/TextTable.h"
#include "platform/fs/Paths.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/LanguageFiles.h"
#include "tools/contentgen/OutputRecord.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/contentgen/tests/DefaultContent.h"
#include "tools/contentgen/text/TextLines.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using test::CopyDefaultContent;
using test::DefaultContentFolder;
using test::DefaultDataPack;

// Every line id that the game names: menu labels, key-map labels, results and statistics titles,
// notices and network status messages; the HUD's messages.
constexpr int kCitedLineIds[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
    20,  21,  23,  24,  26,  27,  28,  29,  30,  31,  32,  37,  38,  39,  43,  44,  45,  46,  47,
    50,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  65,  66,  67,  68,  69,  70,  71,
    72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  86,  87,  88,  89,  90,  91,
    92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 103, 104, 105, 106, 107, 108, 109, 111, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 129, 130, 131, 132, 133,
    134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152,
    153, 154, 155, 156, 157, 158, 159, 160, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174,
    175, 176, 177, 178, 179, 180, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195,
    196, 197, 198, 199, 203, 204, 205, 206, 207,
};

// The whole file in one read (the packs run to megabytes, and the tests are not optimised); empty when
// it cannot be read.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Runs the contentgen program on a folder: its exit code, and what it said on both outputs.
int RunProgram(const fs::path& folder, const fs::path& said) {
    const std::string command = std::string(GRAVELON_BINARY_DIR) + "/bin/contentgen '" + folder.string() + "' > '" +
                                said.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TextOf(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ContentGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("gravelon-contentgen-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        kes::FreeTextTable();
        kes::FreeLoadCache();
        fs::remove_all(dir_);
    }

    bool Generate(const fs::path& out, const GenerateOptions& options = {}) {
        std::ostringstream log;
        std::string error;
        bool ok = GenerateContent(out.string(), options, log, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    fs::path dir_;
};

// Small packs under the default content's names, for the tests of how packs are kept and placed: the
// whole content takes minutes in the sanitizer build.
GenerateOptions SmallPacks() {
    static const std::vector<PackRecipe> packs = {
        {"Kestrun.dat", {{"language files", AddLanguageFiles}}},
        {"kestrun/Movies.dat", {{"language files", AddLanguageFiles}}},
        {"Tracks.dat", {{"language files", AddLanguageFiles}}},
    };
    GenerateOptions options;
    options.packs = &packs;
    return options;
}

TEST_F(ContentGenTest, DataPackOpensAndEveryLanguageHasEveryCitedLine) {
    ASSERT_EQ(kes::MakeLoadCache(DefaultDataPack().c_str()), 1);
    int lineCount = -1;
    for (int language = 0; language < kes::kLanguageCount; ++language) {
        SCOPED_TRACE(language);
        ASSERT_EQ(kes::LoadTextTable(language), 0);
        EXPECT_EQ(kes::GetLanguage(), language);
        if (language == 0) lineCount = kes::GetTextLineCount();
        EXPECT_EQ(kes::GetTextLineCount(), lineCount);
        for (int id : kCitedLineIds) EXPECT_STRNE(kes::GetText(id), "") << "line " << id;
        // Between cited lines the file holds empty lines, so the numbering never shifts.
        EXPECT_STREQ(kes::GetText(22), "");
        EXPECT_STREQ(kes::GetText(181), "");
        EXPECT_STREQ(kes::GetText(lineCount), "");  // after the last CR LF
    }
    // 207 lines, each ended by CR LF, then the empty line after the last one.
    EXPECT_EQ(lineCount, 208);
    ASSERT_EQ(kes::LoadTextTable(0), 0);
    EXPECT_STREQ(kes::GetText(11), "OK");
    EXPECT_STREQ(kes::GetText(173), "LOADING...");
    // The English lines of the HUD's messages are the program's own English texts, word for word.
    EXPECT_STREQ(kes::GetText(193), "%d EXTRA POINTS");
    EXPECT_STREQ(kes::GetText(194), "NEW TRACK UNLOCKED");
    EXPECT_STREQ(kes::GetText(205), "REPLAY KEYS OFF");
    EXPECT_STREQ(kes::GetText(206), "REPLAY KEYS ON");
    EXPECT_STREQ(kes::GetText(207), "IN PRACTICE ONLY");
    // French accented letters arrive as the font's glyph codes (É = 145, é = 132).
    ASSERT_EQ(kes::LoadTextTable(2), 0);
    EXPECT_STREQ(kes::GetText(8), "R\x91SEAU");
    EXPECT_STREQ(kes::GetText(39), "EFFETS \x91LEV\x91S");
    EXPECT_STREQ(kes::GetText(80), "La moto garde seule son assiette en l'air.");
}

TEST_F(ContentGenTest, TableHoldsExactlyTheCitedLines) {
    std::vector<int> tableIds;
    for (const TextLine& line : TextLines()) tableIds.push_back(line.id);
    EXPECT_EQ(tableIds, std::vector<int>(std::begin(kCitedLineIds), std::end(kCitedLineIds)));
}

TEST_F(ContentGenTest, PackHoldsTheLanguageFilesByteForByte) {
    ASSERT_EQ(kes::MakeLoadCache(DefaultDataPack().c_str()), 1);
    for (int language = 0; language < kes::kLanguageCount; ++language) {
        SCOPED_TRACE(language);
        std::vector<uint8_t> built;
        std::string error;
        ASSERT_TRUE(BuildLanguageFile(language, &built, &error)) << error;
        uint32_t size = 0;
        void* data = kes::LoadFile(kes::LanguageFileName(language), nullptr, &size);
        ASSERT_NE(data, nullptr);
        std::vector<uint8_t> stored(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::free(data);
        EXPECT_EQ(stored, built);
    }
}

TEST_F(ContentGenTest, TrackPackIsAWellFormedPack) {
    EXPECT_EQ(kes::MakeLoadCache((DefaultContentFolder() / "Tracks.dat").c_str()), 1);
    // The menu world is in it, readable as a whole file of the pack.
    uint32_t size = 0;
    void* world = kes::LoadFile("_select.wld", nullptr, &size);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(world), 4), "QVED");
    std::free(world);
}

TEST_F(ContentGenTest, TheMoviePackLivesBesideTheProgramOfTheSameName) {
    // In a game folder the program "Kestrun" sits beside the media folder "kestrun"; the game's
    // "Kestrun\\Movies.dat" names a folder, so it finds the pack there.
    fs::path out = dir_ / "game";
    fs::create_directories(out);
    std::ofstream(out / "Kestrun") << "program";
    ASSERT_TRUE(Generate(out, SmallPacks()));
    ASSERT_TRUE(fs::is_regular_file(out / "kestrun" / "Movies.dat"));
    EXPECT_EQ(plat::ResolvePath((out / "Kestrun").string() + "\\Movies.dat"), (out / "kestrun" / "Movies.dat").string());
    EXPECT_EQ(plat::ResolvePath((out / "Kestrun").string()), (out / "Kestrun").string());
}

TEST_F(ContentGenTest, APackWhoseFolderNameIsTakenDoesNotStopTheOthersAndIsReported) {
    fs::path out = dir_ / "game";
    fs::create_directories(out);
    std::ofstream(out / "kestrun") << "not a folder";
    fs::path generator = dir_ / "generator";
    std::ofstream(generator) << "x";
    fs::last_write_time(generator, fs::file_time_type::clock::now() - std::chrono::hours(1));
    GenerateOptions options = SmallPacks();
    options.generatorPath = generator.string();
    std::ostringstream log;
    std::string error;
    EXPECT_FALSE(GenerateContent(out.string(), options, log, &error));
    EXPECT_NE(error.find("Movies.dat"), std::string::npos) << error;
    EXPECT_EQ(kes::MakeLoadCache((out / "Tracks.dat").c_str()), 1);
    kes::FreeLoadCache();
    EXPECT_TRUE(fs::exists(out / "Kestrun.dat"));
    EXPECT_TRUE(fs::exists(out / "Music" / "Track01.wav"));
    // The next run keeps what was made and says again what could not be placed.
    std::ostringstream again;
    EXPECT_TRUE(GenerateContent(out.string(), options, again, &error));
    EXPECT_NE(again.str().find("up to date"), std::string::npos) << again.str();
    EXPECT_NE(again.str().find("kestrun/Movies.dat cannot be placed"), std::string::npos) << again.str();
}

// A run that fails says every failure, and everything else is still made: a pack whose folder name is
// taken, and a music file that cannot be written.
TEST_F(ContentGenTest, EveryFailureIsReportedAndTheRestIsMade) {
    const fs::path out = dir_ / "game";
    fs::create_directories(out / "Music" / "Track01.wav");
    std::ofstream(out / "kestrun") << "not a folder";
    std::ostringstream log;
    std::string error;
    EXPECT_FALSE(GenerateContent(out.string(), SmallPacks(), log, &error));
    EXPECT_NE(error.find("kestrun/Movies.dat cannot be placed in " + out.string() + ": its folder name is taken by a file"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("Track01.wav"), std::string::npos) << error;
    EXPECT_NE(error.find('\n'), std::string::npos) << "one line a failure: " << error;
    for (const char* made : {"Kestrun.dat", "Tracks.dat", "Music/Track02.wav", "Music/Track03.wav"}) {
        EXPECT_TRUE(fs::is_regular_file(out / made)) << made;
        EXPECT_TRUE(OutputRecord(out).HoldsWhatWasWritten(made)) << made;
    }
}

// The program over its own content where the user changed a demo, cut another and deleted a third,
// and edited a world in QV: only the missing and the cut demos are made; the changed demo and the
// edited world stay as they are, and nothing else is written again.
TEST_F(ContentGenTest, ProgramMakesOnlyMissingAndCutDemosAndKeepsChangedOnes) {
    const fs::path game = dir_ / "game";
    CopyDefaultContent(game);
    const auto demo = [&](uint32_t slot) { return fs::path(ShippedDemoPath(game.string(), slot)); };
    const std::vector<uint8_t> changed = ReadBytes(demo(1));  // a whole demo, not slot 2's
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(demo(2).string(), changed, &error)) << error;
    std::vector<uint8_t> cut = ReadBytes(demo(4));
    cut.resize(cut.size() / 2 + 5);
    ASSERT_TRUE(WriteFileAtomically(demo(4).string(), cut, &error)) << error;
    fs::remove(demo(3));
    const fs::path world = game / "EditorWorlds" / "redvalley.wld";
    std::vector<uint8_t> editedWorld = ReadBytes(world);
    editedWorld.back() ^= 0x5A;
    ASSERT_TRUE(WriteFileAtomically(world.string(), editedWorld, &error)) << error;
    std::map<fs::path, ino_t> untouched;
    for (uint32_t slot : {1u, 5u, 6u}) untouched[demo(slot)] = InodeOf(demo(slot));
    for (const auto& entry : fs::directory_iterator(game / "EditorWorlds"))
        if (entry.path() != world) untouched[entry.path()] = InodeOf(entry.path());

    ASSERT_EQ(RunProgram(game, dir_ / "said"), 0) << TextOf(dir_ / "said");
    const std::string said = TextOf(dir_ / "said");
    const fs::path defaults = DefaultContentFolder();
    EXPECT_EQ(ReadBytes(demo(3)), ReadBytes(ShippedDemoPath(defaults.string(), 3))) << said;
    EXPECT_EQ(ReadBytes(demo(2)), changed) << said;
    EXPECT_FALSE(fs::exists(demo(2).string() + ".edited-1")) << said;
    // The cut demo is made again, and kept aside all the same.
    EXPECT_EQ(ReadBytes(demo(4)), ReadBytes(ShippedDemoPath(defaults.string(), 4))) << said;
    EXPECT_EQ(ReadBytes(demo(4).string() + ".edited-1"), cut) << said;
    EXPECT_EQ(ReadBytes(world), editedWorld) << said;
    EXPECT_FALSE(fs::exists(world.string() + ".edited-1")) << said;
    for (const auto& [path, inode] : untouched) EXPECT_EQ(InodeOf(path), inode) << path << " written again\n" << said;
    EXPECT_NE(said.find("wrote " + demo(3).string()), std::string::npos) << said;
    EXPECT_EQ(said.find("wrote " + demo(2).string()), std::string::npos) << said;
}

// A folder standing where a pack goes fails the run, the pack is not made (it could not be written), and the
// missing music and demo are still made.
TEST_F(ContentGenTest, ProgramMakesTheRestWhenAFolderStandsWhereAPackGoes) {
    const fs::path game = dir_ / "game";
    CopyDefaultContent(game);
    const fs::path movies = game / "kestrun" / "Movies.dat";
    fs::remove(movies);
    fs::create_directories(movies);
    fs::remove(ShippedDemoPath(game.string(), 3));
    fs::remove(game / "Music" / "Track02.wav");

    // The missing pack fails the run, and the rest is made all the same.
    ASSERT_EQ(RunProgram(game, dir_ / "said"), 1) << TextOf(dir_ / "said");
    const std::string said = TextOf(dir_ / "said");
    EXPECT_NE(said.find("kestrun/Movies.dat cannot be placed in " + game.string() + ": a folder stands in its place"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("wrote " + movies.string()), std::string::npos) << said;
    EXPECT_TRUE(fs::is_directory(movies));
    EXPECT_EQ(ReadBytes(ShippedDemoPath(game.string(), 3)), ReadBytes(ShippedDemoPath(DefaultContentFolder().string(), 3)));
    EXPECT_EQ(ReadBytes(game / "Music" / "Track02.wav"), ReadBytes(DefaultContentFolder() / "Music" / "Track02.wav"));
}

// The build's default content was made by the contentgen program in a process of its own; a run here
// must give the same bytes.
TEST_F(ContentGenTest, TwoRunsGiveByteIdenticalPacks) {
    ASSERT_TRUE(Generate(dir_));
    for (const PackRecipe& recipe : ContentPacks()) {
        std::vector<uint8_t> here = ReadBytes(dir_ / recipe.fileName);
        EXPECT_FALSE(here.empty()) << recipe.fileName;
        EXPECT_EQ(here, ReadBytes(DefaultContentFolder() / recipe.fileName)) << recipe.fileName;
    }
}

// The quick path keeps packs newer than the generator (a pack the user made again with an edited world
// is newer); a newer generator or --force makes them again, moving the user's pack aside first. A pack
// that is not whole (the empty one a slip of packtool made) is made again at once.
TEST_F(ContentGenTest, UpToDatePacksAreLeftAloneAndANewerGeneratorRebuildsThem) {
    fs::path generator = dir_ / "generator";
    std::ofstream(generator) << "x";
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(generator, now - std::chrono::hours(2));
    GenerateOptions options = SmallPacks();
    options.generatorPath = generator.string();
    fs::path out = dir_ / "out";
    ASSERT_TRUE(Generate(out, options));
    const std::vector<uint8_t> made = ReadBytes(out / "Kestrun.dat");

    // The user's own pack, newer than the generator, is kept in place (the quick path) ...
    fs::path pack = out / "Kestrun.dat";
    std::string error;
    ASSERT_TRUE(WritePack(pack.string(), {{"mine.txt", {'m', 'y'}, false}}, &error)) << error;
    const std::vector<uint8_t> mine = ReadBytes(pack);
    fs::last_write_time(pack, now - std::chrono::hours(1));
    ASSERT_TRUE(Generate(out, options));
    EXPECT_EQ(ReadBytes(pack), mine);

    // ... until the generator is newer than a pack: then the user's pack is moved aside and said so.
    fs::last_write_time(generator, now);
    std::ostringstream log;
    ASSERT_TRUE(GenerateContent(out.string(), options, log, &error)) << error;
    EXPECT_EQ(ReadBytes(pack), made);
    EXPECT_EQ(ReadBytes(out / "Kestrun.dat.edited-1"), mine);
    EXPECT_NE(log.str().find("kept as " + (out / "Kestrun.dat.edited-1").string()), std::string::npos) << log.str();
    EXPECT_GT(fs::last_write_time(pack), fs::last_write_time(generator));

    // An empty pack is no pack, even when newer than the generator: made again, the empty one kept.
    ASSERT_TRUE(WritePack(pack.string(), {}, &error)) << error;
    ASSERT_EQ(fs::file_size(pack), 4u);
    ASSERT_TRUE(Generate(out, options));
    EXPECT_EQ(ReadBytes(pack), made);
    EXPECT_EQ(fs::file_size(out / "Kestrun.dat.edited-2"), 4u);

    // A pack the generator wrote itself (here: bytes the record says it wrote, as an older generator
    // would have) is replaced with no copy kept.
    OutputRecord record(out);
    std::ofstream(pack, std::ios::binary | std::ios::trunc) << "older generator";
    record.Remember("Kestrun.dat", {'o', 'l', 'd', 'e', 'r', ' ', 'g', 'e', 'n', 'e', 'r', 'a', 't', 'o', 'r'});
    ASSERT_TRUE(record.Save(&error)) << error;
    options.force = true;
    ASSERT_TRUE(Generate(out, options));
    EXPECT_EQ(ReadBytes(pack), made);
    EXPECT_FALSE(fs::exists(out / "Kestrun.dat.edited-3"));
    // Nothing else was moved aside along the way.
    int aside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        aside += entry.path().string().find(".edited-") != std::string::npos;
    EXPECT_EQ(aside, 2);
}

// With the generator unchanged, only what is missing or not whole is made again: a damaged movie pack
// is made, the user's repacked track pack beside it stays byte for byte and in place.
TEST_F(ContentGenTest, OnlyWhatIsMissingOrDamagedIsMadeWhileTheGeneratorIsUnchanged) {
    fs::path generator = dir_ / "generator";
    std::ofstream(generator) << "x";
    fs::last_write_time(generator, fs::file_time_type::clock::now() - std::chrono::hours(1));
    GenerateOptions options = SmallPacks();
    options.generatorPath = generator.string();
    const fs::path out = dir_ / "out";
    ASSERT_TRUE(Generate(out, options));
    const fs::path movies = out / "kestrun" / "Movies.dat", tracks = out / "Tracks.dat";
    const std::vector<uint8_t> madeMovies = ReadBytes(movies);
    std::string error;
    ASSERT_TRUE(WritePack(tracks.string(), {{"redvalley.wld", {'m', 'i', 'n', 'e'}, false}}, &error)) << error;
    const std::vector<uint8_t> repacked = ReadBytes(tracks);
    fs::resize_file(movies, madeMovies.size() / 2);
    fs::remove(out / "Music" / "Track02.wav");
    std::ofstream(out / "Music" / "Track01.wav", std::ios::binary | std::ios::trunc) << "my music";
    struct stat before {};
    ASSERT_EQ(stat(tracks.c_str(), &before), 0);

    std::ostringstream log;
    ASSERT_TRUE(GenerateContent(out.string(), options, log, &error)) << error;
    EXPECT_EQ(ReadBytes(movies), madeMovies) << log.str();
    EXPECT_EQ(ReadBytes(tracks), repacked) << log.str();
    struct stat after {};
    ASSERT_EQ(stat(tracks.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(out / "Tracks.dat.edited-1"));
    EXPECT_NE(log.str().find(tracks.string() + " kept as it is"), std::string::npos) << log.str();
    // The cut movie pack is kept aside all the same: never lose a file that is not the generator's.
    EXPECT_EQ(fs::file_size(out / "kestrun" / "Movies.dat.edited-1"), madeMovies.size() / 2);
    // The missing music is made; the user's stays.
    EXPECT_TRUE(fs::exists(out / "Music" / "Track02.wav"));
    EXPECT_EQ(ReadBytes(out / "Music" / "Track01.wav"), (std::vector<uint8_t>{'m', 'y', ' ', 'm', 'u', 's', 'i', 'c'}));
}

TEST_F(ContentGenTest, UnchangedPackIsNotRewritten) {
    ASSERT_TRUE(Generate(dir_, SmallPacks()));
    struct stat before {};
    ASSERT_EQ(stat((dir_ / "Kestrun.dat").c_str(), &before), 0);
    ASSERT_TRUE(Generate(dir_, SmallPacks()));
    struct stat after {};
    ASSERT_EQ(stat((dir_ / "Kestrun.dat").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite would rename a new file over it
    EXPECT_FALSE(fs::exists(dir_ / "Kestrun.dat.tmp"));
}

TEST(PackContent, RefusesEmptyAndRepeatedNames) {
    PackContent pack;
    std::string error;
    EXPECT_TRUE(pack.Add("LOCALIZE\\ENGLISH.TXT", {1, 2}, &error));
    EXPECT_FALSE(pack.Add("localize\\english.txt", {3}, &error));  // the game would never see it
    EXPECT_NE(error.find("twice"), std::string::npos);
    EXPECT_FALSE(pack.Add("", {3}, &error));
    ASSERT_EQ(pack.Entries().size(), 1u);
    EXPECT_TRUE(pack.Entries()[0].compress);
}

TEST_F(ContentGenTest, CommandLine) {
    std::ostringstream out;
    std::ostringstream err;
    // A command line it cannot use: the cause on one line, then the usage.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{}, "contentgen: no folder to write into given\nusage: contentgen"},
        {{"--bogus"}, "contentgen: unknown switch \"--bogus\"\nusage: contentgen"},
        {{dir_.string(), "--forced"}, "unknown switch \"--forced\""},
        {{dir_.string(), "extra"}, "one folder at a time: \"extra\" is a second one"},
    };
    for (const auto& [args, said] : refused) {
        err.str("");
        EXPECT_EQ(RunContentGen(args, "", out, err), 2) << said;
        EXPECT_NE(err.str().find(said), std::string::npos) << err.str();
    }
    fs::path file = dir_ / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(RunContentGen({file.string()}, "", out, err), 1);
    EXPECT_NE(err.str().find("contentgen:"), std::string::npos);
    // The whole content, made over a folder where contentgen wrote before (its record says what), and
    // where the user has since edited a world in QV and made the track pack again with packtool.
    const fs::path folder = dir_ / "new" / "folder";
    const fs::path world = folder / "EditorWorlds" / "redvalley.wld";
    const std::vector<uint8_t> defaultWorld = ReadBytes(DefaultContentFolder() / "EditorWorlds" / "redvalley.wld");
    const std::vector<uint8_t> defaultTracks = ReadBytes(DefaultContentFolder() / "Tracks.dat");
    ASSERT_FALSE(defaultWorld.empty());
    fs::create_directories(world.parent_path());
    const std::vector<uint8_t> olderPack = {'o', 'l', 'd', 'e', 'r'};
    {
        OutputRecord before(folder);
        before.Remember("EditorWorlds/redvalley.wld", defaultWorld);
        before.Remember("Tracks.dat", defaultTracks);
        before.Remember("Kestrun.dat", olderPack);  // what an older generator wrote, still in place
        std::string error;
        ASSERT_TRUE(before.Save(&error)) << error;
    }
    std::vector<uint8_t> editedWorld = defaultWorld;
    editedWorld.back() ^= 0x5A;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(world.string(), editedWorld, &error)) << error;
    ASSERT_TRUE(WritePack((folder / "Tracks.dat").string(), {{"redvalley.wld", editedWorld, false}}, &error)) << error;
    const std::vector<uint8_t> repacked = ReadBytes(folder / "Tracks.dat");
    ASSERT_TRUE(WriteFileAtomically((folder / "Kestrun.dat").string(), olderPack, &error)) << error;

    // A demo the user changed (here: another slot's).
    const std::vector<uint8_t> changedDemo = ReadBytes(ShippedDemoPath(DefaultContentFolder().string(), 1));
    fs::create_directories(folder / "Replay");
    ASSERT_TRUE(WriteFileAtomically(ShippedDemoPath(folder.string(), 2), changedDemo, &error)) << error;

    EXPECT_EQ(RunContentGen({folder.string(), "--force"}, "", out, err), 0) << err.str();
    // The user's bytes are kept where the log says; the defaults are made again.
    for (const auto& [kept, bytes] : {std::pair{fs::path(world.string() + ".edited-1"), editedWorld},
                                      std::pair{folder / "Tracks.dat.edited-1", repacked},
                                      std::pair{fs::path(ShippedDemoPath(folder.string(), 2) + ".edited-1"), changedDemo}}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(ReadBytes(kept), bytes);
        EXPECT_NE(out.str().find("kept as " + kept.string() + ", and the default written"), std::string::npos) << out.str();
    }
    EXPECT_EQ(ReadBytes(world), defaultWorld);
    EXPECT_EQ(ReadBytes(folder / "Tracks.dat"), defaultTracks);
    EXPECT_EQ(ReadBytes(ShippedDemoPath(folder.string(), 2)), ReadBytes(ShippedDemoPath(DefaultContentFolder().string(), 2)));
    // What contentgen wrote itself is replaced without a copy.
    EXPECT_EQ(ReadBytes(folder / "Kestrun.dat"), ReadBytes(DefaultDataPack()));
    EXPECT_FALSE(fs::exists(folder / "Kestrun.dat.edited-1"));
    EXPECT_EQ(OutputRecord(folder).Files().at("Tracks.dat"), RecordOf(defaultTracks));
}

// The program, given packs and demos it made before (copied, so newer than the program), leaves them
// alone and says so.
TEST_F(ContentGenTest, ProgramFindsItsOwnPacksUpToDate) {
    for (const PackRecipe& recipe : ContentPacks()) {
        fs::create_directories((dir_ / "prog" / recipe.fileName).parent_path());
        fs::copy_file(DefaultContentFolder() / recipe.fileName, dir_ / "prog" / recipe.fileName);
    }
    fs::copy(DefaultContentFolder() / "Replay", dir_ / "prog" / "Replay");
    ASSERT_TRUE(ShippedDemosPresent((dir_ / "prog").string()));
    std::string command = std::string(GRAVELON_BINARY_DIR) + "/bin/contentgen " + (dir_ / "prog").string() +
                          " > " + (dir_ / "log").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const PackRecipe& recipe : ContentPacks())
        EXPECT_EQ(ReadBytes(dir_ / "prog" / recipe.fileName), ReadBytes(DefaultContentFolder() / recipe.fileName));
    std::ifstream log(dir_ / "log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("up to date"), std::string::npos) << text;
}

}  // namespace
}  // namespace tools
