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

TEST_F(WindowLoaderTest, OnlyAnAbsoluteExecutableLeadsToALibrary) {
  CurrentFolder here(dir / "planted");
  // What argv[0] or a relative report would say is never asked.
  for (const char* executable : {"", "volmira", ".", "./volmira", "planted/volmira", "libvolmira_window.so"}) {
    const std::string found = windowLibraryPath(executable);
    SCOPED_TRACE(executable);
    // Only the compiled-in install folder may remain, and it is absolute.
    if (!found.empty()) {
      EXPECT_EQ(found[0], '/') << found;
    }
    EXPECT_EQ(found.find(realPath(dir / "planted")), std::string::npos) << found;
    EXPECT_EQ(found.find(dir / "planted"), std::string::npos) << found;
  }
  EXPECT_EQ(windowLibraryPath(dir / "app/volmira"), dir / ("app/" + kLibrary));
}

// The real program with /proc hidden in a mount namespace and argv[0] set to
// "./volmira", from a folder holding a file of that name and a library that
// would announce itself: only the folder of the file the kernel executed
// counts. A copy of the program stands in the app folder, first without a
// library beside it (nothing loads), then with the announcing one there (it
// is found: the executed file, not argv[0], was asked).
TEST_F(WindowLoaderTest, RelativeArgv0WithoutProcLoadsNothingFromTheCurrentFolder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build cannot run without /proc: its runtime reads its options and threads there";
#endif
  testing::runCommand("cp " + shellQuoted(PLANTED_WINDOW_LIBRARY) + " " + shellQuoted(dir / ("planted/" + kLibrary)));
  testing::writeFile(dir / "planted/volmira", "");
  testing::runCommand("rm -f " + shellQuoted(dir / ("app/" + kLibrary)) + " " + shellQuoted(dir / "app/volmira") +
                      " && cp " + shellQuoted(VOLMIRA_BINARY) + " " + shellQuoted(dir / "app/volmira"));
  if (testing::runCommand("unshare -m --propagation private sh -c 'mount -t tmpfs none /proc' 2>&1").status != 0)
    GTEST_SKIP() << "cannot hide /proc here (unshare -m and mount need root)";
  const auto run = [&] {
    const std::string script = "mount -t tmpfs none /proc && cd " + shellQuoted(dir / "planted") + " && exec bash -c " +
                               shellQuoted("exec -a ./volmira " + shellQuoted(dir / "app/volmira") + " </dev/null");
    return testing::runProcess("env QT_QPA_PLATFORM=offscreen timeout 20 unshare -m --propagation private sh -c " +
                               shellQuoted(script));
  };
  auto result = run();
  EXPECT_EQ(result.out.find("planted library ran"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Volmira could not load its window"), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.status, 1);

  testing::runCommand("cp " + shellQuoted(PLANTED_WINDOW_LIBRARY) + " " + shellQuoted(dir / ("app/" + kLibrary)));
  result = run();
  EXPECT_NE(result.out.find("planted library ran"), std::string::npos)
      << "the executed file's folder was not asked: " << result.out << result.err;
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace volmira
