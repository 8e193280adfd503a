// A background job that ends by an exception (memory ran out) or cannot start
// ends as a failed scan, comparison or operation: the guard is lifted, the
// user is told, and nothing waits for a hand-back that never comes.
#include <gtest/gtest.h>

#include <functional>

#include "FilesTest.h"
#include "model/Duplicates.h"
#include "model/Inspection.h"
#include "model/MainThread.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"

namespace volmira::testing {
namespace {

// Runs one test body over a table of background jobs, each row giving a name, a way to start the
// job and a way to ask whether it still runs. The body prepares files and a scanned model while
// jobs still work, switches on the forced failure, starts the row's job and waits for it to end.
// Whatever the job was, the same notice must be showing and the model must no longer be busy.
class FailedJobTest;

struct FailedJob {
  const char* name;
  // Starts the operation on a scanned model whose Caches hold com.example.a.
  std::function<void(FailedJobTest&, BrowserModel&)> start;
  // Polled until it returns false, so it has to read the flag which this kind of job raises.
  std::function<bool(BrowserModel&)> running;
};

class FailedJobTest : public FilesTest, public ::testing::WithParamInterface<FailedJob> {
 public:
  // These helpers are public because the lambdas in the table are not members and could not call
  // the protected ones of the base class.
  std::string item() const { return caches() + "/com.example.a"; }
  Entry itemEntry() { return at(item()); }
  std::string destination() const { return appSupport() + "/Target"; }

 protected:
  // A failed assertion leaves the body before its own reset, and the setting is not tied to one
  // model, so it is cleared here for the next test.
  void TearDown() override { platform::failJobsForTesting(false); }
};

TEST_P(FailedJobTest, EndsWithANoticeAndTheGuardLifted) {
  // Two files with equal content give the duplicate search something to compare.
  writeFile(caches() + "/com.example.a/data", "aaaa");
  writeFile(caches() + "/com.example.a/copy", "aaaa");
  makeDirectories(destination());
  BrowserModel& model = scannedModel();
  // Undo needs a recorded operation, so the item is trashed for real before jobs are made to fail.
  if (std::string(GetParam().name) == "Restore") {
    trashThroughModel({caches() + "/com.example.a"});
    ASSERT_EQ(model.operations().size(), 1u);
  }
  // A notice left from the preparation would otherwise satisfy the checks at the end.
  resetNotice();
  platform::failJobsForTesting(true);
  GetParam().start(*this, model);
  // Waiting for the scan flag as well covers an operation that is followed by a scan.
  ASSERT_TRUE(fixture.waitUntil([&] { return !GetParam().running(model) && !model.scanning(); }));
  platform::failJobsForTesting(false);
  EXPECT_EQ(model.notice(), QString::fromUtf8(kBackgroundFailureNotice));
  EXPECT_TRUE(model.showNotice());
  EXPECT_FALSE(model.busy());
}

// The names also become test names, so they hold letters only, and the body compares against the
// text Restore; renaming that row would skip its preparation.
INSTANTIATE_TEST_SUITE_P(
    Jobs, FailedJobTest,
    ::testing::Values(
        FailedJob{"Scan", [](FailedJobTest&, BrowserModel& m) { m.scanSession().scan(); },
                  [](BrowserModel& m) { return m.scanning(); }},
        FailedJob{"Duplicates", [](FailedJobTest&, BrowserModel& m) { m.duplicates().start(); },
                  [](BrowserModel& m) { return m.duplicateScanning(); }},
        FailedJob{"Trash",
                  [](FailedJobTest& test, BrowserModel& m) { m.trashOperations().trashItems({test.itemEntry()}); },
                  [](BrowserModel& m) { return m.busy(); }},
        FailedJob{"Restore", [](FailedJobTest&, BrowserModel& m) { m.trashOperations().undo(m.operations().front()); },
                  [](BrowserModel& m) { return m.busy(); }},
        FailedJob{"Transfer",
                  [](FailedJobTest& test, BrowserModel& m) {
                    FileTransfer copy;
                    copy.id = Uuid::random();
                    copy.sources = {test.item()};
                    copy.destination = test.destination();
                    // Both identities are read from disk and dereferenced at once, which requires
                    // that the item and the destination already exist; the body creates them
                    // before start is called.
                    copy.sourceIdentities = {{test.item(), *FileIdentity::at(test.item())}};
                    copy.destinationIdentity = *FileIdentity::at(test.destination());
                    m.transfers().executeTransfer(copy);
                  },
                  [](BrowserModel& m) { return m.busy(); }},
        FailedJob{"Inspection", [](FailedJobTest& test, BrowserModel& m) { m.inspection().inspect(test.item()); },
                  [](BrowserModel& m) { return m.busy(); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace volmira::testing
