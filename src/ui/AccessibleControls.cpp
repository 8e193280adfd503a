#include "ui/AccessibleControls.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QAccessible>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace volmira::ui {

namespace {

// Qt's own interface for a Quick item, with the dimmed state it leaves out.
class ControlInterface final : public QAccessibleQuickItem {
 public:
  using QAccessibleQuickItem::QAccessibleQuickItem;

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleQuickItem::state();
    if (!item()->isEnabled()) {
      state.disabled = true;
      state.focusable = false;
    }
    return state;
  }
};

// Asked before Qt Quick's own factory (the later one wins). Buttons, tick boxes,
// tabs and menu items all derive from the templates' abstract button, which
// always carries an accessible role, so each is an accessible item.
QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QQuickItem") || !object || !object->inherits("QQuickAbstractButton")) return nullptr;
  return new ControlInterface(static_cast<QQuickItem*>(object));
}

void sendFocus(QQuickItem* item) {
  if (!item || !QAccessible::isActive()) return;
  QAccessibleEvent event(item, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void installAccessibleControls() {
  static const bool installed = [] {
    QAccessible::installFactory(&controlFactory);
    // A window that becomes active says where its focus is, after its own activation event.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
      auto* quick = qobject_cast<QQuickWindow*>(window);
      if (!quick) return;
      QTimer::singleShot(0, quick, [window = QPointer<QQuickWindow>(quick)] {
        if (window && window->isActive()) sendFocus(window->activeFocusItem());
      });
    });
    return true;
  }();
  (void)installed;
}

void Accessibility::announceFocus(QQuickItem* item) const { sendFocus(item); }

}  // namespace volmira::ui
