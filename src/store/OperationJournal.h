#pragma once
// Undo records made durable as each item moves, before the batch ends and the
// state file is written. One JSON object per line, appended and flushed to
// disk; the file lives beside the state file. Lines of three kinds:
//   a record: the state document form with that one operation
//             ({"snapshots":[],"operations":[{...}]}), read by its decoder;
//   {"staging":"<path>"}: a temporary copy is about to be made there (once
//             placed or removed nothing is left at that path);
//   {"trashing":"<path>","bytes":N,"since":T,"info":"<path>","text":"<text>"}:
//             the item is about to go to the Trash, whose metadata file is
//             about to be created at "info" holding "text" (T in Unix
//             seconds); without a later record for it, a kill came between
//             the Trash's two steps. Only a file at exactly that path holding
//             (a beginning of) that text is ours to remove.
// Folding: after a save that holds the records, compact() rewrites the file
// with only what is still in flight. Safe to use from several threads.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "store/Records.h"

namespace volmira {

inline constexpr const char* kJournalFileName = "Operations.journal";

class OperationJournal {
 public:
  explicit OperationJournal(std::string folder);

  // Appends the line and flushes it to disk; false when that failed.
  bool recordMove(const OperationRecord& record);
  bool recordStaging(const std::string& temporaryPath);
  // The copy was placed or removed; compact() may drop its line.
  void finishStaging(const std::string& temporaryPath);
  // Before the Trash creates `info` holding `text` for `original`; a later
  // line for the same item (the next name tried) replaces it.
  bool recordTrashing(const std::string& original, int64_t bytes, const std::string& info, const std::string& text);
  // The item's record is written, or the Trash failed and tidied up.
  void finishTrashing(const std::string& original);

  // The model holds these records now; the next compact() may drop them.
  void absorbed(const std::vector<OperationRecord>& records);

  struct Contents {
    std::vector<OperationRecord> records;  // oldest first
    std::vector<std::string> staging;      // temporary copies, possibly long gone
    struct Trashing {
      std::string original;
      int64_t bytes = 0;
      int64_t since = 0;
      std::string info;  // the metadata file the Trash was about to create
      std::string text;  // and what it was about to write there
    };
    std::vector<Trashing> trashing;  // the last one of each item without a record after it
  };
  // What the file holds; lines that do not decode (a line cut by a kill) are skipped.
  Contents read() const;

  // Rewrites the file atomically with the lines not yet absorbed or finished.
  void compact();

  const std::string& path() const { return path_; }

 private:
  bool append(const std::string& line);
  bool appendPending(std::string key, const std::string& line);

  std::string folder_;
  std::string path_;
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> pending_;  // key (record id or staging path), line
};

}  // namespace volmira
