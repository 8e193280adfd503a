#pragma once
// Shared fixtures of the Qt platform tests.
#include <QString>
#include <string>

#include "TestSupport.h"

namespace volmira::testing {

// Points the application's settings store at a fresh folder for the scope.
class ScopedSettingsFolder {
 public:
  ScopedSettingsFolder();
  ~ScopedSettingsFolder();
  ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
  ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;

  const std::string& path() const { return folder_.path(); }
  // Where the application's settings file lives inside the folder.
  std::string settingsFile() const { return folder_ / "Volmira/Volmira.conf"; }

 private:
  TempDir folder_;
};

// Points the settings store at `folder` (without owning it).
void useSettingsFolder(const std::string& folder);

}  // namespace volmira::testing
