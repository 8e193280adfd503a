#pragma once
// Move to Trash after a review, restoring recorded moves, and the journal that
// every file operation (Trash or transfer) writes while its worker runs.
#include <memory>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"

namespace volmira {

class FileBatch;
class OperationJournal;

class TrashOperations : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void reviewSelection();
  void trash(const Entry& reviewed);
  void trashItems(const EntryList& items);
  void addOperations(const OperationList& records);
  void undo(const OperationRecord& reviewed);

  // The journal of the file operations beside the state file, made on first use.
  const std::shared_ptr<OperationJournal>& journal();
  // Starts tracking a file operation's worker (see FileBatch).
  std::shared_ptr<FileBatch> beginFileBatch();
  // Adds the journal's records that the state lacks, removes temporary
  // copies of killed transfers, and saves when anything changed.
  void foldJournal();
  // At the model's destruction: stops the running file operation, waits for it and saves its records.
  void finishFileBatch();

 private:
  std::shared_ptr<OperationJournal> journal_;
  std::shared_ptr<FileBatch> fileBatch_;
};

}  // namespace volmira
