#pragma once
// Older caches and logs of a few well-known third-party vendors, offered for
// review after every scan. Suggestions only point at items; they never act.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "scan/Date.h"
#include "scan/Entry.h"

namespace volmira {

// Smallest size worth suggesting (1 MiB).
inline constexpr int64_t kSuggestionMinimumBytes = 1'048'576;
// Untouched for at least this long (7 days).
inline constexpr double kSuggestionMinimumAgeSeconds = 604'800;
// Matched against the lower-cased item name, in this order.
inline constexpr std::string_view kSuggestedVendorPrefixes[] = {
    "com.brave.", "com.google.", "com.microsoft.", "org.mozilla.", "com.spotify.", "com.openai.", "org.swift."};

// Whether the removal policy allows the item to be moved at all.
using RemovalAllowed = std::function<bool(const Entry&)>;

// The items directly inside the root's Caches and Logs categories (found by
// their paths below `libraryPath`) of more than 1,048,575 bytes besides what
// macOS may remove by itself (purgeable files), named by a known vendor
// prefix, readable throughout, allowed by `allowed`, and last modified before
// `now` − 7 days; largest first, ties in the order met. What each frees is
// shown beside it, and one that frees nothing says why.
std::vector<Entry> cleanupSuggestions(const Entry& root, std::string_view libraryPath, Date now,
                                      const RemovalAllowed& allowed);

// Same, for the current user's Library, the current time and the removal
// policy.
std::vector<Entry> cleanupSuggestions(const Entry& root);

}  // namespace volmira
