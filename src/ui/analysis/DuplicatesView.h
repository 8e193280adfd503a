#pragma once
// The Duplicates page's rows: one header row per group (largest estimate
// first) followed by its files, the preserved copy marked.
#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

// Rows {kind: "header", key, text} and {kind: "entry", key, entry, keep}.
class DuplicatesView : public volmira::ui::ListAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // What the page says when there are no groups.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

 public:
  explicit DuplicatesView(QObject* parent = nullptr);

  QString emptyText() const;

 signals:
  void emptyTextChanged();

 protected:
  QVariantList rowsOf(BrowserModel& model) const override;
  bool emptyIn(BrowserModel& model) const override { return model.duplicateGroups().empty(); }
  void connectModel(BrowserModel& model) override;
};

// "<n> identical files · up to <size>".
QString duplicateGroupHeader(const DuplicateGroup& group);

}  // namespace volmira::ui
