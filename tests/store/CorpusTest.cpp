// The fuzz seed corpus and the fixture documents as regression cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RoundTrip.h"
#include "TestSupport.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;

// Every file under `folder`, decoded; whatever decodes must survive a round trip.
int checkFolder(const std::string& folder) {
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::optional<SavedState> state = decodeSavedState(testing::readFile(entry.path()));
    if (state) {
      EXPECT_EQ(testing::roundTripFault(*state), std::nullopt) << entry.path();
    }
  }
  return files;
}

TEST(CorpusTest, EverySeedAndFindingDecodesOrFailsCleanly) { EXPECT_GT(checkFolder(STORE_FUZZ_CORPUS), 0); }

TEST(CorpusTest, FixturesDecodeAsTheirNamesSay) {
  EXPECT_EQ(checkFolder(STORE_FIXTURES), 7);
  auto load = [](const char* name) {
    return decodeSavedState(testing::readFile(std::string(STORE_FIXTURES) + "/" + name));
  };
  std::optional<SavedState> valid = load("valid.json");
  ASSERT_TRUE(valid);
  ASSERT_FALSE(valid->operations.empty());
  EXPECT_FALSE(valid->operations.front().bytes);
  EXPECT_EQ(valid->snapshots.size(), 2u);
  EXPECT_EQ(valid->operations.size(), 2u);
  EXPECT_TRUE(valid->growthBaseline);
  ASSERT_TRUE(valid->growthAlerts && valid->cleanupReports);
  EXPECT_EQ(valid->growthAlerts->size(), 1u);
  EXPECT_EQ(valid->cleanupReports->size(), 1u);

  std::optional<SavedState> noAlerts = load("missing-growth-alerts.json");
  ASSERT_TRUE(noAlerts);
  EXPECT_FALSE(noAlerts->growthAlerts);

  std::optional<SavedState> withBytes = load("first-operation-with-bytes.json");
  ASSERT_TRUE(withBytes);
  EXPECT_GT(withBytes->operations.front().bytes.value_or(0), 0);

  for (const char* failing :
       {"not-json.json", "kind-copy.json", "date-as-string.json", "baseline-without-scope-version.json"})
    EXPECT_FALSE(load(failing)) << failing;
}

// The journal reader's seeds, read from a journal folder as at a start: what
// each line kind yields, a record settling the Trash intent before it, and a
// last line cut short by a kill skipped.
TEST(CorpusTest, JournalSeedsReadAsTheirNamesSay) {
  struct Seed {
    const char* name;
    size_t records, staging, trashing;
  };
  for (const Seed& seed : {Seed{"record-move", 1, 0, 0}, Seed{"trashing-then-record", 1, 0, 0},
                           Seed{"staging-and-open-trash", 0, 1, 1}, Seed{"cut-last-line", 1, 0, 0}}) {
    testing::TempDir dir;
    testing::writeFile(dir / kJournalFileName, testing::readFile(std::string(JOURNAL_CORPUS) + "/" + seed.name));
    const OperationJournal::Contents contents = OperationJournal(dir.path()).read();
    EXPECT_EQ(contents.records.size(), seed.records) << seed.name;
    EXPECT_EQ(contents.staging.size(), seed.staging) << seed.name;
    EXPECT_EQ(contents.trashing.size(), seed.trashing) << seed.name;
  }
}

}  // namespace
}  // namespace volmira
