#include "platform/Executable.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace volmira::platform {

std::string executablePath() {
  std::string path;
#if defined(__APPLE__)
  char buffer[PATH_MAX];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) == 0) {
    char resolved[PATH_MAX];
    if (realpath(buffer, resolved)) path = resolved;
  }
#else
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) path.assign(buffer, static_cast<size_t>(length));
#endif
  return path;
}

std::string sharedLibraryFileName(const std::string& name) {
#if defined(__APPLE__)
  return "lib" + name + ".dylib";
#else
  return "lib" + name + ".so";
#endif
}

}  // namespace volmira::platform
