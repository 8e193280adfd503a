/*
 * Asks the Time Machine tool for the local snapshots and turns its text into a list ordered by
 * creation time. TimeMachineSnapshotLister runs the command through the runner it was given,
 * parseLocalSnapshots splits the output into lines, and snapshotTime decides which lines are
 * snapshot names and when they were made. Lines it does not recognise are dropped without an
 * error.
 */
#include "platform/LocalSnapshots.h"

#include <algorithm>
#include <ctime>

#include "platform/CommandOutput.h"

namespace volmira::platform {

namespace {

constexpr std::string_view kPrefix = "com.apple.TimeMachine.";

// On false `value` may hold a partly read number, so callers must discard it. At most four digits
// are asked for here, so the int cannot overflow.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
  if (text.size() < at + count) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::string_view trimmed(std::string_view line) {
  const char* space = " \t\r";
  const size_t first = line.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(space) - first + 1);
}

}  // namespace

std::optional<int64_t> snapshotTime(std::string_view name) {
  // substr shortens its count to fit, so a name shorter than the prefix simply compares unequal.
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  // YYYY-MM-DD-HHMMSS, then nothing or ".local"
  if (rest.size() != 17 && !(rest.size() == 23 && rest.substr(17) == ".local")) return std::nullopt;
  // Both accepted lengths share these offsets: year at 0, month at 5, day at 8, with dashes at 4,
  // 7 and 10. The time has no separators, so 142530 at 11 is read as 14, 25 and 30.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(rest, 0, 4, year) || rest[4] != '-' || !digits(rest, 5, 2, month) || rest[7] != '-' ||
      !digits(rest, 8, 2, day) || rest[10] != '-' || !digits(rest, 11, 2, hour) || !digits(rest, 13, 2, minute) ||
      !digits(rest, 15, 2, second)) {
    return std::nullopt;
  }
  // Days up to 31 pass for any month here; the check after mktime catches the shorter months.
  // Second 60 allows for a leap second.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // The name holds local time without saying whether daylight saving applied; -1 lets mktime work
  // that out from the time zone.
  fields.tm_isdst = -1;
  const std::time_t time = std::mktime(&fields);
  // mktime normalises 31 February into March: such a name is not a date.
  if (time == static_cast<std::time_t>(-1) || fields.tm_mday != day || fields.tm_mon != month - 1) {
    return std::nullopt;
  }
  return static_cast<int64_t>(time);
}

std::vector<LocalSnapshot> parseLocalSnapshots(std::string_view output) {
  std::vector<LocalSnapshot> snapshots;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    const std::string_view line = trimmed(output.substr(0, end));
    // A last line without a newline is still parsed, and the emptied view then ends the loop.
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (std::optional<int64_t> created = snapshotTime(line)) {
      snapshots.push_back({std::string(line), *created});
    }
  }
  std::stable_sort(snapshots.begin(), snapshots.end(),
                   [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.createdSeconds < b.createdSeconds; });
  // std::unique compares neighbours only, so the sort has to come first.
  snapshots.erase(std::unique(snapshots.begin(), snapshots.end(),
                              [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.name == b.name; }),
                  snapshots.end());
  return snapshots;
}

TimeMachineSnapshotLister::TimeMachineSnapshotLister(CommandRunner run) : run_(std::move(run)) {}

SnapshotListing TimeMachineSnapshotLister::list(const std::vector<std::string>& paths) {
  SnapshotListing listing;
  // `paths` only decides whether the tool runs at all; the command itself names "/" whatever they
  // are.
  if (paths.empty()) return listing;
  const std::optional<std::string> output = run_(kTimeMachineTool, {"listlocalsnapshots", "/"});
  if (!output) return listing;
  // Set once the command has given output, even if no snapshot is in it, so an empty list can be
  // told from a failed run.
  listing.available = true;
  listing.snapshots = parseLocalSnapshots(*output);
  return listing;
}

std::unique_ptr<SnapshotLister> makeTimeMachineSnapshotLister() {
  return std::make_unique<TimeMachineSnapshotLister>(
      [](const std::string& program, const std::vector<std::string>& arguments) {
        return commandOutput(program, arguments);
      });
}

#if defined(__APPLE__)
std::shared_ptr<SnapshotLister> systemSnapshotLister() { return makeTimeMachineSnapshotLister(); }
#endif

}  // namespace volmira::platform
