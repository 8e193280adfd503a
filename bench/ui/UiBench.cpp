// How the window feels on a large home: first frame after launch, the main
// thread during a scan, a folder of 100,000 children, typing in the search
// field. Prints one line per figure; run through bench/ui/run.sh, which points
// HOME and VOLMIRA_SYSTEM_ROOT at the bench tree.
//   volmira_ui_bench [--wide FOLDER] [--query TEXT]
// FOLDER is the path of the wide folder inside the scanned tree (default: the
// system root's private/var/wide).
//
// The process re-executes itself once, so that "launch" is measured from the
// moment before exec to the first frame the window swaps.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/BrowserModel.h"
#include "model/Navigation.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/qt/ScriptedFolderChooser.h"
#include "platform/qt/SystemServices.h"
#include "ui/VolmiraApp.h"

namespace {

using volmira::BrowserModel;
using volmira::Entry;

constexpr const char* kLaunchVariable = "VOLMIRA_UI_BENCH_EXEC_NS";

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double millisecondsSince(int64_t startNanoseconds) {
  return static_cast<double>(monotonicNanoseconds() - startNanoseconds) / 1e6;
}

// Runs the event loop until `done` holds; false on timeout.
bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer poll;
  poll.setTimerType(Qt::PreciseTimer);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || timer.elapsed() > timeoutMilliseconds) loop.quit();
  });
  poll.start(2);
  if (!done()) loop.exec();
  return done();
}

void runFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  waitUntil([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// Waits for the window's next swapped frame; the milliseconds it took, or -1.
double nextFrame(QQuickWindow& window, int timeoutMilliseconds = 5000) {
  const int64_t start = monotonicNanoseconds();
  bool swapped = false;
  QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  window.update();
  const bool done = waitUntil([&] { return swapped; }, timeoutMilliseconds);
  QObject::disconnect(connection);
  return done ? millisecondsSince(start) : -1;
}

// A 16 ms timer on the main thread; the longest gap between its ticks is the
// longest time the thread could not run it (a stall), plus its own period.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(16);
    last_ = monotonicNanoseconds();
  }
  void restart() {
    longest_ = 0;
    gaps_.clear();
    last_ = monotonicNanoseconds();
  }
  // Longest gap beyond the 16 ms period since restart().
  double longestStall() const { return std::max(0.0, longest_ - 16.0); }
  // Gaps over 50 ms since restart(), in milliseconds.
  const std::vector<double>& longGaps() const { return gaps_; }

 private:
  void tick() {
    const int64_t now = monotonicNanoseconds();
    const double gap = static_cast<double>(now - last_) / 1e6;
    last_ = now;
    longest_ = std::max(longest_, gap);
    if (gap > 66.0) gaps_.push_back(gap);
  }
  QTimer timer_;
  int64_t last_ = 0;
  double longest_ = 0;
  std::vector<double> gaps_;
};

// Where one frame's time goes: events and bindings before it (from `start`),
// polish (layouts, list refills), scene graph sync, and rendering with the swap.
class FramePhases {
 public:
  explicit FramePhases(QQuickWindow& window) {
    auto mark = [this](int64_t& at) {
      return [this, &at] {
        if (armed_ && !at) at = monotonicNanoseconds();
      };
    };
    connections_ = {QObject::connect(&window, &QQuickWindow::beforeFrameBegin, mark(begin_)),
                    QObject::connect(&window, &QQuickWindow::afterAnimating, mark(polished_)),
                    QObject::connect(&window, &QQuickWindow::afterSynchronizing, mark(synced_)),
                    QObject::connect(&window, &QQuickWindow::frameSwapped, mark(swapped_))};
  }
  ~FramePhases() {
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
  }
  void arm(int64_t start) {
    start_ = start;
    begin_ = polished_ = synced_ = swapped_ = 0;
    armed_ = true;
  }
  // "before 3, polish 20, sync 4, render 9" in milliseconds.
  std::string text(int64_t modelEnd) const {
    if (!swapped_) return "no frame";
    auto ms = [](int64_t from, int64_t to) {
      return std::to_string(static_cast<int>(static_cast<double>(to - from) / 1e6 + 0.5));
    };
    return "model " + ms(start_, modelEnd) + ", before " + ms(modelEnd, begin_) + ", polish " + ms(begin_, polished_) +
           ", sync " + ms(polished_, synced_) + ", render " + ms(synced_, swapped_);
  }

 private:
  std::vector<QMetaObject::Connection> connections_;
  bool armed_ = false;
  int64_t start_ = 0, begin_ = 0, polished_ = 0, synced_ = 0, swapped_ = 0;
};

