// Move to Trash after a review, and restoring recorded moves.
#include "model/TrashOperations.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <map>

#include "analysis/FreeSpace.h"
#include "model/Duplicates.h"
#include "model/FileBatch.h"
#include "model/History.h"
#include "model/MainThread.h"
#include "model/ModelInternals.h"
#include "model/Navigation.h"
#include "model/OperationLog.h"
#include "model/ScanSession.h"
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

// The items still as scanned when the Trash was confirmed, in order.
struct TrashRequest {
  std::vector<std::string> paths;
  std::vector<FileIdentity> identities;
  std::map<std::string, int64_t> sizes;  // scanned bytes of every requested item
  int64_t bytesOf(const std::string& path) const {
    auto size = sizes.find(path);
    return size == sizes.end() ? 0 : size->second;
  }
};

struct TrashOutcome {
  platform::TrashResult result;
  OperationList records;
  size_t unrecorded = 0;  // moved, but their paths cannot be saved exactly
};

std::string journalFailure(const std::string& path, const platform::FileError& error, bool moved) {
  const std::string name(platform::lastPathComponent(path));
  return name + (moved ? ": moved, but Volmira stopped after it" : ": Volmira stopped before this item") + " because " +
         journalFailureReason(error) + ".";
}

// One item through the Trash, its intent noted in the journal before its
// metadata is created and its record right after it moved. False when a
// journal line did not reach the disk: the batch stops there.
bool trashOne(platform::TrashService& service, const std::string& path, int64_t bytes, OperationJournal& journal,
              TrashOutcome& outcome) {
  // Noted before anything moves, also for a Trash that keeps no metadata of
  // its own (and so never calls `note`).
  if (platform::FileResult written = journal.recordTrashing(path, bytes, {}, {}); !written.ok()) {
    outcome.result.error = platform::FileError{written.code(), journalFailure(path, written.error(), false)};
    return false;
  }
  platform::FileResult journalError;
  const auto note = [&](const std::string& original, const std::string& info, const std::string& text) {
    journalError = journal.recordTrashing(original, bytes, info, text);
    return journalError.ok();
  };
  auto done = std::make_shared<std::promise<platform::TrashResult>>();
  std::future<platform::TrashResult> finished = done->get_future();
  service.moveToTrashNoting({path}, note, [done](platform::TrashResult result) { done->set_value(std::move(result)); });
  platform::TrashResult result = finished.get();
  if (!journalError.ok()) {
    // Nothing moved: the Trash refuses an item whose intent was not noted.
    outcome.result.error = platform::FileError{journalError.code(), journalFailure(path, journalError.error(), false)};
    return false;
  }
  for (const auto& [original, destination] : result.moved) {
    outcome.result.moved.emplace_back(original, destination);
    // Already in the Trash, but a record that cannot be saved exactly
    // would restore to the wrong place; the desktop's Trash still can.
    if (!storableText(original) || !storableText(destination)) {
      ++outcome.unrecorded;
      journal.finishTrashing(original);
      continue;
    }
    outcome.records.push_back(OperationRecord::make(OperationRecord::Kind::trash, original, destination, bytes,
                                                    FileIdentity::at(destination)));
    if (platform::FileResult written = journal.recordMove(outcome.records.back()); !written.ok()) {
      // The intent's line stays, and the next start finds the item by it.
      outcome.result.error = platform::FileError{written.code(), journalFailure(path, written.error(), true)};
      return false;
    }
    journal.finishTrashing(original, outcome.records.back().id);
    if (original != path) journal.finishTrashing(path);
  }
  if (result.moved.empty()) journal.finishTrashing(path);
  if (!result.error.ok() && outcome.result.error.ok()) outcome.result.error = std::move(result.error);
  return true;
}

// The worker: items one at a time, each checked again right before it moves
// (the worker may start much later): one replaced meanwhile, or whose folder
// became a link to some other place, is left where it is and counted as
// unavailable. Each item's journal lines are on disk before the next moves,
// so a kill half-way leaves a record for every item in the Trash.
TrashOutcome trashOnWorker(platform::TrashService& service, const TrashRequest& request, OperationJournal& journal,
                           FileBatch& batch) {
  TrashOutcome outcome;
  if (batch.begin()) {
    for (size_t i = 0; i < request.paths.size() && !batch.stopRequested(); ++i) {
      const std::string& path = request.paths[i];
      if (FileIdentity::at(path) != request.identities[i] || !editable(path, CategoryFolder::excluded)) continue;
      if (!trashOne(service, path, request.bytesOf(path), journal, outcome)) break;
    }
  }
  batch.finish();
  return outcome;
}

