#pragma once
// Where the state document lives, and reading and writing it whole.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileError.h"
#include "platform/InstanceLock.h"
#include "store/Records.h"

namespace volmira {

// The state folder relative to the home directory, and the file inside it.
inline constexpr const char* kStateFolderRelativePath = "Library/Application Support/Volmira E2E 647a9d86";
inline constexpr const char* kStateFileName = "State.json";
// A state document is a few hundred kilobytes at most; anything larger is not one.
inline constexpr int64_t kStateFileSizeLimit = 64 * 1024 * 1024;

// The lock file in the state folder that one window holds for its life.
inline constexpr const char* kStateLockFileName = "Volmira.lock";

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
// the error (ELOOP with kRefusedHistoryFolderText for a refused link).
platform::Result<int> openStateFolder(const std::string& folder, bool create);

// The content of the regular file at `path`, read with a bound: nothing for
// a FIFO, device, folder or a file larger than kStateFileSizeLimit, and no
// wait for a writer. Never throws.
std::optional<std::string> readStateDocument(const std::string& path);

// The decoded state file, or nothing when it cannot be read or does not
// decode. Reads only: the file is left as it is. Never throws.
std::optional<SavedState> loadSavedState();
std::optional<SavedState> loadSavedState(const std::string& folder);

// Takes this process's lock on the state folder (see platform::lockForProcess),
// making the lock file and, with `create`, the folder (mode 0700) when
// missing: held (now or since earlier in this process), taken by another
// process, or unavailable (the folder is missing, refused or cannot be made).
// Only the holder settles what the journal says killed operations left.
platform::InstanceLock lockStateFolder(const std::string& folder, bool create);
// Whether this process holds that lock.
bool holdsStateFolderLock(const std::string& folder);

// The state file as this process last read or wrote it, so that a save can
// tell whether another writer changed it since.
struct StateOnDisk {
  struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified = 0, changed = 0;  // times in nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  std::optional<Stamp> stamp;       // nothing: there was no file
  std::optional<SavedState> state;  // what it held, when it decoded
};

// `mine` with what another writer changed on disk since `base` (what this
// process last read or wrote): the other's new entries join each list (by
// id, newest first, within the caps), entries it removed go, except an
// operation record whose item is still where it says (its Undo must not be
// lost); mine win where both hold an entry. Without a base every entry of
// `disk` that `mine` lacks joins.
SavedState mergeSavedState(const SavedState& mine, const std::optional<SavedState>& base, const SavedState& disk);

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
  platform::FileResult keepError;
  // What was read, for saveMergingState.
  StateOnDisk disk;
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
// folder is flushed. Nothing on success, else the error (its text the
// system's description); the previous file is then untouched and no temporary file is left. A
// successful save also removes the temporary files of earlier saves that were
// killed before their rename. The file is readable by its owner only.
platform::FileResult saveSavedState(const SavedState& state);
platform::FileResult saveSavedState(const SavedState& state, const std::string& folder);

// Saves as saveSavedState, holding the folder's lock from the read to the
// rename: when the file is no longer the one `known` describes (another
// process saved since), it is read again and `state` merged with it
// (mergeSavedState, `known.state` the base). Returns what was written, and
// `known` then describes it; else the error, and `known` is unchanged.
platform::Result<SavedState> saveMergingState(const SavedState& state, const std::string& folder, StateOnDisk& known);

}  // namespace volmira
