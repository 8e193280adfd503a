// Saves or loads a small state in a folder as whoever runs it, so that tests
// can make saves and loads fail as an unprivileged user or under a file-size
// limit.
//   store_probe save <folder> [file size limit in bytes]
//     prints "saved" or "failed: <error text>"
//   store_probe load-save <folder> [octal mode]
//     loads as the application does at start, then (with a mode, after giving
//     the folder that mode) saves; prints one line for each: "loaded",
//     "empty", "kept <file name>" or "locked: <reason>", then "saved" or
//     "failed: <error text>"
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/StateStore.h"

namespace {

volmira::SavedState probeState() {
  volmira::SavedState state;
  volmira::OperationRecord record = volmira::OperationRecord::make(
      volmira::OperationRecord::Kind::trash, "/probe/original", "/probe/destination", 1, std::nullopt);
  state.operations.assign(50, record);
  return state;
}

void printSave(const std::string& folder) {
  volmira::platform::FileResult error = volmira::saveSavedState(probeState(), folder);
  std::printf("%s\n", !error.ok() ? ("failed: " + error.error().text).c_str() : "saved");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  const std::string folder = argv[2];
  if (command == "load-save") {
    volmira::StateLoad load = volmira::loadStateFile(folder);
    if (load.state)
      std::printf("loaded\n");
    else if (load.keptAs)
      std::printf("kept %s\n", load.keptAs->substr(load.keptAs->rfind('/') + 1).c_str());
    else if (load.unreadable)
      std::printf("locked: %s\n", (!load.keepError.ok() ? load.keepError.error().text : std::string()).c_str());
    else
      std::printf("empty\n");
    if (argc > 3 && chmod(folder.c_str(), static_cast<mode_t>(std::strtoul(argv[3], nullptr, 8))) != 0) return 2;
    printSave(folder);
    return 0;
  }
  if (command != "save") return 2;
  if (argc > 3) {
    std::signal(SIGXFSZ, SIG_IGN);  // an oversized write then fails with EFBIG
    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &bound) != 0) return 2;
  }
  printSave(folder);
  return 0;
}
