#include "scan/ScanState.h"

#include "scan/Date.h"
#include "scan/FileIdentity.h"
#include "platform/FileStatus.h"

#include <chrono>

namespace volmira {

void ScanState::stop() {
  std::lock_guard guard(lock_);
  cancelled_.store(true, std::memory_order_release);
}

Date now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() - static_cast<double>(kUnixToReferenceSeconds);
}

FileIdentity FileIdentity::from(const platform::FileStatus& status) {
  return FileIdentity{static_cast<int32_t>(status.device), status.inode, status.birthSeconds,
                      status.birthNanoseconds};
}

std::optional<FileIdentity> FileIdentity::at(const std::string& path) {
  platform::FileStatus status;
  if (platform::statNoFollow(path, status) != 0) return std::nullopt;
  return from(status);
}

}  // namespace volmira
