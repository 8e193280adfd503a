// Two Volmira processes of one user on one state folder. A child process
// drives a model through a cross-volume move or a Trash and is held mid-way
// by the test hooks; meanwhile a second start (the real window, a model that
// finds the lock taken, a model that finds the lock file removed by hand)
// must leave the first's journal and temporary copy alone, and both
// processes' Trash records must survive, also when the first is killed.
//
// VOLMIRA_SECOND_FILES sets the size of the moved folder (3,000 files) and
// VOLMIRA_FAULT_ITERATIONS the number of runs (bench/second-process runs 20
// of 30,000 files); each run prints its figures.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FaultLoops.h"
#include "FaultSupport.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

// Starts the test binary again as a separate first process, holds it in the middle of a move or a
// Trash, and runs models or the real window beside it on the same state folder. spawnFirst()
// passes the root folder and the role to ChildRun through environment variables. From then on the
// two sides meet through files in root/signal: the child writes "paused" and waits, the parent
// acts and then writes "go" or kills it, and a child that gets to its end writes its last notice
// as "result". The parent then compares files, journal and records on disk with what must have
// survived. The hand-over test works without ChildRun and uses two real windows.
extern char** environ;

namespace volmira::testing {
namespace {

// ChildRun skips itself unless this and the role are both set, so it does nothing in an ordinary
// run of all tests.
constexpr const char* kRootVariable = "VOLMIRA_SECOND_ROOT";
constexpr const char* kRoleVariable = "VOLMIRA_SECOND_ROLE";
// The notices expected further down spell out 150 and 40, so those texts change together with
// these counts.
constexpr int kFirstTrashes = 150;
constexpr int kSecondTrashes = 40;

// Unset, zero, negative or non-numeric text gives 3,000, as atoi() returns 0 when no number leads
// the text. The child inherits the variable, so both processes work with the same count.
int movedFiles() {
  const char* text = std::getenv("VOLMIRA_SECOND_FILES");
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : 3000;
}

// Differs from file to file, so a mixed-up or cut-off copy shows when the contents are compared.
std::string fileContent(int i) { return "file " + std::to_string(i); }

// Polls until done() holds or the limit passes, five minutes by default. Queued Qt events are
// handled between polls, because work that reports back through the event loop would otherwise not
// be seen to finish. A condition that already holds returns at once, with no event handled.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 300000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The system Trash, held before its `pauseAt`-th item (counted from 0) until `pause` returns.
class PausingTrash final : public platform::TrashService {
 public:
  PausingTrash(int pauseAt, std::function<void()> pause)
      : inner_(platform::makeSystemTrash()), pauseAt_(pauseAt), pause_(std::move(pause)) {}
  void moveToTrash(std::vector<std::string> paths, std::function<void(platform::TrashResult)> completion) override {
    before();
    inner_->moveToTrash(std::move(paths), std::move(completion));
  }
  void moveToTrashNoting(std::vector<std::string> paths, platform::MetadataNotice notice,
                         std::function<void(platform::TrashResult)> completion) override {
    before();
    inner_->moveToTrashNoting(std::move(paths), std::move(notice), std::move(completion));
  }
  // Neither counted nor held; only moves into the Trash are.
  platform::FileResult restore(const std::string& trashed, const std::string& original) override {
    return inner_->restore(trashed, original);
  }

