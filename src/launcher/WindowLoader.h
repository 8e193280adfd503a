#pragma once
// Starts the window application from its library where Volmira is installed.
#include <string>

namespace volmira {

// The absolute path of the window library, found only from where the program
// really is: `executable` (platform::executablePath(); ignored unless
// absolute), else the compiled-in install folder. Never argv[0], the current
// folder or a search path; empty when there is none.
std::string windowLibraryPath(const std::string& executable);

// Returns the application's exit status, or 1 with a message on standard
// output when the window library cannot be loaded.
int startWindowApplication(int& argc, char** argv);

}  // namespace volmira
