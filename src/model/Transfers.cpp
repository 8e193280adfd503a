// Cut, copy and paste between editable Library folders, and moves to a chosen folder.
#include "model/Transfers.h"

#include <cstring>
#include <map>
#include <set>

#include "model/FileBatch.h"
#include "model/MainThread.h"
#include "model/ModelInternals.h"
#include "model/Navigation.h"
#include "model/OperationLog.h"
#include "model/ScanSession.h"
#include "model/TrashOperations.h"
#include "platform/DatalessFiles.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"

namespace volmira {

namespace {
std::string targetIn(const std::string& destination, const std::string& source) {
  return platform::appendingComponent(destination, platform::lastPathComponent(source));
}

// A move is undone from its record, so both paths must survive a save exactly.
bool recordable(const std::string& source, const std::string& target) {
  return storableText(source) && storableText(target);
}
}  // namespace

namespace {

// The checks right before an item moves: both places still editable, the
// destination and the source still the objects seen at preparation, nothing
// at the target.
bool unchangedSince(const FileTransfer& transfer, const std::string& source, const std::string& target) {
  auto recorded = transfer.sourceIdentities.find(source);
  return editable(source, CategoryFolder::excluded) && editable(target, CategoryFolder::excluded) &&
         FileIdentity::at(transfer.destination) == transfer.destinationIdentity &&
         recorded != transfer.sourceIdentities.end() && FileIdentity::at(source) == recorded->second &&
         !FileIdentity::at(target);
}

std::string journalFailure(const std::string& source, const platform::FileError& error) {
  return "Volmira stopped at " + std::string(platform::lastPathComponent(source)) + " because " +
         journalFailureReason(error) + ".";
}

// One item. The journal learns of a move before it happens, of a temporary
// copy or removal folder before it exists (so that one left by a kill is
// settled at the next start), and of the move's record as soon as the item is
// whole at the target, before its source is removed. False when a journal
// line did not reach the disk: the batch stops there.
bool transferOne(const FileTransfer& transfer, const std::string& source, OperationJournal& journal,
                 TransferOutcome& outcome) {
  const std::string target = targetIn(transfer.destination, source);
  // Never move what could not be moved back.
  if (transfer.move && !recordable(source, target)) {
    ++outcome.failed;
    ++outcome.unrecordable;
    return true;
  }
  if (!unchangedSince(transfer, source, target)) {
    ++outcome.failed;
    return true;
  }
  platform::FileResult journalError;
  std::optional<OperationRecord> moved;
  if (transfer.move) {
    // The source's identity is the target's after a rename on one volume.
    moved = OperationRecord::make(OperationRecord::Kind::move, source, target, std::nullopt,
                                  transfer.sourceIdentities.at(source));
    if (platform::FileResult written = journal.recordMoving(*moved); !written.ok()) {
      outcome.stopped = journalFailure(source, written.error());
      ++outcome.failed;
      return false;
    }
  }
  std::vector<std::string> staged;
  bool placed = false;
  platform::TransferSteps steps;
  steps.staging = [&](const std::string& path) {
    if (platform::FileResult written = journal.recordStaging(path); !written.ok()) {
      journalError = std::move(written);
      return false;
    }
    staged.push_back(path);
    return true;
  };
  steps.placed = [&] {
    placed = true;
    if (!moved) return true;
    moved->destinationIdentity = FileIdentity::at(target);
    journalError = journal.recordMove(*moved);
    return journalError.ok();
  };
  platform::FileResult error =
      transfer.move ? platform::moveItem(source, target, steps) : platform::copyItem(source, target, steps);
  const bool copyChanged = !placed && error.error().kind == platform::FileError::Kind::copyChanged;
  // A copy that changed while it was made stays where it is, and its line
  // with it: the next start settles it, when no one works in it any more.
  if (!copyChanged)
    for (const std::string& path : staged) journal.finishStaging(path);
  if (copyChanged) outcome.unfinished.emplace_back(platform::lastPathComponent(source));
  // A move whose source could not be removed completely is still whole at
  // the target, and Undo can bring it back from there.
  if (moved && placed)
    outcome.records.push_back(*moved);
  else if (moved)
    journal.finishMoving(moved->id);
  if (error.ok())
    ++outcome.succeeded;
  else if (placed && transfer.move)
    ++outcome.incomplete;
  else
    ++outcome.failed;
  if (journalError.ok()) return true;
  outcome.stopped = journalFailure(source, journalError.error());
  return false;
}

}  // namespace

TransferOutcome Transfers::transferOnWorker(const FileTransfer& transfer, OperationJournal& journal, FileBatch& batch) {
  TransferOutcome outcome;
  const bool started = batch.begin();
  for (const std::string& source : transfer.sources) {
    if (!started || batch.stopRequested() || outcome.stopped) {
      ++outcome.failed;
      continue;
    }
    transferOne(transfer, source, journal, outcome);
  }
  batch.finish();
  return outcome;
}

void Transfers::editCommand(const QString& command) {
  assertMainThread();
  if (model_.services().input && model_.services().input->forwardEditCommandToTextField(command.toStdString())) return;
  // Files of an opened scan are not on this Mac.
  if (model_.refusedWhileReadOnly()) return;
  if (command == QLatin1String("cut"))
    copyItems(model_.navigation().cleanupItems(), true);
  else if (command == QLatin1String("copy"))
    copyItems(model_.navigation().cleanupItems(), false);
  else if (command == QLatin1String("paste"))
    paste();
}

void Transfers::copyItems(const EntryList& items, bool cut) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  bool refused = items.empty();
  for (const Entry& item : items) {
    const std::string path = item.path();
    if (path.empty() || path[0] != '/' || (cut && !editable(path, CategoryFolder::excluded))) refused = true;
  }
  if (refused) {
    model_.notify(QStringLiteral("The selection contains protected items."));
    return;
  }
  StringList paths;
  for (const Entry& item : items) paths.push_back(item.path());
  if (!model_.services().pasteboard || !model_.services().pasteboard->writeFilePaths(paths)) {
    model_.notify(QStringLiteral("Could not copy the selection."));
    return;
  }
  clipboardMove_ = cut;
  clipboardChange_ = model_.services().pasteboard->changeCount();
  if (cut)
    model_.setStatus(QStringLiteral("Items cut. Choose a destination and paste."));
  else
    model_.setStatus(QStringLiteral("Items copied."), BrowserModel::StatusKind::Passing);
}

