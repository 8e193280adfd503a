/*
 * Opens the settings store and turns stored values into text or booleans. Both converters return
 * nothing for a missing or unusable value, so callers can tell that from an empty text or a false.
 */
#include "platform/qt/Settings.h"

#include <QStringList>

namespace volmira::platform {

std::unique_ptr<QSettings> openApplicationSettings() {
  // On macOS Qt makes the domain com.volmira.Volmira of these two names: the
  // bundle identifier, so these are the app's standard user defaults.
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Volmira"),
                                     QStringLiteral("Volmira"));
}

std::optional<std::string> settingText(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  // Must come before the general conversion, which gives an empty text for a list of several
  // strings.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
  if (!value.canConvert<QString>()) return std::nullopt;
  return value.toString().toStdString();
}

std::optional<bool> settingBoolean(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // INI files keep no types, so booleans and numbers come back as text: " 1 " is trimmed and gives
  // true, "0" gives false, "yes" gives nothing.
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
    QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    qlonglong number = text.toLongLong(&ok);
    if (ok) return number != 0;
    return std::nullopt;
  }
  bool ok = false;
  qlonglong number = value.toLongLong(&ok);
  if (ok) return number != 0;
  return std::nullopt;
}

}  // namespace volmira::platform
