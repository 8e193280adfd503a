// Writing a tree in the ncdu export format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <random>
#include <unordered_map>

#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "store/ScanFile.h"

#ifndef VOLMIRA_VERSION
#define VOLMIRA_VERSION "0"
#endif

namespace volmira {

namespace {

using platform::FileError;

// What the tree does not keep, read again from the item's status.
struct Facts {
  int64_t apparent = 0;
  int64_t allocated = 0;
  uint32_t links = 0;
  bool known = false;
  bool regular = false;
  bool directory = false;
};

// Output in large pieces to a descriptor.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + 4096); }
  std::string& text() { return buffer_; }
  platform::FileResult flushIfFull() { return buffer_.size() >= kFlushAt ? flush() : std::nullopt; }
  platform::FileResult flush() {
    platform::FileResult result = platform::writeAll(fd_, buffer_);
    buffer_.clear();
    return result;
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  int fd_;
  std::string buffer_;
};

void appendNumber(std::string& out, int64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}
void appendUnsigned(std::string& out, uint64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// A JSON string of the name's bytes: quotes, backslashes and control
// characters escaped, every other byte as it is (names need not be UTF-8, and
// ncdu writes them so too).
void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// The real entries below a synthetic root, under the folders they lie in
// from "/". Those folders were not scanned themselves: they own no bytes.
Entry realTree(const Entry& root) {
  std::vector<Entry> found;
  std::vector<const Entry*> pending{&root};
  while (!pending.empty()) {
    const Entry* at = pending.back();
    pending.pop_back();
    for (const Entry& child : at->children()) {
      if (child.isSynthetic())
        pending.push_back(&child);
      else
        found.push_back(child);
    }
  }
  // A folder of the hierarchy: its subfolders by name, and what was scanned there.
  struct Folder {
    std::map<std::string, Folder> folders;
    std::optional<Entry> scanned;
  };
  Folder top;
  for (const Entry& entry : found) {
    const std::string path = entry.path();
    Folder* at = &top;
    bool inside = false;
    size_t start = 1;
    while (start < path.size()) {
      if (at->scanned) {
        inside = true;  // already part of a scanned entry
        break;
      }
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      at = &at->folders[path.substr(start, slash - start)];
      start = slash + 1;
    }
    if (!inside && !at->scanned && at->folders.empty()) at->scanned = entry;
  }
  // Bottom up, without recursion.
  struct Frame {
    Folder* folder;
    std::string path;
    std::map<std::string, Folder>::iterator next;
    std::vector<Entry> children;
  };
  std::vector<Frame> stack;
  stack.push_back({&top, "/", top.folders.begin(), {}});
  Entry made;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next != frame.folder->folders.end()) {
      auto item = frame.next++;
      std::string path = platform::appendingComponent(frame.path, item->first);
      if (item->second.scanned) {
        frame.children.push_back(*item->second.scanned);
        continue;
      }
      stack.push_back({&item->second, std::move(path), item->second.folders.begin(), {}});
      continue;
    }
    std::stable_sort(frame.children.begin(), frame.children.end(),
                     [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
    int64_t bytes = 0;
    Date modified = kDistantPast;
    for (const Entry& child : frame.children) {
      bytes += child.bytes();
      modified = std::max(modified, child.modified());
    }
    std::string path = frame.path;
    Entry folder(EntryFields{path, std::string(path == "/" ? "/" : platform::lastPathComponent(path)), bytes, true,
                             std::move(frame.children), false, modified, kDistantPast, std::nullopt, std::nullopt});
    stack.pop_back();
    if (stack.empty())
      made = std::move(folder);
    else
      stack.back().children.push_back(std::move(folder));
  }
  return made;
}

// Every entry of the tree in the order it is written (depth first, children in order).
std::vector<const Entry*> inWritingOrder(const Entry& root) {
  std::vector<const Entry*> order;
  std::vector<const Entry*> pending{&root};
  while (!pending.empty()) {
    const Entry* at = pending.back();
    pending.pop_back();
    order.push_back(at);
    auto children = at->children();
    for (size_t i = children.size(); i-- > 0;) pending.push_back(&children[i]);
  }
  return order;
}

// Each entry's status, read again (in parallel); only where it is still the scanned item.
std::vector<Facts> factsOf(const std::vector<const Entry*>& order, int helpers) {
  std::vector<Facts> facts(order.size());
  platform::parallelForEach(order.size(), 512, helpers, [&](size_t i) {
    const Entry& entry = *order[i];
    const std::optional<FileIdentity> identity = entry.identity();
    if (!identity) return;
    platform::FileStatus status;
    if (platform::statNoFollow(entry.path(), status)) return;
    if (static_cast<int32_t>(status.device) != identity->device || status.inode != identity->inode) return;
    Facts& fact = facts[i];
    fact.known = true;
    fact.apparent = status.size;
    fact.allocated = status.allocatedBytes();
    fact.links = static_cast<uint32_t>(std::min<uint64_t>(status.linkCount, UINT32_MAX));
    fact.regular = status.isRegular();
    fact.directory = status.isDirectory();
  });
  return facts;
}

uint64_t deviceNumber(int32_t device) { return static_cast<uint32_t>(device); }

class Writer {
 public:
  Writer(Output& out, const ExportOptions& options) : out_(out) {
    for (const ExcludedItem& item : options.excluded) excluded_[platform::parentPath(item.path)].push_back(&item);
  }

  platform::FileResult write(const Entry& root, int64_t timestamp, int helpers, int64_t& written) {
    std::string& text = out_.text();
    text += "[1,2,{\"progname\":\"volmira\",\"progver\":";
    appendString(text, VOLMIRA_VERSION);
    text += ",\"timestamp\":";
    appendNumber(text, timestamp);
    text += "},\n";

    const std::vector<const Entry*> order = inWritingOrder(root);
    const std::vector<Facts> facts = factsOf(order, helpers);
    struct Open {
      size_t remaining;
      uint64_t device;
    };
    std::vector<Open> open;
    size_t index = 0;
    for (const Entry* entry : order) {
      const Facts& fact = facts[index++];
      if (!open.empty()) text += ",\n";
      const bool folder = entry->directory();
      const uint64_t parentDevice = open.empty() ? UINT64_MAX : open.back().device;
      uint64_t device = parentDevice;
      if (folder) text.push_back('[');
      text += "{\"name\":";
      appendString(text, open.empty() ? entry->path() : std::string(platform::lastPathComponent(entry->path())));
      const std::optional<FileIdentity> identity = entry->identity();
      if (fact.known) {
        text += ",\"asize\":";
        appendNumber(text, fact.apparent);
      }
      int64_t own = entry->bytes();
      for (const Entry& child : entry->children()) own -= child.bytes();
      // Every name of a hard-linked file carries the file's own size: the tree
      // counts it for the first name only, and so do the readers.
      const bool linked = fact.known && !fact.directory && fact.links >= 2;
      if (linked) own = std::max(own, fact.allocated);
      text += ",\"dsize\":";
      appendNumber(text, std::max<int64_t>(own, 0));
      if (identity) {
        device = deviceNumber(identity->device);
        if (device != parentDevice) {
          text += ",\"dev\":";
          appendUnsigned(text, device);
        }
        text += ",\"ino\":";
        appendUnsigned(text, identity->inode);
      }
      if (linked) {
        text += ",\"hlnkc\":true,\"nlink\":";
        appendUnsigned(text, fact.links);
      }
      if (entry->unreadable()) text += ",\"read_error\":true";
      if (fact.known && !fact.directory && !fact.regular) text += ",\"notreg\":true";
      if (entry->itemModified() != kDistantPast) {
        text += ",\"mtime\":";
        appendNumber(text, static_cast<int64_t>(unixSecondsFromDate(entry->itemModified())));
      }
      appendFigures(text, *entry);
      text.push_back('}');
      ++written;
      if (folder) {
        excludedIn(*entry, text, written);
        if (!entry->children().empty()) {
          open.push_back({entry->children().size(), device});
          if (platform::FileResult error = out_.flushIfFull()) return error;
          continue;
        }
        text.push_back(']');
      }
      // Close every folder whose last child this was.
      while (!open.empty() && --open.back().remaining == 0) {
        open.pop_back();
        text.push_back(']');
      }
      if (platform::FileResult error = out_.flushIfFull()) return error;
    }
    text += "]\n";
    return out_.flush();
  }

 private:
  // Volmira's own figures, where they differ from what a reader assumes
  // (a file frees its size, a folder what its children free).
  static void appendFigures(std::string& text, const Entry& entry) {
    int64_t assumedShared = 0;
    for (const Entry& child : entry.children()) assumedShared += child.sharedBytes();
    if (entry.sharedBytes() == assumedShared) return;
    text += ",\"";
    text += kFreesAtLeastKey;
    text += "\":";
    appendNumber(text, entry.freedBytes());
  }

  void excludedIn(const Entry& folder, std::string& text, int64_t& written) {
    if (excluded_.empty()) return;
    auto found = excluded_.find(folder.path());
    if (found == excluded_.end()) return;
    for (const ExcludedItem* item : found->second) {
      text += ",\n{\"name\":";
      appendString(text, platform::lastPathComponent(item->path));
      text += item->why == ExcludedItem::Why::otherDevice ? ",\"excluded\":\"othfs\"}" : ",\"excluded\":\"pattern\"}";
      ++written;
    }
  }

  Output& out_;
  std::unordered_map<std::string, std::vector<const ExcludedItem*>> excluded_;
};

std::string temporaryName(const std::string& target) {
  std::random_device random;
  std::string name = platform::parentPath(target);
  if (name != "/") name += "/";
  name += ".";
  name += platform::lastPathComponent(target);
  name += ".volmira-";
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 8; ++i) name.push_back(kLetters[random() % 36]);
  return name;
}

FileError exportError(int code) { return platform::systemError(code); }

}  // namespace

platform::Result<int64_t> exportScan(const Entry& root, const std::string& target, const ExportOptions& options) {
  const Entry tree = root.isSynthetic() ? realTree(root) : root;
  int64_t written = 0;
  if (target == "-") {
    Output out(STDOUT_FILENO);
    Writer writer(out, options);
    if (platform::FileResult error = writer.write(tree, options.timestamp, options.helpers, written)) return *error;
    return written;
  }
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryName(target);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return exportError(errno);
  }
  if (fd < 0) return exportError(EEXIST);
  platform::FileResult error;
  try {
    Output out(fd);
    Writer writer(out, options);
    error = writer.write(tree, options.timestamp, options.helpers, written);
  } catch (const std::bad_alloc&) {
    error = exportError(ENOMEM);
  }
  if (!error && fsync(fd) != 0) error = exportError(errno);
  if (close(fd) != 0 && !error) error = exportError(errno);
  if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = exportError(errno);
  if (error) {
    unlink(temporary.c_str());
    return *error;
  }
  return written;
}

}  // namespace volmira
