// How long a scan file takes to open in the window: from "Open Scan…" to the
// first frame that shows it (read on a worker, published, laid out, drawn).
//   volmira_open_scan_bench FILE [ROUNDS]
// Run with HOME pointing at an empty folder (bench/ui/open-scan.sh does), so
// that no live scan of a real home runs.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/BrowserModel.h"
#include "model/ScanFiles.h"
#include "platform/qt/ScriptedFolderChooser.h"
#include "ui/VolmiraApp.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMilliseconds) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: volmira_open_scan_bench FILE [ROUNDS]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  volmira::platform::Services services;
  services.folderChooser = std::make_shared<volmira::platform::ScriptedFolderChooser>();
  volmira::BrowserModel model(std::move(services));
  volmira::ui::MainWindowHost host(model, nullptr);
  if (!host.load()) return 1;
  QQuickWindow& window = *host.window();
  int frames = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
  // The first scan of the empty home, then the window at rest.
  if (!waitUntil([&] { return frames > 0 && !model.scanning(); }, 60000)) return 1;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    model.scanFiles().open(file);
    if (!waitUntil([&] { return model.readOnly() || model.showNotice(); }, 60000)) return 1;
    if (!model.readOnly()) {
      std::printf("%s\n", model.notice().toStdString().c_str());
      return 1;
    }
    const int seen = frames;
    window.update();
    if (!waitUntil([&] { return frames > seen; }, 60000)) return 1;
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::printf("round %d: %s shown after %.0f ms\n", round + 1, model.status().toStdString().c_str(), times.back());
    std::fflush(stdout);
    model.scanFiles().backToThisMac();
    waitUntil([] { return false; }, 200);
  }
  std::sort(times.begin(), times.end());
  std::printf("open in the window: median %.0f ms, best %.0f ms, worst %.0f ms over %d rounds\n",
              times[times.size() / 2], times.front(), times.back(), rounds);
  return 0;
}
