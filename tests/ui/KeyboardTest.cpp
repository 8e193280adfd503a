// Ticking and focus by keyboard, the same in every entry list: arrows select as a
// click does, Shift extends a range of ticks, Alt moves and keeps them, Space
// toggles one; after a sheet, a notice or a scan the keyboard is back on the list.
#include <QQuickItem>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <set>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "model/Duplicates.h"
#include "model/Navigation.h"
#include "model/TrashOperations.h"

namespace volmira::testing {
namespace {

constexpr int kFiles = 40;

// Sets a file's or folder's times `days` back.
void age(const std::string& path, int days) {
  const timespec then{std::time(nullptr) - days * 86'400L, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string library = ui.fixture.library();
    folder = library + "/Caches/com.example.Many";
    // Largest first, a block apart, so the rows' order is the files' order.
    for (int i = 0; i < kFiles; ++i)
      writeFile(folder + "/file" + std::to_string(100 + i) + ".bin",
                std::string(static_cast<size_t>(200'000 - i * 4096), 'x'));
    writeFile(library + "/Caches/com.example.Tool/copy-a.bin", std::string(30'000, 'd'));
    writeFile(library + "/Application Support/com.example.Tool/copy-b.bin", std::string(30'000, 'd'));
    // An older vendor cache: a cleanup suggestion.
    const std::string old = library + "/Caches/com.google.Old";
    writeFile(old + "/blob.bin", std::string(1'200'000, 'g'));
    age(old + "/blob.bin", 30);
    age(old, 30);
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
  }

  QQuickItem* list(const char* name = "entryList") { return ui.item(QString::fromLatin1(name)); }
  int current(const char* name = "entryList") { return list(name)->property("currentIndex").toInt(); }
  size_t ticks() { return ui.model().checked().size(); }
  bool ticked(const std::string& name) { return ui.model().checked().count(folder + "/" + name) > 0; }
  QString focusName() {
    QQuickItem* focus = ui.window().activeFocusItem();
    return focus ? focus->objectName() : QString();
  }
  // Whether the keyboard is in `item` (the list or one of its rows).
  bool holdsFocus(QQuickItem* item) {
    QQuickItem* focus = ui.window().activeFocusItem();
    return item && focus && (focus == item || item->isAncestorOf(focus));
  }
  // Whether the list's current row lies wholly inside the list's viewport.
  bool currentRowInView() {
    QQuickItem* view = list();
    auto* row = view->property("currentItem").value<QQuickItem*>();
    if (!row) return false;
    const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
    const bool inside = box.top() >= -0.5 && box.bottom() <= view->height() + 0.5;
    if (!inside)
      std::fprintf(stderr, "row %g..%g, view %g, contentY %g originY %g contentHeight %g\n", box.top(), box.bottom(),
                   view->height(), view->property("contentY").toDouble(), view->property("originY").toDouble(),
                   view->property("contentHeight").toDouble());
    return inside;
  }
  void openMany() {
    ui.model().navigation().navigateTo(ui.entryAt(folder));
    ui.settle();
    list()->forceActiveFocus();
    ASSERT_EQ(list()->property("count").toInt(), kFiles);
  }

  UiFixture ui;
  std::string folder;
};

TEST_F(KeyboardTest, BrowseRowsTickLikeTheFinder) {
  openMany();
  // A folder opens on its first row, nothing ticked.
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(ticks(), 0u);
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int current;
    std::set<std::string> ticked;
  };
  const std::vector<Step> steps = {
      {Qt::Key_Down, Qt::ShiftModifier, 1, {"file100.bin", "file101.bin"}},
      {Qt::Key_Down, Qt::ShiftModifier, 2, {"file100.bin", "file101.bin", "file102.bin"}},
      // The range shrinks back towards where it began.
      {Qt::Key_Up, Qt::ShiftModifier, 1, {"file100.bin", "file101.bin"}},
      // Alt moves and keeps the ticks; Space then adds a row apart.
      {Qt::Key_Down, Qt::AltModifier, 2, {"file100.bin", "file101.bin"}},
      {Qt::Key_Down, Qt::AltModifier, 3, {"file100.bin", "file101.bin"}},
      {Qt::Key_Space, Qt::NoModifier, 3, {"file100.bin", "file101.bin", "file103.bin"}},
      // Space again unticks just that row.
      {Qt::Key_Space, Qt::NoModifier, 3, {"file100.bin", "file101.bin"}},
      {Qt::Key_Space, Qt::NoModifier, 3, {"file100.bin", "file101.bin", "file103.bin"}},
      // A plain arrow selects its row alone, as a click does.
      {Qt::Key_Down, Qt::NoModifier, 4, {"file104.bin"}},
      {Qt::Key_Home, Qt::ShiftModifier, 0, {"file100.bin", "file101.bin", "file102.bin", "file103.bin", "file104.bin"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    ui.key(step.key, step.modifiers);
    EXPECT_EQ(current(), step.current) << "step " << i;
    EXPECT_EQ(ticks(), step.ticked.size()) << "step " << i;
    for (const std::string& name : step.ticked) EXPECT_TRUE(ticked(name)) << "step " << i << " " << name;
  }
  EXPECT_EQ(ui.item("selectedCount")->property("text").toString(), QStringLiteral("5 selected"));

  // Shift+End ticks through rows that have no delegate yet.
  ui.key(Qt::Key_Down, Qt::NoModifier);
  ui.key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(current(), kFiles - 1);
  EXPECT_EQ(ticks(), static_cast<size_t>(kFiles - 1));
  EXPECT_FALSE(ticked("file100.bin"));
}

TEST_F(KeyboardTest, EndAndPageKeysKeepTheCurrentRowInView) {
  openMany();
  ui.key(Qt::Key_End);
  ui.settle();
  EXPECT_EQ(current(), kFiles - 1);
  EXPECT_TRUE(currentRowInView());
  ui.key(Qt::Key_Home);
  ui.settle();
  int last = current();
  for (int press = 0; press < 4; ++press) {
    ui.key(Qt::Key_PageDown);
    ui.settle();
    EXPECT_GT(current(), last);
    EXPECT_TRUE(currentRowInView()) << "page " << press;
    last = current();
  }
  ui.key(Qt::Key_PageUp);
  ui.settle();
  EXPECT_LT(current(), last);
  EXPECT_TRUE(currentRowInView());
}

TEST_F(KeyboardTest, DuplicatesListTicksTheSameWay) {
  ui.model().setPage(LensPage::duplicates);
  ui.settle();
  ui.model().duplicates().start();
  ASSERT_TRUE(ui.waitUntil([&] { return !ui.model().duplicateGroups().empty() && !ui.model().duplicateScanning(); }));
  ui.settle();
  QQuickItem* groups = list("duplicateGroupsList");
  ASSERT_NE(groups, nullptr);
  // The list inside the card holds the keyboard.
  QQuickItem* inner = groups->property("list").value<QQuickItem*>();
  ASSERT_NE(inner, nullptr);
  inner->forceActiveFocus();
  inner->setProperty("currentIndex", 0);  // the group's heading
  ui.key(Qt::Key_Down);
  EXPECT_EQ(ticks(), 1u);
  ui.key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(ticks(), 2u);
  ui.key(Qt::Key_Space);
  EXPECT_EQ(ticks(), 1u);
  ui.key(Qt::Key_Up, Qt::AltModifier);
  ui.key(Qt::Key_Space);
  EXPECT_EQ(ticks(), 0u);
}

TEST_F(KeyboardTest, SpaceTicksASuggestionAndReturnOpensIt) {
  QQuickItem* suggestions = list("suggestionList");
  ASSERT_NE(suggestions, nullptr);
  ASSERT_EQ(suggestions->property("count").toInt(), 1);
  // Down from the last page of the sidebar goes on into the suggestions.
  QQuickItem* lastPage = ui.item(QStringLiteral("sidebarPage_help"));
  ASSERT_NE(lastPage, nullptr);
  lastPage->forceActiveFocus(Qt::TabFocusReason);
  ui.key(Qt::Key_Down);
  EXPECT_TRUE(holdsFocus(suggestions));
  const std::string old = ui.fixture.library() + "/Caches/com.google.Old";
  ui.key(Qt::Key_Space);
  EXPECT_EQ(ticks(), 1u);
  EXPECT_EQ(ui.model().trail().size(), 1u);
  ui.key(Qt::Key_Space);
  EXPECT_EQ(ticks(), 0u);
  ui.key(Qt::Key_Return);
  EXPECT_EQ(ui.model().trail().back().path(), old);
}

TEST_F(KeyboardTest, FocusComesBackToTheListAfterSheetsNoticesAndScans) {
  // At launch the list has the keyboard, on its first row.
  EXPECT_TRUE(holdsFocus(list()));
  EXPECT_EQ(current(), 0);

  openMany();
  ui.key(Qt::Key_Down);
  ui.key(Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_TRUE(ui.model().pending().has_value());
  // The sheet takes the keyboard on its default button; Escape gives it back.
  EXPECT_TRUE(ui.waitUntil([&] { return focusName() == QStringLiteral("moveToTrashButton"); }, 3000));
  // Its focus ring shows.
  EXPECT_TRUE(ui.item("moveToTrashButton")->property("visualFocus").toBool());
  // Reopened after the user stood on Cancel, it starts at the default button again.
  ui.key(Qt::Key_Backtab);
  EXPECT_EQ(focusName(), QStringLiteral("cancelButton"));
  ui.key(Qt::Key_Escape);
  ASSERT_FALSE(ui.model().pending().has_value());
  ui.key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(ui.waitUntil([&] { return focusName() == QStringLiteral("moveToTrashButton"); }, 3000));
  ui.key(Qt::Key_Escape);
  ASSERT_FALSE(ui.model().pending().has_value());
  EXPECT_TRUE(holdsFocus(list()));
  EXPECT_EQ(current(), 1);

  ui.model().notify(QStringLiteral("A notice."));
  ui.settle();
  EXPECT_TRUE(ui.waitUntil([&] { return focusName() == QStringLiteral("alertButton"); }, 3000));
  ui.key(Qt::Key_Return);
  ASSERT_FALSE(ui.model().showNotice());
  EXPECT_TRUE(holdsFocus(list()));

  // Refresh: the page goes while the scan runs and comes back with the keyboard on its list.
  ui.key(Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(ui.waitForScan());
  ui.settle(200);
  EXPECT_TRUE(holdsFocus(list()));
  EXPECT_GE(current(), 0);
}

TEST_F(KeyboardTest, UndoRecordsReachRestoreByTabAndTakeTheKeyboardBack) {
  ui.model().trashOperations().trashItems({ui.entryAt(folder + "/file100.bin")});
  ASSERT_TRUE(ui.waitUntil([&] { return !ui.model().operations().empty() && !ui.model().busy(); }));
  ASSERT_TRUE(ui.waitForScan());
  ui.model().setShowNotice(false);
  ui.model().setPage(LensPage::undo);
  ui.settle();
  QQuickItem* records = list("operationList");
  ASSERT_NE(records, nullptr);
  QQuickItem* inner = records->property("list").value<QQuickItem*>();
  ASSERT_NE(inner, nullptr);
  inner->forceActiveFocus(Qt::TabFocusReason);
  ui.settle();
  // The list is one Tab stop; the next Tab is its current record's Restore….
  ui.key(Qt::Key_Tab);
  EXPECT_EQ(focusName(), QStringLiteral("restoreButton"));
  ui.key(Qt::Key_Return);
  ASSERT_TRUE(ui.model().undoPending().has_value());
  EXPECT_TRUE(ui.waitUntil([&] { return focusName() == QStringLiteral("restoreConfirmButton"); }, 3000));
  ui.key(Qt::Key_Escape);
  EXPECT_FALSE(ui.model().undoPending().has_value());
  EXPECT_TRUE(holdsFocus(inner));
}

}  // namespace
}  // namespace volmira::testing
