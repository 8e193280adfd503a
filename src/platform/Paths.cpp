#include "platform/Paths.h"

#include <climits>
#include <unistd.h>

#include <vector>

namespace volmira::platform {

std::string absolutePath(std::string_view path) {
  std::string result;
  if (path.empty() || path[0] != '/') {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) result = buffer;
    if (result.empty() || result.back() != '/') result += '/';
  }
  result.append(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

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
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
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

std::string resolvingSymlinks(std::string_view path) {
  std::string standard = standardizedPath(path);
  if (standard.empty() || standard[0] != '/') return standard;
  // Resolve the longest existing prefix, keep the rest as written.
  std::string prefix = standard;
  std::string rest;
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

std::string appendingComponent(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (result.empty() || result.back() != '/') result += '/';
  result.append(name);
  return result;
}

bool isInside(std::string_view path, std::string_view directory) {
  if (directory == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

bool isSameOrInside(std::string_view path, std::string_view directory) {
  return path == directory || isInside(path, directory);
}

}  // namespace volmira::platform
