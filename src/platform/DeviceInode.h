#pragma once
// One file-system object as all its names share it: its device and inode. Keys the sets that count a file
// with several names (hard links) once.
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace volmira::platform {

struct DeviceInode {
  int64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const DeviceInode&) const = default;
};

struct DeviceInodeHash {
  size_t operator()(const DeviceInode& key) const {
    return std::hash<uint64_t>()(key.inode * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(key.device));
  }
};

using DeviceInodeSet = std::unordered_set<DeviceInode, DeviceInodeHash>;

}  // namespace volmira::platform
