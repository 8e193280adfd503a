// --export and --open-check against the real programs: Volmira's export read
// by ncdu and gdu, and theirs read by Volmira, each total equal to du's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "ScanFixtures.h"
#include "TestSupport.h"
#include "store/ScanFile.h"

namespace volmira {
namespace {

using testing::shellQuoted;
using testing::TempDir;

// Builds a tree with awkward names, a hard link, a symbolic link and an empty folder, then passes
// scans of it between Volmira, ncdu and gdu in both directions. The reference for bytes is du's
// total of the same tree, and the reference for entries is the count Volmira's own check prints
// during set-up. Exports made by Volmira are read by the other two programs, while theirs come
// back through the open check, whose single output line is parsed into numbers. The last test
// covers the messages, exit statuses and output streams of exports and refusals.
testing::ProcessResult run(const std::string& command) { return testing::runProcess(command + " </dev/null"); }
std::string volmira() { return VOLMIRA_BINARY; }

// The shell's own lookup exits with 0 only when it finds the tool, so the tool itself is not
// started.
bool installed(const char* tool) { return run(std::string("command -v ") + tool + " >/dev/null").status == 0; }

// The options ask for one total in single allocated bytes without leaving the file system. stoll
// reads the leading number and stops at the tab before the path; empty output makes it throw.
int64_t duBytes(const std::string& path) { return std::stoll(run("du -sx -B1 " + shellQuoted(path)).out); }

// The allocated bytes of the folders themselves, which gdu leaves out of its export.
int64_t folderBytes(const std::string& path) {
  // find prints the size of each folder in 512-byte blocks, so a folder that occupies 4096 bytes
  // appears as 8 and adds 8 * 512 = 4096.
  const std::string sizes = run("find " + shellQuoted(path) + " -xdev -type d -printf '%b\\n'").out;
  int64_t sum = 0;
  size_t start = 0;
  for (size_t end; (end = sizes.find('\n', start)) != std::string::npos; start = end + 1)
    sum += std::stoll(sizes.substr(start, end - start)) * 512;
  return sum;
}

struct OpenCheck {
  // No real count is negative, so a result that could not be parsed does not equal an expected
  // total.
  int64_t entries = -1;
  int64_t bytes = -1;
  std::string program;
};
// The pattern has to match the whole output including the final newline, so extra text is a
// failure. A failure is recorded without stopping the caller, which then gets the -1 defaults.
OpenCheck openCheck(const std::string& file) {
  const auto result = run(volmira() + " --open-check " + shellQuoted(file));
  EXPECT_EQ(result.status, 0) << result.out;
  std::smatch match;
  OpenCheck check;
  static const std::regex line("Opened (\\d+) entries, (\\d+) allocated bytes, made by (\\S+)\n");
  if (std::regex_match(result.out, match, line)) {
    check.entries = std::stoll(match[1]);
    check.bytes = std::stoll(match[2]);
    check.program = match[3];
  } else {
    ADD_FAILURE() << "unexpected output: " << result.out;
  }
  return check;
}

class ScanFileRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test body from running, so the tools are checked
    // before anything depends on them.
    for (const char* tool : {"ncdu", "gdu", "du", "find"})
      if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    testing::writeBytes(tree + "/docs/report.pdf", 150000);
    testing::writeBytes(tree + "/docs/notes/a.txt", 10);
    testing::writeBytes(tree + "/media/clip.mov", 1 << 20);
    testing::writeBytes(tree + "/media/sparse-neighbour", 5000);
    // One file under two names in different folders: counted once.
    testing::hardLink(tree + "/media/clip.mov", tree + "/docs/clip-link.mov");
    // Following this link would add the contents of /etc to the totals; it must count as a link
    // only.
    testing::symbolicLink("/etc", tree + "/to-etc");
    testing::makeDirectories(tree + "/empty");
    // The quote, backslash and line break in this name each need escaping in JSON, and the next
    // name holds bytes outside ASCII.
    testing::writeBytes(tree + "/odd/we\"ird\\name\nline", 700);
    testing::writeBytes(tree + "/odd/caf\xc3\xa9", 900);
    // The entry count is read from the ninth character of the check's output up to the first
    // character that is not a digit. A change to the wording before the number breaks this.
    count = std::stoll(run(volmira() + " --check " + shellQuoted(tree)).out.substr(8));
  }

  TempDir dir;
  std::string tree = dir / "tree";
  int64_t count = 0;
};