// Back on the main thread: records, report, notice, rescan.
void finishTrash(BrowserModel& model, const EntryList& requested, std::optional<int64_t> freeBefore,
                 const TrashOutcome& outcome) {
  ModelInternals::setBusy(model, false);
  const platform::TrashResult& result = outcome.result;
  if (!outcome.records.empty()) model.trashOperations().addOperations(outcome.records);
  // A report stands beside records: moves that Undo cannot know of file none.
  if (!outcome.records.empty()) model.history().addCleanupReport(requested, result.moved, freeBefore);
  model.navigation().clearSelection();
  const size_t moved = result.moved.size();
  QString notice;
  if (!result.error.ok()) {
    notice =
        QStringLiteral("Some items could not be moved to Trash. ") + QString::fromStdString(result.error.error().text);
  } else if (moved == requested.size()) {
    notice = QStringLiteral("Moved %1 items to Trash. Restore them from Undo if needed.").arg(moved);
  } else {
    notice =
        QStringLiteral("Moved %1 of %2 items to Trash. Some items were unavailable.").arg(moved).arg(requested.size());
  }
  if (outcome.unrecorded > 0) {
    notice += QStringLiteral(
                  " Undo cannot restore %1 of them because their paths cannot be recorded exactly; "
                  "restore them from the Trash instead.")
                  .arg(outcome.unrecorded);
  }
  model.notify(notice);
  model.scanSession().scan(false);
}

}  // namespace

void TrashOperations::reviewSelection() {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (!model_.idle()) return;
  EntryList items = model_.navigation().cleanupItems();
  if (items.size() == 1)
    model_.setPending(items.front());
  else if (items.size() >= 2)
    model_.setShowCleanupPreview(true);
}

void TrashOperations::trash(const Entry& reviewed) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  // The review sheet passes `pending` itself, which the next line clears.
  const Entry entry = reviewed;
  model_.setPending(std::nullopt);
  if (!removalReview(entry).allowed()) return;
  trashItems({entry});
}

void TrashOperations::addOperations(const OperationList& records) {
  assertMainThread();
  OperationList next = records;
  next.insert(next.end(), model_.operations().begin(), model_.operations().end());
  if (next.size() > kMaximumOperations) next.resize(kMaximumOperations);
  ModelInternals::setOperations(model_, std::move(next));
  model_.history().saveState();
}

std::optional<QString> TrashOperations::refusal(const EntryList& items) {
  const bool anyRefused =
      std::any_of(items.begin(), items.end(), [](const Entry& item) { return !removalReview(item).allowed(); });
  if (items.empty() || anyRefused)
    return QStringLiteral("Selection includes protected items. Remove them from the selection first.");
  // Undo needs the exact original path, and the state file keeps only valid UTF-8.
  if (std::any_of(items.begin(), items.end(), [](const Entry& item) { return !storableText(item.path()); })) {
    return QStringLiteral(
        "Some selected items have paths that Volmira cannot record for Undo. "
        "Remove them from the selection first.");
  }
  if (!model_.duplicates().leavesCopies(items)) {
    model_.setPending(std::nullopt);
    return QStringLiteral("Leave at least one copy outside the items moving to Trash.");
  }
  return std::nullopt;
}

void TrashOperations::trashItems(const EntryList& items) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (!model_.idle()) return;
  if (std::optional<QString> notice = refusal(items)) {
    model_.notify(*notice);
    return;
  }
  ModelInternals::setBusy(model_, true);
  model_.setShowCleanupPreview(false);

  auto request = std::make_shared<TrashRequest>();
  for (const Entry& item : items) {
    const std::string path = item.path();
    request->sizes.emplace(path, item.bytes());
    std::optional<FileIdentity> recorded = item.identity();
    if (!recorded || FileIdentity::at(path) != recorded) continue;  // no longer the scanned object
    if (!editable(path, CategoryFolder::excluded)) continue;
    request->paths.push_back(path);
    request->identities.push_back(*recorded);
  }
  const std::optional<int64_t> freeBefore = volumeFreeBytes();
  if (request->paths.empty()) {
    ModelInternals::setBusy(model_, false);
    model_.notify(QStringLiteral("The selected items changed before Trash could be opened."));
    return;
  }

  // The Linux Trash works synchronously; keep it off the main thread.
  QPointer<BrowserModel> model(&model_);
  std::shared_ptr<platform::TrashService> service = model_.services().trash;
  OperationLog& log = ModelInternals::operationLog(model_);
  std::shared_ptr<OperationJournal> journal = log.journal();
  std::shared_ptr<FileBatch> batch = log.beginBatch();
  runUserInitiated(
      [model, service, request, journal, batch, requested = items, freeBefore] {
        TrashOutcome outcome = trashOnWorker(*service, *request, *journal, *batch);
        postToModel(model, [requested, freeBefore, outcome = std::move(outcome)](BrowserModel& m) {
          finishTrash(m, requested, freeBefore, outcome);
        });
      },
      ModelInternals::fileOperationFailed(model, batch));
}

