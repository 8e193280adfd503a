// Moving through the tree and the two selections: the inspector's entry and the ticked set.
#include "model/Navigation.h"

#include <algorithm>

#include "analysis/CleanupSuggestions.h"
#include "model/BrowserModel.h"
#include "platform/Paths.h"
#include "text/UnicodeText.h"

namespace volmira {

namespace {

// Entries without an absolute path can be shown but never ticked here, which also keeps them out
// of cleanupItems().
bool isRealPath(const Entry& entry) { return !entry.path().empty() && entry.path()[0] == '/'; }

// The chain of nodes from `root` to the node with `target`'s path, or empty.
EntryList chainTo(const Entry& root, const std::string& target) {
  // One level of a depth-first walk without recursion: the node, and the index of its child to
  // look at next. The stack always holds the path from the root down to the current node, so on a
  // hit the chain is read straight off it.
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
    // The index advances before the push below, which may move the stack's storage; `frame` must
    // not be used after that push.
    const Entry& child = children[frame.next++];
    if (child.hasPath(target)) {
      EntryList chain;
      for (const Frame& f : stack) chain.push_back(*f.node);
      chain.push_back(child);
      return chain;
    }
    if (!child.directory()) continue;
    std::string path = child.path();
    // Descends only where the target can be: for /a/b/c the folder /a/b is entered and /a/x
    // skipped. A synthetic node is searched whatever its path.
    if (child.isSynthetic() || platform::isInside(target, path)) stack.push_back({&child, 0});
  }
  return {};
}

}  // namespace

OptionalEntry Navigation::current() const {
  if (model_.trail().empty()) return std::nullopt;
  return model_.trail().back();
}

void Navigation::back() {
  assertMainThread();
  if (model_.page() != LensPage::browse) {
    model_.setPage(LensPage::browse);
    return;
  }
  if (!model_.query().isEmpty()) {
    model_.setQuery(QString());
    return;
  }
  if (model_.trail().size() < 2) return;
  EntryList shorter = model_.trail();
  // Holds only while the folder the jump opened is still the shown one. After a jump from /a to
  // /a/b/c this returns to /a; otherwise the step is one level, to /a/b.
  if (!jumpedFrom_.empty() && shorter.back().path() == jumpedTo_ && jumpedFrom_.size() < shorter.size()) {
    shorter = std::move(jumpedFrom_);
  } else {
    shorter.pop_back();
  }
  jumpedFrom_.clear();
  jumpedTo_.clear();
  model_.setTrail(std::move(shorter));
  model_.setCheckedMap({});
  model_.setSelected(std::nullopt);
}

void Navigation::jumpTo(const Entry& target) {
  assertMainThread();
  // A copy, because navigateTo() replaces the trail. It also forgets the previous jump, so the new
  // one is recorded only after it returns.
  EntryList before = model_.trail();
  navigateTo(target);
  const EntryList& after = model_.trail();
  // A refused navigation leaves the trail as it was and ends here too. With two folders before, at
  // least four are needed after; three is a plain step down, which back() undoes anyway.
  if (before.empty() || after.size() < before.size() + 2) return;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i].path() != after[i].path()) return;
  jumpedTo_ = after.back().path();
  jumpedFrom_ = std::move(before);
}

void Navigation::navigateTo(const Entry& target) {
  assertMainThread();
  jumpedFrom_.clear();
  jumpedTo_.clear();
  if (model_.trail().empty()) return;
  // Searches from the root of the tree, not from the shown folder, so the target may lie in
  // another branch.
  EntryList chain = chainTo(model_.trail().front(), target.path());
  if (chain.empty()) return;
  if (chain.back().unreadable()) {
    model_.notify(QStringLiteral("macOS does not allow this folder to be read."));
    return;
  }
  model_.setCheckedMap({});
  model_.setSelected(std::nullopt);
  if (target.directory()) {
    model_.setTrail(std::move(chain));
  } else {
    // The chain ends in the file itself; without it the trail ends at the folder that holds the
    // file.
    chain.pop_back();
    model_.setTrail(std::move(chain));
    model_.setSelected(target);
  }
  model_.setQuery(QString());
  model_.setPage(LensPage::browse);
}

