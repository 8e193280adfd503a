// --duplicates-check and --verify-state-fixture, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "ScanFixtures.h"
#include "TestSupport.h"

namespace volmira {
namespace {

using testing::shellQuoted;
using testing::TempDir;

// Starts the built program through the shell and compares its standard output, standard error and
// exit status with exact text. Every call of the program passes shell text, so a path has to be
// quoted before it is joined to the arguments, and standard input is empty so that nothing can
// wait for typing. The state cases decode stored fixtures, an edited copy of the valid one, and
// paths that are not plain documents. The duplicate cases build a small tree in a temporary folder
// and let the program count its groups under a temporary HOME.
testing::ProcessResult runVolmira(const std::string& arguments) {
  return testing::runProcess(std::string(VOLMIRA_BINARY) + " " + arguments + " </dev/null");
}

struct FixtureCase {
  const char* file;
  const char* line;
  int status;
};

class StateFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(StateFixtureTest, PrintsTheLineOfItsDecodingRule) {
  const std::string path = std::string(VOLMIRA_STATE_FIXTURES) + "/" + GetParam().file;
  auto result = runVolmira("--verify-state-fixture " + shellQuoted(path));
  EXPECT_EQ(result.out, std::string(GetParam().line) + "\n");
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.err, "");
}

// The rows cover three outcomes: a decoded document gives its counts and status 0, one that
// decodes with unexpected fields gives the mismatch line, and one that cannot be decoded gives the
// failure line. A file that does not exist shares that last line, so the output alone does not
// tell it from a malformed one.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, StateFixtureTest,
    ::testing::Values(
        FixtureCase{"valid.json", "Decoded 2.1 State.json: 2 snapshots, 2 operations, 1 alerts, 1 reports", 0},
        FixtureCase{"missing-growth-alerts.json", "Decoded State.json fixture did not match expected 2.1 fields", 1},
        FixtureCase{"first-operation-with-bytes.json", "Decoded State.json fixture did not match expected 2.1 fields",
                    1},
        FixtureCase{"not-json.json", "Failed to decode 2.1 State.json fixture", 1},
        FixtureCase{"kind-copy.json", "Failed to decode 2.1 State.json fixture", 1},
        FixtureCase{"date-as-string.json", "Failed to decode 2.1 State.json fixture", 1},
        FixtureCase{"baseline-without-scope-version.json", "Failed to decode 2.1 State.json fixture", 1},
        FixtureCase{"no-such-file.json", "Failed to decode 2.1 State.json fixture", 1}),
    [](const auto& param) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must
      // differ from each other: not-json.json becomes not_json_json.
      std::string name = param.param.file;
      // The cast in the loop matters because isalnum is undefined for negative values, which a
      // plain char can hold.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A cleanup report's freed bytes are a key older readers do not know: whatever
// it holds, the matching fixture decodes to the same line as without it.
TEST(StateFixtureAddedKeyTest, AWrongTypedFreedValueLeavesTheLineAsWithoutIt) {
  TempDir dir;
  const std::string valid = testing::readFile(std::string(VOLMIRA_STATE_FIXTURES) + "/valid.json");
  const std::string anchor = "\"measuredAt\": 757985060.0";
  // If the anchor were absent, the replace below would start at npos and throw, so a changed
  // fixture is reported here first.
  ASSERT_NE(valid.find(anchor), std::string::npos);
  const std::string expected =
      runVolmira("--verify-state-fixture " + shellQuoted(std::string(VOLMIRA_STATE_FIXTURES) + "/valid.json")).out;
  // Pinning the unchanged fixture's line to a literal keeps the loop from passing merely because
  // both runs fail alike.
  ASSERT_EQ(expected, "Decoded 2.1 State.json: 2 snapshots, 2 operations, 1 alerts, 1 reports\n");
  // Five values have the wrong type or shape; the last, 4096, is a plain integer and must leave
  // the line unchanged too.
  for (const char* freed : {R"("a lot")", "1.5", "[4096, 8192]", "null", "{\"bytes\": 1}", "4096"}) {
    SCOPED_TRACE(freed);
    std::string document = valid;
    // The new key goes in directly after the anchor, giving for example "measuredAt": 757985060.0,
    // "freed": 1.5. Each round starts again from the valid text, so only one added key is present
    // at a time.
    document.replace(document.find(anchor), anchor.size(), anchor + ", \"freed\": " + freed);
    testing::writeFile(dir / "state.json", document);
    auto result = runVolmira("--verify-state-fixture " + shellQuoted(dir / "state.json"));
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// Things that are not a state document are refused with the normal failure
// line, without reading them whole and without waiting for a writer.
TEST(StateFixtureInputTest, SpecialAndOversizedFilesAreRefused) {
  TempDir dir;
  // Opening a fifo for reading normally blocks until some process opens it for writing, and no
  // process does so here.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  testing::writeFile(dir / "sparse", "");
  ASSERT_EQ(truncate((dir / "sparse").c_str(), 65 * 1024 * 1024), 0);  // over the limit, no blocks
  testing::makeDirectories(dir / "folder");
  // Reading /dev/zero never reaches an end, so a program that reads until end of file would not
  // finish.
  for (const std::string& path : {std::string("/dev/zero"), dir / "fifo", dir / "sparse", dir / "folder"}) {
    SCOPED_TRACE(path);
    // The time limit only turns a hang into a failure.
    auto result = testing::runProcess("timeout 60 " + std::string(VOLMIRA_BINARY) + " --verify-state-fixture " +
                                      shellQuoted(path) + " </dev/null");
    EXPECT_EQ(result.out, "Failed to decode 2.1 State.json fixture\n");
    // timeout exits with 124 when it has to stop the program, so a hang cannot pass for the
    // expected 1.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

class DuplicatesCheckTest : public ::testing::Test {
 protected:
  // The path of home is built from dir, so dir has to be declared first; destruction runs in
  // reverse and ends home before dir.
  TempDir dir;
  testing::ScopedEnv home{"HOME", dir / "home"};
};

TEST_F(DuplicatesCheckTest, CountsGroupsOfIdenticalFiles) {
  testing::writeFile(dir / "tree/a/one", "same content");
  testing::writeFile(dir / "tree/b/two", "same content");
  testing::writeFile(dir / "tree/b/three", "same content");
  testing::writeFile(dir / "tree/c/other", "different!!!");  // same length, other bytes
  testing::writeFile(dir / "tree/c/alone", "unique");
  // A hard link is a second name for content already in the group, so the expected result stays at
  // one group. The three equal files also count as one group, not as three pairs.
  ASSERT_EQ(link((dir / "tree/a/one").c_str(), (dir / "tree/c/hard-link").c_str()), 0);
  auto result = runVolmira("--duplicates-check " + shellQuoted(dir / "tree"));
  EXPECT_EQ(result.out, "Found 1 duplicate groups\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST_F(DuplicatesCheckTest, NoIdenticalFilesIsZeroGroups) {
  // Both texts are five bytes long, so a comparison by size alone would wrongly report a group.
  testing::writeFile(dir / "tree/a", "first");
  testing::writeFile(dir / "tree/b", "other");
  auto result = runVolmira("--duplicates-check " + shellQuoted(dir / "tree"));
  EXPECT_EQ(result.out, "Found 0 duplicate groups\n");
  EXPECT_EQ(result.status, 0);
}

TEST_F(DuplicatesCheckTest, AMissingPathPrintsNothingAndFails) {
  auto result = runVolmira("--duplicates-check " + shellQuoted(dir / "missing"));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // With both streams empty, the exit status is the only sign of the failure.
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace volmira
