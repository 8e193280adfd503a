#include "scan/ScanRecords.h"

#include <algorithm>
#include <array>

#include "platform/Paths.h"
#include "platform/WorkerPool.h"

namespace volmira {

void LeftOutLog::setFolders(std::vector<std::string> paths) {
  byParent_.clear();
  for (const std::string& path : paths) {
    if (path.size() < 2 || path[0] != '/') continue;
    byParent_[platform::parentPath(path)].emplace_back(platform::lastPathComponent(path));
  }
  folders_ = std::move(paths);
}

void LeftOutLog::record(std::string path, bool byUser, bool otherDevice) {
  MutexLock guard(lock_);
  found_.push_back({std::move(path), byUser, otherDevice});
}

std::vector<DiskScanner::LeftOut> LeftOutLog::found() const {
  std::vector<DiskScanner::LeftOut> found;
  {
    MutexLock guard(lock_);
    found = found_;
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

const std::vector<std::string>* LeftOutLog::namesIn(const std::string& path) const {
  auto it = byParent_.find(path);
  return it == byParent_.end() ? nullptr : &it->second;
}

bool LeftOutLog::covers(std::string_view path) const {
  for (const std::string& folder : folders_)
    if (platform::isSameOrInside(path, folder)) return true;
  return false;
}

namespace {
const std::array<std::string_view, 7> kPrivateLibraryFolders = {
    "Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"};
}  // namespace

bool isPrivateLibraryFolder(std::string_view name) {
  return std::find(kPrivateLibraryFolders.begin(), kPrivateLibraryFolders.end(), name) != kPrivateLibraryFolders.end();
}

DiskScanner::ItemFacts factsOf(const platform::FileStatus& status) {
  DiskScanner::ItemFacts facts;
  facts.device = static_cast<int32_t>(status.device);
  facts.links = static_cast<uint32_t>(std::min<uint64_t>(status.linkCount, (1u << 30) - 1));
  facts.regular = status.isRegular();
  facts.directory = status.isDirectory();
  facts.inode = status.inode;
  facts.apparent = status.size;
  facts.allocated = status.allocatedBytes();
  return facts;
}

void sortItemFacts(std::vector<DiskScanner::ItemFacts>& facts, int threads) {
  const auto before = [](const DiskScanner::ItemFacts& a, const DiskScanner::ItemFacts& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  };
  // Pieces sorted side by side, then merged pairwise, also side by side.
  constexpr size_t kPiece = 1 << 16;
  const size_t pieces = (facts.size() + kPiece - 1) / kPiece;
  const int helpers = std::max(0, threads - 1);
  platform::parallelForEach(pieces, 1, helpers, [&](size_t i) {
    auto begin = facts.begin() + static_cast<std::ptrdiff_t>(i * kPiece);
    std::sort(begin, begin + static_cast<std::ptrdiff_t>(std::min(kPiece, facts.size() - i * kPiece)), before);
  });
  for (size_t width = kPiece; width < facts.size(); width *= 2) {
    const size_t merges = (facts.size() + 2 * width - 1) / (2 * width);
    platform::parallelForEach(merges, 1, helpers, [&](size_t i) {
      const size_t first = i * 2 * width;
      const size_t middle = std::min(facts.size(), first + width);
      const size_t last = std::min(facts.size(), first + 2 * width);
      std::inplace_merge(facts.begin() + static_cast<std::ptrdiff_t>(first),
                         facts.begin() + static_cast<std::ptrdiff_t>(middle),
                         facts.begin() + static_cast<std::ptrdiff_t>(last), before);
    });
  }
}

}  // namespace volmira
