// The persisted history through the model: the state file, weekly snapshots,
// growth alerts, cleanup reports and the caps of the persisted lists.
#include <QThreadPool>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "analysis/Growth.h"
#include "model/History.h"
#include "model/TrashOperations.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

// Tests put a history on disk with writeState() before they make the model that loads it, and use
// readState() to check that the file agrees with what the model holds in memory.
class HistoryTest : public ::testing::Test {
 protected:
  // Throws instead of asserting, because the fatal assertions of GoogleTest need a function that
  // returns void. The framework reports the exception as a failure of the test.
  SavedState readState() {
    std::optional<SavedState> state = volmira::loadSavedState(stateFolderPath());
    if (!state) throw std::runtime_error("the state file does not load");
    return *state;
  }
  void writeState(const SavedState& state) {
    platform::FileResult error = saveSavedState(state, stateFolderPath());
    if (!error.ok()) throw std::runtime_error("cannot write the state file: " + error.error().text);
  }
  // Replaces the model by a new one, which loads the state file.
  BrowserModel& reload() { return fixture.makeModel(); }

  ModelFixture fixture;
};

// Index and date rise together, so a list filled in index order has its oldest snapshot first.
// Index 3 gives the date 300000 and the size 3, which makes each snapshot recognisable.
StorageSnapshot seededSnapshot(int index) {
  StorageSnapshot snapshot;
  snapshot.id = Uuid::random();
  snapshot.date = 100000.0 * index;
  snapshot.week = snapshot.date;
  snapshot.sizes = {{"/old/category", index}};
  snapshot.names = {{"/old/category", "Old"}};
  snapshot.categoryPaths = {"/old/category"};
  // The same scope version that a scan writes, so seeded and new snapshots do not differ in it.
  snapshot.scopeVersion = 2;
  return snapshot;
}

GrowthAlert seededAlert(int index) { return GrowthAlert{Uuid::random(), "old-" + std::to_string(index), index, 1.0}; }

// A report not measured yet: the two empty fields are the free space afterwards and its time.
// Index 1 gives the date 10, the count 1, the estimate 1001 and 5 bytes free before.
CleanupReport seededReport(int index) {
  return CleanupReport{Uuid::random(), 10.0 * index, index, 1000 + index, 5, std::nullopt, std::nullopt};
}

TEST_F(HistoryTest, ScanSavesTheHistoryAndANewModelLoadsIt) {
  writeFile(fixture.library() + "/Caches/com.example.Editor/blob", std::string(40000, 'e'));
  BrowserModel& model = fixture.makeModel();
  // Making the model alone writes nothing; the first scan creates the folder and the file.
  ASSERT_FALSE(std::filesystem::exists(stateFolderPath()));
  ASSERT_TRUE(fixture.scanAndWait());
  ASSERT_EQ(model.snapshots().size(), 1u);
  ASSERT_TRUE(model.history().growthBaseline());

  SavedState saved = readState();
  EXPECT_EQ(saved.snapshots, model.snapshots());
  EXPECT_EQ(saved.growthBaseline, model.history().growthBaseline());
  EXPECT_EQ(saved.growthAlerts, model.growthAlerts());
  EXPECT_EQ(saved.cleanupReports, model.cleanupReports());

  // Copied, because reload() replaces the model that owns the list.
  const SnapshotList snapshots = model.snapshots();
  const auto baseline = model.history().growthBaseline();
  BrowserModel& again = reload();
  EXPECT_EQ(again.snapshots(), snapshots);
  EXPECT_EQ(again.history().growthBaseline(), baseline);
  // The first scan had no baseline to compare with, so it set one and raised no alert.
  EXPECT_TRUE(again.growthAlerts().empty());
  EXPECT_TRUE(again.operations().empty());
}

