/*
 * Lays out a folder's contents as nested blocks and shows them as coloured geometry with a painted
 * image on top. Setters and item changes lead to scheduleLayout(), which queues one layoutNow();
 * that calls paintTreemap() directly for small folders or on a worker for large ones, and both
 * ways end in apply(). The finished picture holds blocks and colours under the same indices, which
 * the lookups, the image layer and updatePaintNode() all read. With the software renderer the
 * fills go into the image and no geometry is built.
 */
#include "ui/TreemapItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>

#include "model/MainThread.h"
#include "ui/FreeableText.h"

namespace volmira::ui {

namespace {

// Above this many children and grandchildren the layout goes to a worker.
constexpr size_t kWorkerThreshold = 3000;
// Counts labels really drawn, not blocks tried. Top-level blocks come first in the list, so they
// get their turn before the limit is reached.
constexpr int kMaximumLabels = 600;

TreemapOptions layoutOptions() { return TreemapOptions{}; }

// The weights add up to 1, so the result runs from 0 to 1. Pure green gives 0.7152 and counts as
// light, pure blue gives 0.0722 and counts as dark.
double luminance(const QColor& color) {
  return 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
}

QString blockName(const TreemapBlock& block) {
  return block.other ? QStringLiteral("Other")
                     : QString::fromUtf8(block.entry.name().data(), static_cast<qsizetype>(block.entry.name().size()));
}

// Blocks are drawn half a point inside their edges, so neighbours keep a
// one-point gap that shows the block around them; the smallest touch, and
// their shading tells them apart.
QRectF drawnRect(const TreemapBlock& block) {
  const MapRect& r = block.rect;
  // Two blocks meeting at x = 30 are drawn up to 29.5 and from 30.5. Below 6 points on either side
  // the inset is dropped, as it would take too much of the block.
  const double inset = r.width >= 6 && r.height >= 6 ? 0.5 : 0.0;
  return QRectF(r.x + inset, r.y + inset, std::max(0.0, r.width - 2 * inset), std::max(0.0, r.height - 2 * inset));
}

// The device pixels of a rectangle in points, clipped to the image.
QRect pixelRect(const QRectF& r, qreal ratio, const QSize& pixels) {
  const int left = std::max(0, qRound(r.left() * ratio));
  const int top = std::max(0, qRound(r.top() * ratio));
  const int right = std::min(pixels.width(), qRound(r.right() * ratio));
  const int bottom = std::min(pixels.height(), qRound(r.bottom() * ratio));
  // QRect corners are inclusive, hence the - 1: edges at 0.5 and 9.5 points with ratio 2 round to
  // 1 and 19, which covers pixels 1 to 18. A rectangle that rounds to nothing comes out empty, and
  // the caller skips it.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Each block's pixels shaded by its cushion, parents first so that children
// cover them: over the geometry a black veil as dark as the shade, or, for the
// software renderer, the fill itself shaded.
void paintCushions(QImage& image, const TreemapPicture& picture, qreal ratio) {
  // Cushions are matched to blocks by index, as are the colours, so picture.colors must be filled
  // before this runs.
  const std::vector<Cushion> cushions = treemapCushions(picture.blocks);
  const QSize pixels = image.size();
  // Flat parts keep their fill; faces turned from the light darken up to this much.
  constexpr double kDepth = 0.55;
  // Holds the x position in points of each pixel centre in a row, worked out once per block and
  // reused for all its rows. At ratio 2, pixel 3 lies at 3.5 / 2 = 1.75 points.
  std::vector<double> nx;
  for (size_t i = 0; i < picture.blocks.size(); ++i) {
    const QRect area = pixelRect(drawnRect(picture.blocks[i]), ratio, pixels);
    if (area.isEmpty()) continue;
    const Cushion& c = cushions[i];
    const QColor fill = picture.colors[i];
    const double red = fill.red(), green = fill.green(), blue = fill.blue();
    nx.resize(static_cast<size_t>(area.width()));
    for (int px = area.left(); px <= area.right(); ++px) {
      const double x = (px + 0.5) / ratio;
      nx[static_cast<size_t>(px - area.left())] = x;
    }
    for (int py = area.top(); py <= area.bottom(); ++py) {
      const double y = (py + 0.5) / ratio;
      // Pixels are overwritten, not blended, so a child's shade replaces its parent's instead of
      // adding to it.
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
      for (int px = area.left(); px <= area.right(); ++px) {
        const double light = c.light(nx[static_cast<size_t>(px - area.left())], y);
        // The light of a flat face (straight from the front, almost) is the fill itself.
        const double shade = std::clamp(1.0 - kDepth * (0.976 - light) / 0.976, 1.0 - kDepth, 1.0);
        // A light of 0.976 or more gives shade 1, which is the plain fill or a fully transparent
        // veil. A light of 0.488 gives 1 - 0.55 * 0.5 = 0.725, a veil with alpha 70. Black with
        // any alpha is already in premultiplied form, so it can be written to the image as it is.
        if (picture.blocksPainted) {
          line[px] =
              qRgb(static_cast<int>(red * shade), static_cast<int>(green * shade), static_cast<int>(blue * shade));
        } else {
          line[px] = qRgba(0, 0, 0, static_cast<int>((1.0 - shade) * 255));
        }
      }
    }
  }
}

// The shared part of a block (what removing it is not proven to free) as a
// hatch over that share of its area, at its far end.
void paintHatch(QPainter& painter, const TreemapBlock& block, const QColor& fill, const FreeableFigures* figures) {
  // The figures cover single entries, so a block that gathers several has nothing to look up.
  // Without figures, or without one for this entry, no hatch is drawn.
  if (block.other || !block.entry.valid() || !figures) return;
  const std::optional<Freeable> freed = figures->find(block.entry);
  if (!freed) return;
  const int64_t shared = block.entry.bytes() - freed->atLeast;
  if (shared <= 0 || block.bytes <= 0) return;
  // With 100 bytes in the block and at least 60 proven to be freed, the share is 0.4. A block
  // drawn 50 points wide and 20 high then gets a hatch over its right 20 points. The cut runs
  // across the longer side, and the share is capped at 1 so the hatch stays inside the block.
  const double share = std::min(1.0, static_cast<double>(shared) / static_cast<double>(block.bytes));
  const QRectF r = drawnRect(block);
  QRectF part = r.width() >= r.height()
                    ? QRectF(r.right() - r.width() * share, r.top(), r.width() * share, r.height())
                    : QRectF(r.left(), r.bottom() - r.height() * share, r.width(), r.height() * share);
  if (part.width() < 3 || part.height() < 3) return;
  // The clip, pen and render hint set here must not reach the next block or the labels, which use
  // the same painter.
  painter.save();
  painter.setClipRect(part);
  QColor line = luminance(fill) > 0.5 ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 130);
  painter.setPen(QPen(line, 1.0));
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The lines rise to the right at 45 degrees, 4 points apart. Starting one height to the left of
  // the part lets them fill its upper left corner too; the clip cuts off what sticks out.
  for (double d = -part.height(); d < part.width(); d += 4.0)
    painter.drawLine(QPointF(part.left() + d, part.bottom()), QPointF(part.left() + d + part.height(), part.top()));
  painter.restore();
}

}  // namespace

// The labels (and, for the software renderer, the blocks) painted on the
// worker: drawn as one image over the geometry.
class TreemapImageLayer final : public QQuickPaintedItem {
 public:
  explicit TreemapImageLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {}
  // The image is stretched to the layer's size when painted, so after a resize the old picture is
  // scaled until the next one is set.
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  void paint(QPainter* painter) override {
    if (image_.isNull()) return;
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
  }

