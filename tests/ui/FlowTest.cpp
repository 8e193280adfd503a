// Flows across the window: the sidebar's pages, the cleanup preview's own
// unticking, the status line's way to Scan Coverage, the growth-alert link, and
// the Copy shortcut while the user types.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "model/Navigation.h"
#include "store/StateStore.h"
#include "ui/EntryValue.h"

namespace volmira::testing {
namespace {

// A null object reads as "<missing>", so a failed lookup shows up as a readable mismatch in an
// EXPECT_EQ instead of a null dereference.
QString text(QObject* object) { return object ? object->property("text").toString() : QStringLiteral("<missing>"); }
// Null counts as not visible. EXPECT_TRUE on this therefore proves that the object exists and
// shows, while EXPECT_FALSE also passes when there is no such object.
bool visible(QObject* object) { return object && object->property("visible").toBool(); }

// Every visible item named `name` below `root` in the item tree (list delegates included).
QList<QQuickItem*> visibleItemsNamed(QQuickItem* root, const QString& name) {
  // The walk follows childItems(), the visual tree, and puts a parent before its children. It
  // stops at an invisible item, so nothing below a hidden one is returned even if it has the right
  // name.
  QList<QQuickItem*> found;
  if (!root || !root->isVisible()) return found;
  if (root->objectName() == name) found.push_back(root);
  for (QQuickItem* child : root->childItems()) found += visibleItemsNamed(child, name);
  return found;
}

// 2025-01-05 15:04:00 UTC.
constexpr Date kSampleAlertDate = 757782240.0;

// GoogleTest builds a new FlowTest for each test, so the ticks, page and files of one test do not
// carry over in this object to the next. Each test calls ui.open() and then ui.waitForScan()
// before it looks at any row.
class FlowTest : public ::testing::Test {
 protected:
  // Runs before the test body and so before ui.open(), which means the files are on disk when the
  // scan starts. Caches gets two com.example folders and one com.apple folder, the mix of movable
  // and protected items that the cleanup test needs.
  void SetUp() override {
    const std::string library = ui.fixture.library();
    writeFile(library + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(library + "/Caches/com.example.Other/blob.bin", std::string(20000, 'o'));
    writeFile(library + "/Caches/com.apple.Example/system.db", std::string(30000, 'a'));
    writeFile(library + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    writeFile(library + "/Application Support/Tool/state.json", std::string(5000, 's'));
  }

  // The page the page area shows: the object name of the loaded page, or "".
  QString shownPage() {
    // The loader's item is null while nothing is loaded. That case, a missing loader and a hidden
    // page all give the empty string, which equals none of the expected page names.
    QObject* loader = ui.find(QStringLiteral("pageLoader"));
    auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    return page && page->isVisible() ? page->objectName() : QString();
  }

  // ASSERT_NE returns from this helper only, and the calling test runs on. A test that depends on
  // the tick should check checked() afterwards.
  void tick(const QString& rowName) {
    QQuickItem* row = ui.rowNamed(rowName);
    ASSERT_NE(row, nullptr) << rowName.toStdString();
    ui.click(row->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
  }

  // Opens the folder by its chevron, which leaves the ticks alone.
  void open(const QString& rowName) {
    QQuickItem* row = ui.rowNamed(rowName);
    ASSERT_NE(row, nullptr) << rowName.toStdString();
    ui.click(row->findChild<QQuickItem*>(QStringLiteral("rowChevron")));
  }

  UiFixture ui;
};

TEST_F(FlowTest, EverySidebarRowShowsItsPageAndClearsTheTicks) {
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.waitForScan());
  EXPECT_EQ(shownPage(), QStringLiteral("browsePage"));
  const Entry cache = ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool");
  struct Case {
    const char* row;
    LensPage page;
    const char* shown;
  };
  // Browse last, so that the current page's row is clicked again too.
  const std::vector<Case> cases = {
      {"sidebarPage_duplicates", LensPage::duplicates, "duplicatesPage"},
      {"sidebarPage_history", LensPage::history, "historyPage"},
      {"sidebarPage_undo", LensPage::undo, "undoPage"},
      {"sidebarPage_advanced", LensPage::advanced, "advancedPage"},
      {"sidebarPage_help", LensPage::help, "helpPage"},
      {"sidebarPage_browse", LensPage::browse, "browsePage"},
      {"sidebarPage_browse", LensPage::browse, "browsePage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The tick goes through the navigation model, not a row's checkbox, because after the first
    // pass the window no longer shows the Browse page with its rows.
    ui.model().navigation().setChecked(cache, true);
    ui.settle();
    // Without this check the empty() below could pass merely because the tick never took effect.
    ASSERT_EQ(ui.model().checked().size(), 1u);
    ui.click(ui.item(QString::fromLatin1(c.row)));
    ui.settle();
    // The model's page and the loaded page are checked separately, since the model could change
    // while the page area still shows the old page.
    EXPECT_EQ(ui.model().page(), c.page);
    EXPECT_EQ(shownPage(), QString::fromLatin1(c.shown));
    EXPECT_TRUE(ui.model().checked().empty());
    EXPECT_TRUE(ui.item(QString::fromLatin1(c.row))->property("current").toBool());
  }
  // Scan Coverage has no row of its own, and none is highlighted while it shows.
  EXPECT_EQ(ui.find(QStringLiteral("sidebarPage_coverage")), nullptr);
  ui.model().setPage(LensPage::coverage);
  ui.settle();
  EXPECT_EQ(shownPage(), QStringLiteral("coveragePage"));
  for (const char* row : {"sidebarPage_browse", "sidebarPage_duplicates", "sidebarPage_history", "sidebarPage_undo",
                          "sidebarPage_advanced", "sidebarPage_help"})
    EXPECT_FALSE(ui.item(QString::fromLatin1(row))->property("current").toBool()) << row;
}

TEST_F(FlowTest, CleanupPreviewRemovesAProtectedRowAndThenAllowsTheMove) {
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.waitForScan());
  const std::string library = ui.fixture.library();
  // A cache of macOS is protected; an app's cache may move.
  open(QStringLiteral("Caches"));
  // The trail holds the scanned root and the opened Caches folder, so two entries prove that the
  // chevron led one level down and the next rows are those inside Caches.
  ASSERT_EQ(ui.model().trail().size(), 2u);
  tick(QStringLiteral("com.apple.Example"));
  tick(QStringLiteral("com.example.Tool"));
  ASSERT_EQ(ui.model().checked().size(), 2u);
  ASSERT_TRUE(visible(ui.find(QStringLiteral("selectionBar"))));
  EXPECT_EQ(text(ui.find(QStringLiteral("selectionTitle"))), QStringLiteral("2 items selected"));

  ui.click(ui.item(QStringLiteral("cleanupPreviewButton")));
  ui.settle(200);
  ASSERT_TRUE(ui.model().showCleanupPreview());
  QObject* sheet = ui.find(QStringLiteral("cleanupPreviewSheet"));
  ASSERT_NE(sheet, nullptr);
  // The sheet is handled as a plain QObject. Its contentItem is the QQuickItem from which the item
  // lookups below can start.
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  auto* trashButton = content->findChild<QQuickItem*>(QStringLiteral("moveToTrashButton"));
  ASSERT_NE(trashButton, nullptr);
  const Entry cache = ui.entryAt(library + "/Caches/com.example.Tool");

  // Rows in the order of the selection (shortest path first), each with its own remove button.
  auto rows = [&] { return visibleItemsNamed(content, QStringLiteral("removeFromSelection")); };
  // Climbs from a button through its parents to the first item with a modelData property, which is
  // the row the button belongs to. property() gives an invalid QVariant for an unknown name, so
  // other items are passed over. With no such parent the result is empty and matches no expected
  // path.
  auto rowPath = [](QQuickItem* button) {
    for (QQuickItem* row = button; row; row = row->parentItem())
      if (row->property("modelData").isValid()) return row->property("modelData").value<ui::EntryValue>().path();
    return QString();
  };
  ASSERT_EQ(rows().size(), 2);
  EXPECT_TRUE(visible(content->findChild<QQuickItem*>(QStringLiteral("protectedWarning"))));
  // One protected row is enough to block the move of the whole selection, including the movable
  // one.
  EXPECT_FALSE(trashButton->isEnabled());
  // Two rows are listed, but the total equals the bytes of com.example.Tool alone: the protected
  // com.apple.Example is not counted. The expected text is built with sizeTextOf, so the test
  // fixes no number or unit format.
  EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("previewTotal"))),
            QStringLiteral("Up to ") + ui::sizeTextOf(cache.bytes()) + QStringLiteral(" selected"));

