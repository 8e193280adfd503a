/*
 * Pairs a process id with its start time, read through sysctl on macOS and from /proc elsewhere.
 * currentProcess gives this process's identity, text and parse turn one into text and back, and
 * mayStillRun compares a recorded one with what the system reports now. An unreadable start is
 * kept as 0, which the comparison treats as unknown.
 */
#include "platform/Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace volmira::platform {

namespace {

// The whole text must be one number in range: "12x" stops early, and a leading space or plus sign
// is not accepted.
template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string ProcessIdentity::text() const { return std::to_string(pid) + ":" + std::to_string(started); }

// The split is at the first colon, so "12:34:5" fails on "34:5". A start of 0 is accepted, since
// text() writes it for an unknown start.
std::optional<ProcessIdentity> ProcessIdentity::parse(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<int64_t> pid = number<int64_t>(text.substr(0, colon));
  std::optional<uint64_t> started = number<uint64_t>(text.substr(colon + 1));
  if (!pid || !started || *pid <= 0) return std::nullopt;
  return ProcessIdentity{*pid, *started};
}

std::optional<uint64_t> startTimeFromStat(std::string_view line) {
  // Searching from the end copes with a name such as "a) b": what follows the last parenthesis
  // starts at the state field.
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos || line.find('(') > close) return std::nullopt;
  std::string_view rest = line.substr(close + 1);
  // After the name: state is field 3, start time field 22.
  for (int field = 3;; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    const size_t end = std::min(rest.find(' '), rest.size());
    if (field == 22) {
      std::string_view value = rest.substr(0, end);
      while (!value.empty() && value.back() == '\n') value.remove_suffix(1);
      return number<uint64_t>(value);
    }
    rest.remove_prefix(end);
  }
}

std::optional<uint64_t> processStartTime(int64_t pid) {
  if (pid <= 0) return std::nullopt;
#if defined(__APPLE__)
  int request[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(pid)};
  struct kinfo_proc info {};
  size_t size = sizeof info;
  // For an id that no process has, sysctl can succeed and return no data, hence the size check.
  if (sysctl(request, 4, &info, &size, nullptr, 0) != 0 || size == 0) return std::nullopt;
  const struct timeval& start = info.kp_proc.p_starttime;
  return static_cast<uint64_t>(start.tv_sec) * 1000000u + static_cast<uint64_t>(start.tv_usec);
#else
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  ssize_t length;
  do {
    length = read(fd, buffer, sizeof buffer);
  } while (length < 0 && errno == EINTR);
  close(fd);
  if (length <= 0) return std::nullopt;
  return startTimeFromStat(std::string_view(buffer, static_cast<size_t>(length)));
#endif
}

const ProcessIdentity& currentProcess() {
  // Read again in a forked child, which is another process.
  thread_local ProcessIdentity self;
  const int64_t pid = getpid();
  // The initial pid of 0 matches no running caller, so the first call fills it in. A forked child
  // inherits its parent's copy, whose pid differs from its own.
  if (self.pid != pid) self = ProcessIdentity{pid, processStartTime(pid).value_or(0)};
  return self;
}

// For writer 42:100, a process 42 started at 100 gives true; one started at 250 has reused the id
// and gives false.
bool mayStillRun(const ProcessIdentity& writer, bool exists, std::optional<uint64_t> startedNow) {
  if (!exists) return false;
  if (writer.started == 0 || !startedNow) return true;
  return *startedNow == writer.started;
}

bool mayStillRun(const ProcessIdentity& writer) {
  // kill treats zero and negative ids as process groups, and a larger id would not survive the
  // cast to pid_t.
  if (writer.pid <= 0 || writer.pid > INT32_MAX) return false;
  // Signal 0 checks for the process without sending anything; EPERM means that it exists but may
  // not be signalled.
  const bool exists = kill(static_cast<pid_t>(writer.pid), 0) == 0 || errno == EPERM;
  return mayStillRun(writer, exists, exists ? processStartTime(writer.pid) : std::nullopt);
}

}  // namespace volmira::platform
