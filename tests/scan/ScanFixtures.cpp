/*
 * Builds file trees for the scanner tests, walks them independently of the scanner and turns the
 * result into text. The walk returns a tree of entries and leaves its counts and denied paths in
 * the object, and the dump functions write both in one escaped format, so two scans can be
 * compared as strings. Sibling order is part of that text, so listing order and the sort by size
 * both matter. The remaining helpers run shell commands, as another user if asked, and clean up.
 * Most builders throw on failure, so a test does not go on with a half-made tree.
 */
#include "ScanFixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"
#include "platform/FileStatus.h"
#include "platform/Locations.h"
#include "platform/Paths.h"

namespace volmira::testing {

void writeBytes(const std::string& path, size_t bytes) { writeFile(path, std::string(bytes, 'x')); }

void hardLink(const std::string& existing, const std::string& link) {
  // The leading :: is required: the parameter named link hides the system call.
  if (::link(existing.c_str(), link.c_str()) != 0) throw std::runtime_error("link failed: " + link);
}

void symbolicLink(const std::string& target, const std::string& link) {
  // The target is stored as given and need not exist; a relative one resolves from the link's own
  // folder.
  if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink failed: " + link);
}

int64_t makeDeepChain(const std::string& base, const std::string& component, int levels, const std::string& leafName,
                      size_t leafBytes) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) throw std::runtime_error("cannot open " + base);
  int64_t total = 0;
  struct stat st;
  for (int i = 0; i < levels; ++i) {
    if (mkdirat(fd, component.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
    int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next == -1) throw std::runtime_error("openat failed");
    // Closing the parent once its child is open keeps at most two folders open, so the depth is
    // not bound by the descriptor limit.
    close(fd);
    fd = next;
    fstat(fd, &st);
    // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks add 4096
    // bytes. The base folder itself is not included.
    total += static_cast<int64_t>(st.st_blocks) * 512;
  }
  if (!leafName.empty()) {
    int file = openat(fd, leafName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file == -1) throw std::runtime_error("cannot create leaf");
    std::string content(leafBytes, 'x');
    if (!content.empty() && write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      throw std::runtime_error("short write");
    // File systems may delay allocation; syncing first lets st_blocks show the blocks really
    // assigned.
    fsync(file);
    fstat(file, &st);
    total += static_cast<int64_t>(st.st_blocks) * 512;
    close(file);
  }
  close(fd);
  return total;
}

RemoveOnExit::~RemoveOnExit() {
  // Permissions come first because rm cannot empty a folder its user may not write or enter. The
  // semicolon lets rm run even when chmod fails.
  runCommand("chmod -R u+rwx " + shellQuoted(path_) + " 2>/dev/null; rm -rf " + shellQuoted(path_));
}

std::vector<std::string> listingOrder(const std::string& path) {
  std::vector<std::string> names;
  if (!platform::listDirectory(path, names).ok()) throw std::runtime_error("cannot list " + path);
  return names;
}

// Hard links already seen, the counts and the denied paths carry over between calls on one object,
// so an independent result needs a fresh ReferenceScan.
std::optional<Entry> ReferenceScan::scan(const std::string& path, const std::optional<std::string>& name,
                                         std::optional<int32_t> device) {
  LinkedFiles linked;
  return scanBelow(path, name, device, linked);
}

std::optional<Entry> ReferenceScan::scanBelow(const std::string& path, const std::optional<std::string>& name,
                                              std::optional<int32_t> device, LinkedFiles& linked) {
  platform::FileStatus status;
  if (platform::FileResult error = platform::statNoFollow(path, status); !error.ok()) {
    // An item that has vanished since it was listed is dropped silently; any other failure is
    // recorded as denied. Neither is counted.
    if (error.code() != ENOENT) {
      ++denied;
      deniedPaths.push_back(path);
    }
    return std::nullopt;
  }
  // An item on another device, such as a mount point, is left out without being counted or denied.
  if (device && static_cast<int32_t>(status.device) != *device) return std::nullopt;
  int64_t own = status.blocks * 512;
  // Folders are excluded because their link count can exceed one without any hard link.
  if (!status.isDirectory() && status.linkCount >= 2) {
    std::pair<int64_t, uint64_t> key{static_cast<int32_t>(status.device), status.inode};
    // The first name met carries the file's blocks and later ones carry zero: two names of a
    // 4096-byte file add 4096, then 0. Listing order therefore decides which folder is charged.
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end())
      own = 0;
    else
      seen_.push_back(key);
  }
  ++count;
  std::vector<Entry> children;
  bool unreadable = false;
  // The names below this item are those added to `linked` from here on.
  LinkedFiles outer;
  outer.swap(linked);
  if (!status.isDirectory() && status.linkCount >= 2)
    linked[{static_cast<int32_t>(status.device), status.inode}] = Linked{1, status.linkCount, own};
  if (status.isDirectory()) {
    std::vector<std::string> names;
    if (!platform::listDirectory(path, names).ok()) {
      // Unlike an item whose status fails, an unlistable folder stays in the tree with its own
      // blocks and is both counted and denied.
      ++denied;
      deniedPaths.push_back(path);
      unreadable = true;
    } else {
      const bool library = path == platform::userLibraryPath();
      static const char* kSkipped[] = {"Mail",         "Messages",  "Photos",  "Mobile Documents",
                                       "CloudStorage", "Keychains", "Accounts"};
      for (const std::string& child : names) {
        // Only direct children of the user's library are skipped; the same names elsewhere are
        // scanned.
        if (library && std::find(std::begin(kSkipped), std::end(kSkipped), child) != std::end(kSkipped)) continue;
        std::string childPath = path == "/" ? "/" + child : path + "/" + child;
        // With no device given, the starting item's device becomes the limit for everything below
        // it.
        if (auto entry =
                scanBelow(childPath, std::nullopt, device.value_or(static_cast<int32_t>(status.device)), linked))
          children.push_back(*entry);
      }
    }
  }
  // Largest first; the stable sort leaves equal sizes in listing order, which keeps dumps
  // comparable.
  std::stable_sort(children.begin(), children.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  int64_t bytes = own;
  Date itemModified = dateFromUnixSeconds(status.modifiedSeconds);
  Date modified = itemModified;
  for (const Entry& child : children) {
    bytes += child.bytes();
    modified = std::max(modified, child.modified());
  }
  for (auto& [key, file] : linked) {
    Linked& merged = outer[key];
    merged.names += file.names;
    merged.linkCount = file.linkCount;
    merged.bytes += file.bytes;
  }
  linked.swap(outer);
  std::string shown = name ? *name : std::string(platform::lastPathComponent(path));
  EntryFields fields{path,
                     shown,
                     bytes,
                     status.isDirectory(),
                     std::move(children),
                     unreadable,
                     modified,
                     itemModified,
                     FileIdentity::from(status),
                     !status.isDirectory() && status.purgeable,
                     !status.isDirectory() && status.dataless() ? std::optional<int64_t>(status.size) : std::nullopt};
  return Entry(std::move(fields));
}

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // The backslash is escaped too, so an escape cannot be confused with literal text. A tab
    // becomes \x09, keeping fields and lines intact.
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void dumpInto(std::ostringstream& out, const Entry& entry, size_t depth) {
  char dates[64];
  // Seventeen significant digits distinguish any two different doubles.
  std::snprintf(dates, sizeof dates, "%.17g\t%.17g", entry.modified(), entry.itemModified());
  out << depth << '\t' << escaped(entry.path()) << '\t' << escaped(entry.name()) << '\t' << entry.bytes() << '\t'
      << (entry.directory() ? 'd' : 'f') << (entry.unreadable() ? 'u' : '-') << '\t' << dates << '\t';
  if (auto id = entry.identity())
    out << id->device << ':' << id->inode << ':' << id->birthSeconds << '.' << id->birthNanoseconds;
  else
    out << '-';
  out << '\n';
}

}  // namespace

