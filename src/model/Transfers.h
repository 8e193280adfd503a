#pragma once
// Cut, copy and paste between editable Library folders, and moves to a chosen folder.
// Contracts as ModelFamily.h describes them; while an opened scan is shown, each
// operation that changes files or the pasteboard refuses with a notice (readOnly).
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

class Transfers : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Where a paste would go: the one ticked folder, else the shown one, when editable; else none.
  std::optional<std::string> pasteDestination() const;

  // A text field with focus takes the command; else "cut"/"copy" the cleanup items or "paste".
  void editCommand(const QString& command);
  // Refuses (notice) items without a real path, or protected ones when cutting; writes the pasteboard and status.
  void copyItems(const EntryList& items, bool cut);
  // Needs a paste destination and files on the pasteboard (else a notice); prepareTransfer, moving what was cut here.
  Q_INVOKABLE void paste();
  // Needs idle(); checks each source and the destination, a notice on the first refusal; sets transfer (the sheet).
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move);
  // Needs idle(); refuses protected items; asks for a destination folder, then prepareTransfer(…, true).
  void moveItems(const EntryList& items);
  // Clears transfer; needs idle(). Busy while a worker copies or moves, each item once its journal line is on disk
  // (a line that cannot be written stops the batch there); its end records moves (saved), no ticks, a notice, a scan.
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