// A history that does not load is renamed before the next save and the user
// is told once; a later start reads the new file without a word.
TEST_F(HistoryTest, AFileThatDoesNotLoadIsKeptAsideAndTheUserIsToldOnce) {
  SavedState state;
  state.operations = {OperationRecord::make(OperationRecord::Kind::trash, "/from", "/to", 10, std::nullopt)};
  const std::string whole = encodeSavedState(state);
  // Two ways of not loading: text cut off five characters before its end, which is no longer valid
  // JSON, and an object that is valid JSON but lacks the expected members.
  for (const std::string& content : {whole.substr(0, whole.size() - 5), std::string("{}")}) {
    SCOPED_TRACE(content);
    // Clears the file kept aside in the previous round, which would otherwise be counted again
    // below.
    std::filesystem::remove_all(stateFolderPath());
    std::filesystem::create_directories(stateFolderPath());
    writeFile(fixture.stateFile(), content);

    BrowserModel& model = fixture.makeModel();
    EXPECT_TRUE(model.operations().empty());
    std::vector<std::string> kept;
    for (const auto& item : std::filesystem::directory_iterator(stateFolderPath()))
      if (item.path().filename().string().starts_with("State.json.unreadable-")) kept.push_back(item.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(model.notice().toStdString(),
              "Volmira could not read its history, so it starts a new one. The old file was kept as " + kept[0] + ".");
    EXPECT_TRUE(model.showNotice());
    // The old file is kept byte for byte, and the save after the scan must leave it alone as well.
    EXPECT_EQ(readFile(kept[0]), content);

    ASSERT_TRUE(fixture.scanAndWait());
    EXPECT_EQ(readState().snapshots.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), content);

    BrowserModel& again = reload();
    EXPECT_EQ(again.snapshots().size(), 1u);
    EXPECT_TRUE(again.notice().isEmpty());
    EXPECT_FALSE(again.showNotice());
  }
}

TEST_F(HistoryTest, MissingAlertAndReportListsLoadEmptyAndAreWrittenAsEmptyArrays) {
  SavedState state;
  state.snapshots = {seededSnapshot(1)};
  state.operations = {OperationRecord::make(OperationRecord::Kind::move, "/from", "/to", 10, std::nullopt)};
  nlohmann::json document = nlohmann::json::parse(encodeSavedState(state));
  // Takes the two keys out of an otherwise valid document. Unlike the empty object in the test
  // above, this must load with the rest of the history intact.
  document.erase("growthAlerts");
  document.erase("cleanupReports");
  std::filesystem::create_directories(stateFolderPath());
  writeFile(fixture.stateFile(), document.dump());

  BrowserModel& model = fixture.makeModel();
  EXPECT_EQ(model.snapshots(), state.snapshots);
  EXPECT_EQ(model.operations(), state.operations);
  EXPECT_TRUE(model.growthAlerts().empty());
  EXPECT_TRUE(model.cleanupReports().empty());

  // No alert in the list matches this one. The call serves to trigger a save without changing the
  // history.
  model.history().dismissGrowth(GrowthAlert{Uuid::random(), "none", 0, 0});  // saves
  nlohmann::json written = nlohmann::json::parse(readFile(fixture.stateFile()));
  EXPECT_EQ(written.at("growthAlerts"), nlohmann::json::array());
  EXPECT_EQ(written.at("cleanupReports"), nlohmann::json::array());
  EXPECT_EQ(written.at("snapshots").size(), 1u);
}

TEST_F(HistoryTest, AFailedSaveIsReportedAndTheHistoryStaysInMemory) {
  // Once the model has loaded, the state file's name is taken by a folder, so
  // the new file cannot replace it.
  BrowserModel& model = fixture.makeModel();
  std::filesystem::create_directories(fixture.stateFile());
  ASSERT_TRUE(fixture.scanAndWait());
  const QString prefix = QStringLiteral("Could not save Volmira history. ");
  EXPECT_TRUE(model.notice().startsWith(prefix)) << model.notice().toStdString();
  // The prefix alone would not tell the user what went wrong, so some text from the system has to
  // follow it.
  EXPECT_GT(model.notice().size(), prefix.size()) << "the system's description is missing";
  EXPECT_TRUE(model.showNotice());
  EXPECT_EQ(model.snapshots().size(), 1u);
  EXPECT_TRUE(model.history().growthBaseline());
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));

  // The next successful save writes everything held in memory.
  std::filesystem::remove(fixture.stateFile());
  // Dismissing an unknown alert saves again, this time with the path free. The snapshot and the
  // baseline from the scan whose save failed must now be on disk.
  model.history().dismissGrowth(GrowthAlert{Uuid::random(), "none", 0, 0});
  EXPECT_EQ(readState().snapshots, model.snapshots());
  EXPECT_EQ(readState().growthBaseline, model.history().growthBaseline());
}

