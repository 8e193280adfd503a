#pragma once
// Moving through the tree and the two selections: the inspector's entry and the ticked set.
#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "policy/RiskLevel.h"

namespace volmira {

class Navigation : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  OptionalEntry current() const;
  EntryList cleanupItems() const;
  RiskLevel risk(const Entry& entry) const;

  void back();
  void navigateTo(const Entry& target);
  void select(const Entry& entry);
  void setChecked(const Entry& entry, bool on);
  void clearSelection();
};

}  // namespace volmira
