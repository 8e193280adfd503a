// Writing a tree in the ncdu export format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <unordered_map>

#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "scan/EntryWalk.h"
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
  platform::FileResult flushIfFull() { return buffer_.size() >= kFlushAt ? flush() : platform::FileResult(); }
  platform::FileResult flush() {
    platform::FileResult result = platform::writeAll(fd_, buffer_);
    buffer_.clear();
    return result;
  }
  // What is buffered, then `more` as it is.
  platform::FileResult flushWith(std::string_view more) {
    if (platform::FileResult error = flush(); !error.ok()) return error;
    return platform::writeAll(fd_, more);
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
  size_t plain = 0;  // the start of the run not yet appended
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && byte >= 0x20) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (byte >= 0x20) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

// The real entries below a synthetic root, under the folders they lie in
// from "/". Those folders were not scanned themselves: they own no bytes.
// `madeUp` gets their keys.
Entry realTree(const Entry& root, std::vector<const void*>& madeUp) {
  std::vector<Entry> found;
  walkBelow(root, [&](const Entry& child) {
    if (child.isSynthetic()) return true;
    found.push_back(child);
    return false;
  });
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
                             std::move(frame.children), false, modified, kDistantPast, std::nullopt, false,
                             std::nullopt});
    madeUp.push_back(folder.key());
    stack.pop_back();
    if (stack.empty())
      made = std::move(folder);
    else
      stack.back().children.push_back(std::move(folder));
  }
  return made;
}

// Every entry of the tree in the order it is written (depth first, children
// in order), with the place of its folder in that order and how many entries
// its subtree holds.
struct Ordered {
  std::vector<const Entry*> entries;
  std::vector<uint32_t> parents;  // the root's is its own
  std::vector<uint32_t> sizes;
};
// The preorder of the subtree at `top`, its folders' places relative to `base`.
void appendSubtree(const Entry& top, uint32_t parent, uint32_t base, Ordered& order) {
  std::vector<std::pair<const Entry*, uint32_t>> pending{{&top, parent}};
  while (!pending.empty()) {
    auto [at, folder] = pending.back();
    pending.pop_back();
    const auto index = static_cast<uint32_t>(base + order.entries.size());
    order.entries.push_back(at);
    order.parents.push_back(folder);
    auto children = at->children();
    for (size_t i = children.size(); i-- > 0;) pending.push_back({&children[i], index});
  }
}

Ordered inWritingOrder(const Entry& root, int helpers) {
  // The root and each of its folders are heads; every other child of the root
  // and every grandchild is a part whose subtree is walked on its own thread,
  // then put in its place.
  struct Part {
    const Entry* entry;
    bool whole;           // the entry's subtree, not the entry alone
    uint32_t parentPart;  // the head it lies in
    Ordered order;
  };
  std::vector<Part> parts;
  parts.push_back({&root, false, 0, {}});
  for (const Entry& child : root.children()) {
    if (child.directory() && !child.children().empty()) {
      const auto head = static_cast<uint32_t>(parts.size());
      parts.push_back({&child, false, 0, {}});
      for (const Entry& grandchild : child.children()) parts.push_back({&grandchild, true, head, {}});
    } else {
      parts.push_back({&child, true, 0, {}});
    }
  }
  platform::parallelForEach(parts.size(), 1, helpers, [&](size_t i) {
    if (parts[i].whole) appendSubtree(*parts[i].entry, 0, 0, parts[i].order);
  });
  Ordered order;
  std::vector<uint32_t> placeOfPart(parts.size(), 0);
  for (size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    const auto base = static_cast<uint32_t>(order.entries.size());
    placeOfPart[p] = base;
    const uint32_t parent = p == 0 ? 0 : placeOfPart[part.parentPart];
    if (!part.whole) {
      order.entries.push_back(part.entry);
      order.parents.push_back(parent);
      continue;
    }
    for (size_t k = 0; k < part.order.entries.size(); ++k) {
      order.entries.push_back(part.order.entries[k]);
      order.parents.push_back(k == 0 ? parent : part.order.parents[k] + base);
    }
  }
  order.sizes.assign(order.entries.size(), 1);
  for (size_t i = order.entries.size(); i-- > 1;) order.sizes[order.parents[i]] += order.sizes[i];
  return order;
}

Facts factsFrom(const platform::FileStatus& status) {
  Facts fact;
  fact.known = true;
  fact.apparent = status.size;
  fact.allocated = status.allocatedBytes();
  fact.links = static_cast<uint32_t>(std::min<uint64_t>(status.linkCount, UINT32_MAX));
  fact.regular = status.isRegular();
  fact.directory = status.isDirectory();
  return fact;
}

