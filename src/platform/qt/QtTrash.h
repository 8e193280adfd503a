#pragma once
// The Trash through Qt: on macOS the Finder's Trash (the system file manager's
// own move, which reports where the item went); elsewhere whatever Qt uses.
#include <memory>

#include "platform/Trash.h"

namespace volmira::platform {

// Moves each item with QFile::moveToTrash and reports the path it has in the
// Trash; restoring is a move back that never replaces anything.
std::unique_ptr<TrashService> makeQtTrash();

}  // namespace volmira::platform
