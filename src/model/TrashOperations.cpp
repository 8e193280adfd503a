// Move to Trash after a review, and restoring recorded moves.
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <map>

#include "analysis/FreeSpace.h"
#include "model/BrowserModel.h"
#include "model/FileBatch.h"
#include "model/MainThread.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/TrashLocations.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"

namespace volmira {

void BrowserModel::reviewSelection() {
  assertMainThread();
  if (busy_ || scanning_) return;
  EntryList items = cleanupItems();
  if (items.size() == 1) setPending(items.front());
  else if (items.size() >= 2) setShowCleanupPreview(true);
}

void BrowserModel::trash(const Entry& reviewed) {
  assertMainThread();
  // The review sheet passes `pending` itself, which the next line clears.
  const Entry entry = reviewed;
  setPending(std::nullopt);
  if (!removalReview(entry).allowed()) return;
  trashItems({entry});
}

void BrowserModel::addOperations(const OperationList& records) {
  assertMainThread();
  OperationList next = records;
  next.insert(next.end(), operations_.begin(), operations_.end());
  if (next.size() > kMaximumOperations) next.resize(kMaximumOperations);
  setOperations(std::move(next));
  saveState();
}

void BrowserModel::trashItems(const EntryList& items) {
  assertMainThread();
  if (busy_ || scanning_) return;
  const bool anyRefused =
      std::any_of(items.begin(), items.end(), [](const Entry& item) { return !removalReview(item).allowed(); });
  if (items.empty() || anyRefused) {
    notify(QStringLiteral("Selection includes protected items. Remove them from the selection first."));
    return;
  }
  // Undo needs the exact original path, and the state file keeps only valid UTF-8.
  const bool anyUnrecordable =
      std::any_of(items.begin(), items.end(), [](const Entry& item) { return !storableText(item.path()); });
  if (anyUnrecordable) {
    notify(QStringLiteral("Some selected items have paths that Volmira cannot record for Undo. "
                          "Remove them from the selection first."));
    return;
  }
  if (!leavesDuplicateCopies(items)) {
    setPending(std::nullopt);
    notify(QStringLiteral("Leave at least one copy outside the items moving to Trash."));
    return;
  }
  setBusy(true);
  setShowCleanupPreview(false);

  auto sizes = std::make_shared<std::map<std::string, int64_t>>();
  std::vector<std::string> paths;
  std::vector<FileIdentity> identities;
  for (const Entry& item : items) {
    const std::string path = item.path();
    sizes->emplace(path, item.bytes());
    std::optional<FileIdentity> recorded = item.identity();
    if (!recorded || FileIdentity::at(path) != recorded) continue;  // no longer the scanned object
    if (!editable(path, false)) continue;
    paths.push_back(path);
    identities.push_back(*recorded);
  }
  const std::optional<int64_t> freeBefore = volumeFreeBytes();
  if (paths.empty()) {
    setBusy(false);
    notify(QStringLiteral("The selected items changed before Trash could be opened."));
    return;
  }

  QPointer<BrowserModel> model(this);
  const EntryList requested = items;
  auto completion = [model, requested, freeBefore](platform::TrashResult result, OperationList records,
                                                   size_t unrecorded) {
    postToModel(model, [requested, freeBefore, result = std::move(result), records = std::move(records),
                        unrecorded](BrowserModel& m) {
      m.setBusy(false);
      if (!records.empty()) m.addOperations(records);
      if (!result.moved.empty()) m.addCleanupReport(requested, result.moved, freeBefore);
      m.clearSelection();
      const size_t moved = result.moved.size();
      QString notice;
      if (result.error) {
        notice = QStringLiteral("Some items could not be moved to Trash. ") + QString::fromStdString(*result.error);
      } else if (moved == requested.size()) {
        notice = QStringLiteral("Moved %1 items to Trash. Restore them from Undo if needed.").arg(moved);
      } else {
        notice = QStringLiteral("Moved %1 of %2 items to Trash. Some items were unavailable.")
                     .arg(moved)
                     .arg(requested.size());
      }
      if (unrecorded > 0) {
        notice += QStringLiteral(" Undo cannot restore %1 of them because their paths cannot be recorded exactly; "
                                 "restore them from the Trash instead.")
                      .arg(unrecorded);
      }
      m.notify(notice);
      m.scan(false);
    });
  };
  // The Linux Trash works synchronously; keep it off the main thread. The
  // worker may start much later, so each item is checked again right before it
  // moves: an item replaced meanwhile, or whose folder became a link to some
  // other place, is left where it is and counted as unavailable. Items go one
  // at a time, and each one's record is in the journal before the next moves,
  // so a crash or quit half-way leaves a record for every item in the Trash.
  std::shared_ptr<platform::TrashService> service = services_.trash;
  std::shared_ptr<OperationJournal> journal = this->journal();
  std::shared_ptr<FileBatch> batch = beginFileBatch();
  runUserInitiated([service, paths, identities, sizes, journal, batch, completion] {
    platform::TrashResult total;
    OperationList records;
    size_t unrecorded = 0;
    if (batch->begin()) {
      for (size_t i = 0; i < paths.size() && !batch->stopRequested(); ++i) {
        if (FileIdentity::at(paths[i]) != identities[i] || !editable(paths[i], false)) continue;
        const auto scanned = sizes->find(paths[i]);
        const int64_t bytes = scanned == sizes->end() ? 0 : scanned->second;
        const auto note = [&](const std::string& original, const std::string& info, const std::string& text) {
          journal->recordTrashing(original, bytes, info, text);
          return true;
        };
        auto done = std::make_shared<std::promise<platform::TrashResult>>();
        std::future<platform::TrashResult> outcome = done->get_future();
        service->moveToTrashNoting({paths[i]}, note,
                                   [done](platform::TrashResult result) { done->set_value(std::move(result)); });
        platform::TrashResult result = outcome.get();
        for (const auto& [original, destination] : result.moved) {
          total.moved.emplace_back(original, destination);
          // Already in the Trash, but a record that cannot be saved exactly
          // would restore to the wrong place; the desktop's Trash still can.
          if (!storableText(original) || !storableText(destination)) {
            ++unrecorded;
            continue;
          }
          auto size = sizes->find(original);
          records.push_back(OperationRecord::make(OperationRecord::Kind::trash, original, destination,
                                                  size == sizes->end() ? 0 : size->second,
                                                  FileIdentity::at(destination)));
          journal->recordMove(records.back());
        }
        journal->finishTrashing(paths[i]);
        if (result.error && !total.error) total.error = std::move(result.error);
      }
    }
    batch->finish();
    completion(std::move(total), std::move(records), unrecorded);
  });
}

void BrowserModel::undo(const OperationRecord& reviewed) {
  assertMainThread();
  // The review sheet passes `undoPending` itself, which the next line clears.
  const OperationRecord record = reviewed;
  setUndoPending(std::nullopt);
  if (busy_ || scanning_) return;
  const bool known = std::any_of(operations_.begin(), operations_.end(),
                                 [&](const OperationRecord& r) { return r.id == record.id; });
  if (!known) return;
  const std::string original = record.original;
  const std::string destination = record.destination;
  if (!editable(original, false) || FileIdentity::at(original)) {
    notify(QStringLiteral("The original location is protected or already contains an item with that name."));
    return;
  }
  std::optional<FileIdentity> current = FileIdentity::at(destination);
  if (!current || !platform::fileExists(platform::parentPath(original))) {
    notify(QStringLiteral("The item or its original folder is no longer available."));
    return;
  }
  // A record is only restored from where Volmira puts items: a Trash for a
  // Trash record, an editable Library folder for a move.
  const bool fromTrash = record.kind == OperationRecord::Kind::trash;
  const auto trustedPlace = [fromTrash](const std::string& path) {
    return fromTrash ? platform::isInKnownTrash(path) : editable(path, false);
  };
  if ((record.destinationIdentity && *record.destinationIdentity != *current) || !trustedPlace(destination)) {
    notify(QStringLiteral("The item at the recorded location has changed. Volmira could not restore it."));
    return;
  }
  setBusy(true);
  QPointer<BrowserModel> model(this);
  std::shared_ptr<platform::TrashService> trash = services_.trash;
  const Uuid id = record.id;
  const FileIdentity expected = *current;
  runUserInitiated([model, trash, fromTrash, trustedPlace, id, original, destination, expected] {
    std::optional<std::string> reason;
    if (FileIdentity::at(destination) != expected || !trustedPlace(destination)) {
      reason = "The item changed before restore.";
    } else if (!editable(original, false) || FileIdentity::at(original)) {
      reason = "The original location changed before restore.";
    } else {
      // Restoring out of the Trash also forgets the item's Trash metadata.
      reason = fromTrash && trash ? trash->restore(destination, original) : platform::moveItem(destination, original);
    }
    postToModel(model, [id, reason](BrowserModel& m) {
      m.setBusy(false);
      if (reason) {
        m.notify(QStringLiteral("Could not restore the item. ") + QString::fromStdString(*reason));
        return;
      }
      OperationList kept;
      for (const OperationRecord& r : m.operations_)
        if (r.id != id) kept.push_back(r);
      m.setOperations(std::move(kept));
      m.saveState();
      m.notify(QStringLiteral("Item restored to its original location."));
      m.scan(false);
    });
  });
}

}  // namespace volmira