bool sameItem(const platform::FileStatus& status, const std::optional<FileIdentity>& identity) {
  return identity && static_cast<int32_t>(status.device) == identity->device && status.inode == identity->inode;
}

uint64_t deviceNumber(int32_t device) { return static_cast<uint32_t>(device); }

// Writes the entries in pieces of the order, each piece formatted on its own
// thread (its items' status read again there, by name in their open folder)
// and the pieces written in order.
class Writer {
 public:
  // `madeUp`: the keys of folders the export added above a synthetic root's entries, sorted.
  Writer(Output& out, const ExportOptions& options, const std::vector<const void*>& madeUp)
      : out_(out), helpers_(options.helpers), known_(options.facts), figures_(options.figures), madeUp_(madeUp) {
    for (const ExcludedItem& item : options.excluded) excluded_[platform::parentPath(item.path)].push_back(&item);
  }

  platform::FileResult write(const Entry& root, int64_t timestamp, int64_t& written) {
    std::string& text = out_.text();
    text += "[1,2,{\"progname\":\"volmira\",\"progver\":";
    appendString(text, VOLMIRA_VERSION);
    text += ",\"timestamp\":";
    appendNumber(text, timestamp);
    text += "},\n";

    order_ = inWritingOrder(root, helpers_);
    const size_t count = order_.entries.size();
    constexpr size_t kPiece = 4096;
    constexpr size_t kPiecesAtOnce = 128;
    std::vector<std::string> pieces(kPiecesAtOnce);
    std::vector<int64_t> counts(kPiecesAtOnce);
    for (size_t first = 0; first < count; first += kPiece * kPiecesAtOnce) {
      const size_t inWindow = std::min(kPiecesAtOnce, (count - first + kPiece - 1) / kPiece);
      platform::parallelForEach(inWindow, 1, helpers_, [&](size_t p) {
        // Formatted apart and handed over at the end: neighbouring strings and
        // counts share cache lines, which threads writing them at once would contend for.
        std::string piece;
        piece.reserve(kPiece * 96);
        int64_t entries = 0;
        const size_t begin = first + p * kPiece;
        format(begin, std::min(count, begin + kPiece), piece, entries);
        pieces[p] = std::move(piece);
        counts[p] = entries;
      });
      for (size_t p = 0; p < inWindow; ++p) {
        written += counts[p];
        if (platform::FileResult error = out_.flushWith(pieces[p]); !error.ok()) return error;
      }
    }
    text += "]\n";
    return out_.flush();
  }

 private:
  // The open folders of a piece: the chain from the first one opened down to
  // the folder of the item at hand, each below the previous one opened by name.
  struct OpenFolder {
    uint32_t index;
    int fd;
    bool held;  // still the scanned folder
  };
  class Folders {
   public:
    explicit Folders(const Ordered& order) : order_(order) {}
    ~Folders() {
      for (const OpenFolder& folder : chain_)
        if (folder.fd >= 0) close(folder.fd);
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // The folder at `index` in the order, open; nullptr when it cannot be.
    const OpenFolder* at(uint32_t index) {
      while (!chain_.empty() && !holds(chain_.back().index, index)) {
        if (chain_.back().fd >= 0) close(chain_.back().fd);
        chain_.pop_back();
      }
      if (!chain_.empty() && chain_.back().index == index) return chain_.back().held ? &chain_.back() : nullptr;
      const Entry& entry = *order_.entries[index];
      const std::optional<FileIdentity> identity = entry.identity();
      if (!identity) return nullptr;
      const std::string path = entry.path();
      const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int fd = -1;
      if (!chain_.empty() && chain_.back().held && order_.parents[index] == chain_.back().index)
        fd = openat(chain_.back().fd, std::string(platform::lastPathComponent(path)).c_str(), flags);
      else
        fd = open(path.c_str(), flags);
      platform::FileStatus status;
      const bool held = fd >= 0 && platform::statDescriptor(fd, status).ok() && sameItem(status, identity);
      chain_.push_back({index, fd, held});
      return held ? &chain_.back() : nullptr;
    }

   private:
    bool holds(uint32_t folder, uint32_t index) const {
      return folder <= index && index < folder + order_.sizes[folder];
    }
    const Ordered& order_;
    std::vector<OpenFolder> chain_;
  };

