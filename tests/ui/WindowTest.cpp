// Flows through the window: launch, browsing, selection, menus, sheets and alerts.
#include <QFontDatabase>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "scan/sharing/Freeable.h"
#include "ui/EntryValue.h"

namespace volmira::testing {
namespace {

// A null object yields a marker text, so a comparison with an empty string fails for a missing
// object instead of passing by accident.
QString text(QObject* object) { return object ? object->property("text").toString() : QStringLiteral("<missing>"); }
// A missing object counts as not visible. EXPECT_FALSE(visible(...)) therefore also passes when
// the name is not found, for instance after a rename in the QML.
bool visible(QObject* object) { return object && object->property("visible").toBool(); }

// Each test gets its own fixture, and so its own home folder, model and window; nothing carries
// over from one test to the next.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files are written before the window opens, so the scan that follows the launch finds
    // them. If open() fails, the fatal assertion in SetUp keeps the test body from running against
    // a missing window.
    const std::string library = ui.fixture.library();
    writeFile(library + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(library + "/Caches/com.example.Tool/index.db", std::string(9000, 'i'));
    writeFile(library + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    writeFile(library + "/Application Support/Tool/state.json", std::string(5000, 's'));
    ASSERT_TRUE(ui.open());
  }

  // Opens the category named `name` by double click; false when it is not listed.
  bool openCategory(const QString& name) {
    // The double click goes to the row's body, not its centre. The result is true only when the
    // trail ends up with two entries, so it means success only when called from the root; one
    // level deeper it returns false even though the folder opened.
    QQuickItem* row = ui.rowNamed(name);
    if (!row) return false;
    ui.doubleClick(row->findChild<QQuickItem*>(QStringLiteral("rowBody")));
    return ui.model().trail().size() == 2;
  }

  UiFixture ui;
};

TEST_F(WindowTest, LaunchShowsProgressThenTheScannedCategories) {
  // The first frame usually comes before the scan's result; on a fast machine
  // this small home may be scanned already, and a new scan shows the progress at once.
  if (!ui.model().scanning()) ui.model().scanSession().scan(false);
  EXPECT_TRUE(ui.model().scanning());
  EXPECT_TRUE(visible(ui.find("progressBlock")));
  EXPECT_EQ(text(ui.find("progressTitle")), QStringLiteral("Scanning System Data"));
  EXPECT_TRUE(text(ui.find("progressCount")).endsWith(QStringLiteral(" items checked")));
  EXPECT_TRUE(visible(ui.find("cancelScanButton")));

  ASSERT_TRUE(ui.waitForScan());
  EXPECT_FALSE(visible(ui.find("progressBlock")));
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("System Data Estimate"));
  EXPECT_EQ(text(ui.find("statusText")), QStringLiteral("Scan complete"));
  EXPECT_EQ(text(ui.find("unreadableButton")), QStringLiteral("0 unreadable locations"));
  EXPECT_TRUE(visible(ui.find("storageMap")));

  // The list is compared with the model's own tree, so the test does not depend on how many
  // categories the scan makes.
  const Entry root = ui.model().trail().front();
  QQuickItem* list = ui.item("entryList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), static_cast<int>(root.children().size()));
  for (const Entry& category : root.children())
    EXPECT_NE(ui.rowNamed(ui::EntryValue(category).name()), nullptr) << category.path();
  // Keeps the loop above from passing on an empty tree, where it would check nothing.
  EXPECT_NE(ui.rowNamed(QStringLiteral("Caches")), nullptr);
}

TEST_F(WindowTest, DoubleClickOpensAFolderAndBackReturns) {
  ASSERT_TRUE(ui.waitForScan());
  ASSERT_TRUE(openCategory(QStringLiteral("Caches")));
  ui.settle();
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("Caches"));
  // Every folder has its map; only the root's has a legend.
  EXPECT_TRUE(visible(ui.find("storageMap")));
  // The object is known to exist from the check above, so its property can be read directly.
  EXPECT_FALSE(ui.find("storageMap")->property("legend").toBool());
  EXPECT_TRUE(ui.item("backButton")->isEnabled());
  EXPECT_NE(ui.rowNamed(QStringLiteral("com.example.Tool")), nullptr);

  // The trail goes from two entries to one. With only the root left there is nothing to go back
  // to, which is why the button must then be disabled.
  ui.click(ui.item("backButton"));
  EXPECT_EQ(ui.model().trail().size(), 1u);
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("System Data Estimate"));
  EXPECT_FALSE(ui.item("backButton")->isEnabled());

