#pragma once
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>

namespace volmira::ui {

// Makes a dimmed control read as unavailable to assistive technology: Qt 6.4's
// interface for Quick items never reports a disabled item as such, so screen
// readers would offer a dimmed button as if it could be pressed. Also tells
// assistive technology which item has focus whenever a window becomes active,
// which Qt leaves to the next focus change. Installs once; later calls do nothing.
void installAccessibleControls();

// The window's word to assistive technology, as the QML singleton `Accessibility`.
class Accessibility : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Screen readers follow `item` as if it had taken focus (keyboard focus stays
  // where it is): a row's tick box after Space, so its new state is read out.
  Q_INVOKABLE void announceFocus(QQuickItem* item) const;
};

}  // namespace volmira::ui
