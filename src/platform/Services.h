#pragma once
// The operating-system services the application model uses, each behind a
// small interface so that tests can substitute it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SnapshotLister.h"
#include "platform/Trash.h"
#include "platform/VolumeCapacity.h"

namespace volmira::platform {

// The general pasteboard (clipboard) with file URLs.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Clears the pasteboard and writes one file URL per path; false on failure.
  virtual bool writeFilePaths(const std::vector<std::string>& paths) = 0;
  // Clears the pasteboard and writes plain text (a path to paste into a terminal); false on failure.
  virtual bool writeText(const std::string& text) = 0;
  // The file URLs on the pasteboard as paths (other content is ignored).
  virtual std::vector<std::string> readFilePaths() = 0;
  // Grows whenever the pasteboard's content changes.
  virtual int64_t changeCount() = 0;
};

// Showing an item selected in the system's file manager (the Finder).
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // `path` is absolute; false when no file manager could be asked.
  virtual bool reveal(const std::string& path) = 0;
};

// The user defaults (standard domain).
class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual std::optional<std::string> text(const std::string& key) = 0;
  virtual std::optional<bool> boolean(const std::string& key) = 0;
  virtual void setText(const std::string& key, const std::string& value) = 0;
  virtual void setBoolean(const std::string& key, bool value) = 0;
  virtual void remove(const std::string& key) = 0;
};

// The open panel for choosing a file or folder.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // Shows the panel starting in `startDirectory` with the confirm button titled
  // `prompt` (folders only unless `allowFiles`); calls `done` with the chosen
  // path, or nothing when cancelled.
  virtual void choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

// Opening a URL in the default browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};

// What one read of a location the system protects without Full Disk Access says.
enum class FullDiskAccess {
  granted,  // it was read
  refused,  // EPERM: the system's privacy protection refused it
  absent,   // not there, or refused for another reason: it tells nothing
};

// The system's settings that grant access to the folders it protects.
class PrivacySettings {
 public:
  virtual ~PrivacySettings() = default;
  // Whether granting Full Disk Access there lets the app read protected
  // locations (on macOS); opened at kFullDiskAccessSettingsUrl.
  virtual bool fullDiskAccessApplies() = 0;
  // Reads one protected location that the scan reads anyway.
  virtual FullDiskAccess probeFullDiskAccess() { return FullDiskAccess::absent; }
};

inline constexpr const char* kFullDiskAccessSettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
// Time Machine settings, where local snapshots are managed.
inline constexpr const char* kTimeMachineSettingsUrl =
    "x-apple.systempreferences:com.apple.Time-Machine-Settings.extension";

// One HTTPS POST whose outcome is ignored.
class HttpsPoster {
 public:
  virtual ~HttpsPoster() = default;
  virtual void post(const std::string& url, const std::map<std::string, std::string>& headers, const std::string& body,
                    int timeoutSeconds) = 0;
};

// State of the keyboard and of text editing in the key window.
class InputState {
 public:
  virtual ~InputState() = default;
  // The Command key (Control on Linux) is held right now.
  virtual bool commandKeyHeld() = 0;
  // When a text field has focus, performs the standard edit action ("cut",
  // "copy" or "paste") on it and returns true.
  virtual bool forwardEditCommandToTextField(const std::string& command) = 0;
};

// Settings of the application whose values are left to the packager.
struct AppConfiguration {
  std::string usageEndpoint;
  std::string productWebSite;
  std::string supportEmail;
  std::string extraCaFile;  // optional CA bundle trusted in addition to the system's
};

struct Services {
  std::shared_ptr<TrashService> trash;
  std::shared_ptr<Pasteboard> pasteboard;
  std::shared_ptr<Preferences> preferences;
  std::shared_ptr<FolderChooser> folderChooser;
  std::shared_ptr<UrlOpener> urlOpener;
  std::shared_ptr<FileRevealer> revealer;  // none: Reveal in Finder does nothing
  std::shared_ptr<HttpsPoster> httpsPoster;
  std::shared_ptr<InputState> input;
  std::shared_ptr<PrivacySettings> privacySettings;
  std::shared_ptr<SnapshotLister> snapshots;  // none: snapshots are not looked for
  AppConfiguration configuration;
  // The free-space figures of the volume holding a path; readVolumeCapacity
  // when unset (tests set their own).
  std::function<VolumeCapacity(const std::string& path)> capacity;
};

}  // namespace volmira::platform