  // The first fact not before `key`, searched outwards from `hint` (where the
  // last one was found): neighbours in the tree mostly have neighbouring
  // inodes, so this touches few places of a large table.
  std::vector<DiskScanner::ItemFacts>::const_iterator nearby(const FileIdentity& key, size_t& hint) const {
    const auto before = [](const DiskScanner::ItemFacts& item, const FileIdentity& k) {
      return item.device != k.device ? item.device < k.device : item.inode < k.inode;
    };
    const size_t size = known_.size();
    size_t low = 0;
    size_t high = size;
    if (hint < size) {
      size_t step = 1;
      if (before(known_[hint], key)) {
        low = hint + 1;
        while (low + step < size && before(known_[low + step], key)) {
          low += step + 1;
          step *= 2;
        }
        high = std::min(size, low + step + 1);
      } else {
        high = hint + 1;
        while (high > step && !before(known_[high - 1 - step], key)) {
          high -= step;
          step *= 2;
        }
        low = high > step ? high - 1 - step : 0;
      }
    }
    auto found = std::lower_bound(known_.begin() + static_cast<std::ptrdiff_t>(low),
                                  known_.begin() + static_cast<std::ptrdiff_t>(high), key, before);
    hint = static_cast<size_t>(found - known_.begin());
    return found;
  }

  // The scan's facts of the piece's entries: looked up in the order of their
  // identities, so that the large table is read mostly forwards.
  void knownFacts(size_t begin, size_t end, std::vector<Facts>& facts) const {
    struct Wanted {
      FileIdentity identity;
      uint32_t at;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
      if (std::optional<FileIdentity> identity = order_.entries[i]->identity())
        wanted.push_back({*identity, static_cast<uint32_t>(i - begin)});
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
      return a.identity.device != b.identity.device ? a.identity.device < b.identity.device
                                                    : a.identity.inode < b.identity.inode;
    });
    size_t hint = 0;
    for (const Wanted& item : wanted) {
      auto found = nearby(item.identity, hint);
      if (found == known_.end() || found->device != item.identity.device || found->inode != item.identity.inode)
        continue;
      Facts& fact = facts[item.at];
      fact.known = true;
      fact.apparent = found->apparent;
      fact.allocated = found->allocated;
      fact.links = found->links;
      fact.regular = found->regular;
      fact.directory = found->directory;
    }
  }

  Facts factsAt(size_t i, Folders& folders) {
    const Entry& entry = *order_.entries[i];
    const std::optional<FileIdentity> identity = entry.identity();
    if (!identity) return {};
    platform::FileStatus status;
    const std::string path = entry.path();
    if (i != 0) {
      if (const OpenFolder* folder = folders.at(order_.parents[i])) {
        const std::string name(platform::lastPathComponent(path));
        if (platform::statAt(folder->fd, name.c_str(), status) != 0 || !sameItem(status, identity)) return {};
        return factsFrom(status);
      }
    }
    // The root, and items whose folder could not be opened (beyond the path limit): by the whole path.
    if (!platform::statNoFollow(path, status).ok() || !sameItem(status, identity)) return {};
    return factsFrom(status);
  }

