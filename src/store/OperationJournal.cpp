/*
 * Keeps a file of one-line JSON notes about file operations, so that a later start can read what
 * was under way. Each note is appended and flushed, then held in pending_ under a key such as the
 * record's id, until a finishing call, absorbed or saved drops it. Those calls change only memory;
 * compact later rewrites the file from pending_ and the lines of other writers not yet folded.
 * lock_ covers the state shared by threads, and append and compact take a FolderLock before they
 * change the file.
 */
#include "store/OperationJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/FileOperations.h"
#include "platform/InstanceLock.h"
#include "platform/Processes.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {

namespace {

// Gives the errno value instead of -1. On Linux fdatasync still writes out the new file size,
// without which the appended line could not be read back.
int flush(int fd) {
#if defined(__linux__)
  return fdatasync(fd) == 0 ? 0 : errno;
#else
  return fsync(fd) == 0 ? 0 : errno;
#endif
}

// The journal's folder, opened by the same rule as the state file's, so that
// both always live in one folder; -1 when it is missing or refused.
int openFolder(const std::string& folder, bool create) {
  platform::Result<int> opened = openStateFolder(folder, create);
  if (!opened) errno = opened.error().code;
  return opened ? opened.value() : -1;
}

// The whole file in `folder`, or nothing when it is missing or not a regular file.
std::optional<std::string> readWhole(int folder) {
  // O_NONBLOCK keeps the open from waiting on a pipe of this name, and O_NOFOLLOW refuses a
  // symbolic link; fstat below then lets only a regular file through.
  const int fd = openat(folder, kJournalFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<char> chunk(size_t{1} << 16);
    for (;;) {
      const ssize_t count = ::read(fd, chunk.data(), chunk.size());
      if (count > 0) {
        bytes.append(chunk.data(), static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
  } else {
    close(fd);
    return std::nullopt;
  }
  close(fd);
  return bytes;
}

}  // namespace

OperationJournal::OperationJournal(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + kJournalFileName) {}

// Puts the writer in as the first field: for process 42:7, {"staging":"/a"} becomes
// {"writer":"42:7","staging":"/a"}. The bare {} gets no comma, which would break the JSON.
std::string OperationJournal::stamped(const std::string& line) {
  if (line.size() < 2 || line.front() != '{') return line;
  const std::string writer = "{\"writer\":\"" + platform::currentProcess().text() + "\"";
  return writer + (line == "{}" ? "}" : "," + line.substr(1));
}

// Both callers here hold lock_ already, so the file and pending_ change as one step for other
// threads.
platform::FileResult OperationJournal::append(const std::string& line) {
  const std::string bytes = stamped(line) + "\n";
  platform::Result<int> opened = openStateFolder(folder_, true);
  // The refused folder's own text, which the refusals turn into advice.
  if (!opened) return opened.error();
  const int folder = opened.value();
  // Not between another process's read and rewrite of the file.
  platform::FolderLock locked(folder);
  const int fd =
      openat(folder, kJournalFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    close(folder);
    return platform::systemError(error);
  }
  struct stat st;
  // st_size, read before the write, is the length to fall back to: if a 500-byte journal takes
  // only part of a new line, it is cut to 500 again.
  int error = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error == 0) {
    error = platform::errorCode(platform::writeAll(fd, bytes));
    if (error == 0) error = flush(fd);
    // A line that did not reach the disk whole is taken back (a full disk
    // leaves no part-line, and no empty journal where there was none).
    if (error != 0 && ftruncate(fd, st.st_size) == 0 && st.st_size == 0) unlinkat(folder, kJournalFileName, 0);
  }
  close(fd);
  close(folder);
  return platform::asResult(error);
}

platform::FileResult OperationJournal::appendPending(std::string key, const std::string& line) {
  std::lock_guard guard(lock_);
  platform::FileResult error = append(line);
  // A line that is not on disk must not come back with the next compaction.
  if (!error) pending_.emplace_back(std::move(key), stamped(line));
  return error;
}

namespace {
// A saved state with this one operation and nothing else, as JournalReader passes over a state
// with any other number of operations.
std::string recordLine(const OperationRecord& record) {
  return encodeSavedState(SavedState{{}, {record}, std::nullopt, std::nullopt, std::nullopt});
}
}  // namespace

platform::FileResult OperationJournal::recordMove(const OperationRecord& record) {
  std::string line;
  try {
    line = recordLine(record);
  } catch (const std::exception&) {
    return platform::systemError(ENOMEM);
  }
  {
    // The guard ends with this block because appendPending takes lock_ itself.
    std::lock_guard guard(lock_);
    const std::string intent = "moving:" + record.id.text();
    std::erase_if(pending_, [&](const auto& item) { return item.first == intent; });
  }
  return appendPending(record.id.text(), line);
}

platform::FileResult OperationJournal::recordMoving(const OperationRecord& intent) {
  std::string line;
  try {
    // Dropping the opening brace lets the new field go in front; the reader tells an intent from a
    // finished record by this field.
    line = "{\"moving\":true," + recordLine(intent).substr(1);
  } catch (const std::exception&) {
    return platform::systemError(ENOMEM);
  }
  return appendPending("moving:" + intent.id.text(), line);
}

// Only forgets the pending line. The one in the file stays, and is still read, until compact drops
// it.
void OperationJournal::finishMoving(const Uuid& id) {
  std::lock_guard guard(lock_);
  const std::string key = "moving:" + id.text();
  std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
}

platform::FileResult OperationJournal::recordRestoring(const Uuid& id) {
  return appendPending("restoring:" + id.text(), "{\"restoring\":\"" + id.text() + "\"}");
}

namespace {
// An indent of -1 gives one line, and dump escapes newlines inside strings, so a path holding one
// cannot split a journal line.
std::string jsonLine(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

platform::FileResult OperationJournal::recordStaging(const std::string& temporaryPath) {
  try {
    return appendPending("staging:" + temporaryPath, jsonLine({{"staging", temporaryPath}}));
  } catch (const std::exception&) {
    return platform::systemError(ENOMEM);
  }
}

void OperationJournal::finishStaging(const std::string& temporaryPath) {
  std::lock_guard guard(lock_);
  const std::string key = "staging:" + temporaryPath;
  std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
}

platform::FileResult OperationJournal::recordTrashing(const std::string& original, int64_t bytes,
                                                      const std::string& info, const std::string& text) {
  try {
    const int64_t since = static_cast<int64_t>(std::time(nullptr));
    const std::string key = "trashing:" + original;
    // Held over both the erase and the append, which is why append is called directly:
    // appendPending would take lock_ again.
    std::lock_guard guard(lock_);
    // A compacted journal keeps only the name being tried now.
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
    const std::string line =
        jsonLine({{"trashing", original}, {"bytes", bytes}, {"since", since}, {"info", info}, {"text", text}});
    platform::FileResult error = append(line);
    if (!error) pending_.emplace_back(key, stamped(line));
    return error;
  } catch (const std::exception&) {
    return platform::systemError(ENOMEM);
  }
}

void OperationJournal::finishTrashing(const std::string& original, const std::optional<Uuid>& record) {
  std::lock_guard guard(lock_);
  const std::string key = "trashing:" + original;
  if (!record) {
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
    return;
  }
  // With the record's id as its key, the intent stays pending until absorbed or saved drops it
  // along with the record's own line. Until then a compacted journal still carries the metadata
  // that the reader joins to the record.
  for (auto& item : pending_)
    if (item.first == key) item.first = record->text();
}

void OperationJournal::absorbed(const std::vector<OperationRecord>& records) {
  std::lock_guard guard(lock_);
  for (const OperationRecord& record : records) {
    const std::string key = record.id.text();
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
  }
}

void OperationJournal::saved(const std::vector<OperationRecord>& operations) {
  // Intents to restore last no longer than their record: with A and B in the list, "restoring:"
  // for A stays and one for C is dropped.
  std::set<std::string> kept;
  for (const OperationRecord& record : operations) kept.insert("restoring:" + record.id.text());
  std::lock_guard guard(lock_);
  for (const OperationRecord& record : operations) {
    const std::string key = record.id.text();
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
  }
  std::erase_if(pending_,
                [&](const auto& item) { return item.first.starts_with("restoring:") && !kept.count(item.first); });
}

// Takes no FolderLock: compact swaps in a new file by rename, so one already open stays readable,
// and finish drops a last line that another process has not finished writing.
OperationJournal::Contents OperationJournal::read(const JournalWriterFilter& include) const {
  JournalReader reader(include);
  std::lock_guard guard(lock_);
  const int folder = openFolder(folder_, false);
  if (folder < 0) return reader.finish();
  const int fd = openat(folder, kJournalFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  close(folder);
  if (fd < 0) return reader.finish();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<char> chunk(size_t{1} << 16);
    for (;;) {
      const ssize_t count = ::read(fd, chunk.data(), chunk.size());
      if (count > 0) {
        reader.feed(std::string_view(chunk.data(), static_cast<size_t>(count)));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
  }
  close(fd);
  return reader.finish();
}

// From here on compact drops these writers' lines, so call it only once their contents are kept
// elsewhere.
void OperationJournal::adopt(const std::set<std::string>& writers, bool unnamed) {
  std::lock_guard guard(lock_);
  adopted_.insert(writers.begin(), writers.end());
  adoptedUnnamed_ = adoptedUnnamed_ || unnamed;
}

void OperationJournal::compact() {
  std::lock_guard guard(lock_);
  const int folder = openFolder(folder_, false);
  if (folder < 0) return;
  platform::FolderLock locked(folder);
  std::optional<std::string> current = readWhole(folder);
  if (!current) {
    close(folder);
    return;
  }
  // Lines of other writers stay, unless this process folded them; its own
  // go unless still pending (a cut last line goes too).
  const std::string self = platform::currentProcess().text();
  std::string bytes;
  std::string_view rest = *current;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.empty()) continue;
    const std::optional<platform::ProcessIdentity> writer = journalLineWriter(line);
    // With this process as 42:7 and 10:3 adopted, lines of both go and a line of 99:1 stays.
    const bool folded = writer ? writer->text() == self || adopted_.count(writer->text()) != 0 : adoptedUnnamed_;
    if (folded) continue;
    bytes.append(line);
    bytes += '\n';
  }
  for (const auto& [key, line] : pending_) bytes += line + "\n";
  if (bytes.empty()) {
    unlinkat(folder, kJournalFileName, 0);
    close(folder);
    return;
  }
  const std::string temporary = std::string(kJournalFileName) + ".new";
  // A leftover from a run cut short would make O_EXCL fail.
  unlinkat(folder, temporary.c_str(), 0);
  const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    int error = platform::errorCode(platform::writeAll(fd, bytes));
    // Flushed before the rename, or a power cut could leave the journal's name on a file without
    // its contents.
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    // A failure here leaves the old journal in place, and pending_ is untouched, so a later
    // compact can try again.
    if (error != 0 || renameat(folder, temporary.c_str(), folder, kJournalFileName) != 0)
      unlinkat(folder, temporary.c_str(), 0);
  }
  close(folder);
}

}  // namespace volmira
