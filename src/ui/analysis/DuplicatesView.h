#pragma once
// The Duplicates page's rows: one header row per group (largest estimate
// first) followed by its files, the preserved copy marked.
#include <QVariantList>

#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

class DuplicatesView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // Rows {kind: "header", key, text} and {kind: "entry", key, entry, keep}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY groupsChanged)
  Q_PROPERTY(int groupCount READ groupCount NOTIFY groupsChanged)
  // What the page says when there are no groups.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  QVariantList rows() const;
  int groupCount() const;
  QString emptyText() const;

 signals:
  void groupsChanged();
  void emptyTextChanged();

 protected:
  void connectModel(BrowserModel& model) override;
};

// "<n> identical files · up to <size>".
QString duplicateGroupHeader(const DuplicateGroup& group);

}  // namespace volmira::ui
