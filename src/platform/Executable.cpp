#include "platform/Executable.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#endif

namespace volmira::platform {

namespace {

std::string resolved(const char* path) {
  char buffer[PATH_MAX];
  if (!path || !*path || !realpath(path, buffer) || buffer[0] != '/') return {};
  return buffer;
}

}  // namespace

std::string executablePath() {
#if defined(__APPLE__)
  char buffer[PATH_MAX];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) == 0) return resolved(buffer);
  return {};
#else
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0 && buffer[0] == '/') return std::string(buffer, static_cast<size_t>(length));
#if defined(__linux__) && defined(AT_EXECFN)
  // Without /proc: the file the kernel executed, as execve was given it
  // (exec -a changes argv[0], not this). Nothing has changed the current
  // folder yet, so a relative name still resolves as it did then.
  return resolved(reinterpret_cast<const char*>(getauxval(AT_EXECFN)));
#else
  return {};
#endif
#endif
}

std::string sharedLibraryFileName(const std::string& name) {
#if defined(__APPLE__)
  return "lib" + name + ".dylib";
#else
  return "lib" + name + ".so";
#endif
}

}  // namespace volmira::platform
