#pragma once
// Shared helpers for the duplicate finder tests: scanning fixture trees and a
// plain, sequential version of the finder to compare against.
#include <string>
#include <vector>

#include "analysis/Duplicates.h"
#include "scan/Entry.h"

namespace volmira::testing {

// Scans `path` with a fresh DiskScanner; fails the test when nothing comes back.
Entry scanTree(const std::string& path);

// Paths of the non-directories below `root` in the finder's visit order.
std::vector<std::string> visitOrder(const Entry& root);

// The finder written the obvious way: one file at a time, fileHash on every
// candidate, lengths and digests in order of first appearance.
std::vector<DuplicateGroup> referenceDuplicates(const Entry& root);

// Groups as text lines "<id> <path> <path>..." for readable comparisons.
std::vector<std::string> describe(const std::vector<DuplicateGroup>& groups);

// Creates a hard link; fails the test when that is not possible.
void hardLink(const std::string& existing, const std::string& link);
void symbolicLink(const std::string& target, const std::string& link);

// While alive, changes the file at `path` right after it was read whole and
// before its status is read again: its modification time, or with `append`
// its length. Other files are left alone.
class ChangeAfterRead {
 public:
  explicit ChangeAfterRead(std::string path, bool append = false);
  ~ChangeAfterRead();
  ChangeAfterRead(const ChangeAfterRead&) = delete;
  ChangeAfterRead& operator=(const ChangeAfterRead&) = delete;
};

}  // namespace volmira::testing
