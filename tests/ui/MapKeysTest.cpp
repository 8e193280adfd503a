// The treemap and the rows keyed to it, and the keyboard across the window:
// menu shortcuts, list keys, the folder left after Back, the in-window menus.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "UiFixture.h"
#include "model/ModelAccess.h"
#include "store/PreferenceKeys.h"
#include "ui/EntryValue.h"

namespace volmira::testing {
namespace {

bool shown(QQuickItem* item) { return item && item->isVisible(); }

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
    ui.model().navigateTo(ui.entryAt(path));
    ui.settle();
  }
  QQuickItem* treemap() { return ui.item(QStringLiteral("treemap")); }
  bool treemapReady() { return treemap() && treemap()->property("ready").toBool(); }
  QVariantMap block(int index) {
    QVariantMap found;
    QMetaObject::invokeMethod(treemap(), "block", Q_RETURN_ARG(QVariantMap, found), Q_ARG(int, index));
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

// The two-way choice, remembered; blocks nested, coloured like their rows; click, hover and keys.
TEST_F(MapKeysTest, TheTreemapNestsTheFolderAndOpensWhatIsClickedOrChosenWithKeys) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  ASSERT_FALSE(shown(treemap())) << "the bar is the first choice";
  ui.click(ui.item(QStringLiteral("mapStyle_treemap")));
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  EXPECT_EQ(ui.fixture.preferences->text(kStorageMapStyleKey), std::optional<std::string>("treemap"));
  EXPECT_FALSE(shown(ui.item(QStringLiteral("storageBar"))));
  ASSERT_EQ(treemap()->property("topCount").toInt(), 3);

  // Each row with a block carries the block's colour; the blocks nest their files.
  const QVariantList colors = treemap()->property("colors").toList();
  for (int number = 0; number < 3; ++number) {
    const QVariantMap top = block(topBlock(number));
    QQuickItem* row = ui.rowNamed(top.value("name").toString());
    ASSERT_NE(row, nullptr) << number;
    EXPECT_EQ(row->property("chipColor").value<QColor>(), colors[number].value<QColor>()) << number;
  }
  bool nested = false;
  for (int i = 0; i < treemap()->property("blockCount").toInt(); ++i)
    nested = nested || block(i).value("depth").toInt() == 1;
  EXPECT_TRUE(nested) << "the files inside each folder are drawn inside its block";

  // Hover names the block with its size and share of the folder.
  const QVariantMap tool = block(topBlock(0));
  ASSERT_EQ(tool.value("name").toString(), QStringLiteral("com.example.Tool"));
  QTest::mouseMove(
      &ui.window(),
      treemap()->mapToScene(QPointF(tool.value("x").toDouble() + 3, tool.value("y").toDouble() + 3)).toPoint());
  ui.settle(50);
  const QString hovered = ui.find(QStringLiteral("storagePointed"))->property("text").toString();
  EXPECT_TRUE(hovered.startsWith(QStringLiteral("com.example.Tool · ")) && hovered.endsWith(QStringLiteral(" %")))
      << hovered.toStdString();

  // A click on a folder's block opens it; in there, a click on a file's block selects the file.
  clickAt(treemap(), QPointF(tool.value("x").toDouble() + 3, tool.value("y").toDouble() + 3));
  ASSERT_EQ(ui.model().trail().back().path(), caches + "/com.example.Tool");
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  const QVariantMap file = block(topBlock(1));
  clickAt(treemap(), QPointF(file.value("x").toDouble() + file.value("width").toDouble() / 2,
                             file.value("y").toDouble() + file.value("height").toDouble() / 2));
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_EQ(ui.model().checked().begin()->first, caches + "/com.example.Tool/index.db");

  // Keys: the map is one stop, arrows move between top-level blocks, Return opens.
  ui.model().back();
  ui.settle();
  ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
  QQuickItem* view = ui.item(QStringLiteral("treemapView"));
  view->forceActiveFocus();
  ui.key(Qt::Key_Right);
  QObject* pointed = ui.find(QStringLiteral("storagePointed"));
  EXPECT_TRUE(pointed->property("text").toString().startsWith(QStringLiteral("com.example.Other · ")))
      << pointed->property("text").toString().toStdString();
  ui.key(Qt::Key_Return);
  EXPECT_EQ(ui.model().trail().back().path(), caches + "/com.example.Other");

  // Bar again: the bar and its rows' colours come back, and the choice is kept.
  ui.click(ui.item(QStringLiteral("mapStyle_bar")));
  EXPECT_TRUE(shown(ui.item(QStringLiteral("storageBar"))));
  EXPECT_EQ(ui.fixture.preferences->text(kStorageMapStyleKey), std::optional<std::string>("bar"));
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
  ui.model().clearSelection();
  ui.settle();

  // At the root nothing is changeable: Select All ticks nothing.
  ui.model().back();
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
  ui.model().scan(false);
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
  ui.model().back();
  ui.settle();
  list()->forceActiveFocus();
  ui.key(Qt::Key_Tab);
  QQuickItem* focus = ui.window().activeFocusItem();
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(list()->isAncestorOf(focus)) << focus->objectName().toStdString();
  // Right opens the current folder row, as its "›" does.
  list()->forceActiveFocus();
  ui.key(Qt::Key_Home);
  const std::string first = ui.model().current()->children().front().path();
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

QRectF sceneRectOf(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Every row that has a block in the map carries its colour, in both styles and below the root.
TEST_F(MapKeysTest, RowsCarryTheColourOfTheirBlockInBothStyles) {
  struct Case {
    const char* style;
    bool root;
  };
  const Case cases[] = {{"bar", true}, {"treemap", true}, {"bar", false}, {"treemap", false}};
  const QVariantList colors = ui.item(QStringLiteral("treemap"))->property("colors").toList();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << (c.root ? " at the root" : " in Caches"));
    while (!ui.model().atRoot()) ui.model().back();
    if (!c.root) open(ui.fixture.library() + "/Caches");
    ui.click(ui.item(QStringLiteral("mapStyle_") + QString::fromLatin1(c.style)));
    if (std::string(c.style) == "treemap") {
      ASSERT_TRUE(ui.waitUntil([&] { return treemapReady(); }, 5000));
    }
    ui.settle();
    const int keyed = ui.item(QStringLiteral("storageMap"))->property("keyedCount").toInt();
    ASSERT_GT(keyed, 0);
    const EntryList children(ui.model().current()->children().begin(), ui.model().current()->children().end());
    for (size_t i = 0; i < children.size(); ++i) {
      QQuickItem* row =
          ui.rowNamed(QString::fromUtf8(children[i].name().data(), static_cast<qsizetype>(children[i].name().size())));
      ASSERT_NE(row, nullptr);
      const QColor chip = row->property("chipColor").value<QColor>();
      if (static_cast<int>(i) < keyed) {
        EXPECT_EQ(chip, colors[static_cast<qsizetype>(i % 8)].value<QColor>()) << i;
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
      while (!ui.model().atRoot()) ui.model().back();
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
  ui.model().scan(false);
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
  ui.model().clearSelection();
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