  // Control-[ goes back too.
  ASSERT_TRUE(openCategory(QStringLiteral("Caches")));
  ui.key(Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(ui.model().trail().size(), 1u);
}

TEST_F(WindowTest, StorageMenuFollowsTheTickedItems) {
  ASSERT_TRUE(ui.waitForScan());
  // The two actions are looked up once and kept, because the test follows the same objects through
  // each change of selection. Rows are looked up again after navigating.
  QObject* moveTo = ui.find("moveToAction");
  QObject* remove = ui.find("deleteAction");
  ASSERT_NE(moveTo, nullptr);
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(moveTo->property("enabled").toBool());
  EXPECT_FALSE(remove->property("enabled").toBool());
  // The back action stays enabled at the root, unlike backButton, which is disabled there.
  EXPECT_TRUE(ui.find("backAction")->property("enabled").toBool());
  EXPECT_FALSE(visible(ui.find("selectionBar")));

  ASSERT_TRUE(openCategory(QStringLiteral("Caches")));
  QQuickItem* row = ui.rowNamed(QStringLiteral("com.example.Tool"));
  ASSERT_NE(row, nullptr);
  // Clicking the checkbox ticks the row without going through its body, which has its own click
  // and double click handling.
  ui.click(row->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_TRUE(moveTo->property("enabled").toBool());
  EXPECT_TRUE(remove->property("enabled").toBool());
  EXPECT_TRUE(visible(ui.find("selectionBar")));
  EXPECT_EQ(text(ui.find("selectionTitle")), QStringLiteral("com.example.Tool"));
  EXPECT_EQ(text(ui.find("selectedCount")), QStringLiteral("1 selected"));
  // A folder in Caches is editable: Cut and Move… are offered, and so is Paste.
  EXPECT_TRUE(ui.item("cutButton")->isEnabled());
  EXPECT_TRUE(visible(ui.find("pasteButton")));

  // While files change, the selection bar hides and the menu dims.
  ModelAccess::setBusy(ui.model(), true);
  ui.settle();
  EXPECT_FALSE(moveTo->property("enabled").toBool());
  EXPECT_FALSE(visible(ui.find("selectionBar")));
  EXPECT_EQ(text(ui.find("progressTitle")), QStringLiteral("Updating files…"));
  EXPECT_FALSE(visible(ui.find("progressCount")));
  // Has to be reset before the next click, since the clear button is checked in the selection bar
  // that was hidden while busy.
  ModelAccess::setBusy(ui.model(), false);
  ui.settle();

  ui.click(ui.item("clearSelectionButton"));
  EXPECT_TRUE(ui.model().checked().empty());
  EXPECT_FALSE(moveTo->property("enabled").toBool());
}

// An opened scan file: the banner says whose scan it is, nothing that changes
// files is offered, and "Back to This Mac" shows the live scan again.
TEST_F(WindowTest, AnOpenedScanShowsItsBannerAndOffersNoChangesUntilBackToThisMac) {
  ASSERT_TRUE(ui.waitForScan());
  EXPECT_FALSE(visible(ui.find("openedScanBanner")));
  EXPECT_FALSE(ui.find("backToThisMacAction")->property("enabled").toBool());
  const std::string file = ui.fixture.root() / "server.json";
  // In this format an array is a folder whose first object describes the folder itself, and a
  // plain object is a file. The tree is thus /srv/nas with a folder Media, which holds film.mkv,
  // and a file notes.txt beside it.
  writeFile(file, R"([1,2,{"progname":"gdu","progver":"5.22.0","timestamp":1700000000},
[{"name":"/srv/nas"},[{"name":"Media"},{"name":"film.mkv","dsize":4000000}],{"name":"notes.txt","dsize":4096}]])");
  ui.model().scanFiles().open(file);
  // The file is opened in the background, so the test waits for the model to turn read-only before
  // it looks at the window.
  ASSERT_TRUE(ui.waitUntil([&] { return ui.model().readOnly(); }));
  ui.settle();
  EXPECT_TRUE(visible(ui.find("openedScanBanner")));
  // Only the two ends of the title are compared; the text between them is left open.
  EXPECT_TRUE(text(ui.find("openedScanTitle")).startsWith(QStringLiteral("Scan of /srv/nas from ")));
  EXPECT_TRUE(text(ui.find("openedScanTitle")).endsWith(QStringLiteral("made by gdu 5.22.0 — read only")));
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("/srv/nas"));
  ASSERT_NE(ui.rowNamed(QStringLiteral("Media")), nullptr);
  ui.click(ui.rowNamed(QStringLiteral("Media"))->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
  // Ticking still works in an opened scan. This makes the checks below meaningful: the actions are
  // off because the scan is read-only, not because nothing is selected.
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_FALSE(ui.find("deleteAction")->property("enabled").toBool());
  EXPECT_FALSE(ui.find("moveToAction")->property("enabled").toBool());
  EXPECT_FALSE(ui.item("cutButton")->isEnabled());
  EXPECT_TRUE(ui.find("backToThisMacAction")->property("enabled").toBool());

  ui.click(ui.item("backToThisMacButton"));
  EXPECT_FALSE(ui.model().readOnly());
  EXPECT_FALSE(visible(ui.find("openedScanBanner")));
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("System Data Estimate"));
}

