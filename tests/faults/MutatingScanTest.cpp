// Scanning a tree that other threads change all the time: files and folders
// appear, vanish and are renamed while they are listed. The scan never
// crashes, counts no vanished item as unreadable and returns a tree whose
// sizes, paths and order are consistent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <random>
#include <thread>
#include <vector>

#include "FaultLoops.h"
#include "FaultSupport.h"
#include "scan/DiskScanner.h"

namespace volmira::testing {
namespace {

// Builds a small tree under a root folder and scans it again and again while background threads
// create, delete, rename and replace items inside it. A Mutator works from its construction to its
// destruction, so the scans overlap with the changes for as long as the object lives. After a
// scan, a recursive walk compares entries with their parents and children. One test drives
// DiskScanner directly, the other goes through the model.
constexpr int kTopFolders = 4;

void populate(const std::string& root) {
  // Makes 4 * 20 * 20 = 1,600 files. Lengths run from 100 bytes for file0 to 100 + 600 * 19 =
  // 11,500 for file19, so siblings differ in length.
  for (int top = 0; top < kTopFolders; ++top)
    for (int folder = 0; folder < 20; ++folder)
      for (int file = 0; file < 20; ++file)
        writeSizedFile(
            root + "/top" + std::to_string(top) + "/f" + std::to_string(folder) + "/file" + std::to_string(file),
            static_cast<size_t>(100 + 600 * file));
}

// Changes the tree below the top folders until stopped; every failure (the
// other thread got there first) is ignored.
class Mutator {
 public:
  Mutator(std::string root, unsigned seed) : root_(std::move(root)), thread_([this, seed] { run(seed); }) {}
  // Waits for the thread, which still uses root_, stop_ and changes_, before these members are
  // destroyed.
  ~Mutator() {
    stop_ = true;
    thread_.join();
  }
  long changes() const { return changes_; }

 private:
  void run(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    while (!stop_) {
      const std::string top = root_ + "/top" + std::to_string(pick(kTopFolders));
      // Numbers come from 0 to 29 while populate() makes 0 to 19, so some picks hit names that did
      // not exist at the start and others add new ones.
      const std::string folder = top + "/f" + std::to_string(pick(30));
      const std::string file = folder + "/file" + std::to_string(pick(30));
      const std::string other = folder + "/file" + std::to_string(pick(30));
      switch (pick(8)) {
        case 0:
          ::mkdir(folder.c_str(), 0755);
          // Goes on to write a file, so a folder just made does not stay empty for long.
          [[fallthrough]];
        case 1: {
          const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd >= 0) {
            // 0 to 8,999 bytes. O_TRUNC above empties an existing file first, so its size can
            // change in the middle of a scan.
            const std::string bytes(static_cast<size_t>(pick(9000)), 'm');
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
          }
          break;
        }
        case 2:
          ::unlink(file.c_str());
          break;
        case 3:
          ::rename(file.c_str(), other.c_str());
          break;
        // rename() puts a folder onto a missing name or an empty folder; onto a filled one it
        // fails and the tree stays as it was.
        case 4:
          ::rename(folder.c_str(), (top + "/f" + std::to_string(pick(30))).c_str());
          break;
        case 5:
          removeTree(folder);
          break;
        case 6:  // a file replaced by a folder of the same name, and back
          // rmdir() takes only an empty folder and unlink() only a non-folder, so whichever
          // succeeds tells what the item was, and the other kind is made under its name.
          if (::rmdir(file.c_str()) == 0) {
            ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
          } else if (::unlink(file.c_str()) == 0) {
            ::mkdir(file.c_str(), 0755);
          }
          break;
        // No other case picks a name with this suffix, so these folders stay until case 5 removes
        // the folder that holds them.
        case 7:
          ::mkdir((file + "-dir").c_str(), 0755);
          break;
      }
      ++changes_;
    }
  }

