// The treemap and the rows keyed to it, and the keyboard across the window:
// menu shortcuts, list keys, the folder left after Back, the in-window menus.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "UiFixture.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "store/PreferenceKeys.h"
#include "ui/EntryValue.h"
#include "ui/ModelBridge.h"
#include "ui/TreemapItem.h"

namespace volmira::testing {
namespace {

bool shown(QQuickItem* item) { return item && item->isVisible(); }
QRectF sceneRectOf(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

class MapKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string library = ui.fixture.library();
    writeFile(library + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(library + "/Caches/com.example.Tool/index.db", std::string(9000, 'i'));
    writeFile(library + "/Caches/com.example.Other/data.bin", std::string(20000, 'd'));
    writeFile(library + "/Caches/com.example.Third/a.bin", std::string(15000, 'a'));
    writeFile(library + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
  }
  void open(const std::string& path) {
    ui.model().navigation().navigateTo(ui.entryAt(path));
    ui.settle();
  }
  QQuickItem* treemap() { return ui.item(QStringLiteral("treemap")); }
  bool treemapReady() { return treemap() && treemap()->property("ready").toBool(); }
  ui::TreemapBlockValue block(int index) {
    ui::TreemapBlockValue found;
    QMetaObject::invokeMethod(treemap(), "block", Q_RETURN_ARG(volmira::ui::TreemapBlockValue, found),
                              Q_ARG(int, index));
    return found;
  }
  int topBlock(int number) {
    int index = -1;
    QMetaObject::invokeMethod(treemap(), "topBlock", Q_RETURN_ARG(int, index), Q_ARG(int, number));
    return index;
  }
  void clickAt(QQuickItem* item, QPointF local) {
    QTest::mouseClick(&ui.window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    ui.settle(40);
  }
  QQuickItem* list() { return ui.item(QStringLiteral("entryList")); }
  int currentRow() { return list()->property("currentIndex").toInt(); }
  QString currentRowName() {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, currentRow()));
    return row ? row->property("entry").value<ui::EntryValue>().name() : QString();
  }

  UiFixture ui;
};

// The two-way choice, remembered; blocks nested, coloured like their rows; a click selects (the row
// follows, the hover line says what), a double click opens, Back returns from a deep jump; keys.
TEST_F(MapKeysTest, TheTreemapSelectsOnClickOpensOnDoubleClickAndWalksWithKeys) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  ASSERT_FALSE(shown(treemap())) << "the bar is the first choice";
  ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  EXPECT_EQ(ui.fixture.preferences->text(kStorageMapStyleKey), std::optional<std::string>("treemap"));
  EXPECT_FALSE(shown(ui.item(QStringLiteral("storageBar"))));
  ASSERT_EQ(treemap()->property("topCount").toInt(), 3);

  // Each row with a block carries the block's colour, and the three differ; the blocks nest their files.
  std::set<QRgb> tops;
  for (int number = 0; number < 3; ++number) {
    const ui::TreemapBlockValue top = block(topBlock(number));
    QQuickItem* row = ui.rowNamed(top.name);
    ASSERT_NE(row, nullptr) << number;
    EXPECT_EQ(row->property("chipColor").value<QColor>(), top.color) << number;
    tops.insert(top.color.rgb());
  }
  EXPECT_EQ(tops.size(), 3u);
  bool nested = false;
  for (int i = 0; i < treemap()->property("blockCount").toInt(); ++i) nested = nested || block(i).depth == 1;
  EXPECT_TRUE(nested) << "the files inside each folder are drawn inside its block";

  // Hover names the block with its size and share of the folder.
  const ui::TreemapBlockValue tool = block(topBlock(0));
  ASSERT_EQ(tool.name, QStringLiteral("com.example.Tool"));
  const QPointF toolCorner(tool.x + 3, tool.y + 3);
  QTest::mouseMove(&ui.window(), treemap()->mapToScene(toolCorner).toPoint());
  ui.settle(50);
  QObject* pointed = ui.find(QStringLiteral("storagePointed"));
  const QString hovered = pointed->property("text").toString();
  EXPECT_TRUE(hovered.startsWith(QStringLiteral("com.example.Tool · ")) && hovered.endsWith(QStringLiteral(" %")))
      << hovered.toStdString();

