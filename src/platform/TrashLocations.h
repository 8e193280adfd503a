#pragma once
// Where the platform's Trash keeps trashed items, so that a recorded Trash
// path can be checked before anything is moved out of it.
#include <string>

namespace volmira::platform {

// True when `path` names an item directly inside a Trash folder of the
// current user. Linux: the home Trash's files/ folder ($XDG_DATA_HOME/Trash,
// else ~/.local/share/Trash) or a volume's .Trash-<uid>/files or
// .Trash/<uid>/files, a real folder owned by the user. macOS: ~/.Trash or a
// volume's .Trashes/<uid>.
bool isInKnownTrash(const std::string& path);

}  // namespace volmira::platform

#include <cstdint>
#include <vector>

namespace volmira::platform {

// One Trash metadata file and the item it describes.
struct TrashInfoEntry {
  std::string info;      // the metadata file
  std::string item;      // where its item is (or was) in the Trash
  bool itemPresent = false;
  // False for metadata cut short by a kill while it was written, matched by
  // its name alone: only ever removed, never trusted for its path.
  bool complete = true;
};

// The metadata files that describe `original`, modified at or after `since`
// (Unix seconds): what a Trash killed half-way may have left (including one
// without a whole Path= line whose name is one the Trash gives `original`). Linux: the home
// Trash and the .Trash-<uid> or .Trash/<uid> folders of the original's
// ancestors. Empty elsewhere.
std::vector<TrashInfoEntry> trashInfoFor(const std::string& original, int64_t since);

// Removes a metadata file whose item is absent; false when its item is there
// or it is not one of the entries above.
bool removeOrphanTrashInfo(const TrashInfoEntry& entry);

}  // namespace volmira::platform
