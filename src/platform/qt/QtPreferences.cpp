/*
 * Wraps one settings object, opened at construction and kept for the lifetime of the preferences.
 * Reads pass the stored value through the shared converters, so a value that cannot be converted
 * looks the same as an absent one; writes and removals sync before returning.
 */
#include "platform/qt/QtPreferences.h"

#include "platform/qt/Settings.h"

namespace volmira::platform {

namespace {
// QSettings takes a slash in a key as a group separator, so such a key would land outside
// [General].
QString keyName(const std::string& key) { return QString::fromStdString(key); }
}  // namespace

QtPreferences::QtPreferences() : settings_(openApplicationSettings()) {}

QtPreferences::~QtPreferences() = default;

std::optional<std::string> QtPreferences::text(const std::string& key) {
  return settingText(settings_->value(keyName(key)));
}

std::optional<bool> QtPreferences::boolean(const std::string& key) {
  return settingBoolean(settings_->value(keyName(key)));
}

void QtPreferences::setText(const std::string& key, const std::string& value) {
  settings_->setValue(keyName(key), QString::fromStdString(value));
  settings_->sync();
}

void QtPreferences::setBoolean(const std::string& key, bool value) {
  settings_->setValue(keyName(key), value);
  settings_->sync();
}

void QtPreferences::remove(const std::string& key) {
  settings_->remove(keyName(key));
  settings_->sync();
}

}  // namespace volmira::platform