  // The button is picked by its row's path, not its index, so this step does not depend on the
  // order of the list.
  QQuickItem* protectedRemove = nullptr;
  for (QQuickItem* button : rows())
    if (rowPath(button) == QString::fromStdString(library + "/Caches/com.apple.Example")) protectedRemove = button;
  ASSERT_NE(protectedRemove, nullptr);
  EXPECT_EQ(protectedRemove->property("tooltip").toString(), QStringLiteral("Remove from selection"));
  ui.click(protectedRemove);
  ui.settle();

  // The sheet stays open with the one movable row; nothing else was unticked.
  EXPECT_TRUE(ui.model().showCleanupPreview());
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_TRUE(ui.model().checked().contains(cache.path()));
  // rows() walks the item tree anew on each call, so the count reflects the list after the
  // removal. A list kept from before the click would still hold the removed row's button.
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rowPath(rows().front()), QString::fromStdString(cache.path()));
  EXPECT_FALSE(visible(content->findChild<QQuickItem*>(QStringLiteral("protectedWarning"))));
  EXPECT_TRUE(trashButton->isEnabled());

  // Removing the last row leaves an empty list, a zero total and no way to move.
  ui.click(rows().front());
  ui.settle();
  EXPECT_TRUE(ui.model().checked().empty());
  EXPECT_EQ(rows().size(), 0);
  EXPECT_FALSE(trashButton->isEnabled());
  EXPECT_EQ(text(content->findChild<QQuickItem*>(QStringLiteral("previewTotal"))),
            QStringLiteral("Up to ") + ui::sizeTextOf(0) + QStringLiteral(" selected"));
  // Closing is polled for with a time limit, as the model's flag need not change within the key
  // press itself.
  ui.key(Qt::Key_Escape);
  EXPECT_TRUE(ui.waitUntil([&] { return !ui.model().showCleanupPreview(); }, 3000));
  // Nothing moved.
  EXPECT_TRUE(findEntry(ui.model().trail().front(), cache.path()));
}