TEST_F(WindowTest, ClickSelectsAndControlClickExtends) {
  ASSERT_TRUE(ui.waitForScan());
  ASSERT_TRUE(openCategory(QStringLiteral("Caches")));
  // Here openCategory returns false on success, because the trail then has three entries and it
  // looks for two. The second operand accepts that case. If the row is missing, the trail still
  // has two entries and both operands are false.
  ASSERT_TRUE(openCategory(QStringLiteral("com.example.Tool")) || ui.model().trail().size() == 3);
  // Rules out the remaining case, in which openCategory returned true because the double click
  // left the trail at two entries.
  ASSERT_EQ(ui.model().trail().size(), 3u);
  QQuickItem* first = ui.rowNamed(QStringLiteral("cache.db"));
  QQuickItem* second = ui.rowNamed(QStringLiteral("index.db"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ui.click(first->findChild<QQuickItem*>(QStringLiteral("rowBody")));
  EXPECT_EQ(ui.model().checked().size(), 1u);
  // The model was opened with scripted input, so the held key is set there and not passed as a
  // modifier to click(). It must be released before the next click, which is meant to be a plain
  // one.
  ui.fixture.input->command = true;
  ui.click(second->findChild<QQuickItem*>(QStringLiteral("rowBody")));
  ui.fixture.input->command = false;
  EXPECT_EQ(ui.model().checked().size(), 2u);
  EXPECT_EQ(text(ui.find("selectionTitle")), QStringLiteral("2 items selected"));
  EXPECT_FALSE(visible(ui.find("detailsButton")));
  // A plain click replaces the selection: two ticked items become one, and the details button,
  // hidden for two, comes back.
  ui.click(second->findChild<QQuickItem*>(QStringLiteral("rowBody")));
  EXPECT_EQ(ui.model().checked().size(), 1u);
  EXPECT_TRUE(visible(ui.find("detailsButton")));
  EXPECT_FALSE(visible(ui.find("fileInspector")));
  ui.click(ui.item("detailsButton"));
  EXPECT_TRUE(visible(ui.find("fileInspector")));
  EXPECT_EQ(text(ui.find("detailsButton")), QStringLiteral("Hide Details"));
}

TEST_F(WindowTest, KeyboardMovesTicksOpensAndGoesBack) {
  ASSERT_TRUE(ui.waitForScan());
  QQuickItem* list = ui.item("entryList");
  ASSERT_NE(list, nullptr);
  // Key events go to the item with the focus, so without this the keys below might never reach the
  // list.
  list->forceActiveFocus();
  // A folder starts on its first row; Home stays there.
  EXPECT_EQ(list->property("currentIndex").toInt(), 0);
  ui.key(Qt::Key_Home);
  EXPECT_EQ(list->property("currentIndex").toInt(), 0);
  // The root's rows are synthetic categories or real folders; open the first one.
  const Entry first = ui.model().trail().front().children().front();
  // The entry was taken before this key press, because opening changes the trail. Its path is then
  // compared with the new last entry.
  ui.key(Qt::Key_Return);
  ASSERT_EQ(ui.model().trail().size(), 2u);
  EXPECT_EQ(ui.model().trail().back().path(), first.path());
  ui.settle();
  // The list is looked up and focused again, so the test does not rely on the item or its focus
  // surviving the change of folder.
  list = ui.item("entryList");
  list->forceActiveFocus();
  // Moving selects the row, as a click does; Space then toggles its tick.
  ui.key(Qt::Key_Down);
  EXPECT_EQ(ui.model().checked().size(), 1u);
  ui.key(Qt::Key_Space);
  EXPECT_TRUE(ui.model().checked().empty());
  ui.key(Qt::Key_Space);
  EXPECT_EQ(ui.model().checked().size(), 1u);
  // Traces the count of ticked items: one after Down, none after the first Space, one after the
  // second. Escape then leaves the folder even though an item is still ticked.
  ui.key(Qt::Key_Escape);
  EXPECT_EQ(ui.model().trail().size(), 1u);
}

TEST_F(WindowTest, SearchFieldAndQueryStayInStep) {
  ASSERT_TRUE(ui.waitForScan());
  QQuickItem* field = ui.item("searchField");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  // One key at a time, with no wait in between or after. The check that follows therefore requires
  // the field to hand its text to the model at once, while the results may take longer and are
  // waited for.
  for (char c : std::string("tool")) QTest::keyClick(&ui.window(), c);
  EXPECT_EQ(ui.model().query(), QStringLiteral("tool"));
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("Search Results"));
  EXPECT_FALSE(visible(ui.find("storageMap")));
  ASSERT_TRUE(ui.waitUntil([&] { return !ui.model().searchResults().empty(); }));
  ui.settle();
  EXPECT_NE(ui.rowNamed(QStringLiteral("com.example.Tool")), nullptr);
  EXPECT_TRUE(visible(ui.find("clearSearchButton")));

  // The model clears the query (Back); the field follows.
  ui.model().navigation().back();
  ui.settle();
  EXPECT_EQ(text(field), QString());
  EXPECT_EQ(text(ui.find("browseTitle")), QStringLiteral("System Data Estimate"));
  EXPECT_TRUE(ui.model().searchResults().empty());
}

// The report of a finished small action leaves the status line after a while; a lasting status stays. The kind
// comes with the text, so a passing text that follows another is shown afresh.
TEST_F(WindowTest, TheStatusLineLetsAPassingStatusGo) {
  ASSERT_TRUE(ui.waitForScan());
  QObject* line = ui.find("statusText");
  QObject* timer = ui.find("statusTimer");
  ASSERT_NE(timer, nullptr);
  using Kind = BrowserModel::StatusKind;
  // A row gives a status, its kind and the text expected once the timer has fired, or once it is
  // clear that it does not run. The expected empty text also fails if the line is missing, since
  // text() then gives its marker.
  struct Case {
    QString status;
    Kind kind;
    QString shownAfterAWhile;
  };
  const Case cases[] = {
      {QStringLiteral("Items copied."), Kind::Passing, QString()},
      {QStringLiteral("Selected location refreshed"), Kind::Passing, QString()},
      {QStringLiteral("Scan complete"), Kind::Lasting, QStringLiteral("Scan complete")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    ui.model().setStatus(c.status, c.kind);
    ui.settle();
    EXPECT_EQ(text(line), c.status);
    EXPECT_EQ(timer->property("running").toBool(), c.kind == Kind::Passing);
    // The timer's signal is emitted by hand, so the test need not wait out the interval. It is
    // emitted only when the timer runs; a lasting status must leave it stopped and so keep its
    // text.
    if (timer->property("running").toBool()) {
      ASSERT_TRUE(QMetaObject::invokeMethod(timer, "triggered"));
    }
    ui.settle();
    EXPECT_EQ(text(line), c.shownAfterAWhile);
  }
}

TEST_F(WindowTest, NoticeAlertShowsEachNoticeInTurnAndOkDismissesIt) {
  ASSERT_TRUE(ui.waitForScan());
  ui.model().notify(QStringLiteral("Something to know."));
  ui.settle();
  QObject* alert = ui.find("noticeAlert");
  ASSERT_NE(alert, nullptr);
  // While an opening animation runs, a popup is visible but not yet opened, so either state is
  // accepted this soon after the notice.
  EXPECT_TRUE(alert->property("opened").toBool() || alert->property("visible").toBool());
  // The labels and buttons are searched from the popup's content item, which holds them.
  auto* content = alert->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  // Looks the label up on each call, so the waits below see the current text and not a copy taken
  // at the start.
  const auto message = [&] { return text(content->findChild<QQuickItem*>(QStringLiteral("alertMessage"))); };
  EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("alertTitle"))), QStringLiteral("Volmira"));
  EXPECT_EQ(message(), QStringLiteral("Something to know."));
  // Notices that arrive while it is open wait; OK shows the next, oldest first.
  ui.model().notify(QStringLiteral("Second notice."));
  ui.model().notify(QStringLiteral("Third notice."));
  ui.settle();
  EXPECT_EQ(message(), QStringLiteral("Something to know."));
  ui.click(content->findChild<QQuickItem*>(QStringLiteral("alertButton")));
  ASSERT_TRUE(ui.waitUntil([&] { return message() == QStringLiteral("Second notice."); }, 3000));
  // The longer wait gives a closing animation time to finish. Without it, an alert that was about
  // to close could still look open when the next notice's text appears.
  ui.settle(200);
  EXPECT_TRUE(alert->property("opened").toBool());
  EXPECT_TRUE(ui.model().showNotice());
  // Escape dismisses as OK does.
  ui.key(Qt::Key_Escape);
  ASSERT_TRUE(ui.waitUntil([&] { return message() == QStringLiteral("Third notice."); }, 3000));
  ui.settle(200);
  EXPECT_TRUE(alert->property("opened").toBool());
  ui.click(content->findChild<QQuickItem*>(QStringLiteral("alertButton")));
  EXPECT_TRUE(ui.waitUntil([&] { return !ui.model().showNotice(); }, 3000));
  ui.settle(200);
  EXPECT_FALSE(alert->property("visible").toBool());
  // Dismissing the last notice lowers the flag but leaves its text in the model, so code must ask
  // showNotice() and not test for an empty text.
  EXPECT_EQ(ui.model().notice(), QStringLiteral("Third notice."));
}

