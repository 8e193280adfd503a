#pragma once
// Reading small property lists (XML or binary).
#include <optional>
#include <string>

namespace volmira::platform {

// The text value of `key` in the dictionary stored in the property list file at
// `path`; nothing when the file is missing, too large, unparsable, not a
// dictionary, lacks the key or the value is not text.
std::optional<std::string> propertyListString(const std::string& path, const std::string& key);

// The same over property-list bytes in memory.
std::optional<std::string> propertyListString(const char* data, size_t size, const std::string& key);

}  // namespace volmira::platform
