#pragma once
// The usage heartbeat and the update check's download page.
#include <QString>
#include <QUrl>

#include <optional>

namespace volmira {

// The application's short version text, when the build has one.
std::optional<QString> bundleShortVersion();

// The version the window shows: the short version, else "Unknown".
QString appReleaseVersion();

// The heartbeat's compact JSON body: {"installation_id":…,"version":…}, the
// version being "development" when the build has none.
QByteArray heartbeatBody(const QString& installationId, const std::optional<QString>& version);

// The site's root page: its path replaced by "/", query and fragment removed.
QUrl downloadPage(const QUrl& site);

inline constexpr int kHeartbeatTimeoutSeconds = 15;
inline constexpr int kHeartbeatIntervalMilliseconds = 300 * 1000;

}  // namespace volmira
