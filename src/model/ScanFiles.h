#pragma once
// Scans kept as files: exporting the shown scan, opening one made elsewhere
// (read only, beside the live scan, which "Back to This Mac" shows again), and
// the folders every scan leaves out.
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

class ScanFiles : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void chooseScanFile();
  void open(const std::string& path);
  void openNow(const std::string& path);
  void backToThisMac();
  void exportScan(const std::string& path);
  void chooseLeftOutFolder();
  void leaveOut(const std::string& path);
  void removeLeftOut(const std::string& path);

  // An opened scan is shown in place of the live one.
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