  std::string root_;
  std::atomic<bool> stop_{false};
  std::atomic<long> changes_{0};
  // Declared last because members are initialised in this order, and run() uses the others as soon
  // as the thread starts.
  std::thread thread_;
};

// Checks one real (non-synthetic) entry and everything below it.
void expectConsistent(const Entry& entry, int& checked) {
  ++checked;
  const std::string path = entry.path();
  ASSERT_GE(entry.bytes(), 0) << path;
  ASSERT_FALSE(entry.unreadable()) << path;
  int64_t sum = 0;
  // Lets the first child pass whatever its size. Sizes 8192, 8192, 4096 pass; 4096, 8192 fail at
  // the second child.
  int64_t previous = INT64_MAX;
  for (const Entry& child : entry.children()) {
    ASSERT_EQ(child.path(), path + "/" + std::string(child.name())) << "a child's path does not follow its parent's";
    ASSERT_LE(child.bytes(), previous) << "children of " << path << " are not largest first";
    previous = child.bytes();
    sum += child.bytes();
    // A failed ASSERT returns from its own call only, so this loop goes on; the tests look at
    // HasFatalFailure() after the walk.
    expectConsistent(child, checked);
  }
  ASSERT_GE(entry.bytes(), sum) << path << " is smaller than its children";
  if (!entry.directory()) {
    ASSERT_TRUE(entry.children().empty()) << path;
  }
}

TEST(MutatingScanTest, AScanOfATreeChangingUnderItStaysConsistent) {
  TempDir root;
  populate(root.path());
  // Measured once, before the mutators start: they work below the top folders, so the root's own
  // list of four folders does not change.
  const int64_t rootOwn = allocatedBytes(root.path());
  const int scans = faultIterations(200);
  int checked = 0;
  long changes = 0;
  {
    Mutator first(root.path(), 1), second(root.path(), 2), third(root.path(), 3);
    for (int run = 0; run < scans; ++run) {
      SCOPED_TRACE("scan " + std::to_string(run));
      DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
      std::optional<Entry> tree = scanner.scan(root.path());
      ASSERT_TRUE(tree);
      EXPECT_EQ(scanner.denied(), 0);
      // The message is evaluated only when the check fails, which is when the list has a front
      // element.
      EXPECT_TRUE(scanner.deniedPaths().empty()) << scanner.deniedPaths().front();
      expectConsistent(*tree, checked);
      int64_t children = 0;
      for (const Entry& child : tree->children()) children += child.bytes();
      EXPECT_EQ(tree->bytes(), rootOwn + children) << "the root is not its own size plus its children";
      ASSERT_FALSE(HasFatalFailure());
    }
    // Read while the threads still run, because the mutators end with this block.
    changes = first.changes() + second.changes() + third.changes();
  }
  std::printf("mutating scan: %d scans, %d entries checked, %ld changes made meanwhile\n", scans, checked, changes);
}

class MutatingModelScanTest : public FaultTest {};

TEST_F(MutatingModelScanTest, TheModelsScanOfAChangingLibraryCountsNothingUnreadable) {
  const std::string changing = caches() + "/com.example.changing";
  populate(changing);
  BrowserModel& model = fixture.makeModel();
  // A count of 200 gives 200 / 10 + 1 = 21 scans; the 1 keeps at least one scan for counts below
  // 10.
  const int scans = faultIterations(200) / 10 + 1;
  Mutator first(changing, 11), second(changing, 12);
  for (int run = 0; run < scans; ++run) {
    SCOPED_TRACE("scan " + std::to_string(run));
    ASSERT_TRUE(fixture.scanAndWait());
    EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));
    EXPECT_EQ(model.denied(), 0);
    EXPECT_TRUE(model.unreadablePaths().empty()) << model.unreadablePaths().front();
    std::optional<Entry> tree = find(changing);
    ASSERT_TRUE(tree);
    int checked = 0;
    expectConsistent(*tree, checked);
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
}  // namespace volmira::testing
