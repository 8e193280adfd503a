#include "platform/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/ThreadSafety.h"

namespace volmira::platform {

namespace {
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `given` with every link resolved, worked out once per value: the folders the
// application starts from are then compared and opened by their real paths.
// A folder that does not exist (yet) is kept as given and looked at again.
Mutex realFolderLock;
std::string lastGiven GUARDED_BY(realFolderLock);
std::string lastReal GUARDED_BY(realFolderLock);

std::string realFolder(const std::string& given) {
  MutexLock guard(realFolderLock);
  if (given == lastGiven && !lastReal.empty()) return lastReal;
  char resolved[PATH_MAX];
  if (given.empty() || given[0] != '/' || given.size() >= PATH_MAX || !realpath(given.c_str(), resolved)) return given;
  lastGiven = given;
  lastReal = resolved;
  return lastReal;
}

}  // namespace

std::string homeDirectory() { return realFolder(homeDirectoryAsGiven()); }

std::string homeDirectoryAsGiven() {
  if (const char* home = std::getenv("HOME"); home && *home) return withoutTrailingSlash(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return withoutTrailingSlash(pw->pw_dir);
  return "/";
}

std::string userLibraryPath() {
  std::string home = homeDirectory();
  return home == "/" ? "/Library" : home + "/Library";
}

std::string systemLocation(const std::string& systemPath) {
  const char* root = std::getenv(kSystemRootVariable);
  if (!root || !*root) return systemPath;
  std::string base = withoutTrailingSlash(root);
  if (base == "/") return systemPath;
  // Only a base that is a real folder is resolved; a relative one stays as given.
  if (base[0] == '/') {
    char resolved[PATH_MAX];
    if (base.size() < PATH_MAX && realpath(base.c_str(), resolved)) base = resolved;
  }
  return base == "/" ? systemPath : base + systemPath;
}

}  // namespace volmira::platform
