#pragma once
// The default content generator: builds the game's packs ("Kestrun.dat", "Tracks.dat", the movie pack)
// and the shipped demos from code.
// Each pack is a list of asset families; a family is one function that adds named entries, so a new
// kind of asset is one more function in the pack's list (ContentGen.cpp).
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/packtool/PackWriter.h"

namespace tools {

// The entries of one pack under construction, in the order the families add them.
class PackContent {
public:
    // Adds an entry, stored compressed when the container is smaller. False (with *error) on an empty
    // name or a name already added (names are compared without regard to ASCII case, as the game
    // looks them up). Pictures may be stored as they are: packing megabytes of pixels takes the
    // optimal parser far longer than the space saved is worth.
    bool Add(const std::string& name, std::vector<uint8_t> data, std::string* error, bool compress = true);
    // The same, always stored as it is (movies are read in place).
    bool AddStored(const std::string& name, std::vector<uint8_t> data, std::string* error);

    const std::vector<PackInput>& Entries() const { return entries_; }

    // The output folder, holding the packs made before this one (the movies' fly-overs race on the
    // track pack's worlds and draw the data pack's bikes); empty when the pack is built on its own.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& Folder() const { return folder_; }

private:
    std::vector<PackInput> entries_;
    std::string folder_;
    std::set<std::string> foldedNames_;
};

// Adds one family of assets. False (with *error) when the family cannot build its entries.
using AssetFamily = bool (*)(PackContent& pack, std::string* error);

struct FamilyRecipe {
    const char* name;  // for messages
    AssetFamily add;
};

struct PackRecipe {
    const char* fileName;  // in the output folder (may name a subfolder)
    std::vector<FamilyRecipe> families;
};

// Every pack the generator writes, each with its families in order.
const std::vector<PackRecipe>& ContentPacks();

// Runs the recipe's families and lays out the pack's bytes; folder as PackContent::Folder().
bool BuildContentPack(const PackRecipe& recipe, std::vector<uint8_t>* bytes, std::string* error,
                      const std::string& folder = {});

struct GenerateOptions {
    // When set, the generator counts as unchanged for a pack newer than this file (the generator
    // program): a whole pack newer than it stays as it is, whoever wrote it, and only a missing or
    // damaged one (or editor world, music, demo) is made again. Empty: everything is made again.
    std::string generatorPath;
    bool force = false;  // make everything again even when the generator is unchanged
    // The packs to make; null: the whole default content (ContentPacks()). Tests of how packs are kept
    // and placed give small ones under the same names (and get no editor worlds or demos).
    const std::vector<PackRecipe>* packs = nullptr;
};

// Builds the packs into outDir (created when missing), all or only those missing or damaged (see
// GenerateOptions::generatorPath), then the music, the editor worlds and the demos. A pack whose bytes
// are unchanged is not rewritten, only touched; a changed pack replaces the old one atomically.
// Progress goes to log. A failure (a pack that cannot be placed, a file that cannot be written) keeps
// nothing else from being made; false at the end with every failure in *error, one a line.
bool GenerateContent(const std::string& outDir, const GenerateOptions& options, std::ostream& log,
                     std::string* error);

// The program's command line (arguments without the program name): OUTDIR [--force].
// generatorPath as in GenerateOptions. Returns 0 success, 1 failure (said on err), 2 bad usage.
int RunContentGen(const std::vector<std::string>& args, const std::string& generatorPath, std::ostream& out,
                  std::ostream& err);

}  // namespace tools
