#include "policy/RemovalReview.h"

#include <sys/stat.h>

#include <climits>
#include <optional>
#include <vector>

#include "platform/LinkRule.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "scan/LibraryCategories.h"
#include "scan/SystemData.h"
#include "text/Split.h"
#include "text/UnicodeText.h"

namespace volmira {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The components below the user Library of a resolved path, or nothing when
// the path does not lie strictly inside it. A Library of "/" would make every
// path match, so the prefix is always the Library path plus "/".
std::optional<std::vector<std::string_view>> componentsBelow(std::string_view resolved, const std::string& library) {
  std::string prefix = library + "/";
  if (!startsWith(resolved, prefix)) return std::nullopt;
  return nonEmptyPieces(resolved.substr(prefix.size()), '/');
}

bool namesAppleContainer(const std::string& folder) {
  std::optional<std::string> identifier = containerIdentifier(folder);
  return identifier && lowercased(*identifier).find("com.apple.") != std::string::npos;
}

RemovalReview reviewOfPath(const std::string& path, const std::string& library) {
  if (path.empty() || path[0] != '/') return RemovalReview::unavailable(kSummaryReviewMessage);
  // A system call reads a path only up to a NUL byte: "x/..<NUL>y" names the
  // folder above x. Such text never comes from the file system.
  if (path.find('\0') != std::string::npos) return RemovalReview::unavailable(kOutsideReviewMessage);
  std::string resolved = platform::resolvingSymlinks(path);
  // A link anywhere on the way, or a path that is not in standard form, could
  // lead somewhere other than it appears to.
  if (resolved != path) return RemovalReview::unavailable(kOutsideReviewMessage);
  std::optional<std::vector<std::string_view>> parts = componentsBelow(resolved, library);
  if (!parts || platform::hasLinkBelow(path, library)) return RemovalReview::unavailable(kOutsideReviewMessage);
  const LibraryCategory* row = parts->empty() ? nullptr : libraryCategory((*parts)[0]);
  if (parts->size() < 2 || !row || !row->editable()) return RemovalReview::unavailable(kLibraryLocationReviewMessage);

  std::string_view category = (*parts)[0];
  std::string_view item = (*parts)[1];
  std::string lowerItem = lowercased(item);
  if (startsWith(lowerItem, "com.apple.") || startsWith(lowerItem, "group.com.apple."))
    return RemovalReview::unavailable(kSystemItemReviewMessage);
  if (row->container &&
      namesAppleContainer(platform::appendingComponent(platform::appendingComponent(library, category), item)))
    return RemovalReview::unavailable(kSystemContainerReviewMessage);
  if (row->removal == ItemRemoval::ordinary) return RemovalReview::ordinary(kRecreatableReviewMessage);
  return RemovalReview::caution(kAppDataReviewMessage);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string resolvedUserLibraryPath() { return platform::resolvingSymlinks(platform::userLibraryPath()); }

bool isEditableLibraryFolder(std::string_view folder) {
  const LibraryCategory* row = libraryCategory(folder);
  return row && row->editable();
}

RemovalReview removalReview(const Entry& entry) { return reviewOfPath(entry.path(), resolvedUserLibraryPath()); }

bool editable(const std::string& path, CategoryFolder categoryFolder) {
  // Only the trailing slashes a directory URL may carry are forgiven. "." and
  // ".." would be resolved lexically here but physically by the file system
  // ("link/.." leaves the Library), so a path must already be standard.
  if (path.find('\0') != std::string::npos) return false;
  std::string written = withoutTrailingSlashes(path);
  std::string standard = platform::standardizedPath(written);
  if (standard != written) return false;
  if (platform::resolvingSymlinks(standard) != standard) return false;

  std::string library = resolvedUserLibraryPath();
  std::optional<std::vector<std::string_view>> parts = componentsBelow(standard, library);
  if (!parts || parts->empty()) return false;
  if (!isEditableLibraryFolder((*parts)[0]) || platform::hasLinkBelow(standard, library)) return false;
  if (parts->size() == 1) return categoryFolder == CategoryFolder::included;
  std::string probe = platform::appendingComponent(platform::appendingComponent(library, (*parts)[0]), (*parts)[1]);
  return reviewOfPath(probe, library).allowed();
}

}  // namespace volmira
