/*
 * Builds a BrowserModel over a temporary home and drives the Qt event loop until its background
 * work is done. The constructor redirects the environment first, makeModel then hands the
 * fixture's public services to a new model, and the wait methods process events on the calling
 * thread while polling a condition. Replacement services must therefore be set before makeModel,
 * and scanAndWait needs a model to exist.
 */
#include "ModelFixture.h"

#include <QElapsedTimer>
#include <QThread>
#include "model/MainThread.h"

#include "model/ScanSession.h"
#include "platform/Paths.h"
#include "platform/qt/QtPasteboard.h"
#include "store/StateStore.h"

namespace volmira::testing {

std::optional<std::string> MemoryPreferences::text(const std::string& key) {
  auto found = texts.find(key);
  return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<bool> MemoryPreferences::boolean(const std::string& key) {
  auto found = booleans.find(key);
  return found == booleans.end() ? std::nullopt : std::optional<bool>(found->second);
}

ModelFixture::ModelFixture() {
  makeDirectories(library());
  makeDirectories(systemRoot());
  makeDirectories(root_ / "config");
  // environment_ is declared after root_, so these are destroyed before the temporary folder is.
  environment_.push_back(std::make_unique<ScopedEnv>("HOME", home()));
  environment_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", xdgDataHome()));
  environment_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", root_ / "config"));
  environment_.push_back(std::make_unique<ScopedEnv>("VOLMIRA_SYSTEM_ROOT", systemRoot()));
}

ModelFixture::~ModelFixture() {
  // Reset here rather than by member destruction, so that the model is gone before the events
  // below are delivered.
  model_.reset();
  // Let queued completions of workers that outlived the model run and drop out.
  waitForBackgroundWork(10000);
  QCoreApplication::processEvents();
}

std::string ModelFixture::stateFile() const { return stateFilePath(stateFolderPath()); }

BrowserModel& ModelFixture::makeModel() {
  platform::Services services;
  services.trash = platform::makeSystemTrash();
  services.pasteboard = std::make_shared<platform::QtPasteboard>();
  services.preferences = preferences;
  services.folderChooser = chooser;
  services.urlOpener = opener;
  services.revealer = revealer;
  services.httpsPoster = httpsPoster ? httpsPoster : std::shared_ptr<platform::HttpsPoster>(poster);
  services.input = input;
  services.privacySettings = privacySettings;
  services.snapshots = snapshots;
  services.configuration = configuration;
  services.capacity = capacity;
  // On a second call the new model is built before the old one is destroyed; references to the old
  // one then dangle.
  model_ = std::make_unique<BrowserModel>(std::move(services));
  return *model_;
}

bool ModelFixture::waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMilliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending, so without this pause the loop would
    // spin.
    QThread::msleep(1);
  }
  return true;
}

bool ModelFixture::scanAndWait(bool manualSnapshot) {
  model_->scanSession().scan(manualSnapshot);
  // The sharing check follows the scan; its figures are part of the result.
  return waitUntil([&] { return !model_->scanning() && sharingSettled(*model_); });
}

bool ModelFixture::waitWhileBusy() {
  return waitUntil([&] { return !model_->busy(); });
}

bool sharingSettled(const BrowserModel& model) {
  const QString status = model.status();
  // "Scan complete" without complete figures still counts as unsettled. The test matches the
  // status wording: if the model's texts change, this turns true too early.
  return (model.freeable() && model.freeable()->complete()) ||
         (status != QStringLiteral("Scan complete") && !status.startsWith(QStringLiteral("Checking shared blocks")));
}

std::optional<Entry> findEntry(const Entry& root, const std::string& path) {
  // Depth first with an explicit stack; a branch is entered only if it is synthetic or can hold
  // the path. The result is a copy of the entry.
  std::vector<const Entry*> stack{&root};
  while (!stack.empty()) {
    const Entry* entry = stack.back();
    stack.pop_back();
    if (entry->hasPath(path)) return *entry;
    for (const Entry& child : entry->children())
      if (child.isSynthetic() || platform::isInside(path, child.path()) || child.hasPath(path)) stack.push_back(&child);
  }
  return std::nullopt;
}

}  // namespace volmira::testing
