#pragma once
// Library items grouped by the app that likely owns them. Every name here is
// a guess made from folder names and bundle identifiers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/Entry.h"

namespace volmira {

inline constexpr std::string_view kUnidentifiedGroupId = "unidentified";
inline constexpr std::string_view kUnidentifiedGroupName = "Unidentified";
inline constexpr std::string_view kUnknownOwner = "Unknown";
inline constexpr std::string_view kInferredSuffix = " (inferred)";

struct AppStorageGroup {
  std::string id;              // normalised app name, or "unidentified"
  std::string name;            // display name as first met, or "Unidentified"
  std::vector<Entry> entries;  // in the order they were met

  // Sum of the entries' allocated bytes.
  int64_t bytes() const;
};

// The app name a folder name or bundle identifier points to, or nothing for
// names that identify no app (UUIDs, hidden names, known shared folders).
std::optional<std::string> inferredAppName(std::string_view identifier);

// The group id of an inferred app name: lower case, letters and digits only.
std::string appGroupId(std::string_view appName);

// Groups of the items directly inside the app storage categories of `root`
// (App Support, App Containers, Shared App Containers, Caches, Logs), largest
// first. An invalid root gives no groups.
std::vector<AppStorageGroup> appStorageGroups(const Entry& root);

// Same, for the root of a navigation trail (its first element); empty trail
// gives no groups.
std::vector<AppStorageGroup> appStorageGroups(const std::vector<Entry>& trail);

// "<app> (inferred)" for the first group holding `entry` or one of its
// ancestors; "Unknown" when none does or that group is the unidentified one.
std::string likelyOwner(const std::vector<AppStorageGroup>& groups, const Entry& entry);

}  // namespace volmira
