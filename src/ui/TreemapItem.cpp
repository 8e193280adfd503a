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

namespace volmira::ui {

namespace {

// Above this many children and grandchildren the layout goes to a worker.
constexpr size_t kWorkerThreshold = 3000;
constexpr int kMaximumLabels = 600;

TreemapOptions layoutOptions() { return TreemapOptions{}; }

double luminance(const QColor& color) {
  return 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
}

// Blocks are drawn half a point inside their edges, so neighbours keep a
// one-point gap that shows the block around them.
QRectF drawnRect(const TreemapBlock& block) {
  const MapRect& r = block.rect;
  const double inset = std::min({0.5, r.width / 4, r.height / 4});
  return QRectF(r.x + inset, r.y + inset, std::max(0.0, r.width - 2 * inset), std::max(0.0, r.height - 2 * inset));
}

}  // namespace

// The labels (and, for the software renderer, the blocks) painted on the
// worker: drawn as one image over the geometry.
class TreemapImageLayer final : public QQuickPaintedItem {
 public:
  explicit TreemapImageLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {}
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

QColor treemapBlockColor(const TreemapBlock& block, const TreemapStyle& style) {
  QColor base = style.otherColor;
  if (!block.other && block.top >= 0 && !style.colors.empty())
    base = style.colors[static_cast<size_t>(block.top) % style.colors.size()];
  if (block.other && block.depth > 0 && block.top >= 0 && !style.colors.empty()) {
    // Inside a block the gathered rest keeps the block's hue, only paler.
    const QColor hue = style.colors[static_cast<size_t>(block.top) % style.colors.size()];
    base = QColor::fromRgbF((hue.redF() + style.otherColor.redF()) / 2, (hue.greenF() + style.otherColor.greenF()) / 2,
                            (hue.blueF() + style.otherColor.blueF()) / 2);
  }
  static constexpr double kLighter[] = {0.0, 0.34, 0.58};
  const double t = kLighter[std::clamp(block.depth, 0, 2)];
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - t) + t),
                          static_cast<float>(base.greenF() * (1 - t) + t),
                          static_cast<float>(base.blueF() * (1 - t) + t));
}

TreemapPicture paintTreemap(const Entry& folder, QSizeF size, qreal pixelRatio, const TreemapStyle& style,
                            bool paintBlocks) {
  TreemapPicture picture;
  const TreemapOptions options = layoutOptions();
  picture.blocks = layoutTreemap(folder, MapRect{0, 0, size.width(), size.height()}, options);
  picture.blocksPainted = paintBlocks;
  const QSize pixels(std::max(1, qRound(size.width() * pixelRatio)), std::max(1, qRound(size.height() * pixelRatio)));
  picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  picture.image.setDevicePixelRatio(pixelRatio);
  picture.image.fill(Qt::transparent);

  std::vector<bool> hasChildren(picture.blocks.size(), false);
  for (const TreemapBlock& block : picture.blocks)
    if (block.parent >= 0) hasChildren[static_cast<size_t>(block.parent)] = true;

  QPainter painter(&picture.image);
  if (paintBlocks)
    for (const TreemapBlock& block : picture.blocks)
      painter.fillRect(drawnRect(block), treemapBlockColor(block, style));

  painter.setFont(style.font);
  const QFontMetricsF metrics(style.font);
  const double lineHeight = std::ceil(metrics.height());
  int labels = 0;
  for (size_t i = 0; i < picture.blocks.size() && labels < kMaximumLabels; ++i) {
    const TreemapBlock& block = picture.blocks[i];
    QRectF room;
    if (block.labelStrip) {
      room = QRectF(block.rect.x + options.padding + 3, block.rect.y + options.padding,
                    block.rect.width - 2 * options.padding - 6, options.labelHeight);
    } else if (!hasChildren[i] && block.rect.width >= options.labelMinimumWidth &&
               block.rect.height >= lineHeight + 2) {
      room = QRectF(block.rect.x + 4, block.rect.y + 1, block.rect.width - 8, lineHeight + 1);
    } else {
      continue;
    }
    const QString name =
        block.other ? QStringLiteral("Other")
                    : QString::fromUtf8(block.entry.name().data(), static_cast<qsizetype>(block.entry.name().size()));
    const QString bytes = sizeTextOf(block.bytes);
    const double bytesWidth = metrics.horizontalAdvance(bytes);
    const bool withSize = room.width() >= bytesWidth + 6 + metrics.horizontalAdvance(QStringLiteral("Mmm…"));
    const QString shown = metrics.elidedText(name, Qt::ElideMiddle, room.width() - (withSize ? bytesWidth + 6 : 0));
    if (shown.isEmpty() || shown == QStringLiteral("…")) continue;
    const QColor fill = treemapBlockColor(block, style);
    const QColor text = luminance(fill) > 0.55 ? style.darkText : style.lightText;
    painter.setPen(text);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (withSize) {
      QColor dimmed = text;
      dimmed.setAlphaF(text.alphaF() * 0.75f);
      painter.setPen(dimmed);
      painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter, bytes);
    }
    ++labels;
  }
  return picture;
}

