#pragma once
// The application's settings store, shared by the preferences and the
// packager's configuration: $XDG_CONFIG_HOME/Volmira/Volmira.conf on Linux,
// the user defaults domain on macOS.
#include <QSettings>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>

namespace volmira::platform {

std::unique_ptr<QSettings> openApplicationSettings();

// A stored value as text. A hand-written INI value with an unquoted comma
// reads back as a list; it is joined again so that "1,5" stays "1,5".
std::optional<std::string> settingText(const QVariant& value);

// A stored value as a boolean: a boolean, "true"/"false" in any case, or an
// integer (non-zero is true); anything else is nothing.
std::optional<bool> settingBoolean(const QVariant& value);

}  // namespace volmira::platform
