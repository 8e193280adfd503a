// The home Trash: layout, info files, names, restore, and what trash-list sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "TrashFixtures.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"

namespace volmira::testing {
namespace {

using platform::TrashResult;

// Works on the freedesktop Trash alone, so tests can name exact places under files and info. As
// members are initialised in order, the two variables are set before the service is built.
class TrashTest : public ::testing::Test {
 protected:
  TempDir temp;
  ScopedEnv home{"HOME", temp / "home"};
  ScopedEnv dataHome{"XDG_DATA_HOME", temp / "data"};
  std::unique_ptr<platform::TrashService> trash = platform::makeSystemTrash();

  void SetUp() override {
    makeDirectories(temp / "home");
    makeDirectories(temp / "data");
    makeDirectories(temp / "items");
  }
  std::string item(const std::string& name) const { return temp / ("items/" + name); }
  std::string trashFile(const std::string& name) const { return temp / ("data/Trash/files/" + name); }
  std::string infoFile(const std::string& name) const { return temp / ("data/Trash/info/" + name + ".trashinfo"); }
};

TEST_F(TrashTest, MovesFileAndFolderAndWritesInfoFiles) {
  writeFile(item("a.txt"), "alpha");
  writeFile(item("folder/inner.bin"), "inner");

  TrashResult result = trashSynchronously(*trash, {item("a.txt"), item("folder")});

  EXPECT_TRUE(result.error.ok()) << result.error;
  std::vector<std::pair<std::string, std::string>> expected = {{item("a.txt"), trashFile("a.txt")},
                                                               {item("folder"), trashFile("folder")}};
  EXPECT_EQ(result.moved, expected);
  EXPECT_FALSE(platform::itemExists(item("a.txt")));
  EXPECT_FALSE(platform::itemExists(item("folder")));
  EXPECT_EQ(readFile(trashFile("a.txt")), "alpha");
  EXPECT_EQ(readFile(trashFile("folder/inner.bin")), "inner");

  // regex_match has to cover the whole text, so the info file must be exactly these three lines.
  // Group 1 is the path and group 2 the date.
  const std::regex format(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
  for (const auto& [original, name] : {std::pair{item("a.txt"), "a.txt"}, std::pair{item("folder"), "folder"}}) {
    std::string info = readFile(infoFile(name));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(info, match, format)) << info;
    EXPECT_EQ(match[1].str(), original);
    // The date is local time and now.
    std::tm parsed{};
    ASSERT_NE(strptime(match[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr);
    // Lets mktime work out whether summer time applies. The 0 left by the empty initialiser would
    // mean standard time and could put the result an hour off, far beyond the 120 seconds allowed.
    parsed.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&parsed), std::time(nullptr))), 120.0) << match[2].str();
  }
  // The mask 077 keeps the group and other bits, so only the owner may have access: 0600 passes,
  // 0644 leaves 044 and fails.
  EXPECT_EQ(modeOf(temp / "data/Trash/info/a.txt.trashinfo") & 077, 0u);
}

TEST_F(TrashTest, PercentEncodesThePathSoEveryNameRoundTrips) {
  struct Case {
    std::string name;
    std::string encoded;
  };
  // Escaping works on bytes, not characters: the two bytes C3 A9 become %C3%A9, and bytes that are
  // not valid UTF-8 survive too. A percent sign is itself escaped, so a name that already looks
  // escaped comes back unchanged. A raw line break would cut the Path= line in two.
  const std::vector<Case> cases = {
      {"100% sure.txt", "100%25%20sure.txt"},   {"already%20escaped", "already%2520escaped"},
      {"line\nbreak", "line%0Abreak"},          {"caf\xC3\xA9", "caf%C3%A9"},
      {"bad\xFF\xFE name", "bad%FF%FE%20name"}, {"a#b?c&d=e+f", "a%23b%3Fc%26d%3De%2Bf"},
      {"keep-_.!~*'()", "keep-_.!~*'()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    writeFile(item(c.name), "x");
    TrashResult result = trashSynchronously(*trash, {item(c.name)});
    ASSERT_TRUE(result.error.ok()) << result.error;
    ASSERT_EQ(result.moved.size(), 1u);
    // Only the info file holds the escaped form; the item in files keeps its raw name.
    EXPECT_EQ(result.moved[0].second, trashFile(c.name));
    std::optional<std::string> path = infoPathValue(infoFile(c.name));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, item("") + c.encoded);
    EXPECT_EQ(percentDecoded(*path), item(c.name));
  }
}