// The folders a user opens while browsing: each readable category of `root`,
// then its first readable subfolder (the largest) down to `depth` levels.
std::vector<Entry> browsingWalk(const Entry& root, int depth) {
  std::vector<Entry> folders;
  for (const Entry& category : root.children()) {
    if (!category.directory() || category.unreadable()) continue;
    folders.push_back(category);
    const Entry* level = &category;
    for (int down = 0; down < depth; ++down) {
      const Entry* next = nullptr;
      for (const Entry& child : level->children())
        if (child.directory() && !child.unreadable()) {
          next = &child;
          break;
        }
      if (!next) break;
      folders.push_back(*next);
      level = next;
    }
  }
  return folders;
}

// Visible items named `name` at or below `root`.
int visibleNamed(QQuickItem* root, const char* name) {
  int count = root->isVisible() && root->objectName() == QLatin1String(name) ? 1 : 0;
  for (QQuickItem* child : root->childItems()) count += visibleNamed(child, name);
  return count;
}

QObject* findNamed(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (QObject* found = findNamed(child, name)) return found;
  for (QObject* child : root->children())
    if (QObject* found = findNamed(child, name)) return found;
  return nullptr;
}

QQuickItem* itemNamed(QQuickWindow& window, const char* name) {
  return qobject_cast<QQuickItem*>(findNamed(window.contentItem(), QString::fromLatin1(name)));
}

std::optional<Entry> findEntry(const Entry& root, const std::string& path) {
  if (root.path() == path) return root;
  for (const Entry& child : root.children())
    if (child.isSynthetic() || volmira::platform::isSameOrInside(path, child.path()))
      if (auto found = findEntry(child, path)) return found;
  return std::nullopt;
}

struct Percentiles {
  double median = 0, p95 = 0, max = 0;
};

Percentiles percentiles(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
  return {at(0.5), at(0.95), values.back()};
}

std::string gapList(const std::vector<double>& gaps) {
  std::string text;
  for (size_t i = 0; i < gaps.size() && i < 8; ++i) text += (i ? ", " : "") + std::to_string(static_cast<int>(gaps[i]));
  if (gaps.size() > 8) text += ", …";
  return text.empty() ? "none" : text + " ms";
}

