// Saves a small state into a folder as whoever runs it, so that tests can
// make saves fail as an unprivileged user or under a file-size limit.
//   store_probe save <folder> [file size limit in bytes]
// Prints "saved" or "failed: <error text>".
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/StateStore.h"

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "save") return 2;
  if (argc > 3) {
    std::signal(SIGXFSZ, SIG_IGN);  // an oversized write then fails with EFBIG
    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &bound) != 0) return 2;
  }
  volmira::SavedState state;
  volmira::OperationRecord record = volmira::OperationRecord::make(
      volmira::OperationRecord::Kind::trash, "/probe/original", "/probe/destination", 1, std::nullopt);
  state.operations.assign(50, record);
  std::optional<std::string> error = volmira::saveSavedState(state, argv[2]);
  std::printf("%s\n", error ? ("failed: " + *error).c_str() : "saved");
  return 0;
}
