#pragma once
// User preferences kept in the application's settings store.
#include <QSettings>
#include <memory>

#include "platform/Services.h"

namespace volmira::platform {

// Values live in the [General] group; each change is written at once.
// Use on the main thread only.
class QtPreferences final : public Preferences {
 public:
  QtPreferences();
  ~QtPreferences() override;

  std::optional<std::string> text(const std::string& key) override;
  std::optional<bool> boolean(const std::string& key) override;
  void setText(const std::string& key, const std::string& value) override;
  void setBoolean(const std::string& key, bool value) override;
  void remove(const std::string& key) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace volmira::platform
