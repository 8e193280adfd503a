// Copies and cross-volume moves act on the objects they opened: a folder or
// item swapped at any step fails that item and leaves everything outside
// alone; copies keep holes and user extended attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <functional>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "TrashFixtures.h"
#include "platform/FileOperations.h"

namespace volmira::testing {
namespace {

// Every file under `root` with its content, or the target of a link.
std::map<std::string, std::string> contents(const std::string& root) {
  std::map<std::string, std::string> out;
  // A std::function lets the walk call itself by name. Folders get a key ending in a slash and an
  // empty value, so the source fixture yields "/", "/f0", "/sub/" and "/sub/deep" among others.
  // The loops below use that slash to pick out files.
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& path,
                                                                         const std::string& key) {
    struct stat st;
    // A missing root gives an empty map instead of a failure.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      out[key + "/"] = "";
      for (const std::string& name : namesIn(path)) walk(path + "/" + name, key + "/" + name);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t length = readlink(path.c_str(), target, sizeof target);
      out[key] = "-> " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else {
      out[key] = readFile(path);
    }
  };
  walk(root, "");
  return out;
}

// User extended attributes with each platform's signatures.
int setAttribute(const std::string& path, const std::string& value) {
#if defined(__APPLE__)
  return setxattr(path.c_str(), "user.volmira.tag", value.data(), value.size(), 0, XATTR_NOFOLLOW);
#else
  return setxattr(path.c_str(), "user.volmira.tag", value.data(), value.size(), 0);
#endif
}

std::optional<std::string> attribute(const std::string& path) {
  char value[4096];
#if defined(__APPLE__)
  ssize_t length = getxattr(path.c_str(), "user.volmira.tag", value, sizeof value, 0, XATTR_NOFOLLOW);
#else
  ssize_t length = getxattr(path.c_str(), "user.volmira.tag", value, sizeof value);
#endif
  // A missing attribute and a failed read both come back as nothing.
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

// Installs a hook that runs at the named steps of a transfer and clears it on destruction. The
// hooks capture local variables by reference, so the guard must be declared after them and is then
// destroyed before them.
struct HookGuard {
  explicit HookGuard(platform::TransferStepHook hook) { platform::setTransferStepHookForTesting(std::move(hook)); }
  ~HookGuard() { platform::setTransferStepHookForTesting(nullptr); }
};

// Offers a source on one file system, a tmpfs as the other, and an outside folder that no transfer
// may change.
class TransferRaceTest : public ::testing::Test {
 protected:
  TempDir temp;
  std::unique_ptr<TmpfsMount> volume;
  std::string app, source, outside;

  void SetUp() override {
    volume = std::make_unique<TmpfsMount>(temp / "volume");
    if (!volume->mounted()) GTEST_SKIP() << volume->reason();
    app = temp / "Library/Caches/com.example.app";
    source = app + "/big";
    outside = temp / "outside";
    // The outside folder holds a big folder with the same file names but other content. If the
    // parent is swapped for a link to it, a path such as big/f3 still resolves, and only the
    // content tells that the wrong object was used.
    for (int i = 0; i < 20; ++i) {
      writeFile(source + "/f" + std::to_string(i), "inside " + std::to_string(i));
      writeFile(outside + "/big/f" + std::to_string(i), "outside " + std::to_string(i));
    }
    writeFile(source + "/sub/deep", "deep");
  }
  void TearDown() override { volume.reset(); }
};

// Each swap happens once, at the chosen step of a cross-volume move of `big`.
TEST_F(TransferRaceTest, CrossVolumeMoveActsOnlyOnTheObjectsItCopied) {
  enum class Outcome {
    failed,  // nothing moved, no copy left
    moved,   // the copied objects were moved, through the folder that was opened
    placed,  // whole at the target, the original kept because its name now names another item
  };
  struct Case {
    const char* label;
    const char* step;
    bool parentBecomesLink;  // else `big` itself is renamed away and recreated
    Outcome outcome;
  };
  // What is expected depends on how far the move has come. Until the copy is placed, a swap
  // cancels everything. At removal the copy already stands at the target: a swapped parent does no
  // harm, because the opened folder still contains the original, but a recreated source means that
  // the name no longer denotes what was copied.
  const Case cases[] = {
      {"parent swapped for a link during the copy", "copied", true, Outcome::failed},
      {"source renamed and recreated during the copy", "copied", false, Outcome::failed},
      {"parent swapped for a link before placing", "placing", true, Outcome::failed},
      {"source renamed and recreated before removal", "removing", false, Outcome::placed},
      {"parent swapped for a link before removal", "removing", true, Outcome::moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto outsideBefore = contents(outside);
    const auto sourceBefore = contents(source);
    const std::string parked = c.parentBecomesLink ? app + ".parked" : source + ".old";
    bool swapped = false;
    HookGuard hook([&](std::string_view step, const std::string&) {
      // A step can be reported more than once, so the flag limits the swap to its first match.
      if (swapped || step != c.step) return;
      swapped = true;
      if (c.parentBecomesLink) {
        ASSERT_EQ(std::rename(app.c_str(), parked.c_str()), 0);
        // From here on the source path leads to the big folder outside.
        ASSERT_EQ(symlink(outside.c_str(), app.c_str()), 0);
      } else {
        ASSERT_EQ(std::rename(source.c_str(), parked.c_str()), 0);
        writeFile(source + "/new", "never copied");
      }
    });
    const std::string target = volume->path() + "/big";
    platform::FileResult error = platform::moveItem(source, target);
    // Proves that the step was reached; otherwise a case could end without having tested any race.
    ASSERT_TRUE(swapped);

    EXPECT_EQ(contents(outside), outsideBefore) << "the move touched the outside folder";
    // The original went along with whatever was renamed: it is now big inside the parked parent,
    // or the parked folder itself.
    const std::string movedOriginal = c.parentBecomesLink ? parked + "/big" : parked;
    if (c.outcome == Outcome::moved) {
      EXPECT_TRUE(error.ok());
      EXPECT_EQ(contents(target), sourceBefore);
      EXPECT_FALSE(platform::itemExists(movedOriginal));
    } else if (c.outcome == Outcome::placed) {
      EXPECT_FALSE(error.ok());
      EXPECT_EQ(contents(target), sourceBefore);
      EXPECT_EQ(contents(movedOriginal), sourceBefore);
    } else {
      EXPECT_FALSE(error.ok());
      EXPECT_EQ(contents(movedOriginal), sourceBefore) << "the original must stay whole";
      EXPECT_EQ(namesIn(volume->path()), std::vector<std::string>{}) << "no copy or temporary is left";
    }
    if (!c.parentBecomesLink) {
      // The recreated folder was never copied, so the move may not remove it, whatever the
      // outcome.
      EXPECT_EQ(readFile(source + "/new"), "never copied");
    }

    // Put the fixture back for the next case.
    removeTree(target);
    if (c.parentBecomesLink) {
      // unlink takes away only the link, not the outside folder behind it.
      ASSERT_EQ(unlink(app.c_str()), 0);
      ASSERT_EQ(std::rename(parked.c_str(), app.c_str()), 0);
    } else {
      removeTree(source);
      // The original is still parked when the move left it in place, and then goes back under its
      // old name.
      if (platform::itemExists(parked)) {
        ASSERT_EQ(std::rename(parked.c_str(), source.c_str()), 0);
      }
    }
    // After a completed move no original is left, so its files are written again from the saved
    // contents.
    if (!platform::itemExists(source)) {
      for (const auto& [key, content] : sourceBefore)
        if (key.back() != '/') writeFile(source + key, content);
    }
    // Rewriting the outside files keeps one failed case from spoiling those after it.
    for (const auto& [key, content] : outsideBefore)
      if (key.back() != '/') writeFile(outside + key, content);
  }
}

// Every file content under `root` (links as their target), wherever it is.
std::multiset<std::string> everyContent(const std::string& root) {
  // Leaving out the keys makes an object count wherever it ended up, and a multiset keeps
  // duplicates visible.
  std::multiset<std::string> out;
  for (const auto& [key, value] : contents(root))
    if (key.back() != '/') out.insert(value);
  return out;
}

// Where an entry of `big` is right now: in the source folder, or in the
// removal folder the move made beside it.
std::string currentPath(const std::string& app, const std::string& entry) {
  // The folder itself is still at its original place when its own step is reported. Its entries
  // are reported later, when big may already be inside the removal folder, so f3 is looked up
  // there first and in the source folder otherwise.
  if (entry == "big") return app + "/big";
  for (const std::string& name : namesIn(app))
    if (platform::isRemovalFolderName(name)) return app + "/" + name + "/big/" + entry;
  return app + "/big/" + entry;
}

// Another process acts on an object's name at the last moment before the
// move takes it away for removal: whatever it put under that name is an
// outside object, which must come back under that name, never be removed.
TEST_F(TransferRaceTest, RemovalAfterACrossVolumeCopyRemovesOnlyWhatWasCopied) {
  // Gives the outside sub folder a file of its own, so that the folder cases have an object to put
  // in place of the source's sub.
  writeFile(outside + "/big/sub/deep", "outside deep");
  enum class Race { exchange, rename, linkSwap };
  struct Case {
    const char* label;
    Race race;
    const char* entry;  // in big
  };
  const Case cases[] = {
#if defined(__linux__)
    {"moved folder exchanged with an outside folder", Race::exchange, "big"},
    {"file exchanged with an outside file", Race::exchange, "f3"},
    {"folder exchanged with an outside folder", Race::exchange, "sub"},
#endif
    {"outside folder renamed onto the moved folder's name", Race::rename, "big"},
    {"outside file renamed onto the file's name", Race::rename, "f3"},
    {"outside folder renamed onto the folder's name", Race::rename, "sub"},
    {"moved folder swapped for a link to an outside folder", Race::linkSwap, "big"},
    {"file swapped for a link to an outside file", Race::linkSwap, "f3"},
    {"folder swapped for a link to an outside folder", Race::linkSwap, "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool top = std::string_view(c.entry) == "big";
    // The counterpart outside: "big" gives outside/big and "f3" gives outside/big/f3.
    const std::string other = outside + (top ? "/big" : "/big/" + std::string(c.entry));
    const std::string parked = temp / "parked";
    const auto outsideBefore = contents(outside);
    const auto sourceBefore = contents(source);
    bool raced = false;
    HookGuard hook([&](std::string_view step, const std::string& name) {
      if (raced || step != "staging entry" || name != c.entry) return;
      raced = true;
      // Looked up only now, because the removal folder does not exist before the move has created
      // it.
      const std::string inside = currentPath(app, c.entry);
      switch (c.race) {
        case Race::exchange:
#if defined(__linux__)
          // The exchange swaps both names in one step, so at no moment is either of them missing.
          ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, inside.c_str(), AT_FDCWD, other.c_str(), 1 << 1), 0);
#endif
          break;
        case Race::rename:
          // The original has to be parked first, since a rename onto a folder that is not empty
          // fails.
          ASSERT_EQ(std::rename(inside.c_str(), parked.c_str()), 0);
          ASSERT_EQ(std::rename(other.c_str(), inside.c_str()), 0);
          break;
        case Race::linkSwap:
          ASSERT_EQ(std::rename(inside.c_str(), parked.c_str()), 0);
          ASSERT_EQ(symlink(other.c_str(), inside.c_str()), 0);
          break;
      }
    });
    const std::string target = volume->path() + "/big";
    platform::FileResult error = platform::moveItem(source, target);
    ASSERT_TRUE(raced);

    // The copy succeeded, yet the move must report an error, because an object it did not copy
    // stands under the raced name.
    ASSERT_FALSE(error.ok());
    EXPECT_NE(error.error().text.find("the original could not be removed completely"), std::string::npos)
        << error.error().text;
    EXPECT_EQ(contents(target), sourceBefore) << "the copy is whole at the target";
    // An outside object may have ended up under the source's name, so both trees are counted
    // together. Every outside file has a text of its own, such as "outside 3", so a count of 0
    // means it was removed and 2 that it was duplicated.
    std::multiset<std::string> everywhere = everyContent(outside);
    for (const std::string& value : everyContent(source)) everywhere.insert(value);
    for (const auto& [key, value] : outsideBefore) {
      if (key.back() != '/') {
        EXPECT_EQ(everywhere.count(value), 1u) << "outside " << key << " was removed";
      }
    }
    // Here only a link was put in place, so the outside folder must not have changed at all, not
    // even in where its files are.
    if (c.race == Race::linkSwap) {
      EXPECT_EQ(contents(outside), outsideBefore);
    }
    // What was copied and not raced is gone; the raced name holds the outside object.
    if (!top) {
      // For a race on f3, the other files and sub have been removed and only f3 remains, back in
      // the source folder under its own name.
      EXPECT_EQ(namesIn(source), std::vector<std::string>{c.entry});
    }
    // The removal folder must be gone as well, even though the removal was incomplete.
    for (const std::string& name : namesIn(app)) EXPECT_FALSE(platform::isRemovalFolderName(name)) << name;

    // Put the fixture back for the next case.
    removeTree(target);
    removeTree(source);
    removeTree(outside);
    removeTree(parked);
    for (const auto& [key, content] : sourceBefore)
      if (key.back() != '/') writeFile(source + key, content);
    for (const auto& [key, content] : outsideBefore)
      if (key.back() != '/') writeFile(outside + key, content);
  }
}

// One case has the link in the target's path and the other in the source's path. Both the copy and
// the move must refuse, and neither may leave a file on the far side of the link or in the source
// folder.
TEST_F(TransferRaceTest, CopyNeverPassesThroughALinkedFolder) {
  const std::string library = temp / "Library/Caches";
  writeFile(library + "/src/file", "library");
  makeDirectories(temp / "empty-outside");
  ASSERT_EQ(symlink((temp / "empty-outside").c_str(), (library + "/dest").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (library + "/linked-src").c_str()), 0);
  struct Case {
    std::string from, to;
  };
  for (const Case& c : {Case{library + "/src/file", library + "/dest/file"},
                        Case{library + "/linked-src/big/f1", library + "/src/copied"}}) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_FALSE(platform::copyItem(c.from, c.to).ok());
    EXPECT_FALSE(platform::moveItem(c.from, c.to).ok());
  }
  EXPECT_EQ(namesIn(temp / "empty-outside"), std::vector<std::string>{});
  EXPECT_EQ(namesIn(library + "/src"), std::vector<std::string>{"file"});
}

// Opening a FIFO for reading normally blocks until a writer appears. The swap happens at the
// opening step, so an earlier look at the file's type does not help, and the open itself has to
// cope with it.
TEST_F(TransferRaceTest, AFileSwappedForAFifoFailsTheCopyInsteadOfHanging) {
  const std::string file = source + "/f3";
  bool swapped = false;
  HookGuard hook([&](std::string_view step, const std::string& name) {
    if (swapped || step != "opening" || name != "f3") return;
    swapped = true;
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  });
  EXPECT_FALSE(platform::copyItem(source, temp / "Library/Caches/copy").ok());
  EXPECT_TRUE(swapped);
  // The files copied before f3 must not remain as a partial folder.
  EXPECT_FALSE(platform::itemExists(temp / "Library/Caches/copy"));
}

TEST_F(TransferRaceTest, CopiesKeepHolesAndUserAttributes) {
  const std::string file = temp / "Library/Caches/sparse.img";
  constexpr off_t kSize = off_t{256} << 20;
  {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file this way allocates no data, so apart from the four bytes written at
    // 100 MiB the 256 MiB file is one large hole.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(pwrite(fd, "data", 4, off_t{100} << 20), 4);
    close(fd);
  }
  const std::string folder = temp / "Library/Caches/tagged";
  writeFile(folder + "/item", "x");
  for (const std::string& path : {file, folder, folder + "/item"}) {
    // Each item is tagged with its own path, so an attribute copied from the wrong item would
    // show.
    ASSERT_EQ(setAttribute(path, path), 0) << path;
  }
  struct Case {
    const char* label;
    std::string to;
    bool move;
  };
  // The move comes last because it removes the originals that the two copies need.
  for (const Case& c :
       {Case{"copy", temp / "Library/Caches/copy", false}, Case{"copy across volumes", volume->path() + "/copy", false},
        Case{"move across volumes", volume->path() + "/moved", true}}) {
    SCOPED_TRACE(c.label);
    for (const std::string& item : {file, folder}) {
      // The file's target gets an .img suffix so that it does not collide with the folder's target
      // in the same case.
      const std::string to = c.to + (item == file ? ".img" : "");
      platform::FileResult error = c.move ? platform::moveItem(item, to) : platform::copyItem(item, to);
      ASSERT_TRUE(error.ok());
      std::vector<std::pair<std::string, std::string>> checks{{to, item}};
      // The folder's item is checked too, since attributes must be kept inside a tree and not just
      // on its root.
      if (item == folder) checks.emplace_back(to + "/item", folder + "/item");
      for (const auto& [copied, original] : checks) {
        EXPECT_EQ(attribute(copied), original) << copied << ": attribute lost";
      }
    }
    struct stat st;
    ASSERT_EQ(stat((c.to + ".img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    // Reading and writing every byte would allocate about 256 MiB; the limit of 1 MiB leaves room
    // for the block with data and for file system overhead.
    EXPECT_LT(allocatedBytes(c.to + ".img"), 1 << 20) << "the copy turned the holes into data";
    if (c.move) {
      EXPECT_FALSE(platform::itemExists(file));
    }
  }
}

}  // namespace
}  // namespace volmira::testing
