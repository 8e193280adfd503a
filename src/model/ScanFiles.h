#pragma once
// Scans kept as files: exporting the shown scan, opening one made elsewhere
// (read only, beside the live scan, which "Back to This Mac" shows again), and
// the folders every scan leaves out.
// Contracts as ModelFamily.h describes them.
#include <QString>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "scan/DiskScanner.h"
#include "store/ScanFile.h"

namespace volmira {

class ScanFiles : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Any time: asks the chooser for a scan file; the chosen file goes to open().
  Q_INVOKABLE void chooseScanFile();
  // Refused while busy; stops a running scan. A worker reads the file; a refused file: a notice only. Else keeps
  // the live scan aside and publishes the opened tree read only (openedScan, readOnly, no suggestions, no
  // duplicates, its unreadable folders in unreadablePaths and denied), page browse.
  void open(const std::string& path);
  // The same, reading the file on the main thread: for a file named at launch, shown in the first window.
  void openNow(const std::string& path);
  // Any time: an opened scan gives way to the live one (its trail root, unreadablePaths, denied); without a live
  // scan, no tree and a scan.
  Q_INVOKABLE void backToThisMac();
  // Needs a tree: a worker writes the shown scan to `path` (a new file renamed into place); status says how many
  // entries, a failure is a notice.
  void exportScan(const std::string& path);
  // Any time: asks the folder chooser; the chosen folder goes to leaveOut().
  Q_INVOKABLE void chooseLeftOutFolder();
  // Any time: adds the folder to leftOutFolders (sorted) and the preferences; the next scan skips it.
  void leaveOut(const std::string& path);
  // Any time: drops the folder from leftOutFolders and the preferences.
  void removeLeftOut(const std::string& path);

  // An opened scan is shown in place of the live one (the model's readOnly).
  bool showingFile() const { return live_.has_value(); }
  // When the last live scan ran and what it left out, for an export of it.
  void setLastScan(int64_t timestamp, std::vector<DiskScanner::LeftOut> leftOut) {
    lastScanTimestamp_ = timestamp;
    lastLeftOut_ = std::move(leftOut);
  }

 private:
  // The live scan's view, kept while an opened scan is shown.
  struct Live {
    EntryList trail;
    StringList unreadablePaths;
    qint64 denied = 0;
    std::shared_ptr<const FreeableFigures> freeable;  // as far as the sharing check got
  };
  // Shows what reading a file gave, on the main thread.
  void show(std::variant<OpenedScan, ScanFileRefusal>& result);

  std::optional<Live> live_;
  std::vector<DiskScanner::LeftOut> lastLeftOut_;
  int64_t lastScanTimestamp_ = 0;  // Unix seconds
  int64_t openedTimestamp_ = 0;
  uint64_t opening_ = 0;  // drops the result of an older open
};

}  // namespace volmira