// Weeks are ISO weeks in the current time zone: in Berlin, Monday 00:30 and
// the Sunday 23:30 after it are one week (in UTC the first is still the week
// before), and the next Monday 00:10 starts another.
TEST_F(HistoryTest, OneAutomaticSnapshotPerWeekOfTheCurrentTimeZone) {
  ScopedEnv zone("TZ", "Europe/Berlin");
  // Changing the environment variable is not enough: the C library reads the zone again when
  // tzset() is called.
  tzset();
  BrowserModel& model = fixture.makeModel();
  struct Scan {
    int64_t unixSeconds;
    size_t snapshots;
  };
  // Counted from the week starts checked below, the scans come 1800 seconds after the first Monday
  // midnight, 1800 seconds before the next one and 600 seconds after it. The second falls in the
  // first week and adds nothing.
  const Scan scans[] = {{1709508600, 1}, {1710109800, 1}, {1710112200, 2}};
  for (const Scan& scan : scans) {
    const Date at = dateFromUnixSeconds(scan.unixSeconds);
    // Captured by value, because the history keeps the clock after this round of the loop has
    // ended.
    model.history().setClock([at] { return at; });
    ASSERT_TRUE(fixture.scanAndWait());
    EXPECT_EQ(model.snapshots().size(), scan.snapshots) << scan.unixSeconds;
  }
  ASSERT_EQ(model.snapshots().size(), 2u);
  EXPECT_EQ(model.snapshots()[0].week, dateFromUnixSeconds(1709506800));  // Monday 4 March 00:00 CET
  // Still the time of the first scan: the one on Sunday neither replaced the snapshot nor changed
  // its date.
  EXPECT_EQ(model.snapshots()[0].date, dateFromUnixSeconds(1709508600));
  EXPECT_EQ(model.snapshots()[1].week, dateFromUnixSeconds(1710111600));  // Monday 11 March 00:00 CET
  EXPECT_EQ(readState().snapshots, model.snapshots());
  model.history().setClock([] { return now(); });
  tzset();
}

TEST_F(HistoryTest, ManualSnapshotsAlwaysAppendAndSaySo) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  ASSERT_EQ(model.snapshots().size(), 1u);
  std::vector<QString> notices;
  // Connected after the first, automatic scan, so the list holds just what the manual scans and
  // the dismissal between them announce. Two entries are expected, which means that the dismissal
  // must not emit this signal.
  QObject::connect(&model, &BrowserModel::noticeChanged, [&] { notices.push_back(model.notice()); });
  ASSERT_TRUE(fixture.scanAndWait(true));
  model.dismissNotice();
  ASSERT_TRUE(fixture.scanAndWait(true));
  EXPECT_EQ(model.snapshots().size(), 3u);
  EXPECT_EQ(notices, (std::vector<QString>{QStringLiteral("Snapshot saved."), QStringLiteral("Snapshot saved.")}));
  ASSERT_TRUE(fixture.scanAndWait());  // automatic, same week: nothing
  EXPECT_EQ(model.snapshots().size(), 3u);
  EXPECT_EQ(readState().snapshots.size(), 3u);
}

