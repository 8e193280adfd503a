#include "platform/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace volmira::platform {

namespace {
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string homeDirectory() {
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
  return base == "/" ? systemPath : base + systemPath;
}

}  // namespace volmira::platform