  // A click on a folder's block selects it and makes its row current; nothing opens.
  clickAt(treemap(), toolCorner);
  EXPECT_EQ(ui.model().trail().back().path(), caches);
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_EQ(ui.model().checked().begin()->first, caches + "/com.example.Tool");
  EXPECT_EQ(currentRowName(), QStringLiteral("com.example.Tool"));
  // A click on a file inside it selects the file; its folder's row stays current, the line shows its path.
  int inner = -1;
  for (int i = 0; i < treemap()->property("blockCount").toInt() && inner < 0; ++i)
    if (block(i).name == QStringLiteral("index.db")) inner = i;
  ASSERT_GE(inner, 0);
  const ui::TreemapBlockValue index = block(inner);
  const QPointF indexCenter(index.x + index.width / 2, index.y + index.height / 2);
  clickAt(treemap(), indexCenter);
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_EQ(ui.model().checked().begin()->first, caches + "/com.example.Tool/index.db");
  EXPECT_EQ(currentRowName(), QStringLiteral("com.example.Tool"));
  QTest::mouseMove(&ui.window(), ui.item(QStringLiteral("browseTitle"))->mapToScene(QPointF(2, 2)).toPoint());
  ui.settle(50);
  EXPECT_TRUE(pointed->property("text").toString().startsWith(QStringLiteral("com.example.Tool/index.db · ")))
      << pointed->property("text").toString().toStdString();

  // A double click on the file opens its folder with it selected.
  QTest::mouseDClick(&ui.window(), Qt::LeftButton, {}, treemap()->mapToScene(indexCenter).toPoint());
  ui.settle(60);
  EXPECT_EQ(ui.model().trail().back().path(), caches + "/com.example.Tool");
  ASSERT_TRUE(ui.model().selected().has_value());
  EXPECT_EQ(ui.model().selected()->path(), caches + "/com.example.Tool/index.db");

  // From the root a double click on a nested folder jumps two levels; Back returns to the root.
  while (!ui.model().atRoot()) ui.model().navigation().back();
  ui.settle();
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  int deep = -1;
  for (int i = 0; i < treemap()->property("blockCount").toInt() && deep < 0; ++i) {
    const ui::TreemapBlockValue b = block(i);
    if (b.depth == 1 && b.directory && b.width > 6 && b.height > 6) deep = i;
  }
  ASSERT_GE(deep, 0);
  const ui::TreemapBlockValue folder = block(deep);
  QTest::mouseDClick(
      &ui.window(), Qt::LeftButton, {},
      treemap()->mapToScene(QPointF(folder.x + folder.width / 2, folder.y + folder.height / 2)).toPoint());
  ui.settle(60);
  ASSERT_GE(ui.model().trail().size(), 3u) << "two levels at once";
  ui.click(ui.item(QStringLiteral("backButton")));
  EXPECT_TRUE(ui.model().atRoot()) << "Back returns where the jump started";

  // Keys: the map is one stop, arrows move between top-level blocks, Return opens.
  open(caches);
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  QQuickItem* view = ui.item(QStringLiteral("treemapView"));
  view->forceActiveFocus();
  ui.key(Qt::Key_Right);
  EXPECT_TRUE(pointed->property("text").toString().startsWith(QStringLiteral("com.example.Other · ")))
      << pointed->property("text").toString().toStdString();
  ui.key(Qt::Key_Return);
  EXPECT_EQ(ui.model().trail().back().path(), caches + "/com.example.Other");
  ui.model().navigation().back();
  ui.settle();
  EXPECT_EQ(ui.model().trail().back().path(), caches) << "one level: Back is the enclosing folder";

  // Bar again: the bar and its rows' colours come back, and the choice is kept.
  ui.click(ui.item(QStringLiteral("mapStyle_bar")));
  EXPECT_TRUE(shown(ui.item(QStringLiteral("storageBar"))));
  EXPECT_EQ(ui.fixture.preferences->text(kStorageMapStyleKey), std::optional<std::string>("bar"));
}

// Right-click on a block or a row: Open, Reveal, Copy Path, Move to Trash… for that item.
TEST_F(MapKeysTest, BlocksAndRowsOfferTheContextMenu) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  QQuickItem* view = ui.item(QStringLiteral("treemapView"));
  QObject* blockMenu = view->findChild<QObject*>(QStringLiteral("entryContextMenu"));
  ASSERT_NE(blockMenu, nullptr);
  auto action = [](QObject* menu, const char* name) { return menu->findChild<QObject*>(QString::fromLatin1(name)); };

