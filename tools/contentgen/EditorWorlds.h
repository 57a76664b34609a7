#pragma once
// The editor's own version of each default world, written beside the track pack into "EditorWorlds/":
// the file as QV saved it, before the chunks only the game reads (water, fences, collision meshes,
// dynamic objects) were added. QV refuses a world with those, so this is the one a track maker opens.
// An edited world goes back to the game through the pack tool (README, "Editing the default worlds").
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

class OutputRecord;

// The folder under the output folder that holds them.
inline constexpr const char* kEditorWorldsFolder = "EditorWorlds";

// Keeps the editor's bytes of a world the track pack's family has just built, to be written later.
void KeepEditorWorld(const std::string& fileName, std::vector<uint8_t> bytes);

// Which editor worlds a run writes: all of them (a changed generator), or only those missing (an
// unchanged one: a world there, edited or not, stays as it is).
enum class EditorWorldsToWrite { kAll, kMissing };

// Writes the default worlds' editor versions into outDir/EditorWorlds through the output record (a
// file whose bytes are unchanged is left alone; one the user edited is moved aside first). Worlds not
// kept by this run (the track pack was not made) are built again. Each world that cannot be built or
// written adds a line to *failures; the others are still written.
void WriteEditorWorlds(const std::filesystem::path& outDir, OutputRecord& record, EditorWorldsToWrite which,
                       std::ostream& log, std::vector<std::string>* failures);

}  // namespace tools
