// A folder swapped for a link while items are moved out of it: the move must
// act on the folder it opened, never follow the link to another place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "FaultLoops.h"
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
    if (!platform::renameWithoutReplacing(folder + "/item", target).ok()) continue;
    ++moved;
    ASSERT_EQ(readFile(target), "inside") << "the move followed the link out of the folder";
    // Put it back through the same checked folder, waiting for it to be real.
    while (!platform::renameWithoutReplacing(target, folder + "/item").ok() &&
           !platform::renameWithoutReplacing(target, parked + "/item").ok()) {
    }
  }
  running = false;
  swapper.join();
  EXPECT_EQ(readFile(outside + "/item"), "outside");
  EXPECT_GT(moved, 0) << "the race never let a move through; the test proved nothing";
}

// Flips `folder` between the real folder and a link to `elsewhere` until stopped.
class Flipper {
 public:
  Flipper(std::string folder, std::string elsewhere)
      : folder_(std::move(folder)), parked_(folder_ + ".parked"), elsewhere_(std::move(elsewhere)) {
    thread_ = std::thread([this] {
      while (running_) {
        if (std::rename(folder_.c_str(), parked_.c_str()) != 0) continue;
        symlink(elsewhere_.c_str(), folder_.c_str());
        std::this_thread::yield();
        unlink(folder_.c_str());
        std::rename(parked_.c_str(), folder_.c_str());
        // Real for a while, so that some transfers get through and the swap
        // lands anywhere inside them.
        std::this_thread::sleep_for(std::chrono::microseconds(pause_(random_)));
      }
    });
  }
  ~Flipper() {
    running_ = false;
    thread_.join();
  }
  const std::string& parked() const { return parked_; }

 private:
  std::string folder_, parked_, elsewhere_;
  std::atomic<bool> running_{true};
  std::mt19937 random_{std::random_device{}()};
  std::uniform_int_distribution<int> pause_{0, 200};
  std::thread thread_;
};

// Copies and moves between two file systems while the source's folder and the
// destination folder keep turning into links to outside folders: nothing may
// ever be read from or written to those.
TEST(SwappedFolderRace, CrossVolumeTransfersNeverFollowAFolderThatBecameALink) {
  TempDir dir;
  std::unique_ptr<TempDir> other;
  {
    ScopedEnv shm("TMPDIR", "/dev/shm");
    other = std::make_unique<TempDir>();
  }
  struct stat one, two;
  ASSERT_EQ(stat(dir.path().c_str(), &one), 0);
  ASSERT_EQ(stat(other->path().c_str(), &two), 0);
  if (one.st_dev == two.st_dev) GTEST_SKIP() << "/dev/shm is not another file system here";

  const std::string folder = dir / "Caches/app";
  const std::string destination = *other / "Caches/dest";
  const std::string outside = dir / "outside";
  const std::string outsideOther = *other / "outside";
  writeFile(folder + "/item/data", "inside");
  writeFile(outside + "/item/data", "outside");
  makeDirectories(destination);
  makeDirectories(outsideOther);

  const int attempts = faultIterations(300) * 10;
  int moves = 0, copies = 0, refused = 0;
  {
    Flipper source(folder, outside);
    Flipper target(destination, outsideOther);
    const auto putBack = [&](const std::string& from) {
      for (int tries = 0; tries < 1000000; ++tries) {
        for (const std::string& home : {folder, source.parked()})
          for (const std::string& at : {from, target.parked() + "/item"})
            if (platform::moveItem(at, home + "/item").ok()) return true;
      }
      return false;
    };
    for (int attempt = 0; attempt < attempts; ++attempt) {
      if (attempt % 2 == 0) {
        if (!platform::moveItem(folder + "/item", destination + "/item").ok()) {
          ++refused;
          continue;
        }
        ++moves;
        ASSERT_TRUE(putBack(destination + "/item")) << "could not put the item back";
      } else {
        if (!platform::copyItem(folder + "/item", destination + "/copy").ok()) {
          ++refused;
          continue;
        }
        ++copies;
        for (const std::string& at : {destination + "/copy", target.parked() + "/copy"}) removeTree(at);
      }
    }
  }
  EXPECT_EQ(readFile(outside + "/item/data"), "outside");
  EXPECT_EQ(platform::itemExists(outside + "/copy"), false);
  EXPECT_EQ(platform::itemExists(outsideOther + "/item"), false) << "a move wrote outside";
  EXPECT_EQ(platform::itemExists(outsideOther + "/copy"), false) << "a copy wrote outside";
  EXPECT_EQ(readFile(folder + "/item/data"), "inside");
  EXPECT_GT(moves + copies, 0) << "the race never let a transfer through; the test proved nothing";
  std::printf("cross-volume race: %d attempts, %d moves and %d copies through flipping folders, %d refused; %s\n",
              attempts, moves, copies, refused,
              ::testing::Test::HasFailure() ? "OUTSIDE CHANGED" : "outside untouched");
}

}  // namespace
}  // namespace volmira::testing
