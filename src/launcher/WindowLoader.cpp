#include "launcher/WindowLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Executable.h"

namespace volmira {

namespace {

// The folder of the running executable.
std::string executableFolder(const char* argv0) {
  std::string path = platform::executablePath();
  if (path.empty() && argv0) path = argv0;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Beside the executable (the build folder), in the bundle's Frameworks on
// macOS, or in the installed library folder relative to the executable.
std::string windowLibraryPath(const std::string& folder) {
  const std::string kWindowLibrary = platform::sharedLibraryFileName("volmira_window");
  const std::string candidates[] = {
      folder + "/" + kWindowLibrary,
#if defined(__APPLE__)
      folder + "/../Frameworks/" + kWindowLibrary,
#elif defined(VOLMIRA_INSTALLED_WINDOW_DIR)
      folder + "/" VOLMIRA_INSTALLED_WINDOW_DIR "/" + kWindowLibrary,
#endif
  };
  for (const std::string& candidate : candidates)
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  return candidates[0];
}

}  // namespace

int startWindowApplication(int& argc, char** argv) {
  const std::string library = windowLibraryPath(executableFolder(argc > 0 ? argv[0] : nullptr));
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
