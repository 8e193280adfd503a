#pragma once
// Value types the model publishes, registered with Qt's meta-type system.
#include <QMetaType>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Duplicates.h"
#include "scan/Entry.h"
#include "store/Records.h"

namespace volmira {

// A prepared cut/copy/paste transfer awaiting confirmation.
struct FileTransfer {
  Uuid id;
  std::vector<std::string> sources;  // paths, in the order given
  std::string destination;           // standardized folder path
  bool move = false;
  std::map<std::string, FileIdentity> sourceIdentities;
  FileIdentity destinationIdentity;
};

// Pages of the main area; the title is the raw value.
enum class LensPage { browse, duplicates, history, undo, coverage, advanced, help };
// Whether the page shows the scanned tree, so that it waits for a scan.
enum class PageContent { tree, own };
// Whether the sidebar lists the page, or only links elsewhere open it.
enum class PageListing { sidebar, linked };
struct LensPageInfo {
  LensPage page;
  std::string_view name;  // how the window and its views name the page
  std::string_view title;
  std::string_view icon;
  PageContent content;
  PageListing listing;
};
// Every page once, in declaration order: the one table the model, the sidebar,
// the page area and the bridge read.
inline constexpr LensPageInfo kLensPages[] = {
    {LensPage::browse, "browse", "System Data", "internaldrive", PageContent::tree, PageListing::sidebar},
    {LensPage::duplicates, "duplicates", "Duplicate Finder", "doc.on.doc", PageContent::tree, PageListing::sidebar},
    {LensPage::history, "history", "Storage History", "chart.line.uptrend.xyaxis", PageContent::own,
     PageListing::sidebar},
    {LensPage::undo, "undo", "Undo", "arrow.uturn.backward", PageContent::own, PageListing::sidebar},
    {LensPage::coverage, "coverage", "Scan Coverage", "list.bullet.rectangle", PageContent::tree, PageListing::linked},
    {LensPage::advanced, "advanced", "Advanced", "slider.horizontal.3", PageContent::tree, PageListing::sidebar},
    {LensPage::help, "help", "Help & Support", "questionmark.circle", PageContent::own, PageListing::sidebar},
};
const LensPageInfo& lensPageInfo(LensPage page);
QString lensPageTitle(LensPage page);
QString lensPageIcon(LensPage page);

// Sections of the Advanced page.
enum class AdvancedSection { apps, reconciliation, growth, reports, scan };
struct AdvancedSectionInfo {
  AdvancedSection section;
  std::string_view name;  // how the window names the section
  std::string_view title;
};
// Every section once, in the order of the page's segmented control.
inline constexpr AdvancedSectionInfo kAdvancedSections[] = {
    {AdvancedSection::apps, "apps", "App Storage"},
    {AdvancedSection::reconciliation, "reconciliation", "Reconciliation"},
    {AdvancedSection::growth, "growth", "Growth Alerts"},
    {AdvancedSection::reports, "reports", "Cleanup Reports"},
    {AdvancedSection::scan, "scan", "Scan"},
};

using EntryList = std::vector<Entry>;
using OptionalEntry = std::optional<Entry>;
using CheckedMap = std::map<std::string, Entry>;
using StringList = std::vector<std::string>;
using DuplicateGroupList = std::vector<DuplicateGroup>;
using SnapshotList = std::vector<StorageSnapshot>;
using OperationList = std::vector<OperationRecord>;
using OptionalOperation = std::optional<OperationRecord>;
using OptionalTransfer = std::optional<FileTransfer>;
using OptionalUuid = std::optional<Uuid>;
using OptionalText = std::optional<QString>;
using GrowthAlertList = std::vector<GrowthAlert>;
using CleanupReportList = std::vector<CleanupReport>;

}  // namespace volmira

Q_DECLARE_METATYPE(volmira::EntryList)
Q_DECLARE_METATYPE(volmira::OptionalEntry)
Q_DECLARE_METATYPE(volmira::CheckedMap)
Q_DECLARE_METATYPE(volmira::StringList)
Q_DECLARE_METATYPE(volmira::DuplicateGroupList)
Q_DECLARE_METATYPE(volmira::SnapshotList)
Q_DECLARE_METATYPE(volmira::OperationList)
Q_DECLARE_METATYPE(volmira::OptionalOperation)
Q_DECLARE_METATYPE(volmira::OptionalTransfer)
Q_DECLARE_METATYPE(volmira::OptionalUuid)
Q_DECLARE_METATYPE(volmira::OptionalText)
Q_DECLARE_METATYPE(volmira::GrowthAlertList)
Q_DECLARE_METATYPE(volmira::CleanupReportList)