 private:
  QImage image_;
};

// A nested colour is derived from the parent's, so parents must come before their children in
// `blocks`. The result has one colour per block, under the same index.
std::vector<QColor> treemapColors(std::span<const TreemapBlock> blocks, const TreemapPalette& palette) {
  std::vector<QColor> colors(blocks.size());
  // Siblings follow each other: count them per parent (the top level under -1).
  std::vector<int> siblings(blocks.size() + 1, 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TreemapBlock& block = blocks[i];
    // Slot 0 counts the top level and slot n + 1 the children of block n, so a child of block 2
    // uses slot 3. A parent index that is not smaller than the block's own has no colour yet, and
    // such a block is treated as top level. "Other" blocks take no number, so they don't shift
    // their siblings' colours.
    const bool top = block.parent < 0 || static_cast<size_t>(block.parent) >= i;
    int& counter = siblings[top ? 0 : static_cast<size_t>(block.parent) + 1];
    if (top) {
      colors[i] = block.other ? palette.other : topLevelColor(palette, counter++);
    } else {
      const QColor& parent = colors[static_cast<size_t>(block.parent)];
      colors[i] = block.other ? nestedOtherColor(palette, parent) : nestedColor(palette, parent, counter++);
    }
  }
  return colors;
}

// Tries name above size, then both on one line, then the name alone, so the size is given up
// before the name. An empty name in the result means that nothing fits.
TreemapLabel treemapLabel(const QString& name, const QString& size, QSizeF room, const QFontMetricsF& metrics,
                          bool allowTwoLines) {
  TreemapLabel label;
  const double lineHeight = std::ceil(metrics.height());
  if (room.height() < lineHeight || room.width() <= 0) return label;
  auto shortened = [&](double width) {
    const QString text = metrics.elidedText(name, Qt::ElideRight, width);
    // An ellipsis alone, or one letter and an ellipsis, says nothing.
    if (text.isEmpty() || (text.endsWith(QChar(0x2026)) && text.size() < 3)) return QString();
    return text;
  };
  const double sizeWidth = metrics.horizontalAdvance(size);
  // The size is never shortened, as a cut number would mislead; it has to fit the width whole.
  // With a line height of 14 this form needs 28 points of height.
  if (allowTwoLines && room.height() >= 2 * lineHeight && sizeWidth <= room.width()) {
    label.name = shortened(room.width());
    if (label.name.isEmpty()) return label;
    label.size = size;
    label.twoLines = true;
    return label;
  }
  constexpr double kGap = 6;
  // Sharing a line must leave the name room for about three letters and an ellipsis. If the size
  // takes 40 points and the sample 30, the room must be at least 76 wide, and the name gets what
  // is left after 46.
  if (room.width() >= sizeWidth + kGap + metrics.horizontalAdvance(QStringLiteral("Mmm…"))) {
    label.name = shortened(room.width() - sizeWidth - kGap);
    if (!label.name.isEmpty()) label.size = size;
    return label;
  }
  label.name = shortened(room.width());
  return label;
}

// Works from its arguments alone and touches no item, because layoutNow() may run it on a worker.
// The order of steps matters: colours need the blocks, cushions need the colours, and hatches and
// labels are drawn over the finished cushions.
TreemapPicture paintTreemap(const Entry& folder, QSizeF size, qreal pixelRatio, const TreemapStyle& style,
                            bool paintBlocks) {
  TreemapPicture picture;
  const TreemapOptions options = layoutOptions();
  picture.blocks = layoutTreemap(folder, MapRect{0, 0, size.width(), size.height()}, options);
  picture.colors = treemapColors(picture.blocks, style.palette);
  picture.blocksPainted = paintBlocks;
  for (const TreemapBlock& block : picture.blocks) {
    // The top level comes first in the list, so the first deeper block ends the search.
    if (block.depth > 0) break;
    if (!block.other) picture.topNumbers.insert(QString::fromStdString(block.entry.path()), block.top);
  }
  // At least one pixel each way, as a QImage with a zero side is null and can't be painted on.
  const QSize pixels(std::max(1, qRound(size.width() * pixelRatio)), std::max(1, qRound(size.height() * pixelRatio)));
  picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  picture.image.fill(Qt::transparent);
  paintCushions(picture.image, picture, pixelRatio);
  // Set after the cushions, which address raw pixels, and before the painter is made, so that
  // hatches and text can be placed in points.
  picture.image.setDevicePixelRatio(pixelRatio);

  // A parent is covered by its children, and all fills are done by now, so a hatch or centred
  // label on it would land on top of them. Parents are therefore left out below, except for the
  // name in their label strip.
  std::vector<bool> hasChildren(picture.blocks.size(), false);
  for (const TreemapBlock& block : picture.blocks)
    if (block.parent >= 0) hasChildren[static_cast<size_t>(block.parent)] = true;

  QPainter painter(&picture.image);
  for (size_t i = 0; i < picture.blocks.size(); ++i)
    if (!hasChildren[i]) paintHatch(painter, picture.blocks[i], picture.colors[i], style.figures.get());

  painter.setFont(style.font);
  const QFontMetricsF metrics(style.font);
  const double lineHeight = std::ceil(metrics.height());
  int labels = 0;
  for (size_t i = 0; i < picture.blocks.size() && labels < kMaximumLabels; ++i) {
    const TreemapBlock& block = picture.blocks[i];
    QRectF room;
    bool leaf = false;
    // A block with a strip gets one line inside it. A block without children uses its whole area,
    // less a small margin, and may use two lines. Others stay unlabelled.
    if (block.labelStrip) {
      room = QRectF(block.rect.x + options.padding + 3, block.rect.y + options.padding,
                    block.rect.width - 2 * options.padding - 6, options.labelHeight);
    } else if (!hasChildren[i] && block.rect.width >= options.labelMinimumWidth &&
               block.rect.height >= lineHeight + 2) {
      room = QRectF(block.rect.x + 4, block.rect.y + 2, block.rect.width - 8, block.rect.height - 4);
      leaf = true;
    } else {
      continue;
    }
    const TreemapLabel label = treemapLabel(blockName(block), sizeTextOf(block.bytes), room.size(), metrics, leaf);
    if (label.name.isEmpty()) continue;
    // Chosen from the plain fill, without the cushion's shade. The size is drawn in the same
    // colour at three quarters of its opacity, so the name stands out.
    const QColor text = luminance(picture.colors[i]) > 0.55 ? style.darkText : style.lightText;
    QColor dimmed = text;
    dimmed.setAlphaF(text.alphaF() * 0.75f);
    if (label.twoLines) {
      const QRectF first(room.left(), room.top(), room.width(), lineHeight);
      const QRectF second(room.left(), room.top() + lineHeight, room.width(), lineHeight);
      painter.setPen(text);
      painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, label.name);
      painter.setPen(dimmed);
      painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, label.size);
    } else {
      const QRectF line(room.left(), room.top(), room.width(), leaf ? lineHeight : room.height());
      painter.setPen(text);
      painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label.name);
      if (!label.size.isEmpty()) {
        painter.setPen(dimmed);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, label.size);
      }
    }
    ++labels;
  }
  return picture;
}

