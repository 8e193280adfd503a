#include "launcher/Checks.h"

#include <cstdio>
#include <memory>

#include "platform/Paths.h"
#include "scan/DiskScanner.h"

namespace volmira {

namespace {
void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
}  // namespace

int runScanCheck(const std::string& path) {
  DiskScanner scanner(std::make_shared<ScanState>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(platform::absolutePath(path));
  if (!root) {
    printLine("Scan failed");
    return 1;
  }
  printLine("Scanned " + std::to_string(scanner.count()) + " entries, " + std::to_string(root->bytes()) +
            " allocated bytes, " + std::to_string(scanner.denied()) + " unreadable");
  return 0;
}

}  // namespace volmira
