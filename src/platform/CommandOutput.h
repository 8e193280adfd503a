#pragma once
// Runs one program with a fixed argument list (no shell) and collects what it
// prints on standard output.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace volmira::platform {

struct CommandLimits {
  int timeoutSeconds = 10;
  size_t maxOutputBytes = 1 << 20;
};

// The standard output of `program` (an absolute path) run with `arguments`,
// standard input and error on /dev/null; nothing when it cannot be started,
// exits with a status other than 0, is killed, prints more than the limit or
// runs past the time limit (it is then killed).
std::optional<std::string> commandOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         const CommandLimits& limits = {});

}  // namespace volmira::platform
