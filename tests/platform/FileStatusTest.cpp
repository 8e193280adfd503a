/*
 * Runs the status and directory-listing calls against real files in a temporary directory and
 * compares the results with lstat, fstat or the names the test created. Listings come in two
 * forms, a vector of strings and a packed NameList, which must agree in names and order. Failures
 * are checked by their errno value. A symbolic link at the end of a path is reported as itself and
 * is not entered.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FileStatus.h"

namespace volmira::platform {
namespace {

using volmira::testing::TempDir;

TEST(FileStatusTest, MatchesLstatAndDoesNotFollowLinks) {
  TempDir dir;
  volmira::testing::writeFile(dir / "file", std::string(5000, 'x'));
  ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  // The hard link shares the file's inode and raises its link count to 2; the symbolic link has an
  // inode of its own and adds nothing to that count.
  ASSERT_EQ(link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
  for (const std::string& path : {dir / "file", dir / "link", dir.path()}) {
    SCOPED_TRACE(path);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    FileStatus status;
    ASSERT_TRUE(statNoFollow(path, status).ok());
    EXPECT_EQ(status.inode, st.st_ino);
    EXPECT_EQ(status.device, static_cast<int64_t>(st.st_dev));
    EXPECT_EQ(status.linkCount, st.st_nlink);
    EXPECT_EQ(status.mode, st.st_mode);
    EXPECT_EQ(status.blocks, st.st_blocks);
    // st_blocks counts units of 512 bytes, not file system blocks: a 5000-byte file held in two
    // 4096-byte blocks has 16 units, so 8192 bytes allocated.
    EXPECT_EQ(status.allocatedBytes(), st.st_blocks * 512);
    EXPECT_EQ(status.size, st.st_size);
    EXPECT_EQ(status.modifiedSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(status.modifiedNanoseconds, st.st_mtim.tv_nsec);
  }
  FileStatus link;
  ASSERT_TRUE(statNoFollow(dir / "link", link).ok());
  EXPECT_TRUE(link.isSymlink());
  EXPECT_FALSE(link.isRegular());
  FileStatus folder;
  ASSERT_TRUE(statNoFollow(dir.path(), folder).ok());
  EXPECT_TRUE(folder.isDirectory());
  FileStatus hard;
  ASSERT_TRUE(statNoFollow(dir / "hard", hard).ok());
  EXPECT_EQ(hard.linkCount, 2u);
}

TEST(FileStatusTest, Errors) {
  TempDir dir;
  volmira::testing::writeFile(dir / "file", "x");
  FileStatus status;
  EXPECT_EQ(statNoFollow(dir / "missing", status).code(), ENOENT);
  EXPECT_EQ(statNoFollow("", status).code(), ENOENT);
  // The parent exists but is a regular file, hence ENOTDIR here and ENOENT for a name that is
  // simply absent.
  EXPECT_EQ(statNoFollow(dir / "file/below", status).code(), ENOTDIR);
  std::vector<std::string> names;
  EXPECT_EQ(listDirectory(dir / "missing", names).code(), ENOENT);
  EXPECT_EQ(listDirectory(dir / "file", names).code(), ENOTDIR);
}

TEST(FileStatusTest, ListingIncludesHiddenNamesButNotDots) {
  TempDir dir;
  for (const char* name : {".hidden", "visible", "..double", "line\nbreak"})
    volmira::testing::writeFile(dir / ("list/" + std::string(name)), "x");
  volmira::testing::makeDirectories(dir / "list/sub");
  std::vector<std::string> names;
  ASSERT_TRUE(listDirectory(dir / "list", names).ok());
  // Directory order is up to the file system, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"..double", ".hidden", "line\nbreak", "sub", "visible"}));

  // The packed listing gives the same names in the same order.
  std::vector<std::string> plain;
  // Left unsorted on purpose: the packed names are compared with it position by position.
  ASSERT_TRUE(listDirectory(dir / "list", plain).ok());
  int fd = openDirectory(dir / "list");
  ASSERT_GE(fd, 0);
  NameList packed;
  packed.bytes.assign(10, 'z');  // left over from an earlier listing
  packed.starts.assign(3, 0);
  ASSERT_TRUE(readDirectoryNames(fd, packed).ok());
  std::vector<std::string> fromPacked;
  for (size_t i = 0; i < packed.size(); ++i) fromPacked.emplace_back(packed[i]);
  EXPECT_EQ(fromPacked, plain);
  // Reading again from the same descriptor starts over, in both forms.
  ASSERT_TRUE(readDirectoryNames(fd, packed).ok());
  EXPECT_EQ(packed.size(), plain.size());
  // The old element must be replaced, not appended to, or again would hold one name more than
  // plain.
  std::vector<std::string> again{"left over"};
  ASSERT_TRUE(readDirectoryNames(fd, again).ok());
  EXPECT_EQ(again, plain);
  close(fd);
}

TEST(FileStatusTest, LargeDirectoryListsEveryName) {
  TempDir dir;
  volmira::testing::makeDirectories(dir / "big");
  // More names than one read of the kernel's directory records holds.
  for (int i = 0; i < 3000; ++i) {
    // Each name is 61 to 64 bytes long, so the 3000 names alone take about 190 KB.
    int fd = open((dir / ("big/" + std::string(60, 'n') + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  std::vector<std::string> plain;
  ASSERT_TRUE(listDirectory(dir / "big", plain).ok());
  EXPECT_EQ(plain.size(), 3000u);
  int fd = openDirectory(dir / "big");
  ASSERT_GE(fd, 0);
  NameList packed;
  ASSERT_TRUE(readDirectoryNames(fd, packed).ok());
  close(fd);
  ASSERT_EQ(packed.size(), 3000u);
  for (size_t i = 0; i < packed.size(); ++i) EXPECT_EQ(plain[i], packed[i]);
}

TEST(FileStatusTest, OpenDirectoryDoesNotFollowAFinalLink) {
  TempDir dir;
  volmira::testing::makeDirectories(dir / "real");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  // The link leads to a real directory, so a failure here can only come from refusing the link;
  // the same call on the directory itself succeeds below.
  int fd = openDirectory(dir / "link");
  EXPECT_EQ(fd, -1);
  if (fd >= 0) close(fd);
  std::vector<std::string> names;
  EXPECT_FALSE(listDirectory(dir / "link", names).ok());
  fd = openDirectory(dir / "real");
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST(FileStatusTest, PathsLongerThanThePathLimit) {
  TempDir dir;
  // Built with relative calls; removed with rm, which copes with the length.
  volmira::testing::makeDirectories(dir / "long");
  int fd = open((dir / "long").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Each turn adds a slash and 250 characters, so 20 turns add 5020 bytes, past the 4096 limit,
  // while every single name stays short enough to create.
  const std::string component(250, 'p');
  std::string path = dir / "long";
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
    // The child is opened before its parent is closed because openat resolves the name against the
    // parent. If it fails, fd becomes -1 and the next relative call fails its assertion.
    int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + component;
  }
  int file = openat(fd, "leaf", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "hello", 5), 5);
  struct stat expected;
  // Taken from the open file, since a plain lstat on the full path would fail with ENAMETOOLONG.
  fstat(file, &expected);
  close(file);
  close(fd);
  ASSERT_GT(path.size(), 4096u);

  FileStatus status;
  EXPECT_TRUE(statNoFollow(path + "/leaf", status).ok());
  EXPECT_EQ(status.inode, expected.st_ino);
  EXPECT_EQ(status.size, 5);
  std::vector<std::string> names;
  EXPECT_TRUE(listDirectory(path, names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"leaf"});
  // The error must describe the missing name, not the length of the path.
  EXPECT_EQ(statNoFollow(path + "/missing", status).code(), ENOENT);
  volmira::testing::runCommand("rm -rf " + volmira::testing::shellQuoted(dir / "long"));
}

}  // namespace
}  // namespace volmira::platform
