#include "launcher/WindowLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Executable.h"

namespace volmira {

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string windowLibraryPath(const std::string& executable) {
  const std::string library = platform::sharedLibraryFileName("volmira_window");
  if (!executable.empty() && executable[0] == '/') {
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
  // argv[0] is whatever the caller chose (exec -a), so it is never asked.
  const std::string library = windowLibraryPath(platform::executablePath());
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
