#pragma once
// Where the running program lives.
#include <string>

namespace volmira::platform {

// The running executable's path with links resolved; empty when unknown.
std::string executablePath();

// The file name of a shared library called `name` on this platform ("libname.so", "libname.dylib").
std::string sharedLibraryFileName(const std::string& name);

}  // namespace volmira::platform
