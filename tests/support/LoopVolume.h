#pragma once
// A file system of its own for a test: an image file formatted as XFS (with
// reflinks) or btrfs, loop-mounted on a fresh folder and unmounted on
// destruction. Needs root, loop devices and the mkfs tools; where any is
// missing, `mounted()` is false and `reason()` says which.
#include <string>

namespace volmira::testing {

class LoopVolume {
 public:
  enum class Kind { xfs, btrfs };
  // The image and the mount point go below `folder`, named `name` (by default
  // after the kind); `options` are passed to mount (e.g. "compress=zstd").
  LoopVolume(Kind kind, const std::string& folder, const std::string& options = "", const std::string& name = "");
  ~LoopVolume();
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& root() const { return root_; }

 private:
  std::string image_;
  std::string root_;
  std::string reason_;
  bool mounted_ = false;
};

}  // namespace volmira::testing
