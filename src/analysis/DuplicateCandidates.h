#pragma once
// The files a duplicate search compares: the regular files below a tree,
// hard links once, grouped by length.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Duplicates.h"
#include "platform/FileStatus.h"
#include "scan/Entry.h"
#include "scan/StopFlag.h"

namespace volmira::detail::duplicates {

struct Candidate {
  Entry entry;
  std::string path;
  platform::FileStatus status;  // the first reading; the file counts only if a reading after its content matches
};

// All candidates of one length, in visit order.
struct Bucket {
  int64_t length = 0;
  std::vector<size_t> members;
};

// Regular files of positive length below `root`, hard links once, in the
// order of a depth-first walk that always takes the last element of its
// stack, grouped by length; lengths held by one file are left out. Nothing
// when `control` stopped.
std::optional<std::vector<Candidate>> collectCandidates(const Entry& root, const StopFlag& control, int threads,
                                                        std::vector<Bucket>& buckets, DuplicatesLeftOut& leftOut);

}  // namespace volmira::detail::duplicates
