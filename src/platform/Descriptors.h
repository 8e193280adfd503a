#pragma once
// The process's open-file limit.

namespace volmira::platform {

// Raises the soft limit on open files toward the hard one (on macOS no further
// than OPEN_MAX, which the kernel enforces). Returns the soft limit afterwards.
long raiseOpenFileLimit();

// The current soft limit on open files; a large number when unlimited.
long openFileLimit();

// True for the errors that mean "no descriptor free right now".
bool isOutOfDescriptors(int error);

}  // namespace volmira::platform
