#include "ui/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <numbers>

namespace volmira::ui {

namespace {

// Reads the numbers and command letters of SVG path data.
class PathTokens {
 public:
  explicit PathTokens(QStringView text) : text_(text) {}

  void skipSeparators() {
    while (at_ < text_.size() && (text_[at_].isSpace() || text_[at_] == u',')) ++at_;
  }
  bool atEnd() {
    skipSeparators();
    return at_ >= text_.size();
  }
  bool nextIsNumber() {
    skipSeparators();
    if (at_ >= text_.size()) return false;
    const QChar c = text_[at_];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  QChar command() {
    skipSeparators();
    return text_[at_++];
  }
  std::optional<double> number() {
    skipSeparators();
    qsizetype start = at_;
    if (at_ < text_.size() && (text_[at_] == u'-' || text_[at_] == u'+')) ++at_;
    bool dot = false;
    bool exponent = false;
    while (at_ < text_.size()) {
      const QChar c = text_[at_];
      if (c.isDigit()) {
        ++at_;
      } else if (c == u'.' && !dot && !exponent) {
        dot = true;
        ++at_;
      } else if ((c == u'e' || c == u'E') && !exponent) {
        exponent = true;
        ++at_;
        if (at_ < text_.size() && (text_[at_] == u'-' || text_[at_] == u'+')) ++at_;
      } else {
        break;
      }
    }
    bool ok = false;
    const double value = text_.mid(start, at_ - start).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
  }
  // Arc flags may be written without separators ("a1 1 0 00 1 1").
  std::optional<bool> flag() {
    skipSeparators();
    if (at_ >= text_.size()) return std::nullopt;
    const QChar c = text_[at_];
    if (c != u'0' && c != u'1') return std::nullopt;
    ++at_;
    return c == u'1';
  }

 private:
  QStringView text_;
  qsizetype at_ = 0;
};

// The endpoint arc of SVG as cubic segments (through the centre form of the arc).
void arcTo(QPainterPath& path, QPointF from, double rx, double ry, double rotationDegrees, bool large, bool sweep,
           QPointF to) {
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = rotationDegrees * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  const double dx = (from.x() - to.x()) / 2.0;
  const double dy = (from.y() - to.y()) / 2.0;
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
  if (large == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry;
  const double cy1 = -factor * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2.0;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  const int segments = static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0)));
  const double step = delta / segments;
  const double handle = 4.0 / 3.0 * std::tan(step / 4.0);
  auto point = [&](double t, double ox, double oy) {
    const double px = rx * (std::cos(t) - ox * std::sin(t));
    const double py = ry * (std::sin(t) + oy * std::cos(t));
    return QPointF(cx + cosPhi * px - sinPhi * py, cy + sinPhi * px + cosPhi * py);
  };
  double t = theta1;
  for (int i = 0; i < segments; ++i) {
    const double next = t + step;
    const QPointF c1 = point(t, handle, handle);
    const QPointF c2 = point(next, -handle, -handle);
    const QPointF end = i + 1 == segments ? to : point(next, 0, 0);
    path.cubicTo(c1, c2, end);
    t = next;
  }
}

std::optional<QPainterPath> parsePathData(QStringView data) {
  PathTokens tokens(data);
  QPainterPath path;
  QPointF current;
  QPointF start;
  QPointF lastControl;
  QChar previous;
  QChar command;
  while (!tokens.atEnd()) {
    if (!tokens.nextIsNumber()) command = tokens.command();
    else if (command.isNull()) return std::nullopt;
    // Path data begins with a move.
    if (previous.isNull() && command.toUpper() != u'M') return std::nullopt;
    const bool relative = command.isLower();
    const QPointF origin = relative ? current : QPointF();
    auto n = [&] { return tokens.number(); };
    switch (command.toUpper().unicode()) {
      case 'M': {
        auto x = n(), y = n();
        if (!x || !y) return std::nullopt;
        current = origin + QPointF(*x, *y);
        start = current;
        path.moveTo(current);
        command = relative ? QChar(u'l') : QChar(u'L');  // further pairs are lines
        previous = u'M';
        continue;
      }
      case 'L': {
        auto x = n(), y = n();
        if (!x || !y) return std::nullopt;
        current = origin + QPointF(*x, *y);
        path.lineTo(current);
        break;
      }
      case 'H': {
        auto x = n();
        if (!x) return std::nullopt;
        current.setX((relative ? current.x() : 0) + *x);
        path.lineTo(current);
        break;
      }
      case 'V': {
        auto y = n();
        if (!y) return std::nullopt;
        current.setY((relative ? current.y() : 0) + *y);
        path.lineTo(current);
        break;
      }
      case 'C': {
        auto x1 = n(), y1 = n(), x2 = n(), y2 = n(), x = n(), y = n();
        if (!x1 || !y1 || !x2 || !y2 || !x || !y) return std::nullopt;
        const QPointF c1 = origin + QPointF(*x1, *y1);
        lastControl = origin + QPointF(*x2, *y2);
        current = origin + QPointF(*x, *y);
        path.cubicTo(c1, lastControl, current);
        break;
      }
      case 'S': {
        auto x2 = n(), y2 = n(), x = n(), y = n();
        if (!x2 || !y2 || !x || !y) return std::nullopt;
        const bool follows = previous.toUpper() == u'C' || previous.toUpper() == u'S';
        const QPointF c1 = follows ? 2 * current - lastControl : current;
        lastControl = origin + QPointF(*x2, *y2);
        current = origin + QPointF(*x, *y);
        path.cubicTo(c1, lastControl, current);
        break;
      }
      case 'Q': {
        auto x1 = n(), y1 = n(), x = n(), y = n();
        if (!x1 || !y1 || !x || !y) return std::nullopt;
        lastControl = origin + QPointF(*x1, *y1);
        current = origin + QPointF(*x, *y);
        path.quadTo(lastControl, current);
        break;
      }
      case 'T': {
        auto x = n(), y = n();
        if (!x || !y) return std::nullopt;
        const bool follows = previous.toUpper() == u'Q' || previous.toUpper() == u'T';
        lastControl = follows ? 2 * current - lastControl : current;
        current = origin + QPointF(*x, *y);
        path.quadTo(lastControl, current);
        break;
      }
      case 'A': {
        auto rx = n(), ry = n(), rotation = n();
        auto large = tokens.flag(), sweep = tokens.flag();
        auto x = n(), y = n();
        if (!rx || !ry || !rotation || !large || !sweep || !x || !y) return std::nullopt;
        const QPointF to = origin + QPointF(*x, *y);
        arcTo(path, current, *rx, *ry, *rotation, *large, *sweep, to);
        current = to;
        break;
      }
      case 'Z':
        path.closeSubpath();
        current = start;
        previous = command;
        command = QChar();
        continue;
      default: return std::nullopt;
    }
    previous = command;
  }
  return path;
}

double number(const QXmlStreamAttributes& attributes, const char* name, double fallback = 0) {
  bool ok = false;
  const double value = attributes.value(QLatin1String(name)).toDouble(&ok);
  return ok ? value : fallback;
}

std::vector<double> numberList(QStringView text) {
  std::vector<double> values;
  PathTokens tokens(text);
  while (tokens.nextIsNumber()) {
    std::optional<double> value = tokens.number();
    if (!value) break;
    values.push_back(*value);
  }
  return values;
}

struct Paint {
  bool stroked = true;
  bool filled = false;
  double strokeWidth = 1.5;
};

Paint paintFrom(const QXmlStreamAttributes& attributes, Paint inherited) {
  if (attributes.hasAttribute(QLatin1String("fill")))
    inherited.filled = attributes.value(QLatin1String("fill")) != QLatin1String("none");
  if (attributes.hasAttribute(QLatin1String("stroke")))
    inherited.stroked = attributes.value(QLatin1String("stroke")) != QLatin1String("none");
  inherited.strokeWidth = number(attributes, "stroke-width", inherited.strokeWidth);
  return inherited;
}

}  // namespace

