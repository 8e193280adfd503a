#pragma once
// Moving items to the Trash. Linux: the freedesktop.org Trash (home trash and
// per-volume .Trash-<uid>); macOS: the system Trash.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace volmira::platform {

struct TrashResult {
  // original path → new path inside the Trash, for every item moved, in request order
  std::vector<std::pair<std::string, std::string>> moved;
  // readable description of the first failure, if any
  std::optional<std::string> error;
};

class TrashService {
 public:
  virtual ~TrashService() = default;
  // Moves the items; `completion` may run on any thread, exactly once.
  virtual void moveToTrash(std::vector<std::string> paths, std::function<void(TrashResult)> completion) = 0;
  // Moves an item back out of the Trash and forgets its Trash metadata.
  // Never overwrites; returns an error description on failure.
  virtual std::optional<std::string> restore(const std::string& trashedPath, const std::string& originalPath) = 0;
};

// The platform's Trash.
std::unique_ptr<TrashService> makeSystemTrash();

}  // namespace volmira::platform
