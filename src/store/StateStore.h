#pragma once
// Where the state document lives, and reading and writing it whole.
#include <cstdint>
#include <optional>
#include <string>

#include "store/Records.h"

namespace volmira {

// The state folder relative to the home directory, and the file inside it.
inline constexpr const char* kStateFolderRelativePath = "Library/Application Support/Volmira E2E 647a9d86";
inline constexpr const char* kStateFileName = "State.json";
// A state document is a few hundred kilobytes at most; anything larger is not one.
inline constexpr int64_t kStateFileSizeLimit = 64 * 1024 * 1024;

// platform::homeDirectory() + "/" + kStateFolderRelativePath.
std::string stateFolderPath();
// `folder` + "/State.json".
std::string stateFilePath(const std::string& folder);

// Why history is neither read nor written: the state folder or a folder above
// it (below the home folder) is a link that the link rule does not follow.
inline constexpr const char* kRefusedHistoryFolderText =
    "The history folder is a link that does not lead to a folder of your own that only you can change";

// Opens `folder` as a directory for reading. Below the home folder (or, for a
// folder elsewhere, its last component) every component is opened by
// platform::openOwnFolderAt: a link the user made to a folder of their own
// that no one else may write (a moved "Application Support") is followed, any
// other link is refused with ELOOP. The state file and the journal are opened
// relative to the descriptor, so both always live in the folder it names.
// With `create`, missing folders are made with mode 0700. The descriptor, or
// -1 with the errno in `error`.
int openStateFolder(const std::string& folder, bool create, int& error);

// The content of the regular file at `path`, read with a bound: nothing for
// a FIFO, device, folder or a file larger than kStateFileSizeLimit, and no
// wait for a writer. Never throws.
std::optional<std::string> readStateDocument(const std::string& path);

// The decoded state file, or nothing when it cannot be read or does not
// decode. Reads only: the file is left as it is. Never throws.
std::optional<SavedState> loadSavedState();
std::optional<SavedState> loadSavedState(const std::string& folder);

// Loading at the start of the application.
struct StateLoad {
  // The decoded history; nothing when there was no file or it was unusable.
  std::optional<SavedState> state;
  // A state file (or the folder) was there but could not be read or decoded.
  bool unreadable = false;
  // The folder is a link that is not followed: nothing was read, and saves
  // fail with kRefusedHistoryFolderText while it stays so.
  bool refused = false;
  // The full path the unreadable file was renamed to, beside the new one.
  std::optional<std::string> keptAs;
  // Why the unreadable file could not be renamed; saves to this folder are
  // then refused for the rest of the process, so it is never replaced.
  std::optional<std::string> keepError;
};

// Like loadSavedState, but a file that is there and cannot be read or
// decoded is renamed to "State.json.unreadable-<local date and time>" (with
// "-2", "-3"… when that name is taken; an earlier kept copy is never
// replaced) so that the next save does not destroy it. A missing folder or
// file is an empty history, not an error. Never throws.
StateLoad loadStateFile(const std::string& folder);

// Creates the folder and its missing parents (mode 0700), then replaces the
// state file atomically: a temporary file beside it is written, flushed to
// disk and renamed over it relative to the folder's descriptor, and the
// folder is flushed. Nothing on success, else the system's description of the
// error; the previous file is then untouched and no temporary file is left. A
// successful save also removes the temporary files of earlier saves that were
// killed before their rename. The file is readable by its owner only.
std::optional<std::string> saveSavedState(const SavedState& state);
std::optional<std::string> saveSavedState(const SavedState& state, const std::string& folder);

}  // namespace volmira