  const ui::TreemapBlockValue other = block(topBlock(1));
  ASSERT_EQ(other.name, QStringLiteral("com.example.Other"));
  // The folder's own label strip, above the files in it.
  const QPoint at = treemap()->mapToScene(QPointF(other.x + 4, other.y + 4)).toPoint();
  QTest::mouseClick(&ui.window(), Qt::RightButton, {}, at);
  ui.settle(60);
  ASSERT_TRUE(blockMenu->property("opened").toBool());
  EXPECT_EQ(blockMenu->property("entry").value<ui::EntryValue>().path().toStdString(), caches + "/com.example.Other");
  EXPECT_EQ(ui.model().checked().begin()->first, caches + "/com.example.Other") << "the block is selected too";
  QMetaObject::invokeMethod(action(blockMenu, "contextCopyPathAction"), "trigger");
  ui.settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), caches + "/com.example.Other");
  QMetaObject::invokeMethod(blockMenu, "close");
  QTest::mouseClick(&ui.window(), Qt::RightButton, {}, at);
  ui.settle(60);
  QMetaObject::invokeMethod(action(blockMenu, "contextRevealAction"), "trigger");
  ui.settle();
  EXPECT_EQ(ui.fixture.revealer->revealed, std::vector<std::string>{caches + "/com.example.Other"});
  QMetaObject::invokeMethod(blockMenu, "close");
  QTest::mouseClick(&ui.window(), Qt::RightButton, {}, at);
  ui.settle(60);
  QMetaObject::invokeMethod(action(blockMenu, "contextTrashAction"), "trigger");
  ui.settle();
  ASSERT_TRUE(ui.model().pending().has_value()) << "Move to Trash… opens the review of just that item";
  EXPECT_EQ(ui.model().pending()->path(), caches + "/com.example.Other");
  ui.key(Qt::Key_Escape);
  ui.settle();

  // A row's menu: its own entry; Open opens the folder.
  ui.model().navigation().clearSelection();
  ui.settle();
  QQuickItem* row = ui.rowNamed(QStringLiteral("com.example.Third"));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(&ui.window(), Qt::RightButton, {},
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  ui.settle(60);
  QObject* rowMenu = nullptr;
  for (QObject* menu : ui.window().findChildren<QObject*>(QStringLiteral("entryContextMenu")))
    if (menu != blockMenu && menu->property("opened").toBool()) rowMenu = menu;
  ASSERT_NE(rowMenu, nullptr);
  EXPECT_EQ(rowMenu->property("entry").value<ui::EntryValue>().name(), QStringLiteral("com.example.Third"));
  QMetaObject::invokeMethod(action(rowMenu, "contextOpenAction"), "trigger");
  ui.settle();
  EXPECT_EQ(ui.model().trail().back().path(), caches + "/com.example.Third");
}

// From the keyboard, the Menu key and Shift+F10 open the menu of the current
// row, and in the treemap of the current block, aimed at that entry.
TEST_F(MapKeysTest, TheMenuKeyAndShiftF10OpenTheCurrentEntrysMenu) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  auto openedMenu = [&]() -> QObject* {
    for (QObject* menu : ui.window().findChildren<QObject*>(QStringLiteral("entryContextMenu")))
      if (menu->property("opened").toBool()) return menu;
    return nullptr;
  };
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  } presses[] = {{"Menu", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& press : presses) {
    list()->forceActiveFocus();
    ui.key(Qt::Key_Down);
    ASSERT_EQ(currentRow(), 1);
    ui.key(press.key, press.modifiers);
    ui.settle(60);
    QObject* menu = openedMenu();
    ASSERT_NE(menu, nullptr) << press.name << " on a row";
    EXPECT_EQ(menu->property("entry").value<ui::EntryValue>().name(), currentRowName()) << press.name;
    EXPECT_TRUE(ui.model().pending() == std::nullopt) << "opening the menu changes nothing";
    QMetaObject::invokeMethod(menu, "close");
    ui.settle(60);
    ui.key(Qt::Key_Up);
  }

  ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  for (const auto& press : presses) {
    ui.item(QStringLiteral("treemapView"))->forceActiveFocus();
    ui.key(Qt::Key_Right);
    ui.key(press.key, press.modifiers);
    ui.settle(60);
    QObject* menu = openedMenu();
    ASSERT_NE(menu, nullptr) << press.name << " on a block";
    EXPECT_EQ(menu->property("entry").value<ui::EntryValue>().path().toStdString(), caches + "/com.example.Other")
        << press.name;
    QMetaObject::invokeMethod(menu, "close");
    ui.settle(60);
    ui.key(Qt::Key_Left);
  }
}

