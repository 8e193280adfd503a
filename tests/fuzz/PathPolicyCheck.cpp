/*
 * Builds a home folder with container metadata and symbolic links, and checks that the policy
 * allows removal or editing only for places really inside an editable Library folder. An input is
 * tried as it stands and again below the Library; the policy is asked first, and what it allows is
 * then judged independently, by the text of the path and by the links on disk. The home has to be
 * built before any path is checked, and the path returned for it passed in. Refusals are not
 * faults, except when a path is editable as an item but not as a destination.
 */
#include "PathPolicyCheck.h"

#include "PlistFixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/Paths.h"
#include "policy/RemovalReview.h"
#include "scan/Entry.h"
#include "scan/SystemData.h"

namespace volmira::fuzz {

namespace {

// Throws, so that a broken fixture is kept apart from a policy fault, which is returned as text.
void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("cannot build the fixture home: " + what);
}

// Makes each prefix in turn, for "/a/b" first "/a" and then "/a/b". The search starts at 1 to skip
// the root slash, and folders that already exist are accepted.
void makeFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    require(mkdir(part.c_str(), 0755) == 0 || errno == EEXIST, part);
    if (slash == std::string::npos) return;
  }
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  require(static_cast<bool>(out), path);
}

// The target is stored as text and need not exist, which is what makes the dangling and the
// looping link possible.
void makeLink(const std::string& target, const std::string& link) {
  require(symlink(target.c_str(), link.c_str()) == 0, link);
}

// The identifier is inserted unescaped, so it must hold no XML markup characters.
std::string xmlMetadata(const std::string& identifier) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" +
         std::string(kContainerMetadataKey) + "</key><string>" + identifier + "</string></dict></plist>\n";
}

// Empty parts are kept, so that shapeFault can refuse them: "a//b/" gives "a", "", "b", "". Even
// empty text gives one part, so the first element can be read without a check. The views point
// into the caller's text.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    size_t slash = text.find('/', pos);
    parts.push_back(text.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) return parts;
    pos = slash + 1;
  }
}

// The root stays whole: "/a//" becomes "/a", but "//" becomes "/".
std::string withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// What a system call sees of the text: everything before the first NUL.
std::string_view asSystemSees(std::string_view path) { return path.substr(0, path.find('\0')); }

// Why `path` is not an editable folder of `library` (with `folderItself`) or
// a location strictly below one, written in standard form; nothing when it is.
std::optional<std::string> shapeFault(std::string_view path, const std::string& library, bool folderItself) {
  // The slash is compared as well as the prefix, or a sibling such as "LibraryOld/x" would pass as
  // being below "Library".
  if (path.size() <= library.size() + 1 || path.substr(0, library.size()) != library || path[library.size()] != '/')
    return "not below the Library";
  std::vector<std::string_view> parts = components(path.substr(library.size() + 1));
  if (!isEditableLibraryFolder(parts[0])) return "not in an editable folder";
  if (parts.size() == 1 && !folderItself) return "an editable folder itself";
  for (std::string_view part : parts)
    if (part.empty() || part == "." || part == "..") return "an empty, \".\" or \"..\" component";
  return std::nullopt;
}

// Why the file system could take `path` (below `library`) anywhere else than
// it reads: a link anywhere on the existing part of the way.
std::optional<std::string> linkFault(std::string_view path, const std::string& library) {
  // Starts at the first component below the Library, so links above it are not looked for. The
  // caller must have run shapeFault first, since this relies on the path being longer than the
  // Library's.
  for (size_t slash = path.find('/', library.size() + 1);; slash = path.find('/', slash + 1)) {
    std::string prefix(path.substr(0, slash));
    struct stat st;
    // lstat does not follow the last component, so dangling and looping links are found too. Links
    // earlier on the way were already caught as shorter prefixes.
    if (prefix.size() >= PATH_MAX || lstat(prefix.c_str(), &st) != 0) return std::nullopt;  // nothing more exists
    if (S_ISLNK(st.st_mode)) return "reached through the link " + prefix;
    if (slash == std::string_view::npos) return std::nullopt;
  }
}

std::optional<std::string> placeFault(std::string_view path, const std::string& library, bool folderItself) {
  if (std::optional<std::string> fault = shapeFault(path, library, folderItself)) return fault;
  std::string_view seen = asSystemSees(path);
  // A NUL can change the place meant: "Caches/" followed by NUL and "x" has two components as
  // text, but the system sees the folder "Caches" itself. The text is therefore judged a second
  // time, cut at the NUL.
  if (seen.size() != path.size()) {
    if (std::optional<std::string> fault = shapeFault(withoutTrailingSlashes(seen), library, folderItself))
      return "as the file system reads it, " + *fault;
  }
  return linkFault(seen, library);
}

