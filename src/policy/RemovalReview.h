#pragma once
// What may be changed: the removal review of one item and the editable test of
// one location. Both are decided from the path (and, for containers, one small
// metadata file) at the moment of the call; callable from any thread.
#include <string>
#include <string_view>

#include "scan/Entry.h"

namespace volmira {

inline constexpr std::string_view kSummaryReviewMessage =
    "This is a summary of several locations. Open it to review individual items.";
inline constexpr std::string_view kOutsideReviewMessage =
    "This location belongs to macOS or is outside your user Library. Removing it could prevent your Mac "
    "from working. Volmira will not move it.";
inline constexpr std::string_view kLibraryLocationReviewMessage =
    "This Library location may contain essential settings or system data. Volmira will not move it.";
inline constexpr std::string_view kSystemItemReviewMessage =
    "This item belongs to macOS. Removing it could affect system features. Volmira will not move it.";
inline constexpr std::string_view kSystemContainerReviewMessage =
    "This container belongs to macOS. Removing it could affect system features. Volmira will not move it.";
inline constexpr std::string_view kRecreatableReviewMessage =
    "Apps may recreate these files. Quit the associated app first to avoid interrupting it. You can restore "
    "the item from Trash.";
inline constexpr std::string_view kAppDataReviewMessage =
    "This may contain app settings, saved work or shared data. Removing it could break an app or affect "
    "macOS features. Review the location carefully and quit the app first.";

// The verdict on removing one item, with the text that explains it.
class RemovalReview {
 public:
  enum class Case { unavailable, caution, ordinary };

  static RemovalReview unavailable(std::string_view message) { return {Case::unavailable, message}; }
  static RemovalReview caution(std::string_view message) { return {Case::caution, message}; }
  static RemovalReview ordinary(std::string_view message) { return {Case::ordinary, message}; }

  Case kind() const { return case_; }
  const std::string& message() const { return message_; }
  // False only for unavailable.
  bool allowed() const { return case_ != Case::unavailable; }
  // False only for ordinary.
  bool warning() const { return case_ != Case::ordinary; }

  friend bool operator==(const RemovalReview&, const RemovalReview&) = default;

 private:
  RemovalReview(Case kind, std::string_view message) : case_(kind), message_(message) {}
  Case case_;
  std::string message_;
};

// The current user's Library ($HOME/Library) with symbolic links resolved and
// the path standardized; the one prefix every editable location lies below.
std::string resolvedUserLibraryPath();

// True for the folder of an editable Library category (scan/LibraryCategories.h),
// the only folders directly inside the user Library whose contents may change.
bool isEditableLibraryFolder(std::string_view folder);

// May the user remove `entry`, and why. Only the entry's path is used;
// everything at or below one item directly inside an editable folder shares
// that item's review, except that any symbolic link or non-standard form in
// the full path makes it unavailable.
RemovalReview removalReview(const Entry& entry);

// Whether an editable folder itself (the Caches folder, …) counts as editable:
// included for paste and transfer destinations, excluded for the sources of
// moves, copies, Trash and undo.
enum class CategoryFolder { excluded, included };

// May the application change anything at `path`. Included, an editable folder
// itself counts; excluded, only items inside one do, and only when the removal
// review of the item directly inside the folder is allowed. Paths with ".",
// ".." or empty components, or reached through a symbolic link, are never editable.
bool editable(const std::string& path, CategoryFolder categoryFolder);

}  // namespace volmira
