/*
 * Guesses which app owns each item in the app storage categories and totals the items per app. A
 * name is first reduced to an app name, then to an id of lower-case letters and digits, so that
 * different spellings land in one group. Names that yield no app share the unidentified group.
 * Owner lookup then works on the finished groups by path, so it depends on the grouping having run
 * first.
 */
#include "analysis/AppStorage.h"

#include <algorithm>
#include <array>
#include <map>

#include "scan/LibraryCategories.h"
#include "store/Uuid.h"
#include "text/Split.h"
#include "text/UnicodeText.h"

namespace volmira {

namespace {

// Compared with lowercased text, so entries here must be lower case to match.
constexpr std::array<std::string_view, 8> kNamesOfNoApp = {
    "diagnosticreports", "crashreporter", "categories", "google-heartbeat-storage",
    "diskimages",        "sesstorage",    "cloudkit",   "sharedimagecache"};
constexpr std::array<std::string_view, 6> kReverseDomainFirstPieces = {"com", "org", "net", "app", "group", "io"};
constexpr std::array<std::string_view, 5> kDroppedTrailingPieces = {"shared", "cache", "helper", "app", "browser"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The character after the prefix must be a slash: "/a/bc" starts with "/a/b" but is not inside it.
bool isInsideOrSame(std::string_view path, std::string_view ancestor) {
  if (path.size() < ancestor.size() || path.substr(0, ancestor.size()) != ancestor) return false;
  return path.size() == ancestor.size() || path[ancestor.size()] == '/';
}

}  // namespace

int64_t AppStorageGroup::bytes() const {
  int64_t total = 0;
  for (const Entry& entry : entries) total += entry.bytes();
  return total;
}

std::optional<std::string> inferredAppName(std::string_view identifier) {
  if (contains(kNamesOfNoApp, lowercased(identifier))) return std::nullopt;
  if (Uuid::parse(identifier)) return std::nullopt;
  if (identifier.empty() || identifier.front() == '.') return std::nullopt;

  std::vector<std::string_view> pieces = nonEmptyPieces(identifier, '.');
  // One or two pieces are returned whole, so "com.example" stays as it is.
  if (pieces.size() <= 2) return std::string(identifier);
  // For a reverse-domain name the last piece left after trimming wins:
  // "group.com.example.Foo.shared" gives "Foo". Trimming stops at two pieces, so
  // "com.example.app.helper" gives "example".
  if (!contains(kReverseDomainFirstPieces, lowercased(pieces.front()))) return std::string(identifier);
  while (pieces.size() > 2 && contains(kDroppedTrailingPieces, lowercased(pieces.back()))) pieces.pop_back();
  return std::string(pieces.back());
}

std::string appGroupId(std::string_view appName) { return lowercasedLettersAndDigits(appName); }

std::vector<AppStorageGroup> appStorageGroups(const Entry& root) {
  std::vector<AppStorageGroup> groups;
  if (!root.valid()) return groups;
  std::map<std::string, size_t, std::less<>> indexById;
  for (const Entry& category : root.children()) {
    const LibraryCategory* row = libraryCategoryNamed(category.name());
    if (!row || !row->appStorage) continue;
    for (const Entry& item : category.children()) {
      std::string id;
      std::string name;
      if (std::optional<std::string> app = inferredAppName(item.name())) {
        id = appGroupId(*app);
        name = std::move(*app);
      } else {
        id = kUnidentifiedGroupId;
        name = kUnidentifiedGroupName;
      }
      // The size before the push is the index the new group will take. The map copies the key, so
      // id can still be moved into the group.
      auto [found, inserted] = indexById.try_emplace(id, groups.size());
      if (inserted) {
        groups.push_back(AppStorageGroup{std::move(id), std::move(name), {item}});
      } else {
        groups[found->second].entries.push_back(item);
      }
    }
  }
  // Stable, so groups of equal size stay in the order they were met.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(groups.size());
  // Sums each group once, so the sort compares stored totals instead of walking the entries again.
  for (size_t i = 0; i < groups.size(); ++i) order.emplace_back(groups[i].bytes(), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<AppStorageGroup> sorted;
  sorted.reserve(groups.size());
  // Each index occurs once in the order, so no group is moved from twice.
  for (const auto& [bytes, index] : order) sorted.push_back(std::move(groups[index]));
  return sorted;
}

std::vector<AppStorageGroup> appStorageGroups(const std::vector<Entry>& trail) {
  if (trail.empty()) return {};
  return appStorageGroups(trail.front());
}

std::string likelyOwner(const std::vector<AppStorageGroup>& groups, const Entry& entry) {
  if (!entry.valid()) return std::string(kUnknownOwner);
  const std::string path = entry.path();
  for (const AppStorageGroup& group : groups) {
    for (const Entry& member : group.entries) {
      if (!isInsideOrSame(path, member.path())) continue;
      // A match in the unidentified group ends the search; later groups are not tried.
      if (group.id == kUnidentifiedGroupId) return std::string(kUnknownOwner);
      return group.name + std::string(kInferredSuffix);
    }
  }
  return std::string(kUnknownOwner);
}

}  // namespace volmira
