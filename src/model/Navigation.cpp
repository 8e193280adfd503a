// Moving through the tree and the two selections: the inspector's entry and the ticked set.
#include <algorithm>

#include "model/BrowserModel.h"
#include "platform/Paths.h"
#include "text/UnicodeText.h"

namespace volmira {

namespace {

bool isRealPath(const Entry& entry) { return !entry.path().empty() && entry.path()[0] == '/'; }

// The chain of nodes from `root` to the node with `target`'s path, or empty.
EntryList chainTo(const Entry& root, const std::string& target) {
  struct Frame {
    const Entry* node;
    size_t next;
  };
  if (root.hasPath(target)) return {root};
  if (!root.directory()) return {};
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    auto children = frame.node->children();
    if (frame.next >= children.size()) {
      stack.pop_back();
      continue;
    }
    const Entry& child = children[frame.next++];
    if (child.hasPath(target)) {
      EntryList chain;
      for (const Frame& f : stack) chain.push_back(*f.node);
      chain.push_back(child);
      return chain;
    }
    if (!child.directory()) continue;
    std::string path = child.path();
    if (child.isSynthetic() || platform::isInside(target, path)) stack.push_back({&child, 0});
  }
  return {};
}

}  // namespace

OptionalEntry BrowserModel::current() const {
  if (trail_.empty()) return std::nullopt;
  return trail_.back();
}

void BrowserModel::back() {
  assertMainThread();
  if (page_ != LensPage::browse) {
    setPage(LensPage::browse);
    return;
  }
  if (!query_.isEmpty()) {
    setQuery(QString());
    return;
  }
  if (trail_.size() < 2) return;
  EntryList shorter = trail_;
  shorter.pop_back();
  setTrail(std::move(shorter));
  setCheckedMap({});
  setSelected(std::nullopt);
}

void BrowserModel::navigateTo(const Entry& target) {
  assertMainThread();
  if (trail_.empty()) return;
  EntryList chain = chainTo(trail_.front(), target.path());
  if (chain.empty()) return;
  if (chain.back().unreadable()) {
    notify(QStringLiteral("macOS does not allow this folder to be read."));
    return;
  }
  setCheckedMap({});
  setSelected(std::nullopt);
  if (target.directory()) {
    setTrail(std::move(chain));
  } else {
    chain.pop_back();
    setTrail(std::move(chain));
    setSelected(target);
  }
  setQuery(QString());
  setPage(LensPage::browse);
}

void BrowserModel::select(const Entry& entry) {
  assertMainThread();
  if (!isRealPath(entry)) return;
  const std::string path = entry.path();
  CheckedMap next = checked_;
  if (services_.input && services_.input->commandKeyHeld()) {
    if (!next.erase(path)) next.emplace(path, entry);
  } else {
    next = CheckedMap{{path, entry}};
  }
  setCheckedMap(next);
  if (auto found = checked_.find(path); found != checked_.end()) setSelected(found->second);
  else if (!checked_.empty()) setSelected(checked_.begin()->second);
  else setSelected(std::nullopt);
}

void BrowserModel::setChecked(const Entry& entry, bool on) {
  assertMainThread();
  if (!isRealPath(entry)) return;
  CheckedMap next = checked_;
  if (on) {
    next.insert_or_assign(entry.path(), entry);
    setCheckedMap(std::move(next));
    setSelected(entry);
  } else {
    next.erase(entry.path());
    setCheckedMap(std::move(next));
    setSelected(checked_.empty() ? OptionalEntry() : OptionalEntry(checked_.begin()->second));
  }
}

void BrowserModel::clearSelection() {
  assertMainThread();
  setCheckedMap({});
  setSelected(std::nullopt);
}

EntryList BrowserModel::cleanupItems() const {
  struct Ticked {
    size_t length;
    const std::string* path;
    const Entry* entry;
  };
  std::vector<Ticked> items;
  items.reserve(checked_.size());
  for (const auto& [path, entry] : checked_) items.push_back({graphemeCount(path), &path, &entry});
  // Shortest first; the map's order breaks ties.
  std::stable_sort(items.begin(), items.end(), [](const Ticked& a, const Ticked& b) { return a.length < b.length; });
  EntryList kept;
  std::vector<const std::string*> keptPaths;
  for (const Ticked& item : items) {
    bool inside = std::any_of(keptPaths.begin(), keptPaths.end(),
                              [&](const std::string* ancestor) { return platform::isInside(*item.path, *ancestor); });
    if (inside) continue;
    keptPaths.push_back(item.path);
    kept.push_back(*item.entry);
  }
  return kept;
}

RiskLevel BrowserModel::risk(const Entry& entry) const {
  std::vector<std::string> paths;
  paths.reserve(suggestions_.size());
  for (const Entry& suggestion : suggestions_) paths.push_back(suggestion.path());
  return riskLevel(entry, paths);
}

}  // namespace volmira
