/*
 * Supplies the version text fixed at build time, the heartbeat's JSON body and the download page's
 * address.
 */
#include "reporting/Heartbeat.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace volmira {

std::optional<QString> bundleShortVersion() {
#ifdef VOLMIRA_VERSION
  return QStringLiteral(VOLMIRA_VERSION);
#else
  return std::nullopt;
#endif
}

QString appReleaseVersion() { return bundleShortVersion().value_or(QStringLiteral("Unknown")); }

// An absent version is sent as "development", not the "Unknown" of appReleaseVersion, so pass the
// optional itself.
QByteArray heartbeatBody(const QString& installationId, const std::optional<QString>& version) {
  QJsonObject body{{QStringLiteral("installation_id"), installationId},
                   {QStringLiteral("version"), version.value_or(QStringLiteral("development"))}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QUrl downloadPage(const QUrl& site) {
  QUrl page = site;
  // Scheme, host and port stay as they are in the copy.
  page.setPath(QStringLiteral("/"));
  page.setQuery(QString());  // a null string removes the query, not just empties it
  page.setFragment(QString());
  return page;
}

}  // namespace volmira
