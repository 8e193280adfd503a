#pragma once
// The nested treemap of one folder as a single scene-graph item: the blocks in
// one geometry node with vertex colours; their cushion shading, the hatch over
// what they share and their labels in one painted image above. Large folders
// are laid out (and the image painted) on a worker; the result comes back to
// the main thread and only the newest request is shown.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QVariantList>

#include <memory>
#include <span>
#include <vector>

#include "analysis/Treemap.h"
#include "ui/EntryValue.h"
#include "ui/TreemapPalette.h"

namespace volmira::ui {

class TreemapImageLayer;

// One block of the shown layout as QML reads it (Treemap's block()). An index
// outside the layout gives `valid` false, no entry and no size.
struct TreemapBlockValue {
  Q_GADGET
  QML_VALUE_TYPE(treemapBlock)
  Q_PROPERTY(bool valid MEMBER valid)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(double bytes MEMBER bytes)
  Q_PROPERTY(QString sizeText MEMBER sizeText)
  Q_PROPERTY(bool other MEMBER other)
  Q_PROPERTY(bool directory MEMBER directory)
  Q_PROPERTY(int depth MEMBER depth)
  // Its top-level block's number in size order, and the index of the block it lies in (-1 at the top).
  Q_PROPERTY(int top MEMBER top)
  Q_PROPERTY(int parent MEMBER parent)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(double x MEMBER x)
  Q_PROPERTY(double y MEMBER y)
  Q_PROPERTY(double width MEMBER width)
  Q_PROPERTY(double height MEMBER height)
  // The entry of an "Other" block is the folder it lies in (invalid at the top).
  Q_PROPERTY(volmira::ui::EntryValue entry MEMBER entry)

 public:
  bool valid = false;
  QString name;
  double bytes = 0;
  QString sizeText;
  bool other = false;
  bool directory = false;
  int depth = 0;
  int top = -1;
  int parent = -1;
  QColor color;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  EntryValue entry;
};

// How the blocks and labels look; copied to the worker with each request.
struct TreemapStyle {
  TreemapPalette palette = treemapPalette(false);
  QColor darkText;
  QColor lightText;
  QFont font;
  // What removing each block frees: the hatch covers the rest. None: no hatch.
  std::shared_ptr<const FreeableFigures> figures;
};

struct TreemapPicture {
  std::vector<TreemapBlock> blocks;
  std::vector<QColor> colors;  // the fill of each block
  // Shading, hatch and labels, and with `blocksPainted` the blocks under them
  // (for the software renderer, which draws no geometry).
  QImage image;
  bool blocksPainted = false;
  QHash<QString, int> topNumbers;  // path of a top-level block -> its number in size order
};

// Each block's fill: siblings of one level never share one.
std::vector<QColor> treemapColors(std::span<const TreemapBlock> blocks, const TreemapPalette& palette);

// What a block shows in `room`: its name elided at the end, and its size
// beside it or, with `twoLines` allowed and room for them, on a second line.
// An empty name when not even a start of the name fits.
struct TreemapLabel {
  QString name;
  QString size;
  bool twoLines = false;
};
TreemapLabel treemapLabel(const QString& name, const QString& size, QSizeF room, const QFontMetricsF& metrics,
                          bool allowTwoLines);

// Lays out `folder` in `size` points and paints the image at `pixelRatio`.
TreemapPicture paintTreemap(const Entry& folder, QSizeF size, qreal pixelRatio, const TreemapStyle& style,
                            bool paintBlocks);

class TreemapItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(Treemap)
  // An `entry`; anything else (undefined) empties the map.
  Q_PROPERTY(QVariant folder READ folderValue WRITE setFolderValue NOTIFY folderChanged)
  // The palette made for dark mode.
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
  // Grows with every change of the shown figures (AppModel.figuresVersion): the hatch follows them.
  Q_PROPERTY(int figuresVersion READ figuresVersion WRITE setFiguresVersion NOTIFY styleChanged)
  // Top-level blocks with an entry (rows keyed to the map), all blocks drawn.
  Q_PROPERTY(int topCount READ topCount NOTIFY laidOut)
  Q_PROPERTY(int blockCount READ blockCount NOTIFY laidOut)
  // The shown layout is the one of the current folder and size.
  Q_PROPERTY(bool ready READ ready NOTIFY laidOut)
  // Grows with every layout shown: bindings over block() read it to follow a new layout.
  Q_PROPERTY(int revision READ revision NOTIFY laidOut)
  // The last layout ran on a worker.
  Q_PROPERTY(bool laidOutOnWorker READ laidOutOnWorker NOTIFY laidOut)

 public:
  explicit TreemapItem(QQuickItem* parent = nullptr);
  ~TreemapItem() override;

  EntryValue folder() const { return folder_; }
  void setFolder(const EntryValue& folder);
  QVariant folderValue() const { return QVariant::fromValue(folder_); }
  void setFolderValue(const QVariant& value) {
    setFolder(value.canConvert<EntryValue>() ? value.value<EntryValue>() : EntryValue());
  }
  bool dark() const { return style_.palette.dark; }
  void setDark(bool dark);
  QFont font() const { return style_.font; }
  void setFont(const QFont& font);
  int figuresVersion() const { return figuresVersion_; }
  void setFiguresVersion(int version);

  int topCount() const { return topCount_; }
  int blockCount() const { return static_cast<int>(picture_.blocks.size()); }
  bool ready() const { return ready_; }
  int revision() const { return revision_; }
  bool laidOutOnWorker() const { return onWorker_; }

  // The deepest block at a point, or -1.
  Q_INVOKABLE int blockAt(qreal x, qreal y) const;
  // The block of top-level child `number` (in size order), or -1.
  Q_INVOKABLE int topBlock(int number) const;
  // The block at `index` of the shown layout.
  Q_INVOKABLE volmira::ui::TreemapBlockValue block(int index) const;
  // The fill of the top-level block of the child at `path`; transparent when it has none.
  Q_INVOKABLE QColor topColorOf(const QString& path) const;
  // The number (in size order) of the top-level block of the child at `path`, or -1.
  Q_INVOKABLE int topNumberOf(const QString& path) const { return picture_.topNumbers.value(path, -1); }
  // The block of the entry at `path`, or -1.
  Q_INVOKABLE int blockOf(const QString& path) const;

 signals:
  void folderChanged();
  void styleChanged();
  void laidOut();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void scheduleLayout();
  void layoutNow();
  void apply(TreemapPicture picture, bool onWorker);

  EntryValue folder_;
  TreemapStyle style_;
  TreemapPicture picture_;
  int topCount_ = 0;
  bool ready_ = false;
  int revision_ = 0;
  int figuresVersion_ = 0;
  bool onWorker_ = false;
  bool scheduled_ = false;
  bool dirty_ = false;
  int generation_ = 0;
  TreemapImageLayer* layer_ = nullptr;  // a child item: the painted image over the blocks
};

}  // namespace volmira::ui
