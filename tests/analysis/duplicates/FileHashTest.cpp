/*
 * Compares fileHash with the sha256sum command and checks the inputs for which it must return no
 * digest. The tests build their files in a fresh TempDir and pass a StopFlag, which is stopped
 * beforehand in one test only. Where a digest must be missing, the cause is the kind of path, the
 * file's mode, the stopped flag or a change made during the read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "DuplicateFixtures.h"
#include "TestSupport.h"
#include "analysis/Duplicates.h"

namespace volmira {
namespace {

using testing::TempDir;
using testing::writeFile;

std::string sha256sum(const std::string& path) {
  testing::CommandResult result = testing::runCommand("sha256sum " + testing::shellQuoted(path));
  EXPECT_EQ(result.status, 0);
  // sha256sum prints the digest before the file name, so the first 64 characters are the whole
  // hexadecimal digest.
  return result.output.substr(0, 64);
}

TEST(FileHash, DigestsMatchSha256OfTheContent) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  // Two full lengths of 1,048,576 bytes plus 12,345 more, so the content does not end on a
  // multiple of that length.
  std::string chunky(2 * 1048576 + 12345, '\0');
  for (size_t i = 0; i < chunky.size(); ++i) chunky[i] = static_cast<char>((i * 131) ^ (i >> 11));
  const Case cases[] = {
      {"abc", "abc"},
      {"empty", ""},
      {"exact-chunk", std::string(1048576, 'x')},
      {"several-chunks", chunky},
  };
  StopFlag control;
  for (const Case& item : cases) {
    std::string path = dir / item.name;
    writeFile(path, item.content);
    std::optional<std::string> digest = fileHash(path, control);
    ASSERT_TRUE(digest.has_value()) << item.name;
    EXPECT_EQ(*digest, sha256sum(path)) << item.name;
  }
  EXPECT_EQ(*fileHash(dir / "abc", control), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileHash, YieldsNothingForWhatIsNotARegularReadableFile) {
  TempDir dir;
  writeFile(dir / "file", "content");
  testing::makeDirectories(dir / "folder");
  // The link leads to a readable regular file, so a missing digest can only come from its being a
  // link.
  testing::symbolicLink(dir / "file", dir / "link");
  // A blocking open of a FIFO for reading waits for a writer. None exists here, so such an open
  // would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  StopFlag control;
  for (const char* name : {"missing", "folder", "link", "fifo"}) {
    EXPECT_FALSE(fileHash(dir / name, control).has_value()) << name;
  }
  EXPECT_FALSE(fileHash("", control).has_value());
}

TEST(FileHash, UnreadableFileYieldsNothing) {
  if (testing::runningAsRoot()) GTEST_SKIP() << "root reads files regardless of their mode";
  TempDir dir;
  writeFile(dir / "secret", "content");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0), 0);
  StopFlag control;
  EXPECT_FALSE(fileHash(dir / "secret", control).has_value());
}

TEST(FileHash, StoppedControlYieldsNothing) {
  TempDir dir;
  writeFile(dir / "file", "content");
  StopFlag control;
  control.stop();
  EXPECT_FALSE(fileHash(dir / "file", control).has_value());
}

TEST(FileHash, FileChangedWhileReadYieldsNothing) {
  TempDir dir;
  StopFlag control;
  for (bool append : {false, true}) {
    writeFile(dir / "changing", "original content");
    // Both files are written anew each round, so the second starts from the original content. The
    // steady file must still get a digest while the change object is alive, which ties the failure
    // to the changed file.
    writeFile(dir / "steady", "original content");
    testing::ChangeAfterRead change(dir / "changing", append);
    EXPECT_FALSE(fileHash(dir / "changing", control).has_value()) << "append=" << append;
    EXPECT_TRUE(fileHash(dir / "steady", control).has_value()) << "append=" << append;
  }
}

}  // namespace
}  // namespace volmira
