#pragma once
// Where the state document lives, and reading and writing it whole.
#include <optional>
#include <string>

#include "store/Records.h"

namespace volmira {

// The state folder relative to the home directory, and the file inside it.
inline constexpr const char* kStateFolderRelativePath = "Library/Application Support/Volmira E2E 647a9d86";
inline constexpr const char* kStateFileName = "State.json";

// platform::homeDirectory() + "/" + kStateFolderRelativePath.
std::string stateFolderPath();
// `folder` + "/State.json".
std::string stateFilePath(const std::string& folder);

// The decoded state file, or nothing when it cannot be read or does not
// decode; the caller then keeps an empty history. Never throws.
std::optional<SavedState> loadSavedState();
std::optional<SavedState> loadSavedState(const std::string& folder);

// Creates the folder and its missing parents, then replaces the state file
// atomically: a temporary file beside it is written, flushed to disk and
// renamed over it, and the folder is flushed. Nothing on success, else the
// system's description of the error; the previous file is then untouched and
// no temporary file is left. A successful save also removes the temporary
// files of earlier saves that were killed before their rename. The file is
// readable by its owner only.
std::optional<std::string> saveSavedState(const SavedState& state);
std::optional<std::string> saveSavedState(const SavedState& state, const std::string& folder);

}  // namespace volmira
