#include "analysis/CleanupSuggestions.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/Locations.h"
#include "policy/RemovalReview.h"
#include "scan/LibraryCategories.h"
#include "text/UnicodeText.h"

namespace volmira {

namespace {

bool hasVendorPrefix(std::string_view name) {
  const std::string folded = lowercased(name);
  return std::any_of(std::begin(kSuggestedVendorPrefixes), std::end(kSuggestedVendorPrefixes),
                     [&folded](std::string_view prefix) { return folded.starts_with(prefix); });
}

// The bytes of files in the item that macOS may remove by itself anyway
// (purgeable); nothing when some folder in it could not be read.
// Iterative, so that very deep trees cannot exhaust the stack.
// Walks by pointer: the tree outlives the walk, so no handle is copied.
std::optional<int64_t> purgeableWithin(const Entry& entry) {
  int64_t purgeable = 0;
  std::vector<const Entry*> pending{&entry};
  while (!pending.empty()) {
    const Entry* next = pending.back();
    pending.pop_back();
    if (next->unreadable()) return std::nullopt;
    if (next->purgeable()) purgeable += next->bytes();
    for (const Entry& child : next->children()) pending.push_back(&child);
  }
  return purgeable;
}

// Whether `category` is the folder of a category whose items may be suggested.
bool isSuggestedCategory(const Entry& category, std::string_view libraryPath) {
  return std::any_of(std::begin(kLibraryCategories), std::end(kLibraryCategories), [&](const LibraryCategory& row) {
    return row.suggested && category.hasPath(std::string(libraryPath) + "/" + std::string(row.folder));
  });
}

}  // namespace

std::vector<Entry> cleanupSuggestions(const Entry& root, std::string_view libraryPath, Date now,
                                      const RemovalAllowed& allowed) {
  std::vector<Entry> kept;
  if (!root.valid()) return kept;
  const Date cutoff = now - kSuggestionMinimumAgeSeconds;
  for (const Entry& container : root.children()) {
    if (!isSuggestedCategory(container, libraryPath)) continue;
    for (const Entry& candidate : container.children()) {
      if (candidate.bytes() < kSuggestionMinimumBytes) continue;
      if (!hasVendorPrefix(candidate.name())) continue;
      // Only readable throughout, and large enough without what macOS removes by itself.
      const std::optional<int64_t> purgeable = purgeableWithin(candidate);
      if (!purgeable || candidate.bytes() - *purgeable < kSuggestionMinimumBytes) continue;
      if (!allowed || !allowed(candidate)) continue;
      const Date modified = candidate.modified();
      if (modified == kDistantPast || !(modified < cutoff)) continue;
      kept.push_back(candidate);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  return kept;
}

std::vector<Entry> cleanupSuggestions(const Entry& root) {
  return cleanupSuggestions(root, platform::userLibraryPath(), now(),
                            [](const Entry& entry) { return removalReview(entry).allowed(); });
}

}  // namespace volmira
