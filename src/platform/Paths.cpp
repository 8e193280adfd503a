/*
 * Turns paths into absolute, normalized or link-free text and compares them component by
 * component. Most of the functions are pure string work; the file system is asked in
 * currentDirectory, on which absolutePath relies for relative input, and in resolvingSymlinks.
 * That function standardizes before it follows links, so "/link/../a" becomes "/a" wherever the
 * link points. isInside and isSameOrInside compare bytes, so both arguments must already be in the
 * same form.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace volmira::platform {

namespace {

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name under which `parent` holds the object `child`, or nothing.
std::string nameOfChild(int parent, const struct stat& child) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over; `parent` stays open for fstatat and for the caller.
  int copy = fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (copy == -1) return {};
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return {};
  }
  std::string found;
  while (dirent* item = readdir(dir)) {
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st;
    // A mount point's entry reports the mounted root, as the child's own status does.
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && sameObject(st, child)) {
      found = name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string currentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer)) return buffer;
  // Other errors, such as a removed folder, would not be cured by walking up.
  if (errno != ERANGE && errno != ENAMETOOLONG) return {};
  // Too long for getcwd: walk up by descriptor, finding each folder's name in its parent.
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return {};
  struct stat current;
  if (fstat(fd, &current) != 0) {
    close(fd);
    return {};
  }
  // Filled from the innermost folder outwards: in /a/b/c it becomes c, b, a, which is why the path
  // is built in reverse.
  std::vector<std::string> names;
  for (;;) {
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (parent == -1) return {};
    struct stat above;
    if (fstat(parent, &above) != 0) {
      close(parent);
      return {};
    }
    if (sameObject(above, current)) {  // the root is its own parent
      close(parent);
      break;
    }
    std::string name = nameOfChild(parent, current);
    if (name.empty()) {
      close(parent);
      return {};
    }
    names.push_back(std::move(name));
    // The parent's descriptor passes to the next turn, which closes it after opening the folder
    // above.
    fd = parent;
    current = above;
  }
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
  return path.empty() ? "/" : path;
}

// An empty path gives the current directory. "." and ".." survive: "../x/" taken in "/a/b" gives
// "/a/b/../x".
std::string absolutePath(std::string_view path) {
  std::string result;
  if (path.empty() || path[0] != '/') {
    result = currentDirectory();
    // Never another folder in place of an unknown current one.
    if (result.empty()) return {};
    if (result.back() != '/') result += '/';
  }
  result.append(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// "/a/./b//../c" keeps a and b, drops b at "..", then adds c, giving "/a/c". The parts are views
// into `path`, so nothing is copied until the join.
std::string standardizedPath(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // A ".." that could not be cancelled stays and must not be removed by the next one:
      // "a/../../b" gives "../b". In an absolute path it is dropped, as nothing lies above the
      // root.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result.append(parts[i]);
  }
  if (result.empty()) result = ".";
  return result;
}

// A relative path is standardized but its links are not resolved.
std::string resolvingSymlinks(std::string_view path) {
  std::string standard = standardizedPath(path);
  if (standard.empty() || standard[0] != '/') return standard;
  // Resolve the longest existing prefix, keep the rest as written.
  std::string prefix = standard;
  std::string rest;
  // With /link pointing to /data and no "new" in it, "/link/new/file" fails twice, moving "file"
  // and then "new" into `rest`; "/link" resolves and the result is "/data/new/file". Losing one
  // component a turn, the prefix reaches "/" at the latest, which ends the loop.
  for (;;) {
    char buffer[PATH_MAX];
    if (prefix.size() < PATH_MAX && realpath(prefix.c_str(), buffer)) {
      std::string resolved = buffer;
      if (!rest.empty()) resolved = appendingComponent(resolved, rest);
      return standardizedPath(resolved);
    }
    if (prefix == "/") return standard;
    size_t slash = prefix.find_last_of('/');
    std::string tail = prefix.substr(slash + 1);
    rest = rest.empty() ? tail : tail + "/" + rest;
    prefix = slash == 0 ? "/" : prefix.substr(0, slash);
  }
}

// The result points into the caller's text and must not outlive it. A trailing slash gives an
// empty name.
std::string_view lastPathComponent(std::string_view path) {
  if (path == "/") return path;
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parentPath(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// An empty directory counts as the root: the result is "/" followed by `name`.
std::string appendingComponent(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (result.empty() || result.back() != '/') result += '/';
  result.append(name);
  return result;
}

bool isInside(std::string_view path, std::string_view directory) {
  // The root already ends in its slash, so the general test below would look for a second one.
  if (directory == "/") return path.size() > 1 && path[0] == '/';
  // The slash after the prefix keeps "/ab" out of "/a". A `directory` written with a trailing
  // slash would not match "/a/b".
  return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

bool isSameOrInside(std::string_view path, std::string_view directory) {
  return path == directory || isInside(path, directory);
}

}  // namespace volmira::platform