// New snapshots are appended and the surplus leaves at the front. With 120 seeded ones the scan
// makes 121, so number 0 goes, number 1 becomes the first, number 119 moves to index 118 and the
// new one takes index 119.
TEST_F(HistoryTest, SnapshotsKeepTheNewest120) {
  SavedState state;
  for (int i = 0; i < 120; ++i) state.snapshots.push_back(seededSnapshot(i));
  writeState(state);
  BrowserModel& model = fixture.makeModel();
  ASSERT_EQ(model.snapshots().size(), 120u);
  ASSERT_TRUE(fixture.scanAndWait());
  ASSERT_EQ(model.snapshots().size(), 120u);
  EXPECT_EQ(model.snapshots().front().id, state.snapshots[1].id);
  EXPECT_EQ(model.snapshots()[118].id, state.snapshots[119].id);
  EXPECT_EQ(model.snapshots().back().scopeVersion, 2);
  EXPECT_EQ(readState().snapshots, model.snapshots());
}

// Baselines are taken from a first real scan and then lowered in the state
// file, so that a second scan of the same tree sees a known increase without
// writing gigabytes: the arithmetic is the same as for a real growth.
class GrowthTest : public HistoryTest {
 protected:
  // Written before a model exists, so the first scan already measures every folder. The group key
  // is the last part of the folder's identifier in lower case, while the name shown in an alert
  // can keep its capitals, as in "Editor".
  void SetUp() override {
    writeFile(caches("group.com.example.notes") + "/blob", std::string(80000, 'n'));               // group "notes"
    writeFile(caches("com.example.Editor") + "/blob", std::string(40000, 'e'));                    // group "editor"
    writeFile(caches("com.example.Viewer") + "/blob", std::string(20000, 'v'));                    // group "viewer"
    writeFile(caches("com.example.Fresh") + "/blob", std::string(10000, 'f'));                     // group "fresh"
    writeFile(caches("8E1C0F7A-3B7D-4C57-9E1A-1D6B2E7F0A11") + "/blob", std::string(90000, 'u'));  // unidentified
  }
  std::string caches(const std::string& name) const { return fixture.library() + "/Caches/" + name; }
};

