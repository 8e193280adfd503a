/*
 * Reads the modifier keys on demand and passes edit commands to the object that has the focus. The
 * result of forwarding tells who owns the command: true means the text field has it, false leaves
 * it to the caller.
 */
#include "platform/qt/QtInputState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QMetaObject>

namespace volmira::platform {

namespace {

// sendEvent delivers the query synchronously, so the answer is already in `query` when it returns.
bool acceptsInputMethod(QObject* object) {
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(object, &query);
  return query.value(Qt::ImEnabled).toBool();
}

// indexOfMethod needs the signature with its parentheses, whereas invokeMethod takes the bare
// name; hence the "()" added by the caller below.
bool hasMethod(QObject* object, const char* signature) { return object->metaObject()->indexOfMethod(signature) >= 0; }

bool offersEditActions(QObject* object) {
  return hasMethod(object, "cut()") && hasMethod(object, "copy()") && hasMethod(object, "paste()");
}

}  // namespace

// Queries the keyboard's present state rather than the state as of the last event received.
bool QtInputState::commandKeyHeld() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

bool QtInputState::forwardEditCommandToTextField(const std::string& command) {
  if (command != "cut" && command != "copy" && command != "paste") return false;
  QObject* focus = QGuiApplication::focusObject();
  if (!focus) return false;
  if (!acceptsInputMethod(focus) && !offersEditActions(focus)) return false;
  // A field without this action still owns the command: files must not be
  // cut while the user is typing.
  if (hasMethod(focus, (command + "()").c_str())) QMetaObject::invokeMethod(focus, command.c_str());
  return true;
}

}  // namespace volmira::platform