std::optional<std::string> checkPath(const std::string& path, const std::string& library) {
  // The byte count helps when the path holds a NUL, where C-style printing would stop early.
  auto fail = [&](const std::string& why) {
    return std::optional<std::string>(why + " (path of " + std::to_string(path.size()) + " bytes: \"" + path + "\")");
  };
  // The same path is reviewed as a folder and as a file, and neither may be allowed outside the
  // permitted places.
  for (bool directory : {true, false}) {
    Entry entry(path, std::string(platform::lastPathComponent(path)), 0, directory, {}, false);
    // A file directly below "//" comes back below "/": the scanner never
    // writes a repeated slash, so only the policy's view of it matters.
    bool belowDoubleSlash =
        !directory && path.size() >= 2 && path.compare(0, 2, "//") == 0 && path.find('/', 2) == std::string::npos;
    if (entry.path() != path && !belowDoubleSlash) return fail("the entry does not keep its path");
    if (removalReview(entry).allowed()) {
      if (path.empty() || path[0] != '/') return fail("removal allowed for a relative path");
      // The path goes in unstripped and with folderItself false, so allowing "Caches" itself, or
      // "Caches/x/" with its trailing slash, counts as a fault.
      if (std::optional<std::string> fault = placeFault(path, library, false))
        return fail("removal allowed, but " + *fault);
    }
  }
  bool inside = editable(path, CategoryFolder::excluded);
  bool destination = editable(path, CategoryFolder::included);
  // Whatever can be edited as an item must also serve as a destination; the reverse need not hold,
  // as for "Caches" itself.
  if (inside && !destination) return fail("editable as an item but not as a destination");
  if (destination) {
    // Trailing slashes are tolerated here, unlike for removal. Passing !inside lets an editable
    // folder itself through only when the policy accepted it purely as a destination.
    if (std::optional<std::string> fault = placeFault(withoutTrailingSlashes(path), library, !inside))
      return fail(std::string(inside ? "editable" : "editable as a destination") + ", but " + *fault);
  }
  return std::nullopt;
}

}  // namespace

// The folder must exist and not hold this fixture yet, since making the same links twice throws.
// The path is resolved first, so the returned home contains no links.
std::string makePolicyFixtureHome(const std::string& folder) {
  char resolved[PATH_MAX];
  require(realpath(folder.c_str(), resolved) != nullptr, folder);
  const std::string root = resolved;
  const std::string home = root + "/home";
  const std::string library = home + "/Library";
  const std::string outside = root + "/outside";
  for (const char* made :
       {"Caches/com.example.app/fsCachedData", "Logs/DiagnosticReports", "Application Support/Example/Saved",
        "Preferences", "Keychains", "Containers/com.example.sandboxed/Data/Library", "Containers/8A3F0E2C-notes/Data",
        "Group Containers/group.example.shared/Library", "Group Containers/XK2.group.apple"})
    makeFolder(library + "/" + made);
  makeFolder(outside + "/Documents");
  writeBytes(library + "/Caches/com.example.app/fsCachedData/blob", "cached");
  writeBytes(library + "/Caches/loose.db", "file");
  writeBytes(library + "/Preferences/com.example.app.plist", xmlMetadata("not metadata"));
  writeBytes(outside + "/Documents/work.txt", "work");
  const std::string metadata = "/" + std::string(kContainerMetadataFile);
  writeBytes(library + "/Containers/com.example.sandboxed" + metadata, xmlMetadata("com.example.sandboxed"));
  // The folder's name differs from the identifier in its metadata, so the name alone does not tell
  // whose container it is. Binary and XML metadata are both present, to exercise both formats.
  writeBytes(library + "/Containers/8A3F0E2C-notes" + metadata, testing::binaryContainerMetadata("com.apple.Notes"));
  writeBytes(library + "/Group Containers/group.example.shared" + metadata, xmlMetadata("group.example.shared"));
  writeBytes(library + "/Group Containers/XK2.group.apple" + metadata,
             testing::binaryContainerMetadata("XK2.group.com.apple.notes"));
  makeLink(outside, library + "/Caches/outside");               // leaves the home
  makeLink("../Preferences", library + "/Caches/preferences");  // into a protected folder
  makeLink("8A3F0E2C-notes", library + "/Containers/notes");    // to a system container
  makeLink(outside + "/not-yet", library + "/Logs/dangling");   // leads out once created
  makeLink("loop", library + "/Application Support/loop");      // never resolves
  makeLink("com.example.app", library + "/Caches/alias");       // stays inside
  return home;
}

std::optional<std::string> pathPolicyFault(std::string_view input, const std::string& home) {
  const std::string library = home + "/Library";
  // The raw input covers absolute, relative and malformed paths. The second call puts it below the
  // Library, so that "Caches/alias/x" reaches the fixture's links without the input having to
  // spell out the home.
  if (std::optional<std::string> fault = checkPath(std::string(input), library)) return fault;
  return checkPath(library + "/" + std::string(input), library);
}

}  // namespace volmira::fuzz
