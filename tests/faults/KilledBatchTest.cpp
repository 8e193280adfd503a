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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "FaultLoops.h"
#include "FaultSupport.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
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
  model->scanSession().scan();
  ASSERT_TRUE(waitFor([&] { return !model->scanning(); }));
  ASSERT_FALSE(model->trail().empty());
  EntryList items;
  for (int i = 0; i < kTrashed; ++i) {
    std::optional<Entry> entry = findEntry(model->trail().front(), trashedItem(library, i));
    ASSERT_TRUE(entry) << i;
    items.push_back(*entry);
  }
  model->trashOperations().trashItems(items);
  ASSERT_TRUE(waitFor([&] { return !model->busy() && !model->scanning(); }));
  model->dismissNotice();
  model->transfers().prepareTransfer({library + "/Caches/app/big"}, library + "/Caches/volume", true);
  ASSERT_TRUE(model->transfer());
  model->transfers().executeTransfer(*model->transfer());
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

// Another program's Trash entries, taking names our items would get: a whole
// entry for some other item-7 (with its item), one for our own item-9 whose
// item is gone, and an empty one it is writing for some item-11. Our items
// then go to item-7.2 and so on; none of these may be touched.
constexpr size_t kForeignItems = 1;  // items in files/ that are not ours

std::string foreignInfo(const std::string& path) {
  return "[Trash Info]\nPath=" + path + "\nDeletionDate=2020-01-01T00:00:00\n";
}

std::string foreignEntries(const std::string& root) {
  std::string out;
  for (const char* name : {"item-7", "item-9", "item-11"}) {
    const std::string info = root + "/data/Trash/info/" + name + ".trashinfo";
    const std::string item = root + "/data/Trash/files/" + name;
    out += std::string(name) + (platform::itemExists(info) ? " info \"" + readFile(info) + "\"" : " no info") +
           (platform::itemExists(item) ? " item \"" + readFile(item) + "\"\n" : " no item\n");
  }
  return out;
}

std::string plantForeignEntries(const std::string& root) {
  writeFile(root + "/data/Trash/files/item-7", "another item-7");
  writeFile(root + "/data/Trash/info/item-7.trashinfo", foreignInfo("/elsewhere/item-7"));
  writeFile(root + "/data/Trash/info/item-9.trashinfo", foreignInfo(trashedItem(root + "/home/Library", 9)));
  writeFile(root + "/data/Trash/info/item-11.trashinfo", "");
  return foreignEntries(root);
}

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
  EXPECT_EQ(namesIn(root + "/data/Trash/files").size(), trashRecords + kForeignItems);
  // And every Trash metadata file of ours its item.
  for (const std::string& info : namesIn(root + "/data/Trash/info")) {
    if (info == "item-9.trashinfo" || info == "item-11.trashinfo") continue;  // another program's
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
  for (const std::string& name : namesIn(library + "/Caches/app"))
    EXPECT_FALSE(platform::isRemovalFolderName(name)) << "a removal folder was left: " << name;
  return outcome;
}

// Where a child is killed: when `reached` first holds for its files in that run.
struct KillPoint {
  const char* label;
  std::function<bool(const std::string& library, const std::string& trashFiles, int run)> reached;
};

// The removal folder a move made in `folder`, or an empty path.
std::string removalFolder(const std::string& folder) {
  for (const std::string& name : namesIn(folder))
    if (platform::isRemovalFolderName(name)) return folder + "/" + name;
  return {};
}

size_t temporaryCopyFiles(const std::string& volume) {
  for (const std::string& name : namesIn(volume))
    if (platform::isTemporaryCopyName(name)) return namesIn(volume + "/" + name).size();
  return 0;
}

