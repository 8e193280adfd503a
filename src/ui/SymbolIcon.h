#pragma once
// Small vector icons from the SVG files under icons/, drawn by QtSvg in one
// colour: the file's shapes give the coverage, the item's colour the ink.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace volmira::ui {

// Whether qrc:/Volmira/icons/<name>.svg exists and QtSvg can read it.
bool iconAvailable(const QString& name);
// The names of every icon file in the module.
QStringList iconNames();
// Icon `name` drawn to fit a square of `pixels` in `color`, its strokes
// `weight` times as wide as the file says; a null image when it is not available.
QImage renderIcon(const QString& name, int pixels, const QColor& color, double weight = 1.0);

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
  bool available() const { return iconAvailable(name_); }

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
