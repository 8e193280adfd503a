/*
 * Gives tests scratch folders, scoped environment values, file helpers and shell commands. TempDir
 * and ScopedEnv undo their work in their destructors, TempDir through removeTree. Creating a
 * folder or opening a file for writing throws on failure, while the reading side reports it in the
 * value: readFile gives an empty string, allocatedBytes and runCommand's status give -1.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace volmira::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/volmira-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  char resolved[PATH_MAX];
  // Resolved so that path() has no symbolic link in it when $TMPDIR goes through one.
  path_ = realpath(pattern.c_str(), resolved) ? resolved : pattern;
}

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, since setenv may invalidate getenv's pointer; an empty old value
  // stays distinct from an unset one.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

void makeDirectories(const std::string& path) {
  // Starts at 1 to skip the leading slash: "/a/b" makes "/a" at 2 and "/a/b" at 4. An empty path
  // makes nothing.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string prefix = path.substr(0, pos);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir failed: " + prefix);
    }
  }
}

void writeFile(const std::string& path, std::string_view content) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) makeDirectories(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
// Gives the owner full access to folders again, unreadable ones (FTW_DNR) included, because
// deleting an entry needs write and search permission on its folder. Returning 0 keeps the walk
// going.
int unlockEntry(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_D || type == FTW_DNR || (st && S_ISDIR(st->st_mode))) chmod(path, 0700);
  return 0;
}
int removeEntry(const char* path, const struct stat*, int, FTW*) {
  ::remove(path);
  return 0;
}
}  // namespace

void removeTree(const std::string& path) {
  if (path.empty() || path == "/") return;
  // Unlocks from the top down, then removes from the bottom up, as a folder must be empty to go.
  nftw(path.c_str(), unlockEntry, 64, FTW_PHYS);
  nftw(path.c_str(), removeEntry, 64, FTW_PHYS | FTW_DEPTH);
}

long long allocatedBytes(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_blocks) * 512;
}

CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  // A command ended by a signal has no exit status and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shellQuoted(std::string_view text) {
  // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace volmira::testing