// The path bar: one button per enclosing folder, each opening it; the root by its name.
TEST_F(MapKeysTest, ThePathBarOpensEachEnclosingFolder) {
  const std::string tool = ui.fixture.library() + "/Caches/com.example.Tool";
  open(tool);
  QQuickItem* bar = ui.item(QStringLiteral("pathBar"));
  ASSERT_TRUE(shown(bar));
  std::vector<QQuickItem*> buttons;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("pathButton") && item->isVisible()) buttons.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  collect(bar);
  ASSERT_EQ(buttons.size(), ui.model().trail().size() - 1);
  EXPECT_EQ(buttons.front()->property("text").toString(), QStringLiteral("System Data"));
  for (QQuickItem* button : buttons)
    EXPECT_FALSE(button->property("text").toString().startsWith(QStringLiteral("virtual:")));
  // The last button is the enclosing folder; the first is the root.
  ui.click(buttons.back());
  EXPECT_EQ(ui.model().trail().back().path(), ui.fixture.library() + "/Caches");
  buttons.clear();
  collect(bar);
  ui.click(buttons.front());
  EXPECT_TRUE(ui.model().atRoot());
}

// The splitter: about half the page by default in a large window, five rows left at the smallest with the
// map folded, a dragged height kept in the preferences, and a stored value of the wrong kind ignored.
TEST_F(MapKeysTest, TheSplitterGivesTheMapTheUsersHeightWithinLimits) {
  QQuickWindow& window = ui.window();
  const int menuBar = window.minimumHeight() - 600;
  ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  QQuickItem* map = ui.item(QStringLiteral("storageMap"));
  QQuickItem* list = ui.item(QStringLiteral("entryList"));
  QQuickItem* page = ui.item(QStringLiteral("pageArea"));
  QQuickItem* splitter = ui.item(QStringLiteral("mapSplitter"));
  ASSERT_TRUE(shown(splitter));

  window.resize(1440, 900 + menuBar);
  ui.settle(150);
  EXPECT_NEAR(map->height() / page->height(), 0.5, 0.06) << map->height() << " of " << page->height();
  EXPECT_GE(list->height(), 5 * 46) << "five rows below the map";

  auto drag = [&](double dy) {
    const QPoint from = splitter->mapToScene(QPointF(splitter->width() / 2, splitter->height() / 2)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(&window, from + QPoint(0, static_cast<int>(dy * step / 4)));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, from + QPoint(0, static_cast<int>(dy)));
    ui.settle(100);
  };
  // Up past the top: the map folds to its minimum, and that is kept.
  drag(-2000);
  const double folded = map->height();
  EXPECT_LT(folded, 200);
  EXPECT_GE(ui.item(QStringLiteral("treemapView"))->height(), 60) << "a folded map still shows";
  const auto stored = ui.fixture.preferences->text(kStorageMapHeightKey);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(std::stod(*stored), folded);
  // Down past the bottom: five rows stay.
  drag(2000);
  EXPECT_GE(list->height(), 5 * 46 - 1);
  EXPECT_GT(map->height(), folded + 200);

  // At the smallest window with the map folded, five rows show.
  drag(-2000);
  window.resize(940, 600 + menuBar);
  ui.settle(150);
  EXPECT_GE(list->height(), 5 * 46 - 1);
  EXPECT_TRUE(sceneRectOf(page).contains(sceneRectOf(map)));

  // The line over the map follows a new layout: after a resize it names the block now under the pointer.
  window.resize(1440, 900 + menuBar);
  ui.settle(150);
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  const QPointF inMap(treemap()->width() * 0.3, treemap()->height() * 0.5);
  QTest::mouseMove(&window, treemap()->mapToScene(inMap).toPoint());
  ui.settle(50);
  window.resize(1000, 900 + menuBar);
  ui.settle(150);
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  int under = -1;
  QMetaObject::invokeMethod(treemap(), "blockAt", Q_RETURN_ARG(int, under), Q_ARG(qreal, inMap.x()),
                            Q_ARG(qreal, inMap.y()));
  ASSERT_GE(under, 0);
  const QString line = ui.find(QStringLiteral("storagePointed"))->property("text").toString();
  EXPECT_TRUE(line.contains(block(under).name + QStringLiteral(" · ")))
      << line.toStdString() << " does not name " << block(under).name.toStdString();
}