int runWindow(int argc, char** argv, int64_t execNanoseconds) {
  QString wide = QString::fromStdString(volmira::platform::systemLocation("/private/var/wide"));
  QString query = QStringLiteral("fragment_6");
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::string(argv[index]) == "--wide")
      wide = QString::fromLocal8Bit(argv[++index]);
    else if (std::string(argv[index]) == "--query")
      query = QString::fromLocal8Bit(argv[++index]);
  }

  QGuiApplication application(argc, argv);
  volmira::platform::Services services = volmira::platform::makeSystemServices();
  services.folderChooser = std::make_shared<volmira::platform::ScriptedFolderChooser>();
  BrowserModel model(std::move(services));
  volmira::ui::MainWindowHost host(model, nullptr);

  double launch = -1;
  bool scanningAtFirstFrame = false;
  int frames = 0;
  int64_t lastFrame = 0;
  std::vector<double> frameIntervals;
  if (!host.load()) {
    std::fprintf(stderr, "the window did not load\n");
    return 1;
  }
  QQuickWindow& window = *host.window();
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
    const int64_t now = monotonicNanoseconds();
    if (frames++ == 0) {
      launch = static_cast<double>(now - execNanoseconds) / 1e6;
      scanningAtFirstFrame = model.scanning();
    } else {
      frameIntervals.push_back(static_cast<double>(now - lastFrame) / 1e6);
    }
    lastFrame = now;
  });
  Heartbeat heartbeat;
  if (!waitUntil([&] { return frames > 0; }, 20000)) {
    std::fprintf(stderr, "no frame was swapped\n");
    return 1;
  }
  std::printf("first frame after launch: %.0f ms (scan running then: %s)\n", launch,
              scanningAtFirstFrame ? "yes" : "no");

  // The scan: the count must move on screen while the main thread stays free.
  heartbeat.restart();
  frameIntervals.clear();
  const int64_t scanStart = monotonicNanoseconds();
  QStringList countTexts;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    QObject* count = findNamed(window.contentItem(), QStringLiteral("progressCount"));
    const QString shown = count ? count->property("text").toString() : QString();
    if (model.scanning() && !shown.isEmpty() && (countTexts.isEmpty() || countTexts.back() != shown))
      countTexts.push_back(shown);
  });
  sampler.start(100);
  if (!waitUntil([&] { return !model.scanning(); }, 15 * 60 * 1000)) {
    std::fprintf(stderr, "the scan did not finish\n");
    return 1;
  }
  const double scanSeconds = millisecondsSince(scanStart) / 1000.0;
  const double scanStall = heartbeat.longestStall();
  const std::vector<double> scanGaps = heartbeat.longGaps();
  const Percentiles scanFrames = percentiles(frameIntervals);
  sampler.stop();
  std::printf("scan: %.1f s, %" PRId64 " items; the count changed on screen %lld times (%s → %s)\n", scanSeconds,
              static_cast<int64_t>(model.scanned()), static_cast<long long>(countTexts.size()),
              countTexts.isEmpty() ? "" : qPrintable(countTexts.front()),
              countTexts.isEmpty() ? "" : qPrintable(countTexts.back()));
  std::printf(
      "main thread during the scan: longest stall %.0f ms (gaps over 66 ms: %s); frames median %.0f ms, max %.0f ms\n",
      scanStall, gapList(scanGaps).c_str(), scanFrames.median, scanFrames.max);
  // The end of the scan hands the tree to the window; count that separately.
  heartbeat.restart();
  runFor(1500);
  std::printf("main thread in the 1.5 s after the scan: longest stall %.0f ms (gaps over 66 ms: %s)\n",
              heartbeat.longestStall(), gapList(heartbeat.longGaps()).c_str());
  if (model.showNotice()) {
    std::printf("notice shown after the scan: %s\n", qPrintable(model.notice()));
    model.setShowNotice(false);
  }
  if (model.trail().empty()) {
    std::fprintf(stderr, "no tree after the scan\n");
    return 1;
  }

  // A folder of 100,000 children: open it, then scroll through it.
  const std::optional<Entry> folder = findEntry(model.trail().front(), wide.toStdString());
  if (!folder) {
    std::printf("wide folder %s not in the tree: skipped\n", qPrintable(wide));
  } else {
    runFor(200);
    heartbeat.restart();
    const int64_t openStart = monotonicNanoseconds();
    model.navigation().navigateTo(*folder);
    const double navigated = millisecondsSince(openStart);
    nextFrame(window);
    const double opened = millisecondsSince(openStart);
    QQuickItem* list = itemNamed(window, "entryList");
    const int count = list ? list->property("count").toInt() : 0;
    std::printf("open a folder of %zu children: %.0f ms to the first frame showing it (model %.0f ms); list rows %d\n",
                folder->children().size(), opened, navigated, count);
    if (list) {
      runFor(200);
      heartbeat.restart();
      std::vector<double> steps;
      const double height = list->height();
      // A steady scroll of half a page per frame, then jumps far down the list.
      for (int step = 0; step < 240; ++step) {
        list->setProperty("contentY", list->property("contentY").toDouble() + height / 2);
        steps.push_back(nextFrame(window));
      }
      for (int step = 1; step <= 20; ++step) {
        const double end = list->property("contentHeight").toDouble() - height;
        list->setProperty("contentY", end * step / 20.0);
        steps.push_back(nextFrame(window));
      }
      const Percentiles scroll = percentiles(steps);
      int delegates = 0;
      if (auto* content = list->property("contentItem").value<QQuickItem*>())
        delegates = static_cast<int>(content->childItems().size());
      std::printf(
          "scroll %zu frames: frame median %.1f ms, p95 %.1f ms, max %.1f ms; longest stall %.0f ms; %d row items "
          "alive\n",
          steps.size(), scroll.median, scroll.p95, scroll.max, heartbeat.longestStall(), delegates);
    }
    model.navigation().back();
    while (!model.atRoot()) model.navigation().back();
    runFor(200);
  }

  // Opening folders as a user browses: each of the root's categories, then its
  // largest subfolders two levels down, each shown with its storage map.
  {
    std::vector<Entry> folders = browsingWalk(model.trail().front(), 2);
    runFor(200);
    heartbeat.restart();
    std::vector<double> openFrames;
    int segments = 0;
    std::vector<std::string> phases;
    FramePhases tracer(window);
    for (const Entry& opened : folders) {
      const int64_t start = monotonicNanoseconds();
      tracer.arm(start);
      model.navigation().navigateTo(opened);
      const int64_t navigated = monotonicNanoseconds();
      nextFrame(window);
      openFrames.push_back(millisecondsSince(start));
      phases.push_back(tracer.text(navigated));
      if (QQuickItem* map = itemNamed(window, "storageMap")) segments += visibleNamed(map, "storageBlock");
      runFor(50);
    }
    const Percentiles open = percentiles(openFrames);
    size_t slowest = 0;
    for (size_t i = 1; i < openFrames.size(); ++i)
      if (openFrames[i] > openFrames[slowest]) slowest = i;
    if (!folders.empty())
      std::printf("slowest folder to open: %s (%zu children), %.0f ms\n", folders[slowest].path().c_str(),
                  folders[slowest].children().size(), openFrames[slowest]);
    for (size_t i = 0; i < folders.size(); ++i)
      std::printf("  %s (%zu children): %.0f ms (%s)\n", std::string(folders[i].name()).c_str(),
                  folders[i].children().size(), openFrames[i], phases[i].c_str());
    std::printf(
        "open %zu folders with the map: first frame median %.0f ms, max %.0f ms; longest stall %.0f ms (gaps over 66 "
        "ms: %s); %d map segments drawn\n",
        folders.size(), open.median, open.max, heartbeat.longestStall(), gapList(heartbeat.longGaps()).c_str(),
        segments);
    while (!model.atRoot()) model.navigation().back();
    runFor(200);
  }

  // The same folders with the treemap shown: the first frame after opening,
  // the frame that shows the finished map, and the main thread meanwhile.
  if (QObject* map = findNamed(window.contentItem(), QStringLiteral("storageMap"))) {
    // In a large window, where the map at half the height draws each of the 100,000 small files.
    const QSize before = window.size();
    window.resize(1440, 900 + window.minimumHeight() - 600);
    QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("treemap")));
    runFor(300);
    auto treemap = [&] { return findNamed(map, QStringLiteral("treemap")); };
    auto ready = [&] {
      QObject* item = treemap();
      return item && item->property("ready").toBool();
    };
    std::vector<Entry> folders{model.trail().front()};
    for (Entry& walked : browsingWalk(model.trail().front(), 3)) folders.push_back(std::move(walked));
    // And the folder of 100,000 children, which the treemap lays out on a worker.
    if (folder) folders.push_back(*folder);
    runFor(200);
    heartbeat.restart();
    std::vector<double> firstFrames, mapFrames;
    int workers = 0, blocks = 0;
    for (const Entry& opened : folders) {
      const int64_t start = monotonicNanoseconds();
      model.navigation().navigateTo(opened);
      nextFrame(window);
      firstFrames.push_back(millisecondsSince(start));
      waitUntil(ready, 5000);
      nextFrame(window);
      mapFrames.push_back(millisecondsSince(start));
      if (QObject* item = treemap()) {
        workers += item->property("laidOutOnWorker").toBool() ? 1 : 0;
        blocks = std::max(blocks, item->property("blockCount").toInt());
      }
      runFor(50);
    }
    const Percentiles first = percentiles(firstFrames);
    const Percentiles drawn = percentiles(mapFrames);
    std::printf(
        "open %zu folders with the treemap: first frame median %.0f ms, max %.0f ms; map drawn median %.0f ms, max "
        "%.0f ms; "
        "longest stall %.0f ms (gaps over 66 ms: %s); %d laid out on a worker; up to %d blocks\n",
        folders.size(), first.median, first.max, drawn.median, drawn.max, heartbeat.longestStall(),
        gapList(heartbeat.longGaps()).c_str(), workers, blocks);
    while (!model.atRoot()) model.navigation().back();
    QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("bar")));
    window.resize(before);
    runFor(200);
  }

  // Typing in the search field: ten keys, 50 ms apart.
  QQuickItem* field = itemNamed(window, "searchField");
  if (!field) {
    std::fprintf(stderr, "no search field\n");
    return 1;
  }
  field->forceActiveFocus();
  runFor(100);
  heartbeat.restart();
  const QString typed = query.left(10);
  for (QChar character : typed) {
    QTest::keyClick(&window, character.toLatin1());
    runFor(50);
  }
  const double typingStall = heartbeat.longestStall();
  const int64_t lastKey = monotonicNanoseconds();
  heartbeat.restart();
  const bool found = waitUntil([&] { return !model.searchResults().empty(); }, 30000);
  const double resultsAfter = millisecondsSince(lastKey);
  nextFrame(window);
  const double shownAfter = millisecondsSince(lastKey);
  runFor(500);
  std::printf("typing \"%s\" (%d keys, 50 ms apart): longest stall %.0f ms; query in the model \"%s\"\n",
              qPrintable(typed), static_cast<int>(typed.size()), typingStall, qPrintable(model.query()));
  std::printf(
      "search results: %s %zu after %.0f ms, on screen after %.0f ms; longest stall until then %.0f ms (gaps over 66 "
      "ms: %s)\n",
      found ? "found" : "none within 30 s,", model.searchResults().size(), resultsAfter, shownAfter,
      heartbeat.longestStall(), gapList(heartbeat.longGaps()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* launched = std::getenv(kLaunchVariable);
  if (!launched) {
    // Start again through exec, with the clock read just before it.
    const std::string now = std::to_string(monotonicNanoseconds());
    setenv(kLaunchVariable, now.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("exec");
    return 1;
  }
  const int64_t execNanoseconds = std::strtoll(launched, nullptr, 10);
  unsetenv(kLaunchVariable);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return runWindow(argc, argv, execNanoseconds);
}
