#pragma once
// Scans kept as files, in the JSON export format that ncdu publishes and gdu
// also reads and writes: writing a tree (with Volmira's own figures as keys the
// other programs skip) and reading such a file back into a tree, as a stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/FileError.h"
#include "scan/DiskScanner.h"
#include "scan/Entry.h"
#include "scan/sharing/Freeable.h"

namespace volmira {

// What a scan left out, written as an `excluded` entry in its folder.
struct ExcludedItem {
  enum class Why { rule, otherDevice };
  std::string path;
  Why why = Why::rule;
};

struct ExportOptions {
  // Unix seconds written as the scan's date.
  int64_t timestamp = 0;
  std::vector<ExcludedItem> excluded;
  // Worker threads borrowed for formatting and reading the items' status again (0: none).
  int helpers = 0;
  // What the scan that made the tree gathered (DiskScanner::takeItemFacts):
  // when given, no status is read again.
  std::vector<DiskScanner::ItemFacts> facts;
  // What removing each entry frees, from the sharing check of the same tree.
  // None: not known, and every entry is written as freeing nothing known.
  std::shared_ptr<const FreeableFigures> figures;
};

// Writes `root` as a scan file to `target` ("-": standard output): to a new
// file beside the target, renamed over it only once complete, so that a
// failure never leaves a partial file under the target's name. A synthetic
// root is written as the folders its real children lie in, from "/". Sizes
// are the tree's; what the tree does not keep (apparent size, link count,
// kind) comes from the scan's facts, else from each item's status read again,
// and is left out where the item is no longer the one scanned. Returns the number of entries written.
platform::Result<int64_t> exportScan(const Entry& root, const std::string& target, const ExportOptions& options);

// The file's own words for its figures beyond ncdu's: what removing an item
// frees at least, and what it likely frees.
inline constexpr std::string_view kFreesAtLeastKey = "frees_at_least";
inline constexpr std::string_view kLikelyFreesKey = "likely_frees";

// Limits that no real scan reaches; beyond them a file is refused.
inline constexpr int64_t kMaximumScanFileBytes = int64_t(4) << 30;
inline constexpr size_t kMaximumScanDepth = 1024;
inline constexpr size_t kMaximumScanPathBytes = 8192;
inline constexpr size_t kMaximumScanNameBytes = 1024;

struct OpenedScan {
  Entry root;
  std::string program;  // "progname", "" when the file does not say
  std::string programVersion;
  std::optional<int64_t> timestamp;  // Unix seconds
  int64_t entries = 0;               // items in the tree, the root included
  std::vector<std::string> unreadablePaths;
  std::vector<std::string> excludedPaths;
  // What removing each entry frees, as the file says (where it does not: a
  // file frees its size unless it is a hard link, a folder what its own size
  // and its children free).
  FreeableFigures figures;
};

// The reason a file is refused, as the end of "This file is not a scan Volmira
// can open: <reason>."
struct ScanFileRefusal {
  std::string reason;
};

// The notice for a refused file.
std::string scanFileNotice(const ScanFileRefusal& refusal);

// Reads a scan file as a stream of bytes handed in by `read` (which fills the
// buffer and returns how many bytes it put there, 0 at the end, -1 with errno
// on a failure). Memory grows with the entries read, never with the file.
// Hard links count once (the first name read); a folder's size is its own
// allocated size ("dsize") plus its children's.
std::variant<OpenedScan, ScanFileRefusal> readScan(const std::function<long(char*, size_t)>& read);
std::variant<OpenedScan, ScanFileRefusal> readScanText(std::string_view text);
// The file at `path`: only a regular file of at most kMaximumScanFileBytes.
std::variant<OpenedScan, ScanFileRefusal> readScanFile(const std::string& path);

}  // namespace volmira
