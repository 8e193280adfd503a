#pragma once
// The credits of what removing an entry frees, from the facts the sharing
// check read: plain data in, one credit per tree node out, so that every rule
// can be checked on hand-made trees and extent maps.
#include <cstdint>
#include <vector>

#include "platform/SharingFacts.h"
#include "scan/sharing/Freeable.h"

namespace volmira::sharing {

inline constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// The tree in preorder: node 0 is the root, and each node's parent comes before it.
struct SweepTree {
  std::vector<uint32_t> parent;  // kNoNode for the root
  std::vector<uint32_t> depth;
  std::vector<int64_t> bytes;  // each node's size (a directory's with everything below it)
};

enum class FileFacts {
  fullyFrees,  // a file system that shares no blocks, or no regular file: its allocated bytes go with it
  read,        // `extents` holds its map
  unknown,     // could not be read: promises nothing
};

// One file (one inode), with every name of it the scan met.
struct SweepFile {
  std::vector<uint32_t> names;  // the first is the one whose size counts
  uint32_t linkCount = 1;
  int64_t device = 0;
  int64_t allocated = 0;
  FileFacts facts = FileFacts::unknown;
  // A local snapshot may hold its blocks: its shared blocks are never credited.
  bool snapshotMayHold = false;
  std::vector<platform::Extent> extents;
};

// Files that together free `bytes` once all of them go (a full clone family
// on APFS whose every member the scan met).
struct SweepFamily {
  std::vector<uint32_t> files;  // indices into the files
  int64_t bytes = 0;
};

// Each node's own credits: what removing it frees beyond what its children
// free. Directories' own bytes are not included.
struct Credits {
  std::vector<Freeable> own;
};

// Credits every file to the deepest folder holding all its names (none when
// some name lies outside the scan), and every shared physical range, device by
// device, to the deepest folder holding every name of every file the scan met
// that refers to it.
// Each family is credited, proven, to the deepest folder holding every name of its files.
Credits creditFiles(const SweepTree& tree, const std::vector<SweepFile>& files,
                    const std::vector<SweepFamily>& families = {});

// The deepest node holding every name of `file`; kNoNode when one lies outside the scan.
uint32_t holderOfFile(const SweepTree& tree, const SweepFile& file);

// While files are still being read: the proven figure (and the unknown bytes)
// of every node whose whole subtree has been read (`complete`, which holds for
// every node below a complete one). A complete subtree's figure is final, as
// every file credited inside it has all its names there; the likely figure is
// given as the proven one until the end. `readers`: the folder each file is
// read from (kNoNode: nothing to read); a file is looked at only once that
// folder is complete. A leaf is complete when its folder is.
std::vector<std::pair<uint32_t, Freeable>> provenSoFar(const SweepTree& tree, const std::vector<SweepFile>& files,
                                                       const std::vector<uint32_t>& holders,
                                                       const std::vector<uint32_t>& readers,
                                                       const std::vector<uint8_t>& complete,
                                                       const std::vector<bool>& directory);

// Sums the credits up the tree, adds the directories' own bytes (which their
// removal frees), and keeps each figure within the node's size.
std::vector<Freeable> figuresOf(const SweepTree& tree, const Credits& credits, const std::vector<bool>& directory);

}  // namespace volmira::sharing
