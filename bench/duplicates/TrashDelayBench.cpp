// How long a Move to Trash waits when it is asked during a duplicate
// comparison: the model on a fixture home whose Caches hold about 1.5 GB of
// same-length files (pairs of copies, look-alikes that differ in the middle),
// the comparison started, and 100 ms later one small item trashed. Run it
// under `taskset -c 0` to see a one-CPU machine.
//
//   volmira_trash_delay_bench [--megabytes N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "HeadlessQt.h"
#include "ModelFixture.h"
#include "model/Duplicates.h"
#include "model/TrashOperations.h"

namespace {

using volmira::BrowserModel;
using volmira::testing::ModelFixture;

void makeTree(const ModelFixture& fixture, int megabytes) {
  const std::string caches = fixture.library() + "/Caches/com.example.big";
  constexpr size_t kLength = 64u << 20;
  std::mt19937_64 random(11);
  std::string content(kLength, '\0');
  // Each four files: a pair of copies and two look-alikes of them.
  const int files = std::max(4, megabytes / 64);
  for (int file = 0; file < files; ++file) {
    if (file % 4 == 0) {
      for (size_t i = 0; i + 8 <= kLength; i += 8) {
        const uint64_t value = random();
        std::memcpy(&content[i], &value, 8);
      }
    }
    std::string variant = content;
    if (file % 4 >= 2) variant[kLength / 2 + static_cast<size_t>(file)] ^= 0x5A;
    volmira::testing::writeFile(caches + "/blob" + std::to_string(file), variant);
  }
  volmira::testing::writeFile(fixture.library() + "/Caches/com.example.old/data", "old data");
  // Written back now, so that the Trash's own writes do not wait for it.
  ::sync();
}

int run(int megabytes) {
  ModelFixture fixture;
  makeTree(fixture, megabytes);
  BrowserModel& model = fixture.makeModel();
  if (!fixture.scanAndWait()) return 1;

  QElapsedTimer timer;
  timer.start();
  model.duplicates().start();
  if (!fixture.waitUntil([&] { return !model.duplicateScanning(); }, 600000)) return 1;
  const double alone = static_cast<double>(timer.elapsed()) / 1000.0;

  timer.restart();
  model.duplicates().start();
  fixture.waitUntil([&] { return timer.elapsed() >= 100; });
  const bool running = model.duplicateScanning();
  std::optional<volmira::Entry> item =
      volmira::testing::findEntry(model.trail().front(), fixture.library() + "/Caches/com.example.old");
  if (!item) return 1;
  QElapsedTimer trash;
  trash.start();
  model.trashOperations().trashItems({*item});
  bool comparingAtNotice = false;
  if (!fixture.waitUntil(
          [&] {
            if (model.notice().isEmpty()) return false;
            comparingAtNotice = model.duplicateScanning();
            return true;
          },
          600000))
    return 1;
  const qint64 delay = trash.elapsed();
  fixture.waitUntil([&] { return !model.busy() && !model.scanning(); }, 600000);
  std::printf("comparison alone %.2f s; Trash asked 100 ms into a comparison (%s): done after %lld ms%s\n", alone,
              running ? "running" : "already over", static_cast<long long>(delay),
              comparingAtNotice ? ", before the comparison ended" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int megabytes = 1536;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::max(128, std::atoi(argv[i + 1]));
  volmira::testing::useHeadlessQt();
  QGuiApplication application(argc, argv);
  return run(megabytes);
}
