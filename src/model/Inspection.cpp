// Re-reading one location and splicing it into the tree without a full scan.
#include "model/Inspection.h"

#include <algorithm>

#include "model/MainThread.h"
#include "model/ModelInternals.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "scan/DiskScanner.h"
#include "scan/SystemData.h"

namespace volmira {

namespace {

void sortBySize(EntryList& entries) {
  // Largest first; the stable sort keeps entries of equal size in their previous order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
}

int64_t sumOf(std::span<const Entry> entries) {
  int64_t sum = 0;
  for (const Entry& entry : entries) sum += entry.bytes();
  return sum;
}

// Replaces the node at `target` below `node` with `fresh` (keeping the old
// display name), or adds it under the deepest real ancestor; rebuilds only the
// nodes on the way. Nothing when it was not placed.
std::optional<Entry> splice(const Entry& node, const std::string& target, const Entry& fresh) {
  const std::string path = node.path();
  // The rescanned entry takes over the old node's place and its display name.
  if (path == target) return fresh.withName(node.name());
  // A real folder that does not contain the target is skipped with everything below it. A
  // synthetic node's path says nothing about what it holds, so its children are always tried.
  if (!node.isSynthetic() && !platform::isInside(target, path)) return std::nullopt;
  auto children = node.children();
  EntryList rebuilt(children.begin(), children.end());
  bool placed = false;
  for (Entry& child : rebuilt) {
    // Children are tried before this node adds anything itself, which is why a new entry ends up
    // under the deepest folder that contains it.
    if (std::optional<Entry> replaced = splice(child, target, fresh)) {
      child = std::move(*replaced);
      placed = true;
      break;
    }
  }
  if (!placed) {
    // A synthetic node never takes the entry itself; returning nothing lets the caller try the
    // next sibling. A real node that gets this far contains the target, so it adopts the entry.
    if (node.isSynthetic()) return std::nullopt;
    rebuilt.push_back(fresh);
  }
  // The part of the size that no child accounts for is kept. A node of 100 with children of 30 and
  // 50 has 20 of its own; if the 30 becomes 45, the new total is 20 + 95 = 115. The clamp covers
  // children that add up to more than their node.
  const int64_t own = std::max<int64_t>(0, node.bytes() - sumOf(children));
  const int64_t bytes = own + sumOf(rebuilt);
  sortBySize(rebuilt);
  return node.withChildren(std::move(rebuilt), bytes);
}

// What the worker hands to the main thread in one piece; no entry means that the location could
// not be read.
struct InspectionOutcome {
  std::optional<Entry> entry;
  std::vector<std::string> deniedPaths;
  std::vector<LinkedName> links;
};

}  // namespace

void Inspection::chooseFolder() {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  const auto& chooser = model_.services().folderChooser;
  // Without a chooser among the services the call does nothing.
  if (!chooser) return;
  QPointer<BrowserModel> model(&model_);
  chooser->choose(platform::userLibraryPath(), "Inspect", true, [model](std::optional<std::string> chosen) {
    if (!chosen) return;
    // Posted rather than called directly, so inspect() runs on the main thread and only if the
    // model still exists. It checks idle() again, since the model may have become busy while the
    // chooser was open.
    postToModel(model, [chosen](BrowserModel& m) { m.inspection().inspect(*chosen); });
  });
}

void Inspection::inspect(const std::string& path) {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (!model_.idle() || model_.trail().empty()) return;
  Entry root = model_.trail().front();
  // Links are resolved first, so that the comparisons below see the real location and not the path
  // of a link leading elsewhere.
  const std::string target = platform::resolvingSymlinks(platform::absolutePath(path));
  const std::string library = platform::userLibraryPath();
  std::vector<std::string> locations{library};
  for (const SystemRoot& systemRoot : kSystemRoots) locations.push_back(systemRootLocation(systemRoot));
  const bool scannedLocation = std::any_of(locations.begin(), locations.end(), [&](const std::string& location) {
    return platform::isSameOrInside(target, location);
  });
  if (!scannedLocation) {
    model_.notify(QStringLiteral("Choose a location inside one of the scanned Library or macOS data folders."));
    return;
  }
  // The home Library as a whole goes to an ordinary scan, which must start before busy is set
  // here.
  if (target == library) {
    model_.scanSession().scan(false);
    return;
  }
  // Both the hand-back and the failure callback below have to clear this again.
  ModelInternals::setBusy(model_, true);
  model_.setStatus(QStringLiteral("Inspecting selected location…"));
  QPointer<BrowserModel> model(&model_);
  // Copied here because the worker must not read the model.
  StringList leftOut = model_.leftOutFolders();
  runUserInitiated(
      [model, root, target, leftOut] {
        auto outcome = std::make_shared<InspectionOutcome>();
        // Nothing else holds this stop flag, so the rescan runs to its end; its progress calls are
        // ignored.
        DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
        scanner.setLeftOutFolders(leftOut);
        outcome->entry = scanner.scan(target);
        outcome->deniedPaths = scanner.deniedPaths();
        outcome->links = scanner.linkedNames();
        postToModel(model, [root, target, outcome](BrowserModel& m) {
          ModelInternals::setBusy(m, false);
          // The tree, the links and the unreadable paths stay as they were.
          if (!outcome->entry) {
            m.setStatus(QStringLiteral("Inspection unavailable"));
            m.notify(QStringLiteral("macOS could not read this location."));
            return;
          }
          const Entry& fresh = *outcome->entry;
          Entry newRoot;
          if (std::optional<Entry> spliced = splice(root, target, fresh)) {
            newRoot = std::move(*spliced);
          } else {
            // No node could take the entry, so it becomes a direct child of the root and its size
            // is added: a root of 100 and an entry of 10 give 110.
            auto children = root.children();
            EntryList extended(children.begin(), children.end());
            extended.push_back(fresh);
            sortBySize(extended);
            EntryFields fields;
            fields.path = root.path();
            fields.name = std::string(root.name());
            fields.bytes = root.bytes() + fresh.bytes();
            fields.directory = true;
            fields.children = std::move(extended);
            newRoot = Entry(std::move(fields));
          }
          m.navigation().publishTree(newRoot);
          ScanSession& session = m.scanSession();
          std::vector<LinkedName> links;
          // Linked names at or below the target come from the rescan only; keeping the old ones as
          // well would list them twice or keep names that are gone.
          for (const LinkedName& name : session.linkedNames())
            if (!platform::isSameOrInside(name.entry.path(), target)) links.push_back(name);
          links.insert(links.end(), outcome->links.begin(), outcome->links.end());
          session.checkSharing(newRoot, std::move(links));
          StringList unreadable;
          // The same replacement for unreadable paths: a folder that can be read by now drops off
          // the list.
          for (const std::string& listed : m.unreadablePaths())
            if (!platform::isSameOrInside(listed, target)) unreadable.push_back(listed);
          unreadable.insert(unreadable.end(), outcome->deniedPaths.begin(), outcome->deniedPaths.end());
          // unique() removes only neighbouring repeats, so the list is sorted first: b, a, b
          // becomes a, b, b and then a, b.
          std::sort(unreadable.begin(), unreadable.end());
          unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
          // Counted before the list is moved away.
          const auto count = static_cast<qint64>(unreadable.size());
          m.setUnreadablePaths(std::move(unreadable));
          m.setDenied(count);
          m.setStatus(QStringLiteral("Selected location refreshed"), BrowserModel::StatusKind::Passing);
          if (fresh.unreadable())
            m.notify(QStringLiteral("macOS still cannot read this location."));
          else if (!outcome->deniedPaths.empty())
            m.notify(QStringLiteral("Some items in this location remain unreadable."));
        });
      },
      [model] {
        // This callback does not go through postToModel, so it has to test for the model itself.
        if (!model) return;
        ModelInternals::setBusy(*model, false);
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

}  // namespace volmira