// A stored height the page cannot read (a word, a fraction, a bool's text, out of range) gives the
// default; a whole number is used as it is.
TEST(MapHeightPreference, AValueOfTheWrongKindIsIgnored) {
  struct Case {
    const char* stored;  // null: nothing stored
    double expected;     // 0: the default
  };
  const std::vector<Case> cases = {{nullptr, 0}, {"true", 0}, {"half", 0},     {"-40", 0},
                                   {"12.5", 0},  {"", 0},     {"99999999", 0}, {"300", 300}};
  double defaultHeight = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(nothing)");
    UiFixture ui;
    writeFile(ui.fixture.library() + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(ui.fixture.library() + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    ui.fixture.preferences->setText(kStorageMapStyleKey, "treemap");
    if (c.stored) ui.fixture.preferences->setText(kStorageMapHeightKey, c.stored);
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
    ui.window().resize(1440, 900 + ui.window().minimumHeight() - 600);
    ui.settle(150);
    const double height = ui.item(QStringLiteral("storageMap"))->height();
    if (!c.stored) defaultHeight = height;
    EXPECT_EQ(height, c.expected > 0 ? c.expected : defaultHeight);
  }
}

TEST_F(MapKeysTest, MenuShortcutsReachEveryCommand) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  list()->forceActiveFocus();
  // Select All ticks every changeable row of the folder, here all three caches.
  ui.key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(ui.model().checked().size(), 3u);
  // Delete… reviews the ticked items.
  ui.key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(ui.model().showCleanupPreview());
  ui.key(Qt::Key_Escape);
  ASSERT_FALSE(ui.model().showCleanupPreview());
  ui.model().navigation().clearSelection();
  ui.settle();

  // At the root nothing is changeable: Select All ticks nothing.
  ui.model().navigation().back();
  ui.settle();
  ui.key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(ui.model().checked().empty());

  // Open and Enclosing Folder.
  open(caches);
  list()->forceActiveFocus();
  ui.key(Qt::Key_Home);
  ui.key(Qt::Key_Down, Qt::ControlModifier);
  ASSERT_EQ(ui.model().trail().back().path(), caches + "/com.example.Tool");
  ui.key(Qt::Key_Up, Qt::ControlModifier);
  ASSERT_EQ(ui.model().trail().back().path(), caches);
  ui.settle();
  EXPECT_EQ(currentRowName(), QStringLiteral("com.example.Tool")) << "the folder left is the current row";
  ui.key(Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_TRUE(ui.model().atRoot());

  // Undo opens the restore sheet of the newest record.
  const OperationRecord older =
      OperationRecord::make(OperationRecord::Kind::trash, caches + "/old", "/tmp/t/old", 1, std::nullopt);
  const OperationRecord newer =
      OperationRecord::make(OperationRecord::Kind::trash, caches + "/new", "/tmp/t/new", 1, std::nullopt);
  ModelAccess::setOperations(ui.model(), {newer, older});
  ui.settle();
  ui.key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(ui.model().undoPending().has_value());
  EXPECT_EQ(ui.model().undoPending()->id, newer.id);
  ui.key(Qt::Key_Escape);
  EXPECT_FALSE(ui.model().undoPending().has_value());
  ModelAccess::setOperations(ui.model(), {});

  // Refresh scans again.
  int scans = 0;
  QObject::connect(&ui.model(), &BrowserModel::scanningChanged, [&] { scans += ui.model().scanning() ? 1 : 0; });
  ui.key(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(scans, 1);
  ASSERT_TRUE(ui.waitForScan());
}

TEST_F(MapKeysTest, ListsAnswerHomeEndAndPagesAndAreOneTabStop) {
  // A folder of 60 files.
  const std::string many = ui.fixture.library() + "/Caches/com.example.Many";
  for (int i = 0; i < 60; ++i) writeFile(many + "/f" + std::to_string(100 + i), std::string(1000 + i * 10, 'x'));
  ui.model().scanSession().scan(false);
  ASSERT_TRUE(ui.waitForScan());
  open(many);
  list()->forceActiveFocus();
  struct Step {
    Qt::Key key;
    int row;  // -1: somewhere past the first page
  };
  const Step steps[] = {{Qt::Key_End, 59}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}, {Qt::Key_PageUp, 0}};
  for (const Step& step : steps) {
    ui.key(step.key);
    if (step.row >= 0) {
      EXPECT_EQ(currentRow(), step.row) << step.key;
    } else {
      EXPECT_GT(currentRow(), 3) << step.key;
    }
  }
  // Tab leaves the list at once: no row's button is a stop of its own.
  ui.model().navigation().back();
  ui.settle();
  list()->forceActiveFocus();
  ui.key(Qt::Key_Tab);
  QQuickItem* focus = ui.window().activeFocusItem();
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(list()->isAncestorOf(focus)) << focus->objectName().toStdString();
  // Right opens the current folder row, as its "›" does.
  list()->forceActiveFocus();
  ui.key(Qt::Key_Home);
  const std::string first = ui.model().navigation().current()->children().front().path();
  ui.key(Qt::Key_Right);
  EXPECT_EQ(ui.model().trail().back().path(), first);
  // Back: the folder left is the current row.
  ui.key(Qt::Key_Escape);
  ui.settle();
  EXPECT_EQ(currentRow(), 0);
  EXPECT_TRUE(list()->hasActiveFocus());

  // The other pages' lists: one stop, the same keys, Return is the row's button.
  const OperationRecord older =
      OperationRecord::make(OperationRecord::Kind::trash, many + "/a", "/tmp/t/a", 1, std::nullopt);
  const OperationRecord newer =
      OperationRecord::make(OperationRecord::Kind::move, many + "/b", "/tmp/t/b", 1, std::nullopt);
  ModelAccess::setOperations(ui.model(), {newer, older});
  ui.click(ui.item(QStringLiteral("sidebarPage_undo")));
  ui.settle();
  QQuickItem* records = ui.item(QStringLiteral("operationList"))->property("list").value<QQuickItem*>();
  ASSERT_NE(records, nullptr);
  for (int press = 0; press < 12 && !records->hasActiveFocus(); ++press) {
    ui.key(Qt::Key_Tab);
    ASSERT_NE(ui.window().activeFocusItem()->objectName(), QStringLiteral("restoreButton"));
  }
  ASSERT_TRUE(records->hasActiveFocus());
  ui.key(Qt::Key_End);
  ui.key(Qt::Key_Return);
  ASSERT_TRUE(ui.model().undoPending().has_value());
  EXPECT_EQ(ui.model().undoPending()->id, older.id);
  ui.key(Qt::Key_Escape);
  ModelAccess::setOperations(ui.model(), {});
}

TEST_F(MapKeysTest, TheInWindowMenusOpenFromTheKeyboardAndAfterEscape) {
  QQuickItem* bar = ui.item(QStringLiteral("menuBar"));
  ASSERT_NE(bar, nullptr);
  QObject* cut = ui.find(QStringLiteral("cutActionItem"));
  QObject* back = ui.find(QStringLiteral("backActionItem"));
  ASSERT_TRUE(cut && back);
  auto open = [](QObject* item) { return item && qobject_cast<QQuickItem*>(item)->isVisible(); };

  ui.key(Qt::Key_F10);
  ui.settle(100);
  EXPECT_TRUE(open(ui.find(QStringLiteral("checkForUpdatesActionItem")))) << "F10 opens the first menu";
  ui.key(Qt::Key_Escape);
  ui.settle(100);
  EXPECT_FALSE(open(ui.find(QStringLiteral("checkForUpdatesActionItem"))));

  // Alt alone opens it too.
  ui.key(Qt::Key_Alt);
  ui.settle(100);
  EXPECT_TRUE(open(ui.find(QStringLiteral("checkForUpdatesActionItem"))));
  ui.key(Qt::Key_Escape);
  ui.settle(100);

  // One menu closed with Escape, then another clicked: it opens, each time,
  // also when the first was opened from the keyboard.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      ui.key(Qt::Key_F10);
      ui.settle(100);
      ui.key(Qt::Key_Right);
    } else {
      ui.click(menuBarItem(bar, QStringLiteral("Edit")));
    }
    ui.settle(100);
    ASSERT_TRUE(open(cut));
    ui.key(Qt::Key_Escape);
    ui.settle(100);
    ASSERT_FALSE(open(cut));
    ui.click(menuBarItem(bar, QStringLiteral("Storage")));
    ui.settle(100);
    EXPECT_TRUE(open(back));
    ui.key(Qt::Key_Escape);
    ui.settle(100);
  }
}

}  // namespace
}  // namespace volmira::testing

