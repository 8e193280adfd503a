// The capacity for important use, which only the system's resource values
// report: through CoreFoundation, so that no Objective-C is needed.
#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>

#include "platform/VolumeCapacity.h"

namespace volmira::platform {

std::optional<int64_t> importantUseCapacity(const std::string& path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
  if (!url) return std::nullopt;
  CFTypeRef value = nullptr;
  std::optional<int64_t> result;
  if (CFURLCopyResourcePropertyForKey(url, kCFURLVolumeAvailableCapacityForImportantUsageKey, &value, nullptr) &&
      value) {
    int64_t bytes = 0;
    if (CFGetTypeID(value) == CFNumberGetTypeID() &&
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &bytes) && bytes >= 0) {
      result = bytes;
    }
    CFRelease(value);
  }
  CFRelease(url);
  return result;
}

}  // namespace volmira::platform
#endif
