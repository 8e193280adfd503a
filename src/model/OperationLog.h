#pragma once
// The operations journal and the one file operation (Trash or transfer) that
// may be running. The Trash, the transfers and the history share it through
// the model; it knows none of them.
#include <memory>
#include <optional>
#include <string>

#include "model/ModelTypes.h"
#include "platform/FileError.h"

namespace volmira {

// Why a journal line could not be written, to follow "because": the way out
// when the history folder is a link the link rule does not follow, else the
// system's reason.
std::string journalFailureReason(const platform::FileError& error);

class FileBatch;
class OperationJournal;

class OperationLog {
 public:
  // The journal beside the state file, made on first use.
  const std::shared_ptr<OperationJournal>& journal();
  // Starts tracking a file operation's worker (see FileBatch).
  std::shared_ptr<FileBatch> beginBatch();

  // At start, only while this process holds the state folder's lock (else
  // nothing), and only from journal lines whose writer has ended: settles
  // what killed operations left (temporary copies removed,
  // removal folders put back, a Trash cut between its steps completed or
  // tidied up), drops the records whose restore went through, and adds the
  // journal's records that `operations` lacks: only those whose item is still
  // where the record says, and of the Trash only entries Volmira made. True
  // when `operations` or the disk changed, so that the caller saves.
  bool fold(OperationList& operations);
  // A save of exactly `operations` succeeded.
  void saved(const OperationList& operations);
  // At the model's destruction: stops the running file operation and waits
  // for it; `operations` with what the journal holds for it, when that differs.
  std::optional<OperationList> finishBatch(const OperationList& operations);

 private:
  bool merge(OperationList& operations, bool settleLeftovers);

  std::shared_ptr<OperationJournal> journal_;
  std::shared_ptr<FileBatch> batch_;
};

}  // namespace volmira
