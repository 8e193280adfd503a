#pragma once
// Names and locations of the System Data estimate.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/LibraryCategories.h"

namespace volmira {

inline constexpr std::string_view kRootPath = "virtual:root";
inline constexpr std::string_view kRootName = "System Data Estimate";
inline constexpr std::string_view kOtherLibraryPath = "virtual:other-library";
inline constexpr std::string_view kOtherLibraryName = "Other Library Data";
inline constexpr std::string_view kUserLibraryName = "User Library";
inline constexpr std::string_view kContainerMetadataFile = ".com.apple.containermanagerd.metadata.plist";
inline constexpr std::string_view kContainerMetadataKey = "MCMMetadataIdentifier";

struct SystemRoot {
  std::string_view name;
  std::string_view path;  // as on macOS; see systemRootLocation()
};
inline constexpr SystemRoot kSystemRoots[] = {
    {"Shared Library Data", "/Library"},
    {"Temporary & Variable Files", "/private/var"},
    {"Virtual Memory", "/System/Volumes/VM"},
    {"macOS Assets (unclassified)", "/System/Volumes/Data/System/Library"},
};
inline constexpr const SystemRoot& kUnclassifiedAssetsRoot = kSystemRoots[3];

// Where a system root is read from (relocated by the system-roots setting).
std::string systemRootLocation(const SystemRoot& root);

// The bundle identifier named by the container metadata inside `folderPath`.
std::optional<std::string> containerIdentifier(const std::string& folderPath);

}  // namespace volmira
