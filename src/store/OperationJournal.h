#pragma once
// Undo records made durable as each item moves, before the batch ends and the
// state file is written. One JSON object per line, appended and flushed to
// disk; the file lives beside the state file. Lines of three kinds:
//   a record: the state document form with that one operation
//             ({"snapshots":[],"operations":[{...}]}), read by its decoder;
//   {"staging":"<path>"}: a temporary copy or a removal folder is about to be
//             made there (once placed or removed nothing is left at that path);
//   {"trashing":"<path>","bytes":N,"since":T,"info":"<path>","text":"<text>"}:
//             the item is about to go to the Trash, whose metadata file is
//             about to be created at "info" holding "text" (T in Unix
//             seconds); without a later record for it, a kill came between
//             the Trash's two steps. Only a file at exactly that path holding
//             (a beginning of) that text is ours to remove;
//   a record with "moving":true beside "snapshots" and "operations": the move
//             of that record is about to happen, its identity the source's;
//   {"restoring":"<id>"}: the record's item is about to be moved back.
// Every line also names its writer ("writer":"<pid>:<start time>"), so that
// a start never settles what a process that still runs is doing.
// No item moves before its line is on disk. Reading streams the file (see
// JournalReader), so a journal of any size is read. Folding: after a save
// that holds the records, compact() rewrites the file with only what is
// still in flight, and every line another process wrote. Appends and
// compaction lock the folder (FolderLock), so that no line another process
// appends meanwhile is lost. Safe to use from several threads.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/FileError.h"
#include "store/JournalReader.h"
#include "store/Records.h"

namespace volmira {

inline constexpr const char* kJournalFileName = "Operations.journal";

class OperationJournal {
 public:
  explicit OperationJournal(std::string folder);

  // Each appends its line and flushes it to disk: nothing when it reached the
  // disk, else the error.
  platform::FileResult recordMove(const OperationRecord& record);
  // Before a move: `intent` is its record, identity that of the source.
  platform::FileResult recordMoving(const OperationRecord& intent);
  // The move of `id` did not happen; compact() may drop its line.
  void finishMoving(const Uuid& id);
  // Before a restore of the record `id`; dropped once a save lacks the record.
  platform::FileResult recordRestoring(const Uuid& id);
  platform::FileResult recordStaging(const std::string& temporaryPath);
  // The copy was placed or removed; compact() may drop its line.
  void finishStaging(const std::string& temporaryPath);
  // Before the Trash creates `info` holding `text` for `original`; a later
  // line for the same item (the next name tried) replaces it.
  platform::FileResult recordTrashing(const std::string& original, int64_t bytes, const std::string& info,
                                      const std::string& text);
  // The Trash failed and tidied up, or (with `record`) the item's record is
  // written; the intent's line then stays with the record's, as the proof
  // that the Trash entry is Volmira's, until the record is absorbed.
  void finishTrashing(const std::string& original, const std::optional<Uuid>& record = std::nullopt);

  // The model holds these records now; the next compact() may drop them.
  void absorbed(const std::vector<OperationRecord>& records);
  // A save of exactly `operations` succeeded: their lines may go, and so may
  // the restore lines of records it no longer holds.
  void saved(const std::vector<OperationRecord>& operations);

  using Contents = JournalContents;
  // What the file holds; lines that do not decode (a line cut by a kill) are
  // skipped, and so are those whose writer `include` refuses.
  Contents read(const JournalWriterFilter& include = {}) const;

  // The lines of these writers (and, with `unnamed`, those that name none)
  // were folded by this process: compact() may drop them.
  void adopt(const std::set<std::string>& writers, bool unnamed);

  // Rewrites the file atomically with the lines of this process not yet
  // absorbed or finished, and the lines of other writers it did not adopt.
  void compact();

  const std::string& path() const { return path_; }

 private:
  // `line` with this process as its writer.
  static std::string stamped(const std::string& line);
  platform::FileResult append(const std::string& line);
  platform::FileResult appendPending(std::string key, const std::string& line);

  std::string folder_;
  std::string path_;
  // Guards pending_ and the appends to the file.
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> pending_;  // key (record id or staging path), stamped line
  std::set<std::string> adopted_;                             // writers whose lines this process folded
  bool adoptedUnnamed_ = false;
};

}  // namespace volmira
