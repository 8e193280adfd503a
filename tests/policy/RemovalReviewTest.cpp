/*
 * Checks the removal policy against a real folder tree in a temporary home. The fixture lays out
 * Caches, Logs, containers, links and look-alike folders, and table rows name a path in that tree
 * with the answer expected for it. removalReview() is checked for its kind and exact message,
 * editable() for a yes or no that also depends on whether category folders are included. Later
 * tests change the tree or HOME after the setup and ask again, because the answers must follow the
 * current state of the disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PolicyFixture.h"
#include "policy/RemovalReview.h"

namespace volmira {
namespace {

using testing::binaryMetadata;
using testing::entryAt;
using testing::FixtureHome;
using testing::makeDirectories;
using testing::makeSymlink;
using testing::writeFile;
using testing::xmlMetadata;

using Case = RemovalReview::Case;

// The expected messages are compared in full, so a change of wording in the policy has to be made
// here as well. They live at namespace scope because the case tables keep references to them.
const std::string kSummary = "This is a summary of several locations. Open it to review individual items.";
// Also expected for paths that do lie inside the Library but pass through a link or are not in
// plain form, such as "Caches//com.example.app".
const std::string kOutside =
    "This location belongs to macOS or is outside your user Library. Removing it could prevent your Mac from "
    "working. Volmira will not move it.";
// Expected for category folders such as Caches themselves, and for places in the Library outside
// the reviewed categories, such as Developer and Preferences.
const std::string kLibraryLocation =
    "This Library location may contain essential settings or system data. Volmira will not move it.";
// Expected where a name in the path begins with com.apple. or group.com.apple.; the next message
// is for containers recognised by their metadata instead.
const std::string kSystemItem =
    "This item belongs to macOS. Removing it could affect system features. Volmira will not move it.";
const std::string kSystemContainer =
    "This container belongs to macOS. Removing it could affect system features. Volmira will not move it.";
// Goes with Case::ordinary throughout the table, for items in Caches and Logs.
const std::string kRecreatable =
    "Apps may recreate these files. Quit the associated app first to avoid interrupting it. You can restore the "
    "item from Trash.";
// Goes with Case::caution throughout the table, for Application Support and for containers that
// are not recognised as Apple's.
const std::string kAppData =
    "This may contain app settings, saved work or shared data. Removing it could break an app or affect macOS "
    "features. Review the location carefully and quit the app first.";

const std::string kMetadata = ".com.apple.containermanagerd.metadata.plist";

// How a case names its path: below the Library, the home or the temporary folder,
// or as written.
enum class Base { library, home, root, literal };

// The label appears in failure output and has no influence on the result. A path based on home or
// root brings its own leading slash, while a Library path must not, because at() adds one.
struct PathCase {
  const char* label;
  Base base;
  std::string path;
};

// GoogleTest builds a new fixture object for each test, so a test may delete or relink parts of
// the tree without affecting the others.
class PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirectories(home.at("Caches/com.example.app/deep/deeper"));
    writeFile(home.at("Caches/com.example.app/deep/file.bin"), "x");
    // Matching names stand next to near misses. "com.apple" lacks the final dot, "com.applesauce"
    // continues with another letter and "x.com.apple.y" has the prefix in the middle, so these
    // three must be treated as ordinary items.
    for (const char* name : {"com.apple.Safari", "COM.APPLE.Music", "Com.Apple.News", "group.com.apple.notes",
                             "GROUP.Com.Apple.Shared", "com.apple", "com.applesauce", "x.com.apple.y"})
      makeDirectories(home.at(std::string("Caches/") + name));
    makeDirectories(home.at("Caches/com.apple.Safari/WebKit"));
    // The target is itself a removable item in Caches, so a refusal of this path can only come
    // from the link.
    makeSymlink(home.at("Caches/com.example.app"), home.at("Caches/link"));
    makeDirectories(home.root() + "/outside/victim");
    // This link leaves the Library altogether and sits inside an ordinary item, so checking just
    // the first folder below Caches would miss it.
    makeSymlink(home.root() + "/outside/victim", home.at("Caches/com.example.app/escape"));

    makeDirectories(home.at("Logs/com.example.log"));
    makeDirectories(home.at("Application Support/Example/Saves"));
    // Apple metadata in a place where it must have no effect: Application Support is not a
    // container folder, and the item stays at caution.
    writeFile(home.at("Application Support/Example/" + kMetadata), xmlMetadata("com.apple.Example"));
    // Counts as a folder of its own on a case-sensitive file system. It shows that the category
    // name is compared with exact case, unlike the com.apple. prefix.
    makeDirectories(home.at("caches/com.example.app"));
    makeDirectories(home.at("Developer/Xcode/DerivedData"));
    makeDirectories(home.at("Preferences"));

    // Containers with opaque names; the metadata decides.
    writeFile(home.at("Containers/3F2A-XML/" + kMetadata), xmlMetadata("com.apple.Notes"));
    // Gives the container a deep item, whose verdict has to come from the metadata two levels
    // above it.
    makeDirectories(home.at("Containers/3F2A-XML/Data/Library"));
    writeFile(home.at("Containers/9B1C-BIN/" + kMetadata), binaryMetadata("COM.Apple.mail"));
    // Here com.apple. stands in the middle of the identifier. That is enough for container
    // metadata, although it is not enough for an item name such as x.com.apple.y.
    writeFile(home.at("Containers/77AA-INSIDE/" + kMetadata), xmlMetadata("org.example.com.apple.helper"));
    writeFile(home.at("Containers/1D4E-THIRD/" + kMetadata), xmlMetadata("com.example.Editor"));
    // A second metadata file one level too deep. It names an Apple identifier, yet the container
    // must still be judged by com.example.Editor from the file above.
    writeFile(home.at("Containers/1D4E-THIRD/Data/" + kMetadata), xmlMetadata("com.apple.Nested"));
    // A well-formed property list whose identifier is a number. No text can be read from it, so
    // the container counts as unrecognised and not as Apple's.
    writeFile(home.at("Containers/5C5C-NUMBER/" + kMetadata),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>MCMMetadataIdentifier</key>"
              "<integer>7</integer></dict></plist>");
    // The text breaks off inside a key and cannot be parsed. The expected result is caution, the
    // same as for a container with no metadata at all.
    writeFile(home.at("Containers/6D6D-BROKEN/" + kMetadata), "<?xml version=\"1.0\"?><plist><dict><key>");
    makeDirectories(home.at("Containers/8E8E-NONE/Data"));
    writeFile(home.at("Group Containers/ABCDE.group.shared/" + kMetadata), binaryMetadata("Com.Apple.Shared"));
    makeDirectories(home.at("Group Containers/group.com.apple.notes"));
    makeDirectories(home.at("Group Containers/ABCDE.group.example"));

    // The fixture sets VOLMIRA_SYSTEM_ROOT to this "system" folder, so the path plays the part of
    // the shared /Library/Caches.
    makeDirectories(home.root() + "/system/Library/Caches/com.example.app");
    // The path begins with the same characters as the user Library, but the next one is "C" and
    // not a slash. A bare string prefix test would wrongly accept it.
    makeDirectories(home.home() + "/LibraryCopy/Caches/com.example.app");
  }

  std::string pathOf(const PathCase& c) const {
    switch (c.base) {
      case Base::library:
        // at("") would give the Library path with a trailing slash, which is a different case in
        // the tables, so the empty path is handled separately.
        return c.path.empty() ? home.library() : home.at(c.path);
      case Base::home:
        return home.home() + c.path;
      case Base::root:
        return home.root() + c.path;
      case Base::literal:
        return c.path;
    }
    // The cases above return for each enumerator; this covers a value outside the enum, so the
    // function cannot end without a result.
    return c.path;
  }

  FixtureHome home;
};

struct ReviewCase {
  PathCase where;
  Case kind;
  // A reference, so the string must outlive the table. The constants at the top of the file do.
  const std::string& message;
};

TEST_F(PolicyTest, RemovalReviewFollowsThePathRules) {
  // Rows are grouped by expected message. For containers, the folder directly below Containers
  // decides: Containers/3F2A-XML/Data/Library is refused because 3F2A-XML holds metadata for
  // com.apple.Notes, whereas Containers/1D4E-THIRD/Data stays at caution despite the Apple
  // metadata in Data itself. Letter case is ignored for ASCII only, so COM.APPLE. matches but
  // fullwidth letters or a C with cedilla do not. Several rows name paths that are not on disk,
  // for which the name and location still have to give an answer.
  const ReviewCase cases[] = {
      {{"root summary", Base::literal, "virtual:root"}, Case::unavailable, kSummary},
      {{"other-library summary", Base::literal, "virtual:other-library"}, Case::unavailable, kSummary},
      {{"relative path", Base::literal, "Library/Caches/com.example.app"}, Case::unavailable, kSummary},
      {{"empty path", Base::literal, ""}, Case::unavailable, kSummary},

      {{"shared /Library item", Base::literal, "/Library/Caches/com.example.app"}, Case::unavailable, kOutside},
      {{"relocated system Library item", Base::root, "/system/Library/Caches/com.example.app"},
       Case::unavailable,
       kOutside},
      {{"the user Library itself", Base::library, ""}, Case::unavailable, kOutside},
      {{"folder sharing the Library's name prefix", Base::home, "/LibraryCopy/Caches/com.example.app"},
       Case::unavailable,
       kOutside},
      {{"link inside Caches", Base::library, "Caches/link"}, Case::unavailable, kOutside},
      {{"item below a link", Base::library, "Caches/link/deep"}, Case::unavailable, kOutside},
      {{"link deep inside an ordinary item", Base::library, "Caches/com.example.app/escape"},
       Case::unavailable,
       kOutside},
      {{"dot component", Base::library, "Caches/./com.example.app"}, Case::unavailable, kOutside},
      {{"double slash", Base::library, "Caches//com.example.app"}, Case::unavailable, kOutside},
      {{"dot-dot component", Base::library, "Caches/com.example.app/../com.example.app"}, Case::unavailable, kOutside},
      {{"trailing slash", Base::library, "Caches/com.example.app/"}, Case::unavailable, kOutside},

      {{"Caches folder itself", Base::library, "Caches"}, Case::unavailable, kLibraryLocation},
      {{"Containers folder itself", Base::library, "Containers"}, Case::unavailable, kLibraryLocation},
      {{"Developer folder", Base::library, "Developer"}, Case::unavailable, kLibraryLocation},
      {{"inside Developer", Base::library, "Developer/Xcode"}, Case::unavailable, kLibraryLocation},
      {{"deep inside Developer", Base::library, "Developer/Xcode/DerivedData"}, Case::unavailable, kLibraryLocation},
      {{"Preferences", Base::library, "Preferences/com.example.plist"}, Case::unavailable, kLibraryLocation},
      {{"lower-case caches is another folder", Base::library, "caches/com.example.app"},
       Case::unavailable,
       kLibraryLocation},

      {{"com.apple. in Caches", Base::library, "Caches/com.apple.Safari"}, Case::unavailable, kSystemItem},
      {{"upper-case COM.APPLE.", Base::library, "Caches/COM.APPLE.Music"}, Case::unavailable, kSystemItem},
      {{"mixed-case Com.Apple.", Base::library, "Caches/Com.Apple.News"}, Case::unavailable, kSystemItem},
      {{"group.com.apple.", Base::library, "Caches/group.com.apple.notes"}, Case::unavailable, kSystemItem},
      {{"mixed-case group prefix", Base::library, "Caches/GROUP.Com.Apple.Shared"}, Case::unavailable, kSystemItem},
      {{"below a com.apple. item", Base::library, "Caches/com.apple.Safari/WebKit"}, Case::unavailable, kSystemItem},
      {{"com.apple. item that does not exist", Base::library, "Logs/com.apple.gone"}, Case::unavailable, kSystemItem},
      {{"group.com.apple. in Group Containers", Base::library, "Group Containers/group.com.apple.notes"},
       Case::unavailable,
       kSystemItem},
      {{"non-ASCII letters after the prefix", Base::library, "Caches/COM.APPLE.\u0130tems"},
       Case::unavailable,
       kSystemItem},

      {{"XML metadata naming com.apple.", Base::library, "Containers/3F2A-XML"}, Case::unavailable, kSystemContainer},
      {{"binary metadata in other capitalisation", Base::library, "Containers/9B1C-BIN"},
       Case::unavailable,
       kSystemContainer},
      {{"com.apple. anywhere in the identifier", Base::library, "Containers/77AA-INSIDE"},
       Case::unavailable,
       kSystemContainer},
      {{"deep item of a system container", Base::library, "Containers/3F2A-XML/Data/Library"},
       Case::unavailable,
       kSystemContainer},
      {{"group container metadata", Base::library, "Group Containers/ABCDE.group.shared"},
       Case::unavailable,
       kSystemContainer},

      {{"item in Caches", Base::library, "Caches/com.example.app"}, Case::ordinary, kRecreatable},
      {{"deep item in Caches", Base::library, "Caches/com.example.app/deep/file.bin"}, Case::ordinary, kRecreatable},
      {{"com.apple without the dot", Base::library, "Caches/com.apple"}, Case::ordinary, kRecreatable},
      {{"com.applesauce", Base::library, "Caches/com.applesauce"}, Case::ordinary, kRecreatable},
      {{"com.apple. not at the start", Base::library, "Caches/x.com.apple.y"}, Case::ordinary, kRecreatable},
      {{"fullwidth letters are not ASCII", Base::library, "Caches/\uFF23\uFF2F\uFF2D.apple.x"},
       Case::ordinary,
       kRecreatable},
      {{"C with cedilla is not c", Base::library, "Caches/\u00C7OM.APPLE.x"}, Case::ordinary, kRecreatable},
      {{"item in Logs", Base::library, "Logs/com.example.log"}, Case::ordinary, kRecreatable},
      {{"item not yet on disk", Base::library, "Caches/com.example.new"}, Case::ordinary, kRecreatable},

      {{"item in Application Support", Base::library, "Application Support/Example"}, Case::caution, kAppData},
      {{"Application Support ignores container metadata", Base::library, "Application Support/Example/Saves"},
       Case::caution,
       kAppData},
      {{"container without metadata", Base::library, "Containers/8E8E-NONE"}, Case::caution, kAppData},
      {{"deep item of a container without metadata", Base::library, "Containers/8E8E-NONE/Data"},
       Case::caution,
       kAppData},
      {{"third-party identifier", Base::library, "Containers/1D4E-THIRD"}, Case::caution, kAppData},
      {{"only the second-level metadata counts", Base::library, "Containers/1D4E-THIRD/Data"}, Case::caution, kAppData},
      {{"identifier that is not text", Base::library, "Containers/5C5C-NUMBER"}, Case::caution, kAppData},
      {{"unparsable metadata", Base::library, "Containers/6D6D-BROKEN"}, Case::caution, kAppData},
      {{"group container without Apple metadata", Base::library, "Group Containers/ABCDE.group.example"},
       Case::caution,
       kAppData},
  };
  for (const ReviewCase& c : cases) {
    // The entry carries little besides the path, so the verdict has to come from the path and the
    // disk.
    RemovalReview review = removalReview(entryAt(pathOf(c.where)));
    // EXPECT lets the loop go on after a failure, and the label tells which row it was.
    EXPECT_EQ(review.kind(), c.kind) << c.where.label;
    EXPECT_EQ(review.message(), c.message) << c.where.label;
  }
}

// One row per kind. Unavailable gives not allowed with a warning, caution gives allowed with a
// warning, and ordinary gives allowed without one.
TEST_F(PolicyTest, ReviewCasesDecideAllowedAndWarning) {
  struct {
    const char* path;
    bool allowed;
    bool warning;
  } const cases[] = {
      {"Developer/Xcode", false, true},
      {"Application Support/Example", true, true},
      {"Logs/com.example.log", true, false},
  };
  for (const auto& c : cases) {
    RemovalReview review = removalReview(entryAt(home.at(c.path)));
    EXPECT_EQ(review.allowed(), c.allowed) << c.path;
    EXPECT_EQ(review.warning(), c.warning) << c.path;
  }
}

struct EditableCase {
  PathCase where;
  // Selects CategoryFolder::included or excluded. It matters for a category folder itself: Caches
  // may receive items as a destination (true) but may not be moved away as a source (false). It
  // does not open any other refused path.
  bool categoryAllowed;
  bool expected;
};

TEST_F(PolicyTest, EditableFollowsTheLocationRules) {
  // The rules are close to those of removalReview() but not equal. Items at caution are editable,
  // and one trailing slash is accepted here although the review refuses it, since directory URLs
  // end that way. Dot components, double slashes and ".." are refused even where they would lead
  // back to an allowed item. Targets that do not exist yet are judged by name and location, so
  // Caches/com.example.new passes and Caches/com.apple.new does not.
  const EditableCase cases[] = {
      {{"Caches folder as a destination", Base::library, "Caches"}, true, true},
      {{"Caches folder as a source", Base::library, "Caches"}, false, false},
      {{"Logs folder", Base::library, "Logs"}, true, true},
      {{"Application Support folder", Base::library, "Application Support"}, true, true},
      {{"Containers folder", Base::library, "Containers"}, true, true},
      {{"Group Containers folder", Base::library, "Group Containers"}, true, true},
      {{"Developer folder", Base::library, "Developer"}, true, false},
      {{"inside Developer", Base::library, "Developer/Xcode"}, false, false},
      {{"lower-case caches folder", Base::library, "caches"}, true, false},
      {{"the Library itself", Base::library, ""}, true, false},
      {{"shared /Library", Base::literal, "/Library/Caches"}, true, false},
      {{"relocated system Library", Base::root, "/system/Library/Caches/com.example.app"}, false, false},
      {{"synthetic node", Base::literal, "virtual:root"}, true, false},
      {{"relative path", Base::literal, "Library/Caches"}, true, false},
      {{"empty path", Base::literal, ""}, true, false},

      {{"item in Caches", Base::library, "Caches/com.example.app"}, false, true},
      {{"deep item in Caches", Base::library, "Caches/com.example.app/deep/file.bin"}, false, true},
      {{"target not yet on disk", Base::library, "Caches/com.example.app/new-name"}, false, true},
      {{"new item directly in Caches", Base::library, "Caches/com.example.new"}, false, true},
      {{"item in Application Support (caution)", Base::library, "Application Support/Example"}, false, true},
      {{"container without metadata", Base::library, "Containers/8E8E-NONE/Data"}, false, true},
      {{"trailing slash of a directory URL", Base::library, "Caches/com.example.app/"}, false, true},

      {{"com.apple. item", Base::library, "Caches/Com.Apple.News"}, true, false},
      {{"below a com.apple. item", Base::library, "Caches/com.apple.Safari/WebKit"}, false, false},
      {{"new com.apple. name", Base::library, "Caches/com.apple.new"}, false, false},
      {{"system container", Base::library, "Containers/9B1C-BIN"}, true, false},
      {{"deep in a system container (probe of its ancestor)", Base::library, "Containers/3F2A-XML/Data/Library"},
       false,
       false},
      {{"link inside Caches", Base::library, "Caches/link"}, true, false},
      {{"below a link inside Caches", Base::library, "Caches/link/deep"}, false, false},
      {{"link deep inside an item", Base::library, "Caches/com.example.app/escape"}, false, false},
      {{"dot component", Base::library, "Caches/./com.example.app"}, false, false},
      {{"double slash", Base::library, "Caches//com.example.app"}, false, false},
      {{"dot-dot that stays inside", Base::library, "Caches/com.example.app/../com.example.app"}, false, false},
      // The file system would follow the link before "..": the lexical form
      // names an item in Caches, the real one lies outside the home.
      {{"dot-dot after a link", Base::library, "Caches/com.example.app/escape/../../com.example.app"}, false, false},
  };
  for (const EditableCase& c : cases)
    EXPECT_EQ(editable(pathOf(c.where), c.categoryAllowed ? CategoryFolder::included : CategoryFolder::excluded),
              c.expected)
        << c.where.label << " (categoryAllowed " << c.categoryAllowed << ")";
}

// A category folder replaced by a link must lose its special standing, since its items then really
// lie elsewhere.
TEST_F(PolicyTest, LinkedEditableFolderIsNeitherEditableNorReviewedAsInside) {
  // The setup made Logs a real folder, and symlink() fails if the name is already taken.
  testing::removeTree(home.at("Logs"));
  // The target holds an item of the same name, so the path below the link exists and the refusal
  // cannot be due to a missing file.
  makeDirectories(home.root() + "/elsewhere/com.example.log");
  makeSymlink(home.root() + "/elsewhere", home.at("Logs"));

  // Even with category folders included, the link is not accepted as the Logs folder.
  EXPECT_FALSE(editable(home.at("Logs"), CategoryFolder::included));
  EXPECT_FALSE(editable(home.at("Logs/com.example.log"), CategoryFolder::excluded));
  RemovalReview review = removalReview(entryAt(home.at("Logs/com.example.log")));
  EXPECT_EQ(review.kind(), Case::unavailable);
  EXPECT_EQ(review.message(), kOutside);
}

// The Library prefix is the resolved home: paths written through the link are
// not in resolved form and are refused; the same items by their real paths are
// reviewed as usual.
TEST_F(PolicyTest, HomeReachedThroughALinkIsJudgedByItsRealPath) {
  std::string linkedHome = home.root() + "/linked-home";
  makeSymlink(home.home(), linkedHome);
  // From here on HOME holds the linked spelling, while home.at() still builds paths from the
  // resolved one. The two spellings can therefore be compared for the same items.
  home.useHomeValue(linkedHome);
  EXPECT_EQ(resolvedUserLibraryPath(), home.library());

  // The container shows the order of the checks. By its real path it is refused as a system
  // container; through the link it already fails as lying outside the Library, so its metadata
  // does not determine the message.
  struct {
    std::string path;
    Case kind;
    const std::string& message;
    // The result with category folders excluded, as for an item that is to be moved away.
    bool editableAsSource;
  } const cases[] = {
      {home.at("Caches/com.example.app"), Case::ordinary, kRecreatable, true},
      {home.at("Containers/3F2A-XML"), Case::unavailable, kSystemContainer, false},
      {linkedHome + "/Library/Caches/com.example.app", Case::unavailable, kOutside, false},
      {linkedHome + "/Library/Containers/3F2A-XML", Case::unavailable, kOutside, false},
  };
  for (const auto& c : cases) {
    RemovalReview review = removalReview(entryAt(c.path));
    EXPECT_EQ(review.kind(), c.kind) << c.path;
    EXPECT_EQ(review.message(), c.message) << c.path;
    EXPECT_EQ(editable(c.path, CategoryFolder::excluded), c.editableAsSource) << c.path;
  }
  EXPECT_TRUE(editable(home.at("Caches"), CategoryFolder::included));
  // Including category folders does not help a path written through the link; the same folder
  // passed on the line above by its real path.
  EXPECT_FALSE(editable(linkedHome + "/Library/Caches", CategoryFolder::included));
}

TEST_F(PolicyTest, HomeWithTrailingSlashNamesTheSameLibrary) {
  // Simply appending "/Library" to this value would give a double slash, and no path from
  // home.at() would match that prefix.
  home.useHomeValue(home.home() + "/");
  EXPECT_EQ(removalReview(entryAt(home.at("Logs/com.example.log"))).kind(), Case::ordinary);
  EXPECT_TRUE(editable(home.at("Logs"), CategoryFolder::included));
}

// Every answer comes from the file system at the moment of the call.
TEST_F(PolicyTest, MetadataWrittenLaterTurnsAContainerIntoASystemContainer) {
  std::string container = home.at("Containers/8E8E-NONE");
  // These two checks fix the starting point, so that the change of answer below can be put down to
  // the new metadata file.
  EXPECT_EQ(removalReview(entryAt(container)).kind(), Case::caution);
  EXPECT_TRUE(editable(container + "/Data", CategoryFolder::excluded));

  // The same paths are asked about before and after this write. A verdict remembered per container
  // would still say caution and fail the checks that follow.
  writeFile(container + "/" + kMetadata, xmlMetadata("com.apple.Photos"));
  EXPECT_EQ(removalReview(entryAt(container)).message(), kSystemContainer);
  // Data has no metadata of its own; it becomes uneditable because the container above it is now
  // Apple's.
  EXPECT_FALSE(editable(container + "/Data", CategoryFolder::excluded));
}

}  // namespace
}  // namespace volmira
