#pragma once
// Moving through the tree and the two selections: the inspector's entry and the ticked set.
#include <string>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "policy/RiskLevel.h"

namespace volmira {

class Navigation : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The shown folder: the last of the trail; none before the first scan.
  OptionalEntry current() const;
  // The ticked items without those inside other ticked items, shortest path first.
  EntryList cleanupItems() const;
  // The entry's risk level, given the current cleanup suggestions.
  RiskLevel risk(const Entry& entry) const;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void back();
  void navigateTo(const Entry& target);
  void jumpTo(const Entry& target);
  void select(const Entry& entry);
  void setChecked(const Entry& entry, bool on);
  void clearSelection();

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
