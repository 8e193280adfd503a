/*
 * Builds the configuration in two layers: build-time macros give the defaults, and stored settings
 * then overwrite single fields. Each key is read by itself, so a store with one key leaves the
 * other fields at their defaults.
 */
#include "platform/qt/QtAppConfiguration.h"

#include "platform/qt/Settings.h"

#ifndef VOLMIRA_USAGE_ENDPOINT
#define VOLMIRA_USAGE_ENDPOINT ""
#endif
#ifndef VOLMIRA_PRODUCT_WEBSITE
#define VOLMIRA_PRODUCT_WEBSITE ""
#endif
#ifndef VOLMIRA_SUPPORT_EMAIL
#define VOLMIRA_SUPPORT_EMAIL ""
#endif

namespace volmira::platform {

AppConfiguration compiledAppConfiguration() {
  AppConfiguration configuration;
  configuration.usageEndpoint = VOLMIRA_USAGE_ENDPOINT;
  configuration.productWebSite = VOLMIRA_PRODUCT_WEBSITE;
  configuration.supportEmail = VOLMIRA_SUPPORT_EMAIL;
  return configuration;
}

AppConfiguration loadAppConfiguration(const AppConfiguration& defaults) {
  AppConfiguration configuration = defaults;
  auto settings = openApplicationSettings();
  settings->beginGroup(QStringLiteral("Configuration"));
  // Writes into the copy by reference. A missing or unconvertible value gives nothing and keeps
  // the default; an empty string is still a value and replaces it.
  auto take = [&](const char* key, std::string& field) {
    if (auto value = settingText(settings->value(QLatin1String(key)))) field = *value;
  };
  take("usageEndpoint", configuration.usageEndpoint);
  take("productWebSite", configuration.productWebSite);
  take("supportEmail", configuration.supportEmail);
  take("extraCaFile", configuration.extraCaFile);
  settings->endGroup();
  return configuration;
}

}  // namespace volmira::platform