// Without ItemHasContents the scene graph would not call updatePaintNode(). The layer is a child
// item, so it is drawn above this item's geometry and is deleted with it.
TreemapItem::TreemapItem(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  style_.darkText = QColor(0, 0, 0, 215);
  style_.lightText = QColor(255, 255, 255, 240);
  layer_ = new TreemapImageLayer(this);
}

TreemapItem::~TreemapItem() = default;

void TreemapItem::setFolder(const EntryValue& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  emit folderChanged();
  scheduleLayout();
}

void TreemapItem::setDark(bool dark) {
  if (dark == style_.palette.dark) return;
  style_.palette = treemapPalette(dark);
  emit styleChanged();
  scheduleLayout();
}

// The version stands for the figures: a new number makes the item fetch them again and repaint,
// since the hatches depend on them.
void TreemapItem::setFiguresVersion(int version) {
  if (version == figuresVersion_) return;
  figuresVersion_ = version;
  style_.figures = shownFigures();
  emit styleChanged();
  scheduleLayout();
}

void TreemapItem::setFont(const QFont& font) {
  if (font == style_.font) return;
  style_.font = font;
  emit styleChanged();
  scheduleLayout();
}

// Tests the full layout rectangles, not the inset drawn ones, so the thin gaps between blocks also
// count as hits. Returns -1 outside all blocks or while the picture is empty.
int TreemapItem::blockAt(qreal x, qreal y) const {
  int found = -1;
  // Children follow their parents, so the last hit is the deepest.
  for (size_t i = 0; i < picture_.blocks.size(); ++i)
    if (picture_.blocks[i].rect.contains(x, y)) found = static_cast<int>(i);
  return found;
}

