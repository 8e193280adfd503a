#pragma once
// Property-list bytes for fixtures, made with libplist.
#include <plist/plist.h>

#include <string>

namespace volmira::testing {

// The binary form of `root`, which is freed.
std::string binaryPropertyList(plist_t root);

// A binary container metadata list naming `identifier` under "MCMMetadataIdentifier".
std::string binaryContainerMetadata(const std::string& identifier);

}  // namespace volmira::testing
