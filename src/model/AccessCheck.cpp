/*
 * Puts a possible Full Disk Access sheet in front of the first scan and carries out the user's
 * answers to it. firstScan either raises the sheet and returns, or scans at once; after the sheet,
 * scanAgain and scanAnyway are the ways here to start the scan. The sheet's state lives in the
 * model, so the window follows its change signals.
 */
#include "model/AccessCheck.h"

#include "model/BrowserModel.h"
#include "model/ScanSession.h"
#include "platform/PrivacySettings.h"
#include "store/PreferenceKeys.h"

namespace volmira {

void AccessCheck::firstScan() {
  assertMainThread();
  const auto& privacy = model_.services().privacySettings;
  const auto& preferences = model_.services().preferences;
  const bool applies = privacy && privacy->fullDiskAccessApplies();
  // A value of another type than a boolean is no answer: the sheet may come.
  const bool dontAsk = preferences && preferences->boolean(kFullDiskAccessDontAskKey).value_or(false);
  // Copied before asked_ is raised: the decision below must see whether an earlier call probed,
  // not this one.
  const bool shown = asked_;
  if (applies && !dontAsk && !shown) {
    asked_ = true;
    if (platform::fullDiskAccessSheetWanted(applies, privacy->probeFullDiskAccess(), dontAsk, shown)) {
      model_.setFullDiskAccessSettingsOpened(false);
      model_.setFullDiskAccessStillRefused(false);
      model_.setShowFullDiskAccess(true);
      return;
    }
  }
  model_.scanSession().scan(false);
}

void AccessCheck::openSettings() {
  assertMainThread();
  if (const auto& opener = model_.services().urlOpener) opener->open(platform::kFullDiskAccessSettingsUrl);
  model_.setFullDiskAccessSettingsOpened(true);
}

void AccessCheck::scanAgain() {
  assertMainThread();
  const auto& privacy = model_.services().privacySettings;
  // Only a clear refusal keeps the sheet up; without a privacy service the scan goes ahead.
  if (privacy && privacy->probeFullDiskAccess() == platform::FullDiskAccess::refused) {
    model_.setFullDiskAccessStillRefused(true);
    return;
  }
  model_.setShowFullDiskAccess(false);
  model_.scanSession().scan(false);
}

void AccessCheck::scanAnyway() {
  assertMainThread();
  model_.setShowFullDiskAccess(false);
  model_.scanSession().scan(false);
}

void AccessCheck::setDontAsk(bool on) {
  assertMainThread();
  if (const auto& preferences = model_.services().preferences) {
    preferences->setBoolean(kFullDiskAccessDontAskKey, on);
  }
}

}  // namespace volmira
