// Move to Trash after a review, restoring recorded moves, and the journal of the file operations.
#include "model/TrashOperations.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "analysis/FreeSpace.h"
#include "model/FileBatch.h"
#include "model/MainThread.h"
#include "model/ModelInternals.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/TrashLocations.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {

namespace {

// Puts the journal's records that `operations` lacks in front of it, newest
// first, capped like every addition. True when anything was added.
bool mergeJournal(OperationList& operations, const std::vector<OperationRecord>& journaled) {
  std::set<std::string> known;
  for (const OperationRecord& record : operations) known.insert(record.id.text());
  OperationList added;
  for (auto record = journaled.rbegin(); record != journaled.rend(); ++record)
    if (known.insert(record->id.text()).second) added.push_back(*record);
  if (added.empty()) return false;
  added.insert(added.end(), operations.begin(), operations.end());
  if (added.size() > kMaximumOperations) added.resize(kMaximumOperations);
  operations = std::move(added);
  return true;
}

}  // namespace

void TrashOperations::reviewSelection() {
  if (!model_.idle()) return;
  EntryList items = model_.cleanupItems();
  if (items.size() == 1) model_.setPending(items.front());
  else if (items.size() >= 2) model_.setShowCleanupPreview(true);
}

void TrashOperations::trash(const Entry& reviewed) {
  // The review sheet passes `pending` itself, which the next line clears.
  const Entry entry = reviewed;
  model_.setPending(std::nullopt);
  if (!removalReview(entry).allowed()) return;
  trashItems({entry});
}

void TrashOperations::addOperations(const OperationList& records) {
  OperationList next = records;
  next.insert(next.end(), model_.operations().begin(), model_.operations().end());
  if (next.size() > kMaximumOperations) next.resize(kMaximumOperations);
  ModelInternals::setOperations(model_, std::move(next));
  model_.saveState();
}

