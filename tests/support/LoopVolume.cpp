/*
 * Sets up a test volume as a chain of shell commands: check for root, look for the mkfs tool,
 * create and format the image, mount it. The first step that fails puts its text in `reason_` and
 * ends the chain, so `mounted()` has to be checked before `root()` is used as the volume. The
 * destructor undoes the mount and then deletes the image.
 */
#include "LoopVolume.h"

#include "TestSupport.h"

namespace volmira::testing {

// With kind xfs, folder /t and no name, the image is /t/xfs.img and the mount point /t/xfs; two
// volumes of one kind in one folder therefore need names of their own.
LoopVolume::LoopVolume(Kind kind, const std::string& folder, const std::string& options, const std::string& name)
    : image_(folder + "/" + (name.empty() ? (kind == Kind::xfs ? "xfs" : "btrfs") : name) + ".img"),
      root_(folder + "/" + (name.empty() ? (kind == Kind::xfs ? "xfs" : "btrfs") : name)) {
  makeDirectories(root_);
  const char* tool = kind == Kind::xfs ? "mkfs.xfs" : "mkfs.btrfs";
  if (!runningAsRoot()) {
    reason_ = "loop-mounting an image needs root";
    return;
  }
  if (runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1").status != 0) {
    reason_ = std::string(tool) + " is not installed (scripts/setup installs it)";
    return;
  }
  // XFS refuses file systems below 300 MiB; the image is sparse, so its size costs nothing.
  const std::string format = kind == Kind::xfs ? "mkfs.xfs -q -m reflink=1 " : "mkfs.btrfs -q ";
  CommandResult made =
      runCommand("truncate -s 512M " + shellQuoted(image_) + " && " + format + shellQuoted(image_) + " 2>&1");
  if (made.status != 0) {
    reason_ = std::string("cannot format the image: ") + made.output;
    return;
  }
  const std::string mountOptions = options.empty() ? "loop" : "loop," + options;
  CommandResult mount =
      runCommand("mount -o " + mountOptions + " " + shellQuoted(image_) + " " + shellQuoted(root_) + " 2>&1");
  mounted_ = mount.status == 0;
  if (!mounted_) reason_ = "cannot loop-mount an image here: " + mount.output;
}

LoopVolume::~LoopVolume() {
  // Unmounts before the image goes; if the volume is still busy, the lazy umount detaches it from
  // the folder tree at once.
  if (mounted_) runCommand("umount " + shellQuoted(root_) + " 2>&1 || umount -l " + shellQuoted(root_) + " 2>&1");
  runCommand("rm -f " + shellQuoted(image_));
}

}  // namespace volmira::testing
