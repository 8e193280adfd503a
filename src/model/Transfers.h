#pragma once
// Cut, copy and paste between editable Library folders, and moves to a chosen folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"

namespace volmira {

class FileBatch;
class OperationJournal;

// What a transfer's worker hands back.
struct TransferOutcome {
  OperationList records;
  size_t succeeded = 0;
  size_t failed = 0;                   // failed or skipped
  size_t unrecordable = 0;             // of the failed: paths that cannot be recorded for Undo
  size_t incomplete = 0;               // moved whole, but the original could not be removed completely
  std::optional<std::string> stopped;  // why the batch stopped early
  // Of the failed: items whose copy changed while it was made (nothing removed).
  std::vector<std::string> unfinished;
};

class Transfers : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The one ticked folder, else the shown one, when editable; else none.
  std::optional<std::string> pasteDestination() const;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void editCommand(const QString& command);
  void copyItems(const EntryList& items, bool cut);
  void paste();
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move);
  void moveItems(const EntryList& items);
  void executeTransfer(const FileTransfer& confirmed);

 private:
  // Off the main thread: every source in order, until a journal line fails.
  static TransferOutcome transferOnWorker(const FileTransfer& transfer, OperationJournal& journal, FileBatch& batch);
  // Back on the main thread: records, notice, rescan.
  void finishTransfer(const TransferOutcome& outcome, bool move);

  // Whether the files on the clipboard were cut here, and the clipboard's
  // change count then: a paste moves only while nothing else was copied since.
  bool clipboardMove_ = false;
  int64_t clipboardChange_ = -1;
};

}  // namespace volmira