  void format(size_t begin, size_t end, std::string& text, int64_t& written) {
    Folders folder(order_);
    std::vector<Facts> known;
    if (!known_.empty()) {
      known.resize(end - begin);
      knownFacts(begin, end, known);
    }
    for (size_t i = begin; i < end; ++i) {
      const Entry& entry = *order_.entries[i];
      const Facts fact = known_.empty() ? factsAt(i, folder) : known[i - begin];
      if (i != 0) text += ",\n";
      const bool isFolder = entry.directory();
      if (isFolder) text.push_back('[');
      text += "{\"name\":";
      const std::string path = entry.path();
      appendString(text, i == 0 ? std::string_view(path) : platform::lastPathComponent(path));
      if (fact.known) {
        text += ",\"asize\":";
        appendNumber(text, fact.apparent);
      }
      int64_t own = entry.bytes();
      for (const Entry& child : entry.children()) own -= child.bytes();
      // Every name of a hard-linked file carries the file's own size: the tree
      // counts it for the first name only, and so do the readers.
      const bool linked = fact.known && !fact.directory && fact.links >= 2;
      if (linked) own = std::max(own, fact.allocated);
      text += ",\"dsize\":";
      appendNumber(text, std::max<int64_t>(own, 0));
      if (const std::optional<FileIdentity> identity = entry.identity()) {
        const uint64_t device = deviceNumber(identity->device);
        if (i == 0 || device != deviceOf(order_.parents[i])) {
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
      if (entry.unreadable()) text += ",\"read_error\":true";
      if (fact.known && !fact.directory && !fact.regular) text += ",\"notreg\":true";
      if (entry.itemModified() != kDistantPast) {
        text += ",\"mtime\":";
        appendNumber(text, static_cast<int64_t>(unixSecondsFromDate(entry.itemModified())));
      }
      appendFigures(text, entry);
      text.push_back('}');
      ++written;
      if (isFolder) {
        excludedIn(entry, text, written);
        if (!entry.children().empty()) continue;
        text.push_back(']');
      }
      // Close every folder whose last entry this was.
      for (uint32_t at = order_.parents[i]; i != 0; at = order_.parents[at]) {
        if (at + order_.sizes[at] - 1 != i) break;
        text.push_back(']');
        if (at == 0) break;
      }
    }
  }

  // The device the entry at `index` is written under: its own, else its folder's.
  uint64_t deviceOf(uint32_t index) const {
    for (;;) {
      if (const std::optional<FileIdentity> identity = order_.entries[index]->identity())
        return deviceNumber(identity->device);
      if (index == 0) return UINT64_MAX;
      index = order_.parents[index];
    }
  }

  // Volmira's own figures, where they differ from what a reader assumes (a
  // file frees its size, a folder its own size and what its children free).
  // Without the sharing check's figures nothing is promised: every entry that
  // holds bytes frees 0 known.
  // The figures of an entry of the written tree: a folder the export added
  // frees what its children free (it holds no bytes of its own).
  Freeable figuresOf(const Entry& entry) const {
    if (!std::binary_search(madeUp_.begin(), madeUp_.end(), entry.key(), std::less<>())) return figures_->of(entry);
    Freeable sum;
    for (const Entry& child : entry.children()) {
      const Freeable one = figuresOf(child);
      sum.atLeast += one.atLeast;
      sum.likely += one.likely;
    }
    return sum;
  }

  void appendFigures(std::string& text, const Entry& entry) const {
    Freeable figures;
    if (figures_) figures = figuresOf(entry);
    int64_t assumedAtLeast = entry.bytes();
    int64_t assumedLikely = entry.bytes();
    if (figures_ && entry.directory()) {
      for (const Entry& child : entry.children()) {
        const Freeable own = figuresOf(child);
        assumedAtLeast -= child.bytes() - own.atLeast;
        assumedLikely -= child.bytes() - own.likely;
      }
    }
    if (!figures_) {
      if (entry.bytes() <= 0) return;
      assumedAtLeast = assumedLikely = -1;
    }
    if (figures.atLeast != assumedAtLeast) {
      text += ",\"";
      text += kFreesAtLeastKey;
      text += "\":";
      appendNumber(text, figures.atLeast);
    }
    // A reader assumes the likely figure is the proven one where only that is written.
    const int64_t likelyAssumed = figures.atLeast != assumedAtLeast ? figures.atLeast : assumedLikely;
    if (figures.likely != likelyAssumed) {
      text += ",\"";
      text += kLikelyFreesKey;
      text += "\":";
      appendNumber(text, figures.likely);
    }
  }

  void excludedIn(const Entry& folder, std::string& text, int64_t& written) const {
    if (excluded_.empty()) return;
    auto found = excluded_.find(folder.path());
    if (found == excluded_.end()) return;
    for (const ExcludedItem* item : found->second) {
      text += ",\n{\"name\":";
      appendString(text, platform::lastPathComponent(item->path));
      // "otherfs" is the format's word; ncdu 1.x writes "othfs" but reads only "otherfs" so.
      text += item->why == ExcludedItem::Why::otherDevice ? ",\"excluded\":\"otherfs\"}" : ",\"excluded\":\"pattern\"}";
      ++written;
    }
  }

  Output& out_;
  int helpers_;
  const std::vector<DiskScanner::ItemFacts>& known_;
  std::shared_ptr<const FreeableFigures> figures_;
  const std::vector<const void*>& madeUp_;
  std::unordered_map<std::string, std::vector<const ExcludedItem*>> excluded_;
  Ordered order_;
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
  std::vector<const void*> madeUp;
  const Entry tree = root.isSynthetic() ? realTree(root, madeUp) : root;
  std::sort(madeUp.begin(), madeUp.end(), std::less<>());
  int64_t written = 0;
  if (target == "-") {
    Output out(STDOUT_FILENO);
    Writer writer(out, options, madeUp);
    if (platform::FileResult error = writer.write(tree, options.timestamp, written); !error.ok()) return error.error();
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
    Writer writer(out, options, madeUp);
    error = writer.write(tree, options.timestamp, written);
  } catch (const std::bad_alloc&) {
    error = exportError(ENOMEM);
  }
  if (error.ok() && fsync(fd) != 0) error = exportError(errno);
  if (close(fd) != 0 && error.ok()) error = exportError(errno);
  if (error.ok() && rename(temporary.c_str(), target.c_str()) != 0) error = exportError(errno);
  if (!error.ok()) {
    unlink(temporary.c_str());
    return error.error();
  }
  return written;
}

}  // namespace volmira
