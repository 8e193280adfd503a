/*
 * Sets up the conditions that Trash tests need and reads the outcome back as plain values to
 * compare. Mounting goes through shell commands, with paths quoted and error text folded into the
 * output. A failed check in trashSynchronously is recorded without stopping the test, so the
 * caller still gets a result.
 */
#include "TrashFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "TestSupport.h"
#include "platform/FileStatus.h"

namespace volmira::testing {

TmpfsMount::TmpfsMount(std::string path) : path_(std::move(path)) {
  makeDirectories(path_);
  if (!runningAsRoot()) {
    reason_ = "mounting a tmpfs needs root";
    return;
  }
  CommandResult result = runCommand("mount -t tmpfs -o size=32m tmpfs " + shellQuoted(path_) + " 2>&1");
  mounted_ = result.status == 0;
  if (!mounted_) reason_ = "cannot mount a tmpfs here: " + result.output;
}

TmpfsMount::~TmpfsMount() {
  // The lazy umount -l detaches the file system even when something still has it in use.
  if (mounted_) runCommand("umount " + shellQuoted(path_) + " 2>&1 || umount -l " + shellQuoted(path_) + " 2>&1");
}

bool TmpfsMount::remountReadOnly() {
  return runCommand("mount -o remount,ro " + shellQuoted(path_) + " 2>&1").status == 0;
}

platform::TrashResult trashSynchronously(platform::TrashService& trash, std::vector<std::string> paths) {
  int calls = 0;
  platform::TrashResult result;
  // The callback writes to locals by reference, so it must run before moveToTrash returns.
  trash.moveToTrash(std::move(paths), [&](platform::TrashResult reported) {
    ++calls;
    result = std::move(reported);
  });
  EXPECT_EQ(calls, 1) << "the completion must run exactly once";
  return result;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Incomplete or non-hex escapes such as "%4" at the end stay as they are. Decoding is a single
    // pass: "%2520" gives "%20", not a space.
    if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> infoPathValue(const std::string& infoFile) {
  std::istringstream lines(readFile(infoFile));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Path=", 0) == 0) return line.substr(5);
  }
  return std::nullopt;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  platform::listDirectory(folder, names);
  std::sort(names.begin(), names.end());
  return names;
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// rename() can replace a file or, when moving a folder, an empty folder, and a check that follows
// links takes a broken link for a free place.
const std::vector<Occupant> kOccupants = {
    {"file", [](const std::string& p) { writeFile(p, "keep me"); }},
    {"empty folder", [](const std::string& p) { makeDirectories(p); }},
    {"broken link", [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }},
};

}  // namespace volmira::testing