std::optional<std::string> Transfers::pasteDestination() const {
  OptionalEntry candidate;
  EntryList items = model_.navigation().cleanupItems();
  if (items.size() == 1 && items.front().directory())
    candidate = items.front();
  else
    candidate = model_.navigation().current();
  if (!candidate || !candidate->directory()) return std::nullopt;
  const std::string path = candidate->path();
  if (!editable(path, CategoryFolder::included)) return std::nullopt;
  return path;
}

void Transfers::paste() {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  std::optional<std::string> destination = pasteDestination();
  if (!destination) {
    model_.notify(QStringLiteral("Open or select an editable user Library folder to paste."));
    return;
  }
  StringList paths = model_.services().pasteboard ? model_.services().pasteboard->readFilePaths() : StringList{};
  if (paths.empty()) {
    model_.notify(QStringLiteral("The clipboard contains no files."));
    return;
  }
  const bool move = clipboardMove_ && model_.services().pasteboard->changeCount() == clipboardChange_;
  prepareTransfer(paths, *destination, move);
}

void Transfers::moveItems(const EntryList& items) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (!model_.idle()) return;
  bool refused = items.empty();
  for (const Entry& item : items)
    if (!editable(item.path(), CategoryFolder::excluded)) refused = true;
  if (refused) {
    model_.notify(QStringLiteral("The selection contains protected items."));
    return;
  }
  if (!model_.services().folderChooser) return;
  StringList sources;
  for (const Entry& item : items) sources.push_back(item.path());
  QPointer<BrowserModel> model(&model_);
  auto chosenDestination = [model, sources](std::optional<std::string> chosen) {
    if (!chosen) return;
    postToModel(model, [sources, chosen](BrowserModel& m) { m.transfers().prepareTransfer(sources, *chosen, true); });
  };
  const std::string start = platform::parentPath(sources.front());
  model_.services().folderChooser->choose(start, "Choose Destination", false, std::move(chosenDestination));
}

