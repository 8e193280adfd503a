#pragma once
// Where the platform's Trash keeps trashed items, so that a recorded Trash
// path can be checked before anything is moved out of it.
#include <string>

namespace volmira::platform {

// True when `path` names an item directly inside a Trash folder of the
// current user. Linux: the home Trash's files/ folder ($XDG_DATA_HOME/Trash,
// else ~/.local/share/Trash) or, at the top folder of a mounted volume only,
// its .Trash-<uid>/files or .Trash/<uid>/files, a real folder owned by the
// user. macOS: ~/.Trash or .Trashes/<uid> at the top of a volume.
bool isInKnownTrash(const std::string& path);

}  // namespace volmira::platform
