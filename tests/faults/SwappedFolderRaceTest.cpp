// A folder swapped for a link while items are moved out of it: the move must
// act on the folder it opened, never follow the link to another place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "TestSupport.h"
#include "platform/FileOperations.h"

namespace volmira::testing {
namespace {

TEST(SwappedFolderRace, RenamesNeverFollowAFolderThatBecameALink) {
  TempDir dir;
  const std::string folder = dir / "Caches/app";
  const std::string parked = dir / "Caches/app.parked";
  const std::string outside = dir / "outside";
  const std::string destination = dir / "Trash";
  writeFile(folder + "/item", "inside");
  writeFile(outside + "/item", "outside");
  makeDirectories(destination);

  // Flips the folder between the real one and a link to `outside`.
  std::atomic<bool> running{true};
  std::thread swapper([&] {
    while (running) {
      if (std::rename(folder.c_str(), parked.c_str()) != 0) continue;
      symlink(outside.c_str(), folder.c_str());
      std::this_thread::yield();
      unlink(folder.c_str());
      std::rename(parked.c_str(), folder.c_str());
    }
  });

  int moved = 0;
  for (int attempt = 0; attempt < 200000 && moved < 2000; ++attempt) {
    const std::string target = destination + "/item";
    if (platform::renameWithoutReplacing(folder + "/item", target) != 0) continue;
    ++moved;
    ASSERT_EQ(readFile(target), "inside") << "the move followed the link out of the folder";
    // Put it back through the same checked folder, waiting for it to be real.
    while (platform::renameWithoutReplacing(target, folder + "/item") != 0 &&
           platform::renameWithoutReplacing(target, parked + "/item") != 0) {
    }
  }
  running = false;
  swapper.join();
  EXPECT_EQ(readFile(outside + "/item"), "outside");
  EXPECT_GT(moved, 0) << "the race never let a move through; the test proved nothing";
}

}  // namespace
}  // namespace volmira::testing