void Transfers::prepareTransfer(const StringList& sources, const std::string& destination, bool move) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (!model_.idle()) return;
  std::optional<FileIdentity> destinationIdentity = FileIdentity::at(destination);
  if (!editable(destination, CategoryFolder::included) || !destinationIdentity) {
    model_.notify(QStringLiteral("Choose an editable user Library folder. macOS locations are protected."));
    return;
  }
  const std::string standardDestination = platform::standardizedPath(destination);
  std::set<std::string> names;
  std::map<std::string, FileIdentity> identities;
  for (const std::string& source : sources) {
    const std::string standardSource = platform::standardizedPath(source);
    std::optional<FileIdentity> identity = FileIdentity::at(source);
    if (!editable(source, CategoryFolder::excluded) || !identity || standardSource == standardDestination ||
        platform::isInside(standardDestination, standardSource)) {
      model_.notify(QStringLiteral("A source is unavailable, protected, or contains the destination."));
      return;
    }
    identities[source] = *identity;
    const std::string name(platform::lastPathComponent(source));
    const std::string target = targetIn(standardDestination, source);
    if (!editable(target, CategoryFolder::excluded)) {
      model_.notify(QStringLiteral("The destination would place ") + QString::fromStdString(name) +
                    QStringLiteral(" in a protected location."));
      return;
    }
    if (!names.insert(name).second || FileIdentity::at(target)) {
      model_.notify(QStringLiteral("More than one item would have the name ") + QString::fromStdString(name) +
                    QStringLiteral(" in the destination."));
      return;
    }
    if (move && !recordable(source, target)) {
      model_.notify(QStringLiteral("Volmira cannot record the path of ") + QString::fromStdString(name) +
                    QStringLiteral(" for Undo, so it will not move it. Copy it instead."));
      return;
    }
    // A copy reads every file, and so does a move to another volume: one kept
    // in iCloud would be downloaded, so the whole request is refused first.
    if (!move || identity->device != destinationIdentity->device) {
      if (std::optional<std::string> inCloud = platform::firstDatalessBelow(source)) {
        model_.notify(QString::fromStdString(platform::keptInCloudText(platform::lastPathComponent(*inCloud))));
        return;
      }
    }
  }
  model_.setTransfer(
      FileTransfer{Uuid::random(), sources, standardDestination, move, identities, *destinationIdentity});
}

void Transfers::executeTransfer(const FileTransfer& confirmed) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  // The review sheet passes `transfer` itself, which the next line clears.
  const FileTransfer transfer = confirmed;
  model_.setTransfer(std::nullopt);
  if (!model_.idle()) return;
  ModelInternals::setBusy(model_, true);
  QPointer<BrowserModel> model(&model_);
  // The model owns this family, so it lives as long as `model` does.
  Transfers* transfers = this;
  OperationLog& log = ModelInternals::operationLog(model_);
  std::shared_ptr<OperationJournal> journal = log.journal();
  std::shared_ptr<FileBatch> batch = log.beginBatch();
  runUserInitiated(
      [model, transfers, transfer, journal, batch] {
        TransferOutcome outcome = transferOnWorker(transfer, *journal, *batch);
        postToModel(model, [transfers, outcome = std::move(outcome), move = transfer.move](BrowserModel&) {
          transfers->finishTransfer(outcome, move);
        });
      },
      ModelInternals::fileOperationFailed(model, batch));
}

void Transfers::finishTransfer(const TransferOutcome& outcome, bool move) {
  ModelInternals::setBusy(model_, false);
  if (!outcome.records.empty()) model_.trashOperations().addOperations(outcome.records);
  if (outcome.failed > 0 || outcome.incomplete > 0 || outcome.stopped) {
    QString notice = QStringLiteral("Complete; %1 item(s); %2 failed or were skipped")
                         .arg(outcome.succeeded + outcome.incomplete)
                         .arg(outcome.failed);
    if (outcome.incomplete == 1)
      notice += QStringLiteral("; the original could not be removed completely");
    else if (outcome.incomplete > 1)
      notice += QStringLiteral("; %1 originals could not be removed completely").arg(outcome.incomplete);
    notice += QLatin1Char('.');
    if (outcome.unrecordable > 0) {
      notice += QStringLiteral(" %1 item(s) were not moved because their paths cannot be recorded for Undo.")
                    .arg(outcome.unrecordable);
    }
    for (const std::string& name : outcome.unfinished) {
      notice += (move ? QStringLiteral(" Volmira did not finish moving ")
                      : QStringLiteral(" Volmira did not finish copying ")) +
                QString::fromStdString(name) +
                QStringLiteral(": its copy changed while it was being made. Nothing was removed.");
    }
    if (outcome.stopped) notice += QLatin1Char(' ') + QString::fromStdString(*outcome.stopped);
    model_.notify(notice);
  } else if (move) {
    clipboardMove_ = false;
    model_.notify(QStringLiteral("Items moved."));
  } else {
    model_.notify(QStringLiteral("Items copied."));
  }
  model_.setCheckedMap({});
  model_.setSelected(std::nullopt);
  model_.scanSession().scan(false);
}

}  // namespace volmira
