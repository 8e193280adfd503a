#pragma once
// Moving through the tree and the two selections: the inspector's entry and the ticked set.
#include "model/ModelTypes.h"
#include "policy/RiskLevel.h"

namespace volmira {

class BrowserModel;

class Navigation {
 public:
  explicit Navigation(BrowserModel& model) : model_(model) {}
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  OptionalEntry current() const;
  EntryList cleanupItems() const;
  RiskLevel risk(const Entry& entry) const;

  void back();
  void navigateTo(const Entry& target);
  void select(const Entry& entry);
  void setChecked(const Entry& entry, bool on);
  void clearSelection();

 private:
  BrowserModel& model_;
};

}  // namespace volmira
