#include "store/OperationJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/FileOperations.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {

namespace {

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
  int error = 0;
  return openStateFolder(folder, create, error);
}

constexpr size_t kMaximumJournalBytes = size_t{64} << 20;

}  // namespace

OperationJournal::OperationJournal(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + kJournalFileName) {}

bool OperationJournal::append(const std::string& line) {
  const std::string bytes = line + "\n";
  const int folder = openFolder(folder_, true);
  if (folder < 0) return false;
  const int fd =
      openat(folder, kJournalFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    close(folder);
    return false;
  }
  struct stat st;
  int error = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error == 0) {
    error = platform::writeAll(fd, bytes);
    if (error == 0) error = flush(fd);
    // A line that did not reach the disk whole is taken back (a full disk
    // leaves no part-line, and no empty journal where there was none).
    if (error != 0 && ftruncate(fd, st.st_size) == 0 && st.st_size == 0) unlinkat(folder, kJournalFileName, 0);
  }
  close(fd);
  close(folder);
  return error == 0;
}

bool OperationJournal::appendPending(std::string key, const std::string& line) {
  std::lock_guard guard(lock_);
  pending_.emplace_back(std::move(key), line);
  return append(line);
}

bool OperationJournal::recordMove(const OperationRecord& record) {
  std::string line;
  try {
    line = encodeSavedState(SavedState{{}, {record}, std::nullopt, std::nullopt, std::nullopt});
  } catch (const std::exception&) {
    return false;
  }
  return appendPending(record.id.text(), line);
}

namespace {
std::string jsonLine(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

bool OperationJournal::recordStaging(const std::string& temporaryPath) {
  try {
    return appendPending("staging:" + temporaryPath, jsonLine({{"staging", temporaryPath}}));
  } catch (const std::exception&) {
    return false;
  }
}

void OperationJournal::finishStaging(const std::string& temporaryPath) {
  std::lock_guard guard(lock_);
  const std::string key = "staging:" + temporaryPath;
  std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
}

bool OperationJournal::recordTrashing(const std::string& original, int64_t bytes, const std::string& info,
                                      const std::string& text) {
  try {
    const int64_t since = static_cast<int64_t>(std::time(nullptr));
    const std::string key = "trashing:" + original;
    std::lock_guard guard(lock_);
    // A compacted journal keeps only the name being tried now.
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
    const std::string line =
        jsonLine({{"trashing", original}, {"bytes", bytes}, {"since", since}, {"info", info}, {"text", text}});
    pending_.emplace_back(key, line);
    return append(line);
  } catch (const std::exception&) {
    return false;
  }
}

void OperationJournal::finishTrashing(const std::string& original) {
  std::lock_guard guard(lock_);
  const std::string key = "trashing:" + original;
  std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
}

void OperationJournal::absorbed(const std::vector<OperationRecord>& records) {
  std::lock_guard guard(lock_);
  for (const OperationRecord& record : records) {
    const std::string key = record.id.text();
    std::erase_if(pending_, [&](const auto& item) { return item.first == key; });
  }
}

OperationJournal::Contents OperationJournal::read() const {
  Contents contents;
  std::lock_guard guard(lock_);
  const int folder = openFolder(folder_, false);
  if (folder < 0) return contents;
  const int fd = openat(folder, kJournalFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  close(folder);
  if (fd < 0) return contents;
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char chunk[65536];
    for (;;) {
      const ssize_t count = ::read(fd, chunk, sizeof chunk);
      if (count > 0) {
        text.append(chunk, static_cast<size_t>(count));
        if (text.size() > kMaximumJournalBytes) break;  // never ours
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
  }
  close(fd);
  if (text.size() > kMaximumJournalBytes) return contents;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end was cut short
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    try {
      nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
      if (!object.is_object()) continue;
      if (auto staging = object.find("staging"); staging != object.end()) {
        if (staging->is_string()) contents.staging.push_back(staging->get<std::string>());
        continue;
      }
      if (auto trashing = object.find("trashing"); trashing != object.end()) {
        const auto stringField = [&](const char* key) {
          auto value = object.find(key);
          return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
        };
        auto bytes = object.find("bytes");
        auto since = object.find("since");
        if (trashing->is_string() && bytes != object.end() && bytes->is_number_integer() && since != object.end() &&
            since->is_number_integer()) {
          Contents::Trashing intent{trashing->get<std::string>(), bytes->get<int64_t>(), since->get<int64_t>(),
                                    stringField("info"), stringField("text")};
          // The next name tried for the same item replaces the one before.
          std::erase_if(contents.trashing, [&](const auto& item) { return item.original == intent.original; });
          contents.trashing.push_back(std::move(intent));
        }
        continue;
      }
      if (std::optional<SavedState> state = decodeSavedState(line); state && state->operations.size() == 1) {
        const OperationRecord& record = state->operations.front();
        // A record settles the Trash intent before it.
        std::erase_if(contents.trashing, [&](const auto& item) { return item.original == record.original; });
        contents.records.push_back(std::move(state->operations.front()));
      }
    } catch (const std::exception&) {
    }
  }
  return contents;
}

void OperationJournal::compact() {
  std::lock_guard guard(lock_);
  const int folder = openFolder(folder_, false);
  if (folder < 0) return;
  struct stat st;
  if (fstatat(folder, kJournalFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    close(folder);
    return;
  }
  if (pending_.empty()) {
    unlinkat(folder, kJournalFileName, 0);
    close(folder);
    return;
  }
  std::string bytes;
  for (const auto& [key, line] : pending_) bytes += line + "\n";
  const std::string temporary = std::string(kJournalFileName) + ".new";
  unlinkat(folder, temporary.c_str(), 0);
  const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    int error = platform::writeAll(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    if (error != 0 || renameat(folder, temporary.c_str(), folder, kJournalFileName) != 0)
      unlinkat(folder, temporary.c_str(), 0);
  }
  close(folder);
}

}  // namespace volmira
