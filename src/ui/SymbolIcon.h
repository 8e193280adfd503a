#pragma once
// Small vector icons drawn from the SVG files under icons/, tinted with one
// colour. Only the SVG subset those files use is read: path (all commands),
// circle, ellipse, rect (with rx), line, polyline and polygon, each stroked
// and/or filled with "currentColor".
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace volmira::ui {

// One icon, in the coordinates of its view box.
struct IconShape {
  struct Part {
    QPainterPath path;
    bool stroked = true;
    bool filled = false;
    double strokeWidth = 1.5;
  };
  QRectF viewBox;
  std::vector<Part> parts;
};

// The parsed icon file `name` (qrc:/Volmira/icons/<name>.svg); nothing when the
// file is missing or holds nothing drawable. Parsed once per name.
const IconShape* iconShape(const QString& name);
// Parses SVG text of the supported subset.
std::optional<IconShape> parseIconSvg(const QByteArray& svg);
// The names of every icon file in the module.
QStringList iconNames();
// Draws `shape` into `target`, scaled to fit, in `color`.
void paintIcon(QPainter& painter, const IconShape& shape, const QRectF& target, const QColor& color,
               double weight = 1.0);

class SymbolIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(qreal weight READ weight WRITE setWeight NOTIFY weightChanged)
  Q_PROPERTY(bool available READ available NOTIFY nameChanged)

 public:
  explicit SymbolIcon(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& name);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal size() const { return size_; }
  void setSize(qreal size);
  qreal weight() const { return weight_; }
  void setWeight(qreal weight);
  bool available() const { return iconShape(name_) != nullptr; }

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();
  void colorChanged();
  void sizeChanged();
  void weightChanged();

 private:
  QString name_;
  QColor color_{Qt::black};
  qreal size_ = 16;
  qreal weight_ = 1;
};

}  // namespace volmira::ui
