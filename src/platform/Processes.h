#pragma once
// Which process wrote something, and whether that process may still run: a
// process id alone can be reused, so its start time goes with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volmira::platform {

struct ProcessIdentity {
  int64_t pid = 0;
  // When it started, in the system's own unit (clock ticks since boot on
  // Linux, microseconds since 1970 on macOS); 0 when it could not be read.
  uint64_t started = 0;

  bool operator==(const ProcessIdentity&) const = default;
  // "<pid>:<started>", and back; nothing for any other text.
  std::string text() const;
  static std::optional<ProcessIdentity> parse(std::string_view text);
};

// This process (read once per thread, and again after a fork).
const ProcessIdentity& currentProcess();

// The start time of process `pid`; nothing when it does not exist or the
// system does not say (Linux without /proc).
std::optional<uint64_t> processStartTime(int64_t pid);

// True unless `writer` has certainly ended: no process has its id, or the one
// that has it started at another time. A writer whose start is unknown, or a
// process whose start cannot be read, may still run.
bool mayStillRun(const ProcessIdentity& writer);

// The decision, from what the system said: `exists` for the id, `startedNow`
// the start time of the process that has it now (nothing when unreadable).
bool mayStillRun(const ProcessIdentity& writer, bool exists, std::optional<uint64_t> startedNow);

// The start time in a Linux /proc/<pid>/stat line (the 22nd field, counted
// after the command name in parentheses, which may itself hold spaces and
// parentheses); nothing when the line is not one.
std::optional<uint64_t> startTimeFromStat(std::string_view line);

}  // namespace volmira::platform
