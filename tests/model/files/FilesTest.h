#pragma once
// Shared set-up of the file-operation tests: a model on a fixture home that has
// scanned it, and small helpers around the real Trash and the file system.
#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "PoolBlocker.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace volmira::testing {

class FilesTest : public ::testing::Test {
 protected:
  std::string caches() const { return fixture.library() + "/Caches"; }
  std::string appSupport() const { return fixture.library() + "/Application Support"; }
  // The relocated shared "/Library".
  std::string sharedLibrary() const { return fixture.systemRoot() + "/Library"; }
  std::string trashFiles() const { return fixture.xdgDataHome() + "/Trash/files"; }
  std::string trashInfo() const { return fixture.xdgDataHome() + "/Trash/info"; }

  // Builds the model, scans the fixture home and from then on counts the scans
  // the model starts.
  BrowserModel& scannedModel();
  // Scans again and waits.
  void rescan();
  // The entry with `path` in the current tree; throws when it is missing.
  Entry at(const std::string& path);
  // Clears the notice so that a test can tell whether a call showed one.
  void resetNotice();
  // Waits for the file operation and then for the scan it starts.
  void settle();

  // Moves `items` to the Trash through the model and waits for the rescan.
  void trashThroughModel(const std::vector<std::string>& paths);

  ModelFixture fixture;
  int scansStarted = 0;
};

// Writes `content` under a temporary name and renames it over `path`, so the
// object at `path` is a new one (another inode) whatever was there before.
void replaceWithNewFile(const std::string& path, const std::string& content);

// Every item left in `folder` (names only), sorted.
std::vector<std::string> namesIn(const std::string& folder);

// The original paths trash-list (trash-cli) prints for the current
// XDG_DATA_HOME; nothing when trash-list is not installed.
std::optional<std::vector<std::string>> trashListOriginals();

// `count` move records with distinct paths, newest first.
OperationList seededMoves(size_t count, const std::string& folder);

}  // namespace volmira::testing
