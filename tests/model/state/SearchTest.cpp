// Search by name over the whole scanned tree.
#include <algorithm>

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "analysis/SearchTree.h"
#include "model/Navigation.h"

namespace volmira::testing {
namespace {

// Both names show the same letter but differ in bytes: here é is the single code point U+00E9,
// below it is e followed by U+0301. A byte-wise compare would find only one of them per query. The
// nfc and nfd endings also keep the two file names apart.
const std::string kNfcCafe = "caf\u00e9 nfc.txt";
const std::string kNfdCafe = "cafe\u0301 nfd.txt";

class SearchTest : public ::testing::Test {
 protected:
  // The files must exist before the scan, because a search covers the scanned tree and not the
  // disk. "estimate notes.txt" shares a word with the root's own name, and the file under Caches
  // gives matches outside the Notes folder.
  void SetUp() override {
    const std::string notes = fixture.library() + "/Application Support/Notes";
    for (const std::string& name : {std::string("Report.TXT"), std::string("stra\u00dfe.txt"), kNfcCafe, kNfdCafe,
                                    std::string("plain cafe.txt"), std::string("estimate notes.txt")})
      writeFile(notes + "/" + name, "x");
    writeFile(fixture.library() + "/Caches/com.example.app/cached report.bin", std::string(8192, 'r'));
    model = &fixture.makeModel();
    ASSERT_TRUE(fixture.scanAndWait());
  }

  // Sets the query as the field would and waits for the search's own result.
  std::vector<std::string> search(const QString& text) {
    // One query raises two changes: setQuery clears the old results, then the search delivers its
    // own, even when that is an empty list. Waiting for the first change alone would return the
    // cleared list.
    int changes = 0;
    auto connection = QObject::connect(model, &BrowserModel::searchResultsChanged, [&] { ++changes; });
    model->setQuery(text);
    const bool finished = fixture.waitUntil([&] { return changes >= 2; });
    // The lambda writes to a local variable, so the connection must end before this method
    // returns.
    QObject::disconnect(connection);
    EXPECT_TRUE(finished) << "no result for " << text.toStdString();
    std::vector<std::string> names = namesOf(model->searchResults());
    // Sorting by name lets callers compare which names were found, independent of the order in
    // which the model ranks them.
    std::sort(names.begin(), names.end());
    return names;
  }

