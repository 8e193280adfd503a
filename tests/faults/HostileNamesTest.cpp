// Names and trees at the edges of what file systems allow, through the model:
// scanned, found by the search, trashed and restored exactly, or refused with
// a message where Volmira could not record them exactly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "FaultSupport.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"

namespace volmira::testing {
namespace {

const QString kUnrecordable = QStringLiteral(
    "Some selected items have paths that Volmira cannot record for Undo. Remove them from the selection first.");

// Creates `levels` nested folders named `name` below `top`, one openat at a
// time so that the path may exceed the system's path limit, and a file in the
// deepest. Returns the file's path.
std::string makeDeepTree(const std::string& top, const std::string& name, int levels, const std::string& leaf) {
  makeDirectories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = top;
  for (int i = 0; i < levels && fd >= 0; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    path += "/" + name;
  }
  if (fd < 0) throw std::runtime_error("could not build the deep tree");
  const int file = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  (void)!write(file, "deep", 4);
  close(file);
  close(fd);
  return path + "/" + leaf;
}

struct Case {
  const char* name;
  // Builds the case below the Caches folder; returns the item to trash.
  std::function<std::string(const std::string& caches)> build;
  std::string needle;    // typed into the search field
  std::string found;     // the path the search must list (the item when empty)
  bool refused = false;  // the model refuses to trash it, saying why
  QString refusal;       // that message, when refused
};

std::string sixDigits(int value) {
  std::string text = std::to_string(value);
  return std::string(6 - text.size(), '0') + text;
}

std::vector<Case> cases() {
  std::vector<Case> list;
  list.push_back({"newline in the name",
                  [](const std::string& caches) {
                    writeFile(caches + "/com.example.new\nline/data", "newline");
                    return caches + "/com.example.new\nline";
                  },
                  "new\nline",
                  "",
                  false,
                  {}});
  list.push_back({"255-byte ASCII name",
                  [](const std::string& caches) {
                    const std::string item = caches + "/" + std::string(255, 'n');
                    writeFile(item, "long name");
                    return item;
                  },
                  std::string(40, 'n'),
                  "",
                  false,
                  {}});
  list.push_back({"255-byte name of two-byte characters",
                  [](const std::string& caches) {
                    std::string name;
                    while (name.size() + 2 <= 254) name += "\xc3\xa9";  // é
                    name += "z";
                    const std::string item = caches + "/" + name;
                    writeFile(item, "accented");
                    return item;
                  },
                  "\xc3\xa9\xc3\xa9\xc3\xa9z",
                  "",
                  false,
                  {}});
  list.push_back({"path of more than 4000 bytes",
                  [](const std::string& caches) {
                    std::string path = caches + "/com.example.long";
                    while (path.size() < 3900) path += "/" + std::string(200, 'l');
                    writeFile(path + "/long-leaf", "long path");
                    return caches + "/com.example.long";
                  },
                  "long-leaf",
                  "",
                  false,
                  {}});
  list.push_back({"3000 levels deep, trashed at the top",
                  [](const std::string& caches) {
                    makeDeepTree(caches + "/com.example.deep", "d", 3000, "deep-leaf");
                    return caches + "/com.example.deep";
                  },
                  "deep-leaf",
                  "",
                  false,
                  {}});
  list.push_back({"200000 entries in one folder",
                  [](const std::string& caches) {
                    const std::string folder = caches + "/com.example.wide";
                    makeDirectories(folder);
                    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    for (int i = 0; i < 200000; ++i) {
                      const int file =
                          openat(fd, ("file-" + sixDigits(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                      if (file >= 0) close(file);
                    }
                    close(fd);
                    return folder;
                  },
                  "file-123456",
                  "",
                  false,
                  {}});
  list.push_back({"name that is not UTF-8",
                  [](const std::string& caches) {
                    writeFile(caches + "/com.example.bad\xff\xfename/data", "bad");
                    return caches + "/com.example.bad\xff\xfename";
                  },
                  "example.bad", "", true, kUnrecordable});
  return list;
}

// What must come back unchanged after a Trash and a restore (or a refusal):
// the tree's fingerprint where it can be read whole, else the count of names
// and whether the deepest file exists.
std::string stateOf(const std::string& item) {
  platform::FileStatus status;
  if (!platform::statNoFollow(item, status).ok()) return "missing";
  if (!status.isDirectory()) return treeFingerprint(item);
  CommandResult listed = runCommand("find " + shellQuoted(item) + " -printf '%P %s %y\\n' | sort | md5sum");
  return listed.output;
}

class HostileNamesTest : public FaultTest {};

TEST_F(HostileNamesTest, EdgeNamesAreScannedFoundTrashedAndRestoredOrRefusedWithAMessage) {
  BrowserModel& model = fixture.makeModel();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string item = c.build(caches());
    const std::string before = stateOf(item);
    ASSERT_NE(before, "missing");
    rescan();
    EXPECT_EQ(model.denied(), 0);
    const std::optional<Entry> entry = find(item);
    ASSERT_TRUE(entry) << "not scanned";
    EXPECT_EQ(std::string(entry->name()), std::string(platform::lastPathComponent(item)));
    if (!entry->directory()) {
      EXPECT_EQ(entry->bytes(), allocatedBytes(item));
    }

    model.setQuery(QString::fromStdString(c.needle));
    const std::string wanted = c.found.empty() ? item : c.found;
    auto listed = [&] {
      for (const Entry& result : model.searchResults())
        if (platform::isSameOrInside(result.path(), wanted)) return true;
      return false;
    };
    EXPECT_TRUE(fixture.waitUntil(listed, 60000)) << "the search did not find it";
    model.setQuery(QString());

    resetNotice();
    model.trashOperations().trashItems({*entry});
    if (c.refused) {
      EXPECT_EQ(model.notice(), c.refusal);
      EXPECT_FALSE(model.busy());
      EXPECT_EQ(stateOf(item), before);
      EXPECT_TRUE(model.operations().empty());
    } else {
      settle();
      ASSERT_EQ(model.notice(), QStringLiteral("Moved 1 items to Trash. Restore them from Undo if needed."));
      EXPECT_EQ(stateOf(item), "missing");
      ASSERT_EQ(model.operations().size(), 1u);
      const OperationRecord record = model.operations().front();
      EXPECT_EQ(record.original, item);
      model.dismissNotice();
      model.trashOperations().undo(record);
      settle();
      EXPECT_EQ(model.notice(), QStringLiteral("Item restored to its original location."));
      EXPECT_EQ(stateOf(item), before);
      EXPECT_TRUE(model.operations().empty());
    }
    EXPECT_TRUE(namesIn(trashFiles()).empty()) << namesIn(trashFiles()).front();
    runCommand("rm -rf " + shellQuoted(item));
  }
}

// Below the path limit of ordinary system calls the model either trashes and
// restores the deepest item of a deep tree or refuses it with a message; the
// item is never lost.
TEST_F(HostileNamesTest, AnItemBeyondThePathLimitIsNeverLost) {
  BrowserModel& model = fixture.makeModel();
  const std::string leaf = makeDeepTree(caches() + "/com.example.deep", "d", 3000, "deep-leaf");
  ASSERT_GT(leaf.size(), 6000u);
  rescan();
  const std::optional<Entry> entry = find(leaf);
  ASSERT_TRUE(entry) << "not scanned";
  resetNotice();
  model.trashOperations().trashItems({*entry});
  settle();
  ASSERT_TRUE(model.showNotice());
  if (model.operations().empty()) {
    EXPECT_FALSE(model.notice().startsWith(QStringLiteral("Moved 1 items"))) << model.notice().toStdString();
    EXPECT_TRUE(platform::itemExists(leaf)) << "refused, yet gone: " << model.notice().toStdString();
    std::printf("beyond the path limit: refused with \"%s\"\n", model.notice().toStdString().c_str());
  } else {
    EXPECT_FALSE(platform::itemExists(leaf));
    model.trashOperations().undo(model.operations().front());
    settle();
    EXPECT_EQ(model.notice(), QStringLiteral("Item restored to its original location."));
    EXPECT_TRUE(platform::itemExists(leaf));
  }
  runCommand("rm -rf " + shellQuoted(caches() + "/com.example.deep"));
}

}  // namespace
}  // namespace volmira::testing
