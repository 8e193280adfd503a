#include "model/OperationLog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "model/FileBatch.h"
#include "platform/FileOperations.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Trash.h"
#include "platform/TrashLocations.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

namespace volmira {

namespace {

// The record's item is still where the record puts it, as it was then.
bool stillInPlace(const OperationRecord& record) {
  std::optional<FileIdentity> now = FileIdentity::at(record.destination);
  return now && (!record.destinationIdentity || *record.destinationIdentity == *now);
}

// A journal line becomes an Undo record only for an item that is where it
// says, in a place Volmira puts items; a Trash entry only when its metadata is
// what Volmira wrote (a Trash without metadata files: when nothing else
// claims it), so that a stale or crafted line cannot hand another program's
// item to Undo.
bool claimable(const JournalContents::Record& line) {
  const OperationRecord& record = line.record;
  if (!record.destinationIdentity || !stillInPlace(record)) return false;
  if (record.kind == OperationRecord::Kind::move) return editable(record.destination, CategoryFolder::excluded);
  if (!platform::isInKnownTrash(record.destination)) return false;
  if (line.metadata && !line.metadata->info.empty())
    return platform::isOwnTrashEntry(record.destination, line.metadata->info, line.metadata->text);
  std::optional<std::string> info = platform::trashMetadataPath(record.destination);
  return !info || !platform::itemExists(*info);
}

void settleLeftovers(const std::vector<std::string>& staging) {
  // Ours only by their exact names, in a folder that may be edited;
  // removeLeftoverCopy checks owner and links.
  for (const std::string& path : staging) {
    const std::string_view name = platform::lastPathComponent(path);
    const bool ours = platform::isTemporaryCopyName(name) || platform::isRemovalFolderName(name);
    if (ours && editable(platform::parentPath(path), CategoryFolder::included)) platform::removeLeftoverCopy(path);
  }
}

// A Trash killed between its two steps: the item either reached the Trash
// without its record being written, or only its metadata did.
void settleInterruptedTrashes(JournalContents& contents, const OperationList& operations) {
  for (const JournalContents::Trashing& intent : contents.trashing) {
    const platform::InterruptedTrash left = platform::settleInterruptedTrash(intent.info, intent.text);
    if (!left.item) continue;
    const auto recorded = [&](const OperationRecord& record) { return record.destination == *left.item; };
    if (FileIdentity::at(intent.original) || std::any_of(operations.begin(), operations.end(), recorded) ||
        std::any_of(contents.records.begin(), contents.records.end(),
                    [&](const auto& line) { return recorded(line.record); })) {
      continue;
    }
    contents.records.push_back({OperationRecord::make(OperationRecord::Kind::trash, intent.original, *left.item,
                                                      intent.bytes, FileIdentity::at(*left.item)),
                                intent});
  }
}

// A move killed right after its rename, before its record: the source's
// identity is now at the target and nothing at the source.
void settleInterruptedMoves(JournalContents& contents) {
  for (const OperationRecord& intent : contents.moving) {
    if (!platform::itemExists(intent.original) && stillInPlace(intent)) contents.records.push_back({intent, {}});
  }
}

}  // namespace

std::string journalFailureReason(const platform::FileError& error) {
  if (error == kRefusedHistoryFolderText)
    return "its history folder " + stateFolderPath() + " is a link Volmira does not follow; see Help \u203a Privacy";
  return "it could not write its Undo journal (" + std::string(std::strerror(error.code)) + ")";
}

const std::shared_ptr<OperationJournal>& OperationLog::journal() {
  if (!journal_) journal_ = std::make_shared<OperationJournal>(stateFolderPath());
  return journal_;
}

std::shared_ptr<FileBatch> OperationLog::beginBatch() {
  batch_ = std::make_shared<FileBatch>();
  return batch_;
}

bool OperationLog::fold(OperationList& operations) {
  // Only the one process that holds the state folder's lock settles, and it
  // never meets a live writer's lines there unless the lock file was
  // removed by hand: those lines are left alone either way.
  // (No folder: no journal either, and the first save makes the folder.)
  if (lockStateFolder(stateFolderPath(), false) != platform::InstanceLock::held) return false;
  return merge(operations, true);
}

bool OperationLog::merge(OperationList& operations, bool settle) {
  const platform::ProcessIdentity& self = platform::currentProcess();
  // Lines of a writer that has ended (or of this process, when none of its
  // file operations runs, as after an earlier model of it), and lines from
  // before writers were named.
  std::map<std::string, bool> ended;  // asked once per writer, not per line
  const JournalWriterFilter abandoned = [&](const std::optional<platform::ProcessIdentity>& writer) {
    if (!writer) return true;
    if (*writer == self) return !FileBatch::anyRunning();
    auto [known, added] = ended.try_emplace(writer->text(), false);
    if (added) known->second = !platform::mayStillRun(*writer);
    return known->second;
  };
  // At the end of this model, its own lines are its to merge; another's never.
  const JournalWriterFilter own = [&](const std::optional<platform::ProcessIdentity>& writer) {
    return writer && *writer == self;
  };
  JournalContents contents = journal()->read(settle ? abandoned : own);
  if (settle) journal()->adopt(contents.writers, contents.unnamedWriter);
  bool changed = false;
  if (settle) {
    changed = !contents.staging.empty() || !contents.trashing.empty();
    settleLeftovers(contents.staging);
    settleInterruptedTrashes(contents, operations);
  }
  settleInterruptedMoves(contents);

  // A record whose item went back must not return, whether the state file or
  // the journal still holds it; one whose restore never happened stays.
  std::set<Uuid> restored;
  for (const Uuid& id : contents.restoring) {
    const auto same = [&](const OperationRecord& record) { return record.id == id; };
    auto known = std::find_if(operations.begin(), operations.end(), same);
    auto journaled = std::find_if(contents.records.begin(), contents.records.end(),
                                  [&](const auto& line) { return same(line.record); });
    const OperationRecord* record = known != operations.end()             ? &*known
                                    : journaled != contents.records.end() ? &journaled->record
                                                                          : nullptr;
    if (record && !stillInPlace(*record)) restored.insert(id);
  }
  if (!restored.empty()) {
    const size_t before = operations.size();
    std::erase_if(operations, [&](const OperationRecord& record) { return restored.count(record.id) != 0; });
    changed = changed || operations.size() != before;
  }

  std::set<Uuid> known = restored;
  for (const OperationRecord& record : operations) known.insert(record.id);
  OperationList added;
  for (auto line = contents.records.rbegin(); line != contents.records.rend(); ++line) {
    if (known.count(line->record.id) || !claimable(*line)) continue;
    known.insert(line->record.id);
    added.push_back(line->record);
  }
  if (added.empty()) return changed;
  added.insert(added.end(), operations.begin(), operations.end());
  if (added.size() > kMaximumOperations) added.resize(kMaximumOperations);
  operations = std::move(added);
  return true;
}

void OperationLog::saved(const OperationList& operations) {
  journal()->saved(operations);
  journal()->compact();
}

std::optional<OperationList> OperationLog::finishBatch(const OperationList& operations) {
  if (!batch_) return std::nullopt;
  batch_->stopAndWait(std::chrono::seconds(20));
  batch_.reset();
  // The worker's results can no longer reach the model; its records are in the journal.
  OperationList merged = operations;
  if (!merge(merged, false)) return std::nullopt;
  return merged;
}

}  // namespace volmira
