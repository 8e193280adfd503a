/*
 * Checks what preferences and the app configuration read back from a settings file, including text
 * that is awkward in the INI format. Each test works in a scoped settings folder and either stores
 * values through the preferences object or writes the file by hand before reading.
 */
#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "platform/qt/QtAppConfiguration.h"
#include "platform/qt/QtPreferences.h"

namespace volmira::platform {
namespace {

using testing::ScopedSettingsFolder;

TEST(PreferencesTest, ValuesSurviveARestartExactly) {
  ScopedSettingsFolder written;
  {
    // The inner scope destroys this object before the file is copied, so its values must be on
    // disk by then.
    QtPreferences preferences;
    preferences.setText("reportedSystemDataGB", "12,5");
    // Outer spaces, commas, semicolons, quotes and non-ASCII letters need quoting or escaping in
    // an INI file, so an error in either direction changes this value.
    preferences.setText("note", " a, b ;#=[x] \"q\" ü ");
    preferences.setBoolean("usageReportingConsent", true);
    preferences.setBoolean("other", false);
    preferences.setText("usageInstallationID", "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    preferences.remove("usageInstallationID");
  }
  // A copy of the file in a folder Qt has never read forces a parse from disk.
  ScopedSettingsFolder restarted;
  testing::writeFile(restarted.settingsFile(), testing::readFile(written.settingsFile()));
  QtPreferences preferences;
  EXPECT_EQ(preferences.text("reportedSystemDataGB"), "12,5");
  EXPECT_EQ(preferences.text("note"), " a, b ;#=[x] \"q\" ü ");
  EXPECT_EQ(preferences.boolean("usageReportingConsent"), true);
  EXPECT_EQ(preferences.boolean("other"), false);
  EXPECT_EQ(preferences.text("usageInstallationID"), std::nullopt);
  EXPECT_EQ(preferences.boolean("missing"), std::nullopt);
  EXPECT_EQ(preferences.text("missing"), std::nullopt);
}

TEST(PreferencesTest, ReadsHandWrittenValues) {
  ScopedSettingsFolder folder;
  testing::writeFile(folder.settingsFile(),
                     "[General]\n"
                     "reportedSystemDataGB=12,5\n"
                     "yes=TRUE\n"
                     "no=0\n"
                     "junk=maybe\n");
  QtPreferences preferences;
  // QSettings reads an unquoted comma as a list separator, giving "12" and "5"; the text must
  // still come back whole.
  EXPECT_EQ(preferences.text("reportedSystemDataGB"), "12,5");
  EXPECT_EQ(preferences.boolean("yes"), true);
  EXPECT_EQ(preferences.boolean("no"), false);
  // A word that is no boolean gives nothing, so callers can tell it from a stored false.
  EXPECT_EQ(preferences.boolean("junk"), std::nullopt);
}

TEST(AppConfigurationTest, SettingsFileOverridesCompiledDefaultsKeyByKey) {
  AppConfiguration defaults;
  defaults.usageEndpoint = "https://default.test/ping";
  defaults.productWebSite = "https://default.test/";
  defaults.supportEmail = "help@default.test";

  {
    ScopedSettingsFolder folder;
    EXPECT_EQ(loadAppConfiguration(defaults).usageEndpoint, defaults.usageEndpoint);
    EXPECT_EQ(loadAppConfiguration(defaults).extraCaFile, "");
  }

  ScopedSettingsFolder folder;
  testing::writeFile(folder.settingsFile(),
                     "[General]\n"
                     "usageEndpoint=https://wrong-group.test/\n"
                     "[Configuration]\n"
                     "usageEndpoint=https://packager.test/heartbeat?a=1,2\n"
                     "supportEmail=\n"
                     "extraCaFile=/etc/volmira/ca.pem\n");
  AppConfiguration loaded = loadAppConfiguration(defaults);
  EXPECT_EQ(loaded.usageEndpoint, "https://packager.test/heartbeat?a=1,2");
  EXPECT_EQ(loaded.productWebSite, "https://default.test/");
  // A key that is present but empty replaces the default, while the absent productWebSite keeps
  // it.
  EXPECT_EQ(loaded.supportEmail, "");
  EXPECT_EQ(loaded.extraCaFile, "/etc/volmira/ca.pem");
}

}  // namespace
}  // namespace volmira::platform