TEST_F(TrashTest, TakenNamesGetANumberBeforeTheExtension) {
  struct Case {
    std::string name;
    std::vector<std::string> trashNames;
  };
  // The number starts at 2 and goes before the last extension only, hence archive.tar.2.gz. The
  // leading dot of .profile does not start an extension, so its number goes at the end.
  const std::vector<Case> cases = {
      {"a.txt", {"a.txt", "a.2.txt", "a.3.txt"}},
      {"notes", {"notes", "notes.2"}},
      {".profile", {".profile", ".profile.2"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar.2.gz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies from earlier rounds stay in the Trash, so round i finds i names taken: the third
    // a.txt meets a.txt and a.2.txt and becomes a.3.txt.
    for (size_t i = 0; i < c.trashNames.size(); ++i) {
      writeFile(item(c.name), "copy " + std::to_string(i));
      TrashResult result = trashSynchronously(*trash, {item(c.name)});
      ASSERT_TRUE(result.error.ok()) << result.error;
      ASSERT_EQ(result.moved.size(), 1u);
      EXPECT_EQ(result.moved[0].second, trashFile(c.trashNames[i]));
      EXPECT_EQ(readFile(trashFile(c.trashNames[i])), "copy " + std::to_string(i));
      // Path= keeps the original name without the number, since that is where the item came from.
      EXPECT_EQ(infoPathValue(infoFile(c.trashNames[i])), item(c.name));
    }
  }
}

TEST_F(TrashTest, SkipsANameLeftInFilesWithoutItsInfoFile) {
  // Makes files/b.txt with no info/b.txt.trashinfo beside it, so the name looks free in one folder
  // and is taken in the other.
  writeFile(trashFile("b.txt"), "left over");
  writeFile(item("b.txt"), "new");

  TrashResult result = trashSynchronously(*trash, {item("b.txt")});

  ASSERT_EQ(result.moved.size(), 1u);
  EXPECT_EQ(result.moved[0].second, trashFile("b.2.txt"));
  EXPECT_EQ(readFile(trashFile("b.txt")), "left over");
  EXPECT_FALSE(platform::itemExists(infoFile("b.txt"))) << "the reservation of the taken name must be undone";
  EXPECT_EQ(infoPathValue(infoFile("b.2.txt")), item("b.txt"));
}

TEST_F(TrashTest, ShortensNamesSoTheInfoFileFits) {
  const std::string name = std::string(240, 'n') + ".txt";
  writeFile(item(name), "long");

  TrashResult result = trashSynchronously(*trash, {item(name)});

  ASSERT_TRUE(result.error.ok()) << result.error;
  ASSERT_EQ(result.moved.size(), 1u);
  // The chosen name is not fixed by this test, so it is cut out of the reported path by dropping
  // the files folder in front.
  std::string trashName(result.moved[0].second.substr(trashFile("").size()));
  // The info file adds ".trashinfo", 10 bytes, so a name may have at most 245 to stay within 255.
  EXPECT_LE(trashName.size() + 10, 255u);
  EXPECT_TRUE(trashName.ends_with(".txt")) << trashName;
  EXPECT_EQ(infoPathValue(infoFile(trashName)), item(name));
}

TEST_F(TrashTest, CreatesTheTrashWithItsMissingParents) {
  struct Case {
    const char* label;
    std::optional<std::string> dataHome;  // relative to the temp folder; nothing = unset
    std::string trashRoot;
    std::vector<std::string> createdFolders;
  };
  // createdFolders lists what the Trash itself has to create. In the first case SetUp has already
  // made "data", so only data/Trash is named there.
  const std::vector<Case> cases = {
      {"data folder without Trash", "data", "data/Trash", {"data/Trash"}},
      {"missing data folder",
       "missing/deeper/data",
       "missing/deeper/data/Trash",
       {"missing", "missing/deeper", "missing/deeper/data", "missing/deeper/data/Trash"}},
      {"unset data folder",
       std::nullopt,
       "home/.local/share/Trash",
       {"home/.local", "home/.local/share", "home/.local/share/Trash"}},
      {"relative data folder is ignored",
       "relative/data",
       "home/.local/share/Trash",
       {"home/.local", "home/.local/share", "home/.local/share/Trash"}},
  };
  // A misplaced trash would appear in the working directory; watch it.
  makeDirectories(temp / "work");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((temp / "work").c_str()), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<std::string> value;
    // The relative value is passed on as it stands; the others become absolute under temp. With no
    // value the variable is unset for this round. The service was built before any of these
    // changes, so it has to look at the variable when an item is moved.
    if (c.dataHome) value = c.dataHome->starts_with("relative") ? *c.dataHome : temp / *c.dataHome;
    ScopedEnv overrideDataHome("XDG_DATA_HOME", value);
    writeFile(item("doc.txt"), "doc");

    TrashResult result = trashSynchronously(*trash, {item("doc.txt")});

    ASSERT_TRUE(result.error.ok()) << result.error;
    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].second, temp / (c.trashRoot + "/files/doc.txt"));
    EXPECT_EQ(infoPathValue(temp / (c.trashRoot + "/info/doc.txt.trashinfo")), item("doc.txt"));
    std::vector<std::string> folders = c.createdFolders;
    folders.push_back(c.trashRoot + "/files");
    folders.push_back(c.trashRoot + "/info");
    // Every created folder, parents included, must be open to the owner alone. A missing folder
    // fails as well, because modeOf gives 0 for it.
    for (const std::string& folder : folders) EXPECT_EQ(modeOf(temp / folder), 0700u) << folder;
    EXPECT_EQ(namesIn(temp / "work"), std::vector<std::string>{});
    // Later cases need these folders absent. The last two share home/.local/share/Trash, and
    // without the cleanup the second doc.txt would find its name taken.
    removeTree(temp / "missing");
    removeTree(temp / "home/.local");
  }
  ASSERT_EQ(chdir(previous), 0);
}

