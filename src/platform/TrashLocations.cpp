#include "platform/TrashLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/FileStatus.h"

#include "platform/Locations.h"
#include "platform/Paths.h"

namespace volmira::platform {

namespace {

// A real folder (not a link) owned by the current user.
bool ownFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool usableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

bool isInKnownTrash(const std::string& given) {
  if (given.empty() || given[0] != '/') return false;
  const std::string path = standardizedPath(given);
  if (!usableName(lastPathComponent(path))) return false;
  const std::string folder = parentPath(path);
  const std::string uid = std::to_string(geteuid());
#if defined(__APPLE__)
  const std::string home = homeDirectory();
  if (folder == appendingComponent(home, ".Trash") || folder == appendingComponent(resolvingSymlinks(home), ".Trash"))
    return ownFolder(folder);
  return lastPathComponent(folder) == uid && lastPathComponent(parentPath(folder)) == ".Trashes" && ownFolder(folder);
#else
  if (lastPathComponent(folder) != "files") return false;
  const std::string root = parentPath(folder);
  // Relative values are invalid for the base directories and are ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base = dataHome && dataHome[0] == '/' ? standardizedPath(dataHome)
                                                          : appendingComponent(homeDirectory(), ".local/share");
  const std::string homeTrash = appendingComponent(base, "Trash");
  // The Trash records the home Trash by its path without links.
  if (root == homeTrash || root == resolvingSymlinks(homeTrash)) return true;
  const bool volumeTrash = lastPathComponent(root) == ".Trash-" + uid ||
                           (lastPathComponent(root) == uid && lastPathComponent(parentPath(root)) == ".Trash");
  return volumeTrash && ownFolder(root) && ownFolder(folder);
#endif
}

#if defined(__linux__)

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";

std::string homeTrashRoot() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base = dataHome && dataHome[0] == '/' ? standardizedPath(dataHome)
                                                          : appendingComponent(homeDirectory(), ".local/share");
  return resolvingSymlinks(appendingComponent(base, "Trash"));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The Path= value of a small metadata file, read without following links or
// blocking; an empty text when the file holds no whole Path= line.
std::optional<std::string> recordedPath(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 65536) {
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) text.assign(buffer, static_cast<size_t>(got));
  }
  close(fd);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // cut short
    std::string_view line(text.data() + start, end - start);
    if (line.starts_with("Path=")) return percentDecoded(line.substr(5));
    start = end + 1;
  }
  return std::string();
}

// True when `infoName` (without its suffix) is a name the Trash gives an item
// called `name`: the name itself, or its stem (as far as kept) and a number.
bool givenName(std::string_view stem, std::string_view name) {
  size_t dot = name.find_last_of('.');
  std::string_view base = dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
  if (base.size() > 32) base = base.substr(0, 32);
  return stem == name || stem.starts_with(std::string(base) + ".") || (base.size() == 32 && stem.starts_with(base));
}

// Adds the entries of one Trash folder; `top` is empty for the home Trash,
// whose Path= values are absolute.
void collect(const std::string& root, const std::string& top, const std::string& original, int64_t since,
             std::vector<TrashInfoEntry>& out) {
  if (!ownFolder(root)) return;
  const std::string infoFolder = appendingComponent(root, "info");
  const int dir = open(infoFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> names;
  readDirectoryNames(dir, names);
  for (const std::string& name : names) {
    if (name.size() <= kInfoSuffix.size() || !name.ends_with(kInfoSuffix)) continue;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_mtime < since)
      continue;
    std::optional<std::string> path = recordedPath(dir, name);
    if (!path) continue;
    const std::string stem = name.substr(0, name.size() - kInfoSuffix.size());
    TrashInfoEntry entry;
    if (path->empty()) {
      if (!givenName(stem, lastPathComponent(original))) continue;
      entry.complete = false;
    } else {
      const std::string absolute = (*path)[0] == '/' || top.empty() ? *path : appendingComponent(top, *path);
      if (absolute != original) continue;
    }
    entry.info = appendingComponent(infoFolder, name);
    entry.item = appendingComponent(appendingComponent(root, "files"), stem);
    struct stat item;
    entry.itemPresent = lstat(entry.item.c_str(), &item) == 0;
    out.push_back(std::move(entry));
  }
  close(dir);
}

}  // namespace

std::vector<TrashInfoEntry> trashInfoFor(const std::string& given, int64_t since) {
  std::vector<TrashInfoEntry> out;
  if (given.empty() || given[0] != '/') return out;
  const std::string original = standardizedPath(given);
  collect(homeTrashRoot(), "", original, since, out);
  const std::string uid = std::to_string(geteuid());
  for (std::string top = parentPath(original);; top = parentPath(top)) {
    collect(appendingComponent(top, ".Trash-" + uid), top, original, since, out);
    collect(appendingComponent(appendingComponent(top, ".Trash"), uid), top, original, since, out);
    if (top == "/") break;
  }
  return out;
}

bool removeOrphanTrashInfo(const TrashInfoEntry& entry) {
  struct stat st;
  if (lstat(entry.item.c_str(), &st) == 0 || errno != ENOENT) return false;
  if (!entry.info.ends_with(kInfoSuffix) || lastPathComponent(parentPath(entry.info)) != "info") return false;
  return unlink(entry.info.c_str()) == 0;
}

#else

std::vector<TrashInfoEntry> trashInfoFor(const std::string&, int64_t) { return {}; }
bool removeOrphanTrashInfo(const TrashInfoEntry&) { return false; }

#endif

}  // namespace volmira::platform
