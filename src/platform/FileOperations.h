#pragma once
// Moves and copies that never overwrite anything.
#include <optional>
#include <string>

namespace volmira::platform {

// Moves `source` to `target`; fails if anything exists at `target`. Across file
// systems it copies, then removes the source. Returns an error description on failure.
std::optional<std::string> moveItem(const std::string& source, const std::string& target);

// Copies `source` (a tree) to `target` without following symbolic links, keeping
// modes and times; fails if anything exists at `target`.
std::optional<std::string> copyItem(const std::string& source, const std::string& target);

// True when something (even a broken symbolic link) exists at `path`.
bool itemExists(const std::string& path);
// True when `path` exists, following links (as the file manager's fileExists does).
bool fileExists(const std::string& path);

}  // namespace volmira::platform