int TreemapItem::topBlock(int number) const {
  for (size_t i = 0; i < picture_.blocks.size(); ++i) {
    const TreemapBlock& block = picture_.blocks[i];
    if (block.depth > 0) break;
    if (!block.other && block.top == number) return static_cast<int>(i);
  }
  return -1;
}

// Transparent when the path has no top-level block in the current picture, which includes the time
// a worker is still busy.
QColor TreemapItem::topColorOf(const QString& path) const {
  const int number = topNumberOf(path);
  const int index = number >= 0 ? topBlock(number) : -1;
  return index >= 0 ? picture_.colors[static_cast<size_t>(index)] : QColor(Qt::transparent);
}

int TreemapItem::blockOf(const QString& path) const {
  const std::string wanted = path.toStdString();
  // Compared in place (no path built per block): a map may hold 100,000 blocks.
  for (size_t i = 0; i < picture_.blocks.size(); ++i) {
    const TreemapBlock& block = picture_.blocks[i];
    if (!block.other && block.entry.hasPath(wanted)) return static_cast<int>(i);
  }
  return -1;
}

TreemapBlockValue TreemapItem::block(int index) const {
  if (index < 0 || index >= static_cast<int>(picture_.blocks.size())) return {};
  const TreemapBlock& block = picture_.blocks[static_cast<size_t>(index)];
  Entry entry = block.entry;
  // An "Other" block stands for several entries, so it reports the folder that holds them; at the
  // top level there is no parent block and the entry stays empty.
  if (block.other) entry = block.parent >= 0 ? picture_.blocks[static_cast<size_t>(block.parent)].entry : Entry();
  TreemapBlockValue value;
  value.valid = true;
  value.name = blockName(block);
  value.bytes = static_cast<double>(block.bytes);
  value.sizeText = sizeTextOf(block.bytes);
  value.other = block.other;
  value.directory = !block.other && block.entry.directory();
  value.depth = block.depth;
  value.top = block.top;
  value.parent = block.parent;
  value.color = picture_.colors[static_cast<size_t>(index)];
  value.x = block.rect.x;
  value.y = block.rect.y;
  value.width = block.rect.width;
  value.height = block.rect.height;
  value.entry = EntryValue(entry);
  return value;
}

void TreemapItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A move alone changes nothing in the picture, so only a new size leads to a layout.
  if (newGeometry.size() != oldGeometry.size()) scheduleLayout();
  layer_->setSize(newGeometry.size());
}

// The window, its pixel ratio and the item's visibility are all read by layoutNow(), so a change
// in one of them makes the last result stale.
void TreemapItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemVisibleHasChanged)
    scheduleLayout();
}

// Changes arrive in bursts (folder, size and style on one navigation): lay out once after them.
void TreemapItem::scheduleLayout() {
  ready_ = false;
  // Raised even when a layout is already queued, so that a worker's result from before this change
  // is dropped. If generation 4 is being painted and the font changes, the counter becomes 5 and
  // the picture for 4 is not applied.
  ++generation_;
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { layoutNow(); }, Qt::QueuedConnection);
}

void TreemapItem::layoutNow() {
  // Cleared first, so that a change made by a laidOut() handler can queue another layout.
  scheduled_ = false;
  const QSizeF size(width(), height());
  // Nothing to show still goes through apply(), which clears the old picture, marks the item ready
  // and emits laidOut().
  if (!folder_.valid() || size.width() < 1 || size.height() < 1 || !isVisible()) {
    apply(TreemapPicture{}, false);
    return;
  }
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // The software renderer draws no geometry nodes: the blocks go into the picture.
  QSGRendererInterface* renderer = window() ? window()->rendererInterface() : nullptr;
  const bool paintBlocks =
      (renderer ? renderer->graphicsApi() : QQuickWindow::graphicsApi()) == QSGRendererInterface::Software ||
      QQuickWindow::sceneGraphBackend() == QLatin1String("software");
  const Entry folder = folder_.entry();
  if (treemapWorkEstimate(folder, kWorkerThreshold) < kWorkerThreshold) {
    apply(paintTreemap(folder, size, ratio, style_, paintBlocks), false);
    return;
  }
  // What is shown belongs to another folder or size: show nothing until the worker is done.
  picture_ = TreemapPicture{};
  topCount_ = 0;
  dirty_ = true;
  layer_->setImage(QImage());
  update();
  const int generation = generation_;
  QPointer<TreemapItem> self(this);
  // The worker gets copies of all it needs. `self` is followed only back on the main thread, where
  // it is null if the item has been deleted meanwhile. The shared pointer lets the posted call be
  // copied without copying the picture.
  runUserInitiated([self, generation, folder, size, ratio, style = style_, paintBlocks] {
    auto picture = std::make_shared<TreemapPicture>(paintTreemap(folder, size, ratio, style, paintBlocks));
    postToMainThread([self, generation, picture] {
      if (self && self->generation_ == generation) self->apply(std::move(*picture), true);
    });
  });
}

