#pragma once
// Identity of one file-system object: notices replacement between two moments.
#include <cstdint>
#include <optional>
#include <string>

namespace volmira {

namespace platform {
struct FileStatus;
}

struct FileIdentity {
  int32_t device = 0;
  uint64_t inode = 0;
  int64_t birthSeconds = 0;
  int64_t birthNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;

  static FileIdentity from(const platform::FileStatus& status);
  // lstat of `path` (links not followed); nothing when that fails.
  static std::optional<FileIdentity> at(const std::string& path);
};

}  // namespace volmira
