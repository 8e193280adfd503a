#include "PropertyListCheck.h"

#include <algorithm>
#include <memory>

#include "platform/PropertyList.h"
#include "scan/SystemData.h"

namespace volmira::fuzz {

std::optional<std::string> propertyListFault(const char* data, size_t size) {
  for (const std::string& key : {std::string(kContainerMetadataKey), std::string("CFBundleIdentifier")}) {
    std::optional<std::string> first = platform::propertyListString(data, size, key);
    // A copy at another address, exactly as long as the input, so that a read
    // past the end or a result that depends on stale memory shows.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    std::optional<std::string> second = platform::propertyListString(copy.get(), size, key);
    if (first != second) return "two reads of the same " + std::to_string(size) + " bytes for " + key + " differ";
  }
  return std::nullopt;
}

}  // namespace volmira::fuzz
