#pragma once
// Moves and copies that never overwrite anything.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileError.h"

namespace volmira::platform {

// Callbacks of a copy or move, run on the calling thread.
struct TransferSteps {
  // Before a temporary copy or a removal folder is created, with its path, so
  // that what a kill leaves can be found later (removeLeftoverCopy). False
  // stops the transfer before it is created.
  std::function<bool(const std::string& temporaryPath)> staging;
  // Once the item is whole at the target; a move then removes the source,
  // unless this returns false (the source then stays as it is).
  std::function<bool()> placed;
};

// Why a copy or move did not place its copy: the temporary copy is no longer
// the one it made, or lost, gained or shortened an entry meanwhile. The
// error's text is "<name>: " followed by this.
inline constexpr const char* kCopyChangedReason = "its copy changed while it was being made";

// Moves `source` to `target`; fails if anything exists at `target` or either
// path passes through a symbolic link (see renameWithoutReplacing). Across file
// systems it copies (as copyItem) to a hidden temporary name beside `target`,
// checks that the copy is still whole (else fails with kCopyChangedReason,
// leaving the copy where it is and the source untouched), that the source's
// path still leads to the very object it copied,
// renames the copy into place without replacing, and only then removes the
// source, item by item and only those objects it copied. Returns the error
// on failure; when `placed` ran, the item is whole at `target` even if the
// source could not be removed completely.
FileResult moveItem(const std::string& source, const std::string& target, const TransferSteps& steps = {});

// Copies `source` (a tree) to `target` without following symbolic links (links
// are copied as links; neither path may pass through one), keeping modes,
// times, extended attributes (and ACLs on macOS), holes of sparse files and,
// where permitted, owners; fails if anything exists at `target`. The copy
// appears under `target` only once it is complete. FIFOs are recreated; device
// files and sockets fail the copy. Hard links inside the tree become separate files.
FileResult copyItem(const std::string& source, const std::string& target, const TransferSteps& steps = {});

// True for the exact names of the temporary copies made above.
bool isTemporaryCopyName(std::string_view name);
// True for the exact names of the private folders a move removes its source
// through: each object is moved (never replacing) into such a folder in its
// own parent, checked there by descriptor to be the object that was copied,
// and removed only there; another object is put back under its name.
bool isRemovalFolderName(std::string_view name);
// Settles what a killed copy or move left at `path`, reached without
// following links and owned by the current user: a temporary copy is
// removed; a removal folder's entries are put back under their names (the
// copy is whole at the target by then), and the emptied folder removed.
bool removeLeftoverCopy(const std::string& path);

// Removes the non-folder entry `name` of the open folder `folder` only if it
// is still the object (`device`, `inode`) the caller checked: it is moved
// first (never replacing) into a private folder beside it, compared there and
// removed only there; another object is put back. Nothing when removed, else
// the error (ESTALE for another object).
FileResult removeCheckedEntry(int folder, const std::string& name, uint64_t device, uint64_t inode);

// Removes the regular file at `path`, reached without following links, when
// it is owned by the current user, through removeCheckedEntry. True when removed.
bool removeOwnFile(const std::string& path);
// Removes the non-folder at `path`, reached without following links, only if
// it is the object (`device`, `inode`), through removeCheckedEntry.
bool removeIfSame(const std::string& path, uint64_t device, uint64_t inode);

// Renames on one file system, failing with EEXIST when anything exists at
// `target`. The folders holding `source` and `target` are opened without
// following links, so paths must not pass through one (ELOOP or ENOTDIR
// otherwise): a folder swapped for a link after the caller's checks cannot
// redirect the rename. Nothing when renamed, else the error (EXDEV across
// file systems).
FileResult renameWithoutReplacing(const std::string& source, const std::string& target);

// Test hook, for tests only: when set, runs at named steps of copies and
// cross-volume moves: "opening" and "copied" around each regular file (with
// its name),
// "placing" before the finished copy takes the target's name, "removing"
// before the source is removed, "staging entry" before each object is moved
// into a removal folder and "removing entry" before a staged non-folder is
// removed (with its name). Not thread-safe; set it while no copy runs.
using TransferStepHook = std::function<void(std::string_view step, const std::string& name)>;
void setTransferStepHookForTesting(TransferStepHook hook);

// True when something (even a broken symbolic link) exists at `path`.
bool itemExists(const std::string& path);
// True when `path` exists, following links (as the file manager's fileExists does).
bool fileExists(const std::string& path);

// Writes all of `bytes` to `fd`, through short writes and interruptions;
// nothing or the error.
FileResult writeAll(int fd, std::string_view bytes);

}  // namespace volmira::platform
