#pragma once
// The model's properties, each declared once. A row gives the type, the name,
// the setter, the initial value, who may set it, and how the window sees it:
//   public   anyone may assign;
//   private  only the model's own operations (and testing::ModelAccess), as
//            the value keeps an invariant with work in flight;
//   read / write  the window shows it under the same name and type (write: and assigns it);
//   signal        the window shows it in another form, written by hand, but the change signal is the same;
//   none          the window does not see it, or handles it wholly by hand.
// From each row BrowserModel gets `name()`, `setter(value)`, the signal
// `nameChanged()` fired on every assignment, and the member `name_`.
#include <type_traits>

#define VOLMIRA_MODEL_PROPERTIES(X)                                                        \
  X(EntryList, trail, setTrail, {}, public, signal)                                        \
  X(bool, scanning, setScanning, false, private, read)                                     \
  X(QString, status, setStatus, QStringLiteral("Ready"), public, read)                     \
  X(qint64, denied, setDenied, 0, public, read)                                            \
  X(StringList, unreadablePaths, setUnreadablePaths, {}, public, signal)                   \
  X(qint64, scanned, setScanned, 0, public, read)                                          \
  X(OptionalEntry, pending, setPending, {}, public, signal)                                \
  X(OptionalEntry, selected, setSelected, {}, public, signal)                              \
  X(QString, query, setQuery, {}, public, write)                                           \
  X(EntryList, searchResults, setSearchResults, {}, public, none)                          \
  X(EntryList, suggestions, setSuggestions, {}, public, none)                              \
  X(OptionalTransfer, transfer, setTransfer, {}, public, signal)                           \
  X(bool, busy, setBusy, false, private, read)                                             \
  X(LensPage, page, setPage, LensPage::browse, public, signal)                             \
  X(CheckedMap, checked, setCheckedMap, {}, public, none)                                  \
  X(bool, showCleanupPreview, setShowCleanupPreview, false, public, write)                 \
  X(DuplicateGroupList, duplicateGroups, setDuplicateGroups, {}, public, none)             \
  X(bool, duplicateScanning, setDuplicateScanning, false, public, read)                    \
  X(QString, duplicateProgress, setDuplicateProgress, {}, public, read)                    \
  X(SnapshotList, snapshots, setSnapshots, {}, public, none)                               \
  X(OperationList, operations, setOperations, {}, private, none)                           \
  X(OptionalOperation, undoPending, setUndoPending, {}, public, signal)                    \
  X(OptionalUuid, selectedSnapshot, setSelectedSnapshot, {}, public, signal)               \
  X(AdvancedSection, advancedSection, setAdvancedSection, AdvancedSection::apps, public, signal) \
  X(bool, showInspector, setShowInspector, false, public, write)                           \
  X(OptionalText, expandedApp, setExpandedApp, {}, public, signal)                         \
  X(GrowthAlertList, growthAlerts, setGrowthAlerts, {}, public, signal)                    \
  X(CleanupReportList, cleanupReports, setCleanupReports, {}, public, none)                \
  X(QString, reportedGB, setReportedGB, {}, public, write)                                 \
  X(bool, showAbout, setShowAbout, false, public, write)                                   \
  X(QString, notice, setNotice, {}, public, read)                                          \
  X(bool, showNotice, setShowNotice, false, public, write)                                 \
  X(bool, analyticsConsent, setAnalyticsConsent, false, public, read)                      \
  X(bool, showPrivacy, setShowPrivacy, false, public, write)

namespace volmira {

// Small values are read by value, the rest by reference.
template <typename T>
using PropertyRead = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

}  // namespace volmira

// Expansions of one row inside BrowserModel; moc reads them too.
#define VOLMIRA_PROPERTY_WRITE_public(setter) WRITE setter
#define VOLMIRA_PROPERTY_WRITE_private(setter)
#define VOLMIRA_MODEL_Q_PROPERTY(Type, name, setter, initial, access, view) \
  Q_PROPERTY(Type name READ name VOLMIRA_PROPERTY_WRITE_##access(setter) NOTIFY name##Changed)
#define VOLMIRA_MODEL_GETTER(Type, name, setter, initial, access, view) \
  PropertyRead<Type> name() const { return name##_; }
#define VOLMIRA_MODEL_SETTER(Type, name, setter, initial, access, view) \
 access:                                                                \
  void setter(Type value);
#define VOLMIRA_MODEL_SIGNAL(Type, name, setter, initial, access, view) void name##Changed();
#define VOLMIRA_MODEL_MEMBER(Type, name, setter, initial, access, view) Type name##_ = initial;
// Every assignment notifies, also of an equal value: views refresh on each.
#define VOLMIRA_MODEL_SETTER_DEFINITION(Type, name, setter, initial, access, view) \
  void BrowserModel::setter(Type value) {                                          \
    assertMainThread();                                                            \
    name##_ = std::move(value);                                                    \
    emit name##Changed();                                                          \
  }
// Static forwarders to the private setters, for ModelInternals and testing::ModelAccess.
#define VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS_private(Type, setter) \
  static void setter(BrowserModel& model, Type value) { model.setter(std::move(value)); }
#define VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS_public(Type, setter)
#define VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS(Type, name, setter, initial, access, view) \
  VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS_##access(Type, setter)
