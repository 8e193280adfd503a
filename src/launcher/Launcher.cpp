/*
 * Picks what the process does from its arguments: one headless check, an export, or the window,
 * whose status is passed back to the caller.
 */
#include "launcher/Launcher.h"

#include "launcher/Checks.h"

#include <cstdio>
#include <exception>

namespace volmira {

int launcherMain(const std::vector<std::string>& arguments, const std::function<int()>& startWindow) {
  // The program name counts, so a check takes an option and one path. An option not matched below
  // falls through to the window.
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
      if (option == "--open-check") return runOpenCheck(path);
    } catch (const std::exception&) {
      // --duplicates-check prints nothing here and reports the failure by its status alone.
      if (option == "--check" || option == "--freeable-check") std::puts("Scan failed");
      if (option == "--verify-state-fixture") std::puts("Failed to decode 2.1 State.json fixture");
      if (option == "--open-check")
        std::puts("This file is not a scan Volmira can open: there is not enough memory to read it.");
      std::fflush(stdout);
      return 1;
    }
  }
  if (arguments.size() == 4 && arguments[1] == "--export") {
    try {
      return runExport(arguments[2], arguments[3]);
    } catch (const std::exception&) {
      std::puts("Export failed: there was not enough memory");
      std::fflush(stdout);
      return 1;
    }
  }
  // Outside the try blocks, so an exception from the window reaches the caller.
  return startWindow();
}

}  // namespace volmira
