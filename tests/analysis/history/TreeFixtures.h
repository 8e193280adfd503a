#pragma once
// Small size trees built by hand, shaped like the System Data root.
#include <cstdint>
#include <string>
#include <vector>

#include "scan/Date.h"
#include "scan/Entry.h"

namespace volmira::testing {

// A file or folder; a folder's bytes are its own plus its children's.
Entry file(const std::string& path, int64_t bytes, Date modified = 0);
Entry folder(const std::string& path, std::vector<Entry> children, Date modified = 0, int64_t ownBytes = 0);
Entry unreadableFolder(const std::string& path);
// The same entry under another display name (categories, container names).
Entry named(const Entry& entry, const std::string& name);
// "virtual:root" over the given categories.
Entry systemRoot(std::vector<Entry> categories);

}  // namespace volmira::testing
