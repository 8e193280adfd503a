#pragma once
// Shared pieces of the fault tests: a model that has scanned its fixture home,
// a way to hold the model's next background step, a small tmpfs, and a
// fingerprint of a tree to prove that nothing in it changed.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "PoolBlocker.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace volmira::testing {

// A tmpfs of `kilobytes` mounted on `folder` (created when missing) for the
// scope; mounted() is false when this process may not mount (then the test skips).
class ScopedTmpfs {
 public:
  ScopedTmpfs(std::string folder, int kilobytes);
  ~ScopedTmpfs();
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Remounts read-only; false on failure.
  bool makeReadOnly();

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// Every item below `path` (and `path` itself) with its type, mode and content
// or link target, in name order: equal fingerprints mean an unchanged tree.
std::string treeFingerprint(const std::string& path);

// Every name in `folder`, sorted; empty when it cannot be listed.
std::vector<std::string> namesIn(const std::string& folder);

// Writes a file of `size` bytes of `fill` at `path`, creating parents.
void writeSizedFile(const std::string& path, size_t size, char fill = 'x');

class FaultTest : public ::testing::Test {
 protected:
  std::string caches() const { return fixture.library() + "/Caches"; }
  std::string appSupport() const { return fixture.library() + "/Application Support"; }
  std::string sharedLibrary() const { return fixture.systemRoot() + "/Library"; }
  std::string trashFiles() const { return fixture.xdgDataHome() + "/Trash/files"; }

  BrowserModel& scannedModel();
  void rescan();
  // The entry with `path` in the current tree; fails the test when missing.
  std::optional<Entry> find(const std::string& path);
  Entry at(const std::string& path);
  void resetNotice();
  // Waits for the file operation, then for the scan it starts.
  void settle();

  ModelFixture fixture;
};

}  // namespace volmira::testing