void TrashOperations::trashItems(const EntryList& items) {
  if (!model_.idle()) return;
  const bool anyRefused =
      std::any_of(items.begin(), items.end(), [](const Entry& item) { return !removalReview(item).allowed(); });
  if (items.empty() || anyRefused) {
    model_.notify(QStringLiteral("Selection includes protected items. Remove them from the selection first."));
    return;
  }
  // Undo needs the exact original path, and the state file keeps only valid UTF-8.
  const bool anyUnrecordable =
      std::any_of(items.begin(), items.end(), [](const Entry& item) { return !storableText(item.path()); });
  if (anyUnrecordable) {
    model_.notify(QStringLiteral("Some selected items have paths that Volmira cannot record for Undo. "
                          "Remove them from the selection first."));
    return;
  }
  if (!model_.leavesDuplicateCopies(items)) {
    model_.setPending(std::nullopt);
    model_.notify(QStringLiteral("Leave at least one copy outside the items moving to Trash."));
    return;
  }
  ModelInternals::setBusy(model_, true);
  model_.setShowCleanupPreview(false);

  auto sizes = std::make_shared<std::map<std::string, int64_t>>();
  std::vector<std::string> paths;
  std::vector<FileIdentity> identities;
  for (const Entry& item : items) {
    const std::string path = item.path();
    sizes->emplace(path, item.bytes());
    std::optional<FileIdentity> recorded = item.identity();
    if (!recorded || FileIdentity::at(path) != recorded) continue;  // no longer the scanned object
    if (!editable(path, CategoryFolder::excluded)) continue;
    paths.push_back(path);
    identities.push_back(*recorded);
  }
  const std::optional<int64_t> freeBefore = volumeFreeBytes();
  if (paths.empty()) {
    ModelInternals::setBusy(model_, false);
    model_.notify(QStringLiteral("The selected items changed before Trash could be opened."));
    return;
  }

  QPointer<BrowserModel> model(&model_);
  const EntryList requested = items;
  auto completion = [model, requested, freeBefore](platform::TrashResult result, OperationList records,
                                                   size_t unrecorded) {
    postToModel(model, [requested, freeBefore, result = std::move(result), records = std::move(records),
                        unrecorded](BrowserModel& m) {
      ModelInternals::setBusy(m, false);
      if (!records.empty()) m.addOperations(records);
      if (!result.moved.empty()) ModelInternals::history(m).addCleanupReport(requested, result.moved, freeBefore);
      m.clearSelection();
      const size_t moved = result.moved.size();
      QString notice;
      if (result.error) {
        notice = QStringLiteral("Some items could not be moved to Trash. ") + QString::fromStdString(result.error->text);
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
  std::shared_ptr<platform::TrashService> service = model_.services().trash;
  std::shared_ptr<OperationJournal> journal = this->journal();
  std::shared_ptr<FileBatch> batch = beginFileBatch();
  runUserInitiated([service, paths, identities, sizes, journal, batch, completion] {
    platform::TrashResult total;
    OperationList records;
    size_t unrecorded = 0;
    if (batch->begin()) {
      for (size_t i = 0; i < paths.size() && !batch->stopRequested(); ++i) {
        if (FileIdentity::at(paths[i]) != identities[i] || !editable(paths[i], CategoryFolder::excluded)) continue;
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

void TrashOperations::undo(const OperationRecord& reviewed) {
  // The review sheet passes `undoPending` itself, which the next line clears.
  const OperationRecord record = reviewed;
  model_.setUndoPending(std::nullopt);
  if (!model_.idle()) return;
  const bool known = std::any_of(model_.operations().begin(), model_.operations().end(),
                                 [&](const OperationRecord& r) { return r.id == record.id; });
  if (!known) return;
  const std::string original = record.original;
  const std::string destination = record.destination;
  if (!editable(original, CategoryFolder::excluded) || FileIdentity::at(original)) {
    model_.notify(QStringLiteral("The original location is protected or already contains an item with that name."));
    return;
  }
  std::optional<FileIdentity> current = FileIdentity::at(destination);
  if (!current || !platform::fileExists(platform::parentPath(original))) {
    model_.notify(QStringLiteral("The item or its original folder is no longer available."));
    return;
  }
  // A record is only restored from where Volmira puts items: a Trash for a
  // Trash record, an editable Library folder for a move.
  const bool fromTrash = record.kind == OperationRecord::Kind::trash;
  const auto trustedPlace = [fromTrash](const std::string& path) {
    return fromTrash ? platform::isInKnownTrash(path) : editable(path, CategoryFolder::excluded);
  };
  if ((record.destinationIdentity && *record.destinationIdentity != *current) || !trustedPlace(destination)) {
    model_.notify(QStringLiteral("The item at the recorded location has changed. Volmira could not restore it."));
    return;
  }
  ModelInternals::setBusy(model_, true);
  QPointer<BrowserModel> model(&model_);
  std::shared_ptr<platform::TrashService> trash = model_.services().trash;
  const Uuid id = record.id;
  const FileIdentity expected = *current;
  runUserInitiated([model, trash, fromTrash, trustedPlace, id, original, destination, expected] {
    std::optional<std::string> reason;
    if (FileIdentity::at(destination) != expected || !trustedPlace(destination)) {
      reason = "The item changed before restore.";
    } else if (!editable(original, CategoryFolder::excluded) || FileIdentity::at(original)) {
      reason = "The original location changed before restore.";
    } else if (fromTrash && trash) {
      // Restoring out of the Trash also forgets the item's Trash metadata.
      if (platform::FileResult error = trash->restore(destination, original)) reason = std::move(error->text);
    } else if (platform::FileResult error = platform::moveItem(destination, original)) {
      reason = std::move(error->text);
    }
    postToModel(model, [id, reason](BrowserModel& m) {
      ModelInternals::setBusy(m, false);
      if (reason) {
        m.notify(QStringLiteral("Could not restore the item. ") + QString::fromStdString(*reason));
        return;
      }
      OperationList kept;
      for (const OperationRecord& r : m.operations())
        if (r.id != id) kept.push_back(r);
      ModelInternals::setOperations(m, std::move(kept));
      m.saveState();
      m.notify(QStringLiteral("Item restored to its original location."));
      m.scan(false);
    });
  });
}

// The journal of the file operations and the worker they run on.

const std::shared_ptr<OperationJournal>& TrashOperations::journal() {
  if (!journal_) journal_ = std::make_shared<OperationJournal>(stateFolderPath());
  return journal_;
}

std::shared_ptr<FileBatch> TrashOperations::beginFileBatch() {
  fileBatch_ = std::make_shared<FileBatch>();
  return fileBatch_;
}

void TrashOperations::foldJournal() {
  OperationJournal::Contents contents = journal()->read();
  bool changed = !contents.staging.empty();
  // A temporary copy of a killed transfer: ours only by its exact name, in a
  // folder that may be edited; removeLeftoverCopy checks owner and links.
  for (const std::string& path : contents.staging) {
    const std::string folder = platform::parentPath(path);
    if (platform::isTemporaryCopyName(platform::lastPathComponent(path)) && editable(folder, CategoryFolder::included))
      platform::removeLeftoverCopy(path);
  }
  // A Trash killed between its two steps: the item either reached the Trash
  // without its record being written, or only its metadata did.
  for (const OperationJournal::Contents::Trashing& intent : contents.trashing) {
    const platform::InterruptedTrash left = platform::settleInterruptedTrash(intent.info, intent.text);
    changed = true;
    if (!left.item) continue;
    const auto recorded = [&](const OperationRecord& record) { return record.destination == *left.item; };
    const OperationList& operations = model_.operations();
    if (FileIdentity::at(intent.original) || std::any_of(operations.begin(), operations.end(), recorded) ||
        std::any_of(contents.records.begin(), contents.records.end(), recorded))
      continue;
    contents.records.push_back(OperationRecord::make(OperationRecord::Kind::trash, intent.original, *left.item,
                                                     intent.bytes, FileIdentity::at(*left.item)));
  }
  OperationList operations = model_.operations();
  if (mergeJournal(operations, contents.records)) {
    ModelInternals::setOperations(model_, std::move(operations));
    changed = true;
  }
  if (changed) model_.saveState();
}

void TrashOperations::finishFileBatch() {
  if (!fileBatch_) return;
  fileBatch_->stopAndWait(std::chrono::seconds(20));
  fileBatch_.reset();
  // The worker's results can no longer reach this model; its records are in the journal.
  OperationJournal::Contents contents = journal()->read();
  OperationList operations = model_.operations();
  if (!mergeJournal(operations, contents.records)) return;
  SavedState state = ModelInternals::history(model_).savedState();
  state.operations = std::move(operations);
  if (!saveSavedState(state)) {
    journal()->absorbed(contents.records);
    journal()->compact();
  }
}

}  // namespace volmira