 private:
  // Runs before the call is passed on, so the item about to go is still in its place during the
  // pause. It counts calls, whatever number of paths each carries: with pauseAt_ at 75, calls 0 to
  // 74 go through and the 76th waits. The count only grows, so the pause comes once, and an empty
  // pause_ holds nothing.
  void before() {
    if (calls_++ == pauseAt_ && pause_) pause_();
  }
  std::unique_ptr<platform::TrashService> inner_;
  int pauseAt_;
  int calls_ = 0;
  std::function<void()> pause_;
};

std::unique_ptr<BrowserModel> makeModel(std::shared_ptr<platform::TrashService> trash = nullptr) {
  platform::Services services;
  services.trash = trash ? std::move(trash) : std::shared_ptr<platform::TrashService>(platform::makeSystemTrash());
  // Each model gets preferences of its own, so what two models share is on disk.
  services.preferences = std::make_shared<MemoryPreferences>();
  return std::make_unique<BrowserModel>(std::move(services));
}

// Signals between the two processes, as files in <root>/signal.
void signal(const std::string& root, const std::string& name, const std::string& text = {}) {
  // The text goes into a .part file first and rename() then puts it in place in one step, so
  // whoever sees the signal's name also sees its whole text.
  writeFile(root + "/signal/" + name + ".part", text);
  std::rename((root + "/signal/" + name + ".part").c_str(), (root + "/signal/" + name).c_str());
}
bool signalled(const std::string& root, const std::string& name) {
  return platform::itemExists(root + "/signal/" + name);
}
// Held here until the other process says "go".
void holdUntilGo(const std::string& root) {
  // The signal goes out before the wait, as the parent does nothing until it sees it. The wait
  // blocks the calling thread and has no time limit: it ends with "go" or with the process.
  signal(root, "paused");
  while (!signalled(root, "go")) usleep(2000);
}

EntryList entriesAt(const BrowserModel& model, const std::string& folder, const std::string& prefix, int count) {
  EntryList items;
  for (int i = 0; i < count; ++i) {
    // Searches the tree of the last scan, not the disk, so a scan must have filled the trail
    // first. A name that is not found is left out, and the list is then shorter than `count`.
    std::optional<Entry> entry = findEntry(model.trail().front(), folder + "/" + prefix + std::to_string(i));
    if (entry) items.push_back(*entry);
  }
  return items;
}

// The first process: a move of Caches/app/big to the other volume, held
// half-way through the copy; or a Trash of Caches/first, held half-way.
TEST(SecondProcess, ChildRun) {
  const char* rootText = std::getenv(kRootVariable);
  const char* roleText = std::getenv(kRoleVariable);
  if (!rootText || !roleText) GTEST_SKIP() << "runs only as the first process of the SecondProcess tests";
  const std::string root = rootText;
  const std::string role = roleText;
  // The parent makes the same object from the same root, which leads both processes to one state
  // folder.
  FixtureEnvironment environment(root);
  const std::string library = root + "/home/Library";
  // As the window does before it makes its model.
  ASSERT_EQ(lockStateFolder(stateFolderPath(), true), platform::InstanceLock::held);
  // The trash role is held from inside its Trash service, before item 75 of 150. The move role
  // gets the plain system Trash and is held by the step hook below.
  std::unique_ptr<BrowserModel> model =
      role == "trash" ? makeModel(std::make_shared<PausingTrash>(kFirstTrashes / 2, [&] { holdUntilGo(root); }))
                      : makeModel();
  model->scanSession().scan();
  ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
  ASSERT_FALSE(model->trail().empty());
  if (role == "trash") {
    model->trashOperations().trashItems(entriesAt(*model, library + "/Caches/first", "a-", kFirstTrashes));
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
  } else {
    int copied = 0;
    const int half = movedFiles() / 2;
    // With 3,000 files the hold comes at the 1,500th "copied" step. Set before the transfer
    // starts, so no step is missed.
    platform::setTransferStepHookForTesting([&](std::string_view step, const std::string&) {
      if (step == "copied" && ++copied == half) holdUntilGo(root);
    });
    // Caches/volume is the tmpfs that the parent mounted before starting this process, so the move
    // crosses file systems and has to copy.
    model->transfers().prepareTransfer({library + "/Caches/app/big"}, library + "/Caches/volume", true);
    ASSERT_TRUE(model->transfer());
    model->transfers().executeTransfer(*model->transfer());
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    // The hook refers to `copied` and `half`, which end with this block, so it is taken off first.
    platform::setTransferStepHookForTesting(nullptr);
  }
  // A failed ASSERT above returns before this line, so the file appears only after a run that got
  // through.
  signal(root, "result", model->notice().toStdString());
}

// Runs this same executable with ChildRun as its only test. Returns the process id, or -1 if it
// could not be started; the caller must reap it with exitStatus().
pid_t spawnFirst(const std::string& root, const std::string& role) {
  std::vector<std::string> environment{std::string(kRootVariable) + "=" + root,
                                       std::string(kRoleVariable) + "=" + role};
  // The whole inherited environment follows the two variables, so settings such as
  // VOLMIRA_SECOND_FILES reach the child too.
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  // Holds pointers into the strings of `environment`, so that vector must not change until
  // posix_spawn() has returned. The list ends with a null pointer, as posix_spawn() expects.
  std::vector<char*> envp;
  for (std::string& item : environment) envp.push_back(item.data());
  envp.push_back(nullptr);
  // Looked up by the new process before it loads its program, when the link still leads to this
  // binary.
  std::string executable = "/proc/self/exe";
  std::string filter = "--gtest_filter=SecondProcess.ChildRun";
  char* argv[] = {executable.data(), filter.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Drops the child's gtest report, which would mix with this one. Standard error is left alone,
  // so messages there still show.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child to end and reaps it, so it works once per child. A normal exit gives its own
// code and a signal gives 128 plus its number, as in a shell: SIGKILL, number 9, gives 137. -1
// means that waitpid() failed.
int exitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first match, or an empty text when the volume holds no temporary copy.
std::string temporaryCopyIn(const std::string& volume) {
  for (const std::string& name : namesIn(volume))
    if (platform::isTemporaryCopyName(name)) return volume + "/" + name;
  return {};
}

// What the real window does when it starts while the first process holds
// the lock: its first line, or what stopped it.
std::string startWindow(const std::string& root) {
#if defined(VOLMIRA_WINDOW_BINARY)
  makeDirectories(root + "/runtime");
  CommandResult result =
      runCommand("env XDG_RUNTIME_DIR=" + shellQuoted(root + "/runtime") + " HOME=" + shellQuoted(root + "/home") +
                 " XDG_DATA_HOME=" + shellQuoted(root + "/data") + " XDG_CONFIG_HOME=" + shellQuoted(root + "/config") +
                 " VOLMIRA_SYSTEM_ROOT=" + shellQuoted(root + "/system") + " QT_QPA_PLATFORM=offscreen timeout 30 " +
                 VOLMIRA_WINDOW_BINARY + " </dev/null");
  // Without a line break find() gives npos, and substr() then keeps the whole output.
  std::string out = result.output.substr(0, result.output.find('\n'));
  // 124 is the status `timeout` returns when the time ran out, which tells a window that stayed
  // open from one that ended by itself.
  return (result.status == 124 ? "still running after 30 s: " : "") + out + " (exit " + std::to_string(result.status) +
         ")";
#else
  (void)root;
  return "no window in this build";
#endif
}

TEST(SecondProcess, ASecondStartLeavesALiveMoveAlone) {
  const int files = movedFiles();
  const int runs = faultIterations(1);
  int lost = 0, placed = 0;
  // Answers of the window with their counts. They are printed at the end and not checked, as a
  // build without the window gives a fixed text instead.
  std::map<std::string, int> windowSaid;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir root;
    const std::string library = root / "home/Library";
    for (int f = 0; f < files; ++f) writeFile(library + "/Caches/app/big/f" + std::to_string(f), fileContent(f));
    for (const char* folder : {"data", "config", "system", "signal"}) makeDirectories(root / folder);
    const std::string volume = library + "/Caches/volume";
    // Mounted inside the library before the child starts, so the child finds a second file system
    // there. The size grows with the file count: 3,000 files give 262,144 + 24,000 = 286,144.
    ScopedTmpfs disk(volume, 4 * 65536 + files * 8);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    FixtureEnvironment environment(root.path());
    const std::string state = stateFolderPath();
    const std::string journal = state + "/" + kJournalFileName;

    const pid_t first = spawnFirst(root.path(), "move");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitUntil([&] { return signalled(root.path(), "paused"); })) << "the first process never copied";
    const std::string copy = temporaryCopyIn(volume);
    ASSERT_FALSE(copy.empty());
    // This count and the journal text are read while the child is held, so a difference before
    // "go" comes from a second start.
    const size_t copiedSoFar = namesIn(copy).size();
    const std::string journalThen = readFile(journal);

    // The real window, then a model that finds the lock taken.
    ++windowSaid[startWindow(root.path())];
    { std::unique_ptr<BrowserModel> second = makeModel(); }
    EXPECT_EQ(namesIn(copy).size(), copiedSoFar) << "a second start touched the first's temporary copy";
    EXPECT_EQ(readFile(journal), journalThen) << "a second start touched the first's journal";
    // The lock file removed by hand: a model takes a new lock, settles,
    // scans and saves (and so compacts the journal), and still leaves the
    // live writer's lines and copy alone.
    ASSERT_EQ(unlink((state + "/" + kStateLockFileName).c_str()), 0);
    {
      std::unique_ptr<BrowserModel> forgotten = makeModel();
      forgotten->scanSession().scan();
      ASSERT_TRUE(waitUntil([&] { return !forgotten->scanning(); }));
    }
    EXPECT_EQ(namesIn(copy).size(), copiedSoFar) << "a start through a forgotten lock removed the live copy";
    // Looks for the old text inside the new instead of asking for equality: the other model may
    // add lines of its own, but the first's must survive as one unbroken piece.
    EXPECT_NE(readFile(journal).find(journalThen), std::string::npos) << "the first's journal lines were dropped";

    signal(root.path(), "go");
    // Zero also means that the checks inside ChildRun passed, since gtest returns 1 when a test
    // fails.
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_EQ(readFile(root / "signal/result"), "Items moved.");
    const std::string target = volume + "/big";
    int whole = 0;
    for (int f = 0; f < files; ++f) whole += readFile(target + "/f" + std::to_string(f)) == fileContent(f);
    int atSource = 0;
    for (const std::string& name : namesIn(library + "/Caches/app/big")) atSource += !name.empty();
    // A file counts as lost when it is neither whole at the target nor still at the source. With
    // 3,000 files, 2,998 whole and 1 at the source, 3,000 - 2,998 - 1 = 1 is lost. A file found in
    // both places pulls the figure below zero, and the check after it fails as well.
    lost += files - whole - atSource;
    placed += whole == files;
    EXPECT_EQ(whole + atSource, files) << "files lost";
    // The next start finds the move's record and the second start's snapshot.
    std::optional<SavedState> saved = loadSavedState(state);
    ASSERT_TRUE(saved);
    // One record and not one per file, because the folder was moved as a single item.
    EXPECT_EQ(saved->operations.size(), 1u);
    EXPECT_FALSE(saved->snapshots.empty()) << "the first's save overwrote the second's snapshot";
  }
  std::printf("second start during a cross-volume move of %d files: %d runs, %d files lost, the move whole in %d\n",
              files, runs, lost, placed);
  for (const auto& [said, count] : windowSaid) std::printf("  the second window: %s, %d times\n", said.c_str(), count);
}

TEST(SecondProcess, ASecondWindowHandsOverToTheFirst) {
#if !defined(VOLMIRA_WINDOW_BINARY)
  GTEST_SKIP() << "no window in this build";
#else
  TempDir root;
  for (const char* folder : {"home", "data", "config", "system", "runtime"}) makeDirectories(root / folder);
  // The XDG rules ask for a runtime folder that only its owner can enter.
  ASSERT_EQ(chmod((root / "runtime").c_str(), 0700), 0);
  const std::string environment =
      "env XDG_RUNTIME_DIR=" + shellQuoted(root / "runtime") + " HOME=" + shellQuoted(root / "home") +
      " XDG_DATA_HOME=" + shellQuoted(root / "data") + " XDG_CONFIG_HOME=" + shellQuoted(root / "config") +
      " VOLMIRA_SYSTEM_ROOT=" + shellQuoted(root / "system") + " QT_QPA_PLATFORM=offscreen ";
  const std::string out = root / "first.out";
  // The shell puts the window in the background and prints its process id with `echo $!`. The
  // window's output goes to a file, which the test can read while the window is still running.
  const std::string started = runCommand(environment + "sh -c " +
                                         shellQuoted(std::string(VOLMIRA_WINDOW_BINARY) + " >" + shellQuoted(out) +
                                                     " 2>&1 </dev/null & echo $!"))
                                  .output;
  const pid_t first = std::atoi(started.c_str());
  ASSERT_GT(first, 0);
  FixtureEnvironment fixture(root.path());
  const std::string lock = stateFolderPath() + "/" + kStateLockFileName;
  // Once the first window listens, its state folder has its lock file.
  ASSERT_TRUE(waitUntil([&] { return platform::itemExists(lock); }, 30000));
  CommandResult second;
  // Tries again until a start ends with status 0, as the first window may not be ready to answer
  // yet. A second window that stays open is stopped by `timeout`, gives another status and leads
  // to a new try.
  ASSERT_TRUE(waitUntil(
      [&] {
        second = runCommand(environment + "timeout 30 " + VOLMIRA_WINDOW_BINARY + " </dev/null 2>/dev/null");
        return second.status == 0;
      },
      30000))
      << second.output;
  EXPECT_EQ(second.output, "") << "a second window that handed over says nothing";
  // Polled, because the second window can be gone before the first has written its line.
  EXPECT_TRUE(waitUntil([&] { return readFile(out).find("raise") != std::string::npos; }, 10000))
      << "the first window was not asked to come to the front: " << readFile(out);
  kill(first, SIGTERM);
  // Signal 0 sends nothing and only tells whether the process exists. The window gets up to 200 *
  // 10 ms = 2 s to end before SIGKILL. It was started by a shell and is not a child of this
  // process, so waitpid() cannot be used.
  for (int i = 0; i < 200 && kill(first, 0) == 0; ++i) usleep(10000);
  kill(first, SIGKILL);
#endif
}

// secondFirst lets the first go on after the second is done, firstFirst lets it finish while the
// second is held half-way, and firstKilled kills it after the second is done.
enum class Finish { secondFirst, firstFirst, firstKilled };

class SecondTrashTest : public ::testing::TestWithParam<Finish> {};

// A trashes 150 items and is held half-way; the lock file is removed by hand;
// B trashes 40. Whichever finishes first, or with A killed, the next start
// has a record for every item in the Trash.
TEST_P(SecondTrashTest, BothProcessesKeepEveryRecord) {
  const Finish finish = GetParam();
  TempDir root;
  const std::string library = root / "home/Library";
  for (int i = 0; i < kFirstTrashes; ++i) writeFile(library + "/Caches/first/a-" + std::to_string(i), "a");
  for (int i = 0; i < kSecondTrashes; ++i) writeFile(library + "/Caches/second/b-" + std::to_string(i), "b");
  for (const char* folder : {"data", "config", "system", "signal"}) makeDirectories(root / folder);
  FixtureEnvironment environment(root.path());
  const std::string state = stateFolderPath();

  const pid_t first = spawnFirst(root.path(), "trash");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitUntil([&] { return signalled(root.path(), "paused"); })) << "the first process never trashed";
  ASSERT_EQ(unlink((state + "/" + kStateLockFileName).c_str()), 0);

