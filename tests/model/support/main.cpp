// GoogleTest main with a Qt application, so that queued calls and the clipboard work.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "HeadlessQt.h"

int main(int argc, char** argv) {
  // Set here rather than by CTest: test discovery runs the binary outside
  // CTest's environment, and one ENVIRONMENT property keeps only its first
  // variable through gtest_discover_tests.
  volmira::testing::useHeadlessQt();
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
