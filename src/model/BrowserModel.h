#pragma once
// The one observable object that holds the application's state. It lives on
// the main thread: every property is read and written there and every change
// signal fires on each assignment, also when the value is equal. Long work runs
// on workers that get copies and hand results back through queued calls.
// The operations live in one class per family (ScanSession, Navigation, …),
// which the model owns and forwards to.
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "analysis/AppStorage.h"
#include "model/Duplicates.h"
#include "model/History.h"
#include "model/Inspection.h"
#include "model/ModelProperties.h"
#include "model/ModelTypes.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "model/Search.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"
#include "platform/Services.h"
#include "policy/RiskLevel.h"
#include "scan/StopFlag.h"

namespace volmira {

namespace testing {
struct ModelAccess;
}
struct ModelInternals;

class BrowserModel : public QObject {
  Q_OBJECT
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_Q_PROPERTY)
  Q_PROPERTY(bool atRoot READ atRoot NOTIFY trailChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
  // Space macOS frees on its own when it is needed (0 where none is reported).
  Q_PROPERTY(qint64 purgeableBytes READ purgeableBytes NOTIFY purgeableBytesChanged)

 public:
  explicit BrowserModel(platform::Services services, QObject* parent = nullptr);
  ~BrowserModel() override;

  // The properties of the table: getters, then setters (some private).
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_GETTER)
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_SETTER)

 public:
  // Derived values, computed on every read.
  OptionalEntry current() const { return navigation_.current(); }
  bool atRoot() const { return trail_.size() < 2; }
  bool searching() const { return search_.searching(); }
  EntryList cleanupItems() const { return navigation_.cleanupItems(); }
  EntryList selection() const { return cleanupItems(); }
  std::optional<std::string> pasteDestination() const { return transfers_.pasteDestination(); }
  std::vector<AppStorageGroup> appStorageGroups() const { return history_.appStorageGroups(); }
  QString likelyOwner(const Entry& entry) const { return history_.likelyOwner(entry); }
  RiskLevel risk(const Entry& entry) const { return navigation_.risk(entry); }
  bool leavesDuplicateCopies(const EntryList& items) const { return duplicates_.leavesCopies(items); }
  const std::optional<GrowthBaseline>& growthBaseline() const { return history_.growthBaseline(); }
  // The local snapshots of the scanned volumes, as the last scan found them.
  const platform::SnapshotListing& localSnapshots() const { return localSnapshots_; }
  void setLocalSnapshots(platform::SnapshotListing listing);
  // The allocated bytes of the unclassified macOS assets in the last scan.
  int64_t unclassifiedAssetsBytes() const { return scanSession_.systemRootBytes(kUnclassifiedAssetsRoot); }
  const platform::Services& services() const { return services_; }
  // The clock that dates snapshots, baselines, alerts and reports; tests set their own.
  void setClock(std::function<Date()> clock);

  // Navigation and selection.
  void notify(const QString& message);
  void back();
  void navigateTo(const Entry& entry);
  void select(const Entry& entry);
  void setChecked(const Entry& entry, bool on);
  void clearSelection();

  // Scans and search.
  void scan(bool manualSnapshot = false);
  void cancel();
  // Runs on every change of `query`.
  void updateSearch();

  // Duplicates, history and reports.
  void startDuplicates();
  void cancelDuplicates();
  void dismissGrowth(const GrowthAlert& alert);
  void remeasure(const CleanupReport& report);
  // Measures the home volume's free space again for `purgeableBytes`.
  void measureFreeSpace();
  int64_t purgeableBytes() const { return purgeableBytes_; }
  void loadSavedState();
  // Writes the history; on failure notifies the user and returns false.
  bool saveState();

  // Move to Trash, restore.
  void reviewSelection();
  void trash(const Entry& entry);
  void trashItems(const EntryList& items);
  void addOperations(const OperationList& records);
  void undo(const OperationRecord& record);

  // Cut, copy, paste and moves.
  void editCommand(const QString& command);
  void copyItems(const EntryList& items, bool cut);
  void paste();
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move);
  void moveItems(const EntryList& items);
  void executeTransfer(const FileTransfer& transfer);

  // Inspection of one location.
  void chooseInspectionFolder();
  void inspect(const std::string& path);

  // Usage reporting and the update check.
  void startUsageReporting();
  void sendUsageHeartbeat();
  void setUsageConsent(bool on);
  void checkForUpdates();

  // What the System Settings value field does: keeps the text for this run and across launches.
  void editReportedGB(const QString& text);

 signals:
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_SIGNAL)
  void purgeableBytesChanged();
  void localSnapshotsChanged();

 private:
  friend struct testing::ModelAccess;
  friend struct ModelInternals;

  void assertMainThread() const;

  platform::Services services_;
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_MEMBER)
  int64_t purgeableBytes_ = 0;
  platform::SnapshotListing localSnapshots_;

  // The operation families, each holding its own state.
  ScanSession scanSession_{*this};
  Navigation navigation_{*this};
  Inspection inspection_{*this};
  History history_{*this};
  UsageReporting usageReporting_{*this};
  TrashOperations trashOperations_{*this};
  Transfers transfers_{*this};
  Search search_{*this};
  Duplicates duplicates_{*this};
};

}  // namespace volmira