TEST_F(WindowTest, EscapeCancelsEverySheet) {
  ASSERT_TRUE(ui.waitForScan());
  const std::string folder = ui.fixture.library() + "/Caches/com.example.Tool";
  const Entry item = *findEntry(ui.model().trail().front(), folder + "/cache.db");
  // A case names the sheet's object, the change to the model that shows it, and the question that
  // tells whether the model still wants it shown. The tests need both sides because closing the
  // popup alone would leave the model's state set.
  struct Case {
    const char* sheet;
    std::function<void(BrowserModel&)> show;
    std::function<bool(BrowserModel&)> shown;
  };
  // The record only has to be displayed. No file named old.db is created, and since the sheet is
  // cancelled, nothing is looked up or moved.
  const OperationRecord record =
      OperationRecord::make(OperationRecord::Kind::trash, folder + "/old.db",
                            ui.fixture.xdgDataHome() + "/Trash/files/old.db", 10, std::nullopt);
  const std::vector<Case> cases = {
      {"reviewSheet", [&](BrowserModel& m) { m.setPending(item); },
       [](BrowserModel& m) { return m.pending().has_value(); }},
      {"cleanupPreviewSheet",
       [&](BrowserModel& m) {
         // The preview lists the ticked items, so the item is ticked first. Cancelling does not
         // need to untick it, and the later cases don't depend on the selection.
         m.navigation().setChecked(item, true);
         m.setShowCleanupPreview(true);
       },
       [](BrowserModel& m) { return m.showCleanupPreview(); }},
      {"transferSheet",
       [&](BrowserModel& m) {
         m.setTransfer(FileTransfer{Uuid::random(), {item.path()}, folder, true, {}, {}});
       },
       [](BrowserModel& m) { return m.transfer().has_value(); }},
      {"undoSheet",
       [&](BrowserModel& m) {
         // The record is put in the list before it is made pending, so that the pending record is
         // one the model knows.
         ModelAccess::setOperations(m, {record});
         m.setUndoPending(record);
       },
       [](BrowserModel& m) { return m.undoPending().has_value(); }},
      {"aboutAlert", [](BrowserModel& m) { m.setShowAbout(true); }, [](BrowserModel& m) { return m.showAbout(); }},
      {"privacySheet", [](BrowserModel& m) { m.setShowPrivacy(true); },
       [](BrowserModel& m) { return m.showPrivacy(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    c.show(ui.model());
    // The opened property turns true only after the opening animation, hence the longer wait here.
    // The sheet must also be gone before the next case, or Escape would meet two of them.
    ui.settle(200);
    QObject* sheet = ui.find(QString::fromLatin1(c.sheet));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("opened").toBool());
    ui.key(Qt::Key_Escape);
    EXPECT_TRUE(ui.waitUntil([&] { return !c.shown(ui.model()); }, 3000));
    ui.settle();
    EXPECT_FALSE(sheet->property("visible").toBool());
  }
  // Nothing was moved.
  EXPECT_TRUE(findEntry(ui.model().trail().front(), folder + "/cache.db"));
  EXPECT_EQ(ui.model().trail().size(), 1u);
}

TEST_F(WindowTest, CleanupPreviewCountsOnlyTheItemsThatMayMove) {
  ASSERT_TRUE(ui.waitForScan());
  const Entry root = ui.model().trail().front();
  const Entry cache = *findEntry(root, ui.fixture.library() + "/Caches/com.example.Tool");
  // The Logs category folder itself belongs to the Library and is protected.
  const Entry logs = *findEntry(root, ui.fixture.library() + "/Logs");
  // One item that may move and one that may not are ticked together. The total must count the
  // first alone, while the second brings up the warning and blocks the button.
  ui.model().navigation().setChecked(cache, true);
  ui.model().navigation().setChecked(logs, true);
  ui.model().setShowCleanupPreview(true);
  ui.settle(200);
  auto* sheet = ui.find("cleanupPreviewSheet");
  ASSERT_NE(sheet, nullptr);
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("previewTotal"))),
            QStringLiteral("Up to ") + ui::sizeTextOf(cache.bytes()) + QStringLiteral(" selected"));
  EXPECT_TRUE(visible(content->findChild<QQuickItem*>(QStringLiteral("protectedWarning"))));
  EXPECT_FALSE(content->findChild<QQuickItem*>(QStringLiteral("moveToTrashButton"))->isEnabled());
  // The preview stays open while the protected item is unticked, so this checks that the warning
  // and the button follow the selection live.
  ui.model().navigation().setChecked(logs, false);
  ui.settle();
  EXPECT_FALSE(visible(content->findChild<QQuickItem*>(QStringLiteral("protectedWarning"))));
  EXPECT_TRUE(content->findChild<QQuickItem*>(QStringLiteral("moveToTrashButton"))->isEnabled());
  ui.model().setShowCleanupPreview(false);
}