TEST_F(GrowthTest, GroupsGrownByTwoBillionBytesRaiseAlertsInGroupOrder) {
  fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  SavedState state = readState();
  ASSERT_TRUE(state.growthBaseline);
  std::map<std::string, int64_t>& sizes = state.growthBaseline->sizes;
  for (const char* id : {"notes", "editor", "viewer", "fresh"}) ASSERT_TRUE(sizes.count(id)) << id;
  // The folder named by a bare UUID belongs to no known group, and the baseline leaves it out.
  EXPECT_FALSE(sizes.count("unidentified"));
  // The files stay as they are, so lowering a baseline by some amount makes the next scan measure
  // exactly that amount as growth.
  sizes["notes"] -= 2'000'000'005;
  sizes["editor"] -= 2'000'000'000;  // exactly the threshold
  sizes["viewer"] -= 1'999'999'999;  // one byte short
  sizes.erase("fresh");              // new since the baseline: counts in full, which is small
  // If this entry were compared, the growth would exceed three billion bytes and raise an alert.
  // None is expected for it.
  sizes["unidentified"] = -3'000'000'000;
  // The list is optional in the saved state and has to exist before alerts can be added.
  if (!state.growthAlerts) state.growthAlerts.emplace();
  for (int i = 0; i < 100; ++i) state.growthAlerts->push_back(seededAlert(i));
  writeState(state);

  BrowserModel& model = reload();
  ASSERT_EQ(model.growthAlerts().size(), 100u);
  // A minute ahead, so that this scan's date cannot be mistaken for that of the first one.
  const Date at = now() + 60;
  model.history().setClock([at] { return at; });
  ASSERT_TRUE(fixture.scanAndWait());
  const GrowthAlertList& alerts = model.growthAlerts();
  ASSERT_EQ(alerts.size(), 100u);
  EXPECT_EQ(alerts[0].name, "notes");
  EXPECT_EQ(alerts[0].increase, 2'000'000'005);
  EXPECT_EQ(alerts[0].date, at);
  EXPECT_EQ(alerts[1].name, "Editor");
  EXPECT_EQ(alerts[1].increase, 2'000'000'000);
  // New alerts go in front. Two of them and the 100 seeded ones make 102, so old-98 and old-99 are
  // cut from the end and old-97 lands at index 99.
  EXPECT_EQ(alerts[2].name, "old-0");
  EXPECT_EQ(alerts[99].name, "old-97");  // the two oldest were dropped

  // The baseline moved on to this scan's sizes, and everything was saved.
  ASSERT_TRUE(model.history().growthBaseline());
  EXPECT_EQ(model.history().growthBaseline()->date, at);
  // The local map still holds the lowered value, and adding the two billion back gives the size
  // the first scan measured.
  EXPECT_EQ(model.history().growthBaseline()->sizes.at("editor"), sizes.at("editor") + 2'000'000'000);
  SavedState saved = readState();
  EXPECT_EQ(saved.growthAlerts, model.growthAlerts());
  EXPECT_EQ(saved.growthBaseline, model.history().growthBaseline());

  // Measured from one scan to the next: an unchanged tree raises nothing more.
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_EQ(model.growthAlerts()[0].id, alerts[0].id);
}

TEST_F(GrowthTest, ABaselineOfAnotherScopeRaisesNothingAndIsReplaced) {
  fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  SavedState state = readState();
  // Far above the threshold, so nothing but the differing scope version can hold the alert back.
  // Sizes measured over another scope are not comparable, and the scan replaces the baseline with
  // one of its own version.
  state.growthBaseline->sizes["editor"] -= 5'000'000'000;
  state.growthBaseline->scopeVersion = 1;
  writeState(state);
  BrowserModel& model = reload();
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_TRUE(model.growthAlerts().empty());
  EXPECT_EQ(model.history().growthBaseline()->scopeVersion, 2);
}

// A real growth, where the file system can allocate 2 GB without writing it.
TEST_F(GrowthTest, ARealTwoGigabyteGrowthRaisesAnAlert) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  struct statvfs volume {};
  // Multiplies the blocks available to ordinary users by the fragment size. The 6 GB asked for
  // leave ample room beside the allocation.
  if (statvfs(fixture.library().c_str(), &volume) != 0 || static_cast<double>(volume.f_bavail) * volume.f_frsize < 6e9)
    GTEST_SKIP() << "less than 6 GB free for a 2 GB allocation";
  // Placed in a folder the first scan has already measured, so that a group in the baseline grows.
  const std::string big = caches("com.example.Editor") + "/big";
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Reserves the blocks without writing data. Some file systems do not support this, and then the
  // test is skipped.
  const int allocated = fallocate(fd, 0, 0, kGrowthAlertThreshold);
  close(fd);
  if (allocated != 0) GTEST_SKIP() << "this file system cannot allocate without writing (fallocate failed)";
  // Growth is measured in allocated bytes, not in file length, so the reservation has to show up
  // there before the scan can be expected to notice it.
  ASSERT_GE(allocatedBytes(big), kGrowthAlertThreshold);

  ASSERT_TRUE(fixture.scanAndWait());
  ASSERT_EQ(model.growthAlerts().size(), 1u);
  EXPECT_EQ(model.growthAlerts()[0].name, "Editor");
  EXPECT_GE(model.growthAlerts()[0].increase, allocatedBytes(big));
  std::filesystem::remove(big);
}

TEST_F(HistoryTest, DismissRemovesExactlyThatAlert) {
  SavedState state;
  state.growthAlerts = {seededAlert(0), seededAlert(1), seededAlert(2)};
  // The baseline must survive the dismissal unchanged, in memory and on disk: dismissing an alert
  // does not alter what the next scan compares with.
  state.growthBaseline = GrowthBaseline{5.0, {{"editor", 10}}, {{"editor", "Editor"}}, 2};
  writeState(state);
  BrowserModel& model = fixture.makeModel();
  model.history().dismissGrowth((*state.growthAlerts)[1]);
  EXPECT_EQ(model.growthAlerts(), (GrowthAlertList{(*state.growthAlerts)[0], (*state.growthAlerts)[2]}));
  EXPECT_EQ(model.history().growthBaseline(), state.growthBaseline);
  EXPECT_EQ(readState().growthAlerts, model.growthAlerts());
  EXPECT_EQ(readState().growthBaseline, state.growthBaseline);
}

TEST_F(HistoryTest, RemeasureUpdatesOnlyThatReportsMeasurement) {
  SavedState state;
  state.cleanupReports = {seededReport(1), seededReport(2)};
  writeState(state);
  BrowserModel& model = fixture.makeModel();
  const Date at = 7.5e8;
  model.history().setClock([at] { return at; });
  // The argument is the test's own copy of the report, so the model has to find the matching entry
  // in its list and update that one.
  model.history().remeasure((*state.cleanupReports)[0]);
  const CleanupReport& report = model.cleanupReports()[0];
  // The real free space cannot be predicted, so the test asks just for a value. The fixed clock
  // allows an exact check of the time.
  EXPECT_TRUE(report.freeAfter);
  EXPECT_EQ(report.measuredAt, at);
  EXPECT_EQ(report.freeBefore, 5);
  EXPECT_EQ(report.count, 1);
  EXPECT_EQ(report.estimated, 1001);
  EXPECT_EQ(report.date, 10.0);
  EXPECT_EQ(model.cleanupReports()[1], (*state.cleanupReports)[1]);
  EXPECT_EQ(readState().cleanupReports, model.cleanupReports());

  // Attached after the successful measurement, so it records what the unknown report causes, which
  // must be nothing.
  SignalLog log(model, {"cleanupReports"});
  model.history().remeasure(seededReport(3));  // not in the list
  EXPECT_TRUE(log.names.empty());
}

// Trash one item with full operation and report lists: the new records go in
// front and the oldest drop out.
TEST_F(HistoryTest, TrashKeepsTheNewest200OperationsAnd100Reports) {
  const std::string item = fixture.library() + "/Caches/com.example.old";
  writeFile(item + "/blob", std::string(30000, 'o'));
  SavedState state;
  // Operations and reports are kept newest first, unlike snapshots, so index 0 stands for the
  // newest seeded record and index 199 for the oldest.
  for (int i = 0; i < 200; ++i)
    state.operations.push_back(OperationRecord::make(OperationRecord::Kind::move, "/seeded/" + std::to_string(i),
                                                     "/elsewhere/" + std::to_string(i), i, std::nullopt));
  state.cleanupReports.emplace();
  for (int i = 0; i < 100; ++i) state.cleanupReports->push_back(seededReport(i));
  writeState(state);

  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  // Copied out of the tree before the item goes to the trash, because its size is needed
  // afterwards to check the report.
  const Entry target = *findEntry(model.trail().front(), item);
  model.trashOperations().trashItems({target});
  ASSERT_TRUE(fixture.waitWhileBusy());
  // A scan may follow the trashing. It has to finish before the lists and the file are compared.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  ASSERT_FALSE(std::filesystem::exists(item)) << model.notice().toStdString();

  ASSERT_EQ(model.operations().size(), 200u);
  EXPECT_EQ(model.operations()[0].original, item);
  EXPECT_EQ(model.operations()[0].kind, OperationRecord::Kind::trash);
  // Each seeded record moves back by one: number 0 is now at index 1, number 198 at index 199, and
  // number 199 has dropped out. The reports below shift in the same way within their limit of 100.
  EXPECT_EQ(model.operations()[1], state.operations[0]);
  EXPECT_EQ(model.operations()[199], state.operations[198]);

  ASSERT_EQ(model.cleanupReports().size(), 100u);
  EXPECT_EQ(model.cleanupReports()[0].count, 1);
  EXPECT_EQ(model.cleanupReports()[0].estimated, target.bytes());
  EXPECT_EQ(model.cleanupReports()[1], (*state.cleanupReports)[0]);
  EXPECT_EQ(model.cleanupReports()[99], (*state.cleanupReports)[98]);

  SavedState saved = readState();
  EXPECT_EQ(saved.operations, model.operations());
  EXPECT_EQ(saved.cleanupReports, model.cleanupReports());
}

}  // namespace
}  // namespace volmira::testing
