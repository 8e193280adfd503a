// The window library is looked for only where the executable is known to be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ScanFixtures.h"
#include "TestSupport.h"
#include "launcher/WindowLoader.h"

namespace volmira {
namespace {

using testing::shellQuoted;
using testing::TempDir;

const std::string kLibrary = "libvolmira_window.so";

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : previous_(testing::runCommand("pwd").output) {
    while (!previous_.empty() && previous_.back() == '\n') previous_.pop_back();
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~CurrentFolder() { (void)chdir(previous_.c_str()); }

 private:
  std::string previous_;
};

// A library planted in the current folder, and an "installed" copy beside a
// stand-in executable in app/.
class WindowLoaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    testing::writeFile(dir / ("planted/" + kLibrary), "not a library");
    testing::writeFile(dir / "app/volmira", "");
    testing::writeFile(dir / ("app/" + kLibrary), "");
  }
};

TEST_F(WindowLoaderTest, UnknownExecutableNeverMeansTheCurrentFolder) {
  CurrentFolder here(dir / "planted");
  for (const char* argv0 : {"volmira", ".", "", "libvolmira_window.so", static_cast<const char*>(nullptr)}) {
    const std::string found = windowLibraryPath("", argv0);
    SCOPED_TRACE(argv0 ? argv0 : "(null)");
    // Only the compiled-in install folder may remain, and it is absolute.
    if (!found.empty()) {
      EXPECT_EQ(found[0], '/') << found;
    }
    EXPECT_EQ(found.find(realPath(dir / "planted")), std::string::npos) << found;
    EXPECT_EQ(found.find(dir / "planted"), std::string::npos) << found;
  }
}

TEST_F(WindowLoaderTest, ASlashInArgv0IsResolvedToAnAbsoluteFolder) {
  const std::string installed = realPath(dir / "app") + "/" + kLibrary;
  CurrentFolder here(dir.path());
  EXPECT_EQ(windowLibraryPath("", "app/volmira"), installed);
  EXPECT_EQ(windowLibraryPath("", (dir / "app/volmira").c_str()), installed);
  // What the system reports wins over argv[0]; a relative report is ignored.
  EXPECT_EQ(windowLibraryPath(dir / "app/volmira", "planted/volmira"), dir / ("app/" + kLibrary));
  EXPECT_EQ(windowLibraryPath("planted/volmira", "app/volmira"), installed);
}

// The real program run from PATH with /proc hidden in a mount namespace, from
// a folder holding a library that would announce itself.
TEST_F(WindowLoaderTest, ProgramRunFromPathWithoutProcLoadsNothingFromTheCurrentFolder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build cannot run without /proc: its runtime reads its options and threads there";
#endif
  testing::runCommand("cp " + shellQuoted(PLANTED_WINDOW_LIBRARY) + " " + shellQuoted(dir / ("planted/" + kLibrary)));
  if (testing::runCommand("unshare -m --propagation private sh -c 'mount -t tmpfs none /proc' 2>&1").status != 0)
    GTEST_SKIP() << "cannot hide /proc here (unshare -m and mount need root)";
  const std::string binary = VOLMIRA_BINARY;
  const std::string folder = binary.substr(0, binary.find_last_of('/'));
  const std::string script = "mount -t tmpfs none /proc && cd " + shellQuoted(dir / "planted") +
                             " && PATH=" + shellQuoted(folder) + ":$PATH exec volmira </dev/null";
  auto result = testing::runProcess("env QT_QPA_PLATFORM=offscreen timeout 20 unshare -m --propagation private sh -c " +
                                    shellQuoted(script));
  EXPECT_EQ(result.out.find("planted library ran"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Volmira could not load its window"), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace volmira
