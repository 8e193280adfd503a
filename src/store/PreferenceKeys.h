#pragma once
// Keys of the values kept in the user's preferences rather than in the state file.

namespace volmira {

// Text exactly as the user typed the System Settings value (may use a decimal comma).
inline constexpr const char* kReportedSystemDataKey = "reportedSystemDataGB";
// Boolean: the user agreed to the usage heartbeat; false when absent.
inline constexpr const char* kUsageConsentKey = "usageReportingConsent";
// Text: the installation identifier sent with the usage heartbeat.
inline constexpr const char* kUsageInstallationIDKey = "usageInstallationID";
// Text: how the Browse page draws its storage map, "bar" (also when absent) or "treemap".
inline constexpr const char* kStorageMapStyleKey = "storageMapStyle";
// Boolean: do not ask for Full Disk Access before the first scan; false when
// absent or of another type.
inline constexpr const char* kFullDiskAccessDontAskKey = "fullDiskAccessDontAsk";
// Text: the height in points the user gave the treemap, a whole number; absent
// or anything else: the page's default.
inline constexpr const char* kStorageMapHeightKey = "storageMapHeight";
// Text: a JSON array of the whole paths of the folders every scan leaves out.
// A value of another type, or text that is not such an array, counts as none;
// items that are not whole paths are skipped.
inline constexpr const char* kLeftOutFoldersKey = "leftOutFolders";

}  // namespace volmira