  int firstStatus = -1;
  // Also waits for the exit, so whatever the first process writes at its end is on disk when this
  // returns.
  const auto letFirstFinish = [&] {
    signal(root.path(), "go");
    firstStatus = exitStatus(first);
  };
  std::function<void()> pause;
  // Runs inside the second's Trash service, before its item 20: the first trashes the rest of its
  // items, saves and exits while the second's batch is open. In the other orders `pause` stays
  // empty and the second is not held.
  if (finish == Finish::firstFirst) pause = letFirstFinish;
  {
    std::unique_ptr<BrowserModel> second = makeModel(std::make_shared<PausingTrash>(kSecondTrashes / 2, pause));
    second->scanSession().scan();
    ASSERT_TRUE(waitUntil([&] { return !second->scanning(); }));
    second->trashOperations().trashItems(entriesAt(*second, library + "/Caches/second", "b-", kSecondTrashes));
    ASSERT_TRUE(waitUntil([&] { return !second->busy(); }));
    EXPECT_EQ(second->notice(), QStringLiteral("Moved 40 items to Trash. Restore them from Undo if needed."));
  }
  // The second model is already destroyed here, so its whole life fell within the first's pause.
  if (finish == Finish::secondFirst) letFirstFinish();
  if (finish == Finish::firstKilled) {
    kill(first, SIGKILL);
    // Reaps the killed process, so it is gone before the next start. Its status is not checked,
    // and it leaves no "result".
    firstStatus = exitStatus(first);
  } else {
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(readFile(root / "signal/result"), "Moved 150 items to Trash. Restore them from Undo if needed.");
  }

