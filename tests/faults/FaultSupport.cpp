#include "FaultSupport.h"

#include <QThread>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace volmira::testing {

ScopedTmpfs::ScopedTmpfs(std::string folder, int kilobytes) : folder_(std::move(folder)) {
  makeDirectories(folder_);
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "); needs root";
  }
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::makeReadOnly() {
  return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

namespace {

void fingerprintInto(const std::string& path, const std::string& label, std::string& out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    out += label + " missing\n";
    return;
  }
  out += label + " mode " + std::to_string(st.st_mode) + " ino " + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) {
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<size_t>(length) : 0);
    out += " link " + target + "\n";
  } else if (S_ISREG(st.st_mode)) {
    out += " content " + readFile(path) + "\n";
  } else if (S_ISDIR(st.st_mode)) {
    out += "\n";
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) fingerprintInto(path + "/" + name, label + "/" + name, out);
  } else {
    out += "\n";
  }
}

}  // namespace

std::string treeFingerprint(const std::string& path) {
  std::string out;
  fingerprintInto(path, ".", out);
  return out;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeSizedFile(const std::string& path, size_t size, char fill) { writeFile(path, std::string(size, fill)); }

BrowserModel& FaultTest::scannedModel() {
  BrowserModel& model = fixture.makeModel();
  if (!fixture.scanAndWait()) throw std::runtime_error("the first scan did not finish");
  return model;
}

void FaultTest::rescan() {
  if (!fixture.scanAndWait()) throw std::runtime_error("the scan did not finish");
}

std::optional<Entry> FaultTest::find(const std::string& path) {
  const EntryList& trail = fixture.model().trail();
  if (trail.empty()) return std::nullopt;
  return findEntry(trail.front(), path);
}

Entry FaultTest::at(const std::string& path) {
  if (std::optional<Entry> found = find(path)) return *found;
  throw std::runtime_error("not in the tree: " + path);
}

void FaultTest::resetNotice() {
  fixture.model().setNotice(QString());
  fixture.model().setShowNotice(false);
}

void FaultTest::settle() {
  if (!fixture.waitUntil([&] { return !fixture.model().busy(); }, 120000))
    throw std::runtime_error("the file operation did not finish");
  if (!fixture.waitUntil([&] { return !fixture.model().scanning(); }, 300000))
    throw std::runtime_error("the scan after the operation did not finish");
}

}  // namespace volmira::testing