void Navigation::select(const Entry& entry) {
  assertMainThread();
  if (!isRealPath(entry)) return;
  const std::string path = entry.path();
  CheckedMap next = model_.checked();
  const auto& input = model_.services().input;
  if (input && input->commandKeyHeld()) {
    // erase() returns 0 when the path was not ticked, so this toggles: with a ticked, b gives a
    // and b, and b again leaves a.
    if (!next.erase(path)) next.emplace(path, entry);
  } else {
    next = CheckedMap{{path, entry}};
  }
  model_.setCheckedMap(next);
  const CheckedMap& checked = model_.checked();
  // Read back after the change, so that the inspector shows a ticked entry: the clicked one, or
  // the first by path if the click unticked it.
  if (auto found = checked.find(path); found != checked.end())
    model_.setSelected(found->second);
  else if (!checked.empty())
    model_.setSelected(checked.begin()->second);
  else
    model_.setSelected(std::nullopt);
}

void Navigation::setChecked(const Entry& entry, bool on) {
  assertMainThread();
  if (!isRealPath(entry)) return;
  CheckedMap next = model_.checked();
  if (on) {
    next.insert_or_assign(entry.path(), entry);
    model_.setCheckedMap(std::move(next));
    model_.setSelected(entry);
  } else {
    next.erase(entry.path());
    model_.setCheckedMap(std::move(next));
    const CheckedMap& checked = model_.checked();
    model_.setSelected(checked.empty() ? OptionalEntry() : OptionalEntry(checked.begin()->second));
  }
}

void Navigation::setCheckedMany(const EntryList& on, const EntryList& off) {
  assertMainThread();
  CheckedMap next = model_.checked();
  // Unticking comes first, so an entry in both lists ends up ticked.
  for (const Entry& entry : off)
    if (isRealPath(entry)) next.erase(entry.path());
  const Entry* last = nullptr;
  for (const Entry& entry : on) {
    if (!isRealPath(entry)) continue;
    next.insert_or_assign(entry.path(), entry);
    last = &entry;
  }
  model_.setCheckedMap(std::move(next));
  const CheckedMap& checked = model_.checked();
  if (last)
    model_.setSelected(*last);
  else
    model_.setSelected(checked.empty() ? OptionalEntry() : OptionalEntry(checked.begin()->second));
}

void Navigation::clearSelection() {
  assertMainThread();
  model_.setCheckedMap({});
  model_.setSelected(std::nullopt);
}

void Navigation::publishTree(const Entry& root) {
  // The remembered trail holds entries of the previous tree, which back() must not bring back.
  jumpedFrom_.clear();
  jumpedTo_.clear();
  model_.setTrail({root});
  clearSelection();
  model_.setQuery(QString());
  model_.setSuggestions(cleanupSuggestions(root));
}

void Navigation::clearTree() {
  model_.setTrail({});
  clearSelection();
  model_.setQuery(QString());
  model_.setSuggestions({});
}

// A folder's path is shorter than any path inside it, so after sorting by length each item's
// ticked ancestors come before it. Ticks /a, /a/b and /c/d give /a and /c/d.
EntryList Navigation::cleanupItems() const {
  struct Ticked {
    size_t length;
    // Points into the model's ticked map, which must not be replaced while this list is in use.
    const std::string* path;
    const Entry* entry;
  };
  const CheckedMap& checked = model_.checked();
  std::vector<Ticked> items;
  items.reserve(checked.size());
  for (const auto& [path, entry] : checked) items.push_back({graphemeCount(path), &path, &entry});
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

// Collects the suggestion paths anew on every call, so the answer follows the latest publishTree()
// or clearTree().
RiskLevel Navigation::risk(const Entry& entry) const {
  const EntryList& suggestions = model_.suggestions();
  std::vector<std::string> paths;
  paths.reserve(suggestions.size());
  for (const Entry& suggestion : suggestions) paths.push_back(suggestion.path());
  return riskLevel(entry, paths);
}

}  // namespace volmira
