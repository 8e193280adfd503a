#pragma once
// Shared helpers for the Trash and file-operation tests.
#include <optional>
#include <string>
#include <vector>

#include "platform/Trash.h"

namespace volmira::testing {

// A tmpfs mounted on a fresh folder, unmounted on destruction. Mounting needs
// root; `mounted()` is false (with `reason()`) where it cannot be done.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::string path);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  // Makes the file system read-only; false when that fails.
  bool remountReadOnly();

 private:
  std::string path_;
  bool mounted_ = false;
  std::string reason_;
};

// Runs moveToTrash and returns its one result; fails the test when the
// completion ran other than exactly once.
platform::TrashResult trashSynchronously(platform::TrashService& trash, std::vector<std::string> paths);

// Undoes %XX escapes.
std::string percentDecoded(const std::string& text);

// The Path= value of an info file, or nothing.
std::optional<std::string> infoPathValue(const std::string& infoFile);

// Names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Permission bits of an item (not following links).
unsigned modeOf(const std::string& path);

// What may already sit where an item is to go; no move, copy or restore may replace it.
struct Occupant {
  const char* label;
  void (*make)(const std::string& path);
};
extern const std::vector<Occupant> kOccupants;

}  // namespace volmira::testing
