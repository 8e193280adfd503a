#pragma once
// Move to Trash after a review, and restoring recorded moves.
#include <QString>

#include <optional>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"

namespace volmira {

class TrashOperations : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void reviewSelection();
  void trash(const Entry& reviewed);
  void trashItems(const EntryList& items);
  void addOperations(const OperationList& records);
  void undo(const OperationRecord& reviewed);

 private:
  // Why `items` may not go to the Trash, as the notice; nothing when they may.
  std::optional<QString> refusal(const EntryList& items);
  // Why `record` cannot be restored now, as the notice; nothing when it can.
  // `current` receives the identity of the item at the destination.
  std::optional<QString> restoreRefusal(const OperationRecord& record, std::optional<FileIdentity>& current) const;
};

}  // namespace volmira
