/*
 * Lets tests treat the model's background work as plain steps: a helper starts the work, waits for
 * it and throws if it does not finish in time. Building the scanned model comes first, since
 * looking up entries needs its tree and trashing needs those entries. The free functions below
 * work without the model, on files, folder listings, the trash-list command and made-up operation
 * records.
 */
#include "FilesTest.h"

#include "model/MainThread.h"
#include "model/TrashOperations.h"

#include <QThread>
#include <QThreadPool>

#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace volmira::testing {

BrowserModel& FilesTest::scannedModel() {
  BrowserModel& model = fixture.makeModel();
  if (!fixture.scanAndWait()) throw std::runtime_error("the first scan did not finish");
  // Connected after the first scan, so that one is not counted. The signal reports a change either
  // way, and the test of scanning() keeps only the starts.
  QObject::connect(&model, &BrowserModel::scanningChanged, &model, [this, &model] {
    if (model.scanning()) ++scansStarted;
  });
  return model;
}

void FilesTest::rescan() {
  if (!fixture.scanAndWait()) throw std::runtime_error("the scan did not finish");
}

Entry FilesTest::at(const std::string& path) {
  const EntryList& trail = fixture.model().trail();
  if (trail.empty()) throw std::runtime_error("no tree");
  // The search begins at the first entry of the trail, the root, so the result does not depend on
  // the folder being browsed.
  if (std::optional<Entry> found = findEntry(trail.front(), path)) return *found;
  throw std::runtime_error("not in the tree: " + path);
}

void FilesTest::resetNotice() {
  fixture.model().setNotice(QString());
  fixture.model().setShowNotice(false);
}

void FilesTest::settle() {
  // The order matters: the scan follows the operation, so checking the scan flag first could find
  // it still down and return too early.
  if (!fixture.waitWhileBusy()) throw std::runtime_error("the file operation did not finish");
  if (!fixture.waitUntil([&] { return !fixture.model().scanning(); }))
    throw std::runtime_error("the scan after the operation did not finish");
}

void FilesTest::trashThroughModel(const std::vector<std::string>& paths) {
  EntryList items;
  // All paths are looked up before anything moves, so a missing one throws while the files are
  // still in place.
  for (const std::string& path : paths) items.push_back(at(path));
  fixture.model().trashOperations().trashItems(items);
  settle();
  // The user reads the Trash's notice and dismisses it.
  fixture.model().dismissNotice();
}

void replaceWithNewFile(const std::string& path, const std::string& content) {
  // The temporary file sits in the same folder, so the rename stays on one file system and
  // replaces the old object in one step.
  const std::string temporary = path + ".replacement";
  writeFile(temporary, content);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("rename failed: " + path);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as an empty one.
  if (!dir) return names;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, so sorting is what lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::vector<std::string>> trashListOriginals() {
  // No value means the tool is absent, while an empty list means that the tool ran and printed no
  // items.
  if (runCommand("command -v trash-list >/dev/null 2>&1 && echo yes").output != "yes\n") return std::nullopt;
  CommandResult listed = runCommand("trash-list 2>/dev/null");
  std::vector<std::string> originals;
  std::istringstream lines(listed.output);
  std::string line;
  // "2024-05-01 10:00:00 /original/path"
  while (std::getline(lines, line)) {
    size_t date = line.find(' ');
    // Only the first two spaces separate fields. In "2024-05-01 10:00:00 /a b" they are at 10 and
    // 19, so the path is taken from 20 and keeps its own space.
    size_t time = date == std::string::npos ? date : line.find(' ', date + 1);
    if (time != std::string::npos) originals.push_back(line.substr(time + 1));
  }
  return originals;
}

OperationList seededMoves(size_t count, const std::string& folder) {
  OperationList records;
  for (size_t i = 0; i < count; ++i) {
    OperationRecord record = OperationRecord::make(OperationRecord::Kind::move, folder + "/seeded-" + std::to_string(i),
                                                   folder + "/moved-" + std::to_string(i), std::nullopt, std::nullopt);
    // The dates run 1000, 999, 998 and so on, which makes the first record the newest.
    record.date = 1000.0 - static_cast<double>(i);
    records.push_back(record);
  }
  return records;
}

}  // namespace volmira::testing
