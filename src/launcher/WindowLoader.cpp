#include "launcher/WindowLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Executable.h"

namespace volmira {

namespace {

// The running executable as an absolute path with links resolved, or empty.
// A bare argv[0] ("volmira" run from PATH, or anything a caller chose) says
// nothing about where the program lives and is never used.
std::string absoluteExecutable(const std::string& reported, const char* argv0) {
  if (!reported.empty() && reported[0] == '/') return reported;
  if (argv0 && std::strchr(argv0, '/')) {
    char resolved[PATH_MAX];
    if (realpath(argv0, resolved) && resolved[0] == '/') return resolved;
  }
  return {};
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string windowLibraryPath(const std::string& reportedExecutable, const char* argv0) {
  const std::string library = platform::sharedLibraryFileName("volmira_window");
  const std::string executable = absoluteExecutable(reportedExecutable, argv0);
  if (!executable.empty()) {
    const std::string folder = executable.substr(0, executable.find_last_of('/'));
    // Beside the executable (the build folder), in the bundle's Frameworks on
    // macOS, or in the installed library folder relative to the executable.
    const std::string candidates[] = {
      folder + "/" + library,
#if defined(__APPLE__)
      folder + "/../Frameworks/" + library,
#elif defined(VOLMIRA_INSTALLED_WINDOW_DIR)
      folder + "/" VOLMIRA_INSTALLED_WINDOW_DIR "/" + library,
#endif
    };
    for (const std::string& candidate : candidates)
      if (exists(candidate)) return candidate;
  }
#if defined(VOLMIRA_INSTALLED_WINDOW_PATH)
  // Where the install put it, when the executable cannot be found.
  if (const std::string installed = VOLMIRA_INSTALLED_WINDOW_PATH "/" + library;
      installed[0] == '/' && exists(installed))
    return installed;
#endif
  return {};
}

int startWindowApplication(int& argc, char** argv) {
  const std::string library = windowLibraryPath(platform::executablePath(), argc > 0 ? argv[0] : nullptr);
  if (library.empty()) {
    std::printf("Volmira could not load its window (its library was not found where Volmira is installed).\n");
    return 1;
  }
  // An absolute path: dlopen searches nowhere else.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Entry = int (*)(int*, char**);
  auto run = handle ? reinterpret_cast<Entry>(dlsym(handle, "volmiraRunWindow")) : nullptr;
  if (!run) {
    std::printf("Volmira could not load its window (%s).\n", dlerror());
    return 1;
  }
  // The library stays loaded until the process ends: Qt's exit handlers live in it.
  return run(&argc, argv);
}

}  // namespace volmira
