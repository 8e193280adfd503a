#pragma once
// Moving items to the Trash. Linux: the freedesktop.org Trash (home trash and
// per-volume .Trash-<uid>); macOS: the system Trash.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileError.h"

namespace volmira::platform {

struct TrashResult {
  // original path → new path inside the Trash, for every item moved, in request order
  std::vector<std::pair<std::string, std::string>> moved;
  // the first failure, its text "<name>: <reason>", if any
  FileResult error;
};

// Told right before the Trash creates the metadata file `info` holding `text`
// for the item at `original` (on the thread that moves it), so that a journal
// can later tell which metadata file was ours; false leaves that item where it is.
using MetadataNotice =
    std::function<bool(const std::string& original, const std::string& info, const std::string& text)>;

class TrashService {
 public:
  virtual ~TrashService() = default;
  // Moves the items, each on its own: a failing item does not stop the others.
  // `completion` runs exactly once, on any thread (possibly before this returns).
  virtual void moveToTrash(std::vector<std::string> paths, std::function<void(TrashResult)> completion) = 0;
  // The same, telling `notice` of every metadata file before creating it. A
  // Trash that writes no such files of its own never calls it.
  virtual void moveToTrashNoting(std::vector<std::string> paths, MetadataNotice notice,
                                 std::function<void(TrashResult)> completion) {
    (void)notice;
    moveToTrash(std::move(paths), std::move(completion));
  }
  // Moves an item back out of the Trash and forgets its Trash metadata.
  // Never overwrites; returns the error on failure.
  virtual FileResult restore(const std::string& trashedPath, const std::string& originalPath) = 0;
};

// The platform's Trash. On macOS the running application uses the Qt Trash
// instead (platform/qt/QtTrash.h); this one then only fails.
//
// On Linux: items on the file system of $XDG_DATA_HOME (an absolute value; else
// ~/.local/share) go to its Trash folder, created when missing; items on another
// file system go to <top>/.Trash/<uid> when <top>/.Trash is a real sticky folder,
// else to <top>/.Trash-<uid>, where <top> is the mount point. Nothing is ever
// copied between file systems: without a usable Trash on its volume an item
// fails. A name already taken in the Trash gets a number before its extension:
// "a.txt", "a.2.txt", "a.3.txt"; "archive.tar.gz" → "archive.tar.2.gz"; names
// without an extension or starting with their only dot get it at the end
// ("notes.2", ".profile.2").
std::unique_ptr<TrashService> makeSystemTrash();

// What a Trash cut short by a kill left of one item, from the metadata file it
// was told of: a metadata file whose item never arrived is removed, and an
// item that did arrive is named. Only a regular file at exactly `info` holding
// `text` or a beginning of it counts as ours, in a Trash of the current user;
// anything else there (another program's entry) is left alone.
struct InterruptedTrash {
  bool removedMetadata = false;
  std::optional<std::string> item;  // the item, in the Trash with its whole metadata
};
InterruptedTrash settleInterruptedTrash(const std::string& info, const std::string& text);

// Where the metadata file of the Trash entry `item` is: <trash>/info/<name>.trashinfo
// for an item in <trash>/files; nothing for a Trash that keeps none.
std::optional<std::string> trashMetadataPath(const std::string& item);
// True when the Trash entry `item` is the one Volmira made: its metadata file
// is `info` (trashMetadataPath), a regular file of the current user, holding
// exactly `text`, and the item is there. Another program's entry under the same
// name has other metadata.
bool isOwnTrashEntry(const std::string& item, const std::string& info, const std::string& text);

}  // namespace volmira::platform