std::string dumpTree(const Entry& root) {
  std::ostringstream out;
  // An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack here.
  std::vector<std::pair<const Entry*, size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [entry, depth] = pending.back();
    pending.pop_back();
    dumpInto(out, *entry, depth);
    auto kids = entry->children();
    // Pushing in reverse makes the first child pop first, giving parent-before-child order.
    for (size_t i = kids.size(); i-- > 0;) pending.push_back({&kids[i], depth + 1});
  }
  return out.str();
}

std::string dumpScan(const std::optional<Entry>& root, int64_t count, int64_t denied,
                     const std::vector<std::string>& deniedPaths) {
  std::ostringstream out;
  out << "count " << count << "\ndenied " << denied << '\n';
  for (const std::string& path : deniedPaths) out << "denied-path " << escaped(path) << '\n';
  out << (root ? dumpTree(*root) : std::string("none\n"));
  return out.str();
}

std::vector<Entry> allEntries(const Entry& root) {
  std::vector<Entry> result;
  std::vector<Entry> pending{root};
  while (!pending.empty()) {
    // Copied before the pop, which destroys the element.
    Entry entry = pending.back();
    pending.pop_back();
    result.push_back(entry);
    auto kids = entry.children();
    for (size_t i = kids.size(); i-- > 0;) pending.push_back(kids[i]);
  }
  return result;
}

std::optional<Entry> findEntry(const Entry& root, const std::string& path) {
  for (const Entry& entry : allEntries(root))
    if (entry.path() == path) return entry;
  return std::nullopt;
}

void openToEveryone(const std::string& path) {
  for (std::string at = path; at != "/" && !at.empty(); at = platform::parentPath(at)) {
    struct stat st;
    // Bits are only added: 0700 becomes 0755 and 01770 becomes 01775. Anything but a folder keeps
    // its mode.
    if (stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) chmod(at.c_str(), (st.st_mode & 07777) | 0755);
  }
}

std::string unprivileged(const std::string& command) {
  // Supplementary groups are cleared as well, since they could still grant access. The prefix
  // covers only the first program of a compound command.
  return "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
}

ProcessResult runProcess(const std::string& command) {
  char errorFile[] = "/tmp/volmira-stderr-XXXXXX";
  int fd = mkstemp(errorFile);
  if (fd == -1) throw std::runtime_error("mkstemp failed");
  close(fd);
  // The parentheses make the redirection cover the whole command, even one with several parts.
  CommandResult run = runCommand("(" + command + ") 2>" + shellQuoted(errorFile));
  ProcessResult result{run.status, run.output, readFile(errorFile)};
  unlink(errorFile);
  return result;
}

}  // namespace volmira::testing