  ModelFixture fixture;
  BrowserModel* model = nullptr;
};

// Matching follows the platform's localized case-insensitive "contains": case
// is folded fully (so "STRASSE" finds "straße", as the platform's compare
// treats ß as ss), canonically equivalent spellings match (a precomposed é
// and e plus a combining acute are the same letter), and accents still count
// (a plain "cafe" does not find "café" in either spelling).
TEST_F(SearchTest, NamesMatchCaseInsensitivelyUnderUnicodeRules) {
  struct Case {
    QString needle;
    std::vector<std::string> expected;
  };
  // The "  notes\n" row shows that surrounding white space is trimmed before matching. The row
  // without matches still passes through search(), which needs the second change to come for an
  // empty result too.
  const Case cases[] = {
      {QStringLiteral("report"), {"Report.TXT", "cached report.bin"}},
      {QStringLiteral("REPORT.txt"), {"Report.TXT"}},
      {QStringLiteral("STRASSE"), {"stra\u00dfe.txt"}},
      {QStringLiteral("Stra\u00dfe"), {"stra\u00dfe.txt"}},
      {QString::fromUtf8("CAF\u00c9"), {kNfcCafe, kNfdCafe}},
      {QString::fromUtf8("caf\u00e9"), {kNfcCafe, kNfdCafe}},
      {QString::fromUtf8("cafe\u0301"), {kNfcCafe, kNfdCafe}},
      {QStringLiteral("cafe"), {"plain cafe.txt"}},
      {QStringLiteral("  notes\n"), {"Notes", "estimate notes.txt"}},
      {QStringLiteral("no such name"), {}},
  };
  for (const Case& c : cases) {
    // The expected names need the same byte order as the result. The café pair is listed
    // precomposed first, but e (0x65) sorts before the first UTF-8 byte of é (0xC3), so the order
    // turns round.
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search(c.needle), expected) << c.needle.toStdString();
  }
}

TEST_F(SearchTest, TheRootIsNeverAResult) {
  // The root's name contains the needle used next, so its absence from the result comes from being
  // excluded and not from failing to match.
  EXPECT_EQ(model->trail().front().name(), "System Data Estimate");
  EXPECT_EQ(search(QStringLiteral("Estimate")), std::vector<std::string>{"estimate notes.txt"});
}

TEST_F(SearchTest, CategoriesMatchByTheirName) {
  // The folder on disk is called "Application Support", which does not contain "App Support", so
  // only the category's own name can match.
  std::vector<std::string> found = search(QStringLiteral("App Support"));
  EXPECT_EQ(found, std::vector<std::string>{"App Support"});
}

TEST_F(SearchTest, SearchFromASubfolderCoversTheWholeTree) {
  model->navigation().navigateTo(*findEntry(model->trail().front(), fixture.library() + "/Application Support/Notes"));
  EXPECT_EQ(search(QStringLiteral("cached")), std::vector<std::string>{"cached report.bin"});
}

TEST_F(SearchTest, WhiteSpaceOnlyClearsTheResultsAndStartsNothing) {
  // Results must be present first, or the checks for an empty list below would prove nothing.
  ASSERT_FALSE(search(QStringLiteral("report")).empty());
  const int64_t before = searchTraversalsStarted();
  model->setQuery(QStringLiteral(" \t\n "));
  // No event has been processed since setQuery, so these two checks show that clearing happens
  // within the call itself.
  EXPECT_FALSE(model->searching());
  EXPECT_TRUE(model->searchResults().empty());
  runEventLoopFor(400);  // longer than the debounce
  EXPECT_EQ(searchTraversalsStarted(), before);
  EXPECT_TRUE(model->searchResults().empty());
}

TEST_F(SearchTest, QuickTypingRunsOneTraversalForTheFinalText) {
  const int64_t before = searchTraversalsStarted();
  int changes = 0;
  QObject::connect(model, &BrowserModel::searchResultsChanged, [&] { ++changes; });
  for (const char* text : {"c", "ca", "caf"}) {
    // The event loop gets no turn between the three calls, so they all fall within one debounce
    // period. Each call still clears the results at once.
    model->setQuery(QString::fromUtf8(text));
    EXPECT_TRUE(model->searchResults().empty());
  }
  ASSERT_TRUE(fixture.waitUntil([&] { return changes >= 4; }));
  // The extra time would let a second, late traversal show itself before the counts are compared.
  runEventLoopFor(400);
  EXPECT_EQ(searchTraversalsStarted() - before, 1);
  EXPECT_EQ(changes, 4);  // three clears, one result
  std::vector<std::string> names = namesOf(model->searchResults());
  std::vector<std::string> expected{kNfcCafe, kNfdCafe, "plain cafe.txt"};
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(SearchTest, ANewScanEmptiesQueryAndResults) {
  model->setQuery(QStringLiteral("report"));
  // The two matches are "Report.TXT" and "cached report.bin".
  ASSERT_TRUE(fixture.waitUntil([&] { return model->searchResults().size() == 2; }));
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_EQ(model->query(), QString());
  EXPECT_FALSE(model->searching());
  EXPECT_TRUE(model->searchResults().empty());
  // A search left over from the old query would deliver within this time and refill the list.
  runEventLoopFor(400);
  EXPECT_TRUE(model->searchResults().empty());
}

TEST(SearchLimit, MoreThanFiveHundredMatchesKeepTheLargest) {
  ModelFixture fixture;
  const std::string pool = fixture.library() + "/Caches/pool";
  // The 500 equal files and the three below make 503 matches, so three must drop out. The two big
  // files take the first places, which leaves 498 for the equal ones and none for the empty file.
  writeFiles(pool, "hit-", 500, 8192);
  writeFile(pool + "/hit-empty", "");
  writeFile(pool + "/hit-big", std::string(65536, 'b'));
  writeFile(pool + "/hit-bigger", std::string(131072, 'b'));
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  model.setQuery(QStringLiteral("HIT-"));
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.searchResults().empty(); }));
  const EntryList& results = model.searchResults();
  ASSERT_EQ(results.size(), 500u);
  EXPECT_EQ(results[0].name(), "hit-bigger");
  EXPECT_EQ(results[1].name(), "hit-big");
  // The comparison is strict, so neighbours of equal size count as sorted.
  EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
                             [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); }));
  for (const Entry& result : results) EXPECT_NE(result.name(), "hit-empty");
}

}  // namespace
}  // namespace volmira::testing
