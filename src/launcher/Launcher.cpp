#include "launcher/Launcher.h"

#include "launcher/Checks.h"

#include <cstdio>
#include <exception>

namespace volmira {

int launcherMain(const std::vector<std::string>& arguments, const std::function<int()>& startWindow) {
  if (arguments.size() == 3) {
    const std::string& option = arguments[1];
    const std::string& path = arguments[2];
    // A check that runs out of memory outside the scan's own handling fails
    // as its failure is printed, rather than ending the process.
    try {
      if (option == "--check") return runScanCheck(path);
      if (option == "--freeable-check") return runFreeableCheck(path);
      if (option == "--duplicates-check") return runDuplicatesCheck(path);
      if (option == "--verify-state-fixture") return runStateFixtureCheck(path);
    } catch (const std::exception&) {
      if (option == "--check" || option == "--freeable-check") std::puts("Scan failed");
      if (option == "--verify-state-fixture") std::puts("Failed to decode 2.1 State.json fixture");
      std::fflush(stdout);
      return 1;
    }
  }
  return startWindow();
}

}  // namespace volmira