TEST_F(FlowTest, UnreadableCountInTheStatusLineOpensScanCoverageAndKeepsTheTicks) {
  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.waitForScan());
  open(QStringLiteral("Caches"));
  tick(QStringLiteral("com.example.Tool"));
  ASSERT_EQ(ui.model().checked().size(), 1u);
  QQuickItem* button = ui.item(QStringLiteral("unreadableButton"));
  ASSERT_NE(button, nullptr);
  // The expected number comes from the model, so the test does not depend on how many locations
  // the scan could not read.
  EXPECT_EQ(text(button), QString::number(ui.model().denied()) + QStringLiteral(" unreadable locations"));
  ui.click(button);
  ui.settle();
  EXPECT_EQ(ui.model().page(), LensPage::coverage);
  EXPECT_EQ(shownPage(), QStringLiteral("coveragePage"));
  EXPECT_EQ(text(ui.find(QStringLiteral("coverageTitle"))), QStringLiteral("Scan Coverage"));
  // Unlike the sidebar, this way in leaves the ticked items as they are.
  EXPECT_EQ(ui.model().checked().size(), 1u);
}

TEST_F(FlowTest, GrowthAlertLinkOpensAdvancedOnGrowthAlerts) {
  // An alert from an earlier session, saved before the model exists.
  SavedState saved;
  GrowthAlert alert;
  alert.id = Uuid::random();
  alert.name = "Example Editor";
  alert.increase = 3'000'000'000;
  // The value counts seconds from 2001-01-01 UTC: 8770 days of 86400 seconds make 757728000, and
  // 15:04 adds 54240, giving 757782240.
  alert.date = kSampleAlertDate;
  saved.growthAlerts = std::vector<GrowthAlert>{alert};
  ASSERT_TRUE(saveSavedState(saved).ok());

  ASSERT_TRUE(ui.open());
  ASSERT_TRUE(ui.waitForScan());
  QQuickItem* link = ui.item(QStringLiteral("growthAlertLink"));
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->isVisible());
  EXPECT_EQ(text(link), QStringLiteral("1 growth alerts"));
  // The section starts at apps, so finding growth after the click proves that the link changed it
  // and not just the page.
  EXPECT_EQ(ui.model().advancedSection(), AdvancedSection::apps);

  // Gives the link something to clear; the empty() check after the click relies on it.
  tick(QStringLiteral("Caches"));
  ui.click(link);
  ui.settle();
  EXPECT_EQ(ui.model().page(), LensPage::advanced);
  EXPECT_EQ(ui.model().advancedSection(), AdvancedSection::growth);
  EXPECT_TRUE(ui.model().checked().empty());
  EXPECT_EQ(shownPage(), QStringLiteral("advancedPage"));
  EXPECT_TRUE(visible(ui.find(QStringLiteral("growthPage"))));
  EXPECT_FALSE(visible(ui.find(QStringLiteral("appStoragePage"))));
  EXPECT_EQ(text(ui.find(QStringLiteral("growthAlertName"))), QStringLiteral("Example Editor"));

  // Dismissing the only alert removes the link.
  ui.click(ui.item(QStringLiteral("dismissAlertButton")));
  ui.settle();
  EXPECT_TRUE(ui.model().growthAlerts().empty());
  EXPECT_FALSE(link->isVisible());
  EXPECT_TRUE(visible(ui.find(QStringLiteral("noGrowthAlerts"))));
}

