/*
 * Fills one Services value and returns it. The configuration is loaded first, since the HTTPS
 * poster takes its extra CA file from there. The pasteboard connects to the clipboard while it is
 * constructed, so the application object must exist before this runs.
 */
#include "platform/qt/SystemServices.h"

#include "platform/PrivacySettings.h"
#include "platform/Trash.h"

#include "platform/qt/QtAppConfiguration.h"
#include "platform/qt/QtFileRevealer.h"
#include "platform/qt/QtHttpsPoster.h"
#include "platform/qt/QtInputState.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/qt/QtPreferences.h"
#include "platform/qt/QtTrash.h"
#include "platform/qt/QtUrlOpener.h"

namespace volmira::platform {

Services makeSystemServices() {
  Services services;
  services.configuration = loadAppConfiguration();
#if defined(__APPLE__)
  // The Finder's Trash, through the system's own file manager.
  services.trash = makeQtTrash();
#else
  services.trash = makeSystemTrash();
#endif
  services.pasteboard = std::make_shared<QtPasteboard>();
  services.preferences = std::make_shared<QtPreferences>();
  services.urlOpener = std::make_shared<QtUrlOpener>();
  services.revealer = std::make_shared<QtFileRevealer>();
  // The poster loads the certificates in its constructor, so changing extraCaFile afterwards has
  // no effect on it.
  services.httpsPoster = std::make_shared<QtHttpsPoster>(services.configuration.extraCaFile);
  services.input = std::make_shared<QtInputState>();
  services.privacySettings = makeSystemPrivacySettings();
  services.snapshots = systemSnapshotLister();
  return services;
}

}  // namespace volmira::platform
