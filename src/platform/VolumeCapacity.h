#pragma once
// Free space of one volume, in the two figures the system may report.
#include <cstdint>
#include <optional>
#include <string>

namespace volmira::platform {

struct VolumeCapacity {
  // What an unprivileged user may still write (statvfs: f_bavail × f_frsize,
  // as df's "Available").
  std::optional<int64_t> available;
  // What the system would make available for important use: on macOS it also
  // frees purgeable space (caches it may delete, local snapshots) on demand.
  // Elsewhere the same as `available`.
  std::optional<int64_t> importantUse;
};

VolumeCapacity readVolumeCapacity(const std::string& path);

// The volume's capacity for important use as the system reports it; nothing
// where it reports no such figure (every system but macOS).
std::optional<int64_t> importantUseCapacity(const std::string& path);

}  // namespace volmira::platform