namespace volmira::testing {
namespace {

// The window's treemap as a picture, light and dark: shaded (not flat), its top-level blocks in distinct
// colours, and darker as a whole in dark mode. VOLMIRA_TREEMAP_SCREENSHOTS=folder keeps the pictures.
TEST(TreemapScreenshot, IsShadedAndTakesTheDarkPaletteInDarkMode) {
  double means[2] = {0, 0};
  for (int dark = 0; dark < 2; ++dark) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ScopedEnv appearance("VOLMIRA_APPEARANCE", dark ? "dark" : "light");
    UiFixture ui;
    const std::string library = ui.fixture.library();
    writeFile(library + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(library + "/Caches/com.example.Tool/index.db", std::string(9000, 'i'));
    writeFile(library + "/Caches/com.example.Other/data.bin", std::string(20000, 'd'));
    writeFile(library + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
    ui.window().resize(1440, 900 + ui.window().minimumHeight() - 600);
    ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
    QQuickItem* map = ui.item(QStringLiteral("treemap"));
    ASSERT_TRUE(ui.waitUntil([&] { return map->property("ready").toBool(); }, 5000));
    ui.settle(150);
    const QImage shot = ui.window().grabWindow();
    if (const QByteArray folder = qgetenv("VOLMIRA_TREEMAP_SCREENSHOTS"); !folder.isEmpty())
      shot.save(QString::fromLocal8Bit(folder) + (dark ? "/treemap-window-dark.png" : "/treemap-window-light.png"));
    const QRect area = map->mapRectToScene(QRectF(0, 0, map->width(), map->height())).toAlignedRect();
    ASSERT_GT(area.width(), 400);
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = area.top() + 2; y < area.bottom() - 2; y += 3)
      for (int x = area.left() + 2; x < area.right() - 2; x += 3) {
        const double v = shot.pixelColor(x, y).valueF();
        sum += v;
        squares += v * v;
        ++count;
      }
    means[dark] = sum / count;
    EXPECT_GT(std::sqrt(squares / count - means[dark] * means[dark]), 0.05) << "a flat map";
    std::set<QRgb> tops;
    int topCount = map->property("topCount").toInt();
    for (int number = 0; number < topCount; ++number) {
      int index = -1;
      QMetaObject::invokeMethod(map, "topBlock", Q_RETURN_ARG(int, index), Q_ARG(int, number));
      ui::TreemapBlockValue block;
      QMetaObject::invokeMethod(map, "block", Q_RETURN_ARG(volmira::ui::TreemapBlockValue, block), Q_ARG(int, index));
      tops.insert(block.color.rgb());
    }
    EXPECT_EQ(static_cast<int>(tops.size()), topCount);
  }
  EXPECT_LT(means[1], means[0] - 0.1) << "dark mode keeps the light tints";
}

// The bar's colours in the light appearance (Theme.mapColors).
const char* const kBarColors[] = {"#007AFF", "#59ADC4", "#5856D6", "#FF9500",
                                  "#AF52DE", "#28CD41", "#FF2D55", "#55BEF0"};

// Every row that has a block in the map carries its colour, in both styles and below the root.
TEST_F(MapKeysTest, RowsCarryTheColourOfTheirBlockInBothStyles) {
  struct Case {
    const char* style;
    bool root;
  };
  const Case cases[] = {{"bar", true}, {"treemap", true}, {"bar", false}, {"treemap", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << (c.root ? " at the root" : " in Caches"));
    while (!ui.model().atRoot()) ui.model().navigation().back();
    if (!c.root) open(ui.fixture.library() + "/Caches");
    ui.click(ui.item(QStringLiteral("mapStyle_") + QString::fromLatin1(c.style)));
    if (std::string(c.style) == "treemap") {
      ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
    }
    ui.settle();
    const int keyed = ui.item(QStringLiteral("storageMap"))->property("keyedCount").toInt();
    ASSERT_GT(keyed, 0);
    const EntryList children(ui.model().navigation().current()->children().begin(),
                             ui.model().navigation().current()->children().end());
    for (size_t i = 0; i < children.size(); ++i) {
      QQuickItem* row =
          ui.rowNamed(QString::fromUtf8(children[i].name().data(), static_cast<qsizetype>(children[i].name().size())));
      ASSERT_NE(row, nullptr);
      const QColor chip = row->property("chipColor").value<QColor>();
      if (static_cast<int>(i) < keyed) {
        const QColor expected = std::string(c.style) == "treemap" ? block(topBlock(static_cast<int>(i))).color
                                                                  : QColor(QLatin1String(kBarColors[i % 8]));
        EXPECT_EQ(chip, expected) << i;
      } else {
        EXPECT_EQ(chip.alpha(), 0) << i;
      }
    }
  }
}

// At the smallest window the header and the whole map show on first view, above the rows.
TEST_F(MapKeysTest, TheMapIsWholeOnFirstViewInTheSmallestWindow) {
  QQuickWindow& window = ui.window();
  window.resize(940, 600 + window.minimumHeight() - 600);
  ui.settle(150);
  for (const char* style : {"bar", "treemap"}) {
    for (bool root : {true, false}) {
      SCOPED_TRACE(::testing::Message() << style << (root ? " at the root" : " in Caches"));
      while (!ui.model().atRoot()) ui.model().navigation().back();
      if (!root) open(ui.fixture.library() + "/Caches");
      ui.click(ui.item(QStringLiteral("mapStyle_") + QString::fromLatin1(style)));
      ui.waitUntil([&] { return std::string(style) == "bar" || treemapReady(); }, 5000);
      ui.settle(100);
      const QRectF page = sceneRectOf(ui.item(QStringLiteral("pageArea")));
      const QRectF title = sceneRectOf(ui.item(QStringLiteral("browseTitle")));
      const QRectF map = sceneRectOf(ui.item(QStringLiteral("storageMap")));
      const QRectF card = sceneRectOf(ui.item(QStringLiteral("entryListCard")));
      EXPECT_GE(title.top(), page.top());
      EXPECT_TRUE(page.contains(map)) << "the map is cut";
      EXPECT_LE(map.bottom(), card.top()) << "the rows cover the map";
      EXPECT_GE(card.height(), 46) << "a row still shows";
    }
  }
}

// The smaller promises: what the preview leaves out, tooltips that go, aligned rows,
// History labels that are not cut, and a way back from Scan Coverage.
TEST_F(MapKeysTest, TheSmallerPromisesHold) {
  const std::string tool = ui.fixture.library() + "/Caches/com.example.Tool";
  writeFile(tool + "/nested/inner.db", std::string(3000, 'n'));
  ui.model().scanSession().scan(false);
  ASSERT_TRUE(ui.waitForScan());

  // A movable item and a protected one (under /Library): the total is the movable one's, and the other is named.
  open(ui.fixture.library() + "/Caches");
  const Entry movable = ui.entryAt(tool);
  ui.model().setCheckedMap(
      {{movable.path(), movable}, {"/Library/Caches/x", Entry("/Library/Caches/x", "x", 5000, false, {}, false)}});
  ui.model().setShowCleanupPreview(true);
  ui.settle(150);
  EXPECT_EQ(ui.find(QStringLiteral("previewTotal"))->property("text").toString(),
            QStringLiteral("Up to ") + ui::sizeTextOf(movable.bytes()) + QStringLiteral(" selected"));
  QObject* leftOut = ui.find(QStringLiteral("previewLeftOut"));
  ASSERT_NE(leftOut, nullptr);
  EXPECT_TRUE(qobject_cast<QQuickItem*>(leftOut)->isVisible());
  EXPECT_EQ(leftOut->property("text").toString(), QStringLiteral("Not counted, protected: x"));
  ui.model().setShowCleanupPreview(false);
  ui.model().navigation().clearSelection();
  ui.settle();

  // File and folder rows put their sizes at the same place.
  open(tool);
  QQuickItem* file = ui.rowNamed(QStringLiteral("cache.db"));
  QQuickItem* folder = ui.rowNamed(QStringLiteral("nested"));
  ASSERT_TRUE(file && folder);
  EXPECT_EQ(sceneRectOf(file->findChild<QQuickItem*>(QStringLiteral("rowSize"))).right(),
            sceneRectOf(folder->findChild<QQuickItem*>(QStringLiteral("rowSize"))).right());

  // A tick box's tooltip goes once it is used.
  QQuickItem* box = file->findChild<QQuickItem*>(QStringLiteral("rowCheckbox"));
  const QPoint center = box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint();
  QTest::mouseMove(&ui.window(), center);
  ui.settle(50);
  // (The tooltip shows while hovered and not yet used.)
  ASSERT_TRUE(box->property("hovered").toBool());
  EXPECT_FALSE(box->property("used").toBool());
  ui.click(box);
  EXPECT_TRUE(box->property("hovered").toBool());
  EXPECT_TRUE(box->property("used").toBool()) << "the tooltip would stay after ticking";

  // Twelve snapshots on one day: every label is whole, on two lines where needed.
  std::vector<StorageSnapshot> snapshots;
  for (int i = 0; i < 12; ++i) {
    StorageSnapshot s;
    s.id = Uuid::random();
    s.date = 788918400 + i * 60;
    s.week = s.date;
    s.categoryPaths = {"/a"};
    s.sizes = {{"/a", 1000 * (i + 1)}};
    s.names = {{"/a", "A"}};
    snapshots.push_back(s);
  }
  ui.model().setSnapshots(snapshots);
  QQuickWindow& window = ui.window();
  window.resize(940, 600 + window.minimumHeight() - 600);
  ui.click(ui.item(QStringLiteral("sidebarPage_history")));
  ui.settle(200);
  std::vector<QQuickItem*> labels;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("snapshotBarLabel")) labels.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  collect(window.contentItem());
  ASSERT_EQ(labels.size(), 12u);
  for (QQuickItem* label : labels)
    EXPECT_FALSE(label->property("truncated").toBool()) << label->property("text").toString().toStdString();

  // Scan Coverage, reached from the Browse page, has a way back.
  ui.model().setPage(LensPage::coverage);
  ui.settle();
  ui.click(ui.item(QStringLiteral("coverageBackButton")));
  EXPECT_EQ(ui.model().page(), LensPage::browse);
}

}  // namespace
}  // namespace volmira::testing
