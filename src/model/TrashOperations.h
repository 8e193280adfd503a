#pragma once
// Move to Trash after a review, and restoring recorded moves.
// Contracts as ModelFamily.h describes them; while an opened scan is shown, each
// operation that changes files refuses with a notice (readOnly).
#include <QString>

#include <optional>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"

namespace volmira {

class TrashOperations : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Needs idle(): one cleanup item becomes pending (the review sheet), several show the cleanup preview.
  Q_INVOKABLE void reviewSelection();
  // Clears pending; an item the review refuses stays; else trashItems({reviewed}).
  void trash(const Entry& reviewed);
  // Needs idle(); refuses the whole list with a notice (protected, path not recordable, last copy of a duplicate).
  // Busy while a worker moves each item once its journal line is on disk (a line that cannot be written stops the
  // batch there); its end records operations (saved), a cleanup report, no ticks, a notice, a scan.
  void trashItems(const EntryList& items);
  // Any time: puts the records in front of operations (capped) and saves.
  void addOperations(const OperationList& records);
  // Clears undoPending; needs idle() and a known record; checks with a notice, then busy while a worker journals
  // the restore and moves the item back; its end drops the record (saved), notifies and starts a scan.
  void undo(const OperationRecord& reviewed);

 private:
  // Why `items` may not go to the Trash, as the notice; nothing when they may.
  std::optional<QString> refusal(const EntryList& items);
  // Why `record` cannot be restored now, as the notice; nothing when it can.
  // `current` receives the identity of the item at the destination.
  std::optional<QString> restoreRefusal(const OperationRecord& record, std::optional<FileIdentity>& current) const;
};

}  // namespace volmira
