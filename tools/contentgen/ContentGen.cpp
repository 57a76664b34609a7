#include "tools/contentgen/ContentGen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "platform/bytes/AsciiCase.h"
#include "platform/sys/SwitchReader.h"
#include "tools/ToolHelp.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/EditorWorlds.h"
#include "tools/contentgen/OutputRecord.h"
#include "tools/contentgen/ScratchFolder.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/contentgen/worldfx/WorldFxPictures.h"
#include "tools/contentgen/worldfx/WorldFxSounds.h"

namespace tools {

namespace fs = std::filesystem;

bool PackContent::Add(const std::string& name, std::vector<uint8_t> data, std::string* error, bool compress) {
    if (name.empty()) {
        *error = "an asset without a name";
        return false;
    }
    std::string folded = name;
    for (char& c : folded) c = plat::AsciiLower(c);
    if (!foldedNames_.insert(folded).second) {
        *error = "asset \"" + name + "\" is made twice";
        return false;
    }
    entries_.push_back(PackInput{name, std::move(data), compress});
    return true;
}

bool PackContent::AddStored(const std::string& name, std::vector<uint8_t> data, std::string* error) {
    return Add(name, std::move(data), error, false);
}

const std::vector<PackRecipe>& ContentPacks() {
    static const std::vector<PackRecipe> packs = {
        {"Kestrun.dat",
         {
             {"language files", AddLanguageFiles},
             {"front end", AddFrontEnd},
             {"race screens", AddRaceScreens},
             {"heads-up display", AddHudArt},
             {"sounds", AddSounds},
             {"bikes", AddBikes},
             {"rider", AddRider},
             {"world effect pictures", AddWorldEffectPictures},
             {"race sounds", AddRaceSounds},
         }},
        {"Tracks.dat",
         {
             {"worlds", AddWorlds},
         }},
        // Last: its fly-overs are races on the worlds of the track pack with the data pack's models.
        {"kestrun/Movies.dat",
         {
             {"movies", AddMovies},
         }},
    };
    return packs;
}

bool BuildContentPack(const PackRecipe& recipe, std::vector<uint8_t>* bytes, std::string* error,
                      const std::string& folder) {
    PackContent content;
    content.SetFolder(folder);
    for (const FamilyRecipe& family : recipe.families) {
        std::string why;
        if (!family.add(content, &why)) {
            *error = std::string(recipe.fileName) + ", " + family.name + ": " + why;
            return false;
        }
    }
    std::string why;
    if (!BuildPack(content.Entries(), bytes, &why)) {
        *error = std::string(recipe.fileName) + ": " + why;
        return false;
    }
    return true;
}

namespace {

// Why the pack cannot be placed at its path, or empty when it can: its folder's name is taken by
// something that is not a folder (in a game folder the program "Kestrun" itself takes the movie pack's
// folder name), or a folder (or anything else that is not a file) stands where the pack goes. Such a
// pack is not made: it could not be written.
std::string WhyCannotPlace(const fs::path& packPath) {
    std::error_code ec;
    const fs::path folder = packPath.parent_path();
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) return "its folder name is taken by a file";
    const fs::file_status status = fs::status(packPath, ec);
    if (fs::is_directory(status)) return "a folder stands in its place";
    if (fs::exists(status) && !fs::is_regular_file(status)) return "something that is not a file stands in its place";
    return {};
}

// A pack with a readable directory of at least one entry, each inside the file. An empty pack (what
// packtool once made of a slip that left out its inputs) or a cut one is not, and is made again.
bool WholePack(const fs::path& path) {
    kes::PackFile pack;
    if (pack.Open(path.c_str(), "rb", 0, 0, -1) != kes::kOk) return false;
    std::vector<kes::PackDirectoryEntry> entries;
    std::string error;
    return kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &error) && !entries.empty();
}

// The generator program's time, or false when there is none to compare with (every pack is then made).
bool GeneratorTime(const std::string& generatorPath, fs::file_time_type* time) {
    if (generatorPath.empty()) return false;
    std::error_code ec;
    *time = fs::last_write_time(generatorPath, ec);
    return !ec;
}