TEST_F(WindowTest, TrashSheetsSayWhatEmptyingTheTrashFrees) {
  ASSERT_TRUE(ui.waitForScan());
  const Entry root = ui.model().trail().front();
  const Entry item = *findEntry(root, ui.fixture.library() + "/Caches/com.example.Tool");
  const int64_t bytes = item.bytes();
  // The cases below divide this size by 8 and by 2, and the results must be different and above
  // zero. The smallest size allowed, 17, gives 2 and 8.
  ASSERT_GT(bytes, 16);
  // As the sharing check reports the item (nothing: still checking).
  auto checked = [&](std::optional<Freeable> figures) {
    ui.model().setFreeable(figures
                               ? std::make_shared<const FreeableFigures>(
                                     root, std::vector<std::pair<const void*, Freeable>>{{item.key(), *figures}}, false)
                               : nullptr);
  };
  const QString unknown = QStringLiteral(
      "How much this frees is not known: the file system does not say for these files (compressed, stored inline or "
      "unreadable), so Volmira promises none of it.");
  // The expected texts show how the figures are read. Equal first and second values give a single
  // amount; different ones give "at least" and "likely", so an item of 48000 bytes gives 6000 and
  // 24000. When the size stands only in the third value, the amount is unknown, and only then is
  // Cancel the default button.
  const struct {
    const char* label;
    std::optional<Freeable> figures;
    QString expected;
    bool cancelByDefault;
  } cases[] = {
      {"known", Freeable{bytes, bytes, 0, 0},
       QStringLiteral("When the Trash is emptied, this frees ") + ui::sizeTextOf(bytes) + '.', false},
      {"likely", Freeable{bytes / 8, bytes / 2, 0, 0},
       QStringLiteral("When the Trash is emptied, this frees at least ") + ui::sizeTextOf(bytes / 8) +
           QStringLiteral(", likely ") + ui::sizeTextOf(bytes / 2) +
           QStringLiteral("; the rest is shared with copies outside the selection."),
       false},
      {"unknown", Freeable{0, 0, bytes, 0}, unknown, true},
      {"checking", std::nullopt,
       QStringLiteral("Checking shared blocks… What this frees is shown when the check is done."), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The figures are set before the sheet opens, so each case is judged by how the sheet starts
    // out; a change while it is open is tested further down.
    checked(c.figures);
    ui.model().setPending(item);
    ui.settle(150);
    QObject* sheet = ui.find("reviewSheet");
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("reviewFreed"))), c.expected);
    auto* view = content->findChild<QQuickItem*>(QStringLiteral("reviewView"));
    // findChild looks only at descendants, so it finds nothing when the content item is itself the
    // view. The content item is then used directly.
    if (!view) view = content;
    auto* preferred = view->property("defaultButton").value<QQuickItem*>();
    ASSERT_NE(preferred, nullptr);
    EXPECT_EQ(preferred->objectName(),
              c.cancelByDefault ? QStringLiteral("cancelButton") : QStringLiteral("moveToTrashButton"));
    // Closes the sheet so that the next case opens it anew and its default button is chosen again.
    ui.model().setPending(std::nullopt);
    ui.settle();
  }

  // Opened while the check runs, the keyboard follows the default when the figures say nothing known is freed.
  checked(std::nullopt);
  ui.model().setPending(item);
  ui.settle(150);
  {
    auto* content = ui.find("reviewSheet")->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    auto* move = content->findChild<QQuickItem*>(QStringLiteral("moveToTrashButton"));
    auto* cancel = content->findChild<QQuickItem*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(move && cancel);
    // While the check runs, moving to the Trash is the default and has the focus. When the figures
    // arrive with nothing known to be freed, the focus must change to Cancel without the sheet
    // being reopened, so that Return no longer moves the item.
    EXPECT_TRUE(move->hasActiveFocus());
    checked(Freeable{0, 0, bytes, 0});
    ui.settle();
    EXPECT_TRUE(cancel->hasActiveFocus());
  }
  ui.model().setPending(std::nullopt);
  ui.settle();

  // The preview says the same of the items that may move; the protected Logs folder is left out.
  checked(Freeable{0, 0, bytes, 0});
  const Entry logs = *findEntry(root, ui.fixture.library() + "/Logs");
  ui.model().navigation().setChecked(item, true);
  // Figures exist only for the first item. The text must still be the plain "not known" one, which
  // shows that the protected folder adds nothing to it.
  ui.model().navigation().setChecked(logs, true);
  ui.model().setShowCleanupPreview(true);
  ui.settle(200);
  auto* content = ui.find("cleanupPreviewSheet")->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("previewFreed"))), unknown);
  ui.model().setShowCleanupPreview(false);
  ui.model().navigation().clearSelection();
}

