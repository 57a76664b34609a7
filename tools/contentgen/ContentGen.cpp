#include "tools/contentgen/ContentGen.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "game/core/datapack/PackDirectory.h"
#include "game/core/pack/PackFile.h"
#include "platform/bytes/AsciiCase.h"
#include "tools/ToolHelp.h"
#include "tools/contentgen/AssetFamilies.h"
#include "tools/contentgen/EditorWorlds.h"
#include "tools/contentgen/OutputRecord.h"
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

// True when the pack's folder name is taken by something that is not a folder (in a game folder the
// program "Kestrun" itself takes the movie pack's folder name): the pack cannot be placed there.
bool FolderTaken(const fs::path& packPath) {
    std::error_code ec;
    const fs::path folder = packPath.parent_path();
    return fs::exists(folder, ec) && !fs::is_directory(folder, ec);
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

// True when every pack that can be placed exists, is whole and is newer than the generator program.
// A pack the user made again (a world edited and packed) is newer, and stays.
bool PacksUpToDate(const fs::path& outDir, const std::string& generatorPath, const std::vector<PackRecipe>& packs) {
    if (generatorPath.empty()) return false;
    std::error_code ec;
    fs::file_time_type generatorTime = fs::last_write_time(generatorPath, ec);
    if (ec) return false;
    for (const PackRecipe& recipe : packs) {
        if (FolderTaken(outDir / recipe.fileName)) continue;
        fs::file_time_type packTime = fs::last_write_time(outDir / recipe.fileName, ec);
        if (ec || packTime <= generatorTime || !WholePack(outDir / recipe.fileName)) return false;
    }
    return true;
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
    OutputRecord record(outDir);
    if (!options.force && PacksUpToDate(outDir, options.generatorPath, packs)) {
        log << "contentgen: packs in " << outDir << " are up to date\n";
        for (const PackRecipe& recipe : packs)
            if (FolderTaken(fs::path(outDir) / recipe.fileName))
                log << "contentgen: " << recipe.fileName << " cannot be placed in " << outDir << ": its folder name is taken by a file\n";
        if (!options.packs && !fs::is_directory(fs::path(outDir) / kEditorWorldsFolder, ec) &&
            !WriteEditorWorlds(outDir, record, log, error))
            return false;
        if (!options.packs && !ShippedDemosPresent(outDir)) return MakeShippedDemos(outDir, log, error);
        return true;
    }
    // A pack that cannot be put in place (its folder's name taken by a file, a full disk) does not
    // keep the others from being written; the failure is still reported at the end.
    std::string placeErrors;
    for (const PackRecipe& recipe : packs) {
        std::vector<uint8_t> bytes;
        if (!BuildContentPack(recipe, &bytes, error, outDir)) return false;
        fs::path path = fs::path(outDir) / recipe.fileName;
        fs::create_directories(path.parent_path(), ec);
        std::string why;
        bool unchanged = false;
        if (!record.Place(recipe.fileName, bytes, log, &why, &unchanged)) {
            placeErrors += (placeErrors.empty() ? "" : "; ") + why;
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
        fs::path path = fs::path(outDir) / name;
        fs::create_directories(path.parent_path(), ec);
        bool unchanged = false;
        if (!record.Place(name, bytes, log, error, &unchanged)) return false;
        if (!unchanged) log << "contentgen: wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
    }
    if (!placeErrors.empty()) {
        *error = placeErrors;
        return false;
    }
    if (!options.packs && !WriteEditorWorlds(outDir, record, log, error)) return false;
    // The demos are races on the worlds of the track pack just written.
    if (!options.packs) return MakeShippedDemos(outDir, log, error);
    return true;
}

int RunContentGen(const std::vector<std::string>& args, const std::string& generatorPath, std::ostream& out,
                  std::ostream& err) {
    GenerateOptions options;
    options.generatorPath = generatorPath;
    std::string outDir;
    for (const std::string& arg : args) {
        if (arg == "--force") {
            options.force = true;
        } else if (!arg.empty() && arg[0] != '-' && outDir.empty()) {
            outDir = arg;
        } else {
            outDir.clear();
            break;
        }
    }
    const char* const usage =
        "usage: contentgen OUTDIR [--force]\n"
        "  writes the default content into OUTDIR: the data, track and movie packs, the music, the\n"
        "  editor's version of each default world (EditorWorlds/) and the shipped demos; packs newer\n"
        "  than this program are kept unless --force. A pack or world changed since contentgen wrote\n"
        "  it (the record is OUTDIR/contentgen.record) is moved aside as NAME.edited-N, said here,\n"
        "  before the default is written in its place.\n";
    if (AsksForHelp(args)) {
        out << usage;
        return 0;
    }
    if (outDir.empty()) {
        err << usage;
        return 2;
    }
    std::string error;
    if (!GenerateContent(outDir, options, out, &error)) {
        err << "contentgen: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
