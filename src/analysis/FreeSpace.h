#pragma once
// Free space of the volume that holds the user's home directory.
#include <cstdint>
#include <optional>
#include <string>

namespace volmira {

// Bytes an unprivileged user may still write on the file system holding
// `path` (blocks available to non-root users × fragment size, as df's
// "Available"); nothing when the file system cannot be queried.
std::optional<int64_t> availableBytes(const std::string& path);

// availableBytes of the current user's home directory.
std::optional<int64_t> volumeFreeBytes();

}  // namespace volmira
