/*
 * Builds a file's identity from its status, narrowing the device to 32 bits; a path whose status
 * cannot be read gives no identity.
 */
#include "scan/FileIdentity.h"

#include "platform/FileStatus.h"

namespace volmira {

FileIdentity FileIdentity::from(const platform::FileStatus& status) {
  return FileIdentity{static_cast<int32_t>(status.device), status.inode, status.birthSeconds, status.birthNanoseconds};
}

std::optional<FileIdentity> FileIdentity::at(const std::string& path) {
  platform::FileStatus status;
  if (!platform::statNoFollow(path, status).ok()) return std::nullopt;
  return from(status);
}

}  // namespace volmira
