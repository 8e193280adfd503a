#include "ui/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <memory>
#include <mutex>

#include "platform/ThreadSafety.h"

namespace volmira::ui {

namespace {

// Guards the two caches below: a threaded render loop paints on its own thread
// while the window's thread may ask whether an icon is available.
Mutex iconCacheLock;

QByteArray iconFile(const QString& name) {
  QFile file(QStringLiteral(":/Volmira/icons/") + name + QStringLiteral(".svg"));
  return name.isEmpty() || !file.open(QIODevice::ReadOnly) ? QByteArray() : file.readAll();
}

// The file with every stroke-width scaled: QtSvg has no pen weight of its own.
QByteArray weighted(QByteArray svg, double weight) {
  if (qFuzzyCompare(weight, 1.0)) return svg;
  static const QRegularExpression strokeWidth(QStringLiteral(R"re(stroke-width="([0-9.]+)")re"));
  QString text = QString::fromUtf8(svg);
  QString result;
  qsizetype last = 0;
  for (const QRegularExpressionMatch& match : strokeWidth.globalMatch(text)) {
    result += QStringView(text).mid(last, match.capturedStart() - last);
    result += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * weight);
    last = match.capturedEnd();
  }
  result += QStringView(text).mid(last);
  return result.toUtf8();
}

// One renderer per name and weight, made on first use; null when the file is missing or unreadable.
QSvgRenderer* iconRenderer(const QString& name, double weight) REQUIRES(iconCacheLock) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
  const QString key = name + u'@' + QString::number(weight);
  auto found = cache.constFind(key);
  if (found != cache.constEnd()) return found->get();
  std::shared_ptr<QSvgRenderer> renderer;
  if (QByteArray svg = iconFile(name); !svg.isEmpty()) {
    renderer = std::make_shared<QSvgRenderer>(weighted(std::move(svg), weight));
    if (renderer->isValid())
      renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    else
      renderer.reset();
  }
  cache.insert(key, renderer);
  return renderer.get();
}

// Rows repeat the same few icons: each one is drawn once per size, colour and weight.
QHash<QString, QImage>& drawnIcons() REQUIRES(iconCacheLock) {
  static QHash<QString, QImage> drawn;
  return drawn;
}

}  // namespace

bool iconAvailable(const QString& name) {
  MutexLock guard(iconCacheLock);
  return iconRenderer(name, 1.0) != nullptr;
}

QStringList iconNames() {
  QStringList names;
  for (const QString& file : QDir(QStringLiteral(":/Volmira/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
    names.push_back(file.chopped(4));
  return names;
}

QImage renderIcon(const QString& name, int pixels, const QColor& color, double weight) {
  const QString key =
      name + u'@' + QString::number(pixels) + u'@' + QString::number(color.rgba(), 16) + u'@' + QString::number(weight);
  MutexLock guard(iconCacheLock);
  QHash<QString, QImage>& drawn = drawnIcons();
  if (auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
  QSvgRenderer* renderer = iconRenderer(name, weight);
  if (!renderer || pixels <= 0) return {};
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer->render(&painter, QRectF(0, 0, pixels, pixels));
  // The drawn coverage, inked in one colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  painter.end();
  if (drawn.size() > 512) drawn.clear();  // themes and sizes come and go; the set in use stays small
  drawn.insert(key, image);
  return image;
}

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(size_, size_);
}

void SymbolIcon::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  emit nameChanged();
  update();
}

void SymbolIcon::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void SymbolIcon::setSize(qreal size) {
  if (qFuzzyCompare(size, size_)) return;
  size_ = size;
  setImplicitSize(size_, size_);
  emit sizeChanged();
  update();
}

void SymbolIcon::setWeight(qreal weight) {
  if (qFuzzyCompare(weight, weight_)) return;
  weight_ = weight;
  emit weightChanged();
  update();
}

void SymbolIcon::paint(QPainter* painter) {
  const qreal side = std::min(width(), height());
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  QImage image = renderIcon(name_, qRound(side * ratio), color_, weight_);
  if (image.isNull()) return;
  painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image);
}

}  // namespace volmira::ui
