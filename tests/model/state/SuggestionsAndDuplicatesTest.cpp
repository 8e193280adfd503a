// Cleanup suggestions and risk levels after a real scan, and the duplicate
// comparison driven through the model.
#include <QLocale>
#include "model/MainThread.h"

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "model/Duplicates.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"

namespace volmira::testing {
namespace {

// Three folders meet every condition for a suggestion, and the other six each miss one: size,
// vendor, location or age. A change to one rule therefore shows up as one added or missing path.
class SuggestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Vendor folders; sizes differ so that the expected order is unambiguous.
    old(caches("com.google.Chrome"), 2'000'000);
    old(caches("Com.Microsoft.Teams"), 2'500'000);  // the prefix test ignores case
    old(logs("org.mozilla.firefox"), 3'000'000);
    old(caches("com.google.ChromeHelper"), 20'000);  // too small; its name extends the suggested one's
    old(caches("com.example.Editor"), 4'000'000);    // not a known vendor
    old(caches("com.apple.Safari"), 4'000'000);      // macOS's own
    old(fixture.library() + "/Application Support/com.google.Drive", 4'000'000);        // not a cache or log
    writeFile(caches("com.google.Recent") + "/data.bin", std::string(2'000'000, 'r'));  // changed just now
    // Old at the top, but something deep inside changed yesterday.
    old(caches("com.google.Fresh"), 2'000'000);
    writeFile(caches("com.google.Fresh") + "/deep/new.bin", "new");
    // Times are set only after the last write, since creating "deep" and its file gave both
    // folders a new time. Only the innermost file stays recent, so the folder's own age is not
    // enough to judge it.
    setModifiedTime(caches("com.google.Fresh") + "/deep/new.bin", unixDaysAgo(1));
    setModifiedTime(caches("com.google.Fresh") + "/deep", unixDaysAgo(30));
    setModifiedTime(caches("com.google.Fresh"), unixDaysAgo(30));
    // The scan reads sizes and times from the disk, so it has to follow all the writes above.
    model = &fixture.makeModel();
    ASSERT_TRUE(fixture.scanAndWait());
  }
  std::string caches(const std::string& name) const { return fixture.library() + "/Caches/" + name; }
  std::string logs(const std::string& name) const { return fixture.library() + "/Logs/" + name; }
  // A folder with one file of `bytes`, both last changed 30 days ago.
  static void old(const std::string& folder, size_t bytes) {
    // The file comes first, because creating it would reset the folder's time.
    writeFile(folder + "/data.bin", std::string(bytes, 'o'));
    setModifiedTime(folder + "/data.bin", unixDaysAgo(30));
    setModifiedTime(folder, unixDaysAgo(30));
  }
  // Looks the path up from the root of the current trail. A path that is absent throws, so a
  // mistake in a test's table fails there instead of dereferencing an empty optional.
  Entry entry(const std::string& path) const {
    std::optional<Entry> found = findEntry(model->trail().front(), path);
    if (!found) throw std::runtime_error("not in the tree: " + path);
    return *found;
  }

