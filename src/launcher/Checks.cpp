#include "launcher/Checks.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <thread>

#include "platform/WorkerPool.h"

#include "analysis/Duplicates.h"
#include "platform/Paths.h"
#include "platform/SnapshotLister.h"
#include "scan/DiskScanner.h"
#include "scan/sharing/SharingCheck.h"
#include "store/ScanFile.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {

namespace {
// The last check's tree, never destroyed (see reportScan).
alignas(Entry) unsigned char keptUntilExit[sizeof(Entry)];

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
  // The process ends right after the report: the system takes the tree's
  // memory back at once, where freeing a million nodes one by one would add
  // a few percent to the check. Held in static storage, so leak checkers see it reachable.
  new (keptUntilExit) Entry(std::move(*root));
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

int runExport(const std::string& path, const std::string& target) {
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  scanner.setKeepItemFacts(true);
  const int64_t started = static_cast<int64_t>(std::time(nullptr));
  std::optional<Entry> root = scanner.scan(platform::absolutePath(path));
  // Standard output carries the scan itself, so the outcome goes to standard error there.
  FILE* report = target == "-" ? stderr : stdout;
  auto say = [&](const std::string& line) {
    std::fprintf(report, "%s\n", line.c_str());
    std::fflush(report);
  };
  if (!root) {
    say(scanner.failed() ? "Export failed: there was not enough memory for the scan"
                         : "Export failed: " + path + " could not be scanned");
    return 1;
  }
  ExportOptions options;
  options.timestamp = started;
  options.helpers = platform::WorkerPool::shared().threadCount();
  options.facts = scanner.takeItemFacts();
  // What removing each item frees: read after the walk, as the window does
  // (nothing is read on file systems that share no blocks).
  StopFlag never;
  SharingCheckOptions sharing;
  sharing.snapshots = platform::systemSnapshotLister();
  if (std::optional<FreeableFigures> figures = checkSharing(*root, scanner.linkedNames(), never, sharing))
    options.figures = std::make_shared<const FreeableFigures>(std::move(*figures));
  for (const DiskScanner::LeftOut& item : scanner.leftOut())
    options.excluded.push_back(
        {item.path, item.otherDevice ? ExcludedItem::Why::otherDevice : ExcludedItem::Why::rule});
  const std::string destination = target == "-" ? target : platform::absolutePath(target);
  platform::Result<int64_t> written = exportScan(*root, destination, options);
  if (!written.ok()) {
    say("Export failed: " + written.error().text);
    return 1;
  }
  say("Exported " + std::to_string(written.value()) + " entries to " + target);
  return 0;
}

int runOpenCheck(const std::string& path) {
  auto result = readScanFile(platform::absolutePath(path));
  if (auto* refusal = std::get_if<ScanFileRefusal>(&result)) {
    printLine(scanFileNotice(*refusal));
    return 1;
  }
  const OpenedScan& scan = std::get<OpenedScan>(result);
  printLine("Opened " + std::to_string(scan.entries) + " entries, " + std::to_string(scan.root.bytes()) +
            " allocated bytes, made by " + (scan.program.empty() ? std::string("an unnamed program") : scan.program));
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
