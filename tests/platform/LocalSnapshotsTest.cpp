#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/CommandOutput.h"
#include "platform/LocalSnapshots.h"

namespace volmira::platform {
namespace {

// Snapshot names carry local time: the tests read them in UTC.
class LocalSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    if (tz) saved_ = tz;
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

TEST_F(LocalSnapshotsTest, NamesAndDatesOldestFirstGarbageIgnored) {
  const std::string output =
      "Snapshots for disk /:\n"
      "com.apple.TimeMachine.2026-12-30-101500.local\n"
      "  com.apple.TimeMachine.2026-12-29-235959.local  \r\n"
      "com.apple.TimeMachine.2025-01-02-030405\n"        // older systems: no suffix
      "com.apple.TimeMachine.2026-02-31-101500.local\n"  // no such day
      "com.apple.TimeMachine.2026-12-30-251500.local\n"  // no such hour
      "com.apple.TimeMachine.2026-12-30-101500.localx\n"
      "com.apple.TimeMachine.2026-12-3O-101500.local\n"
      "com.apple.os.update-1234\n"
      "\n"
      "com.apple.TimeMachine.2026-12-30-101500.local\n";  // listed twice
  const std::vector<LocalSnapshot> snapshots = parseLocalSnapshots(output);
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(snapshots[0].name, "com.apple.TimeMachine.2025-01-02-030405");
  EXPECT_EQ(snapshots[0].createdSeconds, 1735787045);  // 2025-01-02 03:04:05 UTC
  EXPECT_EQ(snapshots[1].name, "com.apple.TimeMachine.2026-12-29-235959.local");
  EXPECT_EQ(snapshots[1].createdSeconds, 1798588799);
  EXPECT_EQ(snapshots[2].name, "com.apple.TimeMachine.2026-12-30-101500.local");
  EXPECT_EQ(snapshots[2].createdSeconds, 1798625700);
  EXPECT_TRUE(parseLocalSnapshots("").empty());
  EXPECT_TRUE(parseLocalSnapshots("garbage\x01\xff\n").empty());
}

TEST_F(LocalSnapshotsTest, ListerRunsTheToolWithFixedArguments) {
  std::vector<std::string> seen;
  std::optional<std::string> answer = "com.apple.TimeMachine.2026-12-30-101500.local\n";
  TimeMachineSnapshotLister lister([&](const std::string& program, const std::vector<std::string>& arguments) {
    seen.push_back(program);
    seen.insert(seen.end(), arguments.begin(), arguments.end());
    return answer;
  });
  SnapshotListing listing = lister.list({"/Users/someone/Library"});
  EXPECT_EQ(seen, (std::vector<std::string>{"/usr/bin/tmutil", "listlocalsnapshots", "/"}));
  EXPECT_TRUE(listing.available);
  ASSERT_EQ(listing.snapshots.size(), 1u);
  EXPECT_EQ(listing.snapshots[0].createdSeconds, 1798625700);

  // The tool missing or failing: nothing is known, which is not "none".
  answer = std::nullopt;
  listing = lister.list({"/"});
  EXPECT_FALSE(listing.available);
  EXPECT_TRUE(listing.snapshots.empty());
}

TEST(CommandOutputTest, OutputOnlyOnSuccess) {
  // Arguments reach the program as they are: no shell sees them.
  EXPECT_EQ(commandOutput("/bin/echo", {"a b", "$HOME", ";", "*"}), "a b $HOME ; *\n");
  EXPECT_EQ(commandOutput("/bin/false", {}), std::nullopt);
  EXPECT_EQ(commandOutput("/nonexistent/tool", {}), std::nullopt);
  EXPECT_EQ(commandOutput("echo", {"relative"}), std::nullopt);
  CommandLimits small;
  small.maxOutputBytes = 4;
  EXPECT_EQ(commandOutput("/bin/echo", {"too long"}, small), std::nullopt);
  // A tool that never ends is killed rather than holding the scan up.
  CommandLimits brief;
  brief.timeoutSeconds = 1;
  EXPECT_EQ(commandOutput("/bin/sleep", {"30"}, brief), std::nullopt);
}

// The limit covers the whole run: a program that closes its output and goes
// on, or leaves a child holding it, is killed with its process group at the
// deadline rather than waited for.
TEST(CommandOutputTest, DeadlineCoversTheWaitForExit) {
  CommandLimits brief;
  brief.timeoutSeconds = 1;
  const struct {
    const char* label;
    const char* script;
  } cases[] = {
      {"closes its output and sleeps", "exec >&-; sleep 30"},
      {"prints, closes and sleeps", "echo partial; exec >&-; sleep 30"},
      {"leaves a child holding the output", "sleep 37.25 & echo started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(commandOutput("/bin/sh", {"-c", c.script}, brief), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "waited for the program's end";
  }
  // The group died with it: the child it left is gone too.
  EXPECT_EQ(commandOutput("/bin/sh", {"-c", "sleep 0.2; pgrep -f -x 'sleep 37.25' || true"}), std::string());
}

}  // namespace
}  // namespace volmira::platform