TEST_F(WindowTest, ReviewOfAProtectedItemOffersOnlyCancel) {
  ASSERT_TRUE(ui.waitForScan());
  const Entry root = ui.model().trail().front();
  struct Case {
    std::string path;
    QString title;
    bool movable;
  };
  const std::vector<Case> cases = {
      {ui.fixture.library() + "/Logs", QStringLiteral("Item protected"), false},
      {ui.fixture.library() + "/Caches/com.example.Tool", QStringLiteral("Review before moving to Trash"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both cases use the same sheet; only the entry differs. The protected one must hide the move
    // button, not just disable it, while Cancel works in both.
    ui.model().setPending(*findEntry(root, c.path));
    ui.settle(150);
    auto* content = ui.find("reviewSheet")->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("reviewTitle"))), c.title);
    EXPECT_EQ(visible(content->findChild<QQuickItem*>(QStringLiteral("moveToTrashButton"))), c.movable);
    ui.click(content->findChild<QQuickItem*>(QStringLiteral("cancelButton")));
    // The next case sets a new pending entry, so the sheet's dismissal has to reach the model
    // first.
    EXPECT_TRUE(ui.waitUntil([&] { return !ui.model().pending(); }, 3000));
  }
}

TEST_F(WindowTest, UndoPageListsRecordsAndRestoreOpensTheReview) {
  ASSERT_TRUE(ui.waitForScan());
  ui.click(ui.item("sidebarPage_undo"));
  EXPECT_EQ(ui.model().page(), LensPage::undo);
  EXPECT_TRUE(visible(ui.find("undoEmptyText")));
  // The paths are made up: the page only lists the records, and the review is cancelled before
  // anything is restored.
  const OperationRecord trashed =
      OperationRecord::make(OperationRecord::Kind::trash, "/a/old.db", "/t/old.db", 1, std::nullopt);
  const OperationRecord moved =
      OperationRecord::make(OperationRecord::Kind::move, "/a/moved.db", "/b/moved.db", 1, std::nullopt);
  ModelAccess::setOperations(ui.model(), {moved, trashed});
  ui.settle();
  EXPECT_FALSE(visible(ui.find("undoEmptyText")));
  QQuickItem* restore = ui.item("restoreButton");
  ASSERT_NE(restore, nullptr);
  ui.click(restore);
  ASSERT_TRUE(ui.model().undoPending().has_value());
  // Each record has a button of the same name and the lookup returns the first match. The moved
  // record was put first in the list, so its id is the one expected.
  EXPECT_EQ(ui.model().undoPending()->id, moved.id);
  ui.key(Qt::Key_Escape);
  EXPECT_TRUE(ui.waitUntil([&] { return !ui.model().undoPending(); }, 3000));
}