TEST(KilledFileBatch, EveryItemIsAtItsOriginOrRecorded) {
  const auto trashed = [](size_t count) {
    return
        [count](const std::string&, const std::string& trashFiles, int) { return namesIn(trashFiles).size() >= count; };
  };
  const KillPoint points[] = {
      {"after the first Trash item", trashed(kForeignItems + 1)},
      {"half-way through the Trash", trashed(kForeignItems + kTrashed / 2)},
      {"before the last Trash item", trashed(kForeignItems + kTrashed - 1)},
      // At another item each run (every item over 149 runs; the first such run
      // of a full cycle stops at item-9, whose name another program holds).
      {"between a Trash item's metadata and its move",
       [](const std::string&, const std::string& trashFiles, int run) {
         const std::string info = platform::parentPath(trashFiles) + "/info";
         const size_t files = namesIn(trashFiles).size();
         const size_t from = static_cast<size_t>(run * 7 + 130) % (kTrashed - 1) + kForeignItems;
         return files >= from && namesIn(info).size() > files;
       }},
      {"during the cross-volume copy",
       [](const std::string& library, const std::string&, int) {
         return temporaryCopyFiles(library + "/Caches/volume") >= kMovedFiles / 2;
       }},
      {"while the source is removed",
       [](const std::string& library, const std::string&, int) {
         const size_t left = namesIn(removalFolder(library + "/Caches/app") + "/big").size();
         return left > 0 && left < static_cast<size_t>(kMovedFiles);
       }},
  };
  // VOLMIRA_KILL_POINT=<words of a label> kills only at that point, for long loops at one moment.
  std::vector<const KillPoint*> chosen;
  const char* only = std::getenv("VOLMIRA_KILL_POINT");
  for (const KillPoint& point : points)
    if (!only || !*only || std::string_view(point.label).find(only) != std::string_view::npos) chosen.push_back(&point);
  ASSERT_FALSE(chosen.empty()) << "no kill point is labelled with \"" << only << "\"";
  const int kills = faultIterations(static_cast<int>(chosen.size()));
  int recordedTotal = 0, originTotal = 0, hit = 0;
  for (int run = 0; run <= kills; ++run) {
    const KillPoint* point = run == 0 ? nullptr : chosen[(run - 1) % chosen.size()];
    SCOPED_TRACE(point ? point->label : "a full run");
    TempDir root;
    const std::string library = root / "home/Library";
    for (int i = 0; i < kTrashed; ++i) writeFile(trashedItem(library, i), itemContent(i));
    for (int f = 0; f < kMovedFiles; ++f) writeFile(library + "/Caches/app/big/f" + std::to_string(f), itemContent(f));
    for (const char* folder : {"data", "config", "system"}) makeDirectories(root / folder);
    const std::string foreign = plantForeignEntries(root.path());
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
      while (!point->reached(library, root / "data/Trash/files", run)) {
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
    EXPECT_EQ(foreignEntries(root.path()), foreign) << "another program's Trash entries were touched";
    recordedTotal += outcome.recorded;
    originTotal += outcome.atOrigin;
    if (!point) {
      EXPECT_EQ(outcome.recorded, kTrashed + 1);
    }
  }
  std::printf("killed batches: %d of %d kills hit their point; %d items found recorded, %d at their origin\n", hit,
              kills, recordedTotal, originTotal);
}

// What a start does with the Trash metadata a killed Trash left: only the
// file the journal names, holding what it was about to write there, is ours.
TEST(KilledFileBatch, StartSettlesOnlyMetadataItWrote) {
  TempDir root;
  for (const char* folder : {"data", "config", "system"}) makeDirectories(root / folder);
  const std::string library = root / "home/Library";
  const std::string info = root / "data/Trash/info";
  const std::string files = root / "data/Trash/files";
  const std::string ours = "[Trash Info]\nPath=" + trashedItem(library, 0) + "\nDeletionDate=2026-01-01T10:00:00\n";
  struct Case {
    const char* label;
    std::string content;  // in item-N.trashinfo, the name the journal gives
    bool itemArrived;     // files/item-N is there
    bool kept;            // the metadata file stays
    bool recorded;        // the start adds a record for the item
  };
  const Case cases[] = {
      {"created, nothing written yet", "", false, false, false},
      {"cut short while written", ours.substr(0, 30), false, false, false},
      {"whole, item never moved", ours, false, false, false},
      {"whole, item moved without its record", ours, true, true, true},
      {"another program's file at that name", foreignInfo(trashedItem(library, 0)), false, true, false},
      {"a longer file at that name", ours + "X-Other=1\n", false, true, false},
  };
  FixtureEnvironment environment(root.path());
  const std::string state = stateFolderPath();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    const Case& c = cases[i];
    const std::string original = trashedItem(library, static_cast<int>(i));
    const std::string name = "item-" + std::to_string(i);
    // Another program's orphan for the same original under the name tried
    // before, which the journal no longer names.
    writeFile(info + "/" + name + ".trashinfo", foreignInfo(original));
    writeFile(info + "/" + name + ".2.trashinfo", c.content);
    if (c.itemArrived)
      writeFile(files + "/" + name + ".2", itemContent(static_cast<int>(i)));
    else
      writeFile(original, itemContent(static_cast<int>(i)));
    OperationJournal journal(state);
    ASSERT_TRUE(journal.recordTrashing(original, 7, info + "/" + name + ".trashinfo", ours).ok());
    ASSERT_TRUE(journal.recordTrashing(original, 7, info + "/" + name + ".2.trashinfo", ours).ok());
  }
  std::unique_ptr<BrowserModel> model = makeModel();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    const std::string name = "item-" + std::to_string(i);
    const std::string original = trashedItem(library, static_cast<int>(i));
    EXPECT_EQ(readFile(info + "/" + name + ".trashinfo"), foreignInfo(original)) << "another program's entry";
    EXPECT_EQ(platform::itemExists(info + "/" + name + ".2.trashinfo"), cases[i].kept);
    const bool recorded = std::any_of(model->operations().begin(), model->operations().end(), [&](const auto& r) {
      return r.original == original && r.destination == files + "/" + name + ".2";
    });
    EXPECT_EQ(recorded, cases[i].recorded);
  }
  EXPECT_FALSE(platform::itemExists(state + "/" + kJournalFileName)) << "the start folds the journal";
}

