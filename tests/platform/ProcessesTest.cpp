// Whether the writer of a journal line may still run, and the locks a
// process holds for its life.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "platform/InstanceLock.h"
#include "platform/Processes.h"

namespace volmira::platform {
namespace {

// The line follows the layout of Linux's /proc stat files: id, name in parentheses, then words
// parted by spaces. The name can hold spaces and parentheses itself, so fields can be counted
// reliably only from the last closing parenthesis.
TEST(ProcessesTest, StartTimeIsTheTwentySecondFieldAfterTheName) {
  // The letter S is field 3, which makes 98765 field 22, the twentieth word after the name.
  // Counted from the first parenthesis in "(a) b (c d)", three extra words would shift the result
  // to another field.
  const std::string rest = " S 1 1 1 0 -1 4194560 100 0 0 0 5 6 0 0 20 0 1 0 98765 1000 10";
  const struct {
    const char* label;
    std::string line;
    std::optional<uint64_t> start;
  } cases[] = {
      {"plain name", "42 (volmira)" + rest + "\n", 98765},
      {"name with spaces and parentheses", "42 (a) b (c d)" + rest, 98765},
      {"name ending in a parenthesis", "42 (x))" + rest, 98765},
      {"cut short", "42 (volmira) S 1 1 1", std::nullopt},
      {"no name", "42 volmira" + rest, std::nullopt},
      {"not a number", "42 (v)" + std::string(" S 1 1 1 0 -1 4 1 0 0 0 5 6 0 0 20 0 1 0 soon 1 1"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(startTimeFromStat(c.line), c.start);
  }
}

TEST(ProcessesTest, AWriterMayRunUnlessItCertainlyEnded) {
  // The rule leans towards true: false needs proof, either that no process has the id or that two
  // known start times differ, as 1000 and 2000 do.
  const ProcessIdentity known{42, 1000};
  // A start of 0 stands for "not known", so it is not compared with the 2000 read now.
  const ProcessIdentity unknownStart{42, 0};
  const struct {
    const char* label;
    ProcessIdentity writer;
    bool exists;
    std::optional<uint64_t> startedNow;
    bool mayRun;
  } cases[] = {
      {"no process has the id", known, false, std::nullopt, false},
      {"the same process", known, true, 1000, true},
      {"the id was reused", known, true, 2000, false},
      {"the start cannot be read now", known, true, std::nullopt, true},
      {"the writer's start was not known", unknownStart, true, 2000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(mayStillRun(c.writer, c.exists, c.startedNow), c.mayRun);
  }
  EXPECT_EQ(ProcessIdentity::parse(known.text()), known);
  // Both parts must be present and wholly numeric, and the id must be above zero: "42:5x" fails
  // for its trailing letter, "0:5" and "-3:5" for the id.
  for (const char* bad : {"", "42", "42:", ":5", "0:5", "-3:5", "42:5x", "x:5"})
    EXPECT_FALSE(ProcessIdentity::parse(bad)) << bad;
}

TEST(ProcessesTest, ThisProcessRunsAndAnEndedChildDoesNot) {
  const ProcessIdentity& self = currentProcess();
  EXPECT_EQ(self.pid, getpid());
  EXPECT_NE(self.started, 0u) << "the start time of this process could not be read";
  EXPECT_TRUE(mayStillRun(self));
  const pid_t child = fork();
  // _exit skips the exit handlers and stream flushing that the child copied from the test process.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Read before waitpid: until it is reaped, the ended child keeps its id, so the start time read
  // here cannot belong to another process.
  const ProcessIdentity ended{child, processStartTime(child).value_or(0)};
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(mayStillRun(ended));
  // Another start time under a live id: a reused id.
  EXPECT_FALSE(mayStillRun(ProcessIdentity{self.pid, self.started + 1}));
}

TEST(InstanceLockTest, OneHolderForTheProcessesLife) {
  testing::TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // Another holder of the file (its own open file description, as another process has).
  const int other = openat(folder, "app.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  // flock belongs to the open file description, so this descriptor conflicts with a later open of
  // the same file even within one process.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(lockForProcess(folder, "app.lock", "test:a"), InstanceLock::taken);
  EXPECT_FALSE(holdsLock("test:a"));
  // Closing the only descriptor of that description drops its lock, so the next request can
  // succeed.
  close(other);
  EXPECT_EQ(lockForProcess(folder, "app.lock", "test:a"), InstanceLock::held);
  EXPECT_TRUE(holdsLock("test:a"));
  // A new open and flock would collide with the lock this process already has, so a repeated
  // request has to be recognised by its name.
  EXPECT_EQ(lockForProcess(folder, "app.lock", "test:a"), InstanceLock::held) << "asking again changes nothing";
  // The process keeps it: another open of the file finds it taken.
  const int again = openat(folder, "app.lock", O_RDONLY | O_CLOEXEC);
  EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
  close(again);
  // A link in the lock file's place is not followed.
  ASSERT_EQ(symlinkat("elsewhere", folder, "linked.lock"), 0);
  // The result is "unavailable" and not "taken", which keeps a lock file that cannot be used apart
  // from one that somebody else holds.
  EXPECT_EQ(lockForProcess(folder, "linked.lock", "test:b"), InstanceLock::unavailable);
  // The lock on "test:a" outlives this descriptor and the test, so other tests in the same process
  // need names of their own.
  close(folder);
}

}  // namespace
}  // namespace volmira::platform
