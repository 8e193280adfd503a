// Scans a folder and runs the duplicate finder on it, like the headless
// duplicate check, with the finder's tuning exposed for comparisons:
//   volmira_duplicates_bench [--threads N] [--plain] [--times] <folder>
// Prints "Found N duplicate groups"; --times adds the scan and comparison
// times on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/Duplicates.h"
#include "platform/Paths.h"
#include "scan/DiskScanner.h"

int main(int argc, char** argv) {
  volmira::DuplicateSearchOptions options;
  bool times = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      options.threads = std::atoi(argv[++i]);
    } else if (argument == "--plain") {
      options.threads = 1;
    } else if (argument == "--times") {
      times = true;
    } else {
      folder = argument;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: %s [--threads N] [--plain] [--times] <folder>\n", argv[0]);
    return 2;
  }

  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  volmira::DiskScanner scanner(std::make_shared<volmira::StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<volmira::Entry> root = scanner.scan(volmira::platform::absolutePath(folder));
  if (!root) return 1;
  Clock::time_point scanned = Clock::now();
  volmira::StopFlag control;
  int64_t total = 0;
  std::vector<volmira::DuplicateGroup> groups = volmira::findDuplicates(
      *root, control, [&](int64_t, int64_t all) { total = all; }, options);
  Clock::time_point compared = Clock::now();

  std::printf("Found %zu duplicate groups\n", groups.size());
  if (times) {
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "scan %.1f ms (%lld entries), compare %.1f ms (%lld candidates, %lld digests on a lane)\n",
                 ms(scanned - start), static_cast<long long>(scanner.count()), ms(compared - scanned),
                 static_cast<long long>(total), static_cast<long long>(volmira::testing::lanesHandedOver()));
  }
  return 0;
}
