#pragma once
// Fixture builders and an independent reference walk for the scanner tests.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scan/Entry.h"

namespace volmira::testing {

// Writes `bytes` bytes of content (allocated size follows the file system).
void writeBytes(const std::string& path, size_t bytes);
void hardLink(const std::string& existing, const std::string& link);
void symbolicLink(const std::string& target, const std::string& link);

// Builds `levels` nested folders named `component` below `base` with relative
// calls only, so the chain may be longer than the path limit; writes `leafBytes`
// bytes to a file `leafName` at the bottom when `leafName` is not empty.
// Returns the allocated bytes of everything created (folders and file).
int64_t makeDeepChain(const std::string& base, const std::string& component, int levels,
                      const std::string& leafName = "", size_t leafBytes = 0);

// Removes `path` with rm -rf (which copes with trees deeper than the path limit) on scope exit.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit();
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

// The names in `path` in the file system's listing order.
std::vector<std::string> listingOrder(const std::string& path);

// Straightforward recursive walk with the scanner's rules, used as an oracle.
// Its shared bytes know hard links only (the file systems tests run on share no blocks).
class ReferenceScan {
 public:
  std::optional<Entry> scan(const std::string& path, const std::optional<std::string>& name = std::nullopt,
                            std::optional<int32_t> device = std::nullopt);
  int64_t count = 0;
  int64_t denied = 0;
  std::vector<std::string> deniedPaths;

  // A hard-linked file's names met below one item, and the bytes they were counted with.
  struct Linked {
    uint64_t names = 0;
    uint64_t linkCount = 0;
    int64_t bytes = 0;
  };
  using LinkedFiles = std::map<std::pair<int64_t, uint64_t>, Linked>;

 private:
  std::optional<Entry> scanBelow(const std::string& path, const std::optional<std::string>& name,
                                 std::optional<int32_t> device, LinkedFiles& linked);
  std::vector<std::pair<int64_t, uint64_t>> seen_;
};

// One line per entry, depth first, every field; byte-exact for comparisons.
std::string dumpTree(const Entry& root);
// "count N", "denied N", one "denied-path P" line each, then dumpTree (or "none").
std::string dumpScan(const std::optional<Entry>& root, int64_t count, int64_t denied,
                     const std::vector<std::string>& deniedPaths);

// Every entry of the tree, depth first.
std::vector<Entry> allEntries(const Entry& root);
// The entry with `path` anywhere in the tree (descending into synthetic nodes).
std::optional<Entry> findEntry(const Entry& root, const std::string& path);

// Makes `path` and its parents traversable for an unprivileged user.
void openToEveryone(const std::string& path);
// `command` prefixed so that it runs as the unprivileged user 65534.
std::string unprivileged(const std::string& command);

// Runs a shell command; captures standard output and standard error apart.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};
ProcessResult runProcess(const std::string& command);

}  // namespace volmira::testing