std::optional<IconShape> parseIconSvg(const QByteArray& svg) {
  QXmlStreamReader reader(svg);
  IconShape shape;
  std::vector<Paint> paints{Paint{}};
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isEndElement()) {
      if (paints.size() > 1) paints.pop_back();
      continue;
    }
    if (!reader.isStartElement()) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringView element = reader.name();
    const Paint paint = paintFrom(attributes, paints.back());
    paints.push_back(paint);
    std::optional<QPainterPath> path;
    if (element == QLatin1String("svg")) {
      std::vector<double> box = numberList(attributes.value(QLatin1String("viewBox")));
      if (box.size() != 4 || box[2] <= 0 || box[3] <= 0) return std::nullopt;
      shape.viewBox = QRectF(box[0], box[1], box[2], box[3]);
    } else if (element == QLatin1String("path")) {
      path = parsePathData(attributes.value(QLatin1String("d")));
      if (!path) return std::nullopt;
    } else if (element == QLatin1String("circle") || element == QLatin1String("ellipse")) {
      const double r = number(attributes, "r");
      const double rx = number(attributes, "rx", r);
      const double ry = number(attributes, "ry", r);
      path.emplace();
      path->addEllipse(QPointF(number(attributes, "cx"), number(attributes, "cy")), rx, ry);
    } else if (element == QLatin1String("rect")) {
      const double rx = number(attributes, "rx");
      path.emplace();
      path->addRoundedRect(QRectF(number(attributes, "x"), number(attributes, "y"), number(attributes, "width"),
                                  number(attributes, "height")),
                           rx, number(attributes, "ry", rx));
    } else if (element == QLatin1String("line")) {
      path.emplace();
      path->moveTo(number(attributes, "x1"), number(attributes, "y1"));
      path->lineTo(number(attributes, "x2"), number(attributes, "y2"));
    } else if (element == QLatin1String("polyline") || element == QLatin1String("polygon")) {
      std::vector<double> points = numberList(attributes.value(QLatin1String("points")));
      if (points.size() < 4 || points.size() % 2 != 0) return std::nullopt;
      path.emplace();
      path->moveTo(points[0], points[1]);
      for (size_t i = 2; i + 1 < points.size(); i += 2) path->lineTo(points[i], points[i + 1]);
      if (element == QLatin1String("polygon")) path->closeSubpath();
    }
    if (path && !path->isEmpty() && (paint.stroked || paint.filled))
      shape.parts.push_back({std::move(*path), paint.stroked, paint.filled, paint.strokeWidth});
  }
  if (reader.hasError() || shape.viewBox.isEmpty() || shape.parts.empty()) return std::nullopt;
  return shape;
}

