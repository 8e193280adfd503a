#include "analysis/FreeSpace.h"

#include "platform/Locations.h"

namespace volmira {

std::optional<int64_t> availableBytes(const std::string& path) { return platform::readVolumeCapacity(path).available; }

std::optional<int64_t> volumeFreeBytes() { return availableBytes(platform::homeDirectory()); }

platform::VolumeCapacity homeVolumeCapacity() { return platform::readVolumeCapacity(platform::homeDirectory()); }

int64_t purgeableBytes(const platform::VolumeCapacity& capacity) {
  if (!capacity.available || !capacity.importantUse) return 0;
  if (*capacity.importantUse <= *capacity.available) return 0;
  return *capacity.importantUse - *capacity.available;
}

}  // namespace volmira