TEST_F(WindowTest, PagesWithoutATreeShowTheStartButtonAfterACancelledScan) {
  // Cancel the very first scan before it hands back a tree.
  ui.model().scanSession().cancel();
  // Waiting works for a cancelled scan too, because it asks only that scanning has stopped and the
  // sharing check has settled, not that there is a tree.
  ASSERT_TRUE(ui.waitForScan());
  // The cancel races with a very small scan. If the scan won, a tree exists and the state under
  // test cannot occur, so the test is skipped and not failed.
  if (!ui.model().trail().empty()) GTEST_SKIP() << "the fixture scan finished before it could be cancelled";
  EXPECT_TRUE(visible(ui.find("startScanButton")));
  // Nothing was scanned, so the sidebar does not claim that nothing was found.
  EXPECT_TRUE(visible(ui.find("suggestionsNotScanned")));
  // The start button belongs to pages that need a tree. Help does not, so the button must go there
  // and return with the browse page.
  ui.click(ui.item("sidebarPage_help"));
  EXPECT_FALSE(visible(ui.find("startScanButton")));
  ui.click(ui.item("sidebarPage_browse"));
  EXPECT_TRUE(visible(ui.find("startScanButton")));
  ui.click(ui.item("startScanButton"));
  ASSERT_TRUE(ui.waitForScan());
  EXPECT_FALSE(ui.model().trail().empty());
}

