#pragma once
// Reading the operations journal (see OperationJournal.h for its lines) from
// bytes in pieces of any size, so that a journal of any length is read with
// memory for one line at a time plus what it holds.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Processes.h"
#include "store/Records.h"

namespace volmira {

struct JournalContents {
  struct Trashing {
    std::string original;
    int64_t bytes = 0;
    int64_t since = 0;
    std::string info;  // the metadata file the Trash was about to create
    std::string text;  // and what it was about to write there
  };
  struct Record {
    OperationRecord record;
    // For a Trash record: the metadata the journal noted right before the
    // item moved, by which a start knows the Trash entry is Volmira's own.
    std::optional<Trashing> metadata;
  };
  std::vector<Record> records;       // oldest first
  std::vector<std::string> staging;  // temporary copies and removal folders, possibly long gone
  std::vector<Trashing> trashing;    // the last one of each item without a record after it
  // Moves about to happen, each its record with the source's identity, without a record after it.
  std::vector<OperationRecord> moving;
  std::vector<Uuid> restoring;  // records whose restore was about to happen
  // The writers of the lines read ("<pid>:<start>"), and whether some line
  // named none (written before lines named their writer).
  std::set<std::string> writers;
  bool unnamedWriter = false;
};

// Which lines to read, by the process that wrote them (nothing for a line
// that names none).
using JournalWriterFilter = std::function<bool(const std::optional<platform::ProcessIdentity>& writer)>;

// The process a journal line names as its writer, from the line's
// "writer" field; nothing when it names none or not in that form.
std::optional<platform::ProcessIdentity> journalLineWriter(std::string_view line);

class JournalReader {
 public:
  // Reads only the lines whose writer `include` accepts; all without it.
  explicit JournalReader(JournalWriterFilter include = {}) : include_(std::move(include)) {}

  // Lines longer than this are skipped (no line of ours comes near it).
  static constexpr size_t kMaximumLineBytes = size_t{1} << 20;

  void feed(std::string_view bytes);
  // What was read; a last line without its end (cut by a kill) is dropped.
  JournalContents finish();

 private:
  void line(std::string_view text);

  JournalWriterFilter include_;
  std::string partial_;
  bool skipping_ = false;
  JournalContents contents_;
};

// The contents of a whole journal in `bytes`. Never throws but bad_alloc.
JournalContents readJournal(std::string_view bytes);

}  // namespace volmira