std::optional<QString> TrashOperations::restoreRefusal(const OperationRecord& record,
                                                       std::optional<FileIdentity>& current) const {
  if (!editable(record.original, CategoryFolder::excluded) || FileIdentity::at(record.original))
    return QStringLiteral("The original location is protected or already contains an item with that name.");
  current = FileIdentity::at(record.destination);
  if (!current || !platform::fileExists(platform::parentPath(record.original)))
    return QStringLiteral("The item or its original folder is no longer available.");
  // A record is only restored from where Volmira puts items: a Trash for a
  // Trash record, an editable Library folder for a move.
  const bool fromTrash = record.kind == OperationRecord::Kind::trash;
  const bool trusted =
      fromTrash ? platform::isInKnownTrash(record.destination) : editable(record.destination, CategoryFolder::excluded);
  if ((record.destinationIdentity && *record.destinationIdentity != *current) || !trusted)
    return QStringLiteral("The item at the recorded location has changed. Volmira could not restore it.");
  return std::nullopt;
}

void TrashOperations::undo(const OperationRecord& reviewed) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  // The review sheet passes `undoPending` itself, which the next line clears.
  const OperationRecord record = reviewed;
  model_.setUndoPending(std::nullopt);
  if (!model_.idle()) return;
  const bool known = std::any_of(model_.operations().begin(), model_.operations().end(),
                                 [&](const OperationRecord& r) { return r.id == record.id; });
  if (!known) return;
  std::optional<FileIdentity> current;
  if (std::optional<QString> notice = restoreRefusal(record, current)) {
    model_.notify(*notice);
    return;
  }
  ModelInternals::setBusy(model_, true);
  QPointer<BrowserModel> model(&model_);
  std::shared_ptr<platform::TrashService> trash = model_.services().trash;
  std::shared_ptr<OperationJournal> journal = ModelInternals::operationLog(model_).journal();
  const bool fromTrash = record.kind == OperationRecord::Kind::trash;
  const auto trustedPlace = [fromTrash](const std::string& path) {
    return fromTrash ? platform::isInKnownTrash(path) : editable(path, CategoryFolder::excluded);
  };
  runUserInitiated(
      [model, trash, journal, fromTrash, trustedPlace, id = record.id, original = record.original,
       destination = record.destination, expected = *current] {
        platform::FileResult reason;
        if (FileIdentity::at(destination) != expected || !trustedPlace(destination)) {
          reason = platform::FileError{0, "The item changed before restore."};
        } else if (!editable(original, CategoryFolder::excluded) || FileIdentity::at(original)) {
          reason = platform::FileError{0, "The original location changed before restore."};
        } else if (platform::FileResult written = journal->recordRestoring(id); !written.ok()) {
          // Without it a failed save would bring the record back at the next start.
          reason = platform::FileError{
              written.code(),
              written.error().kind == platform::FileError::Kind::refusedFolder
                  ? "Volmira did not restore it because " + journalFailureReason(written.error()) + "."
                  : std::string("Volmira could not write its Undo journal (") + std::strerror(written.code()) + ")."};
        } else if (fromTrash && trash) {
          // Restoring out of the Trash also forgets the item's Trash metadata.
          reason = trash->restore(destination, original);
        } else {
          reason = platform::moveItem(destination, original);
        }
        postToModel(model, [id, reason](BrowserModel& m) {
          ModelInternals::setBusy(m, false);
          if (!reason.ok()) {
            m.notify(QStringLiteral("Could not restore the item. ") + QString::fromStdString(reason.error().text));
            return;
          }
          OperationList kept;
          for (const OperationRecord& r : m.operations())
            if (r.id != id) kept.push_back(r);
          ModelInternals::setOperations(m, std::move(kept));
          m.history().saveState();
          m.notify(QStringLiteral("Item restored to its original location."));
          m.scanSession().scan(false);
        });
      },
      ModelInternals::fileOperationFailed(model));
}

}  // namespace volmira
