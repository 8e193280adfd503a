// Load on the model: scans started back to back (each overtaking the last),
// cancel storms and searches typed while a scan runs, on a small fixture home.
// Prints the resident memory after the middle and the last scan; exits 1 when
// the model ends in a wrong state.
//
//   volmira_load_bench [--scans N]
#include <QCoreApplication>
#include <QGuiApplication>
#include "model/MainThread.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "HeadlessQt.h"
#include "ModelFixture.h"
#include "model/ScanSession.h"
#include "scan/DiskScanner.h"

namespace {

using volmira::BrowserModel;
using volmira::Entry;
using volmira::testing::ModelFixture;

double residentMegabytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

void makeTree(const ModelFixture& fixture) {
  const std::string caches = fixture.library() + "/Caches";
  for (int app = 0; app < 40; ++app)
    for (int file = 0; file < 25; ++file)
      volmira::testing::writeFile(caches + "/com.example.app" + std::to_string(app) + "/blob" + std::to_string(file),
                                  std::string(static_cast<size_t>(500 + 300 * file), 'c'));
  for (int log = 0; log < 30; ++log)
    volmira::testing::writeFile(fixture.library() + "/Logs/app" + std::to_string(log) + ".log", std::string(2000, 'l'));
  volmira::testing::writeFile(fixture.systemRoot() + "/Library/Shared/data", std::string(9000, 's'));
}

// Waits for the running scan and for every worker, so that memory is measured at rest.
bool quiesce(ModelFixture& fixture) {
  const bool done = fixture.waitUntil([&] { return !fixture.model().scanning(); }, 60000);
  volmira::waitForBackgroundWork(60000);
  QCoreApplication::processEvents();
  return done;
}

int fail(const std::string& why) {
  std::printf("load: FAILED: %s\n", why.c_str());
  return 1;
}

int run(int scans) {
  ModelFixture fixture;
  makeTree(fixture);
  BrowserModel& model = fixture.makeModel();
  std::mt19937 random(7);
  const char* typed[] = {"c", "ca", "cac", "cach", "cache", "blob1", "app3", "log"};
  int cancels = 0;
  int searches = 0;
  double middle = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= scans; ++i) {
    model.scanSession().scan(false);
    if (i % 10 == 0) {  // a cancel storm: scans cancelled as soon as they start
      for (int storm = 0; storm < 5; ++storm) {
        model.scanSession().cancel();
        ++cancels;
        model.scanSession().scan(false);
      }
    }
    if (i % 7 == 0) {  // a search typed letter by letter over the previous tree
      for (const char* text : typed) {
        model.setQuery(QString::fromLatin1(text));
        ++searches;
        QCoreApplication::processEvents();
      }
    }
    // Sometimes let the scan get some way before the next one overtakes it.
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    QCoreApplication::processEvents();
    if (i == scans / 2) {
      if (!quiesce(fixture)) return fail("the middle scan did not finish");
      middle = residentMegabytes();
      std::printf("load: resident after scan %d: %.1f MB\n", i, middle);
    }
  }
  if (!quiesce(fixture)) return fail("the last scan did not finish");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double last = residentMegabytes();
  std::printf("load: resident after scan %d: %.1f MB\n", scans, last);
  std::printf("load: %d scans, %d cancels, %d search keystrokes in %.1f s (%.2f ms per scan)\n", scans, cancels,
              searches, seconds, seconds * 1000 / scans);
  std::printf("load: growth over the last half: %.1f MB\n", last - middle);

  // The final state is that of one ordinary completed scan of the tree.
  if (model.scanning()) return fail("still scanning");
  if (model.status() != QStringLiteral("Scan complete")) return fail("status " + model.status().toStdString());
  if (model.trail().size() != 1) return fail("the trail holds " + std::to_string(model.trail().size()) + " entries");
  if (model.denied() != 0 || !model.unreadablePaths().empty()) return fail("unreadable locations reported");
  if (!model.query().isEmpty()) return fail("the query survived the scan");
  if (model.busy()) return fail("busy");
  if (model.snapshots().size() != 1) return fail(std::to_string(model.snapshots().size()) + " snapshots");
  const std::string caches = fixture.library() + "/Caches";
  std::optional<Entry> scanned = volmira::testing::findEntry(model.trail().front(), caches);
  volmira::DiskScanner reference(std::make_shared<volmira::StopFlag>(), nullptr);
  std::optional<Entry> expected = reference.scan(caches);
  if (!scanned || !expected || !volmira::sameTree(scanned->withName(expected->name()), *expected))
    return fail("the Caches tree differs from a fresh scan");

  // The model still answers a search.
  model.setQuery(QStringLiteral("blob24"));
  if (!fixture.waitUntil([&] { return model.searchResults().size() == 40; }, 10000))
    return fail("the search after the load found " + std::to_string(model.searchResults().size()) + " of 40");
  std::printf("load: final state correct\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int scans = 1000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scans") == 0) scans = std::max(2, std::atoi(argv[i + 1]));
  volmira::testing::useHeadlessQt();
  QGuiApplication application(argc, argv);
  return run(scans);
}
