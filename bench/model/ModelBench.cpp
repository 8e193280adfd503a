// Times the model's own work on a large scanned tree:
//   volmira_model_bench [--tree FOLDER] [benchmark options]
// The tree (default: bench/out/scan-tree, made by bench/scan/generate.py) is
// scanned once and only read; nothing is ever written inside it.
//   search/*        one search traversal (the worker's part, after the debounce)
//   endOfScan/*     the main thread's share of a completed scan: suggestions,
//                   growth check, snapshot and the state file save, with a full
//                   history (120 snapshots, 200 operations, 100 alerts and reports)
//   navigateTo      opening a deep file from the root
//   cleanupItems    reducing 100 ticked entries, nested and accented ones among them
#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/CleanupSuggestions.h"
#include "analysis/Growth.h"
#include "analysis/SearchTree.h"
#include "analysis/Snapshots.h"
#include "model/BrowserModel.h"
#include "model/Navigation.h"
#include "platform/Paths.h"
#include "policy/RemovalReview.h"
#include "scan/DiskScanner.h"
#include "store/StateStore.h"

namespace volmira {
namespace {

struct Bench {
  std::string tree;
  Entry scanned;     // scan of the tree itself
  Entry systemData;  // the same entries arranged as a System Data root
  int64_t entries = 0;
  std::string stateFolder;
  SavedState history;
  Entry deepFile;
  std::vector<Entry> ticked;
};

Bench& bench() {
  static Bench instance;
  return instance;
}

int64_t countEntries(const Entry& root) {
  int64_t count = 0;
  std::vector<const Entry*> stack{&root};
  while (!stack.empty()) {
    const Entry* entry = stack.back();
    stack.pop_back();
    ++count;
    for (const Entry& child : entry->children()) stack.push_back(&child);
  }
  return count;
}

Entry deepestFile(const Entry& root) {
  Entry best = root;
  size_t bestDepth = 0;
  struct Frame {
    const Entry* entry;
    size_t depth;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (!frame.entry->directory() && frame.depth > bestDepth) {
      best = *frame.entry;
      bestDepth = frame.depth;
    }
    for (const Entry& child : frame.entry->children()) stack.push_back({&child, frame.depth + 1});
  }
  return best;
}

// Worst case for the end of a scan: every top-level folder sits in Caches
// under a known vendor's name, so the suggestions' readability test walks
// the whole tree; App Support holds the folders' children as app items.
Entry systemDataRoot(const Entry& scanned, const std::string& library) {
  std::vector<Entry> vendorItems;
  std::vector<Entry> appItems;
  int64_t vendorBytes = 0;
  int64_t appBytes = 0;
  for (const Entry& folder : scanned.children()) {
    vendorItems.push_back(folder.withName("com.google." + std::string(folder.name())));
    vendorBytes += folder.bytes();
    for (const Entry& item : folder.children()) {
      appItems.push_back(item);
      appBytes += item.bytes();
    }
  }
  Entry caches(library + "/Caches", "Caches", vendorBytes, true, vendorItems, false);
  Entry support(library + "/Application Support", "App Support", appBytes, true, appItems, false);
  return Entry("virtual:root", "System Data Estimate", vendorBytes + appBytes, true, {caches, support}, false);
}

void prepare(const std::string& tree) {
  Bench& b = bench();
  b.tree = platform::resolvingSymlinks(platform::absolutePath(tree));  // the default is a link
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(b.tree);
  if (!root) {
    std::fprintf(stderr, "cannot scan %s\n", b.tree.c_str());
    std::exit(1);
  }
  b.scanned = *root;
  b.entries = countEntries(b.scanned);
  b.systemData = systemDataRoot(b.scanned, b.tree + "/Library");

  char home[] = "/tmp/volmira-model-bench-XXXXXX";
  if (!mkdtemp(home)) std::exit(1);
  b.stateFolder = home;
  setenv("HOME", home, 1);  // the model reads (and never writes) its state below here

  const Date time = now();
  std::vector<StorageSnapshot> snapshots;
  for (int i = 0; i < 120; ++i) snapshots.push_back(makeSnapshot(b.systemData, time - 604800.0 * (120 - i), time));
  b.history.snapshots = snapshots;
  for (int i = 0; i < 200; ++i)
    b.history.operations.push_back(OperationRecord::make(OperationRecord::Kind::trash,
                                                         b.tree + "/item " + std::to_string(i),
                                                         "/trash/item " + std::to_string(i), i, std::nullopt));
  GrowthCheck first = trackGrowth(b.systemData, std::nullopt, {}, time);
  b.history.growthBaseline = first.baseline;
  b.history.growthAlerts.emplace();
  for (int i = 0; i < 100; ++i)
    b.history.growthAlerts->push_back({Uuid::random(), "App " + std::to_string(i), i, time});
  b.history.cleanupReports.emplace();
  for (int i = 0; i < 100; ++i) b.history.cleanupReports->push_back({Uuid::random(), time, i, i, i, i, time});

  b.deepFile = deepestFile(b.scanned);
  // 100 ticked entries: top-level folders, their children, and some of their
  // grandchildren, which the reduction must drop.
  for (const Entry& folder : b.scanned.children()) {
    b.ticked.push_back(folder);
    for (const Entry& child : folder.children()) {
      if (b.ticked.size() >= 70) break;
      b.ticked.push_back(child);
      for (const Entry& grandchild : child.children()) {
        b.ticked.push_back(grandchild);
        break;
      }
    }
  }
  if (b.ticked.size() > 100) b.ticked.resize(100);
  std::fprintf(stderr, "tree %s: %lld entries, deepest file %s\n", b.tree.c_str(), static_cast<long long>(b.entries),
               b.deepFile.path().c_str());
}

void searchBench(benchmark::State& state, const char* needle) {
  StopFlag running;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<Entry> results = searchTree(bench().scanned, needle, running);
    found = results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["results"] = static_cast<double>(found);
  state.counters["entries"] = static_cast<double>(bench().entries);
}

void suggestionsBench(benchmark::State& state) {
  const std::string library = bench().tree + "/Library";
  const RemovalAllowed allowed = [](const Entry& entry) { return removalReview(entry).allowed(); };
  for (auto _ : state) benchmark::DoNotOptimize(cleanupSuggestions(bench().systemData, library, now(), allowed));
}

void growthBench(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        trackGrowth(bench().systemData, bench().history.growthBaseline, *bench().history.growthAlerts, now()));
}

void snapshotBench(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(recordSnapshot(bench().history.snapshots, bench().systemData, now(), true));
}

void saveBench(benchmark::State& state) {
  for (auto _ : state) {
    platform::FileResult error = saveSavedState(bench().history, bench().stateFolder);
    if (!error.ok()) state.SkipWithError(error.error().text.c_str());
  }
  std::error_code ignored;
  state.counters["fileBytes"] =
      static_cast<double>(std::filesystem::file_size(stateFilePath(bench().stateFolder), ignored));
}

// All of it, as the completion of a scan runs it.
void endOfScanBench(benchmark::State& state) {
  const Bench& b = bench();
  const std::string library = b.tree + "/Library";
  const RemovalAllowed allowed = [](const Entry& entry) { return removalReview(entry).allowed(); };
  for (auto _ : state) {
    SavedState history = b.history;
    std::vector<Entry> suggestions = cleanupSuggestions(b.systemData, library, now(), allowed);
    GrowthCheck check = trackGrowth(b.systemData, history.growthBaseline, *history.growthAlerts, now());
    history.growthBaseline = check.baseline;
    history.growthAlerts = check.alerts;
    SnapshotRecording recording = recordSnapshot(history.snapshots, b.systemData, now(), false);
    if (recording.recorded) history.snapshots = std::move(recording.snapshots);
    saveSavedState(history, b.stateFolder);  // one write for both, as the model does
    benchmark::DoNotOptimize(suggestions.data());
  }
}

void navigateBench(benchmark::State& state) {
  BrowserModel model(platform::Services{});
  model.setTrail({bench().scanned});
  for (auto _ : state) {
    model.navigation().navigateTo(bench().deepFile);
    benchmark::DoNotOptimize(model.trail().size());
  }
  state.counters["depth"] = static_cast<double>(model.trail().size());
}

void cleanupItemsBench(benchmark::State& state) {
  BrowserModel model(platform::Services{});
  for (const Entry& entry : bench().ticked) model.navigation().setChecked(entry, true);
  size_t kept = 0;
  for (auto _ : state) kept = model.navigation().cleanupItems().size();
  state.counters["ticked"] = static_cast<double>(model.checked().size());
  state.counters["kept"] = static_cast<double>(kept);
}

}  // namespace
}  // namespace volmira

int main(int argc, char** argv) {
  std::string tree = VOLMIRA_BENCH_TREE;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc)
      tree = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  QCoreApplication application(restCount, rest.data());
  volmira::prepare(tree);

  using namespace volmira;
  for (const char* needle : {"zzz-no-such-name", "report", "caf\u00e9", "\u00fc", "e"})
    benchmark::RegisterBenchmark((std::string("search/") + needle).c_str(), searchBench, needle)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("endOfScan/suggestions", suggestionsBench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("endOfScan/trackGrowth", growthBench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("endOfScan/recordSnapshot", snapshotBench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("endOfScan/saveState", saveBench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("endOfScan/all", endOfScanBench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("navigateTo", navigateBench)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("cleanupItems", cleanupItemsBench)->Unit(benchmark::kMicrosecond);

  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench().stateFolder);
  return 0;
}
