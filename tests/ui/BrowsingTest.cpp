// The window as people use it: the map at every level, rows with their share,
// a layout that holds at every size, the keyboard, the choosers, History
// labels, refusals that say why, and names for screen readers.
#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "UiFixture.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "scan/SizeText.h"
#include "scan/sharing/Freeable.h"
#include "ui/EntryValue.h"
#include "ui/ModelBridge.h"

namespace volmira::testing {
namespace {

// A missing object reads as "<missing>", so a failed lookup shows up in the comparison's message
// instead of ending in a null dereference.
QString text(QObject* object) { return object ? object->property("text").toString() : QStringLiteral("<missing>"); }
// isVisible() is the effective state: an item inside a hidden parent counts as hidden. A null item
// counts as not shown, so EXPECT_FALSE(shown(...)) also holds for an item that was not found.
bool shown(QQuickItem* item) { return item && item->isVisible(); }

// Scene coordinates let items with different parents be compared with one another and with the
// window.
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Every item under `root` (depth first, in tree order) for which `keep` holds.
void collect(QQuickItem* root, const std::function<bool(QQuickItem*)>& keep, std::vector<QQuickItem*>& found) {
  // A null root adds nothing. `found` is appended to and not cleared, so one vector can gather the
  // matches of several calls.
  if (!root) return;
  if (keep(root)) found.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, keep, found);
}

// Compares objectName exactly and returns hidden items too; a caller that wants what is on screen
// has to filter, as blocks() does.
std::vector<QQuickItem*> named(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> found;
  collect(
      root, [&](QQuickItem* item) { return item->objectName() == name; }, found);
  return found;
}

// The share a row is expected to show. Below 1 percent it is "< 1 %", otherwise a whole number
// capped at 100: 9000 of 49000 is 18.37 and gives "18 %". `total` must not be zero.
QString shareText(double bytes, double total) {
  const double percent = bytes * 100 / total;
  if (percent < 1) return QStringLiteral("< 1 %");
  return QString::number(std::min(100L, std::lround(percent))) + QStringLiteral(" %");
}

// GoogleTest makes a new fixture object for each test, so each one begins with a new UiFixture,
// the files below and a finished scan.
class BrowsingTest : public ::testing::Test {
 protected:
  // Writes the files before the window opens, so that the scan awaited at the end finds them. The
  // sizes lie far apart to settle the order by size: Tool's caches hold 49000 bytes against 20000
  // for Other, and cache.db outweighs index.db.
  void SetUp() override {
    const std::string library = ui.fixture.library();
    writeFile(library + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    writeFile(library + "/Caches/com.example.Tool/index.db", std::string(9000, 'i'));
    writeFile(library + "/Caches/com.example.Other/data.bin", std::string(20000, 'd'));
    writeFile(library + "/Logs/Tool/tool.log", std::string(12000, 'l'));
    writeFile(library + "/Application Support/Tool/state.json", std::string(5000, 's'));
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
  }

  // Navigates through the model instead of by clicks, then settles so that a test can look up the
  // new folder's items right away.
  void open(const std::string& path) {
    ui.model().navigation().navigateTo(ui.entryAt(path));
    ui.settle();
  }
  void resize(int width, int height) {
    QQuickWindow& window = ui.window();
    // What the window's minimum height has beyond 600 is added on top of the requested height.
    // With a minimum of 630, `menu` is 30 and a request for 760 makes the window 790 high.
    const int menu = window.minimumHeight() - 600;
    window.resize(width, height + menu);
    ui.settle(120);
  }
  QQuickItem* map() { return ui.item(QStringLiteral("storageMap")); }
  std::vector<QQuickItem*> blocks() {
    std::vector<QQuickItem*> found = named(map(), QStringLiteral("storageBlock"));
    // Items that are not shown stay in the item tree, so they have to be dropped before segments
    // are counted or indexed.
    std::erase_if(found, [](QQuickItem* block) { return !block->isVisible(); });
    return found;
  }

  UiFixture ui;
};

// Runs three stages in one window: clicks on segments, the keyboard, then a made-up folder with
// 5000 children. `segments` is fetched again after a change of folder, because the old pointers
// stand for the folder shown before.
TEST_F(BrowsingTest, TheMapOfASubfolderHasSegmentsThatOpenFoldersAndSelectFiles) {
  const std::string caches = ui.fixture.library() + "/Caches";
  open(caches);
  ASSERT_TRUE(shown(map()));
  EXPECT_FALSE(map()->property("legend").toBool());
  std::vector<QQuickItem*> segments = blocks();
  ASSERT_EQ(segments.size(), 2u);
  // Largest first, each at least a few pixels, widths in proportion.
  const Entry tool = ui.entryAt(caches + "/com.example.Tool");
  const Entry other = ui.entryAt(caches + "/com.example.Other");
  EXPECT_GE(segments[1]->width(), 4);
  // The expected ratio comes from the scanned entries, not from the lengths written in SetUp
  // (49000 to 20000, or 2.45), since the map draws the sizes the scan reports.
  EXPECT_NEAR(segments[0]->width() / segments[1]->width(),
              static_cast<double>(tool.bytes()) / static_cast<double>(other.bytes()), 0.05);
  // A folder segment opens the folder.
  ui.click(segments[0]);
  // Root, Caches and com.example.Tool: the click went exactly one level down.
  ASSERT_EQ(ui.model().trail().size(), 3u);
  EXPECT_EQ(ui.model().trail().back().path(), tool.path());
  // The new folder has its own map; a file segment selects the file.
  segments = blocks();
  ASSERT_EQ(segments.size(), 2u);
  // The second segment is the smaller file, index.db.
  ui.click(segments[1]);
  // Still three, because selecting a file must not navigate.
  EXPECT_EQ(ui.model().trail().size(), 3u);
  ASSERT_EQ(ui.model().checked().size(), 1u);
  EXPECT_TRUE(ui.model().checked().count(tool.path() + "/index.db"));

  // Keyboard: the bar takes focus, arrows move, Return opens.
  open(caches);
  QQuickItem* bar = ui.item(QStringLiteral("storageBar"));
  ASSERT_NE(bar, nullptr);
  bar->forceActiveFocus();
  // Right moves from the first segment to the second, so Return opens com.example.Other, the
  // smaller of the two folders.
  ui.key(Qt::Key_Right);
  ui.key(Qt::Key_Return);
  EXPECT_EQ(ui.model().trail().back().path(), other.path());

  // A folder of many children: at most eight segments, the small rest as "Other".
  std::vector<Entry> children;
  // Three children of 4,000,000 bytes and 4,997 of 1,000 make 16,997,000 in all. One small child
  // is under 0.006 percent of that, far too narrow to draw, yet together they are about 29
  // percent, which the remainder has to stand for.
  for (int i = 0; i < 5000; ++i)
    children.emplace_back("/big/item" + std::to_string(i), "item" + std::to_string(i), i < 3 ? 4000000 : 1000, true,
                          std::vector<Entry>{}, false);
  // The folder is put straight into the trail under the real root, so no such files need to exist
  // on disk. Its size is spelled out as the sum of its children, in step with the loop above.
  ui.model().setTrail(
      {ui.model().trail().front(), Entry("/big", "big", 3 * 4000000 + 4997 * 1000, true, std::move(children), false)});
  ui.settle();
  segments = blocks();
  // The three large children; the remainder has an object name of its own and is not counted here.
  EXPECT_EQ(segments.size(), 3u);
  for (QQuickItem* segment : segments) EXPECT_GE(segment->width(), 4);
  EXPECT_TRUE(shown(named(map(), QStringLiteral("storageRemainder")).front()));
}

TEST_F(BrowsingTest, RowsShowASizeBarAndTheirShareOfTheFolder) {
  const std::string folder = ui.fixture.library() + "/Caches/com.example.Tool";
  open(folder);
  // A reference into the trail, not a copy, so nothing in the loop may navigate.
  const Entry& current = ui.model().trail().back();
  for (const char* name : {"cache.db", "index.db"}) {
    SCOPED_TRACE(name);
    QQuickItem* row = ui.rowNamed(QString::fromLatin1(name));
    ASSERT_NE(row, nullptr);
    const Entry entry = ui.entryAt(folder + "/" + name);
    auto* share = row->findChild<QQuickItem*>(QStringLiteral("rowShare"));
    auto* bar = row->findChild<QQuickItem*>(QStringLiteral("rowSizeBar"));
    auto* fill = row->findChild<QQuickItem*>(QStringLiteral("rowSizeBarFill"));
    ASSERT_TRUE(shown(share));
    ASSERT_TRUE(shown(bar));
    EXPECT_EQ(text(share), shareText(static_cast<double>(entry.bytes()), static_cast<double>(current.bytes())));
    // Compares fractions instead of pixels, so the check does not depend on how wide the column
    // is. By the lengths written in SetUp, cache.db would fill about 0.82 of its bar and index.db
    // about 0.18.
    EXPECT_NEAR(fill->width() / bar->width(), static_cast<double>(entry.bytes()) / static_cast<double>(current.bytes()),
                0.02);
  }
  // Search results come from everywhere: no share.
  ui.model().setQuery(QStringLiteral("cache"));
  // Results arrive some time after the query is set. Without the wait, the lookup below could find
  // the cache.db row of the folder that was open before.
  ASSERT_TRUE(ui.waitUntil([&] { return !ui.model().searchResults().empty(); }));
  ui.settle();
  QQuickItem* row = ui.rowNamed(QStringLiteral("cache.db"));
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(shown(row->findChild<QQuickItem*>(QStringLiteral("rowShare"))));
}

TEST_F(BrowsingTest, RowsAndTheInspectorSayWhatAnItemFreesWhereItSharesBlocks) {
  // A folder as the sharing check reports it on a file system with clones: a
  // clone pair (proven nothing, likely one copy), one plain file; of the
  // pair's second the check could read nothing.
  const Entry a("/shared/a", "a", 8 << 20, false, {}, false);
  const Entry b("/shared/b", "b", 8 << 20, false, {}, false);
  const Entry plain("/shared/plain", "plain", 4 << 20, false, {}, false);
  // 8 + 8 + 4 MiB for the files and 4096 bytes on top, so the folder is larger than its children
  // alone.
  const Entry folder("/shared", "shared", (20 << 20) + 4096, true, {a, b, plain}, false);
  const Entry root = ui.model().trail().front();
  // The made-up folder becomes the root's only child while the root keeps its size, and the trail
  // then leads through this new tree, the same one the figures are made for.
  const Entry tree = root.withChildren({folder}, root.bytes());
  ui.model().setTrail({tree, folder});
  // One copy of the pair (8 MiB), the plain file (4 MiB) and the extra 4096 bytes.
  const int64_t folderLikely = (12 << 20) + 4096;
  // Figures go by key(), so the entries listed here are the ones the tree was built from. `plain`
  // is left out on purpose: an item without a figure of its own must show no note in its row.
  ui.model().setFreeable(std::make_shared<const FreeableFigures>(
      tree,
      std::vector<std::pair<const void*, Freeable>>{{a.key(), Freeable{0, 0, 0, 0}},
                                                    {b.key(), Freeable{0, 0, 8 << 20, 0}},
                                                    {folder.key(), Freeable{(4 << 20) + 4096, folderLikely, 0, 0}}},
      false));
  ui.settle();
  // An empty expected text means that the note must be hidden. The zero figure for "a" still has
  // to be shown, because nothing proven is different from nothing known, which is the case of "b".
  for (const auto& [name, expected] :
       {std::pair{"a", QStringLiteral("Frees at least Zero KB")},
        std::pair{"b", QStringLiteral("Frees an unknown amount")}, std::pair{"plain", QString()}}) {
    SCOPED_TRACE(name);
    QQuickItem* row = ui.rowNamed(QString::fromLatin1(name));
    ASSERT_NE(row, nullptr);
    auto* freed = row->findChild<QQuickItem*>(QStringLiteral("rowFreed"));
    EXPECT_EQ(shown(freed), !expected.isEmpty());
    if (!expected.isEmpty()) {
      EXPECT_EQ(text(freed), expected);
    }
  }
  ui.model().navigation().select(folder);
  ui.model().setShowInspector(true);
  ui.settle();
  // Inspector lines carry their figure in the `value` property, so text() does not serve here; a
  // missing line gives "<missing>".
  auto value = [&](const char* name) {
    QQuickItem* item = ui.item(QString::fromLatin1(name));
    return item ? item->property("value").toString() : QStringLiteral("<missing>");
  };
  EXPECT_EQ(value("inspectorFreed"), ui::sizeTextOf((4 << 20) + 4096));
  EXPECT_EQ(value("inspectorLikely"), ui::sizeTextOf(folderLikely));
  // One copy of the pair: the folder's 20 MiB + 4096 less the 12 MiB + 4096 that are likely to
  // come free.
  EXPECT_EQ(value("inspectorShared"), ui::sizeTextOf(8 << 20));
  ui.model().setShowInspector(false);
}

TEST_F(BrowsingTest, RowsAndTheInspectorSayWhatIsInICloudAndWhatIsPurgeable) {
  // Builds a file entry through EntryFields, which can carry the purgeable mark and the length of
  // a file whose content is not on the disk.
  auto file = [](const char* name, int64_t bytes, bool purgeable, std::optional<int64_t> cloud) {
    EntryFields fields;
    fields.path = std::string("/marked/") + name;
    fields.name = name;
    fields.bytes = bytes;
    fields.purgeable = purgeable;
    fields.datalessLength = cloud;
    return Entry(std::move(fields));
  };
  // No bytes on disk but a length of 3,000,000, so a row that mixed up the two sizes would fail
  // the size check below.
  const Entry cloud = file("report.pdf", 0, false, 3'000'000);
  const Entry purgeable = file("cache.bin", 2 << 20, true, std::nullopt);
  const Entry plain = file("plain.txt", 4096, false, std::nullopt);
  // 2 MiB for cache.bin, 4096 for plain.txt and 4096 more; report.pdf adds nothing, as it takes no
  // space here.
  const Entry folder = Entry("/marked", "marked", (2 << 20) + 8192, true, {purgeable, plain, cloud}, false);
  ui.model().setTrail({ui.model().trail().front(), folder});
  ui.settle();
  const QString inCloud =
      QStringLiteral("In iCloud, not on this Mac \u00b7 ") + QString::fromStdString(sizeText(3'000'000));
  const QString mayGo = QStringLiteral("Purgeable: macOS may remove it when space is needed");
  // Refers to the entries above instead of copying them; they live until the test ends.
  struct Case {
    const Entry& entry;
    QString note;
  };
  // A file in iCloud, a purgeable one and a plain one; the plain one expects an empty note, which
  // stands for a hidden item.
  for (const Case& c : {Case{cloud, inCloud}, Case{purgeable, mayGo}, Case{plain, QString()}}) {
    const QString name = QString::fromUtf8(c.entry.name().data(), static_cast<qsizetype>(c.entry.name().size()));
    const QString& expected = c.note;
    SCOPED_TRACE(name.toStdString());
    QQuickItem* row = ui.rowNamed(name);
    ASSERT_NE(row, nullptr);
    auto* note = row->findChild<QQuickItem*>(QStringLiteral("rowStorageNote"));
    EXPECT_EQ(shown(note), !expected.isEmpty());
    if (!expected.isEmpty()) {
      EXPECT_EQ(text(note), expected);
    }
    // The size column keeps what the disk holds.
    EXPECT_EQ(text(row->findChild<QQuickItem*>(QStringLiteral("rowSize"))),
              QString::fromStdString(sizeText(c.entry.bytes())));
  }
  ui.model().setShowInspector(true);
  // Selects the two marked files in turn, so that the second round also proves that the first
  // file's lines go away again.
  ui.model().navigation().select(cloud);
  ui.settle();
  EXPECT_TRUE(shown(ui.item(QStringLiteral("inspectorInCloud"))));
  EXPECT_EQ(text(ui.item(QStringLiteral("inspectorInCloud"))), QStringLiteral("In iCloud, not on this Mac"));
  // The row puts the length in iCloud into its note, while the inspector has a separate line for
  // it.
  EXPECT_EQ(ui.item(QStringLiteral("inspectorCloudSize"))->property("value").toString(),
            QString::fromStdString(sizeText(3'000'000)));
  EXPECT_FALSE(shown(ui.item(QStringLiteral("inspectorPurgeable"))));
  ui.model().navigation().select(purgeable);
  ui.settle();
  EXPECT_FALSE(shown(ui.item(QStringLiteral("inspectorInCloud"))));
  EXPECT_TRUE(shown(ui.item(QStringLiteral("inspectorPurgeable"))));
  EXPECT_EQ(text(ui.item(QStringLiteral("inspectorPurgeable"))), mayGo);
  ui.model().setShowInspector(false);
}

// At the ideal and the minimum size, at the root and in a folder, with Details open:
// nothing overlaps, the list shows five rows, the selection bar is below the list.
TEST_F(BrowsingTest, TheLayoutHoldsAtEverySizeWithDetailsOpen) {
  struct Case {
    int width, height;
    bool atRoot;
  };
  const std::vector<Case> cases = {{1120, 760, true}, {1120, 760, false}, {940, 600, true}, {940, 600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.atRoot ? " root" : " folder"));
    // Cases alternate between root and folder, so one step back is enough to start at the root
    // again.
    ui.model().navigation().back();
    if (!c.atRoot) open(ui.fixture.library() + "/Caches");
    resize(c.width, c.height);
    ui.model().navigation().clearSelection();
    // A ticked item brings up the selection bar and the open inspector takes its own room, so the
    // list is measured at its tightest.
    ui.model().navigation().setChecked(ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool"), true);
    ui.model().setShowInspector(true);
    ui.settle(150);

    QQuickItem* list = ui.item(QStringLiteral("entryList"));
    QQuickItem* inspector = ui.item(QStringLiteral("fileInspector"));
    QQuickItem* bar = ui.item(QStringLiteral("selectionBar"));
    ASSERT_TRUE(shown(list));
    ASSERT_TRUE(shown(inspector));
    ASSERT_TRUE(shown(bar));
    // Five rows of 46 pixels make 230. A list's height is that of its visible part, not of its
    // content, so this measures what a user sees.
    EXPECT_GE(list->height(), 5 * 46) << "fewer than five rows fit";
    const std::vector<const char*> parts = {"sidebar",       "browseHeader", "entryListCard",
                                            "fileInspector", "selectionBar", "statusLine"};
    const QRectF window(0, 0, ui.window().width(), ui.window().height());
    for (size_t i = 0; i < parts.size(); ++i) {
      QQuickItem* a = ui.item(QString::fromLatin1(parts[i]));
      ASSERT_TRUE(shown(a)) << parts[i];
      const QRectF ra = sceneRect(a);
      // Shrunk by one pixel on each side, so that a fractional position at the window's edge does
      // not count as leaving it.
      EXPECT_TRUE(window.contains(ra.adjusted(1, 1, -1, -1))) << parts[i] << " leaves the window";
      // Starting after `i` compares each pair once, 15 pairs for the six parts.
      for (size_t j = i + 1; j < parts.size(); ++j) {
        QQuickItem* b = ui.item(QString::fromLatin1(parts[j]));
        // Parts that do not touch give an empty rectangle. An overlap thinner than one pixel
        // passes too, since neighbours may share a fractional edge.
        const QRectF overlap = ra.intersected(sceneRect(b));
        EXPECT_TRUE(overlap.width() < 1 || overlap.height() < 1) << parts[i] << " overlaps " << parts[j];
      }
    }
    // The overlap check would also accept a bar beside the list; these two checks pin it below
    // both the list and the inspector.
    EXPECT_GE(sceneRect(bar).top(), sceneRect(ui.item(QStringLiteral("entryListCard"))).bottom());
    EXPECT_GE(sceneRect(bar).top(), sceneRect(inspector).bottom());
  }
  ui.model().setShowInspector(false);
}

TEST_F(BrowsingTest, TickingTheFirstItemMovesNoRow) {
  for (const QSize size : {QSize(1120, 760), QSize(940, 600)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    resize(size.width(), size.height());
    // Starts without ticks, so that the click below is the one that brings up the selection bar.
    ui.model().navigation().clearSelection();
    ui.settle();
    QQuickItem* first = ui.rowNamed(QStringLiteral("Caches"));
    ASSERT_NE(first, nullptr);
    const double before = sceneRect(first).top();
    ui.click(first->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
    ASSERT_EQ(ui.model().checked().size(), 1u);
    ui.settle(100);
    EXPECT_TRUE(shown(ui.item(QStringLiteral("selectionBar"))));
    // Compared exactly on purpose: the row must not move at all, or a second click at the same
    // spot could hit another one.
    EXPECT_EQ(sceneRect(first).top(), before);
    // The second click removes the tick, and the position has to hold on the way back too.
    ui.click(first->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
    ui.settle(100);
    EXPECT_TRUE(ui.model().checked().empty());
    EXPECT_EQ(sceneRect(first).top(), before);
  }
}

TEST_F(BrowsingTest, PasteHasAFixedPlaceAndShowsOnlyWhenSomethingWasCopied) {
  open(ui.fixture.library() + "/Caches/com.example.Tool");
  QQuickItem* paste = ui.item(QStringLiteral("pasteRowButton"));
  ASSERT_NE(paste, nullptr);
  // Pasting into this folder would be possible, so the hidden button below can be put down to
  // nothing having been copied and not to a missing destination.
  ASSERT_TRUE(ui.model().transfers().pasteDestination().has_value());
  EXPECT_FALSE(shown(paste)) << "nothing was cut or copied";
  QQuickItem* row = ui.rowNamed(QStringLiteral("cache.db"));
  ASSERT_NE(row, nullptr);
  // Measured before the copy. The selection is cleared again before the second measurement, which
  // leaves the paste button as the difference.
  const double top = sceneRect(row).top();
  ui.click(row->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
  ui.click(ui.item(QStringLiteral("copyButton")));
  ui.click(ui.item(QStringLiteral("clearSelectionButton")));
  ui.settle();
  EXPECT_TRUE(shown(paste));
  EXPECT_EQ(sceneRect(row).top(), top);
}

TEST_F(BrowsingTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
  const std::string folder = ui.fixture.library() + "/Caches/com.example.Tool";
  // This test writes no file at either path. A confirmed restore may therefore end in a notice,
  // which the last case accepts as proof that it ran.
  const OperationRecord record =
      OperationRecord::make(OperationRecord::Kind::trash, folder + "/old.db",
                            ui.fixture.xdgDataHome() + "/Trash/files/old.db", 10, std::nullopt);
  ModelAccess::setOperations(ui.model(), {record});
  // `show` brings up the dialog, `open` tells whether it is still up, and `key` is what should
  // close it.
  struct Case {
    const char* name;
    std::function<void()> show;
    std::function<bool()> open;
    int key;
    // After the key: true when the confirm ran (not just a cancel).
    std::function<bool()> confirmed;
  };
  int restores = 0;
  // A restore is noticed by the model turning busy. The signal also comes when the work is over,
  // so a change back to idle adds 0.
  QObject::connect(&ui.model(), &BrowserModel::busyChanged, [&] { restores += ui.model().busy() ? 1 : 0; });
  // The order matters: "restore, Escape" demands that no restore has begun, so it must come before
  // "restore, Return", which raises the count. An alert has nothing to confirm, so its check is
  // simply true.
  const std::vector<Case> cases = {
      {"alert, Return", [&] { ui.model().notify(QStringLiteral("Note.")); }, [&] { return ui.model().showNotice(); },
       Qt::Key_Return, [] { return true; }},
      {"alert, Escape", [&] { ui.model().notify(QStringLiteral("Note.")); }, [&] { return ui.model().showNotice(); },
       Qt::Key_Escape, [] { return true; }},
      {"restore, Escape", [&] { ui.model().setUndoPending(record); },
       [&] { return ui.model().undoPending().has_value(); }, Qt::Key_Escape,
       [&] { return restores == 0 && !ui.model().showNotice(); }},
      {"restore, Return", [&] { ui.model().setUndoPending(record); },
       [&] { return ui.model().undoPending().has_value(); }, Qt::Key_Return,
       [&] { return restores > 0 || ui.model().showNotice(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    ui.settle(200);
    ASSERT_TRUE(c.open());
    ui.key(c.key);
    EXPECT_TRUE(ui.waitUntil([&] { return !c.open(); }, 3000));
    EXPECT_TRUE(ui.waitUntil(c.confirmed, 3000));
    // Lets a restore and a scan that may follow it finish before the next step; the result is not
    // checked, as this is just a pause with an upper limit.
    ui.waitUntil([&] { return !ui.model().busy() && !ui.model().scanning(); }, 5000);
    if (std::string(c.name) == "restore, Return") break;
    ui.model().setShowNotice(false);
    ui.settle(100);
  }
  ui.model().setShowNotice(false);
  ui.settle(100);
}

TEST_F(BrowsingTest, TabShowsWhereTheFocusIs) {
  // A set for counting different stops and a vector for their order: Tab may come back to an item
  // within the 14 presses.
  std::set<QQuickItem*> visited;
  std::vector<QString> order;
  for (int press = 0; press < 14; ++press) {
    ui.key(Qt::Key_Tab);
    QQuickItem* focus = ui.window().activeFocusItem();
    ASSERT_NE(focus, nullptr) << "press " << press;
    visited.insert(focus);
    order.push_back(focus->objectName());
    std::vector<QQuickItem*> rings = named(ui.window().contentItem(), QStringLiteral("focusRing"));
    // A list's ring marks the list whose current row holds the focus.
    const bool marked = std::any_of(rings.begin(), rings.end(), [&](QQuickItem* ring) {
      // A ring names the item it belongs to in its `control` property. It marks the focus if that
      // item is the focus or encloses it, or if the ring itself lies inside the focused item.
      QQuickItem* control = ring->property("control").value<QQuickItem*>();
      return ring->isVisible() &&
             (control == focus || (control && control->isAncestorOf(focus)) || focus->isAncestorOf(ring));
    });
    EXPECT_TRUE(marked) << "press " << press << ": nothing marks " << focus->metaObject()->className() << " "
                        << focus->objectName().toStdString();
  }
  // Repeats do not count, so a focus caught in a small loop would stay below eight.
  EXPECT_GE(visited.size(), 8u);
  // Reading order: the sidebar, then the page from the top: the toolbar (Back is
  // dimmed at the root), the search field, the map.
  const auto at = [&](const char* name) {
    // A name that Tab did not reach gives the index past the end, 14. In the chain below this
    // fails for the first three names; storageBar comes last and needs the separate check against
    // the size.
    return std::find(order.begin(), order.end(), QString::fromLatin1(name)) - order.begin();
  };
  EXPECT_LT(at("sidebarPage_browse"), at("refreshButton"));
  EXPECT_LT(at("refreshButton"), at("searchField"));
  EXPECT_LT(at("searchField"), at("storageBar"));
  EXPECT_LT(at("storageBar"), static_cast<long>(order.size())) << order.size();

  // Up and Down walk the sidebar's page list.
  ui.item(QStringLiteral("sidebarPage_browse"))->forceActiveFocus(Qt::TabFocusReason);
  ui.key(Qt::Key_Down);
  EXPECT_EQ(ui.window().activeFocusItem()->objectName(), QStringLiteral("sidebarPage_duplicates"));
  ui.key(Qt::Key_Up);
  EXPECT_EQ(ui.window().activeFocusItem()->objectName(), QStringLiteral("sidebarPage_browse"));
}

TEST_F(BrowsingTest, ConfirmButtonsWaitForTheScanAndSayWhy) {
  const std::string folder = ui.fixture.library() + "/Caches/com.example.Tool";
  const Entry item = ui.entryAt(folder + "/cache.db");
  // `show` puts the sheet up through the model and `hide` takes it down, along with a tick made
  // for it, so that the next case starts without leftovers.
  struct Case {
    const char* sheet;
    const char* button;
    std::function<void()> show;
    std::function<void()> hide;
  };
  const std::vector<Case> cases = {
      {"reviewSheet", "moveToTrashButton", [&] { ui.model().setPending(item); },
       [&] { ui.model().setPending(std::nullopt); }},
      {"cleanupPreviewSheet", "moveToTrashButton",
       [&] {
         ui.model().navigation().setChecked(item, true);
         ui.model().setShowCleanupPreview(true);
       },
       [&] {
         ui.model().setShowCleanupPreview(false);
         ui.model().navigation().clearSelection();
       }},
      {"transferSheet", "confirmTransferButton",
       [&] {
         ui.model().setTransfer(FileTransfer{Uuid::random(), {item.path()}, folder, true, {}, {}});
       },
       [&] { ui.model().setTransfer(std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    c.show();
    ui.settle(200);
    // The search is confined to this sheet's content, because two of the sheets have a button
    // named moveToTrashButton and a search of the window could return the wrong one.
    auto* content = ui.find(QString::fromLatin1(c.sheet))->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    auto* button = content->findChild<QQuickItem*>(QString::fromLatin1(c.button));
    auto* reason = content->findChild<QQuickItem*>(QStringLiteral("waitReason"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(reason, nullptr);
    // Enabled before the scan state is set, so the disabled button below can be put down to the
    // scan alone.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(reason->isVisible());
    // Sets the state by hand instead of starting a scan, which could finish before the checks are
    // through.
    ModelAccess::setScanning(ui.model(), true);
    ui.settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(text(reason), QStringLiteral("Available when the scan finishes."));
    ModelAccess::setScanning(ui.model(), false);
    ui.settle();
    EXPECT_TRUE(button->isEnabled());
    c.hide();
    ui.settle(150);
  }
}

TEST_F(BrowsingTest, HistoryBarsHaveUniqueLabelsAndTheirValues) {
  // A snapshot with a single category that holds the whole total. The `week` is set to the plain
  // date, as the chart is what this test looks at.
  const auto snapshot = [&](Date date, int64_t total) {
    StorageSnapshot s;
    s.id = Uuid::random();
    s.date = date;
    s.week = date;
    s.categoryPaths = {"/a"};
    s.sizes = {{"/a", total}};
    s.names = {{"/a", "A"}};
    return s;
  };
  const Date day = 788918400;  // 2026-01-01 in seconds since 2001
  // Chosen to collide: in UTC the first is 2025-01-01, the same day and month as the second, and
  // the third is one hour after the second on the same day. Labels with just day and month, or
  // just the date, would repeat.
  ui.model().setSnapshots(
      {snapshot(day - 365 * 86400, 1000000), snapshot(day, 2000000), snapshot(day + 3600, 3000000)});
  ui.click(ui.item(QStringLiteral("sidebarPage_history")));
  ui.settle(150);
  QQuickItem* chart = ui.item(QStringLiteral("snapshotChart"));
  ASSERT_TRUE(shown(chart));
  std::vector<QQuickItem*> labels = named(chart, QStringLiteral("snapshotBarLabel"));
  std::vector<QQuickItem*> values = named(chart, QStringLiteral("snapshotBarValue"));
  ASSERT_EQ(labels.size(), 3u);
  ASSERT_EQ(values.size(), 3u);
  // Equal texts fall together in a set, so three entries mean three different labels.
  std::set<QString> distinct;
  for (QQuickItem* label : labels) distinct.insert(text(label));
  EXPECT_EQ(distinct.size(), 3u) << text(labels[0]).toStdString() << " / " << text(labels[1]).toStdString() << " / "
                                 << text(labels[2]).toStdString();
  // Bars come in tree order, so index 2 is the third and newest snapshot.
  EXPECT_EQ(text(values[2]), ui::sizeTextOf(3000000));

  // One snapshot is one bar with one value, not a slab across the page.
  ui.model().setSnapshots({snapshot(day, 2000000)});
  ui.settle(100);
  std::vector<QQuickItem*> bars = named(chart, QStringLiteral("snapshotBar"));
  ASSERT_EQ(bars.size(), 1u);
  // A bar that simply divided the width by the number of snapshots would fill the chart here; a
  // quarter is the upper limit.
  EXPECT_LE(bars[0]->width(), chart->width() / 4);
  EXPECT_EQ(text(named(chart, QStringLiteral("snapshotBarValue")).front()), ui::sizeTextOf(2000000));
}

TEST_F(BrowsingTest, HelpSaysPlainlyWhenNoSupportAddressIsConfigured) {
  ui.click(ui.item(QStringLiteral("sidebarPage_help")));
  ui.settle();
  // The two exclude each other: the notice stands in the place of the link.
  EXPECT_TRUE(shown(ui.item(QStringLiteral("supportMissing"))));
  EXPECT_FALSE(shown(ui.item(QStringLiteral("supportLink"))));
}

TEST_F(BrowsingTest, TheFolderChooserListsFoldersAndAnswersWithTheSelectedOne) {
  const std::string base = ui.fixture.library() + "/Caches";
  // The sheet is made on first use.
  EXPECT_EQ(ui.find(QStringLiteral("folderChooserSheet")), nullptr);
  QVariant made;
  // A function written in QML takes and returns QVariant, so the arguments and the result have to
  // be wrapped as such for invokeMethod to find it.
  QMetaObject::invokeMethod(ui.find(QStringLiteral("contentView")), "folderChooserSheet", Q_RETURN_ARG(QVariant, made));
  QObject* sheet = made.value<QObject*>();
  ASSERT_NE(sheet, nullptr);
  // The signals are given by name, since the sheet is known here just as a QObject, with no C++
  // class to take member pointers from.
  QSignalSpy chosen(sheet, SIGNAL(chosen(QUrl)));
  QSignalSpy cancelled(sheet, SIGNAL(cancelled()));
  QMetaObject::invokeMethod(sheet, "start", Q_ARG(QVariant, QUrl::fromLocalFile(QString::fromStdString(base))),
                            Q_ARG(QVariant, QStringLiteral("Move")), Q_ARG(QVariant, false));
  ui.settle(300);
  EXPECT_TRUE(sheet->property("opened").toBool());
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  auto* list = content->findChild<QQuickItem*>(QStringLiteral("chooserList"));
  // The folders are listed after the sheet has opened, so the keys have to wait for both cache
  // folders to be there.
  ASSERT_TRUE(ui.waitUntil([&] { return list->property("count").toInt() == 2; }, 3000));
  // The first Down lands on com.example.Other, which comes before com.example.Tool by name, and
  // Return answers with it.
  ui.key(Qt::Key_Down);
  ui.key(Qt::Key_Return);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.front().front().toUrl().toLocalFile(), QString::fromStdString(base + "/com.example.Other"));
  EXPECT_EQ(cancelled.count(), 0);

  // Starts the same sheet again. The spies keep their counts, so at the end one choice and one
  // cancellation show that Escape reported nothing as chosen.
  QMetaObject::invokeMethod(sheet, "start", Q_ARG(QVariant, QUrl::fromLocalFile(QString::fromStdString(base))),
                            Q_ARG(QVariant, QStringLiteral("Move")), Q_ARG(QVariant, false));
  ui.settle(300);
  // Left goes to the enclosing folder.
  ui.key(Qt::Key_Left);
  EXPECT_EQ(sheet->property("folder").toUrl().toLocalFile(), QString::fromStdString(ui.fixture.library()));
  ui.key(Qt::Key_Escape);
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_EQ(chosen.count(), 1);
}

// Every control a screen reader can land on says what it is, has the role
// that matches what is drawn, and does through its press action what a click does.
TEST_F(BrowsingTest, EveryInteractiveItemHasANameRoleAndPressAction) {
  // Compares class names up the chain of base types. A control defined in QML has a class name of
  // its own, and Qt's class behind it appears further up.
  const auto inherits = [](QQuickItem* item, const char* kind) {
    for (const QMetaObject* type = item->metaObject(); type; type = type->superClass())
      if (qstrcmp(type->className(), kind) == 0) return true;
    return false;
  };
  // Hidden and disabled items are left out, as they cannot be used at the moment. Besides the
  // known control kinds, whatever Tab stops at counts.
  const auto interactive = [&](QQuickItem* item) {
    if (!item->isVisible() || !item->isEnabled()) return false;
    for (const char* kind : {"QQuickAbstractButton", "QQuickTextField", "QQuickComboBox", "QQuickListView"})
      if (inherits(item, kind)) return true;
    return item->activeFocusOnTab();
  };
  // An item without actions has no action interface at all, hence the null check.
  const auto pressable = [](QAccessibleInterface* face) {
    QAccessibleActionInterface* actions = face->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
  };
  // Faults from the walks are collected and reported together at the end, so that one run names
  // them all instead of stopping at the first.
  std::vector<std::string> missing;
  // Checks what is on screen at the moment of the call, so the page or sheet has to be up and
  // settled first. `where` goes in front of a fault to say which state it was found in.
  const auto walk = [&](const char* where) {
    std::vector<QQuickItem*> found;
    collect(ui.window().contentItem(), interactive, found);
    // Rows are plain items: take every list item as well.
    collect(
        ui.window().contentItem(),
        [](QQuickItem* item) {
          QAccessibleInterface* face = item->isVisible() ? QAccessible::queryAccessibleInterface(item) : nullptr;
          // Buttons are left out because the first pass has already taken the enabled ones.
          return face && face->role() == QAccessible::ListItem && !item->inherits("QQuickAbstractButton");
        },
        found);
    for (QQuickItem* item : found) {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
      const QString name = face ? face->text(QAccessible::Name) : QString();
      // An item gets at most one fault, the first that applies: without a name, for instance, its
      // role is not looked at.
      std::string fault;
      if (!face || name.trimmed().isEmpty())
        fault = "no name";
      else if ((inherits(item, "QQuickAbstractButton") || face->role() == QAccessible::ListItem) && !pressable(face))
        fault = "no press action";
      else if (item->objectName() == QLatin1String("rowCheckbox") || name.startsWith(QLatin1String("Select "))) {
        if (face->role() != QAccessible::CheckBox)
          fault = "a tick box that is no check box";
        else if (face->state().checked != item->property("ticked").toBool())
          fault = "a checked state unlike the tick";
      } else if (face->role() == QAccessible::ListItem && !(face->state().focusable && face->state().selectable)) {
        fault = "a row that is not focusable and selectable";
      }
      if (fault.empty()) continue;
      // Adds the class and object name of the item and its parents until the line reaches 200
      // characters, enough to find the place in the QML.
      std::string chain = name.toStdString() + ": ";
      for (QQuickItem* up = item; up && chain.size() < 200; up = up->parentItem())
        chain += std::string(up->metaObject()->className()) + "(" + up->objectName().toStdString() + ") < ";
      missing.push_back(std::string(where) + ": " + fault + ": " + chain);
    }
  };
  // Switched on by hand, as no screen reader is running here to do it.
  QAccessible::setActive(true);
  walk("root");
  // A tick made through the accessibility actions reaches the model and the box's state.
  QQuickItem* cachesRow = ui.rowNamed(QStringLiteral("Caches"));
  ASSERT_NE(cachesRow, nullptr);
  QAccessibleInterface* box =
      QAccessible::queryAccessibleInterface(cachesRow->findChild<QQuickItem*>(QStringLiteral("rowCheckbox")));
  ASSERT_TRUE(box && box->actionInterface());
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ui.settle();
  EXPECT_EQ(ui.model().navigation().cleanupItems().size(), 1u);
  // Read from the same interface as before the tick, so its state has to follow the item without a
  // new query.
  EXPECT_TRUE(box->state().checked);
  walk("one tick");
  // The toggle action set the tick and the press action takes it away: both have to work, since
  // assistive tools differ in which one they use.
  box->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ui.settle();
  EXPECT_TRUE(ui.model().checked().empty());
  EXPECT_FALSE(box->state().checked);
  // The keyboard's current row is the focused one for assistive technology.
  ui.item(QStringLiteral("entryList"))->forceActiveFocus();
  // Home goes to the first row, which is Caches at the root.
  ui.key(Qt::Key_Home);
  QAccessibleInterface* firstRow = QAccessible::queryAccessibleInterface(ui.rowNamed(QStringLiteral("Caches")));
  EXPECT_TRUE(firstRow && firstRow->state().focused);
  // Pressing a folder's row opens it, as a double click does.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(cachesRow);
  ASSERT_TRUE(row && row->actionInterface());
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ui.settle();
  ASSERT_TRUE(ui.model().navigation().current().has_value());
  EXPECT_EQ(ui.model().navigation().current()->name(), "Caches");
  // A folder with files, one of them ticked, and the inspector open: this brings the file rows,
  // the selection bar and the inspector into the next walk.
  open(ui.fixture.library() + "/Caches/com.example.Tool");
  ui.model().navigation().setChecked(ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool/cache.db"), true);
  ui.model().setShowInspector(true);
  ui.settle(150);
  walk("folder with selection");
  ui.model().setShowInspector(false);
  for (const char* page : {"duplicates", "history", "undo", "advanced", "help", "coverage"}) {
    // The name must be one that lensPageNamed knows, because its result is dereferenced unchecked.
    // The browse page is not in the list, as the walks above have covered it.
    ui.model().setPage(*ui::lensPageNamed(QString::fromLatin1(page)));
    ui.settle(150);
    walk(page);
  }
  ui.model().setPage(LensPage::browse);
  // From here on one sheet at a time is put up, walked and taken down, so that a fault is filed
  // under the sheet it belongs to.
  ui.model().setPending(ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool/cache.db"));
  ui.settle(200);
  walk("review sheet");
  ui.model().setPending(std::nullopt);
  const Entry cache = ui.entryAt(ui.fixture.library() + "/Caches/com.example.Tool/cache.db");
  ui.model().setShowCleanupPreview(true);
  ui.settle(200);
  walk("cleanup preview");
  ui.model().setShowCleanupPreview(false);
  ui.model().setTransfer(FileTransfer{Uuid::random(), {cache.path()}, ui.fixture.library() + "/Caches", false, {}, {}});
  ui.settle(200);
  walk("transfer sheet");
  ui.model().setTransfer(std::nullopt);
  // A made-up record is enough: the sheet is looked at but not confirmed, so nothing is restored.
  const OperationRecord record =
      OperationRecord::make(OperationRecord::Kind::trash, cache.path(), "/t/cache.db", 1, std::nullopt);
  ModelAccess::setOperations(ui.model(), {record});
  ui.model().setUndoPending(record);
  ui.settle(200);
  walk("restore sheet");
  ui.model().setUndoPending(std::nullopt);
  QVariant chooser;
  QMetaObject::invokeMethod(ui.find(QStringLiteral("contentView")), "folderChooserSheet",
                            Q_RETURN_ARG(QVariant, chooser));
  QMetaObject::invokeMethod(chooser.value<QObject*>(), "start",
                            Q_ARG(QVariant, QUrl::fromLocalFile(QString::fromStdString(ui.fixture.library()))),
                            Q_ARG(QVariant, QStringLiteral("Move")), Q_ARG(QVariant, false));
  ui.settle(300);
  walk("folder chooser");
  // Closed through its property, as no answer from the chooser is needed here.
  chooser.value<QObject*>()->setProperty("shown", false);
  ui.model().setShowPrivacy(true);
  ui.settle(200);
  walk("privacy sheet");
  ui.model().setShowPrivacy(false);
  ui.settle(100);
  std::string report;
  for (const std::string& line : missing) report += line + "\n";
  EXPECT_TRUE(missing.empty()) << missing.size() << " interactive items a screen reader cannot use:\n" << report;

  // The status line is a status bar whose name is what a screen reader announces.
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(ui.item(QStringLiteral("statusLine")));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Scan complete"));
  // Starts a real scan this time. The name is read straight afterwards, without settling, because
  // a pause could let the scan finish and the text would be "Scan complete" again.
  ui.model().scanSession().scan(false);
  const QString scanning = status->text(QAccessible::Name);
  EXPECT_TRUE(scanning.startsWith(QStringLiteral("Scanning\u2026 ")) &&
              scanning.endsWith(QStringLiteral(" items checked")))
      << scanning.toStdString();
  ASSERT_TRUE(ui.waitForScan());
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Scan complete"));
}

}  // namespace
}  // namespace volmira::testing
