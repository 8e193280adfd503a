#include "launcher/Launcher.h"

#include "launcher/Checks.h"

namespace volmira {

int launcherMain(const std::vector<std::string>& arguments, const std::function<int()>& startWindow) {
  if (arguments.size() == 3) {
    const std::string& option = arguments[1];
    const std::string& path = arguments[2];
    if (option == "--check") return runScanCheck(path);
    if (option == "--freeable-check") return runFreeableCheck(path);
    if (option == "--duplicates-check") return runDuplicatesCheck(path);
    if (option == "--verify-state-fixture") return runStateFixtureCheck(path);
  }
  return startWindow();
}

}  // namespace volmira
