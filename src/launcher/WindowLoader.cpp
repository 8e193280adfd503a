#include "launcher/WindowLoader.h"

#include <dlfcn.h>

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

}  // namespace

int startWindowApplication(int& argc, char** argv) {
  const std::string library = executableFolder(argc > 0 ? argv[0] : nullptr) + "/" +
                              platform::sharedLibraryFileName("volmira_window");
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
