#include "launcher/Checks.h"

#include <cstdio>
#include <memory>

#include "analysis/Duplicates.h"
#include "platform/Paths.h"
#include "platform/SnapshotLister.h"
#include "scan/DiskScanner.h"
#include "scan/sharing/SharingCheck.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {

namespace {
void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Scans `path` and prints the line `report` makes of the tree; "Scan failed"
// and 1 when the scan gives nothing.
template <typename Report>
int reportScan(const std::string& path, Report report) {
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(platform::absolutePath(path));
  if (!root) {
    printLine("Scan failed");
    return 1;
  }
  printLine(report(scanner, *root));
  return 0;
}

}  // namespace

int runScanCheck(const std::string& path) {
  return reportScan(path, [](const DiskScanner& scanner, const Entry& root) {
    return "Scanned " + std::to_string(scanner.count()) + " entries, " + std::to_string(root.bytes()) +
           " allocated bytes, " + std::to_string(scanner.denied()) + " unreadable";
  });
}

int runFreeableCheck(const std::string& path) {
  return reportScan(path, [](const DiskScanner& scanner, const Entry& root) {
    StopFlag never;
    SharingCheckOptions options;
    options.snapshots = platform::systemSnapshotLister();
    const Freeable figures = checkSharing(root, scanner.linkedNames(), never, options)->of(root);
    return "Frees at least " + std::to_string(figures.atLeast) + " of " + std::to_string(root.bytes()) +
           " allocated bytes, " + std::to_string(root.bytes() - figures.atLeast) + " shared, likely " +
           std::to_string(figures.likely);
  });
}

int runDuplicatesCheck(const std::string& path) {
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(platform::absolutePath(path));
  if (!root) return 1;
  StopFlag control;
  auto groups = findDuplicates(*root, control, [](int64_t, int64_t) {});
  printLine("Found " + std::to_string(groups.size()) + " duplicate groups");
  return 0;
}

int runStateFixtureCheck(const std::string& path) {
  // Bounded and without blocking: a FIFO, a device or a huge file is refused.
  std::optional<std::string> content = readStateDocument(platform::absolutePath(path));
  std::optional<SavedState> state = content ? decodeSavedState(*content) : std::nullopt;
  if (!state) {
    printLine("Failed to decode 2.1 State.json fixture");
    return 1;
  }
  const bool matches = !state->operations.empty() && state->operations.front().bytes.value_or(0) == 0 &&
                       !state->snapshots.empty() && state->growthBaseline.has_value() && state->growthAlerts &&
                       !state->growthAlerts->empty() && state->cleanupReports && !state->cleanupReports->empty();
  if (!matches) {
    printLine("Decoded State.json fixture did not match expected 2.1 fields");
    return 1;
  }
  printLine("Decoded 2.1 State.json: " + std::to_string(state->snapshots.size()) + " snapshots, " +
            std::to_string(state->operations.size()) + " operations, " + std::to_string(state->growthAlerts->size()) +
            " alerts, " + std::to_string(state->cleanupReports->size()) + " reports");
  return 0;
}

}  // namespace volmira