// Stores the picture and refreshes both drawn parts: the layer takes the image, and dirty_ makes
// updatePaintNode() rebuild the geometry. The signal comes last, so handlers see the new blocks,
// count and revision.
void TreemapItem::apply(TreemapPicture picture, bool onWorker) {
  picture_ = std::move(picture);
  topCount_ = 0;
  for (const TreemapBlock& block : picture_.blocks)
    if (block.depth == 0 && !block.other) ++topCount_;
  ready_ = true;
  ++revision_;
  onWorker_ = onWorker;
  dirty_ = true;
  layer_->setImage(picture_.image);
  update();
  emit laidOut();
}

// Qt calls this on the render thread while the main thread is blocked, so picture_ can be read
// here without a lock. If nothing changed the old nodes are kept; otherwise they are deleted and
// built anew.
QSGNode* TreemapItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!dirty_ && old) return old;
  dirty_ = false;
  delete old;
  if (picture_.blocks.empty() || !window() || picture_.blocksPainted) return nullptr;
  auto* root = new QSGNode;
  // Several nodes of at most 10,000 blocks: the renderer indexes a batch's
  // vertices with 16 bits, so one node of 100,000 blocks would be cut short.
  constexpr size_t kBlocksPerNode = 10'000;
  const size_t count = picture_.blocks.size();
  // 25,000 blocks make three nodes of 10,000, 10,000 and 5,000. A full node has 60,000 vertices,
  // six per block, which stays below the 65,536 that 16 bits can count.
  for (size_t first = 0; first < count; first += kBlocksPerNode) {
    const size_t last = std::min(count, first + kBlocksPerNode);
    auto* geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), static_cast<int>((last - first) * 6));
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::ColoredPoint2D* vertex = geometry->vertexDataAsColoredPoint2D();
    // Each block becomes two triangles. Blocks keep their list order, so children are drawn after
    // their parents and cover them.
    for (size_t i = first; i < last; ++i) {
      const QRectF r = drawnRect(picture_.blocks[i]);
      const QColor& c = picture_.colors[i];
      const auto red = static_cast<uchar>(c.red()), green = static_cast<uchar>(c.green()),
                 blue = static_cast<uchar>(c.blue());
      const float left = static_cast<float>(r.left()), top = static_cast<float>(r.top());
      const float right = static_cast<float>(r.right()), bottom = static_cast<float>(r.bottom());
      (vertex++)->set(left, top, red, green, blue, 255);
      (vertex++)->set(right, top, red, green, blue, 255);
      (vertex++)->set(left, bottom, red, green, blue, 255);
      (vertex++)->set(right, top, red, green, blue, 255);
      (vertex++)->set(right, bottom, red, green, blue, 255);
      (vertex++)->set(left, bottom, red, green, blue, 255);
    }
    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(new QSGVertexColorMaterial);
    // Ownership passes to the node, so deleting the root on the next rebuild also frees each
    // child's geometry and material.
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    root->appendChildNode(node);
  }
  return root;
}

}  // namespace volmira::ui