  ModelFixture fixture;
  BrowserModel* model = nullptr;
};

TEST_F(SuggestionsTest, OldKnownVendorCachesAndLogsAreSuggestedLargestFirst) {
  // The order follows the sizes: 3,000,000, then 2,500,000, then 2,000,000 bytes. Paths keep the
  // spelling on disk, as with "Com.Microsoft.Teams".
  EXPECT_EQ(pathsOf(model->suggestions()),
            (std::vector<std::string>{logs("org.mozilla.firefox"), caches("Com.Microsoft.Teams"),
                                      caches("com.google.Chrome")}));
}

TEST_F(SuggestionsTest, RiskLevelsFollowPolicyAndTheCurrentSuggestions) {
  struct Case {
    std::string path;
    RiskLevel expected;
  };
  // A file inside a suggested folder shares its low risk, yet ChromeHelper does not, although its
  // path begins with the same characters. The match must therefore respect whole path components.
  // Protection likewise extends to the contents of Safari's folder.
  const Case cases[] = {
      {caches("com.google.Chrome"), RiskLevel::low},
      {caches("com.google.Chrome") + "/data.bin", RiskLevel::low},
      {caches("com.google.ChromeHelper"), RiskLevel::review},
      {caches("com.google.Recent"), RiskLevel::review},
      {caches("com.example.Editor"), RiskLevel::review},
      {fixture.library() + "/Application Support/com.google.Drive", RiskLevel::review},
      {caches("com.apple.Safari"), RiskLevel::protected_},
      {caches("com.apple.Safari") + "/data.bin", RiskLevel::protected_},
      {"virtual:root", RiskLevel::protected_},
  };
  for (const Case& c : cases) EXPECT_EQ(model->navigation().risk(entry(c.path)), c.expected) << c.path;

  // The verdict follows the suggestions, not the item.
  model->setSuggestions({});
  // With the list emptied, Chrome falls back from low to review, while Safari stays protected
  // because that verdict rests on policy alone.
  EXPECT_EQ(model->navigation().risk(entry(caches("com.google.Chrome"))), RiskLevel::review);
  EXPECT_EQ(model->navigation().risk(entry(caches("com.apple.Safari"))), RiskLevel::protected_);
}

// A fixture home with one pair of identical files and `pool` other files of
// one shared length, so that every file is hashed and the counts are known.
class DuplicatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default locale belongs to the whole process, so it is kept here and put back in
    // TearDown, which runs even after a fatal assertion in the test.
    savedLocale = QLocale();
    writeFile(fixture.library() + "/Caches/com.example.a/copy.bin", std::string(20000, 'd'));
    writeFile(fixture.library() + "/Logs/com.example.b/copy.bin", std::string(20000, 'd'));
    // The pool files differ in content, so the pair above stays the only group of duplicates.
    writeFiles(fixture.library() + "/Application Support/Pool", "file-", kPool, 100);
    model = &fixture.makeModel();
    ASSERT_TRUE(fixture.scanAndWait());
  }
  void TearDown() override { QLocale::setDefault(savedLocale); }
  // start() raises duplicateScanning before it returns, so the wait cannot end before the
  // comparison has begun. The result is false when the time runs out.
  bool compare() {
    model->duplicates().start();
    return fixture.waitUntil([&] { return !model->duplicateScanning(); });
  }
  // With the pair this makes 1202 files. A total above 999 is needed for a grouping separator to
  // appear in the progress text.
  static constexpr int kPool = 1200;
  QLocale savedLocale;

  ModelFixture fixture;
  BrowserModel* model = nullptr;
};

TEST_F(DuplicatesTest, ProgressUsesTheLocaleGroupingAndEndsComplete) {
  struct Case {
    QLocale locale;
    QString firstReport;
  };
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Comparing 1 of 1,202 files…")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Comparing 1 of 1.202 files…")},
  };
  for (const Case& c : cases) {
    // The locale must be in place before the comparison starts, because the first count is
    // formatted during the run.
    QLocale::setDefault(c.locale);
    std::vector<QString> progress;
    auto connection = QObject::connect(model, &BrowserModel::duplicateProgressChanged,
                                       [&] { progress.push_back(model->duplicateProgress()); });
    ASSERT_TRUE(compare());
    // The lambda holds a reference to this pass's vector, so it must be gone before the next pass.
    QObject::disconnect(connection);
    // The least possible is the grouping text, one count and the closing text. The check is fatal
    // because the lines below index into the list.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), QStringLiteral("Grouping files by size…"));
    EXPECT_EQ(progress[1], c.firstReport);
    EXPECT_EQ(progress.back(), QStringLiteral("Comparison complete."));
    // The bounds leave out the first and last text, which were checked above. With four texts,
    // only 1 and 2 are visited.
    for (size_t i = 1; i + 1 < progress.size(); ++i)
      EXPECT_TRUE(progress[i].startsWith(QStringLiteral("Comparing "))) << progress[i].toStdString();
    // The second pass also ends with one group, so a new comparison replaces the old groups
    // instead of adding to them. The logical size is that of one copy, 20000, not the sum of both.
    ASSERT_EQ(model->duplicateGroups().size(), 1u);
    EXPECT_EQ(model->duplicateGroups().front().entries.size(), 2u);
    EXPECT_EQ(model->duplicateGroups().front().logicalSize, 20000);
  }
}