TEST_F(WindowTest, AHugeFolderBuildsOnlyTheVisibleRows) {
  ASSERT_TRUE(ui.waitForScan());
  std::vector<Entry> children;
  children.reserve(100000);
  // Sizes fall from 100000 for item0 to 1 for item99999, so the order by index and the order from
  // largest to smallest are the same, and the last row is known.
  for (int i = 0; i < 100000; ++i)
    children.emplace_back("/big/item" + std::to_string(i), "item" + std::to_string(i), 100000 - i, false,
                          std::vector<Entry>{}, false);
  Entry big("/big", "big", 1, true, std::move(children), false);
  // The folder exists only in memory and is placed behind the real root in the trail, so the
  // window shows it as if it had been opened.
  ui.model().setTrail({ui.model().trail().front(), big});
  ui.settle();
  QQuickItem* list = ui.item("entryList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 100000);
  auto* content = list->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  // Built rows are children of the list's content item. The limit leaves room for rows kept just
  // outside the view, yet is far below the 100000 entries that count reports.
  EXPECT_LT(content->childItems().size(), 200);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ui.settle();
  EXPECT_LT(content->childItems().size(), 200);
  QQuickItem* last = nullptr;
  // Only built rows are returned here, so a row at index 99999 shows that jumping to the end built
  // it, while the check above shows that the rows passed over were not kept.
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last), Q_ARG(int, 99999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->property("entry").value<ui::EntryValue>().name(), QStringLiteral("item99999"));
}

TEST(UiEnvironment, FontsAreInstalled) {
  EXPECT_FALSE(QFontDatabase::families().isEmpty()) << "install fonts-dejavu-core; without fonts every glyph is a box";
}

// The launcher: checks never start Qt, and the window needs a display.
TEST(UiLauncher, ChecksRunWithoutADisplayAndTheWindowExplainsItsAbsence) {
  TempDir folder;
  writeFile(folder / "a.txt", "abc");
  // The variables are removed for the child process only; the test process keeps its own display
  // settings.
  const std::string environment = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  CommandResult check =
      runCommand(environment + shellQuoted(VOLMIRA_BINARY) + " --check " + shellQuoted(folder.path()));
  EXPECT_EQ(check.status, 0) << check.output;
  CommandResult window = runCommand(environment + shellQuoted(VOLMIRA_BINARY));
  // The whole output is compared, including the newline, so any extra line, such as a message from
  // Qt about a missing display, fails the test.
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.output, "Volmira needs a display. Run it under a desktop session, or try: xvfb-run -a volmira\n");
}

}  // namespace
}  // namespace volmira::testing