TEST_F(FlowTest, CopyWhileTypingInTheSearchFieldCopiesTheTextNotTheFiles) {
  ASSERT_TRUE(ui.open(/*systemInput=*/true));
  ASSERT_TRUE(ui.waitForScan());
  open(QStringLiteral("Caches"));
  tick(QStringLiteral("com.example.Tool"));
  // With one file ready to copy, a copy that wrongly went to the files would leave traces: URLs, a
  // status message or a notice.
  ASSERT_EQ(ui.model().navigation().cleanupItems().size(), 1u);
  QClipboard* clipboard = QGuiApplication::clipboard();

  struct Case {
    const char* how;
    QString typed;
    std::function<void()> copy;
  };
  const std::vector<Case> cases = {
      {"Control-C", QStringLiteral("tool"), [&] { ui.key(Qt::Key_C, Qt::ControlModifier); }},
      // The Edit menu's item reaches the model, which must hand it to the field.
      {"Edit menu", QStringLiteral("other"),
       [&] { QMetaObject::invokeMethod(ui.find(QStringLiteral("copyAction")), "trigger"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A known old value makes a copy that does nothing visible: the clipboard would still read
    // "before", not the typed word.
    clipboard->setText(QStringLiteral("before"));
    QQuickItem* field = ui.item(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    // Focus must come before typing, since key events sent to the window go to the item that has
    // the focus.
    field->forceActiveFocus();
    QMetaObject::invokeMethod(field, "clear");
    for (QChar ch : c.typed) QTest::keyClick(&ui.window(), ch.toLatin1());
    ASSERT_EQ(text(field), c.typed);
    // A text field copies its selection only, so without this step there would be nothing to copy.
    QMetaObject::invokeMethod(field, "selectAll");
    ui.settle();
    c.copy();
    ui.settle();
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text().toStdString(), c.typed.toStdString());
    EXPECT_FALSE(data->hasUrls()) << data->text().toStdString();
    EXPECT_NE(ui.model().status(), QStringLiteral("Items copied."));
    EXPECT_FALSE(ui.model().showNotice()) << ui.model().notice().toStdString();
    QMetaObject::invokeMethod(field, "clear");
    // The query is reset in the model as well as in the field, so the next pass and the final file
    // copy start from an unfiltered list.
    ui.model().setQuery(QString());
    ui.settle();
  }
  // Outside the field the same command copies the ticked files.
  ui.item(QStringLiteral("entryList"))->forceActiveFocus();
  // Ticked again explicitly, so this last part does not rely on the tick having survived the
  // searches above.
  ui.model().navigation().setChecked(ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool"), true);
  QMetaObject::invokeMethod(ui.find(QStringLiteral("copyAction")), "trigger");
  ui.settle();
  ASSERT_NE(clipboard->mimeData(), nullptr);
  EXPECT_TRUE(clipboard->mimeData()->hasUrls());
  // This is the same message the loop requires to be absent, which shows that the check there
  // compares against the real text.
  EXPECT_EQ(ui.model().status(), QStringLiteral("Items copied."));
}

}  // namespace
}  // namespace volmira::testing
