#pragma once
// Helpers shared by the model state tests.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "scan/Date.h"

namespace volmira::testing {

// Sets access and modification time of `path` (not following links) to `unixSeconds`.
void setModifiedTime(const std::string& path, double unixSeconds);
// Unix seconds `days` days before now.
double unixDaysAgo(double days);

// Writes `count` files of `bytes` bytes each, named prefix + number, into `folder`.
void writeFiles(const std::string& folder, const std::string& prefix, int count, size_t bytes);

// Records, in firing order, which of the named change signals fired.
class SignalLog {
 public:
  SignalLog(BrowserModel& model, std::initializer_list<std::string> properties);
  ~SignalLog();
  std::vector<std::string> names;
  // The names logged after the last occurrence of `marker` (all when absent).
  std::vector<std::string> after(const std::string& marker) const;

 private:
  std::vector<QMetaObject::Connection> connections_;
};

// Where the body of a test that needs an unprivileged user runs: here (the
// process is not root, or is the re-run), in a re-run of this one test as the
// user 65534 that has already reported its result, or nowhere.
enum class Rerun { here, done, impossible };
Rerun rerunUnprivileged();

// Runs the rest of the test as an unprivileged user: as root it re-runs just
// this test through setpriv and returns, or skips when that cannot be done.
#define VOLMIRA_CONTINUE_UNPRIVILEGED()                                                             \
  switch (::volmira::testing::rerunUnprivileged()) {                                                \
    case ::volmira::testing::Rerun::here:                                                           \
      break;                                                                                        \
    case ::volmira::testing::Rerun::done:                                                           \
      return;                                                                                       \
    case ::volmira::testing::Rerun::impossible:                                                     \
      GTEST_SKIP() << "needs an unprivileged user, and setpriv cannot run this binary as one here"; \
  }

// The paths of a list of entries, for readable comparisons.
std::vector<std::string> pathsOf(const std::vector<Entry>& entries);
std::vector<std::string> namesOf(const std::vector<Entry>& entries);

// Lets the event loop run for `milliseconds` so that due timers fire.
void runEventLoopFor(int milliseconds);

}  // namespace volmira::testing
