// Runs one scan and prints every field, so that tests can look at a scan made
// by another (unprivileged) user.
//   scan_probe tree <path> <threads>     DiskScanner::scan
//   scan_probe tree <path> <threads> <limit> <free>
//                                        the same with the open-file limit set to <limit>
//                                        and all but <free> descriptors taken first
//   scan_probe reference <path>          the reference walk
//   scan_probe roots <threads>           DiskScanner::systemRoots
//   scan_probe identity <path>           FileIdentity::at
//   scan_probe peak <path> <threads>     the count, then the peak resident memory in KiB
//   scan_probe snapshots <path>          the system's local snapshots of the volume holding <path>
//   scan_probe freeable <path>           the sharing check's figures of the scanned item:
//                                        "<at least> <likely> <unknown> <snapshots> <hidden>"
#include <fcntl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ScanFixtures.h"
#include "platform/SnapshotLister.h"
#include "scan/DiskScanner.h"
#include "scan/FileIdentity.h"
#include "scan/sharing/SharingCheck.h"

using namespace volmira;

namespace {
// Peak resident memory of this program since it started, in KiB.
long peakKib() {
#if defined(__linux__)
  // VmHWM starts afresh at exec, unlike ru_maxrss, which keeps the forking parent's.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;  // bytes here
#endif
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  std::string text;
  if (mode == "tree" && (argc == 4 || argc == 6)) {
    if (argc == 6) {
      const rlim_t limit = static_cast<rlim_t>(std::atoll(argv[4]));
      rlimit both{limit, limit};
      if (setrlimit(RLIMIT_NOFILE, &both) != 0) return 3;
      // Descriptors 0 to 2 are taken; fill the rest up to `free` left.
      for (long taken = 3; taken < static_cast<long>(limit) - std::atol(argv[5]); ++taken)
        if (open("/dev/null", O_RDONLY) < 0) return 3;
    }
    DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
    scanner.setThreadCount(std::atoi(argv[3]));
    auto root = scanner.scan(argv[2]);
    text = testing::dumpScan(root, scanner.count(), scanner.denied(), scanner.deniedPaths());
  } else if (mode == "reference" && argc == 3) {
    testing::ReferenceScan scanner;
    auto root = scanner.scan(argv[2]);
    text = testing::dumpScan(root, scanner.count, scanner.denied, scanner.deniedPaths);
  } else if (mode == "roots" && argc == 3) {
    DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
    scanner.setThreadCount(std::atoi(argv[2]));
    Entry root = scanner.systemRoots();
    text = testing::dumpScan(root, scanner.count(), scanner.denied(), scanner.deniedPaths());
  } else if (mode == "peak" && argc == 4) {
    DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
    scanner.setThreadCount(std::atoi(argv[3]));
    auto root = scanner.scan(argv[2]);
    text = "count " + std::to_string(root ? scanner.count() : -1) + "\npeak " + std::to_string(peakKib()) + "\n";
  } else if (mode == "snapshots" && argc == 3) {
    auto listing = platform::systemSnapshotLister()->list({argv[2]});
    text = listing.available ? "available\n" : "unavailable\n";
    for (const auto& snapshot : listing.snapshots)
      text += snapshot.name + " " + std::to_string(snapshot.createdSeconds) + "\n";
  } else if (mode == "freeable" && argc == 3) {
    DiskScanner scanner(std::make_shared<StopFlag>(), {});
    auto root = scanner.scan(argv[2]);
    if (!root) return 1;
    StopFlag never;
    SharingCheckOptions options;
    options.snapshots = platform::systemSnapshotLister();
    const auto figures = checkSharing(*root, scanner.linkedNames(), never, options);
    const Freeable f = figures->of(*root);
    text = std::to_string(f.atLeast) + " " + std::to_string(f.likely) + " " + std::to_string(f.unknown) + " " +
           std::to_string(f.snapshots) + " " + (figures->snapshotsHidden() ? "hidden" : "listed") + "\n";
  } else if (mode == "identity" && argc == 3) {
    text = FileIdentity::at(argv[2]) ? "identity\n" : "none\n";
  } else {
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
