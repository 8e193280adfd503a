#pragma once
// Where the running program lives.
#include <string>

namespace volmira::platform {

// The running executable's absolute path with links resolved: on Linux
// /proc/self/exe, else the file the kernel executed (AT_EXECFN), on macOS
// _NSGetExecutablePath; empty when unknown. Never argv[0].
std::string executablePath();

// The file name of a shared library called `name` on this platform ("libname.so", "libname.dylib").
std::string sharedLibraryFileName(const std::string& name);

}  // namespace volmira::platform
