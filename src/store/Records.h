#pragma once
// The records of the state document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/Date.h"
#include "scan/FileIdentity.h"
#include "store/Uuid.h"

namespace volmira {

// Version of the scan scope that snapshots and baselines are taken with.
inline constexpr int64_t kCurrentScopeVersion = 2;

struct StorageSnapshot {
  Uuid id;
  Date date = 0;
  Date week = 0;                             // start of the ISO-8601 week containing `date`
  std::map<std::string, int64_t> sizes;      // bytes per location path
  std::map<std::string, std::string> names;  // display name per location path
  std::vector<std::string> categoryPaths;    // in display order
  std::optional<int64_t> scopeVersion;

  // Sum of sizes over categoryPaths, a missing path counting 0.
  int64_t total() const;
  bool operator==(const StorageSnapshot&) const = default;
};

struct OperationRecord {
  enum class Kind { move, trash };
  Uuid id;
  Kind kind = Kind::move;
  std::string original;
  std::string destination;
  Date date = 0;
  std::optional<int64_t> bytes;
  std::optional<FileIdentity> destinationIdentity;

  // A fresh id and the current time.
  static OperationRecord make(Kind kind, std::string original, std::string destination, std::optional<int64_t> bytes,
                              std::optional<FileIdentity> destinationIdentity);
  bool operator==(const OperationRecord&) const = default;
};

// "move" or "trash".
const char* kindText(OperationRecord::Kind kind);
// The kind spelled by `text` exactly; nothing for any other text.
std::optional<OperationRecord::Kind> kindFromText(std::string_view text);

struct GrowthBaseline {
  Date date = 0;
  std::map<std::string, int64_t> sizes;      // bytes per app group identifier
  std::map<std::string, std::string> names;  // display name per app group identifier
  int64_t scopeVersion = kCurrentScopeVersion;
  bool operator==(const GrowthBaseline&) const = default;
};

struct GrowthAlert {
  Uuid id;
  std::string name;
  int64_t increase = 0;
  Date date = 0;
  bool operator==(const GrowthAlert&) const = default;
};

struct CleanupReport {
  Uuid id;
  Date date = 0;
  int64_t count = 0;
  int64_t estimated = 0;  // allocated bytes of the moved items
  std::optional<int64_t> freeBefore;
  std::optional<int64_t> freeAfter;
  std::optional<Date> measuredAt;
  // What the moved items free at least, beside `estimated`; absent in older documents.
  std::optional<int64_t> freed{};
  bool operator==(const CleanupReport&) const = default;
};

struct SavedState {
  std::vector<StorageSnapshot> snapshots;   // oldest first
  std::vector<OperationRecord> operations;  // newest first
  std::optional<GrowthBaseline> growthBaseline;
  std::optional<std::vector<GrowthAlert>> growthAlerts;      // newest first
  std::optional<std::vector<CleanupReport>> cleanupReports;  // newest first
  bool operator==(const SavedState&) const = default;
};

// Caps of the persisted lists; the oldest entries are dropped.
inline constexpr size_t kMaximumOperations = 200;
inline constexpr size_t kMaximumGrowthAlerts = 100;
inline constexpr size_t kMaximumCleanupReports = 100;
inline constexpr size_t kMaximumSnapshots = 120;

}  // namespace volmira
