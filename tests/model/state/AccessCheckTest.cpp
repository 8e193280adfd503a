// Full Disk Access before the first scan: the probe's answer, the preference
// and the launch decide whether the sheet comes; its buttons scan.
#include <gtest/gtest.h>

#include <cerrno>

#include "StateTestSupport.h"
#include "model/AccessCheck.h"
#include "platform/PrivacySettings.h"
#include "store/PreferenceKeys.h"

namespace volmira::testing {
namespace {

using platform::FullDiskAccess;

// Answers from public fields, which a test may change between two calls, and counts the probes so
// that a test can tell a repeated probe from a remembered answer.
class ScriptedPrivacy final : public platform::PrivacySettings {
 public:
  bool applies = true;
  FullDiskAccess answer = FullDiskAccess::refused;
  int probes = 0;
  bool fullDiskAccessApplies() override { return applies; }
  FullDiskAccess probeFullDiskAccess() override {
    ++probes;
    return answer;
  }
};

// Of the error numbers tried here, EPERM alone means refused. EACCES, the refusal by ordinary
// permission bits, counts as absent like a missing folder, so it does not bring up the sheet.
TEST(FullDiskAccessProbeTest, OnlyThePrivacyRefusalCounts) {
  EXPECT_EQ(platform::fullDiskAccessFrom(0), FullDiskAccess::granted);
  EXPECT_EQ(platform::fullDiskAccessFrom(EPERM), FullDiskAccess::refused);
  for (int error : {ENOENT, ENOTDIR, EACCES, EIO})
    EXPECT_EQ(platform::fullDiskAccessFrom(error), FullDiskAccess::absent);

  // The same mapping on real paths: a folder that can be read gives granted, a missing one gives
  // absent.
  TempDir root;
  makeDirectories(root / "Safari");
  EXPECT_EQ(platform::probeFullDiskAccessAt(root / "Safari"), FullDiskAccess::granted);
  EXPECT_EQ(platform::probeFullDiskAccessAt(root / "missing"), FullDiskAccess::absent);
}

class AccessCheckTest : public ::testing::Test {
 protected:
  // The scripted settings must be in the fixture before makeModel(). With the default answer,
  // refused, the model returned has its sheet open and no scan running.
  BrowserModel& start() {
    fixture.privacySettings = privacy;
    BrowserModel& model = fixture.makeModel();
    model.accessCheck().firstScan();
    return model;
  }
  // Shared with the fixture, so changing the answer here also changes what the running model gets
  // from its next probe.
  std::shared_ptr<ScriptedPrivacy> privacy = std::make_shared<ScriptedPrivacy>();
  ModelFixture fixture;
};

TEST_F(AccessCheckTest, SheetComesOnlyWhenTheProbeIsRefusedAndNobodySaidNo) {
  struct Case {
    const char* what;
    bool applies;
    FullDiskAccess answer;
    // What is stored under the preference key: nothing, true, false, or a text where a boolean
    // belongs.
    enum { absent, yes, no, wrongType } dontAsk;
    bool sheet;
  };
  const Case cases[] = {
      {"granted", true, FullDiskAccess::granted, Case::absent, false},
      {"refused", true, FullDiskAccess::refused, Case::absent, true},
      {"absent", true, FullDiskAccess::absent, Case::absent, false},
      {"refused, asked not to", true, FullDiskAccess::refused, Case::yes, false},
      {"refused, may ask", true, FullDiskAccess::refused, Case::no, true},
      {"refused, preference of another type", true, FullDiskAccess::refused, Case::wrongType, true},
      {"no such access on this system", false, FullDiskAccess::refused, Case::absent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own fixture and model, because the first-scan check asks once per launch
    // and a stored preference would carry over to the next case.
    ModelFixture one;
    auto scripted = std::make_shared<ScriptedPrivacy>();
    scripted->applies = c.applies;
    scripted->answer = c.answer;
    one.privacySettings = scripted;
    if (c.dontAsk == Case::yes || c.dontAsk == Case::no)
      one.preferences->booleans[kFullDiskAccessDontAskKey] = c.dontAsk == Case::yes;
    // The text goes into another map under the same key. It must count as no answer at all, so the
    // refused probe still brings up the sheet.
    if (c.dontAsk == Case::wrongType) one.preferences->texts[kFullDiskAccessDontAskKey] = "maybe";
    BrowserModel& model = one.makeModel();
    model.accessCheck().firstScan();
    EXPECT_EQ(model.showFullDiskAccess(), c.sheet);
    EXPECT_EQ(model.scanning(), !c.sheet);  // a scan, or the sheet first
    // Where the sheet came, no scan runs and this returns at once. Otherwise the scan has to end
    // before the fixture of this case is destroyed.
    ASSERT_TRUE(one.waitUntil([&] { return !model.scanning(); }));
  }
}

TEST_F(AccessCheckTest, ScanAgainScansOnceAccessIsGrantedAndScanAnywayAtOnce) {
  BrowserModel& model = start();
  ASSERT_TRUE(model.showFullDiskAccess());
  EXPECT_FALSE(model.scanning());

  model.accessCheck().openSettings();
  // Comparing the whole list also proves that the settings were opened exactly once.
  EXPECT_EQ(fixture.opener->opened, std::vector<std::string>{platform::kFullDiskAccessSettingsUrl});
  EXPECT_TRUE(model.fullDiskAccessSettingsOpened());
  // Not granted yet: the sheet stays and says so.
  model.accessCheck().scanAgain();
  EXPECT_TRUE(model.showFullDiskAccess());
  EXPECT_TRUE(model.fullDiskAccessStillRefused());
  EXPECT_FALSE(model.scanning());
  // Granted while the sheet is open.
  privacy->answer = FullDiskAccess::granted;
  // The second press probes again instead of reusing the refusal from the first, which is why the
  // changed answer closes the sheet and starts the scan.
  model.accessCheck().scanAgain();
  EXPECT_FALSE(model.showFullDiskAccess());
  EXPECT_TRUE(model.scanning());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));

  // Once per launch: no second probe, no second sheet.
  const int probes = privacy->probes;
  // The answer goes back to refused, so a second probe would show twice: in the count and as a new
  // sheet.
  privacy->answer = FullDiskAccess::refused;
  model.accessCheck().firstScan();
  EXPECT_EQ(privacy->probes, probes);
  EXPECT_FALSE(model.showFullDiskAccess());
  EXPECT_TRUE(model.scanning());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
}

// The probe stays refused throughout. The choice is stored as soon as it is set, before a button
// is pressed, and scanning anyway needs no grant.
TEST_F(AccessCheckTest, ScanAnywayScansAndDontAskAgainIsKept) {
  BrowserModel& model = start();
  ASSERT_TRUE(model.showFullDiskAccess());
  model.accessCheck().setDontAsk(true);
  EXPECT_EQ(fixture.preferences->booleans.at(kFullDiskAccessDontAskKey), true);
  model.accessCheck().scanAnyway();
  EXPECT_FALSE(model.showFullDiskAccess());
  EXPECT_TRUE(model.scanning());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
}

}  // namespace
}  // namespace volmira::testing