// Journal lines that name a Trash entry: only one whose metadata is what the
// journal says Volmira wrote, with the item still there as recorded, becomes
// an Undo record; a stale or crafted line never hands another's entry to Undo.
TEST(KilledFileBatch, StartClaimsOnlyTrashEntriesItMade) {
  TempDir root;
  for (const char* folder : {"data", "config", "system"}) makeDirectories(root / folder);
  const std::string library = root / "home/Library";
  const std::string info = root / "data/Trash/info";
  const std::string files = root / "data/Trash/files";
  struct Case {
    const char* label;
    bool intent;        // the journal noted our metadata before the record
    bool oursInFile;    // the metadata file holds what the journal noted
    bool itemThere;     // the item is in files/
    bool sameIdentity;  // the record's identity is the item's
    bool claimed;
  };
  const Case cases[] = {
      {"the entry Volmira made", true, true, true, true, true},
      {"another program's entry, named by a line without intent", false, false, true, true, false},
      {"another program's entry under the name the intent gave", true, false, true, true, false},
      {"a stale line whose item is gone", true, true, false, true, false},
      {"a line whose item was replaced", true, true, true, false, false},
  };
  FixtureEnvironment environment(root.path());
  std::vector<OperationRecord> records;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = "entry-" + std::to_string(i);
    const std::string original = trashedItem(library, static_cast<int>(i));
    const std::string ours = "[Trash Info]\nPath=" + original + "\nDeletionDate=2026-01-01T10:00:00\n";
    writeFile(info + "/" + name + ".trashinfo", c.oursInFile ? ours : foreignInfo(original));
    if (c.itemThere) writeFile(files + "/" + name, "content");
    std::optional<FileIdentity> identity = FileIdentity::at(files + "/" + name);
    if (!identity) identity = FileIdentity{1, 1, 1, 1};
    if (!c.sameIdentity) ++identity->inode;
    records.push_back(OperationRecord::make(OperationRecord::Kind::trash, original, files + "/" + name, 7, identity));
    OperationJournal journal(stateFolderPath());
    if (c.intent) {
      ASSERT_TRUE(journal.recordTrashing(original, 7, info + "/" + name + ".trashinfo", ours).ok());
    }
    ASSERT_TRUE(journal.recordMove(records.back()).ok());
  }
  std::unique_ptr<BrowserModel> model = makeModel();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    const bool claimed = std::any_of(model->operations().begin(), model->operations().end(),
                                     [&](const OperationRecord& r) { return r.id == records[i].id; });
    EXPECT_EQ(claimed, cases[i].claimed);
  }
}

}  // namespace
}  // namespace volmira::testing