TEST_F(DuplicatesTest, CancelKeepsThePreviousGroups) {
  ASSERT_TRUE(compare());
  // The identifier is copied before the second run, to show afterwards that the same group is
  // still there.
  const std::string id = model->duplicateGroups().front().id;
  model->duplicates().start();
  EXPECT_TRUE(model->duplicateScanning());
  model->duplicates().cancel();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model->duplicateScanning(); }));
  // This text proves that the run ended by cancelling. A completed run would say "Comparison
  // complete." and could leave one group as well.
  EXPECT_EQ(model->duplicateProgress(), QStringLiteral("Duplicate scan cancelled."));
  ASSERT_EQ(model->duplicateGroups().size(), 1u);
  EXPECT_EQ(model->duplicateGroups().front().id, id);
}

TEST_F(DuplicatesTest, IgnoredWhileAScanOrAFileOperationRunsOrWithoutATree) {
  model->scanSession().scan();
  // The log is attached after scan() so that it misses whatever the scan signals on starting. A
  // start() that took effect would raise duplicateScanning at once.
  SignalLog log(*model, {"duplicateScanning", "duplicateProgress", "duplicateGroups"});
  model->duplicates().start();
  EXPECT_TRUE(log.names.empty());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model->scanning(); }));

  ModelAccess::setBusy(*model, true);
  model->duplicates().start();
  EXPECT_TRUE(log.names.empty());
  ModelAccess::setBusy(*model, false);

  // An empty trail has no root, so there is no tree to take files from.
  model->setTrail({});
  model->duplicates().start();
  EXPECT_TRUE(log.names.empty());
}

TEST_F(DuplicatesTest, AStartedComparisonIsNotStartedTwice) {
  model->duplicates().start();
  // Attached after the first start, the log misses that start's own signal. What remains is the
  // end of the run: first scanning stops, then the groups arrive. A second run would add more
  // names.
  SignalLog log(*model, {"duplicateScanning", "duplicateGroups"});
  model->duplicates().start();
  EXPECT_TRUE(log.names.empty());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model->duplicateScanning(); }));
  EXPECT_EQ(log.names, (std::vector<std::string>{"duplicateScanning", "duplicateGroups"}));
}

TEST_F(DuplicatesTest, StartingAScanClearsTheResultsAndDropsARunningComparison) {
  ASSERT_TRUE(compare());
  ASSERT_FALSE(model->duplicateGroups().empty());
  model->scanSession().scan();
  // These checks come before any event is processed, so scan() itself must clear the groups and
  // the text.
  EXPECT_TRUE(model->duplicateGroups().empty());
  EXPECT_EQ(model->duplicateProgress(), QString());
  EXPECT_FALSE(model->duplicateScanning());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model->scanning(); }));

  // A comparison running when a scan starts ends without any effect.
  model->duplicates().start();
  model->scanSession().scan();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model->scanning(); }));
  // The end of the scan says nothing about the comparison's worker. Its work has to finish, and
  // the event loop then has to deliver what it posted, before the checks can show that a late
  // result was dropped.
  waitForBackgroundWork(20000);
  runEventLoopFor(50);
  EXPECT_TRUE(model->duplicateGroups().empty());
  EXPECT_EQ(model->duplicateProgress(), QString());
  EXPECT_FALSE(model->duplicateScanning());
}

}  // namespace
}  // namespace volmira::testing
