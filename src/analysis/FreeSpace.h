#pragma once
// Free space of the volume that holds the user's home directory.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/VolumeCapacity.h"
#include "scan/Entry.h"

namespace volmira {

// Bytes an unprivileged user may still write on the file system holding
// `path` (blocks available to non-root users × fragment size, as df's
// "Available"); nothing when the file system cannot be queried.
std::optional<int64_t> availableBytes(const std::string& path);

// availableBytes of the current user's home directory.
std::optional<int64_t> volumeFreeBytes();

// Both figures of the home directory's volume: available, and available for
// important use (the same on every system but macOS).
platform::VolumeCapacity homeVolumeCapacity();

// What the system frees on its own when space is needed: the capacity for
// important use beyond the available bytes; 0 when either is unknown.
int64_t purgeableBytes(const platform::VolumeCapacity& capacity);

// The files of a scanned tree that macOS marks purgeable, and their bytes.
struct PurgeableFiles {
  int64_t count = 0;
  int64_t bytes = 0;
};
PurgeableFiles purgeableFiles(const Entry& root);

}  // namespace volmira
