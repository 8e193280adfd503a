// Creates the QGuiApplication every Qt test needs, after moving home, data,
// cache and settings folders to a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QSettings>
#include <cstdlib>
#include <memory>

#include "QtTestSupport.h"

namespace volmira::testing {

ScopedSettingsFolder::ScopedSettingsFolder() { useSettingsFolder(folder_.path()); }

// Runs before folder_ is destroyed, so the store no longer points there when the folder goes. The
// variable names the config folder set up by the environment below.
ScopedSettingsFolder::~ScopedSettingsFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME")) useSettingsFolder(config);
}

void useSettingsFolder(const std::string& folder) {
  // Affects only QSettings objects created afterwards; existing ones keep their path.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
}

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    makeDirectories(*home_ / "config");
    makeDirectories(*home_ / "data");
    makeDirectories(*home_ / "cache");
    // The variables are set before the application object exists, because Qt reads them when it
    // starts and when it looks up standard folders.
    setenv("HOME", home_->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (*home_ / "cache").c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      std::string runtime = *home_ / "runtime";
      // Open to the owner alone, as a runtime folder is required to be.
      mkdir(runtime.c_str(), 0700);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Never the real display, so never the real clipboard.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    useSettingsFolder(*home_ / "config");
  }

  void TearDown() override {
    // The application goes first, while the folders it may still use exist.
    app_.reset();
    home_.reset();
  }

 private:
  // QGuiApplication keeps references to argc and argv for its whole life, so they are members
  // declared before app_, not locals of SetUp.
  int argc_ = 1;
  char name_[16] = "platform_qt";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TempDir> home_;
  std::unique_ptr<QGuiApplication> app_;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
}  // namespace volmira::testing
