#pragma once
// Starts the window application from its library where Volmira is installed.
#include <string>

namespace volmira {

// The absolute path of the window library, found only from an absolute path
// of the executable: `reportedExecutable` (what the system reports, may be
// empty), else the resolved `argv0` when it holds a slash, else the
// compiled-in install folder. Never the current folder or a search path;
// empty when there is none.
std::string windowLibraryPath(const std::string& reportedExecutable, const char* argv0);

// Returns the application's exit status, or 1 with a message on standard
// output when the window library cannot be loaded.
int startWindowApplication(int& argc, char** argv);

}  // namespace volmira
