// The built executable, run as a user would run it from a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ScanFixtures.h"
#include "TestSupport.h"

namespace volmira {
namespace {

using testing::allocatedBytes;
using testing::shellQuoted;
using testing::TempDir;

// Gives each test its own home, system root and settings folders, so a run of the executable does
// not depend on the user's. `dir` must stay the first member: members are initialised in the order
// of declaration, and the others build their paths from it.
class LauncherTest : public ::testing::Test {
 protected:
  TempDir dir;
  testing::ScopedEnv home{"HOME", dir / "home"};
  testing::ScopedEnv systemRoot{"VOLMIRA_SYSTEM_ROOT", dir / "system"};
  testing::ScopedEnv data{"XDG_DATA_HOME", dir / "xdg-data"};
  testing::ScopedEnv config{"XDG_CONFIG_HOME", dir / "xdg-config"};
  testing::ScopedEnv display{"QT_QPA_PLATFORM", "offscreen"};

  // Only the home folder is made; the other folders named in the environment do not exist unless a
  // test creates them.
  void SetUp() override { testing::makeDirectories(dir / "home"); }

  // `arguments` are already quoted; runs from `workingDirectory` when given.
  testing::ProcessResult run(const std::string& arguments, const std::string& workingDirectory = "") {
    // Standard input is /dev/null, so the executable cannot wait for input from the terminal the
    // tests run in.
    std::string command = std::string(VOLMIRA_BINARY) + " " + arguments + " </dev/null";
    // With "&&" a failed cd ends the command with an error instead of running the check from the
    // wrong folder.
    if (!workingDirectory.empty()) command = "cd " + shellQuoted(workingDirectory) + " && " + command;
    return testing::runProcess(command);
  }

  static std::string scanned(long long entries, long long bytes, long long unreadable) {
    return "Scanned " + std::to_string(entries) + " entries, " + std::to_string(bytes) + " allocated bytes, " +
           std::to_string(unreadable) + " unreadable\n";
  }
};

// One command line and the single line it must print. The expected text comes from a function
// because allocated sizes depend on the file system and can be measured only once the fixture
// exists.
struct CheckCase {
  const char* label;
  // Builds the fixture below `base`; returns the argument to pass and the expected line.
  std::function<std::pair<std::string, std::string>(const std::string& base)> build;
  int status;
};

class CheckCaseTest : public LauncherTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCaseTest, PrintsOneLineAndNothingOnStandardError) {
  // The fixture is built here, in the test body, since the temporary folder differs for each test
  // and is unknown when the cases are listed.
  auto [argument, expected] = GetParam().build(dir.path());
  auto result = run("--check " + shellQuoted(argument));
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.err, "");
}

// A free function because the cases below are built outside the fixture class, where its protected
// `scanned` cannot be reached.
std::string scannedLine(long long entries, long long bytes) {
  return "Scanned " + std::to_string(entries) + " entries, " + std::to_string(bytes) +
         " allocated bytes, 0 unreadable\n";
}

