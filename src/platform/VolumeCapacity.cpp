/*
 * Asks statvfs for the bytes an ordinary user may still write and pairs them with the system's
 * important-use figure, which falls back to the first when there is none.
 */
#include "platform/VolumeCapacity.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace volmira::platform {

namespace {

std::optional<int64_t> statvfsAvailable(const std::string& path) {
  struct statvfs info {};
  int result = 0;
  do {
    result = ::statvfs(path.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  // f_bavail counts units of f_frsize; f_bsize stands in when that is 0. 1000 units of 4096 give
  // 4096000 bytes.
  const unsigned long long blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  unsigned long long bytes = 0;
  // A product too large for int64_t is reported as unknown, not as a wrapped number.
  if (__builtin_mul_overflow(static_cast<unsigned long long>(info.f_bavail), blockSize, &bytes)) return std::nullopt;
  if (bytes > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(bytes);
}

}  // namespace

#if !defined(__APPLE__)
std::optional<int64_t> importantUseCapacity(const std::string&) { return std::nullopt; }
#endif

VolumeCapacity readVolumeCapacity(const std::string& path) {
  VolumeCapacity capacity;
  capacity.available = statvfsAvailable(path);
  capacity.importantUse = importantUseCapacity(path);
  if (!capacity.importantUse) capacity.importantUse = capacity.available;
  return capacity;
}

}  // namespace volmira::platform
