#pragma once
// The game keeps a player's profiles, saved replays and screen grabs in "$XDG_DATA_HOME/gravelon".
// A test gives each game folder a data home of its own inside it, so that runs never meet each other's
// files nor those in the home of whoever runs the tests.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kes::testing_support {

// The data home of the runs from a test's game folder.
inline std::filesystem::path DataHomeOf(const std::filesystem::path& gameFolder) { return gameFolder / "data-home"; }

// Where those runs keep the player's files.
inline std::filesystem::path UserDataOf(const std::filesystem::path& gameFolder) {
    return DataHomeOf(gameFolder) / "gravelon";
}

// The variable for a command line ("XDG_DATA_HOME='...' "), for runs that need a data home apart from
// the test process's own.
inline std::string DataHomeVariable(const std::filesystem::path& gameFolder) {
    return "XDG_DATA_HOME='" + DataHomeOf(gameFolder).string() + "' ";
}

// Gives the test process (and so every program it starts) the game folder's data home; its user
// data folder.
inline std::filesystem::path UseDataHomeOf(const std::filesystem::path& gameFolder) {
    setenv("XDG_DATA_HOME", DataHomeOf(gameFolder).c_str(), 1);
    return UserDataOf(gameFolder);
}

}  // namespace kes::testing_support
