#pragma once
// The one rule for symbolic links. The home folder and the system roots are
// taken with their links resolved, once (Locations.h); below them:
// - nothing may be changed through a link (hasLinkBelow: the removal policy,
//   and so every Trash, move, copy and restore);
// - a folder the application keeps its own files in (the history folder,
//   "Application Support") may be a link the user made, as the system's file
//   manager allows, and is followed when it leads to a folder the user owns
//   and no one else may write (openOwnFolderAt); any other link is refused,
//   and nothing is read or written there.
#include <string>

namespace volmira::platform {

// True when a component of `path` strictly below `base` is a symbolic link,
// including one that dangles or loops (resolving the path would not show it).
// Components that do not exist end the walk.
bool hasLinkBelow(const std::string& path, const std::string& base);

// Opens `name` in the folder `parent` for reading as a folder. A symbolic
// link is followed only when it is the user's own and leads to a folder owned
// by the user that neither its group nor others may write. The descriptor,
// or -1 with errno: ELOOP for a link that is refused (also one that dangles),
// ENOTDIR for anything else that is not a folder.
int openOwnFolderAt(int parent, const std::string& name);

// True when the open folder `fd` may hold the user's own files: owned by the
// user, not writable by group or others.
bool isOwnPrivateFolder(int fd);

}  // namespace volmira::platform
