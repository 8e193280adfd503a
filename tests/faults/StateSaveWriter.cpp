// Saves growing state documents into a folder, one after another, and writes
// the number of each completed save to standard output; the crash test kills
// it at a random moment.
//
//   state_save_writer <folder> <first step> <last step>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GrowingState.h"
#include "store/StateStore.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <first step> <last step>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const size_t first = std::strtoul(argv[2], nullptr, 10);
  const size_t last = std::strtoul(argv[3], nullptr, 10);
  for (size_t step = first; step <= last; ++step) {
    if (volmira::platform::FileResult error = volmira::saveSavedState(volmira::testing::growingState(step), folder);
        !error.ok()) {
      std::fprintf(stderr, "save %zu failed: %s\n", step, error.error().text.c_str());
      return 1;
    }
    // Unbuffered, so that a kill loses no report of a save that completed.
    const std::string line = std::to_string(step) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  }
  return 0;
}
