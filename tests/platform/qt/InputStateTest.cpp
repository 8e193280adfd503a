/*
 * Drives QtInputState against a small real QML window with a text field and a plain item. The
 * tests move the focus between the two, forward edit commands by name and look at the field's text
 * and the clipboard, then send key events to see the modifier state. Commands act on the
 * application's current focus object, so the window must be active before focus is set.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "platform/qt/QtInputState.h"

namespace volmira::platform {
namespace {

// The plain item asks for the initial focus, so a test that needs the text field has to focus it
// explicitly.
constexpr const char* kWindow = R"(
import QtQuick
Window {
  width: 200; height: 100; visible: true
  TextInput { objectName: "field"; width: 200; height: 40; text: "hello world" }
  Item { objectName: "list"; y: 50; width: 200; height: 40; focus: true }
}
)";

class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl("qrc:/InputStateTest.qml"));
    // create() leaves ownership with the caller. A QML error or a root that is not a window ends
    // up as null and is reported by the next line.
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field = window->findChild<QQuickItem*>("field");
    list = window->findChild<QQuickItem*>("list");
    ASSERT_TRUE(field && list);
    // A known text, so that a test can tell an untouched clipboard from one that was written.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
  }

  void focus(QQuickItem* item) {
    item->forceActiveFocus();
    // A failed ASSERT leaves only this helper; the calling test continues.
    ASSERT_EQ(QGuiApplication::focusObject(), item);
  }

  // Declared before the window so that it is destroyed after it; the QML objects need their engine
  // while they are torn down.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* field = nullptr;
  QQuickItem* list = nullptr;
  QtInputState input;
};

TEST_F(InputStateTest, EditCommandsGoToTheFocusedTextField) {
  focus(field);
  // Selects characters 0 to 5, "hello". Copying keeps the selection, so the cut below removes the
  // same word and leaves the cursor at 0, where "big" is then pasted.
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 5));

  EXPECT_TRUE(input.forwardEditCommandToTextField("copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));

  EXPECT_TRUE(input.forwardEditCommandToTextField("cut"));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral(" world"));

  QGuiApplication::clipboard()->setText(QStringLiteral("big"));
  EXPECT_TRUE(input.forwardEditCommandToTextField("paste"));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("big world"));

  // Both names are real methods of the field, so they could be invoked by name; only a fixed set
  // of commands may pass, or "deleteLater" would destroy the field.
  EXPECT_FALSE(input.forwardEditCommandToTextField("selectAll"));
  EXPECT_FALSE(input.forwardEditCommandToTextField("deleteLater"));
}

TEST_F(InputStateTest, OtherFocusLeavesTheCommandToTheCaller) {
  focus(list);
  for (const char* command : {"cut", "copy", "paste"}) EXPECT_FALSE(input.forwardEditCommandToTextField(command));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("hello world"));
}

TEST_F(InputStateTest, CommandKeyIsControl) {
  EXPECT_FALSE(input.commandKeyHeld());
  QTest::keyPress(window.get(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(input.commandKeyHeld());
  QTest::keyRelease(window.get(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_FALSE(input.commandKeyHeld());
  QTest::keyPress(window.get(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(input.commandKeyHeld());
  // Qt keeps the modifier state for the whole application, so a key left down would reach later
  // tests.
  QTest::keyRelease(window.get(), Qt::Key_Shift, Qt::NoModifier);
}

}  // namespace
}  // namespace volmira::platform
