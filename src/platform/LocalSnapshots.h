#pragma once
// The local snapshots macOS keeps of the data volume, as the Time Machine
// tool lists them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SnapshotLister.h"

namespace volmira::platform {

// Reads the output of `tmutil listlocalsnapshots /`: one snapshot name a line
// ("com.apple.TimeMachine.2026-12-30-101500.local"; the ".local" suffix is
// missing on older systems), the creation time taken from the name in the
// local time zone. Headings and other lines are ignored; oldest first.
std::vector<LocalSnapshot> parseLocalSnapshots(std::string_view output);

// The creation time in a Time Machine snapshot name, as Unix time; nothing
// when the name does not carry a valid one.
std::optional<int64_t> snapshotTime(std::string_view name);

inline constexpr const char* kTimeMachineTool = "/usr/bin/tmutil";

// Runs a program with fixed arguments; its standard output, or nothing.
using CommandRunner =
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& arguments)>;

// Lists through `tmutil listlocalsnapshots /` (the data volume holds every
// scanned root on macOS, so `paths` only need to be non-empty).
class TimeMachineSnapshotLister : public SnapshotLister {
 public:
  explicit TimeMachineSnapshotLister(CommandRunner run);
  SnapshotListing list(const std::vector<std::string>& paths) override;

 private:
  CommandRunner run_;
};

// The lister with the real tool (commandOutput); systemSnapshotLister() on macOS.
std::unique_ptr<SnapshotLister> makeTimeMachineSnapshotLister();

}  // namespace volmira::platform
