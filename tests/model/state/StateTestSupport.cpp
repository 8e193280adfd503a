/*
 * Gives the model state tests control over what their outcome depends on: the age and content of
 * files, the user a test runs as, and the time the event loop gets. SignalLog finds each requested
 * property in one static table and connects its signal to a lambda that appends the property's
 * name to a public list, so tests compare firing order as plain strings. When the process is root,
 * rerunUnprivileged starts this same binary again for the current test and turns the child's
 * outcome into expectations of the parent.
 */
#include "StateTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <stdexcept>

namespace volmira::testing {

// Creating an entry in a folder updates the folder's own time, so call this after all writes into
// it.
void setModifiedTime(const std::string& path, double unixSeconds) {
  timespec times[2];
  // floor rounds down before 1970 as well: -0.5 becomes -1, where a bare cast would give 0.
  times[0].tv_sec = static_cast<time_t>(std::floor(unixSeconds));
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat failed for " + path);
}

// A day counts as a fixed 86400 seconds, so changes to daylight saving time do not shift the
// result.
double unixDaysAgo(double days) { return static_cast<double>(std::time(nullptr)) - days * 86400.0; }

void writeFiles(const std::string& folder, const std::string& prefix, int count, size_t bytes) {
  for (int i = 0; i < count; ++i) {
    std::string content(bytes, 'a');
    // Distinct content, so equal lengths do not make duplicates.
    std::string stamp = std::to_string(i);
    // The number overwrites the start of the filler: file 12 with 5 bytes holds "12aaa". Contents
    // differ only while the number fits: with 1 byte, files 1 and 12 both hold "1". With 0 bytes
    // nothing is replaced.
    content.replace(0, std::min(stamp.size(), content.size()), stamp.substr(0, content.size()));
    writeFile(folder + "/" + prefix + std::to_string(i), content);
  }
}

namespace {

using ChangeSignal = void (BrowserModel::*)();

// A property needs a row here before SignalLog can record it. The row type admits only signals
// without parameters.
const std::map<std::string, ChangeSignal>& changeSignals() {
  static const std::map<std::string, ChangeSignal> table{
      {"trail", &BrowserModel::trailChanged},
      {"scanning", &BrowserModel::scanningChanged},
      {"status", &BrowserModel::statusChanged},
      {"denied", &BrowserModel::deniedChanged},
      {"unreadablePaths", &BrowserModel::unreadablePathsChanged},
      {"scanned", &BrowserModel::scannedChanged},
      {"pending", &BrowserModel::pendingChanged},
      {"selected", &BrowserModel::selectedChanged},
      {"query", &BrowserModel::queryChanged},
      {"searchResults", &BrowserModel::searchResultsChanged},
      {"suggestions", &BrowserModel::suggestionsChanged},
      {"transfer", &BrowserModel::transferChanged},
      {"busy", &BrowserModel::busyChanged},
      {"page", &BrowserModel::pageChanged},
      {"checked", &BrowserModel::checkedChanged},
      {"showCleanupPreview", &BrowserModel::showCleanupPreviewChanged},
      {"duplicateGroups", &BrowserModel::duplicateGroupsChanged},
      {"duplicateScanning", &BrowserModel::duplicateScanningChanged},
      {"duplicateProgress", &BrowserModel::duplicateProgressChanged},
      {"snapshots", &BrowserModel::snapshotsChanged},
      {"operations", &BrowserModel::operationsChanged},
      {"undoPending", &BrowserModel::undoPendingChanged},
      {"selectedSnapshot", &BrowserModel::selectedSnapshotChanged},
      {"advancedSection", &BrowserModel::advancedSectionChanged},
      {"showInspector", &BrowserModel::showInspectorChanged},
      {"expandedApp", &BrowserModel::expandedAppChanged},
      {"growthAlerts", &BrowserModel::growthAlertsChanged},
      {"cleanupReports", &BrowserModel::cleanupReportsChanged},
      {"reportedGB", &BrowserModel::reportedGBChanged},
      {"showAbout", &BrowserModel::showAboutChanged},
      {"notice", &BrowserModel::noticeChanged},
      {"showNotice", &BrowserModel::showNoticeChanged},
      {"analyticsConsent", &BrowserModel::analyticsConsentChanged},
      {"showPrivacy", &BrowserModel::showPrivacyChanged},
  };
  return table;
}

}  // namespace

SignalLog::SignalLog(BrowserModel& model, std::initializer_list<std::string> properties) {
  for (const std::string& name : properties) {
    auto found = changeSignals().find(name);
    // Throwing makes a misspelt name fail the test. Otherwise the log would stay empty, and a test
    // that expects silence would pass.
    if (found == changeSignals().end()) throw std::runtime_error("no change signal for " + name);
    connections_.push_back(QObject::connect(&model, found->second, [this, name] { names.push_back(name); }));
  }
}

// The model can outlive the log, and a later signal would then append to a destroyed list.
SignalLog::~SignalLog() {
  for (auto& connection : connections_) QObject::disconnect(connection);
}

std::vector<std::string> SignalLog::after(const std::string& marker) const {
  // The search runs backwards, and base() of the reverse iterator points just past the element
  // found. With names a, m, b, m, c and marker m the result is c; a marker in last place gives an
  // empty list.
  auto last = std::find(names.rbegin(), names.rend(), marker);
  if (last == names.rend()) return names;
  return std::vector<std::string>(last.base(), names.end());
}

Rerun rerunUnprivileged() {
  if (!runningAsRoot()) return Rerun::here;
  // The variable marks the child process. If the child is still root, it fails here instead of
  // starting another child without end.
  if (qEnvironmentVariableIsSet("VOLMIRA_UNPRIVILEGED_RERUN")) {
    ADD_FAILURE() << "the re-run is still root";
    return Rerun::done;
  }
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const std::string setpriv = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // This trial run only lists the tests. It prints "ok" when setpriv works and the user 65534 can
  // execute this binary; otherwise the caller can skip.
  if (runCommand(setpriv + shellQuoted(self) + " --gtest_list_tests >/dev/null 2>&1 && echo ok").output != "ok\n") {
    return Rerun::impossible;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  CommandResult rerun = runCommand("VOLMIRA_UNPRIVILEGED_RERUN=1 " + setpriv + shellQuoted(self) +
                                   " --gtest_filter=" + shellQuoted(filter) + " 2>&1");
  EXPECT_EQ(rerun.status, 0) << rerun.output;
  // Exit status 0 is not enough: GoogleTest also returns it when the filter matches nothing or the
  // test was skipped. The summary line proves that one test passed.
  EXPECT_NE(rerun.output.find("[  PASSED  ] 1 test"), std::string::npos) << rerun.output;
  return Rerun::done;
}

std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path());
  return paths;
}

std::vector<std::string> namesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries) names.emplace_back(entry.name());
  return names;
}

void runEventLoopFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    // processEvents returns at once when nothing is pending, so the short sleep below keeps the
    // loop from spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

}  // namespace volmira::testing