// A pack made by this generator or by the user since (a world edited and packed again): whole and
// newer than the generator program. It is kept as it is.
bool PackCurrent(const fs::path& path, fs::file_time_type generatorTime) {
    std::error_code ec;
    const fs::file_time_type packTime = fs::last_write_time(path, ec);
    return !ec && packTime > generatorTime && WholePack(path);
}

// Puts a default file the generator has not changed in place only when it is missing: the user's
// version stays as it is.
bool PlaceWhenMissing(OutputRecord& record, const fs::path& outDir, const std::string& name,
                      const std::vector<uint8_t>& bytes, std::ostream& log, std::string* error) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(outDir / name, ec))) return true;
    fs::create_directories((outDir / name).parent_path(), ec);
    if (!record.Place(name, bytes, log, error)) return false;
    log << "contentgen: wrote " << (outDir / name).string() << " (" << bytes.size() << " bytes)\n";
    return true;
}

// Every failure of a run, one a line.
bool Failed(const std::vector<std::string>& failures, std::string* error) {
    error->clear();
    for (const std::string& failure : failures) *error += (error->empty() ? "" : "\n") + failure;
    return false;
}

}  // namespace

bool GenerateContent(const std::string& outDir, const GenerateOptions& options, std::ostream& log,
                     std::string* error) {
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir, ec)) {
        *error = "cannot make the folder " + outDir;
        return false;
    }
    const std::vector<PackRecipe>& packs = options.packs ? *options.packs : ContentPacks();
    // What a run killed outright left in the temporary folder goes first.
    ClearEndedRunsScratch();
    OutputRecord record(outDir);
    // The user's changed files that earlier runs kept aside are named on every run while they are there.
    record.TellKeptCopies(log);
    // While the generator is unchanged only what is missing or not whole is made again: every other
    // file, the user's repacked track pack or edited world included, stays as it is. A changed
    // generator (or --force) makes everything again, moving the user's files aside first.
    fs::file_time_type generatorTime;
    const bool generatorUnchanged = !options.force && GeneratorTime(options.generatorPath, &generatorTime);
    std::vector<bool> make(packs.size(), false);
    std::vector<std::string> cannotPlace(packs.size());
    size_t toMake = 0;
    for (size_t i = 0; i < packs.size(); ++i) {
        const fs::path path = fs::path(outDir) / packs[i].fileName;
        cannotPlace[i] = WhyCannotPlace(path);
        make[i] = cannotPlace[i].empty() && (!generatorUnchanged || !PackCurrent(path, generatorTime));
        if (make[i]) toMake = i + 1;
    }
    // Every failure is gathered, and the rest is still made: a pack that cannot be placed, a music file
    // or world or demo that cannot be written keeps nothing else from being written.
    std::vector<std::string> failures;
    for (size_t i = 0; i < packs.size(); ++i) {
        if (make[i]) continue;
        const std::string placeProblem =
            std::string(packs[i].fileName) + " cannot be placed in " + outDir + ": " + cannotPlace[i];
        // A pack that cannot be placed is a failure of a run that makes packs, and always where something
        // stands in the pack's own place (the folder has no such pack, and the game finds none); a pack
        // whose folder name a file takes is only said on a run that makes nothing, and the rest stands.
        const bool inItsPlace = fs::exists(fs::symlink_status(fs::path(outDir) / packs[i].fileName, ec));
        if (!cannotPlace[i].empty() && (toMake > 0 || inItsPlace)) failures.push_back(placeProblem);
        else if (!cannotPlace[i].empty()) log << "contentgen: " << placeProblem << "\n";
        else if (toMake > 0) log << "contentgen: " << (fs::path(outDir) / packs[i].fileName).string() << " kept as it is\n";
    }
    if (toMake == 0) log << "contentgen: packs in " << outDir << " are up to date\n";
    // The default packs while they are made: a pack made after another reads the default one (the
    // movies' fly-overs race on the default worlds with the default bikes), not the user's pack kept in
    // the output folder.
    ScratchFolder scratch;
    if (toMake > 0 && !scratch.Error().empty()) {
        failures.push_back(scratch.Error());
        return Failed(failures, error);
    }
    // The packs before the last one to make are made too, kept or not, as the later ones read them.
    for (size_t i = 0; i < toMake; ++i) {
        const PackRecipe& recipe = packs[i];
        std::vector<uint8_t> bytes;
        std::string why;
        if (!BuildContentPack(recipe, &bytes, &why, scratch.Path().string())) {
            failures.push_back(why);
            return Failed(failures, error);
        }
        const fs::path inScratch = scratch.Path() / recipe.fileName;
        fs::create_directories(inScratch.parent_path(), ec);
        if (i + 1 < toMake && !WriteFileAtomically(inScratch.string(), bytes, &why)) {
            failures.push_back(why);
            return Failed(failures, error);
        }
        if (!make[i]) continue;
        fs::path path = fs::path(outDir) / recipe.fileName;
        fs::create_directories(path.parent_path(), ec);
        bool unchanged = false;
        if (!record.Place(recipe.fileName, bytes, log, &why, &unchanged)) {
            failures.push_back(why);
            continue;
        }
        if (unchanged) {
            // Only mark it as made by this generator.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            log << "contentgen: " << path.string() << " unchanged\n";
            continue;
        }
        log << "contentgen: wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
    }
    for (auto& [name, bytes] : MusicTracks()) {
        std::string why;
        if (generatorUnchanged) {
            if (!PlaceWhenMissing(record, outDir, name, bytes, log, &why)) failures.push_back(why);
            continue;
        }
        fs::path path = fs::path(outDir) / name;
        fs::create_directories(path.parent_path(), ec);
        bool unchanged = false;
        if (!record.Place(name, bytes, log, &why, &unchanged)) failures.push_back(why);
        else if (!unchanged) log << "contentgen: wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
    }
    if (!options.packs) {
        WriteEditorWorlds(outDir, record, generatorUnchanged ? EditorWorldsToWrite::kMissing : EditorWorldsToWrite::kAll,
                          log, &failures);
        // The demos are races on the worlds of the track pack in the folder.
        MakeShippedDemos(outDir, record, generatorUnchanged ? DemosToMake::kMissingOrCut : DemosToMake::kAll, log,
                         &failures);
    }
    return failures.empty() || Failed(failures, error);
}

