// GoogleTest main with a Qt application, so that queued calls and the clipboard work.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  // Set here rather than by CTest: test discovery runs the binary outside
  // CTest's environment, and one ENVIRONMENT property keeps only its first
  // variable through gtest_discover_tests.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // One private folder per user, shared by every test process.
    const std::string runtime = "/tmp/volmira-test-runtime-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.c_str());
  }
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