const IconShape* iconShape(const QString& name) {
  static QHash<QString, std::shared_ptr<IconShape>> cache;
  if (name.isEmpty()) return nullptr;
  auto found = cache.constFind(name);
  if (found != cache.constEnd()) return found->get();
  std::shared_ptr<IconShape> shape;
  QFile file(QStringLiteral(":/Volmira/icons/") + name + QStringLiteral(".svg"));
  if (file.open(QIODevice::ReadOnly)) {
    if (std::optional<IconShape> parsed = parseIconSvg(file.readAll())) shape = std::make_shared<IconShape>(*parsed);
  }
  cache.insert(name, shape);
  return shape.get();
}

QStringList iconNames() {
  QStringList names;
  for (const QString& file : QDir(QStringLiteral(":/Volmira/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
    names.push_back(file.chopped(4));
  return names;
}

void paintIcon(QPainter& painter, const IconShape& shape, const QRectF& target, const QColor& color, double weight) {
  const double scale = std::min(target.width() / shape.viewBox.width(), target.height() / shape.viewBox.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(target.center());
  painter.scale(scale, scale);
  painter.translate(-shape.viewBox.center());
  for (const IconShape::Part& part : shape.parts) {
    if (part.filled) painter.fillPath(part.path, color);
    if (part.stroked) {
      QPen pen(color, part.strokeWidth * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter.strokePath(part.path, pen);
    }
  }
  painter.restore();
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
  const IconShape* shape = iconShape(name_);
  if (!shape) return;
  const qreal side = std::min(width(), height());
  const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
  paintIcon(*painter, *shape, target, color_, weight_);
}

}  // namespace volmira::ui