// The labels become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckCaseTest,
    ::testing::Values(CheckCase{"EmptyDirectory",
                                [](const std::string& base) {
                                  // The scanned folder counts itself, hence one entry and its own
                                  // allocated bytes even with nothing inside.
                                  testing::makeDirectories(base + "/empty");
                                  return std::pair{base + "/empty", scannedLine(1, allocatedBytes(base + "/empty"))};
                                },
                                0},
                      CheckCase{"RegularFileAllocatedNotLogical",
                                [](const std::string& base) {
                                  // 5,000 is no multiple of common block sizes, so allocated and
                                  // logical size differ: with 4,096-byte blocks the file takes
                                  // 8,192 bytes.
                                  testing::writeBytes(base + "/file", 5000);
                                  return std::pair{base + "/file", scannedLine(1, allocatedBytes(base + "/file"))};
                                },
                                0},
                      CheckCase{"SparseFile",
                                [](const std::string& base) {
                                  int fd = open((base + "/sparse").c_str(), O_CREAT | O_WRONLY, 0644);
                                  // ftruncate sets the length to 10 MiB without writing data, so
                                  // the file is almost all hole.
                                  if (fd == -1 || ftruncate(fd, 10 << 20) != 0)
                                    ADD_FAILURE() << "cannot make a sparse file";
                                  close(fd);
                                  long long allocated = allocatedBytes(base + "/sparse");
                                  // Makes sure the file really is sparse here; if it were fully
                                  // allocated, the case could not tell allocated from logical
                                  // size.
                                  EXPECT_LT(allocated, 10 << 20);
                                  return std::pair{base + "/sparse", scannedLine(1, allocated)};
                                },
                                0},
                      CheckCase{"TwoHardLinks",
                                [](const std::string& base) {
                                  // Three entries are expected, the folder and both names, but the
                                  // file's blocks are added only once because both names share
                                  // them.
                                  testing::writeBytes(base + "/links/a", 5000);
                                  testing::hardLink(base + "/links/a", base + "/links/b");
                                  return std::pair{base + "/links",
                                                   scannedLine(3, allocatedBytes(base + "/links") +
                                                                      allocatedBytes(base + "/links/a"))};
                                },
                                0},
                      CheckCase{"NestedTree",
                                [](const std::string& base) {
                                  testing::writeBytes(base + "/tree/a/b/c", 100);
                                  testing::writeBytes(base + "/tree/d", 10000);
                                  // Five entries: tree, a, a/b, a/b/c and d. Each folder adds its
                                  // own blocks besides those of the files.
                                  long long bytes = allocatedBytes(base + "/tree") + allocatedBytes(base + "/tree/a") +
                                                    allocatedBytes(base + "/tree/a/b") +
                                                    allocatedBytes(base + "/tree/a/b/c") +
                                                    allocatedBytes(base + "/tree/d");
                                  return std::pair{base + "/tree", scannedLine(5, bytes)};
                                },
                                0},
                      CheckCase{"TrailingSlash",
                                [](const std::string& base) {
                                  testing::writeBytes(base + "/slash/x", 10);
                                  // The slash is kept in the argument; it must change neither the
                                  // entry count nor the bytes.
                                  return std::pair{base + "/slash/",
                                                   scannedLine(2, allocatedBytes(base + "/slash") +
                                                                      allocatedBytes(base + "/slash/x"))};
                                },
                                0},
                      CheckCase{"SymbolicLinkIsNotFollowed",
                                [](const std::string& base) {
                                  testing::writeBytes(base + "/target/x", 100000);
                                  // Only the link itself may count, as one entry. Following it
                                  // would give two entries and the 100,000-byte file's blocks.
                                  testing::symbolicLink(base + "/target", base + "/link");
                                  return std::pair{base + "/link", scannedLine(1, allocatedBytes(base + "/link"))};
                                },
                                0},
                      CheckCase{"MissingPath",
                                [](const std::string& base) {
                                  // A failed scan reports on standard output and through status 1;
                                  // the shared test body still requires an empty standard error.
                                  return std::pair{base + "/missing", std::string("Scan failed\n")};
                                },
                                1},
                      CheckCase{"PathBelowAFile",
                                [](const std::string& base) {
                                  // The parent exists but is a regular file, so the lookup fails
                                  // with ENOTDIR rather than with ENOENT as for a missing name.
                                  testing::writeFile(base + "/plain", "x");
                                  return std::pair{base + "/plain/below", std::string("Scan failed\n")};
                                },
                                1}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(LauncherTest, FreeableCheckLeavesOutFilesKeptByNamesElsewhere) {
  // The second name lies beside the checked folder, so deleting `in` leaves the 40,000-byte file
  // on disk. With 4,096-byte blocks and a one-block folder, in = 4,096, kept = 40,960 and own =
  // 12,288: the check must report 16,384 of 57,344 bytes, 40,960 shared.
  testing::writeBytes(dir / "tree/in/kept", 40000);
  testing::hardLink(dir / "tree/in/kept", dir / "tree/elsewhere");
  testing::writeBytes(dir / "tree/in/own", 9000);
  const long long in = allocatedBytes(dir / "tree/in");
  const long long kept = allocatedBytes(dir / "tree/in/kept");
  const long long own = allocatedBytes(dir / "tree/in/own");
  auto folder = run("--freeable-check " + shellQuoted(dir / "tree/in"));
  EXPECT_EQ(folder.out, "Frees at least " + std::to_string(in + own) + " of " + std::to_string(in + kept + own) +
                            " allocated bytes, " + std::to_string(kept) + " shared, likely " +
                            std::to_string(in + own) + "\n");
  EXPECT_EQ(folder.status, 0);
  EXPECT_EQ(folder.err, "");
  // Both names inside: the file goes with the folder.
  const long long all = allocatedBytes(dir / "tree") + in + kept + own;
  EXPECT_EQ(run("--freeable-check " + shellQuoted(dir / "tree")).out,
            "Frees at least " + std::to_string(all) + " of " + std::to_string(all) +
                " allocated bytes, 0 shared, likely " + std::to_string(all) + "\n");
  auto missing = run("--freeable-check " + shellQuoted(dir / "missing"));
  EXPECT_EQ(missing.out, "Scan failed\n");
  EXPECT_EQ(missing.status, 1);
}

// The same folder is named once by a relative path and once as "."; both must give two entries and
// equal bytes.
TEST_F(LauncherTest, RelativePathIsTakenFromTheCurrentDirectory) {
  testing::writeBytes(dir / "work/sub/file", 100);
  const long long bytes = allocatedBytes(dir / "work/sub") + allocatedBytes(dir / "work/sub/file");
  auto result = run("--check sub", dir / "work");
  EXPECT_EQ(result.out, scanned(2, bytes, 0));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  auto dot = run("--check .", dir / "work/sub");
  EXPECT_EQ(dot.out, scanned(2, bytes, 0));
}

// Runs `volmira --check <argument>` with the open folder `cwd` as working
// directory, which no shell could enter by its path.
testing::ProcessResult checkFrom(int cwd, const char* argument) {
  // Built on fork and fchdir because `run` changes folder by path. Both output streams of the
  // child go into one pipe, so everything lands in `out`, and an unexpected error message makes
  // the comparison of `out` fail.
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    if (fchdir(cwd) == 0) execl(VOLMIRA_BINARY, VOLMIRA_BINARY, "--check", argument, static_cast<char*>(nullptr));
    // Reached only if fchdir or execl fails; 127 is also what a shell reports for a command it
    // cannot run. _exit skips the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  // The parent has to give up its writing end, or read would never see the end of the output.
  close(out[1]);
  testing::ProcessResult result;
  char buffer[4096];
  // The pipe is drained before waitpid: a child blocked on a full pipe would never end, and both
  // processes would wait for each other.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // -1 stands for an end by signal, so it cannot be mistaken for an exit status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// PATH_MAX is 1,024 on macOS; getcwd fails beyond it, and a relative path must
// then still mean the folder below the working directory, never "/usr".
TEST_F(LauncherTest, RelativePathUnderAWorkingDirectoryLongerThanPathMax) {
  testing::makeDirectories(dir / "long");
  int fd = open((dir / "long").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string component(200, 'd');
  // Each round adds 201 bytes, the name and its slash. With a PATH_MAX of 4,096 that makes 41
  // folders and 8,241 bytes. Each folder is made and opened relative to its parent's descriptor,
  // because the full path soon becomes too long for a system call.
  for (size_t length = 0; length <= 2 * PATH_MAX; length += component.size() + 1) {
    ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
    int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    // Closed before the assertion, so the parent's descriptor is not left open if opening the next
    // folder failed.
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  // The name is chosen to collide with a real folder: if the working directory were lost and the
  // path taken from the root, the check would scan /usr and print other figures.
  ASSERT_EQ(mkdirat(fd, "usr", 0755), 0);
  int file = openat(fd, "usr/file", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, std::string(5000, 'x').data(), 5000), 5000);
  close(file);
  struct stat folder, content;
  // Measured through the descriptor, since no usable path leads here. st_blocks counts units of
  // 512 bytes whatever the block size of the file system.
  ASSERT_EQ(fstatat(fd, "usr", &folder, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(fstatat(fd, "usr/file", &content, AT_SYMLINK_NOFOLLOW), 0);

  auto result = checkFrom(fd, "usr");
  close(fd);
  EXPECT_EQ(result.out, scanned(2, (folder.st_blocks + content.st_blocks) * 512, 0));
  EXPECT_EQ(result.status, 0);
  // The tree is deeper than a path can name; rm walks it by descriptor.
  testing::runCommand("rm -rf " + shellQuoted(dir / "long"));
}

// Every name below `folder` with its content and modification time.
std::string folderSnapshot(const std::string& folder) {
  // Changing into the folder first keeps the names relative. The sorted listing shows added,
  // removed, resized or rewritten entries, as %T@ prints the modification time with its fraction;
  // the contents follow, to show a change that kept size and time.
  return testing::runCommand("cd " + shellQuoted(folder) +
                             " && find . -printf '%p %s %T@\\n' | sort && find . -type f -exec cat {} +")
      .output;
}

// The headless checks share nothing with a window: they take no lock and
// neither read nor settle the journal, nor touch State.json, even with a
// journal line naming a leftover copy and with the folder's lock held.
TEST_F(LauncherTest, ChecksTakeNoLockAndTouchNoHistory) {
  // Two stages: first no state folder exists and no check may create one; then one with history, a
  // journal and a leftover copy is laid out, and nothing below the home folder may change, with or
  // without the lock held.
  const std::string library = dir / "home/Library";
  testing::writeBytes(dir / "target/file", 10);
  testing::writeFile(dir / "target/copy", std::string(10, 'x'));
  const std::string fresh = library + "/Application Support/Volmira E2E 647a9d86";
  for (const char* check : {"--check", "--freeable-check", "--duplicates-check"}) {
    SCOPED_TRACE(check);
    // The result is ignored on purpose; this loop looks only at what the run leaves on disk.
    run(std::string(check) + " " + shellQuoted(dir / "target"));
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "a check made the state folder";
  }

  const std::string state = fresh;
  // The journal line written below names this folder, so a check that settled the journal and
  // cleared the copy would show up in the snapshot.
  const std::string leftover = library + "/Caches/com.example.a/.volmira-copy-0123456789abcdef";
  testing::writeFile(leftover + "/part", "being copied");
  testing::writeFile(state + "/State.json", "{\"snapshots\":[],\"operations\":[]}");
  testing::writeFile(state + "/Operations.journal", "{\"staging\":\"" + leftover + "\"}\n");
  const std::string before = folderSnapshot(dir / "home");
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "with the lock held" : "without a lock file");
    int lock = -1;
    if (locked) {
      // O_CLOEXEC keeps the descriptor out of the processes started below. An flock lock belongs
      // to the open file, so a check that inherited it would share the lock instead of being kept
      // out by it.
      lock = open((state + "/Volmira.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(lock, 0);
      // LOCK_NB makes the test fail at once if the lock is already taken, rather than hang.
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    // Opening the lock file added an entry to the home folder, so the locked round needs a fresh
    // snapshot; the earlier one would differ before any check ran.
    const std::string expected = locked ? folderSnapshot(dir / "home") : before;
    for (const char* check : {"--check", "--freeable-check", "--duplicates-check", "--verify-state-fixture"}) {
      SCOPED_TRACE(check);
      // This one option reads a state file, so it gets State.json itself; the other three get a
      // folder to scan.
      const std::string argument =
          std::string(check) == "--verify-state-fixture" ? state + "/State.json" : dir / "target";
      auto result = testing::runProcess("timeout 20 " + std::string(VOLMIRA_BINARY) + " " + check + " " +
                                        shellQuoted(argument) + " </dev/null");
      // timeout ends with 124 when it had to stop the command, which tells a check stuck on the
      // lock from one that merely failed.
      EXPECT_NE(result.status, 124) << "a check waited for the lock";
      EXPECT_EQ(folderSnapshot(dir / "home"), expected) << "a check touched the history or the leftover copy";
    }
    // Closing the only descriptor also releases the lock.
    if (lock >= 0) close(lock);
  }
}

// Anything but exactly one recognised option and one path starts the window
// application instead of a check.
class WindowArgumentsTest : public LauncherTest, public ::testing::WithParamInterface<const char*> {};

// The fixture sets QT_QPA_PLATFORM to "offscreen", which would let the window application run
// without a display. The command therefore removes it together with both display variables, so
// that the start must end with a message.
TEST_P(WindowArgumentsTest, DoesNotRunACheck) {
  testing::writeBytes(dir / "target/file", 10);
  std::string arguments = GetParam();
  // Replaces each DIR, so "--check DIR DIR" gets two real folders. The search starts from the
  // beginning every time, so the quoted path must not contain "DIR" itself.
  for (size_t at; (at = arguments.find("DIR")) != std::string::npos;)
    arguments.replace(at, 3, shellQuoted(dir / "target"));
  // Without a display the window application says so and ends, which shows
  // that the command line was not taken for a check.
  auto result = testing::runProcess("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY timeout 10 " +
                                    std::string(VOLMIRA_BINARY) + " " + arguments + " </dev/null");
  // Neither line a check can end with may appear. The folder exists and is readable, so a command
  // line wrongly taken for a check would print "Scanned".
  EXPECT_EQ(result.out.find("Scanned"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Scan failed"), std::string::npos) << result.out;
#if defined(VOLMIRA_WITHOUT_WINDOW)
  // A core-only build has no window library to load.
  EXPECT_NE(result.out.find("Volmira could not load its window"), std::string::npos) << result.out;
#else
  // The positive half of the test: without it, an executable that crashed or printed nothing would
  // pass as not having run a check.
  EXPECT_NE(result.out.find("Volmira needs a display."), std::string::npos) << result.out;
#endif
  EXPECT_NE(result.status, 124) << "still running after 10 seconds";
}

// The list covers no arguments, a missing path, a second path, an extra word, wrong case, a single
// dash, "=" instead of a space, and the option after the path.
INSTANTIATE_TEST_SUITE_P(CommandLines, WindowArgumentsTest,
                         ::testing::Values("", "--check", "--check DIR DIR", "--check DIR extra", "--CHECK DIR",
                                           "-check DIR", "--check=DIR", "DIR --check"));

// The fifth field of a mountinfo line is the mount point. Comparing with a slash appended finds
// "/usr/local" for "/usr", but neither "/usr" itself nor "/usr2". If the file cannot be read, the
// answer is false.
bool mountPointBelow(const std::string& directory) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (mountPoint.rfind(directory + "/", 0) == 0) return true;
  }
  return false;
}

// The scan benchmark's kind of tree (hard links across distant folders,
// symbolic links to large folders, sparse files, folders of files only beside
// deep ones, names in every script), small: the check agrees with du and find
// with one walk thread and with many. Written back first: ext4 allocates a
// large file's extent blocks only then, which would change du's figure between
// the two readings.
TEST_F(LauncherTest, CheckOfTheScanBenchTreeAgreesWithDuAndFind) {
  const std::string tree = dir / "tree";
  // "made" is printed only if both the generator and sync succeed, so its absence covers a missing
  // python3 as well as a failed run.
  auto generated = testing::runCommand("python3 " + shellQuoted(VOLMIRA_SCAN_TREE_GENERATOR) + " --entries 20000 " +
                                       shellQuoted(tree) + " >/dev/null 2>&1 && sync && echo made");
  if (generated.output.find("made") == std::string::npos) GTEST_SKIP() << "the generator did not run (python3?)";
  // du serves as the reference: -B1 gives allocated bytes, not the apparent size, -x stays on one
  // file system, and a file with several hard links counts once.
  auto du = testing::runCommand("du -sx -B1 " + shellQuoted(tree) + " | cut -f1");
  // Prints one dot per entry and counts the dots, so a line break in a name cannot distort the
  // number as counting lines would. The top folder is included, as in the check.
  auto find = testing::runCommand("find " + shellQuoted(tree) + " -xdev -printf . | wc -c");
  const std::string bytes = du.output.substr(0, du.output.find('\n'));
  const std::string count = find.output.substr(0, find.output.find('\n'));
  // Both thread counts are held to the same figures, so an entry lost or a hard link counted twice
  // by parallel walkers shows as a difference.
  for (const char* threads : {"1", "8"}) {
    auto check = testing::runProcess("env VOLMIRA_SCAN_THREADS=" + std::string(threads) + " " +
                                     std::string(VOLMIRA_BINARY) + " --check " + shellQuoted(tree));
    EXPECT_EQ(check.out, "Scanned " + count + " entries, " + bytes + " allocated bytes, 0 unreadable\n")
        << threads << " threads";
    EXPECT_EQ(check.status, 0);
  }
}

// Runs against the real /usr, where the contents are not under the test's control. It needs every
// folder there to be readable, because the expected line demands 0 unreadable.
TEST(LauncherIntegrationTest, CheckOfUsrAgreesWithDuAndFind) {
  struct stat st;
  if (stat("/usr", &st) != 0) GTEST_SKIP() << "no /usr here";
  // du and find stop at a mount point because of -x and -xdev but still count the mount point
  // itself, so the figures are comparable only when nothing is mounted below.
  if (mountPointBelow("/usr"))
    GTEST_SKIP() << "a file system is mounted below /usr; du, find and the scanner treat it differently";
  auto du = testing::runCommand("du -sx -B1 /usr 2>/dev/null | cut -f1");
  auto find = testing::runCommand("find /usr -xdev -printf . 2>/dev/null | wc -c");
  auto check = testing::runProcess(std::string(VOLMIRA_BINARY) + " --check /usr");
  // Without output from du the expected text would lack its byte count, and the comparison below
  // would fail with a misleading message.
  ASSERT_FALSE(du.output.empty());
  const std::string bytes = du.output.substr(0, du.output.find('\n'));
  const std::string count = find.output.substr(0, find.output.find('\n'));
  // Compares the text up to the word "unreadable". If the scan failed, the word is not found,
  // substr keeps the whole output and the mismatch shows it.
  EXPECT_EQ(check.out.substr(0, check.out.find(" unreadable")),
            "Scanned " + count + " entries, " + bytes + " allocated bytes, 0");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
}

}  // namespace
}  // namespace volmira
