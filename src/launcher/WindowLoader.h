#pragma once
// Starts the window application from its library beside the executable.
namespace volmira {

// Returns the application's exit status, or 1 with a message on standard
// output when the window library cannot be loaded.
int startWindowApplication(int& argc, char** argv);

}  // namespace volmira
