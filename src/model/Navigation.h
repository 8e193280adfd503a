#pragma once
// Moving through the tree and the two selections: the inspector's entry and the ticked set.
// Contracts as ModelFamily.h describes them.
#include <string>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "policy/RiskLevel.h"

namespace volmira {

class Navigation : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // The shown folder: the last of the trail; none before the first scan.
  OptionalEntry current() const;
  // The ticked items without those inside other ticked items, shortest path first: what a cleanup, a copy or a
  // move works on.
  EntryList cleanupItems() const;
  // The entry's risk level, given the current cleanup suggestions.
  RiskLevel risk(const Entry& entry) const;

  // Any time: another page returns to browse; else a query is cleared; else, after a jump, back where it
  // started (trail); else one folder up (trail), no ticks.
  Q_INVOKABLE void back();
  // Needs a tree holding `target`; unreadable: a notice only. Trail to it (a file: its folder, selected), no ticks,
  // no query, page browse.
  void navigateTo(const Entry& target);
  // As navigateTo; when that opens a folder two or more levels below the shown one (a nested block of the
  // map), the next back() returns to the shown one.
  void jumpTo(const Entry& target);
  // Real paths only: ticks just `entry` (with the command key held: toggles it) and sets selected.
  void select(const Entry& entry);
  // Real paths only: ticks or unticks `entry`; selected becomes it, or the first tick left.
  void setChecked(const Entry& entry, bool on);
  // Real paths only, in one change: unticks `off`, then ticks `on`; selected becomes the last of `on`, or
  // the first tick left.
  void setCheckedMany(const EntryList& on, const EntryList& off);
  // Any time: no ticks, nothing selected.
  Q_INVOKABLE void clearSelection();

  // The end of a scan or an inspection, the one place a new tree comes in: trail {root}, no ticks, nothing
  // selected, no query, and the tree's cleanup suggestions.
  void publishTree(const Entry& root);
  // No tree at all (before the first scan): no trail, ticks, query or suggestions.
  void clearTree();

 private:
  // Where the last jump started and the folder it opened; back() from that folder returns to the start.
  EntryList jumpedFrom_;
  std::string jumpedTo_;
};

}  // namespace volmira
