#pragma once
// Search by name over a scanned tree; the model runs it on a worker.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/Entry.h"
#include "scan/StopFlag.h"

namespace volmira {

// At most this many results are kept, the largest.
inline constexpr size_t kSearchResultLimit = 500;

// The entries below `root` (never the root itself) whose name contains
// `needle` case-insensitively, largest first (ties in traversal order), at
// most kSearchResultLimit; empty when `cancelled` is stopped meanwhile.
std::vector<Entry> searchTree(const Entry& root, const std::string& needle, const StopFlag& cancelled);

namespace testing {
// Traversals started in this process; lets tests see what the debounce saved.
int64_t searchTraversalsStarted();
}  // namespace testing

}  // namespace volmira
