// A process killed in the middle of a multi-item Trash and a cross-volume
// move: at the next start every item is whole at its origin or has a record,
// and no temporary copy is left behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "FaultLoops.h"
#include "FaultSupport.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

extern char** environ;

namespace volmira::testing {
namespace {

constexpr int kTrashed = 150;
constexpr int kMovedFiles = 1500;
constexpr const char* kRootVariable = "VOLMIRA_KILLED_BATCH_ROOT";

std::string trashedItem(const std::string& library, int i) {
  return library + "/Caches/trash/item-" + std::to_string(i);
}
std::string itemContent(int i) { return "item " + std::to_string(i); }

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// The fixture home under `root` for the scope.
struct FixtureEnvironment {
  explicit FixtureEnvironment(const std::string& root)
      : home("HOME", root + "/home"),
        data("XDG_DATA_HOME", root + "/data"),
        config("XDG_CONFIG_HOME", root + "/config"),
        system("VOLMIRA_SYSTEM_ROOT", root + "/system") {}
  ScopedEnv home, data, config, system;
};

std::unique_ptr<BrowserModel> makeModel() {
  platform::Services services;
  services.trash = platform::makeSystemTrash();
  services.preferences = std::make_shared<MemoryPreferences>();
  return std::make_unique<BrowserModel>(std::move(services));
}

// The child: scans, trashes every item of Caches/trash, then moves
// Caches/app/big to the other volume, and exits.
TEST(KilledFileBatch, ChildRun) {
  const char* root = std::getenv(kRootVariable);
  if (!root) GTEST_SKIP() << "runs only as the child of EveryItemIsAtItsOriginOrRecorded";
  FixtureEnvironment environment(root);
  std::unique_ptr<BrowserModel> model = makeModel();
  const std::string library = std::string(root) + "/home/Library";
  model->scan();
  ASSERT_TRUE(waitFor([&] { return !model->scanning(); }));
  ASSERT_FALSE(model->trail().empty());
  EntryList items;
  for (int i = 0; i < kTrashed; ++i) {
    std::optional<Entry> entry = findEntry(model->trail().front(), trashedItem(library, i));
    ASSERT_TRUE(entry) << i;
    items.push_back(*entry);
  }
  model->trashItems(items);
  ASSERT_TRUE(waitFor([&] { return !model->busy() && !model->scanning(); }));
  model->prepareTransfer({library + "/Caches/app/big"}, library + "/Caches/volume", true);
  ASSERT_TRUE(model->transfer());
  model->executeTransfer(*model->transfer());
  ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
  ASSERT_EQ(model->notice(), QStringLiteral("Items moved."));
}

pid_t spawnChild(const std::string& root) {
  const std::string self = "/proc/self/exe";
  const std::string variable = std::string(kRootVariable) + "=" + root;
  std::vector<std::string> environment{variable};
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& item : environment) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=KilledFileBatch.ChildRun";
  std::string executable = self;
  char* argv[] = {executable.data(), filter.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Outcome {
  int atOrigin = 0;
  int recorded = 0;
};

// What the next start finds. Fails the test for an item neither whole at its
// origin nor recorded with its destination whole, or a temporary copy left.
Outcome checkNextStart(const std::string& root) {
  Outcome outcome;
  const std::string library = root + "/home/Library";
  FixtureEnvironment environment(root);
  const std::string journal = stateFolderPath() + "/" + kJournalFileName;
  const std::string journalBefore = platform::itemExists(journal) ? readFile(journal) : std::string();
  std::unique_ptr<BrowserModel> model = makeModel();
  std::map<std::string, OperationRecord> byOriginal;
  for (const OperationRecord& record : model->operations()) byOriginal[record.original] = record;
  std::optional<SavedState> saved = loadSavedState(stateFolderPath());
  EXPECT_TRUE(saved || byOriginal.empty());
  if (saved) {
    EXPECT_EQ(saved->operations.size(), model->operations().size()) << "the start saves what it folded";
  }

  for (int i = 0; i < kTrashed; ++i) {
    const std::string path = trashedItem(library, i);
    auto record = byOriginal.find(path);
    if (record != byOriginal.end()) {
      EXPECT_EQ(readFile(record->second.destination), itemContent(i)) << path;
      ++outcome.recorded;
    } else {
      EXPECT_EQ(readFile(path), itemContent(i)) << path << " is neither at its origin nor recorded";
      ++outcome.atOrigin;
    }
  }
  // Every item in the Trash has its record.
  size_t trashRecords = 0;
  for (const auto& [original, record] : byOriginal) trashRecords += record.kind == OperationRecord::Kind::trash;
  EXPECT_EQ(namesIn(root + "/data/Trash/files").size(), trashRecords);
  // And every Trash metadata file its item.
  for (const std::string& info : namesIn(root + "/data/Trash/info")) {
    EXPECT_TRUE(platform::itemExists(root + "/data/Trash/files/" + info.substr(0, info.size() - 10)))
        << info << " was left without its item; it holds \"" << readFile(root + "/data/Trash/info/" + info)
        << "\"; the journal held: " << journalBefore;
  }

  const std::string big = library + "/Caches/app/big";
  auto moved = byOriginal.find(big);
  const std::string whole = moved != byOriginal.end() ? moved->second.destination : big;
  EXPECT_EQ(namesIn(whole).size(), static_cast<size_t>(kMovedFiles)) << whole << " is not whole";
  for (int f = 0; f < kMovedFiles; f += 97) EXPECT_EQ(readFile(whole + "/f" + std::to_string(f)), itemContent(f));
  ++(moved != byOriginal.end() ? outcome.recorded : outcome.atOrigin);
  for (const std::string& name : namesIn(library + "/Caches/volume"))
    EXPECT_FALSE(platform::isTemporaryCopyName(name)) << "a temporary copy was left: " << name;
  return outcome;
}

// Where a child is killed: when `reached` first holds for its files.
struct KillPoint {
  const char* label;
  std::function<bool(const std::string& library, const std::string& trashFiles)> reached;
};

size_t temporaryCopyFiles(const std::string& volume) {
  for (const std::string& name : namesIn(volume))
    if (platform::isTemporaryCopyName(name)) return namesIn(volume + "/" + name).size();
  return 0;
}

TEST(KilledFileBatch, EveryItemIsAtItsOriginOrRecorded) {
  const auto trashed = [](size_t count) {
    return [count](const std::string&, const std::string& trashFiles) { return namesIn(trashFiles).size() >= count; };
  };
  const KillPoint points[] = {
      {"after the first Trash item", trashed(1)},
      {"half-way through the Trash", trashed(kTrashed / 2)},
      {"before the last Trash item", trashed(kTrashed - 1)},
      {"between a Trash item's metadata and its move",
       [](const std::string&, const std::string& trashFiles) {
         const std::string info = platform::parentPath(trashFiles) + "/info";
         return namesIn(info).size() > namesIn(trashFiles).size();
       }},
      {"during the cross-volume copy",
       [](const std::string& library, const std::string&) {
         return temporaryCopyFiles(library + "/Caches/volume") >= kMovedFiles / 2;
       }},
      {"while the source is removed",
       [](const std::string& library, const std::string&) {
         const size_t left = namesIn(library + "/Caches/app/big").size();
         return left > 0 && left < static_cast<size_t>(kMovedFiles);
       }},
  };
  const int kills = faultIterations(static_cast<int>(std::size(points)));
  int recordedTotal = 0, originTotal = 0, hit = 0;
  for (int run = 0; run <= kills; ++run) {
    const KillPoint* point = run == 0 ? nullptr : &points[(run - 1) % std::size(points)];
    SCOPED_TRACE(point ? point->label : "a full run");
    TempDir root;
    const std::string library = root / "home/Library";
    for (int i = 0; i < kTrashed; ++i) writeFile(trashedItem(library, i), itemContent(i));
    for (int f = 0; f < kMovedFiles; ++f) writeFile(library + "/Caches/app/big/f" + std::to_string(f), itemContent(f));
    for (const char* folder : {"data", "config", "system"}) makeDirectories(root / folder);
    ScopedTmpfs volume(library + "/Caches/volume", 65536);
    if (!volume.mounted()) GTEST_SKIP() << volume.reason();

    const pid_t child = spawnChild(root.path());
    ASSERT_GT(child, 0);
    int status = 0;
    if (!point) {
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed on its own";
    } else {
      bool exited = false;
      while (!point->reached(library, root / "data/Trash/files")) {
        if (waitpid(child, &status, WNOHANG) == child) {
          exited = true;
          break;
        }
      }
      if (!exited) {
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ++hit;
      }
    }
    Outcome outcome = checkNextStart(root.path());
    recordedTotal += outcome.recorded;
    originTotal += outcome.atOrigin;
    if (!point) {
      EXPECT_EQ(outcome.recorded, kTrashed + 1);
    }
  }
  std::printf("killed batches: %d of %d kills hit their point; %d items found recorded, %d at their origin\n", hit,
              kills, recordedTotal, originTotal);
}

}  // namespace
}  // namespace volmira::testing