TreemapItem::TreemapItem(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  style_.otherColor = QColor(0x8E, 0x8E, 0x93);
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

QVariantList TreemapItem::colors() const {
  QVariantList list;
  for (const QColor& color : style_.colors) list.push_back(color);
  return list;
}

void TreemapItem::setColors(const QVariantList& colors) {
  std::vector<QColor> next;
  for (const QVariant& value : colors) next.push_back(value.value<QColor>());
  if (next == style_.colors) return;
  style_.colors = std::move(next);
  emit styleChanged();
  scheduleLayout();
}

void TreemapItem::setOtherColor(const QColor& color) {
  if (color == style_.otherColor) return;
  style_.otherColor = color;
  emit styleChanged();
  scheduleLayout();
}

void TreemapItem::setFont(const QFont& font) {
  if (font == style_.font) return;
  style_.font = font;
  emit styleChanged();
  scheduleLayout();
}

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

QVariantMap TreemapItem::block(int index) const {
  if (index < 0 || index >= static_cast<int>(picture_.blocks.size())) return {};
  const TreemapBlock& block = picture_.blocks[static_cast<size_t>(index)];
  Entry entry = block.entry;
  if (block.other) entry = block.parent >= 0 ? picture_.blocks[static_cast<size_t>(block.parent)].entry : Entry();
  return {
      {QStringLiteral("name"),
       block.other ? QStringLiteral("Other")
                   : QString::fromUtf8(block.entry.name().data(), static_cast<qsizetype>(block.entry.name().size()))},
      {QStringLiteral("bytes"), static_cast<double>(block.bytes)},
      {QStringLiteral("sizeText"), sizeTextOf(block.bytes)},
      {QStringLiteral("other"), block.other},
      {QStringLiteral("directory"), !block.other && block.entry.directory()},
      {QStringLiteral("depth"), block.depth},
      {QStringLiteral("top"), block.top},
      {QStringLiteral("x"), block.rect.x},
      {QStringLiteral("y"), block.rect.y},
      {QStringLiteral("width"), block.rect.width},
      {QStringLiteral("height"), block.rect.height},
      {QStringLiteral("entry"), QVariant::fromValue(EntryValue(entry))},
  };
}

void TreemapItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) scheduleLayout();
  layer_->setSize(newGeometry.size());
}

void TreemapItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemVisibleHasChanged)
    scheduleLayout();
}

// Changes arrive in bursts (folder, size and style on one navigation): lay out once after them.
void TreemapItem::scheduleLayout() {
  ready_ = false;
  ++generation_;
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { layoutNow(); }, Qt::QueuedConnection);
}

void TreemapItem::layoutNow() {
  scheduled_ = false;
  const QSizeF size(width(), height());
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
  runUserInitiated([self, generation, folder, size, ratio, style = style_, paintBlocks] {
    auto picture = std::make_shared<TreemapPicture>(paintTreemap(folder, size, ratio, style, paintBlocks));
    postToMainThread([self, generation, picture] {
      if (self && self->generation_ == generation) self->apply(std::move(*picture), true);
    });
  });
}

void TreemapItem::apply(TreemapPicture picture, bool onWorker) {
  picture_ = std::move(picture);
  topCount_ = 0;
  for (const TreemapBlock& block : picture_.blocks)
    if (block.depth == 0 && !block.other) ++topCount_;
  ready_ = true;
  onWorker_ = onWorker;
  dirty_ = true;
  layer_->setImage(picture_.image);
  update();
  emit laidOut();
}

QSGNode* TreemapItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!dirty_ && old) return old;
  dirty_ = false;
  delete old;
  if (picture_.blocks.empty() || !window() || picture_.blocksPainted) return nullptr;
  auto* root = new QSGNode;
  {
    auto* geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), static_cast<int>(picture_.blocks.size() * 6));
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::ColoredPoint2D* vertex = geometry->vertexDataAsColoredPoint2D();
    for (const TreemapBlock& block : picture_.blocks) {
      const QRectF r = drawnRect(block);
      const QColor c = treemapBlockColor(block, style_);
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
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    root->appendChildNode(node);
  }
  return root;
}

}  // namespace volmira::ui
