/*
 * Judges a group of equal files: what removing the extra copies would free, which file to keep,
 * and whether a removal leaves a copy. The file to keep is found by giving each path a rank and
 * holding on to the lowest while walking the entries once. A removal is tested by looking for a
 * single entry it does not reach. None of this changes the group, and an empty group is accepted
 * throughout.
 */
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

#include "analysis/Duplicates.h"
#include "text/UnicodeText.h"

namespace volmira {

int64_t DuplicateGroup::estimate() const {
  // With no entries, size() - 1 would wrap to a huge unsigned number. Three entries whose first
  // takes 4096 bytes give 2 x 4096 = 8192.
  if (entries.empty()) return 0;
  return static_cast<int64_t>(entries.size() - 1) * entries.front().bytes();
}

namespace {

// How one path ranks for keeping. Bytes that are not valid UTF-8 decode to
// U+FFFD, so such paths still rank by a well-defined text; the raw bytes break
// the ties that this, or canonical equivalence, leaves.
struct PathRank {
  int64_t graphemes = 0;
  icu::UnicodeString normalized;
  std::string raw;
};

class PathRanker {
 public:
  PathRanker() {
    UErrorCode status = U_ZERO_ERROR;
    nfc_ = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer, rank() keeps the text as decoded: paths still compare, but composed
    // and decomposed spellings then differ.
    if (U_FAILURE(status)) nfc_ = nullptr;
  }

  PathRank rank(std::string path) const {
    PathRank result;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), static_cast<int32_t>(path.size())));
    result.graphemes = static_cast<int64_t>(graphemeCount(path));
    result.normalized = text;
    if (nfc_) {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeString normalized = nfc_->normalize(text, status);
      if (U_SUCCESS(status)) result.normalized = std::move(normalized);
    }
    result.raw = std::move(path);
    return result;
  }

 private:
  const icu::Normalizer2* nfc_ = nullptr;
};

// Strict order: of two identical ranks neither comes before the other, so preservedEntry() stays
// with the earlier entry.
bool ranksBefore(const PathRank& a, const PathRank& b) {
  if (a.graphemes != b.graphemes) return a.graphemes < b.graphemes;
  int8_t order = a.normalized.compareCodePointOrder(b.normalized);
  if (order != 0) return order < 0;
  return a.raw < b.raw;
}

}  // namespace

std::optional<Entry> DuplicateGroup::preservedEntry() const {
  if (entries.empty()) return std::nullopt;
  PathRanker ranker;
  size_t best = 0;
  PathRank bestRank = ranker.rank(entries[0].path());
  for (size_t i = 1; i < entries.size(); ++i) {
    PathRank candidate = ranker.rank(entries[i].path());
    if (ranksBefore(candidate, bestRank)) {
      best = i;
      bestRank = std::move(candidate);
    }
  }
  return entries[best];
}

bool DuplicateGroup::hasCopy(std::span<const Entry> removed) const {
  std::vector<std::string> exact;
  std::vector<std::string> folders;  // each ends with "/"
  exact.reserve(removed.size());
  for (const Entry& item : removed) {
    std::string path = item.path();
    if (item.directory()) {
      std::string prefix = path;
      // The slash keeps a removed /a/b from covering /a/bc, while /a/b/c is still covered.
      if (prefix.empty() || prefix.back() != '/') prefix += '/';
      folders.push_back(std::move(prefix));
    }
    exact.push_back(std::move(path));
  }
  for (const Entry& entry : entries) {
    std::string path = entry.path();
    bool gone = false;
    for (const std::string& item : exact) {
      if (item == path) {
        gone = true;
        break;
      }
    }
    for (size_t i = 0; !gone && i < folders.size(); ++i) {
      gone = std::string_view(path).starts_with(folders[i]);
    }
    // One survivor settles it; an empty group has none and gives false.
    if (!gone) return true;
  }
  return false;
}

}  // namespace volmira