TEST_F(ScanFileRoundTripTest, VolmirasExportReadsInNcduAndGduWithDusTotal) {
  const int64_t du = duBytes(tree);
  const std::string file = dir / "volmira.json";
  const auto exported = run(volmira() + " --export " + shellQuoted(tree) + " " + shellQuoted(file));
  EXPECT_EQ(exported.out, "Exported " + std::to_string(count) + " entries to " + file + "\n");
  EXPECT_EQ(exported.status, 0);

  // ncdu reads the file and writes what it read; its sizes add up, hard links once, to du's total.
  const auto ncdu = run("ncdu -f " + shellQuoted(file) + " -o -");
  ASSERT_EQ(ncdu.status, 0) << ncdu.err;
  const auto again = readScanText(ncdu.out);
  // Index 0 holds the scan and index 1 the error, whose reason is printed when the assertion
  // fails.
  ASSERT_EQ(again.index(), 0u) << std::get<1>(again).reason;
  EXPECT_EQ(std::get<0>(again).root.bytes(), du);
  EXPECT_EQ(std::get<0>(again).entries, count);
  EXPECT_EQ(std::get<0>(again).program, "ncdu");

  // gdu's total of the imported file.
  const auto gdu = run("gdu -f " + shellQuoted(file) + " -n -p --no-prefix -s");
  ASSERT_EQ(gdu.status, 0) << gdu.err;
  EXPECT_EQ(std::stoll(gdu.out), du) << gdu.out;

  EXPECT_EQ(openCheck(file).bytes, du);
}

TEST_F(ScanFileRoundTripTest, NcdusAndGdusExportsOpenWithTheirTotalsAndHardLinksOnce) {
  const int64_t du = duBytes(tree);
  const std::string ncduFile = dir / "ncdu.json";
  // The -x option keeps ncdu on one file system, as duBytes does, so that the two totals are
  // comparable.
  ASSERT_EQ(run("ncdu -x -o " + shellQuoted(ncduFile) + " " + shellQuoted(tree) + " >/dev/null 2>&1").status, 0);
  const OpenCheck ncdu = openCheck(ncduFile);
  EXPECT_EQ(ncdu.program, "ncdu");
  EXPECT_EQ(ncdu.bytes, du);
  EXPECT_EQ(ncdu.entries, count);

  // gdu writes no size for folders and marks only the names it did not count.
  const std::string gduFile = dir / "gdu.json";
  ASSERT_EQ(run("gdu -x -n -p -o " + shellQuoted(gduFile) + " " + shellQuoted(tree) + " >/dev/null 2>&1").status, 0);
  const OpenCheck gdu = openCheck(gduFile);
  EXPECT_EQ(gdu.program, "gdu");
  // This export carries no folder sizes, so the folders' own allocation is taken off du's total
  // before comparing.
  EXPECT_EQ(gdu.bytes, du - folderBytes(tree));
  EXPECT_EQ(gdu.entries, count);
}

TEST_F(ScanFileRoundTripTest, FailuresSayWhyAndLeaveNoFile) {
  const auto missing = run(volmira() + " --export " + shellQuoted(dir / "no-such") + " " + shellQuoted(dir / "x.json"));
  EXPECT_EQ(missing.out, "Export failed: " + (dir / "no-such") + " could not be scanned\n");
  EXPECT_EQ(missing.status, 1);
  const auto nowhere =
      run(volmira() + " --export " + shellQuoted(tree) + " " + shellQuoted(dir / "missing/folder/x.json"));
  EXPECT_EQ(nowhere.out, "Export failed: No such file or directory\n");
  EXPECT_EQ(nowhere.status, 1);
  // The first export named this path and failed, so not even an empty file may remain there.
  EXPECT_NE(access((dir / "x.json").c_str(), F_OK), 0);

  // Standard output carries the scan; the outcome goes to standard error.
  const auto piped = run(volmira() + " --export " + shellQuoted(tree) + " -");
  EXPECT_EQ(piped.status, 0);
  // Searching backwards from position 0 can match only at the very start, so nothing may be
  // printed before the scan.
  EXPECT_EQ(piped.out.rfind("[1,2,{\"progname\":\"volmira\"", 0), 0u);
  EXPECT_EQ(piped.err, "Exported " + std::to_string(count) + " entries to -\n");

  // This is well-formed JSON, but an object where an export begins with an array, so the refusal
  // concerns the format and not the syntax.
  testing::writeFile(dir / "not.json", "{\"snapshots\":[]}");
  const auto refused = run(volmira() + " --open-check " + shellQuoted(dir / "not.json"));
  EXPECT_EQ(refused.out, "This file is not a scan Volmira can open: it is not a scan in the export format of ncdu.\n");
  EXPECT_EQ(refused.status, 1);
}

}  // namespace
}  // namespace volmira