int RunContentGen(const std::vector<std::string>& args, const std::string& generatorPath, std::ostream& out,
                  std::ostream& err) {
    GenerateOptions options;
    options.generatorPath = generatorPath;
    std::string outDir;
    plat::SwitchReader reader(args);
    while (reader.More()) {
        const std::string& arg = reader.Take();
        if (arg == "--force") options.force = true;
        else if (arg.size() > 1 && arg[0] == '-') reader.RefuseUnknown();
        else if (!outDir.empty()) reader.Refuse("one folder at a time: \"" + arg + "\" is a second one");
        else if (arg.empty()) reader.Refuse("the folder to write into is an empty name");
        else outDir = arg;
    }
    const char* const usage =
        "usage: contentgen OUTDIR [--force]\n"
        "  writes the default content into OUTDIR: the data, track and movie packs, the music, the\n"
        "  editor's version of each default world (EditorWorlds/) and the shipped demos. While this\n"
        "  program is older than the packs, only what is missing or not whole is made: every other\n"
        "  file stays as it is, a repacked track pack or an edited world included. A newer program or\n"
        "  --force makes everything again; a pack, world or demo changed since contentgen wrote it\n"
        "  (the record is OUTDIR/contentgen.record) is then moved aside as NAME.edited-N, said here\n"
        "  before it moves, and the default is written in its place; every later run names the kept\n"
        "  copy again while it is there. A pack that cannot be placed (a file taking its\n"
        "  folder's name, a folder in its place) keeps nothing else from being made; every failure is\n"
        "  said, one a line.\n";
    if (AsksForHelp(args)) {
        out << usage;
        return 0;
    }
    if (reader.Problem().empty() && outDir.empty()) reader.Refuse("no folder to write into given");
    if (!reader.Problem().empty()) {
        err << "contentgen: " << reader.Problem() << "\n" << usage;
        return 2;
    }
    std::string error;
    if (!GenerateContent(outDir, options, out, &error)) {
        // One line a failure.
        for (size_t start = 0; start <= error.size();) {
            const size_t end = std::min(error.find('\n', start), error.size());
            err << "contentgen: " << error.substr(start, end - start) << "\n";
            start = end + 1;
        }
        return 1;
    }
    return 0;
}

}  // namespace tools