// Failures and restoring: TrashContractTest, for this Trash and the Qt one.

// trash-list reads the same folders; it must see every item at its original
// path, and stop listing it once restored.
TEST_F(TrashTest, TrashListAgreesWithTheTrash) {
  if (runCommand("command -v trash-list >/dev/null 2>&1").status != 0) {
    GTEST_SKIP() << "trash-list is not on PATH (package trash-cli)";
  }
  const std::vector<std::string> names = {"plain.txt", "100% sure.txt", "with space", "caf\xC3\xA9 folder",
                                          "already%20escaped"};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    writeFile(item(name), name);
    paths.push_back(item(name));
  }
  TrashResult result = trashSynchronously(*trash, paths);
  ASSERT_TRUE(result.error.ok()) << result.error;
  ASSERT_EQ(result.moved.size(), names.size());

  auto listed = [&] {
    // trash-list reads every mounted volume's Trash too, and warns about the
    // ones other tests mount meanwhile: only this test's items count.
    CommandResult list = runCommand("trash-list 2>/dev/null");
    EXPECT_EQ(list.status, 0) << list.output;
    std::vector<std::string> lines;
    std::istringstream stream(list.output);
    std::string line;
    const std::string ours = item("");
    // Each line: "YYYY-MM-DD hh:mm:ss <original path>".
    while (std::getline(stream, line)) {
      // The date takes 10 characters, the time 8, and each is followed by a space, so the path
      // starts at index 20. The size check comes first because compare throws when its start lies
      // past the end of the line.
      if (line.size() > 20 && line.compare(20, ours.size(), ours) == 0) lines.push_back(line.substr(20));
    }
    // Sorting makes the comparison independent of the order of the listing. Duplicates are kept,
    // so an item listed twice would fail the test.
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  std::vector<std::string> expected = paths;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed(), expected);

  // moved follows the order of the request, so index 1 is names[1], "100% sure.txt".
  ASSERT_TRUE(trash->restore(result.moved[1].second, item("100% sure.txt")).ok());
  expected.erase(std::find(expected.begin(), expected.end(), item("100% sure.txt")));
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(readFile(item("100% sure.txt")), "100% sure.txt");
}

}  // namespace
}  // namespace volmira::testing