  // The next start.
  std::unique_ptr<BrowserModel> next = makeModel();
  const std::vector<std::string> inTrash = namesIn(root / "data/Trash/files");
  std::map<std::string, const OperationRecord*> byDestination;
  for (const OperationRecord& record : next->operations()) byDestination[record.destination] = &record;
  size_t unrecorded = 0;
  // Looks up each item in the Trash by its full path, which is the form that a record's
  // destination has.
  for (const std::string& name : inTrash) unrecorded += !byDestination.count(root / "data/Trash/files" + "/" + name);
  EXPECT_EQ(unrecorded, 0u) << "items in the Trash without a record";
  std::optional<SavedState> saved = loadSavedState(state);
  ASSERT_TRUE(saved);
  // The check above is on the model's records, this one on the saved state: one record for each
  // item, so a doubled record fails as well as a missing one.
  EXPECT_EQ(saved->operations.size(), inTrash.size());
  size_t atOrigin = namesIn(library + "/Caches/first").size() + namesIn(library + "/Caches/second").size();
  // The sum must be 150 + 40 = 190 in every order, as an item is either in the Trash or where it
  // was. If each call moves one item, a kill before the first's 76th leaves 75 + 40 = 115 in the
  // Trash and 75 at their origin.
  EXPECT_EQ(inTrash.size() + atOrigin, static_cast<size_t>(kFirstTrashes + kSecondTrashes));
  if (finish != Finish::firstKilled) {
    EXPECT_EQ(inTrash.size(), static_cast<size_t>(kFirstTrashes + kSecondTrashes));
  }
  std::printf("Trash by two processes (%s): %zu items in the Trash, %zu records, %zu at their origin\n",
              finish == Finish::secondFirst  ? "the second finishes first"
              : finish == Finish::firstFirst ? "the first finishes first"
                                             : "the first killed",
              inTrash.size(), saved->operations.size(), atOrigin);
}

INSTANTIATE_TEST_SUITE_P(Orders, SecondTrashTest,
                         ::testing::Values(Finish::secondFirst, Finish::firstFirst, Finish::firstKilled),
                         [](const auto& caseInfo) {
                           // These become part of the test names, which gtest wants unique and
                           // made of letters, digits and underscores.
                           return std::string(caseInfo.param == Finish::secondFirst  ? "SecondFinishesFirst"
                                              : caseInfo.param == Finish::firstFirst ? "FirstFinishesFirst"
                                                                                     : "FirstKilled");
                         });

}  // namespace
}  // namespace volmira::testing
